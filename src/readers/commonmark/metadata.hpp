// Metadata front matter of a Markdown document: a YAML block, a "%" title block or key-value
// lines at the very start of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/yaml/yaml.hpp"

namespace brenk_readers::commonmark::frontmatter {

namespace ast = brenk_ast::ast;

struct Extracted {
  std::string_view rest;  // the body: the lines after the block, a slice of the input
  ast::MetaMap meta;
};

// The metadata block at the start of text, if any. Throws the metadata error when a YAML block
// is malformed.
std::optional<Extracted> extract(std::string_view text, brenk_core::extensions::Extensions extensions,
                                 bool markdown);

ast::MetaValue yaml_to_meta(yaml::Yaml value, brenk_core::extensions::Extensions extensions,
                            bool markdown);

// One "Key: value" line: the normalised key and the untrimmed value.
std::optional<std::pair<std::string, std::string_view>> meta_key_line(std::string_view line);

// A metadata string read as a Markdown document of its own.
ast::Blocks parse_meta_blocks(std::string_view text, brenk_core::extensions::Extensions extensions,
                              bool markdown);

}  // namespace brenk_readers::commonmark::frontmatter
