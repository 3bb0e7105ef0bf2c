// One block of the document as Markdown for the dialect.
#include <algorithm>

#include "writers/common/html_attr.hpp"
#include "writers/html/html.hpp"
#include "writers/markdown/helpers.hpp"
#include "writers/markdown/state.hpp"
#include "writers/markdown_common/markdown_common.hpp"
#include "base/text/ascii.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;
namespace mc = markdown_common;

namespace {

// Widths are unsigned, so the subtraction stops at zero: a quote laid out at width 1 asks for
// less(1, 2) and gets 0, where a plain w - n would wrap round to a huge width.
std::size_t less(std::size_t w, std::size_t n) { return w > n ? w - n : 0; }

std::string_view drop_one_newline(std::string_view s) {
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

// Two line feeds in a row would end an HTML block: the second becomes a reference.
std::string collapse_html_block(std::string html) {
  std::string out;
  out.reserve(html.size());
  // Line feeds are taken in pairs, so no two are left side by side: "a\n\n\nb" becomes
  // "a\n&#10;\nb". A final pair keeps its reference, and a single final line feed is cut after the
  // loop.
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '\n' && i + 1 < html.size() && html[i + 1] == '\n') {
      out += "\n&#10;";
      ++i;
    } else {
      out += html[i];
    }
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Whether read-back takes the whole text as one HTML block although it holds blank lines: a
// comment, processing instruction, declaration, CDATA section or script, pre, style or
// textarea element runs to its end marker, and that marker first stands on the last line.
bool html_block_spans_blank_lines(std::string_view text) {
  std::string_view body = drop_one_newline(text);
  // Twelve bytes are enough to tell the tags apart: the longest opening, "<textarea", has nine,
  // and the byte after it decides.
  std::string lower = brenk_base::ascii::lower(body.substr(0, 12));
  std::string_view end;
  bool any_case = false;
  for (std::string_view tag : {"script", "pre", "style", "textarea"}) {
    std::string open = "<" + std::string(tag);
    // The byte after the name must end it, so "<preview>" does not count as "<pre". The size test
    // comes first because that byte is read by index.
    if (lower.starts_with(open) && lower.size() > open.size() &&
        (lower[open.size()] == ' ' || lower[open.size()] == '>' || lower[open.size()] == '\t' ||
         lower[open.size()] == '\n')) {
      end = tag == "script" ? "</script>" : tag == "pre" ? "</pre>" : tag == "style" ? "</style>" : "</textarea>";
      any_case = true;
    }
  }
  if (end.empty()) {
    if (body.starts_with("<!--")) end = "-->";
    else if (body.starts_with("<?")) end = "?>";
    else if (body.starts_with("<![CDATA[")) end = "]]>";
    else if (body.size() > 2 && body.starts_with("<!") && ((body[2] | 0x20) >= 'a' && (body[2] | 0x20) <= 'z')) end = ">";
    else return false;
  }
  // The four element names match in any case, so their end tags are looked for in lowered text.
  // The other end markers are compared as they stand.
  std::string hay = any_case ? brenk_base::ascii::lower(body) : std::string(body);
  // The search begins behind the opener of a comment or processing instruction, so that in "<?>"
  // the question mark of the opener is not taken as part of "?>".
  std::size_t from = body.starts_with("<!--") ? 4 : body.starts_with("<?") ? 2 : 0;
  std::size_t at = hay.find(end, from);
  if (at == std::string::npos) return false;
  // A line feed behind the marker means that text follows the block, which blank lines could then
  // split. The text's own final line feed was dropped above and does not count here.
  return hay.find('\n', at) == std::string::npos;
}

}  // namespace

// For blocks that the dialect's own syntax cannot hold. The HTML renderer takes a list, hence the
// list of one, and its output is collapsed so that a blank line inside does not end the HTML block
// early.
std::string State::html_fallback(const ast::Block& b) {
  ast::Blocks one;
  one.push_back(b);
  return collapse_html_block(
      html::render_with_flavor(one, html::HtmlFlavor::Html5, wrap, 72, false, nullptr));
}

// Lays the inlines out as a line that begins in the source without a prefix. The guard works on
// pieces and may glue a word to the one before it, so it has to run before they are joined. Each
// piece that is not text, breaks included, becomes one space.
std::string State::line_at_start(const ast::Inlines& inlines) {
  RangesAside aside(protected_ranges);
  Pieces pieces;
  extend_pieces(inlines, pieces);
  guard_block_starts(pieces);
  std::string out;
  for (const Piece& p : pieces) {
    if (p.kind == Piece::Kind::Text) out += p.content;
    else out += ' ';
  }
  return out;
}

namespace {

std::string header(State& st, const ast::Header& h) {
  // Markdown has six heading levels: level 9 is written with six hashes, level 0 with one.
  std::int64_t level = std::clamp<std::int64_t>(h.level, 1, 6);
  std::string marker(static_cast<std::size_t>(level), '#');
  std::string text = st.inlines_oneline(h.content);
  const ast::Attr& attr = *h.attr;
  // An identifier that the reader would make again from the heading text is left out, which keeps
  // plain headings free of attributes.
  bool implicit = helpers::header_attr_implicit(
      attr, h.content, st.on(Extension::auto_identifiers) || st.on(Extension::gfm_auto_identifiers),
      st.on(Extension::gfm_auto_identifiers));
  std::string suffix;
  // With both extensions on, the bracket form wins. It holds the identifier alone, while the
  // braces take the whole attribute set.
  if (st.on(Extension::mmd_header_identifiers)) {
    if (!implicit) suffix = " [" + attr.id + "]";
  } else if (st.on(Extension::header_attributes) && !implicit) {
    suffix = " " + attr_braces(attr);
  }
  if (!text.empty()) return marker + " " + text + suffix;
  std::string out = marker + suffix;
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

std::string code_block(State& st, const ast::CodeBlock& cb, bool fence_always = false) {
  // The text is kept whole: read-back gives a fenced block's text without the line end before
  // the closing fence, so a final line feed of the text would otherwise be lost.
  std::string_view code = cb.text;
  const ast::Attr& attr = *cb.attr;
  // Without a fence syntax the code is indented whatever its edges and attributes are. fenced_code
  // tests the same two extensions before it calls here, so a caller asking for a fence does not
  // end up in this branch.
  if (!st.on(Extension::fenced_code_blocks) && !st.on(Extension::backtick_code_blocks))
    return mc::indent_code(code);
  // Indented code cannot begin or end with an empty line, nor be empty: those take a fence.
  bool indentable = !fence_always && !code.empty() && code.front() != '\n' && code.back() != '\n';
  std::string info;
  if (st.on(Extension::fenced_code_attributes)) {
    // The result is empty just when the block has no attributes at all. Such a block is indented
    // if it can be, and otherwise gets a fence with nothing behind it.
    auto ext = helpers::extended_code_info(attr);
    if (!ext && indentable) return mc::indent_code(code);
    if (ext) info = std::move(*ext);
  } else if (!attr.classes.empty() && !attr.classes[0].empty() &&
             attr.classes[0].find_first_of(" \t\n\r`") == std::string::npos) {
    // Without fenced_code_attributes the info string is the first class, and the other attributes
    // are dropped. If that class is empty or holds a blank or backtick, the block still gets a
    // fence, but a bare one.
    info = " " + attr.classes[0];
  } else if (attr.empty() && indentable) {
    return mc::indent_code(code);
  }
  // Backticks win when both fence syntaxes are on; tildes are for dialects with fenced_code_blocks
  // alone.
  char c = st.on(Extension::backtick_code_blocks) ? '`' : '~';
  std::string fence(helpers::fence_run_len(code, c), c);
  std::string out = fence + info + "\n";
  // The added line feed ends the last line of code: the text "a\n" stands as "a" and an empty line
  // between the fences. Empty code adds no line, so the fences follow each other directly.
  if (!code.empty()) {
    out.append(code);
    out += '\n';
  }
  return out + fence;
}

std::string raw_block(State& st, const ast::RawBlock& rb) {
  std::string_view body = drop_one_newline(rb.text());
  // The whole text is passed here, not `body`, since collapsing cuts the final line feed itself.
  // Text that runs to its own end marker skips this step and keeps its blank lines as they are.
  if (is_html_raw_format(rb.format()) && st.on(Extension::raw_html) && st.html_blocks_whole &&
      !html_block_spans_blank_lines(rb.text()))
    return collapse_html_block(std::string(rb.text()));
  if ((is_html_raw_format(rb.format()) && st.on(Extension::raw_html)) ||
      ((rb.format() == "latex" || rb.format() == "tex") && st.on(Extension::raw_tex)))
    return std::string(body);
  // Raw text the dialect cannot take directly, HTML without raw_html among it, keeps its format
  // name on a fence. Without raw_attribute as well, the block gives an empty string and drops out
  // of the output.
  if (st.on(Extension::raw_attribute)) {
    std::string fence(helpers::fence_run_len(body, '`'), '`');
    std::string out = fence + "{=" + rb.format() + "}\n";
    if (!body.empty()) {
      out.append(body);
      out += '\n';
    }
    return out + fence;
  }
  return {};
}

std::string div(State& st, const ast::Div& d, std::size_t w) {
  std::string content = st.blocks_to_string(d.content, w);
  const ast::Attr& attr = *d.attr;
  // A fence with an empty attribute block reads back with "{}" as a class; where HTML divs
  // read back as divs, an attribute-less div takes that form.
  bool html_div = attr.empty() && st.on(Extension::native_divs);
  if (st.on(Extension::fenced_divs) && !html_div) {
    // The content has to be rendered first, because the fence must be longer than the colon runs
    // in it: a div fenced with three colons gets an outer fence of four.
    std::string fence(helpers::colon_fence_len(content), ':');
    std::string out = fence + helpers::div_opener(attr, st.commonmark) + "\n";
    if (!content.empty()) out += content + "\n";
    return out + fence;
  }
  if (st.on(Extension::native_divs) || st.on(Extension::markdown_in_html_blocks) || st.commonmark ||
      st.on(Extension::markdown_attribute)) {
    std::string out = "<div" + common::html_attr::render_attr_tokens(attr, common::html_attr::escape_attr);
    if (st.on(Extension::markdown_attribute)) out += " data-markdown=\"1\"";
    // The blank lines end the HTML block opened by the tag, so that the content between the tags
    // is read as Markdown and not as raw HTML.
    return out + ">\n\n" + content + "\n\n</div>";
  }
  // With no syntax for a div, its content stands alone and its attributes are lost.
  return content;
}

std::string line_block(State& st, const ast::LineBlock& lb) {
  std::string out;
  bool line_blocks = st.on(Extension::line_blocks);
  std::string_view hard = st.commonmark || st.on(Extension::escaped_line_breaks) ? "\\\n" : "  \n";
  for (std::size_t i = 0; i < lb.lines.size(); ++i) {
    // The break goes between lines, so the last line carries none. Where line blocks exist, the "|
    // " prefix keeps the lines apart and a plain line feed is enough.
    if (i) out += line_blocks ? std::string_view("\n") : hard;
    if (line_blocks) out += "| " + st.inlines_oneline(lb.lines[i]);
    else out += st.line_at_start(lb.lines[i]);
  }
  return out;
}

std::string figure(State& st, const ast::Figure& f, const ast::Block& whole) {
  // The short image form has no place for attributes of the figure or for further content, so it
  // is tried for a figure without attributes whose content is one Plain holding one image.
  if (st.on(Extension::implicit_figures) && f.attr->empty() && f.content.size() == 1 &&
      f.content[0].is<ast::Plain>() && f.content[0].as<ast::Plain>().content.size() == 1 &&
      f.content[0].as<ast::Plain>().content[0].is<ast::Image>()) {
    const ast::Image& img = f.content[0].as<ast::Plain>().content[0].as<ast::Image>();
    auto cap = helpers::caption_blocks_as_inlines(f.caption->long_caption);
    if (img.attr().id.empty() && img.attr().classes.empty() && cap) {
      ast::Attr attr = img.attr();
      std::string alt = ast::to_plain_text(img.content);
      // The caption takes the place of the image's description, so a differing description is kept
      // as an "alt" attribute: "A cat" under the caption "Pets" is written out, while equal texts
      // are not repeated.
      if (!alt.empty() && alt != ast::to_plain_text(*cap))
        attr.attrs.insert(attr.attrs.begin(), {"alt", alt});
      // Asked after "alt" was added, since the answer must be about the attributes that will be
      // written.
      if (!st.image_renders_as_html(attr)) {
        Pieces pieces;
        st.image(attr, *cap, img.target(), pieces);
        return pieces_to_string(pieces);
      }
    }
  }
  return st.html_fallback(whole);
}

}  // namespace

// An empty result tells the caller that the dialect has no fences; a written block has at least
// its two fences and is not empty.
std::string State::fenced_code(const ast::CodeBlock& cb) {
  if (!on(Extension::fenced_code_blocks) && !on(Extension::backtick_code_blocks)) return {};
  return code_block(*this, cb, true);
}

// `w` is the width left for this block: containers pass it down, and a quote takes off two columns
// for its prefix.
std::string State::block(const ast::Block& b, std::size_t w) {
  return std::visit(
      ast::overloaded{
          [&](const ast::Plain& n) {
            return paragraph(n.content, w);
          },
          [&](const ast::Para& n) {
            return paragraph(n.content, w);
          },
          [&](const ast::LineBlock& n) { return line_block(*this, n); },
          [&](const ast::CodeBlock& n) { return code_block(*this, n); },
          [&](const ast::RawBlock& n) { return raw_block(*this, n); },
          [&](const ast::BlockQuote& n) { return mc::quote_block(blocks_to_string(n.content, less(w, 2))); },
          [&](const ast::OrderedList& n) { return ordered_list(n, w); },
          [&](const ast::BulletList& n) { return bullet_list(n, w); },
          [&](const ast::DefinitionList& n) { return definition_list(n, w); },
          [&](const ast::Header& n) { return header(*this, n); },
          // Fewer than three dashes read back as text or a list item; a rule is never wider
          // than the page (table cells are measured at a width far beyond it).
          [&](const ast::HorizontalRule&) {
            // The lower bound is applied last, so it holds even for a tiny page: width 1 gives 3
            // dashes, and width 1000 on a page of 72 columns gives 72.
            return std::string(std::max<std::size_t>(std::min(w, columns), 3), '-');
          },
          [&](const ast::TableBlock& n) { return table(*n.table, w); },
          [&](const ast::Figure& n) { return figure(*this, n, b); },
          [&](const ast::Div& n) { return div(*this, n, w); },
      },
      b.v);
}

}  // namespace brenk_writers::markdown
