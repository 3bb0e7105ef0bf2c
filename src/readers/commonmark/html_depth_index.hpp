// The nesting of one element name through the rest of a line, computed once per line: a line
// of many unclosed tags asks "where does this element close?" once per tag, and scanning the
// rest of the line for each would be quadratic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "readers/commonmark/html_scan.hpp"

namespace brenk_readers::commonmark::html_element {

class DepthIndex {
 public:
  // Same answer as scan_depth(text, name, depth) for a lowercase name.
  DepthScan scan(std::string_view text, std::string_view name, std::size_t depth);

 private:
  void build(std::string_view text);

  std::string name_;
  const char* origin_ = nullptr;  // where the tokens were read from
  const char* end_ = nullptr;     // texts asked about end here
  std::vector<std::size_t> starts_;  // offsets of the tokens from origin_
  std::vector<std::size_t> ends_;
  std::vector<std::int64_t> before_;  // balance of the name before each token, and at the end
  // Token indexes (0..tokens) where the balance is v, in order, at positions [v - low_].
  std::vector<std::vector<std::uint32_t>> at_;
  std::int64_t low_ = 0;
};

// One index per element name, for the line being read; forgotten with the line.
class DepthIndexes {
 public:
  DepthScan scan(std::string_view text, std::string_view name, std::size_t depth);
  void clear() { indexes_.clear(); }

 private:
  std::vector<std::pair<std::string, DepthIndex>> indexes_;
};

// Where closes of element names sit through the rest of a line, found as asked and kept for the
// line: each rest of a line inside an open element looks for the element's close, and searching
// the whole rest again for each of many tags would be quadratic.
class CloseIndexes {
 public:
  // The first position p of text with close_tag_at(text, p, name) found, and that close's end;
  // {npos, 0} when there is none.
  std::pair<std::size_t, std::size_t> first_close(std::string_view text, std::string_view name);
  // The entries are kept for the next line, which reuses their storage.
  void clear() {
    used_ = 0;
    none_from_ = none_end_ = nullptr;
  }

 private:
  struct Entry {
    std::string name;
    const char* origin = nullptr;  // the text searched starts here...
    const char* end = nullptr;     // ...and ends here, as do the texts it answers for
    std::size_t searched = 0;      // every close before this offset is in closes
    std::vector<std::pair<std::size_t, std::size_t>> closes;  // starts and ends, from origin
  };
  std::vector<Entry> entries_;  // entries_[0..used_) are in use
  std::size_t used_ = 0;
  // A text found to hold no "</" at all, from none_from_ to none_end_.
  const char* none_from_ = nullptr;
  const char* none_end_ = nullptr;
};

}  // namespace brenk_readers::commonmark::html_element
