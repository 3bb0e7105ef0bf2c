// Inlines as pieces for the line filler, with the dialect's syntax and HTML where it has none.
#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <vector>

#include "base/text/ascii.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/markdown/state.hpp"
#include "writers/markdown_common/markdown_common.hpp"
#include "writers/math/math.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;
namespace mc = markdown_common;
using common::html_attr::escape_attr;
using common::html_attr::escape_html_attr;
using common::html_attr::render_attr_tokens;

namespace {


// Writes a bare tag as one Text piece. The caller pushes the opening and the closing tag itself,
// with the content between them, so the two calls must name the same tag.
void tag_pieces(Pieces& out, std::string_view name, bool close) {
  std::string t = close ? "</" : "<";
  t += name;
  t += '>';
  out.push_back(Piece::text(std::move(t)));
}

// The name of an emoji as ":name:" holds it: letters, digits, "_", "+" and "-".
bool is_emoji_name(std::string_view name) {
  // An empty name would come out as "::", so it does not count as one. The cast below is needed
  // because isalnum is undefined for a negative char.
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '+' && c != '-') return false;
  return true;
}

// The result starts with its own blank, so it can be glued straight after the attribute before it;
// an empty title adds nothing at all, not even the blank.
std::string title_attr(std::string_view title) {
  if (title.empty()) return {};
  return " title=\"" + escape_html_attr(title) + "\"";
}

}  // namespace

// The run is walked with one node of lookahead, because how a node is written can depend on what
// follows it. The whole loop sits in a single guarded call and hands each node to
// inline_unguarded, while nested content comes back here through the methods that write
// containers.
void State::extend_pieces(const ast::Inlines& inlines, Pieces& out) {
  guarded([&] {
    for (std::size_t i = 0; i < inlines.size(); ++i) {
      const ast::Inline* node = &inlines[i];
      // "!" straight before the "[" of a link would read as the start of an image. For "Hi!" and a
      // link, "Hi" goes through escape_str and the "!" through escape_char on its own.
      if (auto* s = node->get_if<ast::Str>();
          s && !s->text.empty() && s->text.back() == '!' && i + 1 < inlines.size() &&
          inlines[i + 1].is<ast::Link>()) {
        std::string t = escape_str(std::string_view(s->text).substr(0, s->text.size() - 1));
        escape_char(t, '!');
        out.push_back(Piece::text(std::move(t)));
        continue;
      }
      // Emphases side by side ("*m**c*") read back as literal stars: a run of them of one kind
      // is written as one emphasis (math written as text gives such runs).
      if ((node->is<ast::Emph>() || node->is<ast::Strong>()) && i + 1 < inlines.size() &&
          inlines[i + 1].v.index() == node->v.index()) {
        const bool emph = node->is<ast::Emph>();
        // The contents are gathered as pointers, not copies, so they are good only while the
        // inlines live. Two adjacent Strong nodes with "a" and "b" become one "**ab**".
        std::vector<const ast::Inlines*> parts;
        std::size_t end = i;
        for (; end < inlines.size() && inlines[end].v.index() == node->v.index(); ++end)
          parts.push_back(emph ? &inlines[end].as<ast::Emph>().content : &inlines[end].as<ast::Strong>().content);
        if (emph) {
          // This must be asked before the delimiter is pushed, since the answer depends on the
          // last piece in out. The right-hand neighbour is the node after the whole run, or none
          // at the end.
          underscore_fits_ = underscore_fits(out, end < inlines.size() ? &inlines[end] : nullptr);
          emphasis(parts, out);
        } else {
          wrap_markup("**", parts, out);
        }
        // The loop's own increment then moves on to end: a run at positions 3 and 4 gives end 5, i
        // is set to 4, and the next node looked at is 5.
        i = end - 1;
        continue;
      }
      // An emphasis standing alone gets the same question with its direct neighbour. The answer
      // travels in underscore_fits_, which emphasis() reads and clears right after.
      if (node->is<ast::Emph>()) underscore_fits_ = underscore_fits(out, i + 1 < inlines.size() ? &inlines[i + 1] : nullptr);
      inline_unguarded(*node, out);
    }
  });
}

