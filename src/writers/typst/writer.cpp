// The Typst writer: blocks, inlines and escaping, one line per paragraph.
#include "writers/typst/typst.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/stack/segment.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/raw.hpp"
#include "writers/common/width.hpp"
#include "writers/math/typst/typst.hpp"

namespace brenk_writers::typst {

namespace {

namespace ast = brenk_ast::ast;

// The default template. `author:` is left out of `#set document`: it takes strings, and the
// authors here are Typst content; the visible author lines stay. `horizontalrule` is defined
// here for the body's rules (callers' templates may define their own).
constexpr std::string_view kTemplate =
    "$if(title)$\n#set document(title: [$title$]$if(keywords)$, keywords: ($for(keywords)$\"$keywords$\"$sep$, "
    "$endfor$)$endif$)\n$endif$\n"
    "#set page(numbering: \"1\", number-align: center)\n"
    "#set text(font: (\"Linux Libertine\",), lang: \"$if(lang)$$lang$$else$en$endif$\"$if(region)$, region: \"$region$\"$endif$)\n"
    "#set par(justify: true)\n"
    "#set heading(numbering: $if(numbersections)$\"1.1.1.1.1\"$else$none$endif$)\n"
    "#let horizontalrule = align(center, line(length: 50%))\n"
    "\n$for(header-includes)$\n$header-includes$\n$endfor$\n"
    "$if(title)$\n#align(center)[#block[#text(weight: \"bold\", size: 1.75em)[$title$$if(thanks)$#footnote[$thanks$]"
    "$endif$]$if(subtitle)$#parbreak()#text(size: 1.25em)[$subtitle$]$endif$]]\n$endif$\n"
    "$for(author)$\n#align(center)[$if(author.name)$$author.name$$else$$author$$endif$]\n$endfor$\n"
    "$if(date)$\n#align(center)[$date$]\n$endif$\n"
    "$if(abstract)$\n#block(inset: 2em)[\n*Abstract* #parbreak()\n$abstract$\n]\n$endif$\n"
    "$if(toc)$\n#outline(title: auto, depth: $if(toc-depth)$$toc-depth$$else$3$endif$)\n$endif$\n"
    "\n$body$\n$for(include-after)$\n$include-after$\n$endfor$\n";

bool is_label_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

std::string escape_string(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The byte length of the white-space character at `s[i]`, or 0.
std::size_t space_len(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
  if (c == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
    return 3;
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
  return 0;
}

// "<id>" for identifiers of label characters; any other identifier, its runs of white space
// made single spaces, as a label call whose string cannot run as code.
std::string label(std::string_view id) {
  if (id.empty()) return {};
  if (std::all_of(id.begin(), id.end(), [](char c) { return is_label_char(static_cast<unsigned char>(c)); }))
    return "<" + std::string(id) + ">";
  std::string words;
  bool gap = false;
  for (std::size_t i = 0; i < id.size();) {
    if (std::size_t n = space_len(id, i)) {
      gap = true;
      i += n;
      continue;
    }
    if (gap && !words.empty()) words += ' ';
    gap = false;
    words += id[i++];
  }
  return "#label(\"" + escape_string(words) + "\")";
}

bool all_label_chars(std::string_view id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](char c) { return is_label_char(static_cast<unsigned char>(c)); });
}

std::string trim_decimals(std::string number) {
  if (number.find('.') == std::string::npos) return number;
  while (!number.empty() && number.back() == '0') number.pop_back();
  while (!number.empty() && number.back() == '.') number.pop_back();
  return number;
}

// A finite decimal number filling the whole text, or none.
std::optional<double> read_number(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  std::string buf(text);
  char* end = nullptr;
  double v = std::strtod(buf.c_str(), &end);
  if (end != buf.c_str() + buf.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A width or height as Typst code: only a number with a Typst unit, or pixels as inches;
// anything else is dropped (empty), so no attribute value runs as code.
std::string dimension(std::string_view value) {
  if (value.empty()) return {};
  if (value.back() == '%') {
    std::string_view number = value.substr(0, value.size() - 1);
    if (!read_number(number)) return {};
    if (number.find('.') != std::string_view::npos) return std::string(value);
    return std::string(number) + ".0%";
  }
  for (std::string_view unit : {"pt", "mm", "cm", "in", "em"}) {
    if (value.size() > unit.size() && value.substr(value.size() - unit.size()) == unit) {
      return read_number(value.substr(0, value.size() - unit.size())) ? std::string(value) : std::string();
    }
  }
  std::string_view number = value;
  if (number.size() > 2 && number.substr(number.size() - 2) == "px") number.remove_suffix(2);
  auto v = read_number(number);
  if (!v) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", *v / 96.0);
  return trim_decimals(buf) + "in";
}

class State {
 public:
  State(bool smart, brenk_core::WrapMode wrap, std::size_t columns)
      : smart_(smart), wrap_(wrap), columns_(std::max<std::size_t>(columns, 1)) {}

  // A space between two words of a paragraph where a line may break.
  struct Break {
    std::size_t pos;
    bool text_follows;  // the next word is escaped text (line-start markers apply)
  };

  // Runs `f` with line breaking off: finished markup is never broken.
  template <class F>
  void unbroken(F&& f) {
    std::vector<Break>* saved = breaks_;
    breaks_ = nullptr;
    ++markup_depth_;
    f();
    --markup_depth_;
    breaks_ = saved;
  }

  // A paragraph's inlines, filled into lines when wrap is auto; soft breaks kept with preserve.
  void paragraph(const ast::Inlines& xs) {
    if (markup_depth_ > 0) {
      inlines(xs, true);
      return;
    }
    std::vector<Break> breaks;
    std::vector<Break>* saved = breaks_;
    breaks_ = &breaks;
    std::size_t start = out_.size();
    inlines(xs, true);
    breaks_ = saved;
    if (wrap_ != brenk_core::WrapMode::Auto || breaks.empty()) return;
    std::string text = out_.substr(start);
    out_.resize(start);
    std::size_t prev = 0;
    std::size_t col = 0;
    bool first = true;
    for (std::size_t k = 0; k <= breaks.size(); ++k) {
      std::size_t end = k < breaks.size() ? breaks[k].pos - start : text.size();
      std::string_view word(text.data() + prev, end - prev);
      std::size_t w = common::width::measure(word, true);
      if (first) {
        out_ += word;
        col = w;
        first = false;
      } else if (col + 1 + w <= columns_) {
        out_ += ' ';
        out_ += word;
        col += 1 + w;
      } else {
        out_ += '\n';
        if (breaks[k - 1].text_follows && !word.empty() &&
            (word[0] == '+' || word[0] == '-' || word[0] == '/' || word[0] == '='))
          out_ += '\\';
        out_ += word;
        col = w;
      }
      prev = end + 1;
    }
  }

  void escape_text(std::string_view s, bool after_space, bool nothing_emitted) {
    std::size_t i = 0;
    while (i < s.size()) {
      std::size_t n = common::clean_prefix_len(s.substr(i), common::escape_bytes::typst);
      out_.append(s, i, n);
      i += n;
      if (i >= s.size()) break;
      char ch = s[i];
      bool first = i == 0 && s.size() > 1;
      switch (ch) {
        case '(':
          if (first && (!after_space || nothing_emitted)) out_ += '\\';
          out_ += s[i++];
          continue;
        case '.':
        case ';':
          if (first) out_ += '\\';
          out_ += s[i++];
          continue;
        case '-':
        case '/':
          if (i > 0 && s[i - 1] == ch) out_ += '\\';
          out_ += s[i++];
          continue;
        default:
          break;
      }
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        out_ += '\\';
        out_ += s[i++];
        continue;
      }
      std::string_view rest = s.substr(i);
      auto starts = [&](std::string_view p) { return rest.substr(0, p.size()) == p; };
      if (starts("\xc2\xa0")) { out_ += '~'; i += 2; continue; }
      if (smart_) {
        if (starts("\xe2\x80\x93")) { out_ += "--"; i += 3; continue; }
        if (starts("\xe2\x80\x94")) { out_ += "---"; i += 3; continue; }
        if (starts("\xe2\x80\x98") || starts("\xe2\x80\x99")) { out_ += '\''; i += 3; continue; }
        if (starts("\xe2\x80\x9c") || starts("\xe2\x80\x9d")) { out_ += '"'; i += 3; continue; }
      }
      out_ += s[i++];
    }
  }

  // `line` when the inlines begin an output line: a first word starting with a list or
  // heading marker gets a backslash.
  void inlines(const ast::Inlines& xs, bool line = false) {
    bool after_space = true;
    bool nothing = true;
    bool pending = false;  // a space is written only before a following word
    bool pending_soft = false;
    for (const auto& x : xs) {
      if (std::holds_alternative<ast::Space>(x.v) || std::holds_alternative<ast::SoftBreak>(x.v)) {
        pending_soft = (pending && pending_soft) || std::holds_alternative<ast::SoftBreak>(x.v);
        pending = true;
        after_space = true;
        continue;
      }
      std::size_t mark = out_.size();
      std::size_t breaks_before = breaks_ ? breaks_->size() : 0;
      if (pending && !out_.empty() && out_.back() != '\n') {
        if (breaks_) breaks_->push_back({out_.size(), std::holds_alternative<ast::Str>(x.v)});
        out_ += pending_soft && breaks_ && wrap_ == brenk_core::WrapMode::Preserve ? '\n' : ' ';
      }
      pending = false;
      std::size_t before = out_.size();
      bool at_line_start = line && nothing;
      inline_node(x, after_space, nothing);
      if (out_.size() == before) {
        out_.resize(mark);
        if (breaks_) breaks_->resize(breaks_before);
        pending = mark != before;
        after_space = false;
        continue;
      }
      if (at_line_start) {
        char c = out_[before];
        if (c == '+' || c == '-' || c == '/' || c == '=') out_.insert(before, 1, '\\');
      }
      after_space = false;
      nothing = false;
    }
  }

  void wrapped(const char* open, const ast::Inlines& xs) {
    out_ += open;
    inlines(xs);
    out_ += ']';
  }

  void inline_node(const ast::Inline& node, bool after_space, bool nothing) {
    brenk_core::stack::grow([&] {
      std::visit(ast::overloaded{
                     [&](const ast::Str& x) { escape_text(x.text, after_space, nothing); },
                     [&](const ast::Space&) { out_ += ' '; },
                     [&](const ast::SoftBreak&) { out_ += ' '; },
                     [&](const ast::LineBreak&) { out_ += "\\\n"; },
                     [&](const ast::Emph& x) { wrapped("#emph[", x.content); },
                     [&](const ast::Strong& x) { wrapped("#strong[", x.content); },
                     [&](const ast::Underline& x) { wrapped("#underline[", x.content); },
                     [&](const ast::Strikeout& x) { wrapped("#strike[", x.content); },
                     [&](const ast::SmallCaps& x) { wrapped("#smallcaps[", x.content); },
                     [&](const ast::Superscript& x) { unbroken([&] { wrapped("#super[", x.content); }); },
                     [&](const ast::Subscript& x) { unbroken([&] { wrapped("#sub[", x.content); }); },
                     [&](const ast::Code& x) { code_inline(x.text()); },
                     [&](const ast::Math& x) { math(x.math_type() == ast::MathType::DisplayMath, x.text()); },
                     [&](const ast::RawInline& x) {
                       if (x.format() == "typst") out_ += x.text();
                     },
                     [&](const ast::Link& x) { unbroken([&] {
                       out_ += "#link(\"";
                       out_ += escape_string(x.target().url);
                       out_ += "\")";
                       if (ast::to_plain_text(x.content) != x.target().url) {
                         out_ += '[';
                         inlines(x.content);
                         out_ += ']';
                       }
                     }); },
                     [&](const ast::Note& x) { unbroken([&] {
                       out_ += "#footnote[";
                       std::size_t start = out_.size();
                       blocks(x.content);
                       while (out_.size() > start && out_.back() == '\n') out_.pop_back();
                       out_ += ']';
                     }); },
                     [&](const ast::Span& x) { span(x, nothing); },
                     [&](const ast::Cite& x) {
                       for (const auto& c : x.citations()) {
                         if (all_label_chars(c.id)) {
                           out_ += '@';
                           out_ += c.id;
                         } else {
                           out_ += "#cite(label(\"";
                           out_ += escape_string(c.id);
                           out_ += "\"))";
                         }
                       }
                     },
                     [&](const ast::Image& x) {
                       out_ += "#box(";
                       image_call(x);
                       out_ += ')';
                     },
                     [&](const ast::Quoted& x) {
                       bool dbl = x.quote_type == ast::QuoteType::DoubleQuote;
                       out_ += smart_ ? (dbl ? "\"" : "'") : (dbl ? "\xe2\x80\x9c" : "\xe2\x80\x98");
                       inlines(x.content);
                       out_ += smart_ ? (dbl ? "\"" : "'") : (dbl ? "\xe2\x80\x9d" : "\xe2\x80\x99");
                     },
                     [&](const auto& x) { inlines(x.content); },
                 },
                 node.v);
    });
  }

  void image_call(const ast::Image& x) {
    out_ += "image(\"";
    out_ += escape_string(x.target().url);
    out_ += '"';
    for (std::string_view key : {"height", "width"}) {
      auto value = common::dimensions::attribute_value(x.attr(), key);
      if (!value) continue;
      std::string d = dimension(*value);
      if (d.empty()) continue;
      out_ += ", ";
      out_ += key;
      out_ += ": ";
      out_ += d;
    }
    std::string alt = ast::to_plain_text(x.content);
    if (!alt.empty()) {
      out_ += ", alt: \"";
      out_ += escape_string(alt);
      out_ += '"';
    }
    out_ += ')';
  }

  void span(const ast::Span& x, bool nothing) {
    const auto& classes = x.attr->classes;
    auto has = [&](std::string_view c) { return std::find(classes.begin(), classes.end(), c) != classes.end(); };
    const char* open = has("mark") ? "#highlight[" : has("underline") ? "#underline[" : has("smallcaps") ? "#smallcaps[" : nullptr;
    if (x.attr->id.empty()) {
      if (open) wrapped(open, x.content); else inlines(x.content);
      return;
    }
    if (nothing) out_ += "\xe2\x80\x8b";
    unbroken([&] {
      if (open) wrapped(open, x.content); else inlines(x.content);
    });
    out_ += label(x.attr->id);
  }

  void code_inline(std::string_view code) {
    std::size_t run = 0, best = 0;
    for (char c : code) {
      run = c == '`' ? run + 1 : 0;
      best = std::max(best, run);
    }
    if (best == 0) {
      out_ += "`";
      out_ += code;
      out_ += "`";
      return;
    }
    out_ += "#raw(\"";
    for (char c : code) {
      if (c == '"' || c == '\\') out_ += '\\';
      out_ += c;
    }
    out_ += "\")";
  }

  void math(bool display, std::string_view tex) {
    auto t = brenk_writers::math::to_typst_labeled(tex, display);
    if (t) {
      out_ += display ? "$ " : "$";
      out_ += t->first;
      out_ += display ? " $" : "$";
      if (t->second) out_ += label(*t->second);
      return;
    }
    std::string shown = display ? "$$" : "$";
    shown += tex;
    shown += display ? "$$" : "$";
    escape_text(shown, false, true);
  }

  // Emitted blocks are separated by an empty line, but for a block right after a heading.
  void blocks(const ast::Blocks& bs) {
    bool first = true;
    bool after_header = false;
    for (const auto& b : bs) {
      std::size_t mark = out_.size();
      if (!first && !after_header) out_ += '\n';
      std::size_t start = out_.size();
      block(b);
      if (out_.size() == start) {
        out_.resize(mark);
        continue;
      }
      first = false;
      after_header = std::holds_alternative<ast::Header>(b.v);
    }
  }

  static void blocks_of(const ast::Blocks& from, ast::Blocks& to) {
    for (const auto& b : from) to.push_back(b);
  }

  // A colon that would end a definition term gets a backslash.
  void escape_term_colons(std::size_t start) {
    std::string term = out_.substr(start);
    out_.resize(start);
    bool quoted = false;
    for (std::size_t i = 0; i < term.size(); ++i) {
      char c = term[i];
      if (c == '\\' && i + 1 < term.size()) {
        out_ += c;
        out_ += term[++i];
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (c == ':' && !quoted) out_ += '\\';
      out_ += c;
    }
  }

  void figure(const ast::Figure& x) {
    const ast::Inline* lone = nullptr;
    if (x.content.size() == 1) {
      const ast::Inlines* xs = nullptr;
      if (auto* p = std::get_if<ast::Plain>(&x.content.front().v)) xs = &p->content;
      if (auto* p = std::get_if<ast::Para>(&x.content.front().v)) xs = &p->content;
      if (xs && xs->size() == 1 && std::holds_alternative<ast::Image>(xs->front().v)) lone = &xs->front();
    }
    out_ += "#figure(";
    if (lone) {
      image_call(std::get<ast::Image>(lone->v));
    } else {
      out_ += '[';
      blocks(x.content);
      while (!out_.empty() && out_.back() == '\n') out_.pop_back();
      out_ += ']';
    }
    out_ += ",\n  caption: [\n    ";
    std::size_t start = out_.size();
    blocks(x.caption->long_caption);
    while (out_.size() > start && out_.back() == '\n') out_.pop_back();
    out_ += "\n  ]\n)\n";
  }

  // Lines after the first, from `start` on, get `indent` spaces when not empty.
  void indent_from(std::size_t start, std::size_t indent) {
    std::string text = out_.substr(start);
    out_.resize(start);
    bool first = true;
    std::size_t pos = 0;
    while (true) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string::npos ? text.size() : nl;
      if (!first && end > pos) out_.append(indent, ' ');
      out_.append(text, pos, end - pos);
      first = false;
      if (nl == std::string::npos) break;
      out_ += '\n';
      pos = nl + 1;
    }
  }

  void cell(const ast::Cell& c, std::size_t indent) {
    if (c.row_span != 1 || c.col_span != 1) {
      out_ += "table.cell(";
      if (c.row_span != 1) out_ += "rowspan: " + std::to_string(c.row_span);
      if (c.row_span != 1 && c.col_span != 1) out_ += ", ";
      if (c.col_span != 1) out_ += "colspan: " + std::to_string(c.col_span);
      out_ += ')';
    }
    out_ += '[';
    if (c.content.empty()) {
      out_ += ']';
      return;
    }
    const ast::Inlines* xs = nullptr;
    if (c.content.size() == 1) {
      if (auto* p = std::get_if<ast::Plain>(&c.content.front().v)) xs = &p->content;
      if (auto* p = std::get_if<ast::Para>(&c.content.front().v)) xs = &p->content;
    }
    std::size_t start = out_.size();
    if (xs) {
      inlines(*xs, true);
      indent_from(start, indent);
      if (!xs->empty() && std::holds_alternative<ast::Space>(xs->back().v)) out_ += ' ';
      out_ += ']';
      return;
    }
    blocks(c.content);
    while (out_.size() > start && out_.back() == '\n') out_.pop_back();
    if (!std::holds_alternative<ast::Plain>(c.content.back().v)) out_ += '\n';
    indent_from(start, indent);
    out_ += '\n';
    out_.append(indent, ' ');
    out_ += ']';
  }

  void row_cells(const std::vector<const ast::Row*>& rows, std::size_t indent) {
    bool first = true;
    for (const auto* row : rows)
      for (const auto& c : row->cells) {
        if (!first) out_ += ", ";
        first = false;
        cell(c, indent);
      }
  }

  void emit_rows(const std::vector<ast::Row>& rows) {
    for (const auto& row : rows) {
      out_ += "    ";
      row_cells({&row}, 4);
      out_ += ",\n";
    }
  }

  void table(const ast::Table& t) {
    out_ += "#figure(\n  align(center)[#table(\n    columns: ";
    bool all_default = std::all_of(t.col_specs.begin(), t.col_specs.end(),
                                   [](const ast::ColSpec& c) { return c.width.is_default(); });
    if (all_default) {
      out_ += std::to_string(t.col_specs.size());
    } else {
      out_ += '(';
      bool first = true;
      for (const auto& c : t.col_specs) {
        if (!first) out_ += ", ";
        first = false;
        if (c.width.is_default()) {
          out_ += "auto";
        } else {
          char buf[64];
          double v = *c.width.width * 100.0;
          if (!std::isfinite(v)) v = 0;
          std::snprintf(buf, sizeof buf, "%.2f", v);
          out_ += trim_decimals(buf);
          out_ += '%';
        }
      }
      out_ += ')';
    }
    out_ += ",\n    align: (";
    for (const auto& c : t.col_specs) {
      switch (c.align) {
        case ast::Alignment::AlignLeft: out_ += "left,"; break;
        case ast::Alignment::AlignRight: out_ += "right,"; break;
        case ast::Alignment::AlignCenter: out_ += "center,"; break;
        default: out_ += "auto,"; break;
      }
    }
    out_ += "),\n";
    if (!t.head.rows.empty()) {
      std::vector<const ast::Row*> rows;
      for (const auto& r : t.head.rows) rows.push_back(&r);
      out_ += "    table.header(";
      row_cells(rows, 6);
      out_ += ",),\n    table.hline(),\n";
    }
    for (const auto& body : t.bodies) {
      emit_rows(body.head);
      if (!body.head.empty()) out_ += "    table.hline(),\n";
      emit_rows(body.body);
    }
    if (!t.foot.rows.empty()) {
      std::vector<const ast::Row*> rows;
      for (const auto& r : t.foot.rows) rows.push_back(&r);
      out_ += "    table.hline(),\n    table.footer(";
      row_cells(rows, 6);
      out_ += ",),\n";
    }
    out_ += "  )]\n";
    const auto& cap = t.caption.long_caption;
    if (!cap.empty()) {
      out_ += "  , caption: [";
      const ast::Inlines* xs = nullptr;
      if (cap.size() == 1) {
        if (auto* p = std::get_if<ast::Plain>(&cap.front().v)) xs = &p->content;
        if (auto* p = std::get_if<ast::Para>(&cap.front().v)) xs = &p->content;
      }
      if (xs) {
        inlines(*xs);
        out_ += "]\n";
      } else {
        std::size_t start = out_.size();
        blocks(cap);
        while (out_.size() > start && out_.back() == '\n') out_.pop_back();
        if (!std::holds_alternative<ast::Plain>(cap.back().v)) out_ += '\n';
        indent_from(start, 2);
        out_ += "\n  ]\n";
      }
    }
    out_ += "  , kind: table\n  )";
    if (!t.attr.id.empty()) {
      out_ += '\n';
      out_ += label(t.attr.id);
    }
    out_ += '\n';
  }

  void ordered_list(const ast::OrderedList& x) {
    const auto& la = x.list_attrs;
    bool plain = la.start == 1 &&
                 (la.style == ast::ListNumberStyle::DefaultStyle || la.style == ast::ListNumberStyle::Decimal) &&
                 (la.delim == ast::ListNumberDelimiter::DefaultDelim || la.delim == ast::ListNumberDelimiter::Period);
    if (plain) {
      list_items(x.items, "+");
      return;
    }
    const char* letter = "1";
    switch (la.style) {
      case ast::ListNumberStyle::LowerRoman: letter = "i"; break;
      case ast::ListNumberStyle::UpperRoman: letter = "I"; break;
      case ast::ListNumberStyle::LowerAlpha: letter = "a"; break;
      case ast::ListNumberStyle::UpperAlpha: letter = "A"; break;
      default: break;
    }
    std::string pattern;
    if (la.delim == ast::ListNumberDelimiter::OneParen) pattern = std::string(letter) + ")";
    else if (la.delim == ast::ListNumberDelimiter::TwoParens) pattern = "(" + std::string(letter) + ")";
    else pattern = std::string(letter) + ".";
    out_ += "#block[\n#set enum(numbering: \"";
    out_ += pattern;
    out_ += "\", start: ";
    out_ += std::to_string(la.start);
    out_ += ")\n";
    list_items(x.items, "+");
    out_ += "]\n";
  }

  void list_items(const std::vector<ast::Blocks>& items, const char* marker) {
    bool tight = std::all_of(items.begin(), items.end(), [](const ast::Blocks& b) {
      return b.empty() || std::holds_alternative<ast::Plain>(b.front().v);
    });
    bool first_item = true;
    for (const auto& item : items) {
      if (!first_item && !tight) out_ += '\n';
      first_item = false;
      std::string saved;
      saved.swap(out_);
      blocks(item);
      std::string body;
      body.swap(out_);
      out_.swap(saved);
      out_ += marker;
      out_ += ' ';
      std::size_t pos = 0;
      bool first = true;
      while (pos < body.size()) {
        std::size_t nl = body.find('\n', pos);
        std::size_t end = nl == std::string::npos ? body.size() : nl;
        if (!first && end > pos) out_ += "  ";
        out_.append(body, pos, end - pos);
        out_ += '\n';
        first = false;
        pos = end + 1;
      }
      if (body.empty()) out_ += '\n';
    }
  }

  void block(const ast::Block& node) {
    brenk_core::stack::grow([&] {
      std::visit(ast::overloaded{
                     [&](const ast::Plain& x) { paragraph(x.content); out_ += '\n'; },
                     [&](const ast::Para& x) { paragraph(x.content); out_ += '\n'; },
                     [&](const ast::Header& x) {
                       const auto& classes = x.attr->classes;
                       if (std::find(classes.begin(), classes.end(), "unnumbered") != classes.end()) {
                         out_ += "#heading(level: ";
                         out_ += std::to_string(x.level);
                         out_ += ", numbering: none)[";
                         inlines(x.content);
                         out_ += ']';
                       } else {
                         std::int64_t level = std::clamp<std::int64_t>(x.level, 1, 32);
                         out_.append(static_cast<std::size_t>(level), '=');
                         out_ += ' ';
                         inlines(x.content);
                       }
                       if (!x.attr->id.empty()) { out_ += '\n'; out_ += label(x.attr->id); }
                       out_ += '\n';
                     },
                     [&](const ast::CodeBlock& x) {
                       std::size_t run = 0, best = 0;
                       for (char c : x.text) {
                         run = c == '`' ? run + 1 : 0;
                         best = std::max(best, run);
                       }
                       std::string fence(std::max<std::size_t>(3, best + 1), '`');
                       out_ += fence;
                       if (!x.attr->classes.empty()) out_ += x.attr->classes.front();
                       out_ += '\n';
                       out_ += x.text;
                       out_ += '\n';
                       out_ += fence;
                       out_ += '\n';
                     },
                     [&](const ast::RawBlock& x) {
                       if (x.format() == "typst") { out_ += x.text(); out_ += '\n'; }
                     },
                     [&](const ast::BlockQuote& x) {
                       out_ += "#quote(block: true)[\n";
                       blocks(x.content);
                       out_ += "]\n";
                     },
                     [&](const ast::BulletList& x) { list_items(x.items, "-"); },
                     [&](const ast::OrderedList& x) { ordered_list(x); },
                     [&](const ast::LineBlock& x) {
                       bool first = true;
                       for (const auto& line : x.lines) {
                         if (!first) out_ += " \\ ";
                         first = false;
                         inlines(line);
                       }
                       out_ += '\n';
                     },
                     [&](const ast::DefinitionList& x) {
                       for (const auto& item : x.items) {
                         out_ += "/ ";
                         std::size_t start = out_.size();
                         inlines(item.term);
                         escape_term_colons(start);
                         out_ += ": #block[\n";
                         ast::Blocks all;
                         for (const auto& d : item.definitions) blocks_of(d, all);
                         blocks(all);
                         out_ += "]\n";
                       }
                     },
                     [&](const ast::Figure& x) { figure(x); },
                     [&](const ast::TableBlock& x) { table(*x.table); },
                     [&](const ast::HorizontalRule&) { out_ += "#horizontalrule\n"; },
                     [&](const ast::Div& x) {
                       out_ += "#block[\n";
                       blocks(x.content);
                       if (x.content.empty()) out_ += '\n';
                       if (x.content.empty() || !std::holds_alternative<ast::Plain>(x.content.back().v)) out_ += '\n';
                       out_ += ']';
                       if (!x.attr->id.empty()) { out_ += ' '; out_ += label(x.attr->id); }
                       out_ += '\n';
                     },
                     [&](const auto&) {},
                 },
                 node.v);
    });
  }

  std::string take() { return std::move(out_); }

 private:
  bool smart_;
  brenk_core::WrapMode wrap_;
  std::size_t columns_;
  std::vector<Break>* breaks_ = nullptr;
  int markup_depth_ = 0;
  std::string out_;
};

}  // namespace

std::string TypstWriter::render_document(const ast::Document& doc, const brenk_core::WriterOptions& options) const {
  State state(options.has(brenk_core::Extension::smart), options.wrap, options.columns_or_default());
  state.blocks(doc.blocks);
  return state.take();
}

std::optional<std::string_view> TypstWriter::default_template() const { return kTemplate; }

bool TypstWriter::is_attribute_variable(std::string_view name) const {
  return name == "lang" || name == "region";
}

std::string TypstWriter::escape_attribute(std::string rendered) const { return escape_string(rendered); }

}  // namespace brenk_writers::typst
