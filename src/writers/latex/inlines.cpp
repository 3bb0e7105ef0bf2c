// Inline content as fill pieces: text, markup commands, links, notes, images.
#include <cmath>
#include <cstdlib>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/fill.hpp"
#include "writers/common/uri.hpp"
#include "writers/latex/render.hpp"

namespace brenk_writers::latex {

namespace inline_detail {

using common::fill::Piece;

// An image width or height: a finished length, or a percentage of a length given later.
struct Dimension {
  // When this is set the dimension is complete and percent is not looked at.
  std::optional<std::string> length;
  double percent = 0;

  static std::optional<Dimension> parse(std::string_view value);
  // The caller picks what a percentage refers to: 50% with \linewidth gives 0.5\linewidth.
  std::string render(std::string_view relative) const {
    return length ? *length : trim_number(percent / 100) + std::string(relative);
  }
};

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<Dimension> Dimension::parse(std::string_view value) {
  while (!value.empty() && ascii_space(value.front())) value.remove_prefix(1);
  while (!value.empty() && ascii_space(value.back())) value.remove_suffix(1);
  std::size_t n = 0;
  int points = 0, digits = 0;
  // No sign is accepted, so "-5px" stops here with no digits and is refused.
  while (n < value.size() && ((value[n] >= '0' && value[n] <= '9') || value[n] == '.')) {
    (value[n] == '.' ? points : digits)++;
    ++n;
  }
  // ".5in" and "5.in" pass; "." and "1.2.3" do not.
  if (digits == 0 || points > 1) return std::nullopt;
  // strtod needs a terminated string, which a view into the attribute does not promise.
  std::string number(value.substr(0, n));
  double x = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(x)) return std::nullopt;
  std::string_view unit = value.substr(n);
  // A bare number counts as pixels, at 96 to the inch: "192" and "192px" both give 2in.
  if (unit.empty() || equals_ignoring_case(unit, "px")) return Dimension{trim_number(x / 96) + "in", 0};
  if (unit == "%") return Dimension{std::nullopt, x};
  // The unit is written out as it was given, in its own case. Other units, and a blank between
  // number and unit as in "5 cm", give no dimension.
  for (std::string_view u : {"in", "cm", "mm", "pt", "pc", "em"})
    if (equals_ignoring_case(unit, u)) return Dimension{trim_number(x) + std::string(unit), 0};
  return std::nullopt;
}

// opening must carry its own "{". Opening, content and "}" stay separate pieces, so content can
// still be broken across lines, and line_is_empty recognizes the wrapper by just these shapes.
void wrap_command(std::string_view opening, const ast::Inlines& children, Pieces& pieces,
                  const LatexSettings& s, InlineFlags f) {
  pieces.push_back(Piece::text(opening));
  push_inlines(children, pieces, s, f);
  pieces.push_back(Piece::text("}"));
}

std::string anchor(std::string_view id, InlineFlags f) {
  return f.in_heading ? header_anchor(id) : phantom_label(id);
}

// Tries the forms in order: highlighted \VERB, then \lstinline, then \texttt, which takes any
// text. plain_code skips the first two, whose verbatim reading does not suit every place.
void push_code(const ast::Code& code, Pieces& pieces, const LatexSettings& s, InlineFlags f) {
  if (!f.plain_code) {
    if (auto text = highlighted_code_inline(code.attr(), code.text(), s.highlighter)) {
      pieces.push_back(Piece::text(std::move(*text)));
      return;
    }
    if (auto text = idiomatic_code_inline(code.attr(), code.text(), s.idiomatic)) {
      pieces.push_back(Piece::text(std::move(*text)));
      return;
    }
  }
  std::string out = "\\texttt{";
  escape_smart_into(out, code.text(), true, true);
  out += '}';
  pieces.push_back(Piece::text(std::move(out)));
}

void push_link(const ast::Link& link, Pieces& pieces, const LatexSettings& s, InlineFlags f) {
  if (!link.attr().id.empty()) pieces.push_back(Piece::text(anchor(link.attr().id, f)));
  const std::string& url = link.target().url;
  if (!url.empty() && url[0] == '#') {
    // The label is built from the identifier itself, as the heading's is.
    pieces.push_back(Piece::text("\\hyperref[" + to_label(std::string_view(url).substr(1)) + "]{"));
    for (const auto& child : link.content) push_inline(child, pieces, s, f);
    pieces.push_back(Piece::text("}"));
    return;
  }
  const std::string u = escape_url(url);
  const std::string_view prefix = f.in_soul ? "\\mbox{" : "";
  const std::string_view suffix = f.in_soul ? "}" : "";
  // The two short forms below apply when the content is exactly one Str; markup or spaces in it
  // lead to the general \href.
  const ast::Str* only = link.content.size() == 1 ? link.content[0].get_if<ast::Str>() : nullptr;
  if (only && common::uri::label_matches_url(only->text, url)) {
    pieces.push_back(Piece::text(std::string(prefix) + "\\url{" + u + "}" + std::string(suffix)));
    return;
  }
  constexpr std::string_view kMailto = "mailto:";
  // The text must equal the address without its scheme. The link target keeps "mailto:", and
  // \nolinkurl prints the rest in URL style.
  if (only && url.compare(0, kMailto.size(), kMailto) == 0 && only->text == url.substr(kMailto.size())) {
    pieces.push_back(Piece::text(std::string(prefix) + "\\href{" + u + "}{\\nolinkurl{" +
                                 escape_url(url.substr(kMailto.size())) + "}}" + std::string(suffix)));
    return;
  }
  pieces.push_back(Piece::text(std::string(prefix) + "\\href{" + u + "}{"));
  push_inlines(link.content, pieces, s, f);
  pieces.push_back(Piece::text("}" + std::string(suffix)));
}

// A Beamer footnote reads its text as a macro argument, where a blank line (a paragraph
// break) is refused: every blank line becomes \endgraf, which ends the paragraph all the same.
std::string without_blank_lines(const std::string& body) {
  std::string out;
  out.reserve(body.size());
  std::size_t start = 0;
  bool blank_before = false;
  // The bound is inclusive so that a body ending in a line feed still gets its last, empty line.
  // The loop ends because start then moves to one past the size.
  while (start <= body.size()) {
    std::size_t nl = body.find('\n', start);
    if (nl == std::string::npos) nl = body.size();
    std::string_view line(body.data() + start, nl - start);
    const bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
    if (!blank) {
      if (!out.empty()) out += '\n';
      out += line;
    } else if (!blank_before && !out.empty() && nl < body.size()) {
      out += "\n\\endgraf";
    }
    blank_before = blank;
    start = nl + 1;
  }
  return out;
}

void push_note(const ast::Note& note, Pieces& pieces, const LatexSettings& s) {
  LatexSettings inner = s;
  // Blocks are indented by two columns below, so they are filled two columns narrower: 72 becomes
  // 70. The test keeps a width under 2 from going below zero.
  inner.width = s.width < 2 ? 0 : s.width - 2;
  inner.depth = 0;
  // With a Beamer mode the overlay footnote takes its text as an argument, where verbatim
  // environments fail. Code blocks then go through code_block_as_lines.
  inner.note_argument = s.mode != IncrementalMode::Disabled;
  std::string body;
  bool first = true;
  for (const auto& block : note.content) {
    if (brenk_base::budget::exhausted()) break;
    std::string part;
    bool indent = true;
    if (const auto* cb = block.get_if<ast::CodeBlock>()) {
      if (inner.note_argument) {
        part = code_block_as_lines(cb->text);
      } else {
        auto hl = highlighted_code_block(*cb->attr, cb->text, inner.highlighter);
        part = hl ? std::move(*hl) : code_block_fallback(*cb->attr, cb->text, inner.idiomatic, "Verbatim");
      }
      // Spaces inside a verbatim environment are printed, so code is appended without the note's
      // indent.
      indent = false;
    } else {
      part = block_to_string(block, inner);
    }
    // The budget is tested again because it can run out while a block is being written; that block
    // is then left out.
    if (part.empty() || brenk_base::budget::exhausted()) continue;
    if (!first) body += "\n\n";
    if (indent) {
      // The first block follows the opening brace directly, so its first line gets no indent.
      common::fill::indent_block_into(body, part, first ? "" : "  ", "  ");
    } else {
      body += part;
    }
    first = false;
  }
  // Runs on the joined body because the separators added between blocks are blank lines
  // themselves.
  if (inner.note_argument) body = without_blank_lines(body);
  charge_nested(body.size());
  std::string out = s.mode == IncrementalMode::Disabled ? "\\footnote{" : "\\footnote<\\value{beamerpauses}->[frame]{";
  out += body;
  // The closing line of a verbatim environment must stand alone, so after a final code block the
  // brace moves to the next line.
  const bool verbatim_last = !inner.note_argument && !note.content.empty() && note.content.back().is<ast::CodeBlock>();
  out += verbatim_last ? "\n}" : "}";
  pieces.push_back(Piece::text(std::move(out)));
}

void push_image(const ast::Image& image, Pieces& pieces, const LatexSettings& s, InlineFlags f) {
  const std::string& url = image.target().url;
  // The picture of a data URI lives in no file that LaTeX could read, and this writer writes
  // none: its description stands in its place.
  if (url.size() >= 5 && equals_ignoring_case(std::string_view(url).substr(0, 5), "data:")) {
    push_inlines(image.content, pieces, s, f);
    return;
  }
  std::string_view file = url;
  // The folder part is cut off first, so a dot in a folder name is not taken for an extension:
  // "a.b/c" has none.
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file = file.substr(slash + 1);
  bool svg = false;
  if (auto dot = file.rfind('.'); dot != std::string_view::npos) svg = equals_ignoring_case(file.substr(dot + 1), "svg");
  std::string alt;
  // The description goes in braces so that its commas do not split the options. \includesvg gets
  // none.
  if (!svg && !image.content.empty())
    alt = ",alt={" + escape_smart(ast::to_plain_text(image.content), false, s.smart) + "}";
  const std::string_view command = svg ? "includesvg" : "includegraphics";
  const std::string u = escape_url(url);
  // A missing attribute and one that does not parse are treated alike, as not given.
  auto dim = [&](std::string_view key) -> std::optional<Dimension> {
    auto v = common::dimensions::attribute_value(image.attr(), key);
    return v ? Dimension::parse(*v) : std::nullopt;
  };
  auto width = dim("width");
  auto height = dim("height");
  std::string out;
  if (!width && !height) {
    out = "\\roruzubounded{\\" + std::string(command) + "[keepaspectratio" + alt + "]{" + u + "}}";
  } else {
    // With one side given, the other is set to the full line width or text height, and
    // keepaspectratio turns both into upper bounds. A width of 50% gives
    // width=0.5\linewidth,height=\textheight,keepaspectratio. With both given the picture is
    // stretched to fit them.
    out = "\\" + std::string(command) + "[width=" + (width ? width->render("\\linewidth") : "\\linewidth") +
          ",height=" + (height ? height->render("\\textheight") : "\\textheight") +
          (width && height ? "" : ",keepaspectratio") + alt + "]{" + u + "}";
  }
  pieces.push_back(Piece::text(std::move(out)));
}

// Whether the pieces set nothing yet on the current output line: walking back over blanks and
// the openings and closings of commands and groups, the start or a line break comes first.
bool line_is_empty(const Pieces& pieces) {
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (it->kind == Piece::Kind::LineBreak) return true;
    // Space and SoftBreak pieces set nothing visible at a line start, so the walk goes on past
    // them.
    if (it->kind != Piece::Kind::Text) continue;
    const std::string& t = it->content;
    // "\emph{" ends in an opening brace and is skipped, while "\{" is a printed brace and counts
    // as content.
    const bool opening = !t.empty() && t.back() == '{' && (t.size() < 2 || t[t.size() - 2] != '\\');
    if (!opening && t != "}") return false;
  }
  return true;
}

