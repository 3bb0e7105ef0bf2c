/*
 * Reads a braced group token by token into pieces of text, explicit spaces and embedded formulas.
 * Characters gather in a buffer that is flushed as one text piece, through finish_text_run,
 * whenever another kind of piece or the end of the group comes, which keeps the pieces in source
 * order. Nested groups recurse and formulas go to parse_atoms, both one level deeper. Anything the
 * current mode does not admit makes the whole group fail.
 */
#include "writers/math/parse/text.hpp"

#include <array>

#include "base/text/utf8.hpp"
#include "writers/math/parse/parse.hpp"

namespace brenk_writers::math::parse::text {

namespace {

using brenk_base::utf8::append;

constexpr std::string_view kNoBreak = "\u00A0";

// The 52 ASCII letters, each mapped to itself: an accent on a letter its table lacks falls
// back on the bare letter.
const std::array<std::string, 128>& bare_base() {
  // Built once, on the first call. The views that bare_letter hands out point into this table, so
  // it has to outlive them.
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> t;
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char c : kLetters) t[static_cast<unsigned char>(c)] = std::string(1, c);
    return t;
  }();
  return table;
}

std::optional<std::string_view> bare_letter(char32_t c) {
  // Keeps the index inside the 128 entries; an entry left empty means the character is not a
  // letter.
  if (c >= 128) return std::nullopt;
  const std::string& s = bare_base()[c];
  if (s.empty()) return std::nullopt;
  return std::string_view(s);
}

std::optional<std::string_view> named_letter(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kNamed = {{
      {"AA", "\u00C5"}, {"AE", "\u00C6"}, {"L", "\u0141"}, {"O", "\u00D8"}, {"OE", "\u0152"},
      {"aa", "\u00E5"}, {"ae", "\u00E6"}, {"l", "\u0142"}, {"o", "\u00F8"}, {"oe", "\u0153"},
      {"quad", "\u2000"}, {"ss", "\u00DF"}, {"textasciicircum", "^"}, {"textasciitilde", "~"},
      {"textbackslash", "\\"},
  }};
  // Names match exactly, case included, so L and l give different letters. The views returned
  // point to literals and do not expire.
  for (const auto& [k, v] : kNamed) {
    if (k == name) return v;
  }
  return std::nullopt;
}

// The index of the next token at or after `from` that ends an embedded formula, or npos.
std::size_t find_end(TokenSpan t, std::size_t from, bool dollar, std::string_view closer) {
  for (std::size_t i = from; i < t.size(); ++i) {
    // The closer is ignored when dollar is set, so callers may pass an empty one.
    if (dollar ? t[i].is_char('$') : t[i].is_command(closer)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool is_text_command(std::string_view name) {
  return name == "text" || name == "mbox" || name == "textrm" || name == "textbf" || name == "textit" ||
         name == "texttt" || name == "textsf" || name == "operatorname";
}

// parse_verbatim_group takes a letter after each of these names. A name added here also needs its
// letters in accented_letter, or they come out without the accent.
bool is_text_accent_command(std::string_view name) {
  return name == "'" || name == "\"" || name == "=" || name == "." || name == "^" || name == "`" ||
         name == "~" || name == "c" || name == "u" || name == "v";
}

// Each run of equal marks is converted as a whole. Three apostrophes give one double and one
// single quote; five hyphens give an em dash and an en dash, and four give an em dash and a
// hyphen. Going by bytes works because no byte of a longer UTF-8 sequence equals one of these
// marks.
std::string finish_text_run(std::string text, bool raw) {
  if (raw) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c != '\'' && c != '`' && c != '-') {
      out += c;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] == c) ++j;
    std::size_t n = j - i;
    i = j;
    if (c == '\'') {
      for (std::size_t k = 0; k < n / 2; ++k) out += "\u201D";
      if (n % 2) out += "\u2019";
    } else if (c == '`') {
      for (std::size_t k = 0; k < n / 2; ++k) out += "\u201C";
      if (n % 2) out += "\u2018";
    } else {
      for (std::size_t k = 0; k < n / 3; ++k) out += "\u2014";
      if (n % 3 == 2) out += "\u2013";
      else if (n % 3 == 1) out += '-';
    }
  }
  return out;
}

std::string text_pieces_to_string(const std::vector<TextPiece>& pieces) {
  std::string out;
  for (const TextPiece& p : pieces) {
    if (p.kind == TextPiece::Kind::Text) {
      out += p.text;
    } else if (p.kind == TextPiece::Kind::Space) {
      // The codes are those set in parse_verbatim_group; code 1 takes the default branch. Math
      // pieces add nothing to the string.
      switch (p.space) {
        case 0: out += "\u2006"; break;
        case 2: out += kNoBreak; break;
        case 3: out += "\u200A"; break;
        default: out += "\u2005"; break;
      }
    }
  }
  return out;
}

