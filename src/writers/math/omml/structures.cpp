/*
 * Builds the OMML elements that contain other math: fractions, radicals, fences, accents, boxes
 * and grids. Each builder lowers its parts through lower_seq one level deeper, wraps them in named
 * slots and assembles the element around them. The calls are mutually recursive with the
 * translator, and the depth passed along is what bounds them. If one part cannot be lowered, the
 * builder returns nullopt and the partial element is dropped. Matrices and most environments share
 * grid_body, with a ColumnPlan for the alignment, and their brackets come from fence.
 */
#include "writers/math/omml/structures.hpp"

#include <algorithm>

namespace brenk_writers::math::omml::structures {

namespace {

using parse::ColumnAlign;
using parse::Delim;

// Nested content is lowered with display off, so limits inside a structure are set as ordinary
// scripts.
std::optional<Elements> lowered(std::span<const Atom> atoms, const RunStyle& style, std::uint32_t depth) {
  return lower_seq(atoms, style, depth + 1, false);
}

// Lowers the atoms into one named child. An empty list yields a zero-width run, so the slot is not
// left without content.
std::optional<Element> slot(const char* name, std::span<const Atom> atoms, const RunStyle& style, std::uint32_t depth) {
  auto l = lowered(atoms, style, depth);
  if (!l) return std::nullopt;
  return wrap(name, non_empty(std::move(*l)));
}

std::string_view open_glyph(Delim d) {
  switch (d) {
    case Delim::Paren: return "(";
    case Delim::Bracket: return "[";
    case Delim::Brace: return "{";
    case Delim::Vert: return "|";
    case Delim::Parallel: return "\u2225";
    case Delim::DoubleVert: return "\u2016";
    case Delim::Angle: return "\u27E8";
    case Delim::Floor: return "\u230A";
    case Delim::Ceil: return "\u2308";
    case Delim::UlCorner: return "\u231C";
    case Delim::UrCorner: return "\u231D";
    // A delimiter without a glyph gives an empty string, which leaves that side of the fence
    // blank.
    default: return "";
  }
}

std::string_view close_glyph(Delim d) {
  switch (d) {
    case Delim::Paren: return ")";
    case Delim::Bracket: return "]";
    case Delim::Brace: return "}";
    case Delim::Angle: return "\u27E9";
    case Delim::Floor: return "\u230B";
    case Delim::Ceil: return "\u2309";
    // Only delimiters whose closing shape differs are listed above. The rest reuse the opening
    // glyph, so Vert closes with the same bar it opened with.
    default: return open_glyph(d);
  }
}

Element fence_props(std::string_view open, std::string_view sep, std::string_view close) {
  // All three characters are written even when empty, because OMML falls back to parentheses and a
  // vertical bar where they are absent.
  return Element("m:dPr")
      .child(val("m:begChr", open))
      .child(val("m:sepChr", sep))
      .child(val("m:endChr", close))
      .child(Element("m:grow"));
}

const char* align_name(ColumnAlign a) {
  switch (a) {
    case ColumnAlign::Left: return "left";
    case ColumnAlign::Right: return "right";
    default: return "center";
  }
}

const char* plan_align(const ColumnPlan& plan, std::size_t i) {
  // The repeating plans work on the column index: under RightCenterLeft, column 4 gives 4 % 3 = 1
  // and is centred, and column 5 is left. An Explicit plan shorter than the grid centres the
  // columns it does not cover.
  switch (plan.kind) {
    case ColumnPlan::Kind::Center: return "center";
    case ColumnPlan::Kind::Left: return "left";
    case ColumnPlan::Kind::Right: return "right";
    case ColumnPlan::Kind::RightCenterLeft: return i % 3 == 0 ? "right" : i % 3 == 1 ? "center" : "left";
    case ColumnPlan::Kind::LeftRight: return i % 2 == 0 ? "left" : "right";
    case ColumnPlan::Kind::Explicit: return i < plan.columns.size() ? align_name(plan.columns[i]) : "center";
  }
  return "center";
}

}  // namespace

// The type goes straight into m:type: "bar" for a stacked fraction, "lin" for a linear one,
// "noBar" for the stack inside a binomial.
std::optional<Element> fraction(const Atoms& num, const Atoms& den, const char* type, const RunStyle& style, std::uint32_t depth) {
  auto n = slot("m:num", num, style, depth);
  if (!n) return std::nullopt;
  auto d = slot("m:den", den, style, depth);
  if (!d) return std::nullopt;
  return Element("m:f").child(Element("m:fPr").child(val("m:type", type))).child(std::move(*n)).child(std::move(*d));
}

std::optional<Element> binomial(std::uint8_t fence_kind, const Atoms& top, const Atoms& bottom, const RunStyle& style,
                                std::uint32_t depth) {
  auto f = fraction(top, bottom, "noBar", style, depth);
  if (!f) return std::nullopt;
  static constexpr std::string_view kOpen[] = {"(", "{", "["};
  static constexpr std::string_view kClose[] = {")", "}", "]"};
  // Kinds 0, 1 and 2 index the bracket tables; a larger value falls back to 0, parentheses, which
  // keeps the index in range.
  std::size_t k = fence_kind < 3 ? fence_kind : 0;
  Elements inner;
  inner.push_back(std::move(*f));
  return fence(kOpen[k], kClose[k], std::move(inner));
}

std::optional<Element> radical(const std::optional<Atoms>& index, const Atoms& radicand, const RunStyle& style,
                               std::uint32_t depth) {
  auto e = slot("m:e", radicand, style, depth);
  if (!e) return std::nullopt;
  // An index that is present but empty still counts as a degree and gets a zero-width run. Only a
  // missing index hides the degree.
  if (index) {
    auto deg = slot("m:deg", *index, style, depth);
    if (!deg) return std::nullopt;
    return Element("m:rad").child(std::move(*deg)).child(std::move(*e));
  }
  // The degree is hidden by property, and an empty m:deg still keeps its place before m:e.
  return Element("m:rad")
      .child(Element("m:radPr").child(val("m:degHide", "on")))
      .child(Element("m:deg"))
      .child(std::move(*e));
}

// The elements go in as they are, so an empty list gives an empty m:e; a caller that wants a
// placeholder must add it beforehand.
Element fence(std::string_view open, std::string_view close, Elements elements) {
  return Element("m:d").child(fence_props(open, "", close)).child(wrap("m:e", std::move(elements)));
}

std::optional<Element> delimited(Delim open, Delim close, const Atoms& body, const RunStyle& style, std::uint32_t depth) {
  // m:d has one separator character for all its parts, so when the body holds several Middle atoms
  // the last one decides the glyph. Only Middle atoms at this level are looked at, not those
  // inside groups.
  const parse::body::Middle* last_middle = nullptr;
  for (const Atom& a : body) {
    if (auto* m = a.get_if<parse::body::Middle>()) last_middle = m;
  }
  if (!last_middle) {
    auto l = lowered(body, style, depth);
    if (!l) return std::nullopt;
    return fence(open_glyph(open), close_glyph(close), std::move(*l));
  }
  std::string_view sep;
  switch (last_middle->delim) {
    // These delimiters have distinct left and right shapes, so the form used in the source picks
    // the glyph. The others look the same both ways.
    case Delim::Paren: case Delim::Bracket: case Delim::Brace: case Delim::Angle: case Delim::Floor: case Delim::Ceil:
      sep = last_middle->left_form ? open_glyph(last_middle->delim) : close_glyph(last_middle->delim);
      break;
    default:
      sep = open_glyph(last_middle->delim);
      break;
  }
  Element d = Element("m:d").child(fence_props(open_glyph(open), sep, close_glyph(close)));
  std::size_t start = 0;
  // Each Middle ends a part, and the extra step at i == body.size() ends the last one. For a,
  // Middle, b the size is 3: i = 1 takes atom 0 and moves start to 2, then i = 3 takes atom 2. A
  // Middle at either end leaves an empty part, which slot fills with a zero-width run.
  for (std::size_t i = 0; i <= body.size(); ++i) {
    if (i < body.size() && !body[i].is<parse::body::Middle>()) continue;
    auto e = slot("m:e", std::span<const Atom>(body).subspan(start, i - start), style, depth);
    if (!e) return std::nullopt;
    d.children.emplace_back(std::move(*e));
    start = i + 1;
  }
  return d;
}

std::optional<Element> accent(std::string_view command, const Atoms& body, const RunStyle& style, std::uint32_t depth) {
  static constexpr std::pair<std::string_view, std::string_view> kAccents[] = {
      {"hat", "\u0302"},   {"widehat", "\u0302"}, {"check", "\u030C"},   {"tilde", "\u0303"},
      {"widetilde", "\u0303"}, {"acute", "\u0301"}, {"grave", "\u0300"}, {"dot", "\u0307"},
      {"ddot", "\u0308"},  {"dddot", "\u20DB"},   {"ddddot", "\u20DC"},  {"breve", "\u0306"},
      {"bar", "\u203E"},   {"vec", "\u20D7"},     {"overrightarrow", "\u20D7"}, {"overleftarrow", "\u20D6"},
      {"overleftrightarrow", "\u20E1"}, {"underleftarrow", "\u20EE"}, {"underrightarrow", "\u20EF"},
      {"mathring", "\u030A"},
  };
  // overline and underline have no combining mark in the table; they become an m:bar instead. The
  // command bar is a true accent and stays in the table.
  bool bar = command == "overline" || command == "underline";
  std::string_view mark;
  for (const auto& [n, m] : kAccents) {
    if (n == command) mark = m;
  }
  // An unknown command is refused before the body is lowered.
  if (!bar && mark.empty()) return std::nullopt;
  auto e = slot("m:e", body, style, depth);
  if (!e) return std::nullopt;
  if (bar) return over_bar(command == "overline" ? "top" : "bot", std::move(*e));
  return Element("m:acc").child(Element("m:accPr").child(val("m:chr", mark))).child(std::move(*e));
}

Element over_bar(const char* position, Element e) {
  return Element("m:bar").child(Element("m:barPr").child(val("m:pos", position))).child(std::move(e));
}

std::optional<Element> border_box(const Atoms& body, const RunStyle& style, std::uint32_t depth) {
  auto e = slot("m:e", body, style, depth);
  if (!e) return std::nullopt;
  return Element("m:borderBox").child(std::move(*e));
}

std::optional<Element> struck_box(std::string_view command, const Atoms& body, const RunStyle& style, std::uint32_t depth) {
  auto e = slot("m:e", body, style, depth);
  if (!e) return std::nullopt;
  // Hiding all four sides of the box leaves only the strikes visible. cancel draws bottom left to
  // top right, bcancel top left to bottom right, and xcancel passes both tests below and gets
  // both.
  Element pr = Element("m:borderBoxPr")
                   .child(flag("m:hideTop"))
                   .child(flag("m:hideBot"))
                   .child(flag("m:hideLeft"))
                   .child(flag("m:hideRight"));
  if (command == "cancel" || command == "xcancel") pr.children.emplace_back(flag("m:strikeBLTR"));
  if (command == "bcancel" || command == "xcancel") pr.children.emplace_back(flag("m:strikeTLBR"));
  return Element("m:borderBox").child(std::move(pr)).child(std::move(*e));
}

std::optional<Element> grid_body(const ColumnPlan& plan, const parse::Rows& rows, const RunStyle& style, std::uint32_t depth) {
  std::size_t columns = 0;
  // The widest row sets the number of columns: rows of 3 and 2 cells give 3 column definitions.
  // Shorter rows are not padded.
  for (const auto& r : rows) columns = std::max(columns, r.size());
  Element mcs("m:mcs");
  for (std::size_t i = 0; i < columns; ++i) {
    mcs.children.emplace_back(
        Element("m:mc").child(Element("m:mcPr").child(val("m:count", "1")).child(val("m:mcJc", plan_align(plan, i)))));
  }
  // plcHide keeps Word from drawing placeholder boxes in empty cells.
  Element m = Element("m:m").child(
      Element("m:mPr").child(val("m:baseJc", "center")).child(val("m:plcHide", "on")).child(std::move(mcs)));
  for (const auto& row : rows) {
    Element mr("m:mr");
    for (const Atoms& cell : row) {
      auto e = slot("m:e", cell, style, depth);
      if (!e) return std::nullopt;
      mr.children.emplace_back(std::move(*e));
    }
    m.children.emplace_back(std::move(mr));
  }
  return m;
}

std::optional<Element> matrix(std::uint8_t kind, const parse::Rows& rows, const RunStyle& style, std::uint32_t depth) {
  auto m = grid_body(ColumnPlan{}, rows, style, depth);
  // Kind 0 and kinds past the tables come back as a bare grid. This test also keeps the index into
  // kOpen and kClose within 0 to 5, and hands on a failed grid unchanged.
  if (!m || kind == 0 || kind > 5) return m;
  // vmatrix and Vmatrix take the divides and parallel signs as their bars.
  static constexpr std::string_view kOpen[] = {"", "(", "[", "{", "\u2223", "\u2225"};
  static constexpr std::string_view kClose[] = {"", ")", "]", "}", "\u2223", "\u2225"};
  Elements inner;
  inner.push_back(std::move(*m));
  return fence(kOpen[kind], kClose[kind], std::move(inner));
}

std::optional<Elements> grid(parse::ArrayKind kind, const std::vector<ColumnAlign>& columns, const parse::Rows& rows,
                             const RunStyle& style, std::uint32_t depth) {
  Elements out;
  // Wraps a grid as a one-element list, for the kinds that need nothing around it.
  auto body = [&](ColumnPlan plan) -> std::optional<Elements> {
    auto m = grid_body(plan, rows, style, depth);
    if (!m) return std::nullopt;
    Elements one;
    one.push_back(std::move(*m));
    return one;
  };
  switch (kind) {
    case parse::ArrayKind::Align: {
      // Alignment points exist only if some row has at least two cells. Without them the rows
      // become a single right-aligned column.
      bool wide = std::any_of(rows.begin(), rows.end(), [](const parse::Cells& r) { return r.size() >= 2; });
      if (!wide) return body(ColumnPlan{ColumnPlan::Kind::Right, {}});
      Element arr("m:eqArr");
      for (const auto& row : rows) {
        Elements content;
        for (std::size_t c = 0; c < row.size(); ++c) {
          // Inside m:eqArr an ampersand in the text marks an alignment point, so it goes between
          // cells and not before the first. A row of three cells gets two of them.
          if (c > 0) content.push_back(run("&", std::nullopt));
          auto l = lowered(row[c], style, depth);
          if (!l) return std::nullopt;
          for (Element& e : *l) content.push_back(std::move(e));
        }
        arr.children.emplace_back(wrap("m:e", non_empty(std::move(content))));
      }
      out.push_back(std::move(arr));
      return out;
    }
    case parse::ArrayKind::Array:
      // Without column specifications the default plan centres everything.
      if (columns.empty()) return body(ColumnPlan{});
      return body(ColumnPlan{ColumnPlan::Kind::Explicit, columns});
    case parse::ArrayKind::Cases: {
      auto m = grid_body(ColumnPlan{ColumnPlan::Kind::Left, {}}, rows, style, depth);
      if (!m) return std::nullopt;
      Elements inner;
      inner.push_back(std::move(*m));
      // The empty closing string leaves the right side of the cases open.
      out.push_back(fence("{", "", std::move(inner)));
      return out;
    }
    case parse::ArrayKind::Substack:
    case parse::ArrayKind::Gather:
      return body(ColumnPlan{});
    case parse::ArrayKind::Eqnarray:
      return body(ColumnPlan{ColumnPlan::Kind::RightCenterLeft, {}});
    case parse::ArrayKind::Flalign:
      return body(ColumnPlan{ColumnPlan::Kind::LeftRight, {}});
  }
  // Reached only by a kind value outside the cases above, since each case returns.
  return std::nullopt;
}

}  // namespace brenk_writers::math::omml::structures
