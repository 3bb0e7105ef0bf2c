// Inlines: escaping, emphasis, roles, links, images, footnotes and spans as fill pieces.
#include "base/stack/segment.hpp"
#include "writers/common/plain_text.hpp"
#include "writers/common/raw.hpp"
#include "writers/common/uri.hpp"
#include "writers/asciidoc/state.hpp"

namespace brenk_writers::asciidoc {

using namespace helpers;

namespace {

// The loop tests single bytes. U+00A0 and U+3000 take several bytes in UTF-8, so they are searched
// for as whole sequences after it.
bool has_white(std::string_view s) {
  for (char c : s)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return true;
  return s.find("\u00a0") != std::string_view::npos || s.find("\u3000") != std::string_view::npos;
}

// Puts `open` before the first and `close` after the last text piece of out[start..].
void wrap_from(Pieces& out, std::size_t start, std::string_view open, std::string_view close) {
  // out.size() stands for "no text piece found", since it can never be a valid index.
  std::size_t first = out.size(), last = out.size();
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i].kind == Piece::Kind::Text) {
      first = i;
      break;
    }
  // Content that is empty or holds only spaces and breaks has no piece to carry the marks. Its
  // pieces are dropped and both marks go out as one text: "_" and "_" give "__".
  if (first == out.size()) {
    out.resize(start);
    out.push_back(Piece::text(std::string(open) + std::string(close)));
    return;
  }
  // The test runs before the decrement, so the scan reaches `first` itself. That piece is text, so
  // `last` always ends up a valid index.
  for (std::size_t i = out.size(); i-- > first;)
    if (out[i].kind == Piece::Kind::Text) {
      last = i;
      break;
    }
  // With a single text piece both indexes are equal and it takes both marks: "word" becomes
  // "_word_". Spaces before the first or after the last text piece stay outside the marks.
  out[first].content.insert(0, open);
  out[last].content += close;
}

}  // namespace

// Each inline is rendered with its neighbours in the same list, null at either end. Emphasis needs
// them to choose its delimiter.
Pieces State::pieces(const ast::Inlines& inlines) {
  Pieces out;
  for (std::size_t i = 0; i < inlines.size(); ++i)
    inline_(inlines[i], i ? &inlines[i - 1] : nullptr, i + 1 < inlines.size() ? &inlines[i + 1] : nullptr, out);
  return out;
}

// The size of `out` is taken before rendering, so only pieces appended here get the marks and
// earlier siblings stay untouched. Inner inlines wrap first: strong inside emphasis gives "*a*",
// then "_*a*_". The marks are added after the text was escaped, so they stay markup.
void State::wrapped(const ast::Inlines& inlines, std::string_view open, std::string_view close, Pieces& out) {
  std::size_t start = out.size();
  for (std::size_t i = 0; i < inlines.size(); ++i)
    inline_(inlines[i], i ? &inlines[i - 1] : nullptr, i + 1 < inlines.size() ? &inlines[i + 1] : nullptr, out);
  wrap_from(out, start, open, close);
}

// Renders into a separate piece list and fills it with kUnlimited as the width. Superscripts,
// subscripts and footnotes use this to hand the outer fill one single text piece, marks included.
std::string State::inline_string(const ast::Inlines& inlines) {
  Pieces p = pieces(inlines);
  std::string out;
  common::fill::LineSink sink(out);
  common::fill::fill_pieces(p, sink, common::fill::kUnlimited, 0, false, false);
  return out;
}