// Entry for a single node, without neighbours: the handling of "!" before a link and of adjacent
// emphases in extend_pieces does not apply here, and an Emph passed in is written without a fresh
// answer from underscore_fits().
void State::inline_pieces(const ast::Inline& x, Pieces& out) {
  guarded([&] { inline_unguarded(x, out); });
}

std::string State::inlines_oneline(const ast::Inlines& inlines) {
  // The ranges that link() records are positions in the vector it writes to, which is the local
  // one here. They would point at the wrong pieces if they mixed with those of the caller's
  // vector.
  RangesAside aside(protected_ranges);
  Pieces pieces;
  extend_pieces(inlines, pieces);
  std::string out;
  for (const Piece& p : pieces) {
    // A piece of any other kind, be it a space, a soft break or a line break, counts as one blank,
    // so no break piece can split a citation's prefix or suffix.
    if (p.kind == Piece::Kind::Text) out += p.content;
    else out += ' ';
  }
  return out;
}

// Wraps the single content in a one-element array, which lives on the stack: the span is valid
// only during the call.
void State::wrap_markup(std::string_view delimiter, const ast::Inlines& inlines, Pieces& out) {
  const ast::Inlines* one[] = {&inlines};
  wrap_markup(delimiter, one, out);
}

// Puts several contents between one pair of delimiters, in order and with nothing between them.
// Nothing is written when each part is empty, which includes a call with no parts.
void State::wrap_markup(std::string_view delimiter, std::span<const ast::Inlines* const> parts, Pieces& out) {
  // Delimiters around nothing read back as text, or as a rule ("****").
  if (std::all_of(parts.begin(), parts.end(), [](const ast::Inlines* p) { return p->empty(); })) return;
  out.push_back(Piece::text(delimiter));
  for (const ast::Inlines* p : parts) extend_pieces(*p, out);
  out.push_back(Piece::text(delimiter));
}

// Looks at one byte on each side: the last of the text already written and the first of the next
// Str. After "foo" the answer is no; after a space piece, or at the start or end of the inlines,
// that side counts as a boundary. A following node other than a Str also counts as one.
bool State::underscore_fits(const Pieces& out, const ast::Inline* next) {
  // "_" delimits an emphasis only at word boundaries.
  std::optional<char32_t> before, after;
  if (!out.empty() && out.back().kind == Piece::Kind::Text && !out.back().content.empty())
    before = static_cast<unsigned char>(out.back().content.back());
  if (next)
    if (auto* n = next->get_if<ast::Str>(); n && !n->text.empty()) after = static_cast<unsigned char>(n->text.front());
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as word characters without
  // being decoded, so accented letters, but also curly quotes, rule "_" out. Testing that first
  // also keeps isalnum within ASCII.
  auto word = [](std::optional<char32_t> c) { return c && (*c >= 0x80 || std::isalnum(static_cast<int>(*c))); };
  return !word(before) && !word(after);
}

// Chooses between "*" and "_" from the content, the text just written and the enclosing emphases.
// The parts must not be empty, as the first one is read, and the caller is expected to have set
// underscore_fits_ for this very position.
void State::emphasis(std::span<const ast::Inlines* const> parts, Pieces& out) {
  // "***" reads as strong around emphasis outside CommonMark, and "*a *b* c*" as two emphases
  // side by side: those take "_" where it fits.
  const ast::Inlines& first = *parts.front();
  bool strong_first = !commonmark && !first.empty() && first[0].is<ast::Strong>();
  // In CommonMark a "*" run glued to a "**" one reads as emphasis around strong ("***a***"):
  // an emphasis right after stars takes "_" where it fits.
  bool after_stars = commonmark && !out.empty() && out.back().kind == Piece::Kind::Text &&
                     out.back().content.ends_with('*');
  // star_emph_depth_ counts the emphases now open that were written with "*", so a value above
  // zero means this one sits inside such an emphasis.
  bool nested = (star_emph_depth_ > 0 || after_stars) && underscore_fits_;
  // The answer holds for one position only. It is cleared before the content is rendered, so that
  // an emphasis that comes without an answer of its own does not pick up an old one.
  underscore_fits_ = false;
  if (strong_first || nested) {
    // Inside "_" a "*" is distinct again, so the count restarts at zero and is put back
    // afterwards. Three nested emphases around "a" alternate and give "*_*a*_*".
    std::size_t saved = star_emph_depth_;
    star_emph_depth_ = 0;
    wrap_markup("_", parts, out);
    star_emph_depth_ = saved;
  } else {
    ++star_emph_depth_;
    wrap_markup("*", parts, out);
    --star_emph_depth_;
  }
}

