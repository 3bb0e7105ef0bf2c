#include "readers/heading_ids.hpp"

#include "ast/ast.hpp"

namespace brenk_readers::heading_ids {

std::string IdRegistry::assign_with_separator(std::string base, char sep) {
  if (base.empty()) base = "section";
  if (used_.insert(base).second) return base;
  std::string key = base;
  key.push_back('\0');
  key.push_back(sep);
  auto it = next_suffix_.find(key);
  std::uint32_t n = it == next_suffix_.end() ? 1 : it->second;
  std::string candidate;
  for (;;) {
    candidate = base;
    candidate.push_back(sep);
    candidate += std::to_string(n);
    if (used_.insert(candidate).second) break;
    ++n;
  }
  next_suffix_[std::move(key)] = n + 1;
  return candidate;
}

std::string IdRegistry::assign(bool gfm, std::string_view text) {
  if (!gfm) return assign_with_separator(brenk_ast::ast::slug(text), '-');
  std::string s = brenk_ast::ast::slug_gfm(text);
  std::uint32_t& count = github_counts_[s];
  if (count++ == 0) return s;
  s += '-';
  s += std::to_string(count - 1);
  return s;
}

bool IdRegistry::reserve_native(const std::string& identifier) {
  return !used_.insert(identifier).second;
}

}  // namespace brenk_readers::heading_ids
