// Stand-in table grammars until the table parsers land: nothing is a table, so the lines stay
// paragraphs.
#include "readers/commonmark/tables.hpp"

namespace brenk_readers::commonmark {

namespace table {

bool opens_table(std::string_view, std::string_view, bool) { return false; }
Continuation classify_continuation(std::string_view, std::string_view, bool, bool) {
  return Continuation::NotTable;
}
std::optional<ir::PipeTable> try_parse(std::string_view, bool) { return std::nullopt; }

}  // namespace table

namespace texttable {

bool is_dash_line(std::string_view line) {
  bool dash = false;
  for (char c : line) {
    if (c == '-') dash = true;
    else if (c != ' ' && c != '\t' && c != '\n') return false;
  }
  return dash;
}
bool opens_dash_table(std::string_view) { return false; }
std::optional<std::pair<std::shared_ptr<TextTable>, std::size_t>> parse(
    const std::vector<std::string_view>&, brenk_core::extensions::Extensions) {
  return std::nullopt;
}

}  // namespace texttable

namespace grid {

std::optional<std::shared_ptr<GridTable>> parse(std::string_view) { return std::nullopt; }

}  // namespace grid

}  // namespace brenk_readers::commonmark
