// The DocBook reader: DocBook 4 and 5 documents, namespaced or not, into the document tree.
#pragma once

#include <string_view>

#include "core/reader.hpp"

namespace brenk_readers::docbook {

class DocbookReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text,
                                const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::docbook
