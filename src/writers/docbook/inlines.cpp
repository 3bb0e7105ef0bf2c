// DocBook inlines: every inline as fill pieces, and the line filling of paragraphs and titles.
#include <span>
#include <type_traits>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "base/saturating.hpp"
#include "writers/common/width.hpp"
#include "writers/docbook/renderer.hpp"
#include "writers/common/xml_name.hpp"
#include "writers/html/raw_xml.hpp"
#include "writers/math/math.hpp"

namespace brenk_writers::docbook {

namespace {

bool visible(const Pieces& pieces) {
  for (const auto& p : pieces)
    if (p.kind == Piece::Kind::Text && p.content.find_first_not_of(" \t\n") != std::string::npos)
      return true;
  return false;
}

// Raw inlines of this format are HTML (the format name compared without case).
bool is_html(std::string_view format) {
  std::string f(format);
  for (auto& c : f)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return f == "html" || f == "html5" || f == "html4";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Fills a paragraph as its pieces come, as fill_line() fills them once kept (no line breaks,
// no text holding line feeds, wrap auto or none): a word is written as soon as it starts, after
// a space that becomes a line feed when the word, once complete, does not fit. Anything else
// fails the fill, and what was written is dropped.
class StreamFill {
 public:
  // `line_prefix` is written after every line feed the fill makes (none by default).
  StreamFill(std::string& text, std::size_t width, std::string_view line_prefix = {})
      : text_(text), width_(width), line_prefix_(line_prefix) {}

  bool failed = false;

  void fail() { failed = true; }
  void push_back(Piece&& piece) {
    if (failed) return;
    switch (piece.kind) {
      case Piece::Kind::Text: {
        if (piece.content.empty()) return fail();
        start_word();
        const std::size_t at = text_.size();
        text_.append(piece.content);
        add_part(at);
        return;
      }
      case Piece::Kind::Space:
      case Piece::Kind::SoftBreak:
        space();
        return;
      case Piece::Kind::LineBreak:
        return fail();
    }
  }
  // A text piece: `raw` escaped straight onto the text.
  void push_escaped(std::string_view raw) {
    if (failed) return;
    start_word();
    const std::size_t at = text_.size();
    escaped_into(text_, raw);
    if (text_.size() == at) return fail();
    add_part(at);
  }
  // Ends the fill: the spaces skipped before the first word and where that word ends.
  std::size_t finish() {
    end_word();
    return leading_spaces_;
  }
  std::size_t first_word_end() const { return first_word_end_; }

 private:
  void start_word() {
    if (in_word_) return;
    in_word_ = true;
    seen_text_ = true;
    word_width_ = 0;
    separator_ = std::string::npos;
    if (space_pending_ && !line_empty_) {
      separator_ = text_.size();
      text_ += ' ';
    }
  }
  void add_part(std::size_t at) {
    const std::string_view part = std::string_view(text_).substr(at);
    if (part.find('\n') != std::string_view::npos) return fail();
    word_width_ = brenk_base::saturating_add(word_width_, common::width::measure(part));
  }
  void end_word() {
    if (!in_word_) return;
    in_word_ = false;
    if (separator_ != std::string::npos) {
      if (column_ != 0 &&
          brenk_base::saturating_add(column_, brenk_base::saturating_add(1, word_width_)) > width_) {
        text_[separator_] = '\n';
        if (!line_prefix_.empty()) text_.insert(separator_ + 1, line_prefix_);
        column_ = 0;
      } else {
        column_ = brenk_base::saturating_add(column_, 1);
      }
    }
    column_ = brenk_base::saturating_add(column_, word_width_);
    line_empty_ = false;
    if (first_word_end_ == std::string::npos) first_word_end_ = text_.size();
  }
  void space() {
    if (failed) return;
    if (!seen_text_) {
      ++leading_spaces_;  // skipped, as the filled line skips them
      return;
    }
    end_word();
    space_pending_ = true;
  }

  std::string& text_;
  std::size_t width_;
  std::string_view line_prefix_;
  std::size_t column_ = 0;
  std::size_t word_width_ = 0;
  std::size_t separator_ = std::string::npos;
  std::size_t first_word_end_ = std::string::npos;
  std::size_t leading_spaces_ = 0;
  bool line_empty_ = true;
  bool space_pending_ = false;
  bool in_word_ = false;
  bool seen_text_ = false;
};

template <class Out>
constexpr bool kStreamed = std::is_same_v<Out, StreamFill>;

void push_escaped(Pieces& out, std::string_view raw) {
  // Escaped straight into the piece: no string to build and move in.
  std::string& content = out.emplace_back(Piece{Piece::Kind::Text, {}}).content;
  content.reserve(raw.size());
  escaped_into(content, raw);
}

void push_escaped(StreamFill& out, std::string_view raw) { out.push_escaped(raw); }

// Inlines a streamed fill leaves to the pieces before doing anything: those that record an id,
// render blocks or convert formulas, so that giving up never leaves a trace.
bool leaves_to_pieces(const ast::Inline& node) {
  return std::visit(ast::overloaded{
      [](const ast::Note&) { return true; },
      [](const ast::Image&) { return true; },
      [](const ast::Math&) { return true; },
      [](const ast::RawInline&) { return true; },
      [](const ast::LineBreak&) { return true; },
      [](const ast::Link& l) { return !l.attr().id.empty() || l.target().url.rfind("mailto:", 0) == 0; },
      [](const ast::Span& s) { return !s.attr->id.empty(); },
      [](const auto&) { return false; },
  }, node.v);
}

}  // namespace

template <class Out>
void Renderer::wrap_inline(Out& out, std::string_view name, std::string_view attrs,
                           const ast::Inlines& inlines, std::size_t indent) {
  std::string open = "<";
  open += name;
  open += attrs;
  open += '>';
  out.push_back(Piece::text(std::move(open)));
  push_inlines(out, inlines, indent);
  std::string close = "</";
  close += name;
  close += '>';
  out.push_back(Piece::text(std::move(close)));
}

template <class Out>
void Renderer::push_inlines(Out& out, const ast::Inlines& inlines, std::size_t indent) {
  brenk_base::stack::grow([&] {
    std::vector<html::raw_xml::Piece> raw;
    bool content = false;
    for (const auto& node : inlines) {
      const auto* r = node.get_if<ast::RawInline>();
      if (r && is_html(r->format()) && !html::raw_xml::is_line_break(r->text())) {
        raw.push_back(html::raw_xml::Piece{r->text(), content});
        content = false;
      } else {
        content = true;
      }
    }
    if (raw.size() < 2) {
      for (const auto& node : inlines) push_inline(out, node, indent);
      return;
    }
    if constexpr (kStreamed<Out>) {
      out.fail();
      return;
    }
    // Tags opened and closed around other inlines are read together, so that what a pair
    // encloses (the text of a formula, not its annotation) is told apart.
    html::raw_xml::Options options;
    options.dialect = html::raw_xml::Dialect::Text;
    html::raw_xml::InlineRun run = html::raw_xml::inlines(raw, options);
    std::size_t k = 0;
    bool hidden = false;
    for (const auto& node : inlines) {
      const auto* r = node.get_if<ast::RawInline>();
      if (r && is_html(r->format()) && !html::raw_xml::is_line_break(r->text())) {
        if (!run.texts[k].empty()) out.push_back(Piece::text(std::move(run.texts[k])));
        hidden = run.hidden_after[k];
        ++k;
        continue;
      }
      if (!hidden) push_inline(out, node, indent);
    }
  });
}

Pieces Renderer::pieces(const ast::Inlines& inlines, std::size_t indent) {
  Pieces out;
  // Most inlines give one piece each; room for them up front spares the regrowth that moves
  // every piece.
  out.reserve(inlines.size() + 2);
  push_inlines(out, inlines, indent);
  return out;
}

template <class Out>
void Renderer::push_inline(Out& out, const ast::Inline& node, std::size_t n) {
  if constexpr (kStreamed<Out>) {
    if (out.failed) return;
    if (leaves_to_pieces(node)) return out.fail();
  }
  auto emphasis = [&](std::string_view role, const ast::Inlines& content) {
    std::string attrs;
    push_attribute(attrs, "role", role);
    wrap_inline(out, "emphasis", attrs, content, n);
  };
  std::visit(ast::overloaded{
      [&](const ast::Str& s) {
        if (!s.text.empty()) push_escaped(out, s.text);
      },
      [&](const ast::Emph& e) { wrap_inline(out, "emphasis", "", e.content, n); },
      [&](const ast::Strong& e) { emphasis("strong", e.content); },
      [&](const ast::Underline& e) { emphasis("underline", e.content); },
      [&](const ast::Strikeout& e) { emphasis("strikethrough", e.content); },
      [&](const ast::SmallCaps& e) { emphasis("smallcaps", e.content); },
      [&](const ast::Superscript& e) { wrap_inline(out, "superscript", "", e.content, n); },
      [&](const ast::Subscript& e) { wrap_inline(out, "subscript", "", e.content, n); },
      [&](const ast::Quoted& e) { wrap_inline(out, "quote", "", e.content, n); },
      [&](const ast::Cite& e) { push_inlines(out, e.content, n); },
      [&](const ast::Code& c) {
        std::string t = "<literal>";
        escaped_into(t, c.text());
        t += "</literal>";
        out.push_back(Piece::text(std::move(t)));
      },
      [&](const ast::Space&) { out.push_back(Piece::space()); },
      [&](const ast::SoftBreak&) { out.push_back(Piece::soft_break()); },
      [&](const ast::LineBreak&) { out.push_back(Piece::line_break()); },
      [&](const ast::Math& m) {
        if (auto inl = brenk_writers::math::to_inlines(m.text())) {
          push_inlines(out, *inl, n);
          return;
        }
        if (m.text().find_first_not_of(" \t\n\r\f\v") == std::string::npos) return;
        std::string_view delim = m.math_type() == ast::MathType::DisplayMath ? "$$" : "$";
        std::string t(delim);
        escaped_into(t, m.text());
        t += delim;
        out.push_back(Piece::text(std::move(t)));
      },
      [&](const ast::RawInline& r) {
        std::string f = lower(r.format());
        if (f == "docbook") {
          out.push_back(Piece::text(r.text()));
        } else if (is_html(r.format())) {
          // DocBook has no HTML elements: a line break stays one, any other markup leaves its
          // text (a tag that names no HTML element is that text itself).
          if (html::raw_xml::is_line_break(r.text())) {
            out.push_back(Piece::line_break());
            return;
          }
          html::raw_xml::Options options;
          options.dialect = html::raw_xml::Dialect::Text;
          std::string text = html::raw_xml::block(r.text(), options);
          if (!text.empty()) out.push_back(Piece::text(std::move(text)));
        }
      },
      [&](const ast::Link& l) {
        const std::string& url = l.target().url;
        if (url.rfind("mailto:", 0) == 0) {
          std::string_view address = std::string_view(url).substr(7);
          std::string email = "<email>";
          escaped_into(email, address);
          email += "</email>";
          if (l.content.size() == 1) {
            if (const auto* s = l.content.front().get_if<ast::Str>();
                s && percent_encoded(s->text) == address) {
              out.push_back(Piece::text(std::move(email)));
              return;
            }
          }
          Pieces text = pieces(l.content, n);
          bool any = visible(text);
          for (auto& p : text) out.push_back(std::move(p));
          if (any) out.push_back(Piece::space());
          out.push_back(Piece::text("(" + email + ")"));
          return;
        }
        std::string attrs;
        bool internal = !url.empty() && url.front() == '#';
        if (internal) {
          std::string target = identifier(std::string_view(url).substr(1));
          if (targets && targets->count(target) && !target.empty())
            push_pointer(attrs, "linkend", target);
          else {
            internal = false;
            push_pointer(attrs, "xlink:href", common::xml_name::encode_uri(url, false));
          }
        } else {
          push_pointer(attrs, "xlink:href", common::xml_name::encode_uri(url, false));
        }
        push_id(attrs, l.attr().id);
        push_role(attrs, l.attr().classes);
        wrap_inline(out, internal && l.content.empty() ? "xref" : "link", attrs, l.content, n);
      },
      [&](const ast::Image& img) {
        // The title has no place inside an image object of DocBook 5: it is not written.
        std::string object;
        object += image_data(img.attr(), img.target(), n + 4);
        std::string content = element(n + 2, "imageobject", "", object);
        if (!img.content.empty()) {
          std::string phrase(n + 4, ' ');
          phrase += "<phrase>";
          escaped_into(phrase, plain_text(img.content));
          phrase += "</phrase>";
          content += '\n';
          content += element(n + 2, "textobject", "", phrase);
        }
        out.push_back(Piece::text(dedent(element(n, "inlinemediaobject", "", content), n)));
      },
      [&](const ast::Note& note) {
        std::string content;
        {
          Depth reread(reread_depth);
          content = blocks(note.content, n + 2, !meta_, false);
        }
        std::string t = "<footnote>\n";
        if (!content.empty() && content.back() == '\n') content.pop_back();
        if (!content.empty()) {
          t += content;
          t += '\n';
        }
        t.append(n, ' ');
        t += "</footnote>";
        out.push_back(Piece::text(dedent(t, n)));
      },
      [&](const ast::Span& s) {
        if (!s.attr->id.empty()) {
          std::string attrs;
          push_id(attrs, s.attr->id);
          if (!attrs.empty()) out.push_back(Piece::text("<anchor" + attrs + " />"));
        }
        push_inlines(out, s.content, n);
      },
  }, node.v);
}

void Renderer::fill_line(std::string& out, const Piece* begin, const Piece* end, std::size_t indent,
                         bool first) {
  std::size_t k = 0;
  while (begin != end && (begin->kind == Piece::Kind::Space || begin->kind == Piece::Kind::SoftBreak)) {
    ++begin;
    ++k;
  }
  bool wrap_auto = wrap_ == brenk_core::WrapMode::Auto;
  std::size_t width = common::fill::kUnlimited;
  if (wrap_auto) width = width_ > indent + 1 ? width_ - indent : 1;
  std::size_t start = first && indent == 0 ? first_line_offset_ : 0;
  // The sink only appends, so the line is filled in place after what is already written.
  const std::size_t at = out.size();
  common::fill::LineSink sink(out);
  common::fill::fill_pieces(std::span<const Piece>(begin, end), sink, width, start,
                            wrap_ == brenk_core::WrapMode::Preserve, false);
  if (first && k > 0 && wrap_ != brenk_core::WrapMode::None) {
    std::string word;
    for (const Piece* p = begin; p != end && p->kind == Piece::Kind::Text; ++p) word += p->content;
    auto nl = word.find('\n');
    if (nl != std::string::npos) word.resize(nl);
    if (common::width::measure(word) + 1 > width_) out.insert(at, 1, '\n');
  }
}

std::string Renderer::laid_out(const Pieces& pieces, std::size_t indent, bool first) {
  std::string out;
  const Piece* start = pieces.data();
  const Piece* stop = pieces.data() + pieces.size();
  bool first_segment = true;
  for (const Piece* p = start;; ++p) {
    if (p == stop || p->kind == Piece::Kind::LineBreak) {
      if (!first_segment) out += '\n';
      fill_line(out, start, p, indent, first && first_segment);
      first_segment = false;
      if (p == stop) break;
      start = p + 1;
    }
  }
  return out;
}

bool Renderer::streamed(std::string& text, const ast::Inlines& inlines, std::size_t indent) {
  if (wrap_ == brenk_core::WrapMode::Preserve || indent == 0) return false;
  std::size_t width = common::fill::kUnlimited;
  if (wrap_ == brenk_core::WrapMode::Auto) width = width_ > indent + 1 ? width_ - indent : 1;
  const std::size_t at = text.size();
  StreamFill fill(text, width);
  push_inlines(fill, inlines, indent);
  const std::size_t leading_spaces = fill.finish();
  if (fill.failed) {
    text.resize(at);
    return false;
  }
  // A first word too wide for the line after skipped spaces goes to a line of its own.
  if (leading_spaces > 0 && wrap_ != brenk_core::WrapMode::None) {
    const std::size_t end = fill.first_word_end() == std::string::npos ? at : fill.first_word_end();
    if (common::width::measure(std::string_view(text).substr(at, end - at)) + 1 > width_) text.insert(at, 1, '\n');
  }
  return true;
}

bool Renderer::streamed_para_into(std::string& out, const ast::Inlines& inlines, std::size_t indent) {
  const std::size_t text_indent = indent + 2;
  if (wrap_ == brenk_core::WrapMode::Preserve) return false;
  std::size_t width = common::fill::kUnlimited;
  if (wrap_ == brenk_core::WrapMode::Auto) width = width_ > text_indent + 1 ? width_ - text_indent : 1;
  const std::size_t at = out.size();
  out.append(indent, ' ');
  out += "<para>\n";
  const std::size_t body = out.size();
  const std::string prefix(text_indent, ' ');
  out += prefix;
  const std::size_t text_at = out.size();
  StreamFill fill(out, width, prefix);
  push_inlines(fill, inlines, text_indent);
  const std::size_t leading_spaces = fill.finish();
  if (fill.failed) {
    out.resize(at);
    return false;
  }
  if (spent()) {
    // The element is not written once the budget is spent, as indented_element_into() does.
    out.resize(at);
    return true;
  }
  if (out.size() == text_at) {
    out.resize(body);
  } else {
    // A first word too wide for the line after skipped spaces goes to a line of its own: the
    // text then starts with a line feed, and its first (empty) line takes no prefix.
    if (leading_spaces > 0 && wrap_ != brenk_core::WrapMode::None) {
      const std::size_t end = fill.first_word_end() == std::string::npos ? text_at : fill.first_word_end();
      if (common::width::measure(std::string_view(out).substr(text_at, end - text_at)) + 1 > width_)
        out.insert(body, 1, '\n');
    }
    out += '\n';
  }
  out.append(indent, ' ');
  out += "</para>";
  return true;
}

namespace {

// A bound of the bytes a paragraph of these inlines takes at this text indent, for inlines that
// record no id, render no blocks and convert nothing: text (escaped, every byte counted as if
// it began an indented line), spaces (each a possible line end), code, plain markup, and links
// and spans without ids; nullopt for anything else.
std::optional<std::size_t> paragraph_bound(const ast::Inlines& inlines, std::size_t indent) {
  using brenk_base::saturating_add;
  using brenk_base::saturating_mul;
  const std::size_t per_byte = saturating_add(indent, 16);
  std::optional<std::size_t> total = std::size_t{0};
  auto add = [&](std::size_t n) { total = saturating_add(*total, n); };
  auto inner = [&](const ast::Inlines& content) {
    if (!total) return;
    if (auto n = paragraph_bound(content, indent)) add(*n);
    else total.reset();
  };
  brenk_base::stack::grow([&] {
    for (const auto& node : inlines) {
      if (!total) return;
      std::visit(ast::overloaded{
          [&](const ast::Str& s) { add(saturating_mul(per_byte, s.text.size())); },
          [&](const ast::Space&) { add(saturating_add(indent, 8)); },
          [&](const ast::SoftBreak&) { add(saturating_add(indent, 8)); },
          [&](const ast::Code& c) { add(saturating_add(32, saturating_mul(per_byte, c.text().size()))); },
          [&](const ast::Link& l) {
            const ast::Attr& attr = l.attr();
            const std::string& url = l.target().url;
            if (!attr.id.empty() || url.rfind("mailto:", 0) == 0) {
              total.reset();
              return;
            }
            std::size_t attrs = url.size();
            for (const auto& c : attr.classes) attrs = saturating_add(attrs, saturating_add(c.size(), 1));
            add(saturating_add(128, saturating_mul(12, attrs)));
            inner(l.content);
          },
          [&](const ast::Span& s) {
            if (!s.attr->id.empty()) {
              total.reset();
              return;
            }
            inner(s.content);
          },
          [&](const ast::Cite& c) { inner(c.content); },
          [&](const ast::Emph& e) { add(64); inner(e.content); },
          [&](const ast::Strong& e) { add(64); inner(e.content); },
          [&](const ast::Underline& e) { add(64); inner(e.content); },
          [&](const ast::Strikeout& e) { add(64); inner(e.content); },
          [&](const ast::SmallCaps& e) { add(64); inner(e.content); },
          [&](const ast::Superscript& e) { add(64); inner(e.content); },
          [&](const ast::Subscript& e) { add(64); inner(e.content); },
          [&](const ast::Quoted& e) { add(64); inner(e.content); },
          [&](const auto&) { total.reset(); },
      }, node.v);
    }
  });
  return total;
}

}  // namespace

bool Renderer::left_out_paragraph(std::string& out, const ast::Inlines& inlines, std::size_t indent) {
  if (!ids_only || reread_depth > 0) return false;
  const std::size_t text_indent = indent + 2;
  std::optional<std::size_t> bound = paragraph_bound(inlines, text_indent);
  if (!bound) return false;
  // The tags and the line ends around the text, then the same bytes once for every block list
  // that holds the paragraph: each charges what its blocks took.
  const std::size_t whole = brenk_base::saturating_add(*bound, brenk_base::saturating_add(2 * indent, 64));
  brenk_base::budget::charge(brenk_base::saturating_mul(whole, range_depth));
  // The tags keep the paragraph from reading as empty to the blocks around it.
  out.append(indent, ' ');
  out += "<para></para>";
  return true;
}

bool Renderer::left_out_title(std::string& title, const ast::Inlines& inlines, std::size_t indent) {
  if (!ids_only || reread_depth > 0) return false;
  std::optional<std::size_t> bound = paragraph_bound(inlines, indent);
  if (!bound) return false;
  const std::size_t whole = brenk_base::saturating_add(*bound, brenk_base::saturating_add(2 * indent, 64));
  brenk_base::budget::charge(brenk_base::saturating_mul(whole, range_depth));
  title.assign(indent, ' ');
  title += "<title></title>";
  return true;
}

bool Renderer::title_ahead(std::string& title, std::size_t& charge, const ast::Inlines& inlines,
                           std::size_t indent) {
  std::optional<std::size_t> bound = paragraph_bound(inlines, indent);
  if (!bound) return false;
  charge = 0;
  if (ids_only && reread_depth == 0) {
    const std::size_t whole = brenk_base::saturating_add(*bound, brenk_base::saturating_add(2 * indent, 64));
    charge = brenk_base::saturating_mul(whole, range_depth);
    title.assign(indent, ' ');
    title += "<title></title>";
  } else {
    title = inline_element(inlines, indent);
  }
  return true;
}

std::string Renderer::filled(const ast::Inlines& inlines, std::size_t indent, bool first) {
  // A first block's text is filled as its pieces come where that gives the same lines.
  std::string text;
  if (!first || !streamed(text, inlines, indent)) text = laid_out(pieces(inlines, indent), indent, first);
  if (text.empty()) return text;
  return indented(text, indent);
}

std::string Renderer::enclosed_pieces(std::string_view open, Pieces pieces, std::string_view close,
                                      std::size_t indent) {
  pieces.insert(pieces.begin(), Piece::text(open));
  pieces.push_back(Piece::text(close));
  return indented(laid_out(pieces, indent, false), indent);
}

std::string Renderer::inline_element(const ast::Inlines& inlines, std::size_t indent) {
  return enclosed_pieces("<title>", pieces(inlines, indent), "</title>", indent);
}

}  // namespace brenk_writers::docbook
