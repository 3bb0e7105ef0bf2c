// Bytes read out of a package part, in a buffer of their own. A std::string cannot be grown
// without writing every byte first, so a part inflated into one is filled twice; this buffer
// takes its room uninitialised and the inflater writes each byte once. A NUL follows the bytes,
// as it does in a std::string, for scanners that read one past the end.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace brenk_core::container {

class OwnedText {
 public:
  using value_type = char;

  OwnedText() = default;
  explicit OwnedText(std::string_view bytes) { assign(bytes.data(), bytes.data() + bytes.size()); }
  OwnedText(OwnedText&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) { other.size_ = 0; }
  OwnedText& operator=(OwnedText&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = other.size_;
    other.size_ = 0;
    return *this;
  }

  // Room for `n` bytes whose values are left to the caller to write.
  void resize(std::size_t n) {
    data_ = std::make_unique_for_overwrite<char[]>(n + 1);
    data_[n] = '\0';
    size_ = n;
  }
  void assign(const char* first, const char* last) {
    resize(static_cast<std::size_t>(last - first));
    if (size_ != 0) std::memcpy(data_.get(), first, size_);
  }

  // Null until the first resize() or assign().
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return data_ ? std::string_view(data_.get(), size_) : std::string_view(); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

}  // namespace brenk_core::container
