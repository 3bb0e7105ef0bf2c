/*
 * Turns roff text into inlines in two steps. scan resolves the escapes into a flat list of atoms,
 * each a character with its font and a flag for word breaks. tokenize then groups the atoms into
 * words and runs of one font, while flatten keeps just the characters. The helpers for macros
 * tokenize their arguments in Roman and wrap the results. All of them draw on the caller's
 * StringState, whose bytes_left shrinks with every expanded string and is never refilled here.
 */
#include "readers/man/inline.hpp"

#include <vector>

#include "readers/man/requests.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::man::inline_text {

namespace {

// The blank is kept so that flatten can reproduce a tab or space exactly, although tokenize turns
// either into a Space.
struct Atom {
  char32_t c;
  Font font;
  bool brk;  // a word break carrying the blank c
};

// One Scan serves the text and all strings expanded in it, so a font change inside a string stays
// in force after it. The atoms and the string table belong to the caller.
struct Scan {
  Font font;
  Font previous;
  std::vector<Atom>& atoms;
  StringState& strings;
};

// One character (a whole UTF-8 sequence) at pos; U+0000 becomes U+FFFD.
char32_t take_char(std::string_view text, std::size_t& pos) {
  std::size_t n = 1;
  char32_t c = brenk_base::utf8::decode_at(text, pos, &n);
  // Moves on by at least one byte, or the loops that call this might never end.
  pos += n == 0 ? 1 : n;
  return c == 0 ? brenk_base::utf8::kReplacement : c;
}

// Counts characters, not bytes, and returns fewer than count at the end of the text.
std::string_view take_chars(std::string_view text, std::size_t& pos, int count) {
  std::size_t start = pos;
  for (int k = 0; k < count && pos < text.size(); ++k) take_char(text, pos);
  return text.substr(start, pos - start);
}

// Reads the three spellings of a name: one character as in \fB, two as in \f(CW, or any length as
// in \f[CW]. At the end of the text the name is empty.
std::string_view read_escape_name(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return {};
  if (text[pos] == '[') {
    ++pos;
    return read_delimited(text, pos, ']');
  }
  if (text[pos] == '(') {
    ++pos;
    return take_chars(text, pos, 2);
  }
  return take_chars(text, pos, 1);
}

// Everything up to the same character as the one at pos again.
void skip_delimited_argument(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return;
  // The delimiter may be any character, so its whole UTF-8 sequence is compared. In \w'ab'c the
  // scan resumes at c; without a closing delimiter the rest of the text is skipped.
  std::string_view delim = take_chars(text, pos, 1);
  std::size_t end = text.find(delim, pos);
  pos = end == std::string_view::npos ? text.size() : end + delim.size();
}

Font named_font(std::string_view name) {
  if (name == "B") return Font::Bold;
  if (name == "I") return Font::Italic;
  if (name == "C" || name == "CW" || name == "CR") return Font::ConstantWidth;
  if (name == "BI" || name == "IB") return Font::BoldItalic;
  if (name == "CB") return Font::ConstantWidthBold;
  if (name == "CI") return Font::ConstantWidthItalic;
  // R and unknown names alike select Roman.
  return Font::Roman;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_size(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return;
  char c = text[pos];
  auto digits = [&] {
    // At most two digits belong to the size: \s10x leaves x as text.
    for (int k = 0; k < 2 && pos < text.size() && is_digit(text[pos]); ++k) ++pos;
  };
  if (c == '+' || c == '-') {
    // A sign without a digit after it is not skipped and stays in the text.
    if (pos + 1 < text.size() && is_digit(text[pos + 1])) {
      ++pos;
      digits();
    }
  } else if (is_digit(c)) {
    digits();
  } else if (c == '\'') {
    ++pos;
    read_delimited(text, pos, '\'');
  } else if (c == '(') {
    ++pos;
    take_chars(text, pos, 2);
  } else if (c == '[') {
    ++pos;
    read_delimited(text, pos, ']');
  }
}

// Appends the atoms of text to s. depth counts the strings being expanded around this call and is
// 0 for the text itself.
void scan_into(std::string_view text, Scan& s, int depth) {
  auto put = [&](char32_t c) { s.atoms.push_back(Atom{c, s.font, false}); };
  auto brk = [&](char32_t c) { s.atoms.push_back(Atom{c, s.font, true}); };
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t') {
      brk(static_cast<char32_t>(c));
      ++i;
      continue;
    }
    if (c != '\\') {
      put(take_char(text, i));
      continue;
    }
    ++i;
    if (i >= text.size()) break;  // a final backslash is dropped
    char e = text[i];
    std::size_t at = i;
    ++i;
    switch (e) {
      case 'f': {
        std::string_view name = read_escape_name(text, i);
        if (name.empty() || name == "P") {
          // Swapping makes \fP return to the font before the last change, and a second \fP undo
          // the first. In \fBx\fPy the x is bold and y has the starting font.
          std::swap(s.font, s.previous);
        } else {
          s.previous = s.font;
          s.font = named_font(name);
        }
        break;
      }
      case '(': {
        std::string_view name = take_chars(text, i, 2);
        // An unknown name leaves a visible replacement character instead of vanishing.
        put(special_char(name).value_or(brenk_base::utf8::kReplacement));
        break;
      }
      case '[': {
        std::string_view name = read_delimited(text, i, ']');
        put(bracket_char(name).value_or(brenk_base::utf8::kReplacement));
        break;
      }
      case 'C': {
        std::string_view name;
        if (i < text.size()) {
          // Whatever character follows \C is taken as the delimiter of the name.
          char d = text[i++];
          name = read_delimited(text, i, d);
        }
        put(bracket_char(name).value_or(brenk_base::utf8::kReplacement));
        break;
      }
      case '*': {
        std::string_view name = read_escape_name(text, i);
        if (depth >= kStringDepth) break;
        auto it = s.strings.table.find(name);
        if (it == s.strings.table.end()) break;
        // An empty string still costs one byte, so the budget also bounds the number of
        // expansions.
        std::size_t cost = std::max<std::size_t>(it->second.size(), 1);
        if (cost > s.strings.bytes_left) {
          // Once a string does not fit, the budget is set to zero, so later strings are left out
          // as well, even short ones.
          s.strings.bytes_left = 0;
          break;
        }
        // Paid before the recursion, so nested strings see the reduced budget: with 10 bytes left,
        // a string of 4 leaves 6 for the strings it names.
        s.strings.bytes_left -= cost;
        scan_into(it->second, s, depth + 1);
        break;
      }
      case '\\':
      case 'e': put(U'\\'); break;
      case '-': put(U'-'); break;
      case '.': put(U'.'); break;
      case ' ': brk(U' '); break;
      case 't': brk(U'\t'); break;
      // The special blanks are put as characters and not as breaks, so they never split a word.
      case '~': put(0x00A0); break;
      case '0': put(0x2007); break;
      case '|': put(0x2006); break;
      case '^': put(0x200A); break;
      case 'z': take_chars(text, i, 1); break;
      case 's': skip_size(text, i); break;
      case 'A': case 'B': case 'D': case 'L': case 'N': case 'R': case 'X': case 'Z':
      case 'b': case 'h': case 'l': case 'o': case 'v': case 'w':
        // These escapes take a delimited argument, which must be skipped or it would show up as
        // text.
        skip_delimited_argument(text, i);
        break;
      case '$': case 'F': case 'M': case 'V': case 'Y': case 'g': case 'm': case 'k': case 'n':
        read_escape_name(text, i);
        break;
      case '!': case '%': case '&': case ')': case ',': case '/': case ':': case 'a': case 'c':
      case 'd': case 'p': case 'u': case '{': case '}':
        break;
      case '"':
      case '#':
        // The rest of the text is a comment. Inside a string this ends the string alone; the text
        // around it goes on.
        return;
      default:
        // One byte was already taken as e. Going back to it lets take_char read a whole UTF-8
        // sequence, so an unknown escape yields the escaped character itself.
        i = at;
        put(take_char(text, i));
        break;
    }
  }
}

