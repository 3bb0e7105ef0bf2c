// Named syntax extensions and the 128-bit sets of them that readers and writers consult.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brenk_core::extensions {

enum class Extension : std::uint8_t {
  smart, strikeout, superscript, subscript, pipe_tables, footnotes, task_lists,
  autolink_bare_uris, tex_math_dollars, fenced_divs, bracketed_spans, hard_line_breaks, raw_html,
  header_attributes, fenced_code_attributes, inline_code_attributes, link_attributes, attributes,
  definition_lists, grid_tables, multiline_tables, simple_tables, table_captions, line_blocks,
  fancy_lists, example_lists, startnum, yaml_metadata_block, roruzu_title_block, auto_identifiers,
  gfm_auto_identifiers, ascii_identifiers, mmd_header_identifiers, implicit_header_references,
  implicit_figures, raw_attribute, inline_notes, native_divs, native_spans,
  markdown_in_html_blocks, markdown_attribute, raw_tex, citations, table_attributes,
  blank_before_blockquote, blank_before_header, mark, emoji, alerts, tex_math_single_backslash,
  tex_math_double_backslash, fenced_code_blocks, backtick_code_blocks, tex_math_gfm,
  escaped_line_breaks, intraword_underscores, lists_without_preceding_blankline, abbreviations,
  all_symbols_escapable, angle_brackets_escapable, east_asian_line_breaks, four_space_rule,
  gutenberg, ignore_line_breaks, latex_macros, literate_haskell, mmd_link_attributes,
  mmd_title_block, old_dashes, raw_markdown, rebase_relative_paths, short_subsuperscripts,
  shortcut_reference_links, space_in_atx_header, spaced_reference_links,
  wikilinks_title_after_pipe, wikilinks_title_before_pipe, styles, native_numbering,
  empty_paragraphs,
  unknown = 255,
};

inline constexpr int kExtensionCount = 80;

// The exactly matching extension, Extension::unknown otherwise.
Extension from_name(std::string_view name);
std::string_view name_of(Extension e);

struct Extensions {
  std::uint64_t words[2] = {0, 0};

  constexpr bool has(Extension e) const {
    auto n = static_cast<unsigned>(e);
    return n < 128 && ((words[n / 64] >> (n % 64)) & 1u);
  }
  constexpr void set(Extension e, bool on = true) {
    auto n = static_cast<unsigned>(e);
    if (n >= kExtensionCount) return;
    if (on) words[n / 64] |= std::uint64_t{1} << (n % 64);
    else words[n / 64] &= ~(std::uint64_t{1} << (n % 64));
  }
  constexpr Extensions& with(Extension e) { set(e); return *this; }
  constexpr bool is_empty() const { return words[0] == 0 && words[1] == 0; }
  static constexpr Extensions set_union(Extensions a, Extensions b) {
    Extensions r;
    r.words[0] = a.words[0] | b.words[0];
    r.words[1] = a.words[1] | b.words[1];
    return r;
  }
  constexpr bool operator==(const Extensions&) const = default;
};

// Output-side default set of a format name (empty for unknown names).
Extensions default_extensions(std::string_view format);
// Input-side default set: differs from the output side for a few Markdown names and opml.
Extensions reader_default_extensions(std::string_view format);
// What a format spec may switch on or off for a format; nullopt for unknown names.
std::optional<Extensions> supported_extensions(std::string_view format);

}  // namespace brenk_core::extensions
