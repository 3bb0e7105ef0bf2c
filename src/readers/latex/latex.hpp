// The LaTeX reader: running text, user macros and the block constructs of LaTeX sources.
#pragma once

#include <string_view>

#include "core/reader.hpp"

namespace brenk_readers::latex {

class LatexReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text,
                                const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::latex
