// Escaping, image arguments, code blocks and the other small rules of the AsciiDoc writer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unicode/uchar.h>

#include "base/stack/segment.hpp"
#include "base/text/uri.hpp"
#include "base/text/utf8.hpp"
#include "writers/asciidoc/state.hpp"
#include "writers/common/raw.hpp"
#include "writers/common/width.hpp"

namespace brenk_writers::asciidoc::helpers {

namespace {

// Beyond ASCII a character counts when it is alphabetic or has a numeric value, so "²" is included
// as well as "é".
bool is_alnum(char32_t c) {
  // Setting bit 0x20 maps "A" to "Z" onto "a" to "z", so one range test covers both cases.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
         u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE;
}

// An empty text gives 0, which is_alnum() answers with false.
char32_t first_char(std::string_view s) {
  std::size_t len = 0;
  return s.empty() ? 0 : brenk_base::utf8::decode_at(s, 0, &len);
}

char32_t last_char(std::string_view s) {
  if (s.empty()) return 0;
  // Walks back over UTF-8 continuation bytes (10xxxxxx) to the lead byte: for "é", C3 A9, from A9
  // to C3. Text made of continuation bytes alone stops at index 0.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  std::size_t len = 0;
  return brenk_base::utf8::decode_at(s, i, &len);
}

// Compares byte by byte. The casts to unsigned char are needed because std::tolower is undefined
// for negative values other than EOF.
bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whole numbers are written without a fraction, others with one digit: 50 gives "50", 33.33 gives
// "33.3".
std::string number_text(double v) {
  char buf[64];
  if (v == std::floor(v))
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Keeps the leading digits, signs and dots and so drops a unit: "120px" gives "120".
std::string numeric_run(std::string_view v) {
  std::size_t n = 0;
  while (n < v.size() && ((v[n] >= '0' && v[n] <= '9') || v[n] == '+' || v[n] == '-' || v[n] == '.')) ++n;
  return std::string(v.substr(0, n));
}

}  // namespace

// The order of the classes decides, not the order of the tests: "box", "tip", "note" gives "TIP".
// The comparison is exact, so "Note" is not recognized. The result points to a literal and stays
// valid after the classes are gone.
std::optional<std::string_view> admonition(const std::vector<std::string>& classes) {
  for (const std::string& c : classes) {
    if (c == "note") return "NOTE";
    if (c == "tip") return "TIP";
    if (c == "warning") return "WARNING";
    if (c == "caution") return "CAUTION";
    if (c == "important") return "IMPORTANT";
  }
  return std::nullopt;
}

// Shared by code blocks and display math. The result has no final line feed; whoever joins blocks
// adds the separator.
std::string delimited(std::string_view attribute_line, char delimiter, std::string_view text) {
  // The delimiter must not occur as a line of the text: it is made longer than any such line.
  std::size_t longest = 0;
  std::size_t start = 0;
  // The bound includes the end of the text, so the piece after the last line feed is looked at
  // too.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.find_first_not_of(delimiter) == std::string_view::npos)
      longest = std::max(longest, line.size());
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // Four is the shortest delimiter AsciiDoc takes for these blocks. A text with the line "-----"
  // gets six hyphens when the delimiter is "-".
  std::string delim(std::max<std::size_t>(4, longest + 1), delimiter);
  std::string out;
  if (!attribute_line.empty()) {
    out += attribute_line;
    out.push_back('\n');
  }
  out += delim;
  out.push_back('\n');
  out += text;
  out.push_back('\n');
  out += delim;
  return out;
}

std::string code_block(const ast::Attr& attr, std::string_view text) {
  // delimited() puts its own line feed after the text. Only one is taken off, so blank lines at
  // the end of the code survive beyond that.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Without classes there is no language to name, and the code becomes a literal block between
  // lines of dots.
  if (attr.classes.empty()) return delimited("", '.', text);
  std::string head = "[source";
  bool numbered = false;
  std::string rest;
  for (const std::string& c : attr.classes) {
    // This class turns into an option of the style and not into a language, wherever it stands in
    // the list: "python", "numberLines" gives "[source%linenums,python]".
    if (c == "numberLines") {
      numbered = true;
      continue;
    }
    rest += ",";
    rest += one_line(c);
  }
  if (numbered) head += "%linenums";
  head += rest;
  head += "]";
  return delimited(head, '-', text);
}

// The alternative text is positional and must come first; title and size follow by name.
std::string image_args(const ast::Attr& attr, const ast::Target& target, std::string_view alt) {
  std::vector<std::string> parts;
  std::string alt_text(alt);
  // Without a text the file name stands in, without directory and last extension:
  // "img/cat.small.png" gives "cat.small".
  if (alt_text.empty()) {
    std::string_view url = target.url;
    auto slash = url.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    alt_text = name;
  }
  parts.push_back(escape_attribute(one_line(alt_text)));
  if (!target.title.empty()) parts.push_back("title=\"" + escape_attribute(one_line(target.title)) + "\"");
  const std::string* width = nullptr;
  const std::string* height = nullptr;
  for (const auto& [k, v] : attr.attrs) {
    // Of repeated attributes the first one counts. The pointers refer into `attr`, which outlives
    // them.
    if (k == "width" && !width) width = &v;
    if (k == "height" && !height) height = &v;
  }
  // Only one size is written: a height is used only when there is no width.
  if (width) {
    std::string_view w = *width;
    bool done = false;
    if (!w.empty() && w.back() == '%') {
      std::string num(w.substr(0, w.size() - 1));
      char* end = nullptr;
      double d = num.empty() ? 0 : std::strtod(num.c_str(), &end);
      // The number must fill everything before "%": "50%" becomes "scaledwidth=50%", while "5x%"
      // falls through to "width=5". strtod also accepts "inf" and "nan", hence the test for a
      // finite value.
      if (!num.empty() && end == num.c_str() + num.size() && std::isfinite(d)) {
        parts.push_back("scaledwidth=" + number_text(d) + "%");
        done = true;
      }
    }
    if (!done) parts.push_back("width=" + numeric_run(w));
  } else if (height) {
    parts.push_back("height=" + numeric_run(*height));
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(',');
    out += parts[i];
  }
  return out;
}

// Neighbouring special bytes are gathered in `pending` and written as one passthrough between "++"
// pairs; ordinary bytes flush it first, so the order of the text is kept.
std::string escape_text(std::string_view text) {
  // A plus sign would run into the "++" around a passthrough, so it is kept out of it and written
  // as "{plus}" below.
  auto special = [](unsigned char b) { return b != '+' && common::escape_bytes::asciidoc(b); };
  auto stops = [](unsigned char b) {
    return common::escape_bytes::asciidoc(b) || b == '^' || b == '~' || b == ':' || b == ';';
  };
  // Most of the work is saved for text without any byte of interest: it is returned unchanged.
  // Otherwise the loop starts at the first such byte.
  std::size_t clean = common::clean_prefix_len(text, stops);
  if (clean == text.size()) return std::string(text);
  std::string out(text.substr(0, clean));
  out.reserve(text.size() + 8);
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out += "++";
    out += pending;
    out += "++";
    pending.clear();
  };
  for (std::size_t i = clean; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (special(b)) {
      pending.push_back(static_cast<char>(b));
      continue;
    }
    // Matches only when the rest of the text is nothing but this character, at least twice:
    // "std::" becomes "std++::++", while "a::b" stays as it is.
    if ((b == ':' || b == ';') && i + 1 < text.size() && text[i + 1] == static_cast<char>(b) &&
        text.find_first_not_of(static_cast<char>(b), i) == std::string_view::npos) {
      // "::" or ";;" before a blank or the line end would make a definition term.
      pending.append(text.substr(i));
      // The whole rest is in `pending` now, and the flush after the loop writes it.
      break;
    }
    // Looks ahead for a partner up to the next blank. In "a~b~c" the first "~" finds one and is
    // wrapped, the second finds none: "a++~++b~c". Taking one of the two out of play is enough to
    // break the pair.
    if (b == '^' || b == '~') {
      // A pair in one word would read as a superscript or a subscript.
      std::size_t j = i + 1;
      bool pair = false;
      while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') {
        if (text[j] == static_cast<char>(b)) {
          pair = true;
          break;
        }
        ++j;
      }
      if (pair || (!pending.empty())) {
        if (pair) {
          pending.push_back(static_cast<char>(b));
          continue;
        }
      }
    }
    flush();
    if (b == '+')
      out += "{plus}";
    else
      out.push_back(static_cast<char>(b));
  }
  flush();
  return out;
}

