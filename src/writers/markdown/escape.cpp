// Literal text escaped for the dialect, and words kept from starting blocks at line starts.
#include <array>
#include <string_view>
#include <vector>

#include "base/unicode/utf8.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"
#include "writers/markdown/state.hpp"
#include "writers/markdown_common/markdown_common.hpp"

namespace brenk_writers::markdown {

namespace mc = markdown_common;

namespace {

// Dashes and ellipses as the characters that smart reading turns back into them. Curly quotes
// stay: a straight quote could pair with another on read-back and become a Quoted. `made`
// marks the characters that stand for a dash or an ellipsis.
std::string downgrade_smart(std::string_view text, std::vector<bool>& made) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  auto put = [&](std::string_view s, bool synthetic) {
    out.append(s);
    made.insert(made.end(), s.size(), synthetic);
  };
  while (i < text.size()) {
    std::size_t at = i;
    char32_t c = brenk_base::utf8::decode(text, i);
    switch (c) {
      case 0x2013: put("--", true); break;
      case 0x2014: put("---", true); break;
      case 0x2026: put("...", true); break;
      default: put(text.substr(at, i - at), false);
    }
  }
  return out;
}

bool starts_heading(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == '#') ++n;
  return n >= 1 && n <= 6 && (n == text.size() || text[n] == ' ');
}

std::optional<char32_t> char_before(std::string_view text, std::size_t i) {
  if (i == 0) return std::nullopt;
  std::size_t start = i - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return brenk_base::utf8::decode(text, start);
}

std::optional<char32_t> char_after(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return std::nullopt;
  std::size_t pos = i + 1;
  return brenk_base::utf8::decode(text, pos);
}

bool after_blank(std::string_view text, std::size_t i) {
  auto p = char_before(text, i);
  return !p || brenk_base::utf8::is_white_space(*p);
}

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool all_of(std::string_view w, char c) { return !w.empty() && w.find_first_not_of(c) == std::string_view::npos; }

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}
// A letter or a roman numeral: what an ordered-list marker of fancy lists can hold.
bool list_letters(std::string_view s) {
  if (s.size() == 1) return (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z');
  return !s.empty() && (s.find_first_not_of("ivxlcdm") == std::string_view::npos ||
                        s.find_first_not_of("IVXLCDM") == std::string_view::npos);
}

// The bytes escape_str may write otherwise than as themselves: the ones its switch names, the
// quote, hyphen and dot that smart reading would change, and the lead byte of a no-break space.
constexpr auto kMayEscape = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("*<>[]`!#$&@\\^_~|\"'-.\xC2")) t[c] = true;
  return t;
}();

}  // namespace

