/*
 * Rewrites the raw text before it is parsed: tabs become spaces, comments are removed, and
 * behavior switches are cut out and listed by name. Each function takes the whole text and returns
 * a new one, with a quick way out when the text holds nothing to change. The comment and switch
 * passes copy verbatim regions across untouched, so markup shown literally there survives.
 */
#include "readers/mediawiki/preprocess.hpp"

#include <algorithm>
#include <array>

#include "readers/mediawiki/tags.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki::preprocess {

namespace {

// Looked up by bisection, so the order matters. Names are in capitals without their underscores,
// just as they are cut from the text.
constexpr std::array<std::string_view, 20> kSwitches{
    "ARCHIVEDTALK", "DISAMBIG", "EXPECTUNUSEDCATEGORY", "EXPECTUNUSEDTEMPLATE", "FORCETOC",
    "HIDDENCAT", "INDEX", "NEWSECTIONLINK", "NOCC", "NOCONTENTCONVERT", "NOEDITSECTION",
    "NOGALLERY", "NOGLOBAL", "NOINDEX", "NONEWSECTIONLINK", "NOTC", "NOTITLECONVERT", "NOTOC",
    "STATICREDIRECT", "TOC"};
static_assert(std::is_sorted(kSwitches.begin(), kSwitches.end()));

void copy(std::string& out, Chars chars, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < chars.size(); ++i) brenk_base::utf8::append(out, chars[i]);
}

}  // namespace

std::string expand_tabs(std::string_view text) {
  if (text.find('\t') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t col = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    brenk_base::utf8::decode_at(text, i, &n);
    char c = text[i];
    if (c == '\n') {
      out.push_back('\n');
      col = 0;
    } else if (c == '\t') {
      // Fills up to the next multiple of four: after "ab" a tab becomes two spaces, and at column
      // 4 it becomes four.
      std::size_t spaces = 4 - col % 4;
      out.append(spaces, ' ');
      col += spaces;
    } else {
      out.append(text.substr(i, n));
      // One column per decoded character, not per byte, so accented letters do not shift later tab
      // stops.
      ++col;
    }
    i += n;
  }
  return out;
}

std::string strip_comments(std::string_view text) {
  if (text.find("<!--") == std::string_view::npos) return std::string(text);
  std::vector<char32_t> v = brenk_base::utf8::to_chars(text);
  Chars chars(v);
  TextIndex index(chars);
  TagBounds tb(chars, index);
  const std::size_t len = chars.size();
  std::string out;
  out.reserve(text.size());
  // A search for "-->" that failed from here fails from every later start too.
  std::size_t no_close_from = len + 1;
  std::size_t p = 0;
  while (p < len) {
    char32_t c = chars[p];
    if (c != '<') {
      brenk_base::utf8::append(out, c);
      ++p;
      continue;
    }
    if (tb.has_gt_from(p)) {
      // Tried before the comment test, so a "<!--" inside a verbatim region is copied with it.
      if (auto end = verbatim_region_end(chars, p, tb)) {
        copy(out, chars, p, *end);
        p = *end;
        continue;
      }
    }
    if (p + 3 < len && chars[p + 1] == '!' && chars[p + 2] == '-' && chars[p + 3] == '-') {
      std::size_t close = len;
      // The start value is larger than any p + 4 that can occur here, so the first search always
      // runs. After a failure later ones are skipped, which keeps a text full of unclosed "<!--"
      // from being scanned to its end again and again.
      if (p + 4 < no_close_from) {
        for (std::size_t k = p + 4; k + 2 < len; ++k)
          if (chars[k] == '-' && chars[k + 1] == '-' && chars[k + 2] == '>') { close = k; break; }
        if (close == len) no_close_from = p + 4;
      }
      // An unclosed comment stays as text: only the '<' is written here, and the rest follows as
      // ordinary characters.
      if (close == len) {
        out.push_back('<');
        ++p;
        continue;
      }
      std::size_t a = close + 3;
      // Looks at the source, not at the output. A comment filling its own line goes with its
      // newline, so no blank line is left. One between words leaves a space: "a<!--x-->b" becomes
      // "a b". In the other cases nothing is added and the newline, if there is one, is kept.
      bool begins_line = p == 0 || chars[p - 1] == '\n';
      if (a >= len) break;
      if (chars[a] == '\n' && begins_line) p = a + 1;
      else if (chars[a] != '\n' && !begins_line) { out.push_back(' '); p = a; }
      else p = a;
      continue;
    }
    out.push_back('<');
    ++p;
  }
  return out;
}

// The first part is the text without the known switches; the second lists their names in lower
// case, without repeats, in order of first appearance.
std::pair<std::string, std::vector<std::string>> extract_behavior_switches(std::string_view text) {
  std::pair<std::string, std::vector<std::string>> result;
  if (text.find("__") == std::string_view::npos) {
    result.first = std::string(text);
    return result;
  }
  std::vector<char32_t> v = brenk_base::utf8::to_chars(text);
  Chars chars(v);
  TextIndex index(chars);
  TagBounds tb(chars, index);
  const std::size_t len = chars.size();
  std::string& out = result.first;
  out.reserve(text.size());
  std::size_t p = 0;
  while (p < len) {
    char32_t c = chars[p];
    if (c == '<') {
      if (auto end = verbatim_region_end(chars, p, tb)) {
        copy(out, chars, p, *end);
        p = *end;
        continue;
      }
    } else if (c == '_' && p + 2 < len && chars[p + 1] == '_') {
      std::size_t s = p + 2, e = s;
      while (e < len && chars[e] >= 'A' && chars[e] <= 'Z') ++e;
      if (e > s && e + 1 < len && chars[e] == '_' && chars[e + 1] == '_') {
        std::string name;
        for (std::size_t k = s; k < e; ++k) name.push_back(static_cast<char>(chars[k]));
        // An unknown name falls through: one underscore is written and the scan resumes at the
        // next character. This also finds the switch in "___TOC__", which leaves a single
        // underscore.
        if (std::binary_search(kSwitches.begin(), kSwitches.end(), name)) {
          std::transform(name.begin(), name.end(), name.begin(),
                         [](char ch) { return static_cast<char>(ch + 32); });
          auto& names = result.second;
          if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
          p = e + 2;
          // Blanks after a switch at a line start go too, since a leading space would make the
          // rest of the line preformatted. "__TOC__ Text" becomes "Text"; the newline is not
          // touched.
          if (out.empty() || out.back() == '\n')
            while (p < len && (chars[p] == ' ' || chars[p] == '\t')) ++p;
          continue;
        }
      }
    }
    brenk_base::utf8::append(out, c);
    ++p;
  }
  return result;
}

}  // namespace brenk_readers::mediawiki::preprocess
