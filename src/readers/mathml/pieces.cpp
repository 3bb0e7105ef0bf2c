/*
 * Builds TeX fragments for identifiers, numbers, operators, text, fences, spacing and table cells,
 * and joins them into one string. The render functions return a Piece: its TeX text plus flags
 * that later steps read, such as whether it needs braces or surrounding spaces, or is simple
 * enough to sit in plain parentheses. Characters go through the symbol table with the set of faces
 * already in force, so a face is not applied twice. Pieces are then flattened into Tokens, where
 * Tail tracks how the output ends, so that a space goes in where a command would otherwise run
 * into the next word.
 */
#include "readers/mathml/pieces.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/text/utf8.hpp"

namespace brenk_readers::mathml {

namespace {

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

void append_char(std::string& out, char32_t c) { brenk_base::utf8::append(out, c); }

}  // namespace

// Each face has its own bit, so sets can be combined; the eight entries fill the 8-bit value, and
// a ninth would need a wider type. An unlisted command gives a default Faces.
Faces Faces::bit(std::string_view command) {
  static constexpr std::pair<std::string_view, std::uint8_t> kBits[] = {
      {"\\mathbf", 1}, {"\\mathit", 2}, {"\\mathcal", 4}, {"\\mathfrak", 8},
      {"\\mathbb", 16}, {"\\mathsf", 32}, {"\\mathtt", 64}, {"\\mathrm", 128},
  };
  for (const auto& [name, bit] : kBits)
    if (name == command) return Faces{bit};
  return Faces{};
}

// Keeps enough state about the end of the output to tell a command from plain letters without
// rescanning. State carries over between calls, so text may be fed in parts, but everything
// appended to the output must also be fed here.
void Tail::feed(std::string_view text) {
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // the rest of a character already counted
    // An odd run of backslashes escapes the next character, while an even run is made of complete
    // pairs. So "\a" starts a command, but in "\\a" the letter is plain.
    bool odd = (bs_run & 1) != 0;
    if (c == '\\') {
      bs_before_last = odd;
      ++bs_run;
      letters = 0;
    } else if (is_ascii_letter(c)) {
      bs_before_last = letters == 0 ? odd : false;
      // Only the first letter of a run records the parity, because the backslash before it decides
      // whether the whole run is a command name.
      if (letters == 0) bs_before_letters = odd;
      ++letters;
      bs_run = 0;
    } else {
      bs_before_last = odd;
      bs_run = 0;
      letters = 0;
    }
  }
}

// Adds a space only before text that starts with a letter, digit or non-ASCII byte, and only if
// the output does not already end in one. After "\alpha", "x" gives "\alpha x" but "+" gives
// "\alpha+". Kind 1 marks spacing commands: after "\," pushed as kind 1, "x" follows directly,
// while kind 0 would get a space. Empty text writes nothing but still replaces the last kind.
void Tokens::push(std::string_view text, std::uint8_t kind) {
  if (text.empty()) {
    last_kind = kind;
    return;
  }
  auto first = static_cast<unsigned char>(text[0]);
  bool word = is_ascii_letter(first) || is_ascii_digit(first) || first >= 0x80;
  bool space = false;
  if (word && !(!out.empty() && out.back() == ' ')) {
    if (last_kind >= 2) {
      space = true;
    } else if (tail.control_word()) {
      space = true;
    } else if (last_kind == 0 && !out.empty() && tail.letters == 0 && tail.bs_before_last) {
      space = true;  // a control symbol such as "\,"
    }
  }
  if (space) {
    out += ' ';
    tail.feed(" ");
  }
  out += text;
  tail.feed(text);
  last_kind = kind;
}

void Tokens::ensure_space() {
  if (out.empty() || out.back() != ' ') {
    out += ' ';
    tail.feed(" ");
    last_kind = 0;
  }
}

// Braces are added here rather than stored in the text, so other users of a Piece can still take
// it unbraced. Spaces on both sides go through ensure_space, so two spaced neighbours share one
// space.
void flatten_one(const Piece& p, Tokens& tokens) {
  if (p.spaced) tokens.ensure_space();
  if (p.braced) {
    std::string s;
    s.reserve(p.text.size() + 2);
    s += '{';
    s += p.text;
    s += '}';
    tokens.push(s, 0);
  } else {
    tokens.push(p.text, p.kind);
  }
  if (p.spaced) tokens.ensure_space();
}