// The closing bracket and the attribute block form one piece, so no line break can come between
// them and detach the attributes. The braces are written even for an empty body; the callers here
// pass an Attr that holds something.
void State::wrap_span(const ast::Attr& attr, const ast::Inlines& inlines, Pieces& out) {
  out.push_back(Piece::text("["));
  extend_pieces(inlines, out);
  out.push_back(Piece::text("]{" + attr_body(attr) + "}"));
}

// The plain image syntax has no place for an id, classes or attributes, so without link_attributes
// an image that carries some needs a tag. One with an empty Attr keeps the Markdown form.
bool State::image_renders_as_html(const ast::Attr& attr) const {
  if (on(Extension::link_attributes)) return false;
  return !attr.empty();
}

void State::image(const ast::Attr& attr, const ast::Inlines& description, const ast::Target& target,
                  Pieces& out) {
  if (image_renders_as_html(attr)) {
    // An alt attribute can hold only text, so the markup of the description is dropped here; the
    // Markdown form below keeps it.
    std::string alt = ast::to_plain_text(description);
    // An empty name in the list stands for an attribute not written.
    std::string_view title_name = target.title.empty() ? "" : "title", alt_name = alt.empty() ? "" : "alt";
    // The list holds the names this tag writes by itself, so that an attribute of the same name in
    // attr does not appear twice. With an empty title, "title" stays off the list.
    std::string html = "<img src=\"" + escape_html_attr(target.url) + "\"" + title_attr(target.title) +
                       render_attr_tokens(attr, escape_html_attr, {"src", title_name, alt_name});
    if (!alt.empty()) html += " alt=\"" + escape_html_attr(alt) + "\"";
    html += " />";
    out.push_back(Piece::text(std::move(html)));
    return;
  }
  out.push_back(Piece::text("!["));
  extend_pieces(description, out);
  // The destination and the attribute block go out together with the closing bracket: a break or
  // blank before "{" would part the attributes from the image.
  std::string tail = "](" + mc::destination(target) + ")";
  std::string body = attr_body(attr);
  if (!body.empty()) tail += "{" + body + "}";
  out.push_back(Piece::text(std::move(tail)));
}

// Tries the forms in a fixed order: a span inside an HTML anchor, an autolink, the bracket form,
// and last an HTML anchor for attributes the dialect has no syntax for.
void State::link(const ast::Link& l, Pieces& out) {
  const ast::Attr& attr = l.attr();
  // HTML anchors cannot nest, so a link inside one keeps its content and attributes on a span and
  // loses its target.
  if (in_html_link) {
    mc::push_html(out, "<span" + render_attr_tokens(attr, escape_html_attr) + ">", true);
    extend_pieces(l.content, out);
    out.push_back(Piece::text("</span>"));
    return;
  }
  if (attr.empty() || mc::is_autolink_class(attr)) {
    // When the content and the URL do not make an autolink, nothing has been written yet and the
    // forms below take over.
    if (auto a = mc::autolink(l.content, l.target().url)) {
      out.push_back(Piece::text(std::move(*a)));
      return;
    }
  }
  if (on(Extension::link_attributes) || attr.empty()) {
    out.push_back(Piece::text("["));
    extend_pieces(l.content, out);
    std::string tail = "](" + mc::destination(l.target()) + ")";
    std::string body = attr.empty() ? std::string() : attr_body(attr);
    if (!body.empty()) tail += "{" + body + "}";
    out.push_back(Piece::text(std::move(tail)));
    return;
  }
  // Taken before the opening tag, so that the range recorded at the end runs from the first piece
  // of the anchor up to, but not including, the position after "</a>".
  const std::size_t start = out.size();
  mc::push_html(out,
                "<a href=\"" + escape_html_attr(l.target().url) + "\"" +
                    render_attr_tokens(attr, escape_html_attr, {"href", l.target().title.empty() ? "" : "title"}) +
                    title_attr(l.target().title) + ">",
                true);
  // The flag can simply be set back to false: this point is reached only when it was false on
  // entry, since the first branch returns otherwise.
  in_html_link = true;
  extend_pieces(l.content, out);
  in_html_link = false;
  out.push_back(Piece::text("</a>"));
  // The filler never breaks a raw anchor across lines.
  protected_ranges.emplace_back(start, out.size());
}

