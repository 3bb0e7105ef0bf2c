// The values a standalone document's template is rendered against.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "template/engine/node.hpp"
#include "core/writer.hpp"
#include "template/standalone.hpp"

namespace brenk_template::standalone {

using brenk_template::Value;

// The template context: metadata as the writer renders it, "meta-json", plain-text forms,
// table of contents, numbering, math and highlighting flags, the body, the title block and the
// caller's variables (which win over everything else).
Value::Map build_context(const brenk_ast::ast::Document& doc, const brenk_core::Writer& writer,
                         const brenk_core::WriterOptions& options, std::string body, TocSource toc,
                         const brenk_template::Template& tmpl);

// One metadata value as a template value; with a suffix, blocks keep their full rendering
// followed by the suffix, without one only a single paragraph is kept, as inlines.
Value meta_to_value(const brenk_ast::ast::MetaValue& meta, const brenk_core::Writer& writer,
                    const brenk_core::WriterOptions& options, const std::optional<std::string>& suffix);

// The template value and the JSON value of one metadata value in one pass.
std::pair<Value, Value> meta_to_value_pair(const brenk_ast::ast::MetaValue& meta,
                                           const brenk_core::Writer& writer,
                                           const brenk_core::WriterOptions& options,
                                           const std::string& block_suffix,
                                           const std::string& json_suffix);

// Compact JSON text of a value: strings, arrays, objects in key order and booleans.
void append_json(const Value& v, std::string& out);

}  // namespace brenk_template::standalone
