// The identifiers already handed out within one document, so generated heading and anchor
// identifiers stay unique.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_readers::heading_ids {

// brenk_ast::ast::slug, with plain ASCII text (most headings) read without the Unicode tables
// (brenk_ast::ast::slug_gfm has its own ASCII path).
std::string slug(std::string_view text);

// Strings in order of first insertion, their bytes kept end to end in one buffer, found
// through an open-addressing table of their positions plus one (zero is free) kept at most
// half full: no allocation per entry.
class StringIndex {
 public:
  // The position of s, and whether it was added now.
  std::pair<std::uint32_t, bool> insert(std::string_view s);
  // The position of s, or -1 when it is not there.
  std::int64_t find(std::string_view s) const;
  std::size_t size() const { return ends_.size(); }

 private:
  std::string_view at(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(chars_).substr(begin, ends_[k] - begin);
  }

  std::string chars_;
  std::vector<std::size_t> ends_;
  std::vector<std::size_t> hashes_;
  std::vector<std::uint32_t> slots_;
};

class IdRegistry {
 public:
  // A base ("section" when empty) made unique with sep and the next free number.
  std::string assign_with_separator(std::string base, char sep);
  // Auto style, or GitHub numbering (which neither reads nor changes the used set).
  std::string assign(bool gfm, std::string_view text);
  // Registers an explicit identifier; true when it was already taken.
  bool reserve_native(const std::string& identifier);

 private:
  // The first "<base><sep><n>" not yet taken, from the next number to try for that base on;
  // registered.
  std::string number_base(std::string_view base, char sep);
  // GitHub numbering of a slug already made.
  std::string number_gfm_slug(std::string_view slug);

  // Room for the slug being made.
  std::string slug_;
  StringIndex used_;
  // GitHub numbering: the use count of each slug handed out.
  StringIndex github_slugs_;
  std::vector<std::uint32_t> github_uses_;
  // The next number to try for a base, keyed by the base, a NUL and the separator.
  StringIndex suffix_keys_;
  std::vector<std::uint32_t> next_suffix_;
};

}  // namespace brenk_readers::heading_ids
