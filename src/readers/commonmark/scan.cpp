/*
 * Reads link reference definitions out of raw text: parse_link_reference_definition checks the
 * label, then takes a destination and an optional title through the smaller scanners, each handing
 * the next a byte offset. Those scanners leave backslashes and character references in place, so
 * an escaped delimiter cannot end a piece; unescape_string decodes the pieces at the very end.
 * Bounds tests on this path go through scan_end, which records in a per-thread counter that the
 * end of the text was reached. The abbreviation and character reference scanners use plain bounds
 * tests and leave that counter alone.
 */
#include "readers/commonmark/scan.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/text/entities.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::commonmark::scan {

namespace {

// A character reference name or number has at most this many characters before its ";".
constexpr std::size_t kEntityWindow = 32;

bool scan_space_tab(char c) { return c == ' ' || c == '\t'; }

// Counts the scans of this thread that ran into the end of their text: a definition parse that
// never did so gives the same answer however the text goes on.
thread_local std::uint64_t tl_end_hits = 0;

// Every bounds test whose answer could change if more text followed must go through here, since a
// plain size comparison would leave the hit uncounted.
bool scan_end(std::string_view t, std::size_t i) {
  if (i < t.size()) return false;
  ++tl_end_hits;
  return true;
}

// Stops at a line feed, so a caller that may cross a line has to step over the line feed itself.
std::size_t skip_space_tab(std::string_view t, std::size_t i) {
  while (!scan_end(t, i) && scan_space_tab(t[i])) ++i;
  return i;
}

// Needs i to be inside t. A true result means i + 1 is inside too, which is why callers can
// advance by 2 without another bounds test.
bool is_escape_at(std::string_view t, std::size_t i) {
  return t[i] == '\\' && !scan_end(t, i + 1) && is_ascii_punct(t[i + 1]);
}

}  // namespace

// The counter is not reset here, so only the difference between two readings on the same thread
// means anything.
std::uint64_t end_hits() { return tl_end_hits; }

bool is_ascii_punct(char c) {
  // The gaps between the four ranges hold the digits and the letters. Bytes of multi-byte
  // characters fail all four, whether char is signed or not.
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

std::optional<char32_t> char_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !brenk_base::utf8::is_boundary(text, pos)) return std::nullopt;
  return brenk_base::utf8::decode_at(text, pos);
}

std::string normalize_label(std::string_view label) {
  // White space runs become one space, so the text never grows. ASCII letters are lowered as
  // they are copied: case folding maps each character on its own, so folding the result of a
  // text with other letters as well gives the same.
  std::string collapsed(label.size(), '\0');
  char* const dst = collapsed.data();
  std::size_t w = 0;
  bool ascii = true;
  bool pending = false;
  for (std::size_t i = 0; i < label.size();) {
    const auto b = static_cast<unsigned char>(label[i]);
    if (b < 0x80) {
      // ASCII: white space is U+0009..U+000D and the space; other runs are copied whole.
      if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
        // White space is only noted here and written before the next visible character. Leading
        // runs are dropped because w is still 0, and a trailing run is never written: "  Foo \n
        // BAR " becomes "foo bar".
        pending = w != 0;
        ++i;
      } else {
        if (pending) dst[w++] = ' ';
        pending = false;
        do {
          const char c = label[i];
          dst[w++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
          ++i;
          if (i >= label.size()) break;
          const auto d = static_cast<unsigned char>(label[i]);
          if (d >= 0x80 || d == ' ' || (d >= 0x09 && d <= 0x0D)) break;
        } while (true);
      }
      continue;
    }
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(label, i, &n);
    if (brenk_base::utf8::is_white_space(c)) {
      pending = w != 0;
    } else {
      if (pending) dst[w++] = ' ';
      pending = false;
      // One character outside ASCII sends the whole label through ICU below, as the lowering above
      // covers only A to Z.
      if (c >= 0x80) ascii = false;
      for (std::size_t k = 0; k < n; ++k) dst[w++] = label[i + k];
    }
    i += n;
  }
  collapsed.resize(w);
  if (ascii) return collapsed;
  // Full case folding can change the length, so the result goes to a new string: "ß" folds to
  // "ss", which lets "Straße" match "STRASSE".
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(collapsed);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::optional<std::pair<std::string, std::size_t>> scan_destination(std::string_view text,
                                                                    std::size_t start) {
  // The angle form may hold spaces and parentheses, but a line feed or an unescaped "<" makes it
  // fail. The returned text excludes the brackets, so "<>" gives an empty destination.
  if (!scan_end(text, start) && text[start] == '<') {
    std::size_t i = start + 1;
    while (!scan_end(text, i)) {
      char c = text[i];
      if (is_escape_at(text, i)) {
        i += 2;
        continue;
      }
      if (c == '\n' || c == '<') return std::nullopt;
      if (c == '>') return std::make_pair(std::string(text.substr(start + 1, i - start - 1)), i + 1);
      ++i;
    }
    return std::nullopt;
  }
  std::size_t i = start;
  std::size_t depth = 0;
  while (!scan_end(text, i)) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A space or an ASCII control character ends the bare form without failing it, and so an empty
    // result is possible; the caller decides whether to accept that.
    if (c < 0x21 || c == 0x7F) break;
    // U+0080 to U+009F, the other control characters, are encoded as 0xC2 followed by 0x80 to
    // 0x9F.
    if (c == 0xC2 && !scan_end(text, i + 1) && static_cast<unsigned char>(text[i + 1]) <= 0x9F) break;
    if (is_escape_at(text, i)) {
      i += 2;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A closing parenthesis with no partner belongs to the surrounding text: "a(b)c)" gives
      // "a(b)c" and position 5.
      if (depth == 0) break;
      --depth;
    }
    ++i;
  }
  if (depth != 0) return std::nullopt;
  return std::make_pair(std::string(text.substr(start, i - start)), i);
}