namespace {

// A suffix follows its key after a blank, unless it starts with one or with a comma: the comma
// ends the key by itself, and a blank before it would come back as part of the suffix.
void append_suffix(std::string& out, std::string suffix) {
  if (suffix.empty()) return;
  // After "@doe" the suffix "p. 3" gives "@doe p. 3", while ", p. 3" gives "@doe, p. 3".
  if (suffix[0] != ',' && suffix[0] != ' ') out += ' ';
  out += suffix;
}

}  // namespace

// Builds one entry of a bracketed group, without the brackets, for example "see -@doe, p. 3". The
// "-" belongs directly before "@", after the prefix; the other modes add no mark.
std::string State::citation_in_brackets(const ast::Citation& c) {
  std::string out;
  std::string prefix = inlines_oneline(c.prefix);
  if (!prefix.empty()) out += prefix + " ";
  if (c.mode == ast::CitationMode::SuppressAuthor) out += '-';
  out += '@';
  out += c.id;
  append_suffix(out, inlines_oneline(c.suffix));
  return out;
}

void State::cite(const ast::Cite& c, Pieces& out) {
  if (!on(Extension::citations)) {
    // Without citation syntax the content stored with the citation stands in for it, as ordinary
    // inlines.
    extend_pieces(c.content, out);
    return;
  }
  // Only a lone AuthorInText citation stands without brackets. Other cases share one pair, split
  // by "; ", as in "[see @a; @b]".
  if (c.citations().size() == 1 && c.citations()[0].mode == ast::CitationMode::AuthorInText) {
    const ast::Citation& ct = c.citations()[0];
    std::string t;
    std::string prefix = inlines_oneline(ct.prefix);
    if (!prefix.empty()) t += prefix + " ";
    t += "@" + ct.id;
    append_suffix(t, inlines_oneline(ct.suffix));
    // The citation goes out as one Text piece, so the filler sees no space piece inside it at
    // which to break.
    out.push_back(Piece::text(std::move(t)));
    return;
  }
  std::string t = "[";
  for (std::size_t i = 0; i < c.citations().size(); ++i) {
    if (i) t += "; ";
    t += citation_in_brackets(c.citations()[i]);
  }
  t += ']';
  out.push_back(Piece::text(std::move(t)));
}

void State::math_fallback(std::string_view tex, bool display, Pieces& out) {
  // When the formula can be turned into inlines, they are written like other text and display
  // makes no difference here; it only selects the delimiters used below.
  if (auto ins = brenk_writers::math::to_inlines(tex)) {
    extend_pieces(*ins, out);
    return;
  }
  std::string_view t = brenk_base::ascii::trim(tex);
  std::string delim = display ? "$$" : "$";
  // Passing the source on as a Str sends it through escape_str like any other word. The trimmed
  // text " x " in display mode becomes "$$x$$" before escaping.
  inline_pieces(ast::Str{delim + std::string(t) + delim}, out);
}

