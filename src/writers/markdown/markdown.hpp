// The Markdown writers: one engine behind seven dialects told apart by their extension sets.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/writer.hpp"

namespace brenk_writers::markdown {

// A dialect as the engine sees it: its extension set and whether it writes CommonMark forms.
using Dialect = std::pair<brenk_core::Extensions, bool>;

// The body of one render: the options' extension set when the caller gave one (a format spec
// always does), else `default_extensions`; notes after the body. The blocks may be any run of
// a document's blocks, written as a document of them would be.
std::string render_dialect(std::span<const brenk_ast::ast::Block> blocks, const brenk_core::WriterOptions& options,
                           brenk_core::Extensions default_extensions, bool commonmark);

// The same engine without writer options.
std::string render_blocks(std::span<const brenk_ast::ast::Block> blocks, Dialect dialect, std::size_t columns,
                          brenk_core::WrapMode wrap);

// The YAML front matter of the metadata, each value rendered by `writer`; none for no metadata.
std::optional<std::string> yaml_metadata_block(const brenk_core::Writer& writer, const brenk_ast::ast::MetaMap& meta,
                                               const brenk_core::WriterOptions& options);
// A one-line text as a YAML scalar: plain when it reads back as itself, else double-quoted.
std::string yaml_inline_scalar(std::string_view text);

// The answers the seven dialect writers share; each adds its set, its flag and its title block.
class DialectWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  bool body_ends_with_newline() const override { return true; }

 protected:
  virtual std::string_view format_name() const = 0;
  virtual bool commonmark() const { return false; }
};

class MarkdownWriter : public DialectWriter {
 public:
  std::optional<std::string> title_block(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const override;
 protected:
  std::string_view format_name() const override { return "markdown"; }
};

class GfmWriter : public DialectWriter {
 public:
  std::optional<std::string> title_block(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const override;
  bool toc_link_anchors() const override { return false; }
 protected:
  std::string_view format_name() const override { return "gfm"; }
  bool commonmark() const override { return true; }
};

class CommonmarkXWriter : public DialectWriter {
 public:
  std::optional<std::string> title_block(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const override;
 protected:
  std::string_view format_name() const override { return "commonmark_x"; }
  bool commonmark() const override { return true; }
};

// CommonMark without extensions: what it cannot say is written as raw HTML; no template.
class CommonmarkWriter : public DialectWriter {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override { return std::nullopt; }
 protected:
  std::string_view format_name() const override { return "commonmark"; }
  bool commonmark() const override { return true; }
};

class MarkdownGithubWriter : public DialectWriter {
 public:
  bool toc_link_anchors() const override { return false; }
 protected:
  std::string_view format_name() const override { return "markdown_github"; }
};

class MarkdownPhpextraWriter : public DialectWriter {
 protected:
  std::string_view format_name() const override { return "markdown_phpextra"; }
};

class MarkdownMmdWriter : public DialectWriter {
 public:
  bool toc_link_anchors() const override { return false; }
 protected:
  std::string_view format_name() const override { return "markdown_mmd"; }
};

class MarkdownStrictWriter : public DialectWriter {
 public:
  bool toc_link_anchors() const override { return false; }
 protected:
  std::string_view format_name() const override { return "markdown_strict"; }
};

}  // namespace brenk_writers::markdown