void flatten(const std::vector<Piece>& pieces, Tokens& tokens) {
  for (const Piece& p : pieces) flatten_one(p, tokens);
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(s, b, &n);
    if (!brenk_base::utf8::is_white_space(c)) break;
    b += n;
  }
  while (e > b) {
    // Steps back to the start of a whole character, since white space outside ASCII takes several
    // bytes.
    std::size_t p = brenk_base::utf8::prev_start(s, e);
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, p))) break;
    e = p;
  }
  return s.substr(b, e - b);
}

std::string trim_row(std::string_view text) {
  std::string_view t = trim_unicode(text);
  std::size_t bs = 0;
  while (bs < t.size() && t[t.size() - 1 - bs] == '\\') ++bs;
  std::string out;
  out.reserve(t.size() + 1);
  out += t;
  if (bs % 2 == 1) out += ' ';
  return out;
}

std::string brace_base(const Piece& p) {
  std::string t = trim_row(p.text);
  if (p.braced || p.compound) return "{" + t + "}";
  if (p.spaced) return " " + t;
  return t;
}

namespace {

// Only these five delimiters can be written without "\left" and "\right", and then only around
// simple pieces.
bool plain_delimiter(const Fence& f) {
  return f.ch == '(' || f.ch == ')' || f.ch == '[' || f.ch == ']' || f.ch == '|';
}

bool other_class(const Fence& f) { return static_cast<int>(f.cls) >= 9; }

}  // namespace

// Without a reusable bare body, empty content, or simple pieces between two plain delimiters, is
// joined directly, as in "(x)". Otherwise the result is "\left( ... \right)", with "." standing
// for an absent fence, since TeX requires the two commands in pairs.
Piece render_group(const std::optional<Fence>& opener, const std::vector<Piece>& pieces,
                   const std::optional<Fence>& closer) {
  const std::string* bare = nullptr;
  // A lone piece that came from a group with no fences carries its unwrapped body, so the new
  // fences go straight around that body instead of around a nested "\left. ... \right.".
  if (pieces.size() == 1 && pieces[0].bare) bare = &*pieces[0].bare;
  bool all_simple = true;
  for (const Piece& p : pieces) all_simple = all_simple && p.simple;
  bool both_plain = opener && closer && plain_delimiter(*opener) && plain_delimiter(*closer);
  Piece out;
  if (!bare && (pieces.empty() || (both_plain && all_simple))) {
    Tokens t;
    if (opener) t.push(opener->tex, 0);
    flatten(pieces, t);
    if (closer) t.push(closer->tex, 0);
    out.text = std::move(t.out);
    out.braced = opener && closer && pieces.empty();
    return out;
  }
  std::string inner;
  if (bare) {
    inner = *bare;
  } else {
    Tokens t;
    // A fence of class 9 or above is not put after "\left". It is written as ordinary content
    // after "\left.", and a closer of that kind likewise follows "\right.".
    if (opener && other_class(*opener)) t.push(opener->tex, 0);
    flatten(pieces, t);
    inner = trim_row(t.out);
  }
  std::string& s = out.text;
  s.reserve(inner.size() + 24);
  s += "\\left";
  s += opener && !other_class(*opener) ? std::string_view(opener->tex) : std::string_view(".");
  s += ' ';
  if (!inner.empty()) {
    s += inner;
    s += ' ';
  }
  s += "\\right";
  s += closer && !other_class(*closer) ? std::string_view(closer->tex) : std::string_view(".");
  if (closer && other_class(*closer)) s += closer->tex;
  // Moving is allowed only here, after the body has been copied into the text.
  if (!opener && !closer) out.bare = std::move(inner);
  return out;
}