std::string State::escape_str(std::string_view input) const {
  const bool smart = on(Extension::smart);
  std::string downgraded;
  std::vector<bool> made;  // empty when nothing was downgraded
  // The three characters downgraded all start with the byte E2: most text has none.
  if (smart && input.find('\xE2') != std::string_view::npos) {
    downgraded = downgrade_smart(input, made);
    input = downgraded;
  }
  std::string out;
  out.reserve(input.size() + 8);
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Bytes no rule below looks at are copied a run at a time.
    if (!kMayEscape[static_cast<unsigned char>(input[i])]) {
      std::size_t end = i + 1;
      while (end < input.size() && !kMayEscape[static_cast<unsigned char>(input[end])]) ++end;
      out.append(input.substr(i, end - i));
      i = end - 1;
      continue;
    }
    char c = input[i];
    char next = i + 1 < input.size() ? input[i + 1] : '\0';
    char prev = i > 0 ? input[i - 1] : '\0';
    // Typed quotes, hyphen pairs and dot runs that smart reading would turn into curly quotes,
    // dashes and ellipses are escaped; those that stand for such characters are not.
    if (smart && (made.empty() || !made[i])) {
      bool literal = c == '"' || c == '\'' || (c == '-' && (prev == '-' || next == '-'));
      if (c == '.') {
        std::size_t a = i, b = i;
        while (a > 0 && input[a - 1] == '.') --a;
        while (b < input.size() && input[b] == '.') ++b;
        literal = b - a >= 3;
      }
      if (literal) {
        escape_char(out, c);
        continue;
      }
    }
    // A no-break space at an edge of the text would be trimmed as white space on read-back.
    if (c == '\xC2' && next == '\xA0' && (i == 0 || i + 2 == input.size()) &&
        on(Extension::all_symbols_escapable)) {
      out += "\\ ";
      ++i;
      continue;
    }
    switch (c) {
      case '*': case '<': case '>': case '[': case ']': case '`':
        escape_char(out, c);
        break;
      case '!':
        if (next == '[') escape_char(out, c); else out += c;
        break;
      case '#':
        if (after_blank(input, i) && starts_heading(input.substr(i))) escape_char(out, c); else out += c;
        break;
      case '$':
        if (on(Extension::tex_math_dollars)) escape_char(out, c); else out += c;
        break;
      case '&':
        if (mc::begins_named_entity(input.substr(i)) || mc::begins_numeric_reference(input.substr(i)))
          escape_char(out, c);
        else
          out += c;
        break;
      case '@': {
        // A citation starts wherever "@" does not follow a letter or digit ("{@x" too).
        auto p = char_before(input, i);
        bool after_word = p && brenk_base::smart_fold::is_alnum(*p);
        if (!after_word && on(Extension::citations)) escape_char(out, c); else out += c;
        break;
      }
      case '\\':
        // A backslash reads back as itself only before a character it cannot escape.
        if (on(Extension::raw_tex) || i + 1 == input.size() || is_ascii_punct(next) || next == '\n')
          out += "\\\\";
        else
          out += c;
        break;
      case '^':
        if (on(Extension::superscript)) escape_char(out, c); else out += c;
        break;
      case '_':
        if (!mc::is_word_boundary(char_before(input, i), char_after(input, i)) &&
            (on(Extension::intraword_underscores) || commonmark))
          out += c;
        else
          escape_char(out, c);
        break;
      case '~':
        if (on(Extension::subscript) || (on(Extension::strikeout) && next == '~')) escape_char(out, c);
        else out += c;
        break;
      case '|':
        if (on(Extension::pipe_tables)) escape_char(out, c); else out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// Where in a word that would start a block at a line start the escape goes; npos for words
// that are safe there. `first` words also stand at the start of a paragraph.
std::size_t block_start_escape(std::string_view w, const State& st, bool first) {
  if (w.empty()) return std::string_view::npos;
  if (w == "-" || w == "+" || all_of(w, '-') || all_of(w, '=')) return 0;
  if (w.starts_with("~~~") || w.starts_with(":::")) return 0;
  if ((w == ":" || w == "~") && st.on(Extension::definition_lists)) return 0;
  if (first && w[0] == '%' && st.on(Extension::roruzu_title_block)) return 0;
  // Without a blank required after the hashes, "#524815" at a line start is a heading.
  if (w[0] == '#' && !st.commonmark && !st.on(Extension::space_in_atx_header)) return 0;
  char last = w.back();
  if (last != '.' && last != ')') return std::string_view::npos;
  bool paren = w.size() >= 3 && w[0] == '(' && last == ')';
  std::string_view core = w.substr(paren ? 1 : 0, w.size() - (paren ? 2 : 1));
  bool marker = (all_digits(core) && core.size() <= 9 && !paren) ||
                (st.on(Extension::fancy_lists) && (all_digits(core) || list_letters(core) || core == "#")) ||
                (st.on(Extension::example_lists) && core.starts_with("@"));
  if (!marker) return std::string_view::npos;
  return paren ? 0 : w.size() - 1;
}

}  // namespace

void State::guard_block_starts(Pieces& pieces, bool first_at_line_start) {
  const bool keep_soft = wrap == WrapMode::Preserve;
  std::size_t i = 0;
  while (i < pieces.size()) {
    if (pieces[i].kind != Piece::Kind::Text) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < pieces.size() && pieces[end].kind == Piece::Kind::Text) ++end;
    // Most words are one piece: read in place, joined only when made of several.
    std::string joined;
    if (end - i > 1)
      for (std::size_t k = i; k < end; ++k) joined += pieces[k].content;
    const std::string_view word = end - i > 1 ? std::string_view(joined) : std::string_view(pieces[i].content);
    bool first = i == 0;
    if (first && !first_at_line_start) {
      i = end;
      continue;
    }
    std::size_t at = block_start_escape(word, *this, first);
    bool html = !word.empty() && word[0] == '<';
    if (at != std::string_view::npos && on(Extension::smart) && word.size() >= 2 && all_of(word, '-')) {
      // Hyphens that stand for dashes (typed ones were escaped): the dashes themselves.
      std::string dashes;
      std::size_t n = word.size();
      for (; n >= 3; n -= 3) dashes += "\u2014";
      if (n == 2) dashes += "\u2013";
      if (n == 1) dashes += "-";
      pieces[i].content = std::move(dashes);
      for (std::size_t k = i + 1; k < end; ++k) pieces[k].content.clear();
      i = end;
      continue;
    }
    if (at != std::string_view::npos || (html && !first)) {
      Piece::Kind before = first ? Piece::Kind::LineBreak : pieces[i - 1].kind;
      bool breakable = before == Piece::Kind::Space || (before == Piece::Kind::SoftBreak && !keep_soft);
      if (breakable && i >= 2 && pieces[i - 2].kind == Piece::Kind::Text) {
        // Glued to the word before it, it never begins a line.
        pieces[i - 1] = Piece::text(" ");
      } else if (at != std::string_view::npos) {
        std::size_t p = i;
        std::size_t offset = at;
        while (offset >= pieces[p].content.size()) offset -= pieces[p++].content.size();
        std::string escaped;
        escape_char(escaped, pieces[p].content[offset]);
        pieces[p].content.replace(offset, 1, escaped);
      }
    }
    i = end;
  }
}

}  // namespace brenk_writers::markdown