std::vector<Atom> scan(std::string_view text, Font font, StringState& strings) {
  std::vector<Atom> atoms;
  atoms.reserve(text.size());
  // previous starts out equal to font, so a \fP before any font change has no effect. No font
  // carries over from one call to the next.
  Scan s{font, font, atoms, strings};
  scan_into(text, s, 0);
  return atoms;
}

// A Code inline holds plain text, so emphasis inside it is reduced to its words; inlines of other
// kinds are dropped.
void collect_code_text(const ast::Inlines& inlines, std::string& out) {
  for (const auto& in : inlines) {
    if (auto* str = in.get_if<ast::Str>()) out += str->text;
    else if (in.is<ast::Space>()) out.push_back(' ');
    else if (auto* em = in.get_if<ast::Emph>()) collect_code_text(em->content, out);
    else if (auto* st = in.get_if<ast::Strong>()) collect_code_text(st->content, out);
  }
}

ast::Inline code_inline(const ast::Inlines& inlines) {
  std::string text;
  collect_code_text(inlines, text);
  return ast::Code(ast::Attr{}, std::move(text));
}

bool is_space_like(const ast::Inline& in) { return in.is<ast::Space>() || in.is<ast::SoftBreak>(); }

void trim_spaces(ast::Inlines& v) {
  std::size_t b = 0;
  while (b < v.size() && is_space_like(v[b])) ++b;
  std::size_t e = v.size();
  while (e > b && is_space_like(v[e - 1])) --e;
  if (b == 0 && e == v.size()) return;
  ast::Inlines out;
  out.reserve(e - b);
  for (std::size_t k = b; k < e; ++k) out.push_back(std::move(v[k]));
  v = std::move(out);
}

void append_all(ast::Inlines& to, ast::Inlines from) {
  for (auto& in : from) to.push_back(std::move(in));
}

}  // namespace

std::string_view read_delimited(std::string_view text, std::size_t& pos, char delimiter) {
  std::size_t end = text.find(delimiter, pos);
  std::string_view out;
  if (end == std::string_view::npos) {
    out = text.substr(pos);
    pos = text.size();
  } else {
    out = text.substr(pos, end - pos);
    pos = end + 1;
  }
  return out;
}