std::optional<std::vector<TextPiece>> parse_verbatim_group(TokenSpan t, std::size_t& pos, bool raw, std::size_t depth) {
  if (depth > kMaxDepth) return std::nullopt;
  skip_spaces(t, pos);
  if (pos >= t.size() || !t[pos].is(TokenKind::Open)) return std::nullopt;
  // Reading moves this local index, and pos is set from it only at the closing brace.
  std::size_t p = pos + 1;
  std::string buffer;
  std::vector<TextPiece> pieces;
  auto flush = [&] {
    // An empty buffer makes no piece, so two flushes in a row are harmless.
    if (buffer.empty()) return;
    TextPiece piece;
    piece.text = finish_text_run(std::move(buffer), raw);
    pieces.push_back(std::move(piece));
    // The buffer was moved from, and clear brings it back to a known empty state.
    buffer.clear();
  };
  // An embedded formula from p (just after its opening mark) to the token at `end`.
  auto embed = [&](std::size_t end) -> bool {
    if (end == std::string_view::npos) return false;
    TokenSpan inner = t.subspan(p, end - p);
    std::size_t ip = 0;
    auto atoms = parse_atoms(inner, ip, depth + 1, false);
    if (!atoms) return false;
    // Text gathered before the formula must be stored first, or it would come out after it.
    flush();
    TextPiece piece;
    piece.kind = TextPiece::Kind::Math;
    piece.math = std::move(*atoms);
    pieces.push_back(std::move(piece));
    p = end + 1;
    return true;
  };
  while (true) {
    // The tokens ran out before the closing brace.
    if (p >= t.size()) return std::nullopt;
    const Token& tok = t[p];
    // In this switch continue goes to the next token of the outer loop. Only a command breaks out,
    // to the name checks below.
    switch (tok.kind) {
      case TokenKind::Close:
        flush();
        pos = p + 1;
        return pieces;
      case TokenKind::Space:
        if (!raw) buffer += ' ';
        ++p;
        continue;
      case TokenKind::Number:
        buffer += tok.text;
        ++p;
        continue;
      case TokenKind::Subscript:
        buffer += '_';
        ++p;
        continue;
      case TokenKind::Superscript:
        buffer += '^';
        ++p;
        continue;
      case TokenKind::Open: {
        if (raw) return std::nullopt;
        // The inner group's pieces are spliced in flat, with the outer text flushed ahead of them.
        // Marks therefore do not join across a brace: -{-} gives two hyphens, not an en dash. The
        // call itself moves p past the inner closing brace.
        flush();
        auto inner = parse_verbatim_group(t, p, false, depth + 1);
        if (!inner) return std::nullopt;
        for (TextPiece& piece : *inner) pieces.push_back(std::move(piece));
        continue;
      }
      case TokenKind::Char:
        if (tok.ch == '$') {
          if (raw) return std::nullopt;
          // Stepping over the opening dollar first keeps the search from taking it as the closing
          // one.
          ++p;
          if (!embed(find_end(t, p, true, {}))) return std::nullopt;
          continue;
        }
        if (tok.ch == '~') {
          buffer += kNoBreak;
        } else if (tok.ch == '"' || tok.ch == '`') {
          // Text mode keeps both marks here; backquotes become opening quotes at the flush, while
          // a double quote stays as it is.
          if (raw) return std::nullopt;
          append(buffer, tok.ch);
        } else {
          append(buffer, tok.ch);
        }
        ++p;
        continue;
      case TokenKind::Command:
        break;
    }
    std::string_view name = tok.text;
    ++p;
    if (name == "(" || name == "[") {
      if (raw) return std::nullopt;
      if (!embed(find_end(t, p, false, name == "(" ? ")" : "]"))) return std::nullopt;
      continue;
    }
    // An escaped mark stands for itself, so \% adds a percent sign. The size test comes first
    // because only the first character of the name is looked up.
    if (name.size() == 1 && std::string_view("#$%&_{}").find(name[0]) != std::string_view::npos) {
      buffer += name;
      continue;
    }
    if (name == " ") {
      buffer += raw ? kNoBreak : std::string_view(" ");
      continue;
    }
    if (name == "," || name == ";" || name == ":" || name == "!") {
      // The same codes index kChars in raw mode and select the character in text_pieces_to_string,
      // so the two orders must agree. Raw mode writes the character straight into the buffer and
      // makes no Space piece.
      std::uint8_t kind = name == "," ? 0 : name == ";" ? 1 : name == ":" ? 2 : 3;
      if (raw) {
        static constexpr std::string_view kChars[] = {"\u2006", "\u2005", "\u00A0", "\u200A"};
        buffer += kChars[kind];
      } else {
        flush();
        TextPiece piece;
        piece.kind = TextPiece::Kind::Space;
        piece.space = kind;
        pieces.push_back(std::move(piece));
      }
      continue;
    }
    if (name == "ldots") {
      buffer += "\u2026";
      continue;
    }
    // Raw mode ends here; accents and named letters are for text mode only.
    if (raw) return std::nullopt;
    if (is_text_accent_command(name)) {
      if (p < t.size() && t[p].is(TokenKind::Space)) ++p;
      char32_t letter = 0;
      // The letter may stand bare, alone in braces, or as \i or \j, so \'e and \'{e} read alike.
      // The test on p + 2 covers both tokens read ahead, and a braced group of more than one
      // character fails.
      if (p < t.size() && t[p].is(TokenKind::Char)) {
        letter = t[p].ch;
        ++p;
      } else if (p + 2 < t.size() && t[p].is(TokenKind::Open) && t[p + 1].is(TokenKind::Char) &&
                 t[p + 2].is(TokenKind::Close)) {
        letter = t[p + 1].ch;
        p += 3;
      } else if (p < t.size() && (t[p].is_command("i") || t[p].is_command("j"))) {
        // The dotless letters take the accent as the plain letters do.
        letter = t[p].text[0];
        ++p;
      } else {
        return std::nullopt;
      }
      // An ASCII letter without a composed form loses its accent and is kept; any other character
      // fails the group.
      if (auto composed = accented_letter(name, letter)) {
        buffer += *composed;
      } else if (auto bare = bare_letter(letter)) {
        buffer += *bare;
      } else {
        return std::nullopt;
      }
      continue;
    }
    if (auto named = named_letter(name)) {
      buffer += *named;
      continue;
    }
    // An unknown command fails the whole group, so no text is dropped silently.
    return std::nullopt;
  }
}

}  // namespace brenk_writers::math::parse::text
