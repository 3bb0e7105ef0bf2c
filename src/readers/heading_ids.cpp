#include "readers/heading_ids.hpp"

#include "ast/ast.hpp"

namespace brenk_readers::heading_ids {

namespace {

bool all_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool ascii_white(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool ascii_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

// Lower-cased letters, digits, white space and "-_.", white space runs joined by one "-", all
// before the first letter dropped.
std::string slug(std::string_view text) {
  if (!all_ascii(text)) return brenk_ast::ast::slug(text);
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  bool seen_letter = false;
  for (char c : text) {
    if (ascii_white(c)) {
      pending_space = true;
      continue;
    }
    bool letter = ascii_letter(c);
    if (!(letter || ascii_digit(c) || c == '-' || c == '_' || c == '.')) continue;
    if (!seen_letter) {
      if (!letter) {
        pending_space = false;
        continue;
      }
      seen_letter = true;
      pending_space = false;
    }
    if (pending_space) {
      out += '-';
      pending_space = false;
    }
    out += ascii_lower(c);
  }
  return out;
}

// Lower-cased letters, digits, "-" and "_", each white space character a "-".
std::string slug_gfm(std::string_view text) {
  if (!all_ascii(text)) return brenk_ast::ast::slug_gfm(text);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (ascii_white(c)) out += '-';
    else if (ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_') out += ascii_lower(c);
  }
  return out;
}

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
  if (!gfm) return assign_with_separator(slug(text), '-');
  std::string s = slug_gfm(text);
  const std::uint32_t count = github_counts_[s]++;
  if (count == 0) return s;
  s.push_back('-');
  s += std::to_string(count);
  return s;
}

bool IdRegistry::reserve_native(const std::string& identifier) {
  return !used_.insert(identifier).second;
}

}  // namespace brenk_readers::heading_ids
