// The native form of the document tree, read: the `native` reader.
#pragma once

#include "core/reader.hpp"

namespace brenk_readers::native {

class NativeReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text, const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::native
