// Directive bodies and options: argument, options and content; classes, identifiers and the
// small fixed block shapes built from them.
#pragma once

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

struct SplitDirective {
  std::string argument;
  Options options;
  Lines content;
};

std::optional<Option> option_line(std::string_view line);
SplitDirective split_directive(const Lines& body);
Lines directive_content(const Lines& body);

std::vector<std::string> class_list(const Options& options, std::string_view name);
brenk_ast::ast::Attr common_options(const Options& options);
brenk_ast::ast::Block options_div(std::string_view directive_name, const Options& options,
                                  brenk_ast::ast::Blocks blocks);
brenk_ast::ast::Block class_div(std::vector<std::string> classes, brenk_ast::ast::Blocks blocks);
std::string normalize_inline_literal(std::string_view text);
brenk_ast::ast::Inlines splice_lone_span(brenk_ast::ast::Inlines inlines);
brenk_ast::ast::Blocks attach_targets(brenk_ast::ast::Blocks blocks,
                                      const std::vector<std::string>& names);

}  // namespace brenk_readers::rst::options