// The first unescaped closing delimiter ends the title. Parentheses are not nested, and line feeds
// are accepted as part of the title.
std::optional<std::pair<std::string, std::size_t>> scan_title(std::string_view text,
                                                              std::size_t open) {
  if (scan_end(text, open)) return std::nullopt;
  char o = text[open];
  char close;
  if (o == '"' || o == '\'') close = o;
  else if (o == '(') close = ')';
  else return std::nullopt;
  std::size_t i = open + 1;
  while (!scan_end(text, i)) {
    if (is_escape_at(text, i)) {
      i += 2;
      continue;
    }
    if (text[i] == close) return std::make_pair(std::string(text.substr(open + 1, i - open - 1)), i + 1);
    ++i;
  }
  return std::nullopt;
}

// The outcomes steer the markdown branch of the definition parser: after NoTitle or BadTitle it
// goes on reading the characters as destination, while TrailingText rejects the whole definition.
TitleResult try_reference_title(std::string_view text, std::size_t pos) {
  TitleResult r;
  if (scan_end(text, pos) || (text[pos] != '"' && text[pos] != '\'' && text[pos] != '(')) return r;
  auto t = scan_title(text, pos);
  if (!t) {
    r.outcome = TitleOutcome::BadTitle;
    return r;
  }
  std::size_t after = t->second;
  // Text glued to a closing quote means the quotes were part of the destination, as in "a"b,
  // whereas text glued to a closing parenthesis counts as trailing text.
  bool direct = !scan_end(text, after) && !scan_space_tab(text[after]) && text[after] != '\n';
  if (direct) {
    r.outcome = text[pos] == '(' ? TitleOutcome::TrailingText : TitleOutcome::BadTitle;
    return r;
  }
  std::size_t j = skip_space_tab(text, after);
  if (!scan_end(text, j) && text[j] != '\n') {
    r.outcome = TitleOutcome::TrailingText;
    return r;
  }
  r.outcome = TitleOutcome::Title;
  r.title = std::move(t->first);
  r.end = j;
  return r;
}

