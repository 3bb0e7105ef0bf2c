// Builders of the composite MathML structures: fences, tables, braces, big delimiters,
// negation, modulo, stacks and arrows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "writers/math/mathml/translator.hpp"

namespace brenk_writers::math::mathml::builders {

// Describes how the columns of a table are aligned, as input to table_element. A
// default-constructed layout has kind Uniform, alignment Center and an empty explicit_columns.
struct ColumnLayout {
  enum class Kind : std::uint8_t { Uniform, Explicit, RightLeft, RightCenterLeft, LeftRight };
  Kind kind = Kind::Uniform;
  parse::ColumnAlign uniform = parse::ColumnAlign::Center;
  std::vector<parse::ColumnAlign> explicit_columns;
};

Element fenced(std::string_view open, Nodes nodes, std::string_view close);
Node delimited(parse::Delim open, parse::Delim close, const Atoms& body, bool display, std::uint32_t depth);
Node binomial(const Atoms& top, const Atoms& bottom, std::uint8_t fence, bool display, std::uint32_t depth);
// lower_seq hands over the whole atom and puts the returned nodes straight into its output,
// without calling apply_scripts. Scripts stored in the atom therefore appear only if they are
// built in here.
Nodes brace_atom(bool under, const Atoms& body, const Atom& atom, bool display, std::uint32_t depth);
// Returns a list because nucleus takes it as its complete result; lower_seq then groups that list
// into one node before it adds scripts. The same contract holds for modulo.
Nodes big_delimiter(std::uint16_t size, const Atom& boxed, bool display, std::uint32_t depth);
Node negated(std::string_view target);
Node negated_group(const Atoms& atoms, bool display, std::uint32_t depth);
Nodes modulo(std::uint8_t kind, const std::optional<Atoms>& arg, bool display, std::uint32_t depth);
Node stack_over_under(bool under, const Atoms& script, const Atoms& base, bool display, std::uint32_t depth);
Node ext_arrow(std::string_view arrow, const std::optional<Atoms>& under, const Atoms& over, bool display,
               std::uint32_t depth);
Node grid(parse::ArrayKind kind, const std::vector<parse::ColumnAlign>& columns, const parse::Rows& rows,
          bool display, std::uint32_t depth);
Node matrix(std::uint8_t kind, const parse::Rows& rows, bool display, std::uint32_t depth);
Element table_element(const ColumnLayout& layout, bool single_child, const parse::Rows& rows, bool display,
                      std::uint32_t depth);

}  // namespace brenk_writers::math::mathml::builders
