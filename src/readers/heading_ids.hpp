// The identifiers already handed out within one document, so generated heading and anchor
// identifiers stay unique.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_readers::heading_ids {

// brenk_ast::ast::slug, with plain ASCII text (most headings) read without the Unicode tables
// (brenk_ast::ast::slug_gfm has its own ASCII path).
std::string slug(std::string_view text);

class IdRegistry {
 public:
  // A base ("section" when empty) made unique with sep and the next free number.
  std::string assign_with_separator(std::string base, char sep);
  // Auto style, or GitHub numbering (which neither reads nor changes the used set).
  std::string assign(bool gfm, std::string_view text);
  // Registers an explicit identifier; true when it was already taken.
  bool reserve_native(const std::string& identifier);

 private:
  // The GitHub count of a slug, found in or added to github_slots_.
  std::uint32_t& github_count(const std::string& slug);

  std::unordered_set<std::string> used_;
  // GitHub numbering: each slug handed out, with its hash and use count, in order of first use,
  // found through an open-addressing table of their positions plus one (zero is free).
  std::vector<std::string> github_slugs_;
  std::vector<std::size_t> github_hashes_;
  std::vector<std::uint32_t> github_uses_;
  std::vector<std::uint32_t> github_slots_;
  // Keyed by the base, a NUL and the separator.
  std::unordered_map<std::string, std::uint32_t> next_suffix_;
};

}  // namespace brenk_readers::heading_ids