// A dialect may have several math extensions on; the first match in this order wins. The TeX
// source goes into the delimiters unescaped.
void State::math(const ast::Math& m, Pieces& out) {
  bool display = m.math_type() == ast::MathType::DisplayMath;
  const std::string& tex = m.text();
  if (on(Extension::tex_math_gfm)) {
    // The display form holds its newlines inside a Text piece, so the fences stay on lines of
    // their own as far as this piece goes.
    out.push_back(Piece::text(display ? "``` math\n" + tex + "\n```" : "$`" + tex + "`$"));
    return;
  }
  if (on(Extension::tex_math_dollars)) {
    out.push_back(Piece::text(display ? "$$" + tex + "$$" : "$" + tex + "$"));
    return;
  }
  if (on(Extension::tex_math_single_backslash)) {
    out.push_back(Piece::text(display ? "\\[" + tex + "\\]" : "\\(" + tex + "\\)"));
    return;
  }
  if (on(Extension::tex_math_double_backslash)) {
    // Each backslash written is doubled in the C++ literal: this form gives two before the
    // bracket, the one above gives one.
    out.push_back(Piece::text(display ? "\\\\[" + tex + "\\\\]" : "\\\\(" + tex + "\\\\)"));
    return;
  }
  if (!display) {
    math_fallback(tex, false, out);
    return;
  }
  // The fallback is collected apart first, so that an empty result leaves no pair of line breaks
  // around nothing.
  Pieces inner;
  math_fallback(tex, true, inner);
  if (inner.empty()) return;
  out.push_back(Piece::line_break());
  std::move(inner.begin(), inner.end(), std::back_inserter(out));
  out.push_back(Piece::line_break());
}

void State::raw_inline(const ast::RawInline& r, Pieces& out) {
  // HTML the dialect reads back as HTML goes in as it is (as raw blocks do): a code span beside
  // other code would merge with it.
  if (is_html_raw_format(r.format()) && on(Extension::raw_html)) {
    out.push_back(Piece::text(r.text()));
    return;
  }
  // Code spans lose edge blanks on read-back, while raw TeX read back keeps the blank after a
  // command: TeX with edge blanks goes in as it is where the dialect reads raw TeX.
  bool tex = (r.format() == "latex" || r.format() == "tex") && on(Extension::raw_tex);
  // Tests for blanks only; a tab or newline at the edge does not count.
  bool edge_blank = !r.text().empty() && (r.text().front() == ' ' || r.text().back() == ' ');
  if (tex && (edge_blank || !on(Extension::raw_attribute))) {
    out.push_back(Piece::text(r.text()));
    return;
  }
  // The format is named after the code span, so a reader can pass the text on to that format
  // alone. Raw text of a format that no branch takes leaves no pieces.
  if (on(Extension::raw_attribute)) {
    out.push_back(Piece::text(mc::code_span(r.text()) + "{=" + r.format() + "}"));
    return;
  }
  // Raw HTML is written only where the dialect reads it back as HTML.
  if (is_html_raw_format(r.format()) && on(Extension::raw_html)) out.push_back(Piece::text(r.text()));
}