std::optional<std::pair<std::string, std::size_t>> scan_following_title(std::string_view text,
                                                                        std::size_t pos) {
  std::size_t i = skip_space_tab(text, pos);
  if (!scan_end(text, i) && text[i] == '\n') i = skip_space_tab(text, i + 1);
  // The test i != pos demands white space between destination and title.
  if (i != pos && !scan_end(text, i) && (text[i] == '"' || text[i] == '\'' || text[i] == '(')) {
    if (auto t = scan_title(text, i)) {
      std::size_t j = skip_space_tab(text, t->second);
      if (scan_end(text, j) || text[j] == '\n') return std::make_pair(std::move(t->first), j);
    }
  }
  // Without a usable title the definition can still end on the destination's own line. For /u
  // followed by a line with "a" b, the title is empty and the end is the line feed after /u, so
  // the second line stays ordinary text.
  std::size_t j = skip_space_tab(text, pos);
  if (!scan_end(text, j) && text[j] != '\n') return std::nullopt;
  return std::make_pair(std::string(), j);
}

namespace {

std::size_t after_line_end(std::string_view text, std::size_t end) {
  return !scan_end(text, end) ? end + 1 : text.size();
}

}  // namespace

std::optional<ReferenceDefinition> parse_link_reference_definition(std::string_view text,
                                                                   bool markdown) {
  // At most three spaces of indentation are skipped; a fourth leaves a space where "[" is
  // required.
  std::size_t i = 0;
  while (i < 3 && !scan_end(text, i) && text[i] == ' ') ++i;
  if (scan_end(text, i) || text[i] != '[') return std::nullopt;
  std::size_t label_start = ++i;
  for (;;) {
    if (scan_end(text, i)) return std::nullopt;
    if (is_escape_at(text, i)) {
      i += 2;
      continue;
    }
    if (text[i] == '[') return std::nullopt;
    if (text[i] == ']') break;
    ++i;
  }
  std::string_view raw_label = text.substr(label_start, i - label_start);
  ++i;
  if (scan_end(text, i) || text[i] != ':') return std::nullopt;
  ++i;
  i = skip_space_tab(text, i);
  // The destination may start on the next line, but a second line feed here means a blank line,
  // which ends the attempt.
  if (!scan_end(text, i) && text[i] == '\n') {
    i = skip_space_tab(text, i + 1);
    if (!scan_end(text, i) && text[i] == '\n') return std::nullopt;
  }

  std::string destination;
  std::string title;
  std::size_t end;  // position of the line feed ending the definition, or the end
  if (!markdown || (!scan_end(text, i) && text[i] == '<')) {
    bool angle = !scan_end(text, i) && text[i] == '<';
    auto d = scan_destination(text, i);
    // Only the angle form may be empty, so "[a]: <>" defines a target and "[a]:" does not in this
    // branch.
    if (!d || (!angle && d->first.empty())) return std::nullopt;
    auto t = scan_following_title(text, d->second);
    if (!t) return std::nullopt;
    destination = std::move(d->first);
    title = std::move(t->first);
    end = t->second;
  } else {
    // A title is tried before any destination, so [a]: "t" gets the title t and an empty
    // destination.
    TitleResult first = try_reference_title(text, i);
    if (first.outcome == TitleOutcome::Title) {
      title = std::move(first.title);
      end = first.end;
    } else if (first.outcome == TitleOutcome::TrailingText) {
      return std::nullopt;
    } else {
      // Bare markdown destinations may contain spaces. For [a]: my  page "T", the double space
      // shrinks to one, the quote after the next space is tried as a title, and the result is "my
      // page" with title "T".
      std::size_t depth = 0;
      bool done = false;
      end = text.size();
      while (!done) {
        if (scan_end(text, i) || text[i] == '\n') {
          auto t = scan_following_title(text, i);
          if (!t) return std::nullopt;
          title = std::move(t->first);
          end = t->second;
          break;
        }
        char c = text[i];
        if (scan_space_tab(c)) {
          std::size_t j = skip_space_tab(text, i);
          // Trailing white space is skipped without being added; the next round then sees the line
          // end and looks for a title on the following line.
          if (scan_end(text, j) || text[j] == '\n') {
            i = j;
            continue;
          }
          // Inside open parentheses a quote is kept as destination text and not tried as a title.
          if (depth == 0) {
            TitleResult tr = try_reference_title(text, j);
            if (tr.outcome == TitleOutcome::Title) {
              title = std::move(tr.title);
              end = tr.end;
              done = true;
              break;
            }
            if (tr.outcome == TitleOutcome::TrailingText) return std::nullopt;
          }
          destination.push_back(' ');
          i = j;
          continue;
        }
        if (c == '\\' && !scan_end(text, i + 1) && scan_space_tab(text[i + 1])) {
          destination.push_back(' ');
          i += 2;
          continue;
        }
        if (is_escape_at(text, i)) {
          destination.append(text.substr(i, 2));
          i += 2;
          continue;
        }
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        destination.push_back(c);
        ++i;
      }
    }
  }
  // A label of nothing but white space normalises to an empty string and defines nothing.
  std::string label = normalize_label(raw_label);
  if (label.empty()) return std::nullopt;
  ReferenceDefinition out;
  out.label = std::move(label);
  out.def.destination = unescape_string(destination);
  out.def.title = unescape_string(title);
  out.rest = after_line_end(text, end);
  return out;
}

