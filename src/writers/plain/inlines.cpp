// Inlines as plain text: no markup and no escaping; notes, scripts and math as text.
#include <algorithm>
#include <array>

#include "base/text/ascii.hpp"
#include "base/unicode/case.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/common/plain_text.hpp"
#include "writers/common/lists.hpp"
#include "writers/common/uri.hpp"
#include "writers/math/math.hpp"
#include "writers/plain/state.hpp"

namespace brenk_writers::plain {

namespace ast = brenk_ast::ast;
namespace fill = common::fill;
namespace utf8 = brenk_base::utf8;

namespace {

// Turns inline nodes into a flat list of pieces (text, spaces, breaks) that are filled or joined
// into lines later. extend_pieces walks a sequence and hands nodes to inline_pieces, which calls
// it back for containers, so nested content lands in the same list in reading order. Super- and
// subscripts are gathered in a list of their own first, since they can be mapped only as a whole.
// A note's body goes to the state's `notes`, and just its numbered label stays in the text.
constexpr std::string_view kLeftSingle = "\u2018";
constexpr std::string_view kRightSingle = "\u2019";
constexpr std::string_view kLeftDouble = "\u201c";
constexpr std::string_view kRightDouble = "\u201d";

// Typographic punctuation folded back to what one types.
std::string fold_smart(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // decode moves i past the character, so its start is kept here for the default case to copy
    // the original bytes.
    std::size_t at = i;
    char32_t c = utf8::decode(text, i);
    switch (c) {
      case 0x2013: out += "--"; break;
      case 0x2014: out += "---"; break;
      case 0x2018:
      case 0x2019: out += '\''; break;
      case 0x201C:
      case 0x201D: out += '"'; break;
      case 0x2026: out += "..."; break;
      default: out.append(text.substr(at, i - at));
    }
  }
  return out;
}

// Spaces have no raised or lowered form: map_script copies them as they are instead of failing on
// them.
bool is_script_space(char32_t c) {
  return c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == ' ' || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct ScriptRow {
  char32_t from;
  char32_t sup;  // 0: none
  char32_t sub;
};

// Must stay in ascending order of `from`, since map_script finds rows by binary search. That puts
// the minus sign U+2212 last; having no subscript, it makes a subscript containing it fall back to
// the bracketed form.
constexpr std::array<ScriptRow, 16> kScripts{{
    {U'(', 0x207D, 0x208D}, {U')', 0x207E, 0x208E}, {U'+', 0x207A, 0x208A}, {U'-', 0x207B, 0x208B},
    {U'0', 0x2070, 0x2080}, {U'1', 0x00B9, 0x2081}, {U'2', 0x00B2, 0x2082}, {U'3', 0x00B3, 0x2083},
    {U'4', 0x2074, 0x2084}, {U'5', 0x2075, 0x2085}, {U'6', 0x2076, 0x2086}, {U'7', 0x2077, 0x2087},
    {U'8', 0x2078, 0x2088}, {U'9', 0x2079, 0x2089}, {U'=', 0x207C, 0x208C}, {0x2212, 0x207B, 0},
}};
// Strictly ascending, so a duplicate `from` stops the build as well as a misplaced row.
constexpr bool scripts_sorted() {
  for (std::size_t i = 1; i < kScripts.size(); ++i)
    if (!(kScripts[i - 1].from < kScripts[i].from)) return false;
  return true;
}
static_assert(scripts_sorted());

std::string upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) brenk_base::unicode::append_upper(out, utf8::decode(text, i));
  return out;
}

}  // namespace

