// The Typst writer's default template and its template variables.
#include <string>
#include <string_view>

#include "template/defaults.hpp"
#include "writers/typst/markup.hpp"
#include "writers/typst/typst.hpp"

namespace brenk_writers::typst {

std::optional<std::string_view> TypstWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Typst);
}

// The match is exact and case-sensitive; any other name gives false.
bool TypstWriter::is_attribute_variable(std::string_view name) const {
  return name == "lang" || name == "region";
}

// Uses the same escaping as label strings, so a quote or backslash in the value cannot end the
// Typst string around it.
std::string TypstWriter::escape_attribute(std::string rendered) const { return detail::escape_string(rendered); }

}  // namespace brenk_writers::typst
