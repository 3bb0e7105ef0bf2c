// The MediaWiki reader: wiki markup into the document tree.
#pragma once

#include <string_view>

#include "core/reader.hpp"

namespace brenk_readers::mediawiki {

class MediawikiReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text,
                                const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::mediawiki