// Opening and closing mark of AsciiDoc's curved quotes; any type other than DoubleQuote gets the
// single ones.
std::pair<std::string_view, std::string_view> quote_glyphs(ast::QuoteType type) {
  if (type == ast::QuoteType::DoubleQuote) return {"\"`", "`\""};
  return {"'`", "`'"};
}

// The box must be a Str of its own followed by a Space: U+2610 gives "[ ]", U+2612 gives "[x]".
std::optional<std::pair<std::string_view, ast::Inlines>> task_checkbox(const ast::Block& block) {
  const ast::Inlines* inl = nullptr;
  if (const auto* p = block.get_if<ast::Plain>()) inl = &p->content;
  if (const auto* p = block.get_if<ast::Para>()) inl = &p->content;
  if (!inl || inl->size() < 2 || !(*inl)[1].is<ast::Space>()) return std::nullopt;
  const auto* s = (*inl)[0].get_if<ast::Str>();
  if (!s) return std::nullopt;
  std::string_view box;
  if (s->text == "\u2610")
    box = "[ ]";
  else if (s->text == "\u2612")
    box = "[x]";
  else
    return std::nullopt;
  // Copies what follows the box and the blank; with only these two inlines the rest is empty.
  return std::make_pair(box, ast::Inlines(inl->begin() + 2, inl->end()));
}