// Looks at the first character of a Str, straight or curly single quote or curly double quote.
// Other inlines, and an empty Str, answer no.
bool starts_with_quote(const ast::Inline& next) {
  const auto* str = next.get_if<ast::Str>();
  if (!str || str->text.empty()) return false;
  std::string_view t = str->text;
  if (t[0] == '\'') return true;
  for (std::string_view q : {"\u2018", "\u2019", "\u201C", "\u201D"})
    if (t.substr(0, q.size()) == q) return true;
  return false;
}

}  // namespace inline_detail

using namespace inline_detail;

void push_inlines(const ast::Inlines& inlines, Pieces& pieces, const LatexSettings& s, InlineFlags f) {
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    push_inline(inlines[i], pieces, s, f);
    // The closing mark of the quotation and the quote that starts the next text would run together
    // in TeX, as '' and ' do, so a thin space parts them.
    if (inlines[i].is<ast::Quoted>() && i + 1 < inlines.size() && starts_with_quote(inlines[i + 1]))
      pieces.push_back(Piece::text("\\,"));
  }
}

void push_inline(const ast::Inline& node, Pieces& pieces, const LatexSettings& s, InlineFlags f) {
  // Nested content comes back to this function once per level, so deeply nested input uses much
  // stack. The whole visit runs inside grow for that reason.
  brenk_base::stack::grow([&] {
    InlineFlags soul = f;
    soul.in_soul = true;
    std::visit(
        ast::overloaded{
            [&](const ast::Str& x) { pieces.push_back(Piece::text(escape_smart(x.text, false, s.smart))); },
            [&](const ast::Emph& x) { wrap_command("\\emph{", x.content, pieces, s, f); },
            [&](const ast::Underline& x) { wrap_command("\\ul{", x.content, pieces, s, soul); },
            [&](const ast::Strong& x) { wrap_command("\\textbf{", x.content, pieces, s, f); },
            [&](const ast::Strikeout& x) { wrap_command("\\st{", x.content, pieces, s, soul); },
            [&](const ast::Superscript& x) { wrap_command("\\textsuperscript{", x.content, pieces, s, f); },
            [&](const ast::Subscript& x) { wrap_command("\\textsubscript{", x.content, pieces, s, f); },
            [&](const ast::SmallCaps& x) { wrap_command("\\textsc{", x.content, pieces, s, f); },
            [&](const ast::Quoted& x) {
              const bool single = x.quote_type == ast::QuoteType::SingleQuote;
              // The marks are made as curly quotes and escaped like text, so the smart setting
              // decides between TeX quotes and the characters themselves.
              pieces.push_back(Piece::text(escape_smart(single ? "\u2018" : "\u201C", false, s.smart)));
              push_inlines(x.content, pieces, s, f);
              pieces.push_back(Piece::text(escape_smart(single ? "\u2019" : "\u201D", false, s.smart)));
            },
            [&](const ast::Cite& x) { push_inlines(x.content, pieces, s, f); },
            [&](const ast::Code& x) { push_code(x, pieces, s, f); },
            [&](const ast::Space&) { pieces.push_back(Piece::space()); },
            [&](const ast::SoftBreak&) { pieces.push_back(Piece::soft_break()); },
            [&](const ast::LineBreak&) {
              // "\\" ends a line that holds something; on an empty one (a second break in a
              // row, or at the start) a strut gives it something to end.
              pieces.push_back(Piece::text(line_is_empty(pieces) ? "\\strut\\\\" : "\\\\"));
              // This piece follows the "\\" text so that line_is_empty stops here: a second break
              // in a row finds an empty line and gets its strut.
              pieces.push_back(Piece::line_break());
            },
            [&](const ast::Math& x) {
              const bool display = x.math_type() == ast::MathType::DisplayMath;
              std::string_view open = f.in_soul ? (display ? "$$" : "$") : (display ? "\\[" : "\\(");
              std::string_view close = f.in_soul ? (display ? "$$" : "$") : (display ? "\\]" : "\\)");
              // Formula source is LaTeX already and is passed through without escaping.
              pieces.push_back(Piece::text(std::string(open) + x.text() + std::string(close)));
            },
            [&](const ast::RawInline& x) {
              // Raw content for other formats produces no piece at all.
              if (equals_ignoring_case(x.format(), "latex") || equals_ignoring_case(x.format(), "tex"))
                pieces.push_back(Piece::text(x.text()));
            },
            [&](const ast::Link& x) { push_link(x, pieces, s, f); },
            [&](const ast::Image& x) { push_image(x, pieces, s, f); },
            [&](const ast::Note& x) { push_note(x, pieces, s); },
            [&](const ast::Span& x) {
              // The anchor and the brace share one piece. It ends in "{", which lets line_is_empty
              // treat a span as an opening and not as text.
              std::string open = x.attr->id.empty() ? std::string() : anchor(x.attr->id, f);
              open += '{';
              pieces.push_back(Piece::text(std::move(open)));
              push_inlines(x.content, pieces, s, f);
              pieces.push_back(Piece::text("}"));
            },
        },
        node.v);
  });
}

// Joins the pieces without any filling: soft breaks become spaces, so line feeds come just from
// LineBreak pieces and from text that holds its own.
std::string flatten_pieces(const Pieces& pieces) {
  std::string out;
  for (const auto& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Text: out += p.content; break;
      case Piece::Kind::Space:
      case Piece::Kind::SoftBreak: out += ' '; break;
      case Piece::Kind::LineBreak: out += '\n'; break;
    }
  }
  return out;
}

}  // namespace brenk_writers::latex
