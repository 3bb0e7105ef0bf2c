// Media carried beside a document: images and other files by path.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brenk_core::media {

struct MediaItem {
  std::optional<std::string> mime;
  std::vector<std::uint8_t> bytes;
  bool operator==(const MediaItem&) const = default;
};

class MediaBag {
 public:
  void insert(std::string path, std::optional<std::string> mime, std::vector<std::uint8_t> bytes) {
    items_[std::move(path)] = MediaItem{std::move(mime), std::move(bytes)};
  }
  const MediaItem* lookup(const std::string& path) const {
    auto it = items_.find(path);
    return it == items_.end() ? nullptr : &it->second;
  }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const std::map<std::string, MediaItem>& items() const { return items_; }

 private:
  std::map<std::string, MediaItem> items_;
};

}  // namespace brenk_core::media