// Appends the pieces of one inline to `out`. Containers come back here through wrapped, pieces or
// inline_string, so recursion is as deep as the document's nesting, and each level runs inside
// stack::grow.
void State::inline_(const ast::Inline& in, const ast::Inline* previous, const ast::Inline* next, Pieces& out) {
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Str& s) { out.push_back(Piece::text(escape_text(s.text))); },
            [&](const ast::Emph& x) {
              // AsciiDoc honours a single "_" only at word boundaries, while "__" also works
              // inside a word. One neighbour that closes a boundary is enough to double both
              // marks.
              bool un = closes_left_boundary(previous) || closes_right_boundary(next);
              wrapped(x.content, un ? "__" : "_", un ? "__" : "_", out);
            },
            [&](const ast::Strong& x) {
              bool un = closes_left_boundary(previous) || closes_right_boundary(next);
              wrapped(x.content, un ? "**" : "*", un ? "**" : "*", out);
            },
            [&](const ast::Underline& x) { wrapped(x.content, "[.underline]#", "#", out); },
            [&](const ast::Strikeout& x) { wrapped(x.content, "[line-through]#", "#", out); },
            [&](const ast::SmallCaps& x) { wrapped(x.content, "[smallcaps]#", "#", out); },
            [&](const ast::Superscript& x) { out.push_back(Piece::text("^" + inline_string(x.content) + "^")); },
            [&](const ast::Subscript& x) { out.push_back(Piece::text("~" + inline_string(x.content) + "~")); },
            [&](const ast::Quoted& x) {
              auto [open, close] = quote_glyphs(x.quote_type);
              wrapped(x.content, open, close, out);
            },
            [&](const ast::Cite& x) {
              for (std::size_t i = 0; i < x.content.size(); ++i)
                inline_(x.content[i], i ? &x.content[i - 1] : nullptr,
                        i + 1 < x.content.size() ? &x.content[i + 1] : nullptr, out);
            },
            [&](const ast::Code& c) { out.push_back(Piece::text("`" + escape_text(c.text()) + "`")); },
            [&](const ast::Space&) { out.push_back(Piece::space()); },
            [&](const ast::SoftBreak&) { out.push_back(Piece::soft_break()); },
            [&](const ast::LineBreak&) {
              // AsciiDoc reads " +" at the end of a line as a hard break, so the mark has to come
              // before the line break piece.
              out.push_back(Piece::text(" +"));
              out.push_back(Piece::line_break());
            },
            [&](const ast::Math& m) { out.push_back(Piece::text("latexmath:[" + m.text() + "]")); },
            [&](const ast::RawInline& r) {
              if (auto t = common::raw_passthrough(r.format(), r.text(), "asciidoc", common::RawTrim::OneNewline))
                out.push_back(Piece::text(*t));
            },
            [&](const ast::Link& l) {
              const std::string& url = l.target().url;
              // The text before the first colon counts as a scheme only if is_uri_scheme accepts
              // it; otherwise `scheme` stays empty and has_scheme false.
              auto colon = url.find(':');
              std::string_view scheme;
              bool has_scheme = false;
              if (colon != std::string::npos && common::uri::is_uri_scheme(std::string_view(url).substr(0, colon))) {
                scheme = std::string_view(url).substr(0, colon);
                has_scheme = true;
              }
              std::string label = common::plain_text_upto(l.content, url.size());
              // A label that merely repeats the URL is written as the bare URL. White space would
              // end such a URL early, and mailto links always take the macro form below.
              if (common::uri::label_matches_url(label, url) && !has_white(url) && scheme != "mailto") {
                out.push_back(Piece::text(escape_url(url)));
                return;
              }
              std::string opener;
              if (!(has_scheme && is_autolink_scheme(scheme))) opener = "link:";
              // A reference within the document names the anchor as the anchor was written.
              opener += url.size() > 1 && url[0] == '#' ? "#" + anchor_id(std::string_view(url).substr(1)) : escape_url(url);
              opener += "[";
              // A label without text pieces still gives a complete macro, because wrapped then
              // joins the opener and "]".
              wrapped(l.content, opener, "]", out);
            },
            [&](const ast::Image& im) {
              // The description is an attribute value: plain text, never inline markup.
              out.push_back(Piece::text("image:" + escape_url(im.target().url) + "[" +
                                        image_args(im.attr(), im.target(), ast::to_plain_text(im.content)) + "]"));
            },
            [&](const ast::Note& n) {
              // Stays null unless the note is exactly one Plain or Para. An empty note or one with
              // two paragraphs therefore gets the placeholder text.
              const ast::Inlines* inl = nullptr;
              if (n.content.size() == 1) {
                if (const auto* p = n.content[0].get_if<ast::Plain>()) inl = &p->content;
                if (const auto* p = n.content[0].get_if<ast::Para>()) inl = &p->content;
              }
              if (inl)
                out.push_back(Piece::text("footnote:[" + inline_string(*inl) + "]"));
              else
                out.push_back(Piece::text("[multiblock footnote omitted]"));
            },
            [&](const ast::Span& s) {
              // Without a role the span leaves no mark and its content goes straight into `out`.
              if (auto role = span_role(*s.attr)) {
                wrapped(s.content, "[" + *role + "]#", "#", out);
              } else {
                for (std::size_t i = 0; i < s.content.size(); ++i)
                  inline_(s.content[i], i ? &s.content[i - 1] : nullptr,
                          i + 1 < s.content.size() ? &s.content[i + 1] : nullptr, out);
              }
            },
        },
        in.v);
  });
}

}  // namespace brenk_writers::asciidoc