// AsciiDoc turns bare addresses with these schemes into links. Case is ignored, so "HTTPS"
// matches.
bool is_autolink_scheme(std::string_view scheme) {
  for (std::string_view s : {"http", "https", "ftp", "irc", "mailto"})
    if (ieq(scheme, s)) return true;
  return false;
}

// True when the neighbour in front touches the text as part of a word: a Str that ends in a letter
// or digit, or any inline other than text and blanks. "foo" gives true; "(", an empty Str or no
// neighbour gives false.
bool closes_left_boundary(const ast::Inline* previous) {
  if (!previous || previous->is<ast::Space>() || previous->is<ast::SoftBreak>() || previous->is<ast::LineBreak>())
    return false;
  if (const auto* s = previous->get_if<ast::Str>()) return !s->text.empty() && is_alnum(last_char(s->text));
  return true;
}

// The mirror image for the neighbour behind, where the first character of a Str decides.
bool closes_right_boundary(const ast::Inline* next) {
  if (!next || next->is<ast::Space>() || next->is<ast::SoftBreak>() || next->is<ast::LineBreak>()) return false;
  if (const auto* s = next->get_if<ast::Str>()) return !s->text.empty() && is_alnum(first_char(s->text));
  return true;
}

// A text that is empty or begins with a line feed gets no prefix on its first line, which would
// otherwise consist of blanks only.
std::string indent(std::string_view text, std::string_view prefix) {
  return common::fill::indent_block(text, text.empty() || text[0] == '\n' ? "" : prefix, prefix);
}

// Columns come first, rows follow a dot: 2 columns and 3 rows give "2.3", 3 rows alone ".3". Spans
// of 1 or less are left out, and nullopt means a plain cell.
std::optional<std::string> cell_span(const ast::Cell& cell) {
  std::string out;
  if (cell.col_span >= 2) out += std::to_string(cell.col_span);
  if (cell.row_span >= 2) out += "." + std::to_string(cell.row_span);
  if (out.empty()) return std::nullopt;
  return out;
}

