// The OPML reader: an outline document's head metadata and its nested outlines as headings.
#pragma once

#include <string_view>

#include "core/reader.hpp"

namespace brenk_readers::opml {

class OpmlReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text,
                                const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::opml
