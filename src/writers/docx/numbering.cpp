/*
 * Collects a document's lists as abstract definitions plus instances of them, then writes both as
 * the numbering part. ListPlan::ordered and ListPlan::instance_of add an abstract the first time
 * its id is seen, append an instance and return that instance's numId. numbering_xml derives the
 * same numIds again from the positions in the instance vector, so it has to run after the last
 * registration, and instances must not be reordered or removed before it.
 */
#include "writers/docx/numbering.hpp"

#include <algorithm>
#include <limits>

#include "writers/docx/package.hpp"

namespace brenk_writers::docx {

namespace {

using brenk_ast::ast::ListNumberDelimiter;
using brenk_ast::ast::ListNumberStyle;
using brenk_core::container::xml::Element;

// Instance 0 gets 1001, directly after kContinuationNum (1000), and instance 4 gets 1005. Capping
// the index keeps the sum from wrapping round to small ids.
std::uint32_t next_num_id(std::size_t index) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max() - 1001;
  return 1001 + static_cast<std::uint32_t>(std::min(index, kMax));
}

bool has_abstract(const ListPlan& plan, std::uint32_t id) {
  return std::any_of(plan.abstracts.begin(), plan.abstracts.end(),
                     [&](const auto& a) { return a.first == id; });
}

// Left-pads to eight characters, the length of a w:nsid value: 990 gives A990 and then 0000A990.
// The letter A and the decimal digits are valid hexadecimal.
std::string nsid(std::uint32_t id) {
  std::string v = "A" + std::to_string(id);
  if (v.size() < 8) v.insert(0, 8 - v.size(), '0');
  return v;
}

Element lvl(std::uint32_t level) { return Element("w:lvl").attr("w:ilvl", std::to_string(level)); }

Element val(std::string_view name, std::string_view value) { return Element(std::string(name)).attr("w:val", value); }

std::string_view ordered_format(ListNumberStyle style, std::uint32_t level) {
  switch (style) {
    case ListNumberStyle::DefaultStyle: {
      static constexpr std::string_view kCycle[] = {"decimal", "lowerLetter", "lowerRoman"};
      // Nested levels change format and repeat after three: level 4 gives 4 % 3 = 1, lowerLetter.
      return kCycle[level % 3];
    }
    case ListNumberStyle::Example:
    case ListNumberStyle::Decimal: return "decimal";
    case ListNumberStyle::LowerRoman: return "lowerRoman";
    case ListNumberStyle::UpperRoman: return "upperRoman";
    case ListNumberStyle::LowerAlpha: return "lowerLetter";
    case ListNumberStyle::UpperAlpha: return "upperLetter";
  }
  return "decimal";
}

std::string level_text(ListNumberDelimiter delim, std::uint32_t level) {
  // Placeholders in w:lvlText count from one while w:ilvl counts from zero, so level 2 with
  // OneParen gives %3).
  std::string n = "%" + std::to_string(level + 1);
  switch (delim) {
    case ListNumberDelimiter::OneParen: return n + ")";
    case ListNumberDelimiter::TwoParens: return "(" + n + ")";
    default: return n + ".";
  }
}

Element abstract_num(std::uint32_t id) {
  Element a("w:abstractNum");
  a.attr("w:abstractNumId", std::to_string(id));
  a.push(val("w:nsid", nsid(id)));
  a.push(val("w:multiLevelType", "multilevel"));
  return a;
}

// Children are pushed in the sequence the w:lvl schema demands: start, numFmt, lvlText, lvlJc,
// pPr, rPr. Keep to it when adding one.
Element level_of(std::uint32_t level, const Shape& shape) {
  Element l = lvl(level);
  switch (shape.kind) {
    case Shape::Kind::Bullet: {
      struct Marker { std::string_view text, font; };
      static constexpr Marker kMarkers[] = {
          {"\xEF\x82\xB7", "Symbol"}, {"o", "Courier New"}, {"\xEF\x82\xA7", "Wingdings"}};
      const Marker& m = kMarkers[level % 3];
      l.push(val("w:numFmt", "bullet"));
      l.push(val("w:lvlText", m.text));
      l.push(val("w:lvlJc", "left"));
      l.push(numbering::indent(level));
      l.push(Element("w:rPr").child(Element("w:rFonts")
                                        .attr("w:ascii", m.font)
                                        .attr("w:hAnsi", m.font)
                                        .attr("w:cs", m.font)
                                        .attr("w:hint", "default")));
      break;
    }
    case Shape::Kind::Task:
      l.push(val("w:numFmt", "bullet"));
      l.push(val("w:lvlText", shape.ticked ? "\xE2\x98\x92" : "\xE2\x98\x90"));
      l.push(val("w:lvlJc", "left"));
      l.push(numbering::indent(level));
      break;
    case Shape::Kind::Ordered:
      l.push(val("w:start", std::to_string(shape.start)));
      l.push(val("w:numFmt", ordered_format(shape.style, level)));
      l.push(val("w:lvlText", level_text(shape.delim, level)));
      l.push(val("w:lvlJc", "left"));
      l.push(numbering::indent(level));
      break;
  }
  return l;
}

}  // namespace