// All or nothing: one character that is neither a space nor in the table gives nullopt, so mapped
// and unmapped characters are not mixed. As a superscript "2 3" gives "² ³", while "2n" gives
// nullopt. Empty text gives an empty string, which still counts as mapped.
std::optional<std::string> map_script(std::string_view text, bool subscript) {
  std::string out;
  // A mapped character takes at most three bytes and comes from at least one, and spaces keep
  // their length, so the output fits in this.
  out.reserve(text.size() * 3);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    char32_t c = utf8::decode(text, i);
    if (is_script_space(c)) {
      out.append(text.substr(at, i - at));
      continue;
    }
    auto it = std::lower_bound(kScripts.begin(), kScripts.end(), c,
                               [](const ScriptRow& r, char32_t x) { return r.from < x; });
    // lower_bound stops at the first row not below c, which may belong to a later character:
    // equality has to be checked too.
    if (it == kScripts.end() || it->from != c) return std::nullopt;
    char32_t to = subscript ? it->sub : it->sup;
    if (to == 0) return std::nullopt;
    utf8::append(out, to);
  }
  return out;
}

std::string join_pieces(const Pieces& pieces, char line_break) {
  std::string out;
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Text: out += p.content; break;
      case Piece::Kind::Space:
      case Piece::Kind::SoftBreak: out += ' '; break;
      case Piece::Kind::LineBreak: out += line_break; break;
    }
  }
  return out;
}

void State::extend_pieces(const ast::Inlines& inlines, Pieces& out) {
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    const auto* str = inlines[i].get_if<ast::Str>();
    // A "!" right before a link or span gets a backslash, so "Hi!" becomes "Hi\!". Just the next
    // sibling counts: with a space in between, the text takes the ordinary path.
    if (str && str->text.ends_with('!') && i + 1 < inlines.size() &&
        (inlines[i + 1].is<ast::Link>() || inlines[i + 1].is<ast::Span>())) {
      std::string text = smart ? fold_smart(str->text) : std::string(str->text);
      // fold_smart leaves "!" alone, so the last byte is still the mark even after folding.
      text.pop_back();
      text += "\\!";
      out.push_back(Piece::text(std::move(text)));
      continue;
    }
    inline_pieces(inlines[i], out);
  }
}

void State::math(const ast::Math& m, Pieces& out) {
  bool display = m.math_type() == ast::MathType::DisplayMath;
  // The breaks here and at the end put display math on lines of its own.
  if (display) out.push_back(Piece::line_break());
  // Math that cannot be turned into inlines keeps its source between dollar signs; the inline form
  // is trimmed first, the display form is not.
  if (auto ins = brenk_writers::math::to_inlines(m.text())) {
    for (const auto& x : *ins) inline_pieces(x, out);
  } else if (display) {
    out.push_back(Piece::text("$$" + std::string(m.text()) + "$$"));
  } else {
    out.push_back(Piece::text("$" + std::string(brenk_base::ascii::trim(m.text())) + "$"));
  }
  if (display) out.push_back(Piece::line_break());
}

std::string State::record_note(const ast::Blocks& blocks) {
  // The slot is taken before the body is rendered, so notes inside it come after it.
  notes.emplace_back();
  // The slot is found again by number once the body is done: notes inside it may grow the vector
  // meanwhile, which would invalidate a reference to the entry.
  const std::size_t n = notes.size();
  std::string label = "[" + std::to_string(n) + "]";
  const bool first_paragraph = !blocks.empty() && (blocks[0].is<ast::Plain>() || blocks[0].is<ast::Para>());
  // The offset is the label and the blank after it: 4 columns for "[1]", 5 for "[12]".
  std::string body = common::lists::join_loose(offset_note_body(blocks, label.size() + 1));
  std::string entry = label;
  // A leading paragraph continues on the label's line, any other block starts below it, and an
  // empty note is its label alone.
  if (!body.empty()) entry += (first_paragraph ? " " : "\n") + body;
  notes[n - 1] = std::move(entry);
  return label;
}

std::string State::render_offset_paragraph(const ast::Inlines& inlines, std::size_t offset) {
  Pieces pieces;
  extend_pieces(inlines, pieces);
  // The filler takes a 32-bit width: without the clamp a huge column count would be cut down to an
  // unrelated, perhaps tiny, one.
  std::uint32_t cols = columns > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(columns);
  return fill::fill_offset(pieces, cols, offset, wrap);
}

