// Directive bodies and options: argument, options and content; classes, identifiers and the
// small fixed block shapes built from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "readers/rst/text.hpp"

namespace brenk_readers::rst::options {

using Option = std::pair<std::string, std::string>;
using Options = std::vector<Option>;

// The three parts in source order. It owns the argument and option text, while content holds the
// Lines entries as they were in the body.
struct SplitDirective {
  // Empty when the body starts with an option or a blank line.
  std::string argument;
  // Keeps source order and repeated names, which class_list relies on and which lets other readers
  // pick the first match.
  Options options;
  Lines content;
};

std::optional<Option> option_line(std::string_view line);
SplitDirective split_directive(const Lines& body);
// For directives whose first line is already text, such as a note.
Lines directive_content(const Lines& body);

std::vector<std::string> class_list(const Options& options, std::string_view name);
brenk_ast::ast::Attr common_options(const Options& options);
brenk_ast::ast::Block options_div(std::string_view directive_name, const Options& options,
                                  brenk_ast::ast::Blocks blocks);
brenk_ast::ast::Block class_div(std::vector<std::string> classes, brenk_ast::ast::Blocks blocks);
std::string normalize_inline_literal(std::string_view text);

brenk_ast::ast::Attr code_attr(std::string_view argument, const Options& options);
std::string capitalize(std::string_view text);

// Comes from an image argument and its options; callers may still replace the classes in attr.
struct ImageParts {
  std::string url;
  brenk_ast::ast::Attr attr;
  // Stays unset without the option, so that the caller can choose its own fallback.
  std::optional<brenk_ast::ast::Inlines> alt;  // from an "alt" option
};
ImageParts image_parts(std::string_view argument, const Options& options);
std::vector<std::string> aligned_classes(std::vector<std::string> first,
                                         const std::vector<std::string>& second,
                                         std::string_view align);
// The classes for a standalone image, with alignment; image_parts alone leaves the alignment out.
std::vector<std::string> image_classes(const Options& options);
brenk_ast::ast::Attr figure_attr(const Options& options);
std::vector<std::string> blank_separated(const Lines& lines);

// Zero means that no usable number was given, so an explicit zero cannot be told apart from a
// missing option.
std::uint32_t directive_count(const Options& options, std::string_view name);
// When present, the result is not empty and its values add up to about 1.
std::optional<std::vector<double>> directive_widths(const Options& options);
std::vector<std::vector<std::string>> parse_csv(std::string_view text);
std::vector<brenk_ast::ast::Cell> list_row(std::vector<brenk_ast::ast::Blocks> cells,
                                           std::size_t column_count, bool pad);
std::vector<brenk_ast::ast::Row> cells_to_rows(std::vector<std::vector<brenk_ast::ast::Cell>> rows);
// The default spans make an ordinary cell that covers one row and one column.
brenk_ast::ast::Cell plain_cell(brenk_ast::ast::Blocks blocks, std::int64_t row_span = 1,
                                std::int64_t col_span = 1);
brenk_ast::ast::Inlines splice_lone_span(brenk_ast::ast::Inlines inlines);
// Without names the blocks come back unchanged.
brenk_ast::ast::Blocks attach_targets(brenk_ast::ast::Blocks blocks,
                                      const std::vector<std::string>& names);

}  // namespace brenk_readers::rst::options