std::uint32_t ListPlan::ordered(const brenk_ast::ast::ListAttributes& attributes) {
  // The id packs style, delimiter and start into decimal digits, so the start has to fit in one
  // digit. Starts of 9 and 12 with equal style and delimiter both give 9 here and share one
  // abstract.
  const std::int64_t clamped = std::clamp<std::int64_t>(attributes.start, 0, 9);
  const std::uint32_t id = 99200 + 100 * static_cast<std::uint32_t>(attributes.style) +
                           10 * static_cast<std::uint32_t>(attributes.delim) + static_cast<std::uint32_t>(clamped);
  if (!has_abstract(*this, id)) {
    Shape s;
    s.kind = Shape::Kind::Ordered;
    s.style = attributes.style;
    s.delim = attributes.delim;
    s.start = attributes.start;
    abstracts.emplace_back(id, s);
  }
  // The instance keeps the unclamped start, and its restart override makes a list starting at 12
  // count from 12 even when the shared abstract was registered with 9.
  instances.push_back(NumInstance{id, true, attributes.start});
  return next_num_id(instances.size() - 1);
}

std::uint32_t ListPlan::instance_of(std::uint32_t abstract_id, const Shape& shape) {
  // The first shape registered under an id wins; a later, different one is ignored.
  if (!has_abstract(*this, abstract_id)) abstracts.emplace_back(abstract_id, shape);
  instances.push_back(NumInstance{abstract_id, false, 0});
  return next_num_id(instances.size() - 1);
}

namespace numbering {

Element indent(std::uint32_t level) {
  // In twentieths of a point: level 0 is indented by 720 (half an inch) and level 2 by 2160, with
  // the marker hanging 360 to the left of the text.
  return Element("w:pPr").child(
      Element("w:ind").attr("w:left", std::to_string(720 * (level + 1))).attr("w:hanging", "360"));
}

Element num(std::uint32_t num_id, std::uint32_t abstract_id, bool restart, std::int64_t start) {
  Element n("w:num");
  n.attr("w:numId", std::to_string(num_id));
  n.push(val("w:abstractNumId", std::to_string(abstract_id)));
  // Without an override, instances of one abstract carry on a common count. It covers all nine
  // levels, so nested levels begin at start too.
  if (restart) {
    for (std::uint32_t level = 0; level < 9; ++level) {
      n.push(Element("w:lvlOverride")
                 .attr("w:ilvl", std::to_string(level))
                 .child(val("w:startOverride", std::to_string(start))));
    }
  }
  return n;
}

std::string numbering_xml(const ListPlan& plan) {
  Element root("w:numbering");
  root.attr("xmlns:w", ns::kWordprocessing);
  Element cont = abstract_num(kContinuationAbstract);
  for (std::uint32_t level = 0; level < 9; ++level) {
    Element l = lvl(level);
    l.push(val("w:numFmt", "bullet"));
    // A blank marker with the indent of the real list levels lets a paragraph line up with an item
    // without showing a bullet or number.
    l.push(val("w:lvlText", " "));
    l.push(val("w:lvlJc", "left"));
    l.push(indent(level));
    cont.push(std::move(l));
  }
  root.push(std::move(cont));
  for (const auto& [id, shape] : plan.abstracts) {
    Element a = abstract_num(id);
    for (std::uint32_t level = 0; level < 9; ++level) a.push(level_of(level, shape));
    root.push(std::move(a));
  }
  // The schema wants every w:abstractNum before the first w:num, so the instances follow all the
  // definitions.
  root.push(num(kContinuationNum, kContinuationAbstract, false, 0));
  for (std::size_t i = 0; i < plan.instances.size(); ++i) {
    const auto& inst = plan.instances[i];
    root.push(num(next_num_id(i), inst.abstract_id, inst.restart, inst.start));
  }
  return root.render_document();
}

}  // namespace numbering

}  // namespace brenk_writers::docx
