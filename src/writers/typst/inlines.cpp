// The Typst writer: inline markup, text escaping, code, math, links, notes and images.
#include "writers/common/plain_text.hpp"
#include "writers/typst/state.hpp"

#include <algorithm>
#include <string>

#include "base/stack/segment.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/raw.hpp"
#include "writers/math/typst/typst.hpp"
#include "writers/typst/markup.hpp"

namespace brenk_writers::typst::detail {

// Stretches that need no escape are copied in one append, and the byte that stopped the scan is
// then dealt with: some punctuation by where it stands, other ASCII with a backslash, non-ASCII by
// matching whole characters. The two flags matter only for a leading `(`.
void State::escape_text(std::string_view s, bool after_space, bool nothing_emitted) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = common::clean_prefix_len(s.substr(i), [](unsigned char b) {
      return common::escape_bytes::typst(b) || b == '\n' || b == '\r';
    });
    out_.append(s, i, n);
    i += n;
    if (i >= s.size()) break;
    char ch = s[i];
    // False for a one-character string, so a lone `.` is written bare while `.5` becomes `\.5`.
    bool first = i == 0 && s.size() > 1;
    switch (ch) {
      case '\n':
      case '\r':
        // A line feed would start an unescaped line: it is written as a space.
        out_ += ' ';
        ++i;
        continue;
      case '(':
        // Straight after a call such as `#emph[a]`, a `(` would be read as more arguments. After a
        // space it isn't, so it stays bare there unless nothing has been written yet.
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
        // A doubled `-` would become a dash and a doubled `/` a comment, so each repeat is
        // escaped: `a//b` gives `a/\/b` and `---` gives `-\-\-`.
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
    // With smart_ set, dashes and curly quotes go out as the ASCII forms that Typst's own smart
    // typography turns back; without it their bytes pass through unchanged.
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
void State::inlines(const ast::Inlines& xs, bool line) {
  bool after_space = true;
  bool nothing = true;
  bool pending = false;  // a space is written only before a following word
  bool pending_soft = false;
  for (const auto& x : xs) {
    if (std::holds_alternative<ast::LineBreak>(x.v)) {
      // A hard break stays on its line, so that what follows never begins one; the next
      // word is glued to it.
      out_ += " \\ ";
      pending = false;
      pending_soft = false;
      after_space = true;
      nothing = false;
      continue;
    }
    if (std::holds_alternative<ast::Space>(x.v) || std::holds_alternative<ast::SoftBreak>(x.v)) {
      // A run of white space counts as soft if any part of it was a SoftBreak; the test of
      // `pending` keeps out a value left from an earlier run.
      pending_soft = (pending && pending_soft) || std::holds_alternative<ast::SoftBreak>(x.v);
      pending = true;
      after_space = true;
      continue;
    }
    std::size_t mark = out_.size();
    std::size_t breaks_before = breaks_ ? breaks_->size() : 0;
    if (pending && !out_.empty() && out_.back() != '\n') {
      // The break is recorded at the offset where the separator is about to go, because
      // fill_words() skips exactly one byte there. Its flag is true only before a Str, whose text
      // may need a line-start escape if the line is broken here.
      if (breaks_) breaks_->push_back({out_.size(), std::holds_alternative<ast::Str>(x.v)});
      out_ += pending_soft && breaks_ && wrap_ == brenk_core::WrapMode::Preserve ? '\n' : ' ';
    }
    pending = false;
    std::size_t before = out_.size();
    bool at_line_start = line && nothing;
    inline_node(x, after_space, nothing);
    if (out_.size() == before) {
      // The node wrote nothing, so its separator and recorded break are taken back and the space
      // becomes pending again: a word, a space, an empty node, a space and a word give one space,
      // not two.
      out_.resize(mark);
      if (breaks_) breaks_->resize(breaks_before);
      pending = mark != before;
      after_space = false;
      continue;
    }
    if (at_line_start) {
      std::size_t at = line_start_escape(std::string_view(out_).substr(before));
      if (at != std::string_view::npos) out_.insert(before + at, 1, '\\');
    }
    after_space = false;
    nothing = false;
  }
}

// `open` must end with its own `[`, as in `#emph[`, since only the closing bracket is added here.
void State::wrapped(const char* open, const ast::Inlines& xs) {
  out_ += open;
  inlines(xs);
  out_ += ']';
}

void State::inline_node(const ast::Inline& node, bool after_space, bool nothing) {
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
                   [&](const ast::Str& x) { escape_text(x.text, after_space, nothing); },
                   [&](const ast::Space&) { out_ += ' '; },
                   [&](const ast::SoftBreak&) { out_ += ' '; },
                   [&](const ast::LineBreak&) { out_ += " \\ "; },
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
                     // A link whose text equals its target gets no body, as Typst then shows the
                     // target itself.
                     if (common::plain_text_upto(x.content, x.target().url.size()) != x.target().url) {
                       out_ += '[';
                       inlines(x.content);
                       out_ += ']';
                     }
                   }); },
                   [&](const ast::Note& x) { unbroken([&] {
                     out_ += "#footnote[";
                     // Marks where the note's content begins; paragraphs leave a line feed at
                     // their end, and it is trimmed so that `]` closes on the last text line.
                     std::size_t start = out_.size();
                     blocks(x.content);
                     while (out_.size() > start && out_.back() == '\n') out_.pop_back();
                     out_ += ']';
                   }); },
                   [&](const ast::Span& x) { span(x, nothing); },
                   [&](const ast::Cite& x) { unbroken([&] { cite(x); }); },
                   [&](const ast::Image& x) {
                     // A bare image is a block of its own in Typst; the box keeps it in the line.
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

// Each citation of a group on its own, a space between them (Typst groups citations that only
// white space separates); a prefix goes before it as text, a locator becomes the supplement.
void State::cite(const ast::Cite& x) {
  bool first = true;
  for (const auto& c : x.citations()) {
    if (!first) out_ += ' ';
    first = false;
    if (!c.prefix.empty()) {
      inlines(c.prefix);
      out_ += ' ';
    }
    // The suffix of `[@key, p. 33]` is ", p. 33": the locator is what follows the comma.
    ast::Inlines supplement = c.suffix;
    while (!supplement.empty() && (supplement[0].is<ast::Space>() || supplement[0].is<ast::SoftBreak>()))
      supplement.erase(supplement.begin());
    if (!supplement.empty()) {
      // The comma may stand alone or begin a longer word: `,` is erased and `,x` becomes `x`. The
      // edit is made on a copy, as the tree is const. A suffix without a comma is kept.
      if (auto* s = supplement[0].get_if<ast::Str>(); s != nullptr && !s->text.empty() && s->text.str()[0] == ',') {
        std::string rest = s->text.str().substr(1);
        if (rest.empty()) supplement.erase(supplement.begin());
        else s->text = std::move(rest);
      }
    }
    // Drops the space after the comma, so `, p. 33` ends as `p. 33`.
    while (!supplement.empty() && (supplement[0].is<ast::Space>() || supplement[0].is<ast::SoftBreak>()))
      supplement.erase(supplement.begin());
    const char* form = c.mode == ast::CitationMode::SuppressAuthor ? "year"
                       : c.mode == ast::CitationMode::AuthorInText ? "prose"
                                                                    : nullptr;
    const bool plain = all_label_chars(c.id);
    // The `@key` shorthand is used only when there is no form, no supplement and a key made of
    // label characters; the rest needs a `#cite` call.
    if (plain && supplement.empty() && form == nullptr) {
      out_ += '@';
      out_ += c.id;
      continue;
    }
    out_ += "#cite(";
    if (plain) {
      out_ += '<';
      out_ += c.id;
      out_ += '>';
    } else {
      out_ += "label(\"";
      out_ += escape_string(c.id);
      out_ += "\")";
    }
    if (form != nullptr) {
      out_ += ", form: \"";
      out_ += form;
      out_ += '"';
    }
    if (!supplement.empty()) {
      out_ += ", supplement: [";
      inlines(supplement);
      out_ += ']';
    }
    out_ += ')';
  }
}

// Writes the call without a `#`, so it must be placed where Typst already reads code, as inside
// `#box(` or `#figure(`.
void State::image_call(const ast::Image& x) {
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

void State::span(const ast::Span& x, bool nothing) {
  const auto& classes = x.attr->classes;
  auto has = [&](std::string_view c) { return std::find(classes.begin(), classes.end(), c) != classes.end(); };
  // The first match wins: a span with both `mark` and `smallcaps` is only highlighted.
  const char* open = has("mark") ? "#highlight[" : has("underline") ? "#underline[" : has("smallcaps") ? "#smallcaps[" : nullptr;
  if (x.attr->id.empty()) {
    if (open) wrapped(open, x.content); else inlines(x.content);
    return;
  }
  // A label attaches to what stands before it. If the span opens its inlines and is empty, nothing
  // would, so a zero-width space (U+200B) is put there.
  if (nothing) out_ += "\xe2\x80\x8b";
  unbroken([&] {
    if (open) wrapped(open, x.content); else inlines(x.content);
  });
  out_ += label(x.attr->id);
}

void State::code_inline(std::string_view code) {
  std::size_t run = 0, best = 0;
  for (char c : code) {
    run = c == '`' ? run + 1 : 0;
    best = std::max(best, run);
  }
  // Typst has no escape inside single backticks, so code that contains a backtick goes into a
  // string argument instead, where only quotes and backslashes need escaping.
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

void State::math(bool display, std::string_view tex) {
  auto t = brenk_writers::math::to_typst_labeled(tex, display);
  if (t) {
    // The spaces inside the dollars are what makes Typst set the formula as display math: `$ x $`
    // against `$x$`.
    out_ += display ? "$ " : "$";
    out_ += t->first;
    out_ += display ? " $" : "$";
    if (t->second) out_ += *t->second;  // already a Typst label
    return;
  }
  std::string shown = display ? "$$" : "$";
  shown += tex;
  shown += display ? "$$" : "$";
  // Math that couldn't be converted is shown as its TeX source, dollars included. The flags passed
  // affect only a leading `(`, and this text starts with `$`.
  escape_text(shown, false, true);
}

}  // namespace brenk_writers::typst::detail
