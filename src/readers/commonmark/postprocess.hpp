// Small decisions of the block parser and builder: fence attributes and raw formats, raw TeX
// environment names, ordered-list continuation and table captions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/commonmark/cursor.hpp"
#include "readers/commonmark/ir.hpp"

namespace brenk_readers::commonmark::postprocess {

ast::Attr fence_attr(std::string_view info, brenk_core::extensions::Extensions extensions);
std::optional<std::string> raw_block_format(std::string_view info);
// Whether raw content of this format is HTML that the HTML writers pass through: without
// raw_html such content is dropped, as raw HTML in the text is read as text.
bool is_raw_html_format(std::string_view format);
std::optional<std::string> raw_tex_env_name(std::string_view line, std::string_view keyword);
bool continues_ordered(ast::ListNumberStyle list_style, const cursor::ListMarker& marker);
bool set_table_caption(IrBlocks& blocks, std::size_t index, std::string_view caption_text,
                       brenk_core::extensions::Extensions extensions);
// Whether a paragraph of this text may be a table caption ("Table:", "table:" or ":" first).
inline bool starts_caption(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  return c == ':' || ((c == 'T' || c == 't') && text.substr(1).starts_with("able:"));
}
void attach_table_captions(brenk_core::extensions::Extensions extensions, IrBlocks& blocks);
bool single_line(std::string_view text);
std::string_view last_nonempty_line(std::string_view text);
void tighten_last_block(IrBlocks& blocks);
std::string strip_one_trailing_newline(std::string_view text);

// Trims Unicode white space at both ends / at the end.
std::string_view trim_ws(std::string_view text);
std::string_view trim_ws_end(std::string_view text);

}  // namespace brenk_readers::commonmark::postprocess