// Several variants share a command, for example bold-italic and bold both give "\mathbf", so the
// variant name is returned too. An unknown variant falls back to normal.
std::pair<std::string, std::string> selected_face(std::string_view variant) {
  static constexpr std::pair<std::string_view, std::string_view> kFaces[] = {
      {"normal", "\\mathrm"},
      {"bold", "\\mathbf"},
      {"italic", "\\mathit"},
      {"bold-italic", "\\mathbf"},
      {"double-struck", "\\mathbb"},
      {"bold-fraktur", "\\mathfrak"},
      {"script", "\\mathcal"},
      {"bold-script", "\\mathcal"},
      {"fraktur", "\\mathfrak"},
      {"sans-serif", "\\mathsf"},
      {"bold-sans-serif", "\\mathbf"},
      {"sans-serif-italic", "\\mathsf"},
      {"sans-serif-bold-italic", "\\mathbf"},
      {"monospace", "\\mathtt"},
  };
  for (const auto& [name, command] : kFaces)
    if (name == variant) return {std::string(name), std::string(command)};
  return {"normal", "\\mathrm"};
}

// Matches a face command around exactly one character. With "\mathbf" in force, "\mathbf{A}"
// yields "A"; more than one character inside, or a face not in force, yields nothing.
std::optional<char32_t> within_face(std::string_view tex, Faces faces) {
  std::size_t brace = tex.find('{');
  if (brace == std::string_view::npos || tex.size() < brace + 3 || tex.back() != '}') return std::nullopt;
  char32_t c = single_char(tex.substr(brace + 1, tex.size() - brace - 2));
  if (c == 0) return std::nullopt;
  if (!faces.has(Faces::bit(tex.substr(0, brace)))) return std::nullopt;
  return c;
}

std::string in_text_face(const std::optional<std::string>& face, std::string text) {
  static constexpr std::pair<std::string_view, std::string_view> kText[] = {
      {"bold", "\\textbf"},
      {"italic", "\\textit"},
      {"monospace", "\\texttt"},
      {"sans-serif", "\\textsf"},
      {"bold-italic", "\\textbf\\textit"},
      {"bold-sans-serif", "\\textsf\\textbf"},
      {"sans-serif-italic", "\\textsf\\textit"},
      {"sans-serif-bold-italic", "\\textsf\\textit\\textbf"},
  };
  std::string_view commands = "\\text";
  if (face)
    for (const auto& [name, list] : kText)
      if (name == *face) commands = list;
  // Commands are taken from the left and each wraps the result so far, so the first listed ends up
  // innermost: "\textbf\textit" around x gives "\textit{\textbf{x}}".
  while (!commands.empty()) {
    std::size_t next = commands.find('\\', 1);
    std::string_view command = commands.substr(0, next);
    text = std::string(command) + "{" + text + "}";
    commands = next == std::string_view::npos ? std::string_view() : commands.substr(next);
  }
  return text;
}

std::string_view trim_token(std::string_view s) {
  auto ws = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  std::size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Zero means "not exactly one character", which covers empty and longer input; callers test for it
// before using the result.
char32_t single_char(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t n;
  char32_t c = brenk_base::utf8::decode_at(s, 0, &n);
  return n == s.size() ? c : 0;
}

std::pair<std::string, SymbolClass> character_tex(char32_t c, Faces faces) {
  // A character freed from a redundant face is looked up again, as it may have a row of its own.
  // The bound makes the loop end even if table rows lead back to each other; the last character is
  // then written literally.
  for (int guard = 0; guard < 8; ++guard) {
    auto row = symbols::symbol(c);
    if (!row) break;
    auto reduced = within_face(row->first, faces);
    if (!reduced) return {std::string(row->first), row->second};
    c = *reduced;
  }
  std::string s;
  append_char(s, c);
  return {std::move(s), SymbolClass::Ordinary};
}

std::string map_characters(std::string_view text, Faces faces) {
  Tokens t;
  t.out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    i += n;
    auto [tex, cls] = character_tex(c, faces);
    t.push(tex, cls == SymbolClass::Space ? 1 : 0);
  }
  return std::move(t.out);
}

