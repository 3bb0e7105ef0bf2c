/*
 * Builds the text of heading identifiers: one function makes the slug, the other replaces emoji by
 * their names through an index made on first use.
 */
#include "readers/mediawiki/ids.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <unicode/uchar.h>

#include "base/unicode/case.hpp"
#include "readers/emoji.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki::ids {

namespace {

// Rows by the first byte of their emoji text, longest text first, of equal lengths the later row.
const std::unordered_map<char, std::vector<const emoji::EmojiRow*>>& emoji_index() {
  // Built once, on the first call. It keeps pointers to the rows, so their storage must outlive
  // it.
  static const auto index = [] {
    std::unordered_map<char, std::vector<const emoji::EmojiRow*>> m;
    auto rows = emoji::rows();
    for (std::size_t i = rows.size(); i-- > 0;)
      if (!rows[i].text.empty()) m[rows[i].text[0]].push_back(&rows[i]);
    for (auto& [k, v] : m)
      std::stable_sort(v.begin(), v.end(),
                       [](const auto* a, const auto* b) { return a->text.size() > b->text.size(); });
    return m;
  }();
  return index;
}

}  // namespace

// Lowercases letters and drops everything before the first one: "1. Intro" gives "1._intro" and
// then "intro". Text without a letter gives an empty slug.
std::string mediawiki_slug(std::string_view text) {
  std::string out;
  bool from_space = false;
  std::size_t first_letter = std::string::npos;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    i += n;
    if (brenk_base::utf8::is_white_space(c)) {
      // A dropped character leaves from_space set, so "a & b" becomes "a_b". A '-' resets it and
      // adds its own '_', so "a - b" becomes "a___b".
      if (!from_space) out.push_back('_');
      from_space = true;
    } else if (c == '-') {
      out.push_back('_');
      from_space = false;
    } else if (brenk_base::smart_fold::is_alnum(c) || c == '_' || c == '.') {
      brenk_base::unicode::for_each_lower(c, [&](char32_t l) {
        // Noted before the append, so that it is the byte offset where the letter begins.
        if (first_letter == std::string::npos && u_isUAlphabetic(static_cast<UChar32>(l)))
          first_letter = out.size();
        brenk_base::utf8::append(out, l);
      });
      from_space = false;
    }
  }
  if (first_letter == std::string::npos) return {};
  return out.substr(first_letter);
}

std::string emoji_to_aliases(std::string_view text) {
  const auto& index = emoji_index();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto it = index.find(text[i]);
    if (it != index.end()) {
      const emoji::EmojiRow* hit = nullptr;
      // Longer texts come first, so an emoji sequence is preferred to a shorter emoji it begins
      // with.
      for (const auto* row : it->second)
        if (text.substr(i).starts_with(row->text)) { hit = row; break; }
      if (hit) {
        out += hit->name;
        i += hit->text.size();
        continue;
      }
    }
    // Copies the whole sequence, so the next lookup starts at a character and not at a byte within
    // one.
    std::size_t n = brenk_base::utf8::seq_len(static_cast<unsigned char>(text[i]));
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace brenk_readers::mediawiki::ids
