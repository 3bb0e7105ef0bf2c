// The HTML tokenizer: one forward pass from text to start tags, end tags, text and comments.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "readers/html/memory.hpp"

namespace brenk_readers::html::tokenize {

// A name, value, text or comment of a page. Most are written in the page as they read and are
// views into its text, which therefore outlives the tokens and the tree made from them; the
// others (values with references decoded, names lower-cased) hold bytes of their own from the
// tree's memory (see memory.hpp), dropped with the arena when one is open.
class TreeText {
 public:
  TreeText() noexcept = default;
  // The bytes where they are: they must outlive the text and every copy of it.
  static TreeText view(std::string_view s) noexcept {
    TreeText t;
    t.data_ = s.data();
    t.size_ = s.size();
    return t;
  }
  // A copy of the bytes, held by the text.
  explicit TreeText(std::string_view s) { own(s); }
  TreeText(const TreeText& o) {
    if (o.owned_) own(o);
    else data_ = o.data_, size_ = o.size_;
  }
  TreeText(TreeText&& o) noexcept : data_(o.data_), size_(o.size_), owned_(o.owned_) { o.forget(); }
  TreeText& operator=(const TreeText& o) {
    if (this != &o) *this = TreeText(o);
    return *this;
  }
  TreeText& operator=(TreeText&& o) noexcept {
    if (this != &o) {
      release();
      data_ = o.data_, size_ = o.size_, owned_ = o.owned_;
      o.forget();
    }
    return *this;
  }
  ~TreeText() { release(); }

  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const char* begin() const noexcept { return data_; }
  const char* end() const noexcept { return data_ + size_; }
  char operator[](std::size_t i) const noexcept { return data_[i]; }
  char front() const noexcept { return data_[0]; }
  char back() const noexcept { return data_[size_ - 1]; }
  operator std::string_view() const noexcept { return {data_, size_}; }  // NOLINT

  friend bool operator==(const TreeText& a, const TreeText& b) noexcept {
    return std::string_view(a) == std::string_view(b);
  }
  friend bool operator==(const TreeText& a, std::string_view b) noexcept { return std::string_view(a) == b; }

 private:
  void own(std::string_view s) {
    if (s.empty()) return;
    char* p = memory::Allocator<char>().allocate(s.size());
    std::memcpy(p, s.data(), s.size());
    data_ = p, size_ = s.size(), owned_ = true;
  }
  void release() noexcept {
    if (owned_) memory::Allocator<char>().deallocate(const_cast<char*>(data_), size_);
  }
  void forget() noexcept { data_ = "", size_ = 0, owned_ = false; }

  const char* data_ = "";
  std::size_t size_ = 0;
  bool owned_ = false;
};
using Attribute = std::pair<TreeText, TreeText>;
using Attributes = std::vector<Attribute, memory::Allocator<Attribute>>;

struct StartTag {
  TreeText name;                      // lower-cased
  Attributes attributes;              // names lower-cased, values decoded, source order
  bool self_closing = false;
};
struct EndTag { std::string name; };
struct Text { TreeText text; };
struct Comment { std::string markup; };  // "<!--" through "-->" when present

using Token = std::variant<StartTag, EndTag, Text, Comment>;

// Takes the tokens of a text one at a time, in order; it may move from the strings it is given.
class Sink {
 public:
  virtual void start(StartTag& tag) = 0;
  // The end tag's name, lower-cased, valid during the call only.
  virtual void end(std::string_view name) = 0;
  virtual void text(TreeText& text) = 0;
  virtual void comment(std::string_view markup) = 0;  // a view into the page's text

 protected:
  ~Sink() = default;
};

// Hands the tokens to the sink as they are read, so that no list of them is kept.
void tokenize(std::string_view text, Sink& sink);
std::vector<Token> tokenize(std::string_view text);

// The slice lower-cased: ASCII letters, or every character by its full lower-case mapping.
std::string collect_lower(std::string_view s);

}  // namespace brenk_readers::html::tokenize