// Dispatches on the node type. std::visit needs a handler for each alternative of the variant, so
// a new inline type does not compile until it gets one here. Handlers call extend_pieces for
// nested content, so the neighbour rules hold at each level.
void State::inline_unguarded(const ast::Inline& x, Pieces& out) {
  std::visit(
      ast::overloaded{
          [&](const ast::Str& n) { out.push_back(Piece::text(escape_str(n.text))); },
          [&](const ast::Emph& n) {
            const ast::Inlines* one[] = {&n.content};
            emphasis(one, out);
          },
          [&](const ast::Strong& n) { wrap_markup("**", n.content, out); },
          [&](const ast::Strikeout& n) {
            if (on(Extension::strikeout)) return wrap_markup("~~", n.content, out);
            tag_pieces(out, "s", false);
            extend_pieces(n.content, out);
            tag_pieces(out, "s", true);
          },
          [&](const ast::Superscript& n) {
            if (on(Extension::superscript)) return wrap_markup("^", n.content, out);
            tag_pieces(out, "sup", false);
            extend_pieces(n.content, out);
            tag_pieces(out, "sup", true);
          },
          [&](const ast::Subscript& n) {
            if (on(Extension::subscript)) return wrap_markup("~", n.content, out);
            tag_pieces(out, "sub", false);
            extend_pieces(n.content, out);
            tag_pieces(out, "sub", true);
          },
          [&](const ast::Underline& n) {
            // Markdown has no underline mark, so a class on a bracketed span carries it where
            // spans exist, and a "u" tag elsewhere.
            if (on(Extension::bracketed_spans) || on(Extension::native_spans))
              return wrap_span(ast::Attr{"", {"underline"}, {}}, n.content, out);
            tag_pieces(out, "u", false);
            extend_pieces(n.content, out);
            tag_pieces(out, "u", true);
          },
          [&](const ast::SmallCaps& n) {
            if (on(Extension::bracketed_spans) || on(Extension::native_spans))
              return wrap_span(ast::Attr{"", {"smallcaps"}, {}}, n.content, out);
            out.push_back(Piece::text("<span class=\"smallcaps\">"));
            extend_pieces(n.content, out);
            out.push_back(Piece::text("</span>"));
          },
          [&](const ast::Quoted& n) {
            bool single = n.quote_type == ast::QuoteType::SingleQuote;
            // With smart on, straight quotes are enough, as the reader curls them again; without
            // it the curly characters themselves must be written.
            if (on(Extension::smart)) {
              std::string_view q = single ? "'" : "\"";
              out.push_back(Piece::text(q));
              extend_pieces(n.content, out);
              out.push_back(Piece::text(q));
            } else {
              out.push_back(Piece::text(single ? "\u2018" : "\u201C"));
              extend_pieces(n.content, out);
              out.push_back(Piece::text(single ? "\u2019" : "\u201D"));
            }
          },
          [&](const ast::Cite& n) { cite(n, out); },
          [&](const ast::Code& n) { out.push_back(Piece::text(mc::code_span(n.text()))); },
          [&](const ast::Space&) { out.push_back(Piece::space()); },
          [&](const ast::SoftBreak&) { out.push_back(Piece::soft_break()); },
          [&](const ast::LineBreak&) {
            // A hard break needs its mark at the end of the line: a backslash or two blanks. The
            // blanks go in as text, not as a space piece, directly before the break.
            out.push_back(Piece::text(commonmark || on(Extension::escaped_line_breaks) ? "\\" : "  "));
            out.push_back(Piece::line_break());
          },
          [&](const ast::Math& n) { math(n, out); },
          [&](const ast::RawInline& n) { raw_inline(n, out); },
          [&](const ast::Link& n) { link(n, out); },
          [&](const ast::Image& n) { image(n.attr(), n.content, n.target(), out); },
          [&](const ast::Note& n) { out.push_back(Piece::text(record_note(n.content))); },
          [&](const ast::Span& n) {
            const ast::Attr& attr = *n.attr;
            // A span without attributes has nothing to say in the output, so only its content is
            // written.
            if (attr.empty()) return extend_pieces(n.content, out);
            // An emoji the reader made from ":name:" is written as it was typed.
            if (on(Extension::emoji) && attr.id.empty() && attr.classes.size() == 1 &&
                attr.classes[0] == "emoji" && attr.attrs.size() == 1 && attr.attrs[0].first == "data-emoji" &&
                is_emoji_name(attr.attrs[0].second))
              return out.push_back(Piece::text(":" + attr.attrs[0].second + ":"));
            if (on(Extension::bracketed_spans) || on(Extension::native_spans))
              return wrap_span(attr, n.content, out);
            out.push_back(Piece::text("<span" + render_attr_tokens(attr, escape_attr) + ">"));
            extend_pieces(n.content, out);
            out.push_back(Piece::text("</span>"));
          },
      },
      x.v);
}

}  // namespace brenk_writers::markdown