// Wraps even an empty list, which is why font_macro and alternating test for one first.
ast::Inlines wrap_forced(Font font, ast::Inlines inlines) {
  ast::Inlines out;
  switch (font) {
    case Font::Roman: return inlines;
    case Font::Bold: out.push_back(ast::Strong{std::move(inlines)}); break;
    case Font::Italic: out.push_back(ast::Emph{std::move(inlines)}); break;
    case Font::BoldItalic: {
      ast::Inlines strong;
      strong.push_back(ast::Strong{std::move(inlines)});
      out.push_back(ast::Emph{std::move(strong)});
      break;
    }
    case Font::ConstantWidth: out.push_back(code_inline(inlines)); break;
    case Font::ConstantWidthBold: {
      ast::Inlines code;
      code.push_back(code_inline(inlines));
      out.push_back(ast::Strong{std::move(code)});
      break;
    }
    case Font::ConstantWidthItalic: {
      ast::Inlines code;
      code.push_back(code_inline(inlines));
      out.push_back(ast::Emph{std::move(code)});
      break;
    }
  }
  return out;
}

// Words of one font gather in run, which is wrapped as a whole when the font changes. "a \fBb c"
// gives a, a Space and one Strong holding b, Space, c.
ast::Inlines tokenize(std::string_view text, Font font, StringState& strings) {
  std::vector<Atom> atoms = scan(text, font, strings);
  ast::Inlines out;
  ast::Inlines run;
  Font run_font = Font::Roman;
  std::string word;
  Font word_font = Font::Roman;
  bool pending_space = false;
  auto end_word = [&] {
    if (word.empty()) return;
    if (!run.empty() && run_font == word_font) {
      if (pending_space) run.push_back(ast::Space{});
      run.push_back(ast::Str{std::move(word)});
    } else {
      if (!run.empty()) append_all(out, wrap_forced(run_font, std::move(run)));
      run = ast::Inlines();
      // Between two fonts the Space belongs to neither, so it goes into out, after the finished
      // run and outside the next one.
      if (pending_space && !out.empty() && !out.back().is<ast::Space>()) out.push_back(ast::Space{});
      run.push_back(ast::Str{std::move(word)});
      run_font = word_font;
    }
    word = std::string();
    pending_space = false;
  };
  for (const Atom& a : atoms) {
    if (a.brk) {
      end_word();
      // Several blanks in a row set the same flag and so become one Space.
      pending_space = true;
      continue;
    }
    // A font change inside a word ends the piece without setting pending_space, so the two parts
    // stay adjacent.
    if (!word.empty() && a.font != word_font) end_word();
    if (word.empty()) word_font = a.font;
    brenk_base::utf8::append(word, a.c);
  }
  end_word();
  if (!run.empty()) append_all(out, wrap_forced(run_font, std::move(run)));
  trim_spaces(out);
  return out;
}

std::string flatten(std::string_view text, StringState& strings) {
  std::vector<Atom> atoms = scan(text, Font::Roman, strings);
  std::string out;
  out.reserve(atoms.size());
  for (const Atom& a : atoms) brenk_base::utf8::append(out, a.c);
  return out;
}

ast::Inlines font_macro(Font font, std::string_view text, StringState& strings) {
  ast::Inlines r = tokenize(text, Font::Roman, strings);
  if (r.empty()) return r;
  return wrap_forced(font, std::move(r));
}

// The pieces are joined without spaces: ".BR ls (1)" gives a bold ls directly followed by (1).
ast::Inlines alternating(std::string_view text, std::pair<Font, Font> fonts, StringState& strings) {
  ast::Inlines out;
  std::size_t i = 0;
  for (const auto& arg : requests::split_args(text)) {
    ast::Inlines r = tokenize(arg, Font::Roman, strings);
    if (!r.empty()) append_all(out, wrap_forced(i % 2 == 0 ? fonts.first : fonts.second, std::move(r)));
    // Counts arguments that yield nothing as well, such as \&, so the fonts of the later ones do
    // not shift.
    ++i;
  }
  return out;
}

// For "-o file" the result is [ -o file ] with -o in Strong and a Space between the parts. Without
// arguments the two brackets remain.
ast::Inlines option_synopsis(std::string_view text, StringState& strings) {
  auto args = requests::split_args(text);
  ast::Inlines out;
  out.push_back(ast::Str{"["});
  if (!args.empty()) {
    ast::Inlines first = tokenize(args[0], Font::Roman, strings);
    if (!first.empty()) {
      out.push_back(ast::Space{});
      out.push_back(ast::Strong{std::move(first)});
    }
    std::string rest;
    for (std::size_t k = 1; k < args.size(); ++k) {
      if (k > 1) rest.push_back(' ');
      rest += args[k];
    }
    if (!rest.empty()) {
      out.push_back(ast::Space{});
      append_all(out, tokenize(rest, Font::Roman, strings));
    }
  }
  out.push_back(ast::Space{});
  out.push_back(ast::Str{"]"});
  return out;
}

}  // namespace brenk_readers::man::inline_text