void State::inline_pieces(const ast::Inline& x, Pieces& out) {
  std::visit(
      ast::overloaded{
          [&](const ast::Str& n) { out.push_back(Piece::text(smart ? fold_smart(n.text) : std::string(n.text))); },
          [&](const ast::Emph& n) { extend_pieces(n.content, out); },
          [&](const ast::Underline& n) { extend_pieces(n.content, out); },
          [&](const ast::Strong& n) { extend_pieces(n.content, out); },
          [&](const ast::Cite& n) { extend_pieces(n.content, out); },
          [&](const ast::Span& n) { extend_pieces(n.content, out); },
          [&](const ast::Strikeout& n) {
            out.push_back(Piece::text("~~"));
            extend_pieces(n.content, out);
            out.push_back(Piece::text("~~"));
          },
          [&](const ast::Superscript& n) {
            Pieces inner;
            extend_pieces(n.content, inner);
            // A hard break becomes a line feed, which map_script accepts as a space, so it does
            // not prevent the mapping.
            std::string t = join_pieces(inner, '\n');
            auto mapped = map_script(t, false);
            // Text without a full mapping keeps its ordinary characters: "n" becomes "^(n)".
            out.push_back(Piece::text(mapped ? std::move(*mapped) : "^(" + t + ")"));
          },
          [&](const ast::Subscript& n) {
            Pieces inner;
            extend_pieces(n.content, inner);
            std::string t = join_pieces(inner, '\n');
            auto mapped = map_script(t, true);
            out.push_back(Piece::text(mapped ? std::move(*mapped) : "_(" + t + ")"));
          },
          [&](const ast::SmallCaps& n) {
            // `out` already holds pieces from before this node: capitals apply from here on, after
            // expansion, so text nested in other markup is covered too.
            std::size_t from = out.size();
            extend_pieces(n.content, out);
            for (std::size_t i = from; i < out.size(); ++i)
              if (out[i].kind == Piece::Kind::Text) out[i].content = upper(out[i].content);
          },
          [&](const ast::Quoted& n) {
            bool single = n.quote_type == ast::QuoteType::SingleQuote;
            // With smart on, quotes are straight, in line with what fold_smart makes of curly ones
            // inside Str text.
            std::string_view open = smart ? (single ? "'" : "\"") : (single ? kLeftSingle : kLeftDouble);
            std::string_view close = smart ? (single ? "'" : "\"") : (single ? kRightSingle : kRightDouble);
            out.push_back(Piece::text(std::string(open)));
            extend_pieces(n.content, out);
            out.push_back(Piece::text(std::string(close)));
          },
          [&](const ast::Code& n) { out.push_back(Piece::text(std::string(n.text()))); },
          [&](const ast::Space&) { out.push_back(Piece::space()); },
          [&](const ast::SoftBreak&) { out.push_back(Piece::soft_break()); },
          [&](const ast::LineBreak&) { out.push_back(Piece::line_break()); },
          [&](const ast::Math& n) { math(n, out); },
          [&](const ast::RawInline& n) {
            if (is_plain_format(n.format())) out.push_back(Piece::text(std::string(n.text())));
          },
          [&](const ast::Link& n) {
            const std::string& url = n.target().url;
            // A link whose single Str matches its URL is written as the URL from the target. For
            // other links the content alone is written, without the target.
            if (n.content.size() == 1) {
              if (auto* s = n.content[0].get_if<ast::Str>();
                  s && common::uri::is_uri(url) && common::uri::label_matches_url(s->text, url)) {
                out.push_back(Piece::text(url));
                return;
              }
            }
            extend_pieces(n.content, out);
          },
          [&](const ast::Image& n) {
            out.push_back(Piece::text("["));
            if (common::plain_text_upto(n.content, n.target().url.size()) != n.target().url) extend_pieces(n.content, out);
            out.push_back(Piece::text("]"));
          },
          [&](const ast::Note& n) { out.push_back(Piece::text(record_note(n.content))); },
      },
      x.v);
}

}  // namespace brenk_writers::plain
