// The man reader: roff sources of manual pages (the man macros and tbl tables) into the tree.
#pragma once

#include <string_view>

#include "core/reader.hpp"

namespace brenk_readers::man {

class ManReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text,
                                const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::man