// Builds the shorthand "#id.first.second"; nullopt when there is neither an identifier nor a
// class.
std::optional<std::string> span_role(const ast::Attr& attr) {
  std::string out;
  if (!attr.id.empty()) out += "#" + anchor_id(attr.id);
  // The shorthand runs on without blanks: a blank would end up inside the identifier.
  for (const std::string& c : attr.classes) out += "." + one_line(c);
  if (out.empty()) return std::nullopt;
  return out;
}

std::string table_options_line(const ast::Table& table, bool has_header, bool has_footer) {
  // Fractions like 0.29 are a hair below their decimal value: rounding first keeps 29%.
  auto percent = [](double v) { return std::max(0.0, std::floor(std::round(v * 100 * 1e9) / 1e9)); };
  double total = 0;
  // Columns without a width add nothing. The sum is the width of the whole table: 0.8 is written
  // as width="80%".
  for (const ast::ColSpec& c : table.col_specs) total += c.width.width.value_or(0);
  std::vector<std::string> parts;
  if (total > 0 && std::isfinite(total)) parts.push_back("width=\"" + number_text(percent(total)) + "%\"");
  std::vector<std::optional<double>> pcts;
  double sum = 0;
  for (const ast::ColSpec& c : table.col_specs) {
    double w = c.width.width.value_or(0);
    if (total > 0 && std::isfinite(total) && w > 0) {
      // The share is taken of the table's width, not of the page's: 0.2 in a table of 0.8 is 25%.
      double p = percent(w / total);
      pcts.push_back(p);
      sum += p;
    } else {
      pcts.push_back(std::nullopt);
    }
  }
  // The shares were rounded down, so the first column with a width takes up the remainder: three
  // equal columns get 33 each, 99 in all, and become 34, 33, 33.
  if (sum > 0)
    for (auto& p : pcts)
      if (p) {
        *p += 100 - sum;
        break;
      }
  // A column with neither alignment nor width leaves an empty entry. The commas still tell the
  // number of columns, so two such columns give ",".
  std::string cols;
  for (std::size_t i = 0; i < table.col_specs.size(); ++i) {
    if (i) cols.push_back(',');
    switch (table.col_specs[i].align) {
      case ast::Alignment::AlignLeft: cols.push_back('<'); break;
      case ast::Alignment::AlignRight: cols.push_back('>'); break;
      case ast::Alignment::AlignCenter: cols.push_back('^'); break;
      default: break;
    }
    if (pcts[i]) cols += number_text(*pcts[i]) + "%";
  }
  parts.push_back("cols=\"" + cols + "\"");
  if (has_header || has_footer) {
    std::string opts = has_header && has_footer ? "header,footer" : has_header ? "header" : "footer";
    parts.push_back("options=\"" + opts + "\"");
  }
  // With three equal columns over the full width, the first aligned left, and a header, the line
  // reads [width="100%",cols="<34%,33%,33%",options="header",].
  std::string out = "[";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(',');
    out += parts[i];
  }
  out += ",]";
  return out;
}

// Blanks and brackets would end the target of a macro early, so they are percent-encoded. A "%" is
// left alone, which keeps an already encoded address from being encoded twice.
std::string escape_url(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size();) {
    std::size_t len = 0;
    char32_t c = brenk_base::utf8::decode_at(url, i, &len);
    if (brenk_base::utf8::is_white_space(c) || c == '[' || c == ']' || c < 0x20) {
      // Each byte of the character is encoded by itself, as percent-encoding works on bytes and
      // not on characters.
      for (std::size_t k = i; k < i + len; ++k) brenk_base::uri::append_percent(out, static_cast<unsigned char>(url[k]));
    } else {
      out.append(url.substr(i, len));
    }
    // The loop moves by whole characters and relies on decode_at setting `len` to at least 1.
    i += len;
  }
  return out;
}

// A quote would end a quoted value and a closing bracket the whole attribute list, so both take a
// backslash.
std::string escape_attribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '"' || c == ']') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Each line feed or carriage return becomes one blank, so the length stays the same and "\r\n"
// gives two blanks.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

