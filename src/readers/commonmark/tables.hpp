// The table grammars the block parser consults: pipe tables, simple and multiline tables, and
// grid tables. Each parser turns collected lines into the intermediate table of its syntax.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/extensions.hpp"
#include "readers/commonmark/ir.hpp"

namespace brenk_readers::commonmark {

namespace table {

enum class Continuation { Row, NotRow, NotTable };

bool opens_table(std::string_view header_line, std::string_view delimiter_line, bool markdown);
Continuation classify_continuation(std::string_view collected, std::string_view line,
                                   bool markdown, bool confirmed);
std::optional<ir::PipeTable> try_parse(std::string_view text, bool markdown);

}  // namespace table

namespace texttable {

bool is_dash_line(std::string_view line);
bool opens_dash_table(std::string_view line);
// The table and the number of lines it used.
std::optional<std::pair<std::shared_ptr<TextTable>, std::size_t>> parse(
    std::span<const std::string_view> lines, brenk_core::extensions::Extensions extensions);

}  // namespace texttable

namespace grid {

std::optional<std::shared_ptr<GridTable>> parse(std::string_view text);

}  // namespace grid

}  // namespace brenk_readers::commonmark