// Text mode needs its own escapes, so apart from removing a face already in force, symbol rows are
// not used and the character itself is written.
std::string escape_text(std::string_view text, Faces faces) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  Tail tail;
  auto put = [&](std::string_view s) {
    out += s;
    tail.feed(s);
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    i += n;
    if (auto row = symbols::symbol(c))
      if (auto reduced = within_face(row->first, faces)) c = *reduced;
    switch (c) {
      case '#': case '$': case '%': case '&': case '_': case '{': case '}': {
        char s[2] = {'\\', static_cast<char>(c)};
        put(std::string_view(s, 2));
        continue;
      }
      case '\\': put("\\textbackslash"); continue;
      case '^': put("\\textasciicircum"); continue;
      case '~': put("\\textasciitilde"); continue;
      default: break;
    }
    // Keeps a command from swallowing what follows: a backslash and then "n" become
    // "\textbackslash n".
    if (c < 0x80 && (is_ascii_letter(static_cast<unsigned char>(c)) || is_ascii_digit(static_cast<unsigned char>(c))) &&
        tail.control_word())
      put(" ");
    std::string s;
    append_char(s, c);
    put(s);
  }
  return out;
}

Piece render_identifier(std::string_view raw, const std::optional<std::string>& command, Faces faces) {
  std::string_view text = trim_token(raw);
  Piece p;
  if (text.empty()) return p;
  // The command's own face must join the set before mapping, or characters of that face would be
  // wrapped a second time inside it.
  if (command) faces = faces.with(Faces::bit(*command));
  if (is_function(text)) {
    p.text = "\\" + std::string(text);
    if (command) p.text = *command + "{" + p.text + "}";
    p.large = true;
    return p;
  }
  bool styled = true;
  char32_t c = single_char(text);
  if (c != 0) styled = character_tex(c, faces).second == SymbolClass::Styled;
  p.text = map_characters(text, faces);
  if (command) p.text = *command + "{" + p.text + "}";
  // Longer names are braced so that they act as one unit, and a single character only if its class
  // is Styled. With a command, its argument braces already do this.
  p.braced = !command && styled;
  p.simple = true;
  return p;
}

Piece render_number(std::string_view raw, Faces faces) {
  Piece p;
  p.text = map_characters(trim_token(raw), faces);
  p.simple = true;
  return p;
}

Piece render_operator(std::string_view raw, Faces faces) {
  std::string_view text = trim_token(raw);
  Piece p;
  char32_t c = single_char(text);
  // These are Unicode's invisible operators, such as function application and invisible times.
  // They leave no output, and being simple they do not force stretched fences.
  if (c >= 0x2061 && c <= 0x2064) {
    p.simple = true;
    return p;
  }
  if (c != 0) {
    auto [tex, cls] = character_tex(c, faces);
    p.text = std::move(tex);
    p.simple = cls != SymbolClass::Stretchy;
    p.spaced = cls == SymbolClass::Operator;
    p.large = symbols::is_large(c);
    p.kind = cls == SymbolClass::Space ? 1 : 0;
    return p;
  }
  // Longer operators try the operator table first, then known function names, and last
  // "\operatorname".
  if (auto op = symbols::operator_(text)) {
    p.text = std::string(op->first);
    p.simple = true;
    p.spaced = op->second == SymbolClass::Operator;
    return p;
  }
  p.large = true;
  if (is_function(text)) {
    p.text = "\\" + std::string(text);
  } else {
    p.text = "\\operatorname{" + map_characters(text, faces) + "}";
  }
  return p;
}

Piece render_text(std::string_view raw, const std::optional<std::string>& face, Faces faces) {
  std::string_view text = trim_unicode(raw);
  Piece p;
  if (text.empty()) {
    p.simple = true;
    return p;
  }
  // Escaping comes before wrapping, otherwise the braces and backslash of the face command would
  // be escaped too.
  p.text = in_text_face(face, escape_text(text, faces));
  return p;
}

// Words are compared whole and their order does not matter. Both strikes together give "\xcancel",
// and a strike wins over a box, so "box updiagonalstrike" gives "\cancel".
std::optional<std::string> enclose_command(std::string_view notation) {
  bool down = false, up = false, box = false;
  for (std::size_t i = 0; i < notation.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(notation, i, &n);
    if (brenk_base::utf8::is_white_space(c)) {
      i += n;
      continue;
    }
    std::size_t start = i;
    while (i < notation.size()) {
      char32_t d = brenk_base::utf8::decode_at(notation, i, &n);
      if (brenk_base::utf8::is_white_space(d)) break;
      i += n;
    }
    std::string_view word = notation.substr(start, i - start);
    down = down || word == "downdiagonalstrike";
    up = up || word == "updiagonalstrike";
    box = box || word == "box";
  }
  if (down) return up ? "\\xcancel" : "\\bcancel";
  if (up) return "\\cancel";
  if (box) return "\\boxed";
  return std::nullopt;
}

