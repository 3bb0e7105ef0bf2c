#include "readers/heading_ids.hpp"

#include <array>

#include "ast/ast.hpp"

namespace brenk_readers::heading_ids {

namespace {

// Character classes of ASCII bytes for the two slug styles.
enum : unsigned char { kWhite = 1, kLetter = 2, kDigit = 4, kMark = 8 /* - _ */, kDot = 16 };

constexpr std::array<unsigned char, 128> kClass = [] {
  std::array<unsigned char, 128> t{};
  for (int c = 0x09; c <= 0x0D; ++c) t[c] = kWhite;
  t[' '] = kWhite;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  t['-'] = kMark;
  t['_'] = kMark;
  t['.'] = kDot;
  return t;
}();

char ascii_lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

}  // namespace

// Lower-cased letters, digits, white space and "-_.", white space runs joined by one "-", all
// before the first letter dropped.
std::string slug(std::string_view text) {
  std::string out(text.size(), '\0');
  char* w = out.data();
  bool pending_space = false;
  bool seen_letter = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return brenk_ast::ast::slug(text);
    const unsigned char k = kClass[c];
    if (k & kWhite) {
      pending_space = true;
      continue;
    }
    if (!k) continue;
    if (!seen_letter) {
      if (!(k & kLetter)) {
        pending_space = false;
        continue;
      }
      seen_letter = true;
      pending_space = false;
    }
    if (pending_space) {
      *w++ = '-';
      pending_space = false;
    }
    *w++ = ascii_lower(c);
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

// Lower-cased letters, digits, "-" and "_", each white space character a "-".
std::string slug_gfm(std::string_view text) {
  std::string out(text.size(), '\0');
  char* w = out.data();
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return brenk_ast::ast::slug_gfm(text);
    const unsigned char k = kClass[c];
    if (k & kWhite) *w++ = '-';
    else if (k & (kLetter | kDigit | kMark)) *w++ = ascii_lower(c);
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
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
