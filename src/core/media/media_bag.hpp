// Media carried beside a document: images and other files by path.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenk_core::media {

struct MediaItem {
  std::optional<std::string> mime;
  std::vector<std::uint8_t> bytes;
  bool operator==(const MediaItem&) const = default;
};

// Ordered by the byte order of the paths; at most one item per path.
class MediaBag {
 public:
  // Stores the item under the path; an item already there is replaced. Contents are moved in.
  void insert(std::string path, std::optional<std::string> mime, std::vector<std::uint8_t> bytes) {
    items_.insert_or_assign(std::move(path), MediaItem{std::move(mime), std::move(bytes)});
  }
  // The item stored under exactly this path, or nullptr.
  const MediaItem* get(std::string_view path) const {
    auto it = items_.find(path);
    return it == items_.end() ? nullptr : &it->second;
  }
  bool contains(std::string_view path) const { return items_.find(path) != items_.end(); }
  const MediaItem* lookup(std::string_view path) const { return get(path); }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const std::map<std::string, MediaItem, std::less<>>& items() const { return items_; }

 private:
  std::map<std::string, MediaItem, std::less<>> items_;
};

}  // namespace brenk_core::media