// Returns math units, 18 to the em: "0.5em" gives 9 and "negativethinmathspace" gives -3. Other
// units and malformed numbers give nothing.
std::optional<long long> space_mu(std::string_view width) {
  static constexpr std::pair<std::string_view, int> kNamed[] = {
      {"veryverythinmathspace", 1}, {"verythinmathspace", 2},     {"thinmathspace", 3},
      {"mediummathspace", 4},       {"thickmathspace", 5},        {"verythickmathspace", 6},
      {"veryverythickmathspace", 7},
  };
  for (const auto& [name, mu] : kNamed) {
    if (width == name) return mu;
    if (width.size() == name.size() + 8 && width.substr(0, 8) == "negative" && width.substr(8) == name) return -mu;
  }
  if (width.size() < 2 || width.substr(width.size() - 2) != "em") return std::nullopt;
  std::string_view num = width.substr(0, width.size() - 2);
  // The usual decimal notation: optional minus, digits with an optional fraction, optional exponent.
  std::size_t i = 0;
  // The syntax is checked by hand because from_chars would also accept words such as "inf" and
  // "nan".
  if (i < num.size() && num[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < num.size() && is_ascii_digit(num[i])) ++i, ++digits;
  if (i < num.size() && num[i] == '.') {
    ++i;
    while (i < num.size() && is_ascii_digit(num[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < num.size() && (num[i] == 'e' || num[i] == 'E')) {
    ++i;
    if (i < num.size() && (num[i] == '+' || num[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < num.size() && is_ascii_digit(num[i])) ++i, ++exp;
    if (exp == 0) return std::nullopt;
  }
  if (i != num.size()) return std::nullopt;
  double v = 0;
  auto res = std::from_chars(num.data(), num.data() + num.size(), v);
  // On this error from_chars leaves the value untouched, so the sign of the exponent has to tell a
  // vanishing number, taken as 0, from a huge one, which is rejected.
  if (res.ec == std::errc::result_out_of_range) {
    // overflow gives an infinity, underflow a zero
    bool tiny = num.find_first_of("eE") != std::string_view::npos &&
                num.substr(num.find_first_of("eE") + 1).find('-') != std::string_view::npos;
    if (!tiny) return std::nullopt;
    v = 0;
  } else if (res.ec != std::errc() || res.ptr != num.data() + num.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::nearbyint(v * 18.0);
  // A finite width can still overflow when multiplied by 18.
  if (!std::isfinite(r)) return std::nullopt;
  constexpr double lo = static_cast<double>(std::numeric_limits<std::int32_t>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  // Clamping must precede the cast, since converting a double outside the target's range is
  // undefined. "1e300em" becomes 2147483647.
  if (r < lo) r = lo;
  if (r > hi) r = hi;
  return static_cast<long long>(r);
}

std::string space_command(long long mu) {
  switch (mu) {
    case 0: return {};
    case 3: return "\\,";
    case 4: return "\\ ";
    case 5: return "\\;";
    case 18: return "\\quad";
    case 36: return "\\qquad";
    case -3: return "\\!";
    default: return "\\mspace{" + std::to_string(mu) + "mu}";
  }
}

// Drops leading spaces from each cell after the first and avoids doubling the space before "&".
// Empty cells keep their column: "a", "" and "b" give "a & & b".
std::string join_cells(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == 0) {
      out += cells[0];
      continue;
    }
    if (out.empty() || out.back() != ' ') out += ' ';
    out += "& ";
    std::string_view c = cells[i];
    std::size_t b = 0;
    while (b < c.size() && c[b] == ' ') ++b;
    out += c.substr(b);
  }
  return out;
}

}  // namespace brenk_readers::mathml