namespace {

// Tells whether AsciiDoc would take the line for block syntax, judged by the line alone. The tests
// look only at its first characters, or at the whole line for brackets and delimiters.
bool starts_markup(std::string_view line) {
  if (line.empty()) return false;
  char c = line[0];
  auto followed_by_space = [&](std::size_t i) { return i < line.size() && line[i] == ' '; };
  if (line.compare(0, 2, "//") == 0) return true;
  // A whole line in brackets is a block attribute list (or an anchor), not text.
  if (c == '[' && line.back() == ']') return true;
  // Block titles: "." or ".." before anything but a blank or another dot.
  if (c == '.') {
    // ".Title" and "..x" match here; ". item" and "..." do not and are left to the tests for
    // markers below.
    std::size_t k = line.size() > 1 && line[1] == '.' ? 2 : 1;
    if (k < line.size() && line[k] != ' ' && line[k] != '.') return true;
  }
  // An attribute entry such as ":name: value". The closing colon must leave room for a name, so
  // "::" does not match, and a blank or the line end must follow it.
  if (c == ':') {
    auto close = line.find(':', 1);
    if (close != std::string_view::npos && close > 1 && (close + 1 == line.size() || line[close + 1] == ' '))
      return true;
  }
  for (std::string_view label : {"NOTE: ", "TIP: ", "IMPORTANT: ", "WARNING: ", "CAUTION: "})
    if (line.compare(0, label.size(), label) == 0) return true;
  // Titles, list markers and ordered markers.
  for (char m : {'=', '*', '-', '.'}) {
    // The run of marks counts only before a blank or at the line end: "** item" and "-" match,
    // "*bold*" does not.
    if (c != m) continue;
    std::size_t i = 0;
    while (i < line.size() && line[i] == m) ++i;
    if (followed_by_space(i) || i == line.size()) return true;
  }
  std::size_t i = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  // "12. item" and "12." read as numbered items; "3.14" does not, as a digit follows the dot.
  if (i > 0 && i < line.size() && line[i] == '.' && (followed_by_space(i + 1) || i + 1 == line.size())) return true;
  // Block delimiters, rules and page breaks: a line of one character repeated, as long as
  // AsciiDoc needs it.
  if (line.find_first_not_of(c) == std::string_view::npos) {
    // "'''" and "<<<" need three characters, "____" and "++++" four, so "___" remains text.
    std::size_t n = line.size();
    if (c == '-') return n >= 2;
    if (c == '*' || c == '\'' || c == '<') return n >= 3;
    if (c == '_' || c == '=' || c == '.' || c == '+' || c == '/') return n >= 4;
  }
  return false;
}

}  // namespace

// Puts "{empty}" before each line that would read as markup. The attribute expands to nothing, so
// the reader sees the same text, but the line no longer begins with the mark.
void guard_line_starts(std::string& text, bool skip_first) {
  std::string out;
  std::size_t start = 0;
  bool changed = false;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line =
        std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    bool guard = !(skip_first && start == 0) && starts_markup(line);
    if (guard) {
      // Nothing is copied until the first line needs a guard; then all lines before it are taken
      // over at once. For "a\n- b" this copies "a\n", and the guard and "- b" follow.
      if (!changed) out.assign(text, 0, start);
      changed = true;
      out += "{empty}";
    }
    if (changed) {
      out += line;
      // The last line gets a line feed only if the text had one, so the guard adds nothing but its
      // own word.
      if (nl != std::string::npos) out.push_back('\n');
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (changed) text.swap(out);
}

// Works by characters, so letters beyond ASCII are kept. "1.2 intro" becomes "_1_2_intro". A first
// character that is not allowed at all is replaced by the leading "_" alone: ".a" gives "_a".
std::string anchor_id(std::string_view id) {
  std::string out;
  out.reserve(id.size() + 1);
  bool first = true;
  for (std::size_t i = 0; i < id.size();) {
    std::size_t len = 0;
    char32_t c = brenk_base::utf8::decode_at(id, i, &len);
    bool letter = c == '_' || (c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                                        : u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC));
    // AsciiDoc reads an anchor that starts with a digit or "-" as text, and a role stops at "."
    // or "#": those identifiers take a leading "_", other characters become "_".
    if (first && !letter) out.push_back('_');
    if (letter || c == '-' || is_alnum(c))
      out.append(id.substr(i, len));
    else if (!first)
      out.push_back('_');
    first = false;
    i += len;
  }
  return out;
}

