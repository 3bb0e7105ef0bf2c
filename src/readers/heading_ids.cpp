#include "readers/heading_ids.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "ast/ast.hpp"
#include "base/text/ascii.hpp"

namespace brenk_readers::heading_ids {

namespace {

// Character classes of ASCII bytes for the slug.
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


// The ASCII bytes a slug keeps, lower-cased; zero for those it drops (white space included).
constexpr std::array<char, 128> kKept = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c) {
    const unsigned char k = kClass[c];
    if (k & (kLetter | kDigit | kMark | kDot))
      t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return t;
}();

// Appends the slug of ASCII text to out; false (out as it was) when text has other bytes.
bool append_ascii_slug(std::string_view text, std::string& out) {
  const std::size_t size = out.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  // Everything before the first letter goes.
  for (; p < end; ++p) {
    if (*p >= 0x80) return false;
    if (kClass[*p] & kLetter) break;
  }
  out.resize(size + static_cast<std::size_t>(end - p) + 1);
  char* const begin = out.data() + size;
  char* w = begin;
  bool pending_space = false;
  for (; p < end; ++p) {
    const unsigned char c = *p;
    if (c >= 0x80) {
      out.resize(size);
      return false;
    }
    if (const char kept = kKept[c]) {
      *w = '-';
      w += pending_space;
      pending_space = false;
      *w++ = kept;
    } else {
      pending_space |= (kClass[c] & kWhite) != 0;
    }
  }
  out.resize(size + static_cast<std::size_t>(w - begin));
  return true;
}

// A hash of short strings (identifiers, labels) eight bytes a step, mixed at the end so that
// its low bits, which pick the slot, depend on every byte.
std::size_t hash_text(std::string_view s) {
  constexpr std::uint64_t kMul = 0xff51afd7ed558ccdull;
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  if (n != 0) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  h ^= h >> 29;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 32;
  return static_cast<std::size_t>(h);
}

}  // namespace

// Lower-cased letters, digits, white space and "-_.", white space runs joined by one "-", all
// before the first letter dropped.
std::string slug(std::string_view text) {
  std::string out;
  if (!append_ascii_slug(text, out)) return brenk_ast::ast::slug(text);
  return out;
}

std::pair<std::uint32_t, bool> StringIndex::insert(std::string_view s) {
  if ((ends_.size() + 1) * 2 > slots_.size()) {
    // Twice the room, kept at most half full.
    std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < hashes_.size(); ++k) {
      std::size_t i = hashes_[k] & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = static_cast<std::uint32_t>(k + 1);
    }
    slots_ = std::move(slots);
  }
  const std::size_t hash = hash_text(s);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const std::uint32_t k = slots_[i] - 1;
    if (hashes_[k] == hash && at(k) == s) return {k, false};
  }
  if (ends_.size() >= std::size_t{UINT32_MAX} - 1) throw std::length_error("too many identifiers");
  chars_ += s;
  ends_.push_back(chars_.size());
  hashes_.push_back(hash);
  slots_[i] = static_cast<std::uint32_t>(ends_.size());
  return {static_cast<std::uint32_t>(ends_.size() - 1), true};
}

std::int64_t StringIndex::find(std::string_view s) const {
  if (slots_.empty()) return -1;
  const std::size_t hash = hash_text(s);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
    const std::uint32_t k = slots_[i] - 1;
    if (hashes_[k] == hash && at(k) == s) return k;
  }
  return -1;
}

std::string IdRegistry::assign_with_separator(std::string base, char sep) {
  if (base.empty()) base = "section";
  if (used_.insert(base).second) return base;
  return number_base(base, sep);
}

std::string IdRegistry::number_base(std::string_view base, char sep) {
  std::string key(base);
  key.push_back('\0');
  key.push_back(sep);
  auto [slot, added] = suffix_keys_.insert(key);
  if (added) next_suffix_.push_back(1);
  std::uint32_t n = next_suffix_[slot];
  std::string candidate;
  for (;;) {
    candidate.assign(base);
    candidate.push_back(sep);
    candidate += std::to_string(n);
    if (used_.insert(candidate).second) break;
    ++n;
  }
  next_suffix_[slot] = n + 1;
  return candidate;
}

std::string IdRegistry::assign(bool gfm, std::string_view text) {
  slug_.clear();
  if (!gfm) {
    // Most texts are ASCII: their slug is made in kept room and copied out once.
    if (!append_ascii_slug(text, slug_)) return assign_with_separator(brenk_ast::ast::slug(text), '-');
    const std::string_view base = slug_.empty() ? std::string_view("section") : std::string_view(slug_);
    if (used_.insert(base).second) return std::string(base);
    return number_base(base, '-');
  }
  brenk_ast::ast::append_slug_gfm(text, slug_);
  return number_gfm_slug(slug_);
}

std::string IdRegistry::number_gfm_slug(std::string_view slug) {
  auto [slot, added] = github_slugs_.insert(slug);
  if (added) github_uses_.push_back(0);
  std::uint32_t& count = github_uses_[slot];
  std::string s(slug);
  if (count++ == 0) return s;
  s += '-';
  s += std::to_string(count - 1);
  return s;
}

bool IdRegistry::reserve_native(const std::string& identifier) {
  return !used_.insert(identifier).second;
}

}  // namespace brenk_readers::heading_ids
