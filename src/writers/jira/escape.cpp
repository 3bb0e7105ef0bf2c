// Escaping text between known neighbours, with the emoticon sequences of Jira markup.
#include <unicode/uchar.h>

#include <array>

#include "base/unicode/utf8.hpp"
#include "writers/jira/state.hpp"

namespace brenk_writers::jira {

namespace {

// The codes Jira writes between parentheses, in the order they are tried.
constexpr std::array<std::u32string_view, 18> EMOTICON_CODES = {
    U"x", U"y", U"i", U"n", U"/", U"!", U"?", U"on", U"off", U"*", U"*r", U"*g", U"*b", U"*y", U"+", U"-",
    U"flag", U"flagoff"};
static_assert(EMOTICON_CODES.size() == 18);

// The edge marker kNone is ruled out first, since it is no code point to hand to ICU.
bool is_white(Neighbour c) { return c != kNone && u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool is_content(Neighbour c) { return c != kNone && !is_white(c) && c != U'\\' && !is_neutral(c); }
bool paren_boundary(Neighbour c) { return c == kNone || c == U' ' || is_neutral(c); }
// Sorts the neighbours of a backslash: 2 for an edge or a markup character, 1 for a blank, 0 for
// anything else.
int backslash_category(Neighbour c) {
  if (c == kNone || is_neutral(c)) return 2;
  return c == U' ' ? 1 : 0;
}

using Chars = std::u32string;

// Reading past the end gives kNone, so the lookahead below needs no bounds checks of its own.
Neighbour at(const Chars& c, std::size_t i) { return i < c.size() ? c[i] : kNone; }

// The length of the emoticon code after the "(" at i, or 0.
std::size_t emoticon_icon(const Chars& c, std::size_t i, Neighbour after) {
  // The order cannot change the result, because the closing parenthesis must follow the code at
  // once: "(*r)" fails for "*" and matches "*r".
  for (std::u32string_view code : EMOTICON_CODES) {
    std::size_t l = code.size();
    if (i + 1 + l >= c.size()) continue;  // the code and its ")" must lie inside the text
    if (std::u32string_view(c).substr(i + 1, l) != code || c[i + 1 + l] != U')') continue;
    // The character after the parenthesis decides: "(x)1" is no icon, "(x) 1" is. At the end of
    // the text the caller's neighbour stands in for it.
    Neighbour next = i + l + 2 < c.size() ? c[i + l + 2] : after;
    if (next == kNone || !is_alnum(next)) return l;
  }
  return 0;
}

// The face is the character right after the colon or semicolon. ";D" and ";P" need an edge, a
// blank or markup on both sides. The other faces only must not run into a letter or digit, so ":D"
// counts but ":Data" does not.
bool opens_emoticon(Neighbour face, Neighbour mark, Neighbour after, Neighbour before) {
  if (face == kNone) return false;
  if (mark == U':') {
    if (face != U'(' && face != U')' && face != U'D' && face != U'P') return false;
  } else if (mark == U';') {
    if (face == U'D' || face == U'P') return paren_boundary(before) && paren_boundary(after);
    if (face != U')') return false;
  } else {
    return false;
  }
  return after == kNone || !is_alnum(after);
}

// True when the character at i belongs to, or directly follows, a sequence that is escaped as a
// whole. The caller then treats the neighbour before it as a letter instead of as markup.
bool neutralized_before(const Chars& c, std::size_t i) {
  if (i == 0) return false;
  Neighbour p = c[i - 1];
  if ((p == U':' || p == U';') && opens_emoticon(c[i], p, at(c, i + 1), i >= 2 ? c[i - 2] : kNone)) return true;
  if (p == U'(' && i >= 2 && c[i - 2] == U':' && !is_alnum(c[i])) return true;
  if (p == U'(' && emoticon_icon(c, i - 1, kNone) > 0) return true;
  return false;
}

// Text without any of these characters is returned unchanged. A character that gets a case in the
// switch of escape_text_with must be listed here too, or text holding only that one would skip its
// escaping.
bool special(char ch) {
  switch (ch) {
    case '{': case '}': case '?': case '\\': case '(': case ':': case ';': case '*': case '_': case '+':
    case '-': case '^': case '~': case '!': case '|': case '[': case ']': case '&':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Holds the same characters as special(). Next to one of them a marker cannot be judged by its
// surroundings, so escape_text_with escapes it.
bool is_neutral(Neighbour c) {
  switch (c) {
    case U'!': case U'&': case U'(': case U'*': case U'+': case U'-': case U':': case U';': case U'?':
    case U'[': case U'\\': case U']': case U'^': case U'_': case U'{': case U'|': case U'}': case U'~':
      return true;
    default:
      return false;
  }
}

// ASCII is settled without ICU. Beyond it, letters count and so do all three number categories, so
// a superscript two is treated like a digit.
bool is_alnum(Neighbour c) {
  if (c == kNone) return false;
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  auto u = static_cast<UChar32>(c);
  if (u_isUAlphabetic(u)) return true;
  int t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

std::string normalize_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only the space character is folded; tabs and newlines stay. One leading space survives while
    // a trailing one goes, so "  a  b " becomes " a b" and a lone space becomes empty.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string escape_text_with(std::string_view text, Neighbour before, Neighbour after, bool strict) {
  bool any = false;
  for (char ch : text)
    if (special(ch)) {
      any = true;
      break;
    }
  if (!any) return std::string(text);
  Chars c;
  c.reserve(text.size());
  // decode moves pos forward, which is why the loop has no step. Working on code points lets the
  // neighbours be compared as whole characters.
  for (std::size_t pos = 0; pos < text.size();) c.push_back(brenk_base::utf8::decode(text, pos));
  const std::size_t n = c.size();
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t ch = c[i];
    Neighbour prev = i > 0 ? c[i - 1] : before;
    Neighbour next = i + 1 < n ? c[i + 1] : after;
    // The adjusted neighbours put the letter "a" in place of characters that belong to an escaped
    // emoticon. The cases that look for emoticons or a doubled question mark use the raw prev and
    // next.
    Neighbour aprev = neutralized_before(c, i) ? U'a' : prev;
    Neighbour anext = next;
    if (i + 1 < n) {
      char32_t c1 = c[i + 1];
      if (((c1 == U':' || c1 == U';') && opens_emoticon(at(c, i + 2), c1, at(c, i + 3), ch)) ||
          (c1 == U'(' && emoticon_icon(c, i + 1, after) > 0))
        anext = U'a';
    }
    switch (ch) {
      case U'!': case U'&': case U'*': case U'+': case U'-': case U'[': case U']': case U'^': case U'_':
      case U'|': case U'~': {
        // A marker may stay bare only if both sides are known, neither is markup, and both are
        // content or both are not. In "a-b" and "a - b" the hyphen stays, in "a -b" it is escaped.
        bool bare = aprev != kNone && anext != kNone && is_content(aprev) == is_content(anext) &&
                    !is_neutral(aprev) && !is_neutral(anext);
        if (strict && (ch == U'|' || ch == U'[' || ch == U']' || ch == U'!')) bare = false;
        if (!bare) out.push_back('\\');
        out.push_back(static_cast<char>(ch));
        break;
      }
      case U'{': out += "\\{"; break;
      case U'}': out += "\\}"; break;
      case U'?': out += next == U'?' ? "\\?" : "?"; break;
      case U':':
      case U';': {
        Neighbour after_face = i + 2 < n ? c[i + 2] : after;
        if (opens_emoticon(next, ch, after_face, prev)) {
          out.push_back('\\');
          out.push_back(static_cast<char>(ch));
          // The face is copied and skipped, so it is not escaped a second time. If it belongs to
          // the next inline, only the mark is written here.
          if (i + 1 < n) {
            brenk_base::utf8::append(out, c[i + 1]);
            ++i;
          }
        } else {
          out.push_back(static_cast<char>(ch));
        }
        break;
      }
      case U'(': {
        if (std::size_t l = emoticon_icon(c, i, after)) {
          out += "\\(";
          for (std::size_t k = 0; k < l; ++k) brenk_base::utf8::append(out, c[i + 1 + k]);
          out.push_back(')');
          // Moves to the closing parenthesis, and the loop's own step goes past it. For "(x)" at
          // 0, i becomes 2. The code is copied as it is, so the star in "(*)" gets no backslash.
          i += l + 1;
          break;
        }
        Neighbour p = aprev;
        bool escaped;
        // With a blank on both sides the parenthesis is escaped only if nothing but blanks is left
        // in this text and the neighbour after it is not a blank.
        if (next == U' ' && p == U' ') {
          bool rest_blank = true;
          for (std::size_t k = i + 1; k < n; ++k)
            if (c[k] != U' ') rest_blank = false;
          escaped = rest_blank && after != U' ';
        } else if (paren_boundary(p)) {
          escaped = true;
        } else if (((at(c, i + 1) == U':' && (at(c, i + 2) == U'(' || at(c, i + 2) == U')' || at(c, i + 2) == U'D' ||
                                               at(c, i + 2) == U'P')) ||
                    (at(c, i + 1) == U';' && at(c, i + 2) == U')')) &&
                   (i + 3 >= n || !is_alnum(c[i + 3]))) {
          // The emoticon right after the parenthesis gets its own backslash, so none is needed
          // here.
          escaped = false;
        } else {
          // After a letter the next character decides: "f(a" stays, "f( a" is escaped.
          escaped = paren_boundary(next);
        }
        out += escaped ? "\\(" : "(";
        break;
      }
      case U'\\': {
        int a = backslash_category(aprev), b = backslash_category(anext);
        // A backslash stays only between two blanks or two ordinary characters, as in "a\b".
        // Elsewhere, such as before a star, it could escape what follows, so the entity is
        // written.
        out += (a == 2 || a != b) ? "&bsol;" : "\\";
        break;
      }
      default:
        brenk_base::utf8::append(out, ch);
    }
  }
  return out;
}

std::string State::escape(std::string_view text, Neighbour before, Neighbour after) const {
  return escape_text_with(text, before, after, strict > 0);
}

// Ids and languages go into macros such as {anchor:...} without escaping, so one holding a
// character that ends or splits a macro is refused. Empty input is refused as well, which lets
// callers use this as their test for a missing id.
bool macro_safe(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c == '}' || c == '|' || c == ':' || c == '\n' || c == '\r' || c == '{') return false;
  return true;
}

}  // namespace brenk_writers::jira
