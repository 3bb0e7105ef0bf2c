// The Typst writer: blocks, lists, definition lists and figures.
#include "writers/typst/state.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/typst/markup.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::typst::detail {

namespace {

// A language written after a code fence: ASCII letters, digits and "+-_.#" only, so that it
// can neither close the fence nor break its line.
// Typst reads a fence's language as an identifier: letters, digits, `_` and `-`, not starting
// with a digit or `-` (`c++` would leave `++` in the code).
bool is_fence_language(std::string_view lang) {
  if (lang.empty() || !((lang[0] >= 'a' && lang[0] <= 'z') || (lang[0] >= 'A' && lang[0] <= 'Z') || lang[0] == '_'))
    return false;
  return std::all_of(lang.begin(), lang.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// A language that is no identifier but a single word is still given, to the `raw` function.
bool is_raw_language(std::string_view lang) {
  // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
  // return, so `c++` passes while `a b` and the empty name don't.
  return !lang.empty() && std::none_of(lang.begin(), lang.end(), [](char c) {
    return c == '`' || c == ' ' || (c >= '\t' && c <= '\r');
  });
}

}  // namespace

// Emitted blocks are separated by an empty line, but for a block right after a heading.
void State::blocks(const ast::Blocks& bs) {
  // Each call gets a run of its own, so separation starts afresh inside a nested list; a
  // definition list instead passes one run through several blocks_into() calls.
  BlockRun run;
  blocks_into(bs, run);
}

void State::blocks_into(const ast::Blocks& bs, BlockRun& run) {
  for (const auto& b : bs) {
    // Output that grows faster than the tree stops here once the budget is spent.
    if (brenk_base::budget::exhausted()) return;
    // `mark` lies before the separator and `start` after it. A block that writes nothing, such as
    // a RawBlock for another format, has its separator cut off again and leaves `run` as it was,
    // so its neighbours are spaced as if it weren't there.
    std::size_t mark = out_.size();
    if (!run.first && !run.after_header) out_ += '\n';
    std::size_t start = out_.size();
    block(b);
    if (out_.size() == start) {
      out_.resize(mark);
      continue;
    }
    run.first = false;
    run.after_header = std::holds_alternative<ast::Header>(b.v);
  }
}

// A colon that would end a definition term gets a backslash.
void State::escape_term_colons(std::size_t start) {
  // The term is already in out_ when this runs, so it is cut off and written again with the extra
  // backslashes: `a: b` becomes `a\: b`.
  std::string term = out_.substr(start);
  out_.resize(start);
  bool quoted = false;
  for (std::size_t i = 0; i < term.size(); ++i) {
    char c = term[i];
    // An escape pair is copied whole. An escaped quote thus doesn't flip `quoted`, and an escaped
    // colon doesn't get a second backslash.
    if (c == '\\' && i + 1 < term.size()) {
      out_ += c;
      out_ += term[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    // Colons between double quotes are left as they are, since markup escapes don't apply inside a
    // string argument such as a link target.
    if (c == ':' && !quoted) out_ += '\\';
    out_ += c;
  }
}

void State::figure(const ast::Figure& x) {
  const ast::Inline* lone = nullptr;
  if (x.content.size() == 1) {
    const ast::Inlines* xs = nullptr;
    if (auto* p = std::get_if<ast::Plain>(&x.content.front().v)) xs = &p->content;
    if (auto* p = std::get_if<ast::Para>(&x.content.front().v)) xs = &p->content;
    // `lone` is set only for a single Plain or Para holding nothing but one Image; an empty
    // figure, or an image with text beside it, takes the bracketed form below.
    if (xs && xs->size() == 1 && std::holds_alternative<ast::Image>(xs->front().v)) lone = &xs->front();
  }
  out_ += "#figure(";
  if (lone) {
    // Inside `#figure(` Typst reads code, so the call needs no `#` there, while other content must
    // be put in brackets to be read as markup.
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

bool State::charge_indentation(std::size_t text_bytes, std::size_t lines, std::size_t indent) {
  // Counts `indent` added bytes for each line on top of the text: 100 bytes with 5 lines at indent
  // 2 cost 110. Saturating arithmetic keeps a huge product from wrapping to a small cost.
  std::size_t bytes = brenk_base::saturating_add(text_bytes, brenk_base::saturating_mul(lines, indent));
  if (brenk_base::budget::exhausted() || !common::output_fits(bytes)) return false;
  brenk_base::budget::charge(bytes);
  return true;
}

// Lines after the first, from `start` on, get `indent` spaces when not empty.
void State::indent_from(std::size_t start, std::size_t indent) {
  std::size_t lines = static_cast<std::size_t>(std::count(out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end(), '\n'));
  if (lines == 0 || indent == 0 || !charge_indentation(out_.size() - start, lines, indent)) return;
  std::string text = out_.substr(start);
  out_.resize(start);
  bool first = true;
  std::size_t pos = 0;
  while (true) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    // Empty lines get no spaces, so `a\n\nb` at indent 2 becomes `a\n\n  b`.
    if (!first && end > pos) out_.append(indent, ' ');
    out_.append(text, pos, end - pos);
    first = false;
    if (nl == std::string::npos) break;
    out_ += '\n';
    pos = nl + 1;
  }
}

void State::ordered_list(const ast::OrderedList& x) {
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
  // LowerRoman with TwoParens gives `(i)` and UpperAlpha with OneParen gives `A)`; delimiters
  // other than the two parenthesis forms end in a period.
  if (la.delim == ast::ListNumberDelimiter::OneParen) pattern = std::string(letter) + ")";
  else if (la.delim == ast::ListNumberDelimiter::TwoParens) pattern = "(" + std::string(letter) + ")";
  else pattern = std::string(letter) + ".";
  // The set rule holds to the end of the enclosing block, so this list's numbering doesn't reach
  // later lists.
  out_ += "#block[\n#set enum(numbering: \"";
  out_ += pattern;
  out_ += "\", start: ";
  // Typst numbers from 0 on, and letters from 1 on.
  const bool letters = la.style == ast::ListNumberStyle::LowerAlpha || la.style == ast::ListNumberStyle::UpperAlpha;
  out_ += std::to_string(std::max<std::int64_t>(la.start, letters ? 1 : 0));
  out_ += ")\n";
  list_items(x.items, "+");
  out_ += "]\n";
}

void State::list_items(const std::vector<ast::Blocks>& items, const char* marker) {
  // One item that starts with something other than Plain makes the whole list loose, with an empty
  // line between items; empty items don't count against tightness.
  bool tight = std::all_of(items.begin(), items.end(), [](const ast::Blocks& b) {
    return b.empty() || std::holds_alternative<ast::Plain>(b.front().v);
  });
  bool first_item = true;
  for (const auto& item : items) {
    if (!first_item && !tight) out_ += '\n';
    first_item = false;
    // The item is rendered into an empty out_ so that its lines can be indented afterwards. The
    // swaps pass buffers around without copying: `saved` holds the list so far, `body` takes the
    // item, and out_ gets the list back.
    std::string saved;
    saved.swap(out_);
    blocks(item);
    std::string body;
    body.swap(out_);
    out_.swap(saved);
    out_ += marker;
    out_ += ' ';
    std::size_t lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
    // A spent budget ends the conversion: the item is not copied again.
    if (!charge_indentation(body.size(), lines, 2)) return;
    std::size_t pos = 0;
    bool first = true;
    while (pos < body.size()) {
      std::size_t nl = body.find('\n', pos);
      std::size_t end = nl == std::string::npos ? body.size() : nl;
      // Two spaces match the width of the marker and its space, which keeps later lines inside the
      // item: `a\n\nb\n` under `-` comes out as `- a\n\n  b\n`.
      if (!first && end > pos) out_ += "  ";
      out_.append(body, pos, end - pos);
      out_ += '\n';
      first = false;
      pos = end + 1;
    }
    // The loop doesn't run for an empty item, so its line is ended here; the next marker would
    // otherwise share it.
    if (body.empty()) out_ += '\n';
  }
}

void State::block(const ast::Block& node) {
  // Quotes, lists and divs call blocks(), which comes back here, so the recursion goes as deep as
  // the document nests; the visit runs through stack::grow for that reason.
  brenk_base::stack::grow([&] {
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
                       // Without the lower bound, level 0 would write no marker and a negative
                       // level would turn into a huge repeat count in the cast.
                       std::int64_t level = std::clamp<std::int64_t>(x.level, 1, 32);
                       out_.append(static_cast<std::size_t>(level), '=');
                       out_ += ' ';
                       inlines(x.content);
                     }
                     if (!x.attr->id.empty()) { out_ += '\n'; out_ += label(x.attr->id); }
                     out_ += '\n';
                   },
                   [&](const ast::CodeBlock& x) {
                     // Only the first class counts as the language: `cpp` goes on the fence, `c++`
                     // takes this `raw` call, and `a b` fits neither and gets a fence without a
                     // language.
                     if (!x.attr->classes.empty() && !is_fence_language(x.attr->classes.front()) &&
                         is_raw_language(x.attr->classes.front())) {
                       out_ += "#raw(\"";
                       out_ += escape_string(x.text);
                       out_ += "\", block: true, lang: \"";
                       out_ += escape_string(x.attr->classes.front());
                       out_ += "\")\n";
                       return;
                     }
                     // The fence must be longer than any backtick run in the text, or the text
                     // would close it: a longest run of 4 gives 5 backticks, runs of up to 2 the
                     // minimum of 3.
                     std::size_t run = 0, best = 0;
                     for (char c : x.text) {
                       run = c == '`' ? run + 1 : 0;
                       best = std::max(best, run);
                     }
                     std::string fence(std::max<std::size_t>(3, best + 1), '`');
                     out_ += fence;
                     if (!x.attr->classes.empty() && is_fence_language(x.attr->classes.front())) out_ += x.attr->classes.front();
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
                       // The definitions' blocks as one run.
                       BlockRun run;
                       for (const auto& d : item.definitions) blocks_into(d, run);
                       out_ += "]\n";
                     }
                   },
                   [&](const ast::Figure& x) { figure(x); },
                   [&](const ast::TableBlock& x) { table(*x.table); },
                   [&](const ast::HorizontalRule&) { out_ += "#line(length: 100%)\n"; },
                   [&](const ast::Div& x) {
                     out_ += "#block[\n";
                     blocks(x.content);
                     // Empty content gets two line feeds from this line and the next, a last Plain
                     // gets none, and any other last block gets one, which sets the `]` apart from
                     // a paragraph by an empty line.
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

}  // namespace brenk_writers::typst::detail
