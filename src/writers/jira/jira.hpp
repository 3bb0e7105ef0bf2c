// The Jira wiki markup writer ("jira").
#pragma once

#include <string>

#include "core/writer.hpp"

namespace brenk_writers::jira {

class JiraWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  bool toc_link_anchors() const override { return true; }
};

}  // namespace brenk_writers::jira