namespace {

// Declared ahead because the two overloads call each other: blocks hold inlines, and a note among
// the inlines holds blocks.
void fragments_in(const ast::Inlines& inlines, std::unordered_set<std::string>& out);

void fragments_in(const ast::Blocks& blocks, std::unordered_set<std::string>& out) {
  auto rows = [&](const std::vector<ast::Row>& rs) {
    for (const ast::Row& r : rs)
      for (const ast::Cell& c : r.cells) fragments_in(c.content, out);
  };
  for (const ast::Block& b : blocks) {
    // The recursion goes as deep as the document nests, so each step may move to a larger stack.
    brenk_base::stack::grow([&] {
      std::visit(ast::overloaded{
                     [&](const ast::Plain& x) { fragments_in(x.content, out); },
                     [&](const ast::Para& x) { fragments_in(x.content, out); },
                     [&](const ast::Header& x) { fragments_in(x.content, out); },
                     [&](const ast::LineBlock& x) {
                       for (const ast::Inlines& line : x.lines) fragments_in(line, out);
                     },
                     [&](const ast::BlockQuote& x) { fragments_in(x.content, out); },
                     [&](const ast::Div& x) { fragments_in(x.content, out); },
                     [&](const ast::Figure& x) {
                       fragments_in(x.caption->long_caption, out);
                       fragments_in(x.content, out);
                     },
                     [&](const ast::OrderedList& x) {
                       for (const ast::Blocks& item : x.items) fragments_in(item, out);
                     },
                     [&](const ast::BulletList& x) {
                       for (const ast::Blocks& item : x.items) fragments_in(item, out);
                     },
                     [&](const ast::DefinitionList& x) {
                       for (const ast::DefinitionItem& item : x.items) {
                         fragments_in(item.term, out);
                         for (const ast::Blocks& d : item.definitions) fragments_in(d, out);
                       }
                     },
                     [&](const ast::TableBlock& x) {
                       // Every part that can hold a link is visited: the caption, the head, both
                       // row groups of each body and the foot.
                       const ast::Table& t = *x.table;
                       fragments_in(t.caption.long_caption, out);
                       rows(t.head.rows);
                       for (const ast::TableBody& body : t.bodies) {
                         rows(body.head);
                         rows(body.body);
                       }
                       rows(t.foot.rows);
                     },
                     [&](const auto&) {},
                 },
                 b.v);
    });
  }
}

void fragments_in(const ast::Inlines& inlines, std::unordered_set<std::string>& out) {
  for (const ast::Inline& in : inlines) {
    brenk_base::stack::grow([&] {
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Link>) {
              const std::string& url = x.target().url;
              // "#intro" adds "intro"; a bare "#" names nothing and is skipped. The name is stored
              // as the link has it, not passed through anchor_id(), so it is to be compared with
              // raw identifiers.
              if (url.size() > 1 && url[0] == '#') out.insert(url.substr(1));
            }
            // Separate from the test for links, so the content of a link is searched as well.
            // Inlines without a `content` member end the recursion.
            if constexpr (std::is_same_v<T, ast::Note>)
              fragments_in(x.content, out);
            else if constexpr (requires { x.content; })
              fragments_in(x.content, out);
          },
          in.v);
    });
  }
}

}  // namespace

// Adds to `out` without clearing it, so results of several calls can be gathered in one set.
void collect_fragments(const ast::Blocks& blocks, std::unordered_set<std::string>& out) {
  fragments_in(blocks, out);
}

}  // namespace brenk_writers::asciidoc::helpers
