// The Markdown reader behind every Markdown input format.
#pragma once

#include <string>
#include <string_view>

#include "core/reader.hpp"
#include "readers/commonmark/page_alloc.hpp"

namespace brenk_readers::commonmark {

class CommonmarkReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text,
                                const brenk_core::ReaderOptions& options) const override;

  // The input without a leading byte-order mark, tabs expanded to 4-column stops and CR/CRLF
  // made LF. Returns the input itself when nothing changes (the string is then left empty).
  static std::string_view normalize(std::string_view text, PageString& storage);
  static std::string_view normalize(std::string_view text, std::string& storage);
};

}  // namespace brenk_readers::commonmark