// Brackets in the term must balance and close on the first line; backslashes have no effect. The
// expansion is skipped unread: "*[HTML]: text" plus a line feed gives 14.
std::optional<std::size_t> parse_abbreviation_definition(std::string_view text) {
  if (text.size() < 2 || text[0] != '*' || text[1] != '[') return std::nullopt;
  std::size_t depth = 1;
  std::size_t i = 2;
  for (;;) {
    if (i >= text.size() || text[i] == '\n') return std::nullopt;
    if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']') {
      if (--depth == 0) break;
    }
    ++i;
  }
  ++i;
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  std::size_t nl = text.find('\n', i);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

std::optional<std::pair<std::string, std::size_t>> scan_entity(std::string_view text,
                                                               std::size_t pos) {
  if (pos >= text.size() || text[pos] != '&') return std::nullopt;
  std::size_t i = pos + 1;
  std::size_t semi = std::string_view::npos;
  // The window is counted in characters, not bytes, and keeps a stray "&" from causing a search
  // through the whole text.
  for (std::size_t count = 0; i < text.size() && count < kEntityWindow; ++count) {
    if (text[i] == ';') {
      semi = i;
      break;
    }
    i += brenk_base::utf8::seq_len(static_cast<unsigned char>(text[i]));
  }
  if (semi == std::string_view::npos) return std::nullopt;
  std::string_view body = text.substr(pos + 1, semi - pos - 1);
  std::string out;
  if (!body.empty() && body[0] == '#') {
    std::string_view digits = body.substr(1);
    int base = 10;
    std::size_t max_digits = 7;
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
      digits.remove_prefix(1);
      base = 16;
      max_digits = 6;
    }
    // The digit limits keep the value below 2^24, so the sum cannot overflow 32 bits.
    if (digits.empty() || digits.size() > max_digits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return std::nullopt;
      value = value * base + d;
    }
    char32_t c = value;
    // Zero, surrogates and values beyond the Unicode range still count as references but yield the
    // replacement character. An ordinary one such as "&#x41;" gives 4 * 16 + 1 = 65, the letter A.
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = brenk_base::utf8::kReplacement;
    brenk_base::utf8::append(out, c);
    return std::make_pair(std::move(out), semi + 1);
  }
  auto named = brenk_base::entities::lookup_named(body);
  if (!named) return std::nullopt;
  return std::make_pair(std::string(*named), semi + 1);
}

std::string unescape_string(std::string_view text) {
  if (text.find('\\') == std::string_view::npos && text.find('&') == std::string_view::npos)
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  // A single pass: replacements are not scanned again, so "&amp;lt;" becomes "&lt;". An escaped
  // "\&amp;" becomes "&amp;", because the "&" is consumed together with its backslash. A "&" that
  // starts no valid reference is copied as it is.
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '&') {
      if (auto e = scan_entity(text, i)) {
        out += e->first;
        i = e->second;
        continue;
      }
    } else if (is_escape_at(text, i)) {
      out.push_back(text[i + 1]);
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

ast::Target def_target(const LinkDef& def) { return ast::Target{def.destination, def.title}; }

}  // namespace brenk_readers::commonmark::scan
