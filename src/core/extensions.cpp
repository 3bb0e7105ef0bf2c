// Extension names, default sets and supported sets of every format.
#include "core/extensions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace brenk_core::extensions {

namespace {

using E = Extension;

// The position of a name is the numeric value of its Extension: from_name() casts the index to the
// enum and name_of() indexes by it. So a new name goes at the position of its enumerator, not in
// alphabetical or topical order. Too many names do not compile, but two swapped names do, and each
// would then switch the other's extension.
constexpr std::array<std::string_view, kExtensionCount> kNames{
    "smart", "strikeout", "superscript", "subscript", "pipe_tables", "footnotes", "task_lists",
    "autolink_bare_uris", "tex_math_dollars", "fenced_divs", "bracketed_spans",
    "hard_line_breaks", "raw_html", "header_attributes", "fenced_code_attributes",
    "inline_code_attributes", "link_attributes", "attributes", "definition_lists", "grid_tables",
    "multiline_tables", "simple_tables", "table_captions", "line_blocks", "fancy_lists",
    "example_lists", "startnum", "yaml_metadata_block", "roruzu_title_block", "auto_identifiers",
    "gfm_auto_identifiers", "ascii_identifiers", "mmd_header_identifiers",
    "implicit_header_references", "implicit_figures", "raw_attribute", "inline_notes",
    "native_divs", "native_spans", "markdown_in_html_blocks", "markdown_attribute", "raw_tex",
    "citations", "table_attributes", "blank_before_blockquote", "blank_before_header", "mark",
    "emoji", "alerts", "tex_math_single_backslash", "tex_math_double_backslash",
    "fenced_code_blocks", "backtick_code_blocks", "tex_math_gfm", "escaped_line_breaks",
    "intraword_underscores", "lists_without_preceding_blankline", "abbreviations",
    "all_symbols_escapable", "angle_brackets_escapable", "east_asian_line_breaks",
    "four_space_rule", "gutenberg", "ignore_line_breaks", "latex_macros", "literate_haskell",
    "mmd_link_attributes", "mmd_title_block", "old_dashes", "raw_markdown",
    "rebase_relative_paths", "short_subsuperscripts", "shortcut_reference_links",
    "space_in_atx_header", "spaced_reference_links", "wikilinks_title_after_pipe",
    "wikilinks_title_before_pipe", "styles", "native_numbering", "empty_paragraphs"};

// Builds a set at compile time, starting from an empty one, so an extension missing from the list
// is off. The named sets below are made this way unless they build on another set.
constexpr Extensions of(std::initializer_list<E> list) {
  Extensions s;
  for (E e : list) s.set(e);
  return s;
}

// Sets every value from 0 to kExtensionCount - 1, then clears the listed ones. An extension added
// to the enum therefore joins these sets by itself and has to be listed here to be kept out, the
// reverse of of().
constexpr Extensions all_except(std::initializer_list<E> list) {
  Extensions s;
  for (int i = 0; i < kExtensionCount; ++i) s.set(static_cast<E>(i));
  for (E e : list) s.set(e, false);
  return s;
}

// `base` is a copy, so a named set passed in stays as it was and can serve both its own row and
// the extended one.
constexpr Extensions plus(Extensions base, std::initializer_list<E> list) {
  for (E e : list) base.set(e);
  return base;
}

// The starting point of three rows: markdown in kDefaults as it stands, and markdown and opml in
// kReaderDefaults with two more extensions. A change here reaches all three.
constexpr Extensions kMarkdown = of(
    {E::smart, E::strikeout, E::superscript, E::subscript, E::pipe_tables, E::footnotes,
     E::task_lists, E::tex_math_dollars, E::fenced_divs, E::bracketed_spans, E::raw_html,
     E::header_attributes, E::fenced_code_attributes, E::inline_code_attributes,
     E::link_attributes, E::definition_lists, E::grid_tables, E::multiline_tables,
     E::simple_tables, E::table_captions, E::line_blocks, E::fancy_lists, E::example_lists,
     E::startnum, E::yaml_metadata_block, E::roruzu_title_block, E::auto_identifiers,
     E::implicit_header_references, E::implicit_figures, E::raw_attribute, E::inline_notes,
     E::native_divs, E::native_spans, E::markdown_in_html_blocks, E::raw_tex, E::citations,
     E::table_attributes, E::blank_before_blockquote, E::blank_before_header,
     E::fenced_code_blocks, E::backtick_code_blocks, E::escaped_line_breaks,
     E::intraword_underscores, E::all_symbols_escapable, E::space_in_atx_header});

// Being on by default does not imply being listed as supported: header_attributes is on here,
// while kSupCommonmark, the supported set of the same format, leaves it out. Nothing in these
// tables ties the two together.
constexpr Extensions kCommonmarkX = of(
    {E::smart, E::strikeout, E::superscript, E::subscript, E::pipe_tables, E::footnotes,
     E::task_lists, E::tex_math_dollars, E::fenced_divs, E::bracketed_spans, E::raw_html,
     E::header_attributes, E::fenced_code_attributes, E::inline_code_attributes,
     E::link_attributes, E::attributes, E::definition_lists, E::fancy_lists,
     E::gfm_auto_identifiers, E::implicit_header_references, E::raw_attribute, E::emoji,
     E::alerts, E::backtick_code_blocks});

// The only default set with tex_math_gfm. It has gfm_auto_identifiers without auto_identifiers,
// whereas kMarkdownGithub has both.
constexpr Extensions kGfm = of({E::strikeout, E::pipe_tables, E::footnotes, E::task_lists,
                                E::autolink_bare_uris, E::tex_math_dollars, E::raw_html,
                                E::gfm_auto_identifiers, E::emoji, E::alerts,
                                E::backtick_code_blocks, E::tex_math_gfm});

constexpr Extensions kMarkdownGithub = of(
    {E::strikeout, E::pipe_tables, E::footnotes, E::task_lists, E::autolink_bare_uris,
     E::raw_html, E::auto_identifiers, E::gfm_auto_identifiers, E::emoji, E::alerts,
     E::fenced_code_blocks, E::backtick_code_blocks, E::intraword_underscores});

constexpr Extensions kMarkdownMmd = of(
    {E::superscript, E::subscript, E::pipe_tables, E::footnotes, E::tex_math_dollars,
     E::raw_html, E::definition_lists, E::auto_identifiers, E::mmd_header_identifiers,
     E::implicit_header_references, E::implicit_figures, E::raw_attribute,
     E::markdown_attribute, E::backtick_code_blocks, E::intraword_underscores});

constexpr Extensions kMarkdownPhpextra = of(
    {E::pipe_tables, E::footnotes, E::raw_html, E::header_attributes, E::link_attributes,
     E::definition_lists, E::markdown_attribute, E::fenced_code_blocks, E::intraword_underscores});

// Default of both commonmark and markdown_strict. commonmark has no row in kReaderDefaults, so it
// is read with this set too; markdown_strict has one and is read with more.
constexpr Extensions kRawHtml = of({E::raw_html});

// ipynb has no reader row, so what its reader needs, such as shortcut_reference_links, has to be
// in this set itself, unlike the markdown variants, which get it in kReaderDefaults.
constexpr Extensions kIpynb = of(
    {E::strikeout, E::pipe_tables, E::task_lists, E::autolink_bare_uris, E::tex_math_dollars,
     E::raw_html, E::auto_identifiers, E::gfm_auto_identifiers, E::fenced_code_blocks,
     E::backtick_code_blocks, E::intraword_underscores, E::lists_without_preceding_blankline,
     E::all_symbols_escapable, E::shortcut_reference_links, E::space_in_atx_header});

constexpr Extensions kPlain = of(
    {E::strikeout, E::definition_lists, E::grid_tables, E::multiline_tables, E::simple_tables,
     E::table_captions, E::fancy_lists, E::example_lists, E::startnum, E::implicit_figures,
     E::blank_before_blockquote, E::blank_before_header, E::intraword_underscores,
     E::latex_macros});

constexpr Extensions kHtml = of({E::line_blocks, E::auto_identifiers, E::native_divs, E::native_spans});
// The epub formats share kSupHtml with the html ones but not their defaults: raw_html is on here
// and off in kHtml, while line_blocks and auto_identifiers are the other way round.
constexpr Extensions kEpub = of({E::raw_html, E::native_divs, E::native_spans});
constexpr Extensions kLatex = of({E::smart, E::auto_identifiers, E::latex_macros});
constexpr Extensions kOrg = of({E::task_lists, E::auto_identifiers, E::citations});
constexpr Extensions kTypst = of({E::smart, E::citations});
constexpr Extensions kSmart = of({E::smart});
constexpr Extensions kAutoIds = of({E::auto_identifiers});

// One line of a lookup table, keyed by format name. The set is held by value, so formats that
// share a named set each have their own copy of it.
struct Row {
  std::string_view name;
  Extensions set;
};

// Checks at compile time the order that find() relies on. The comparison is strict, so a duplicate
// name fails as well. It also catches an array size larger than the rows given: the rows left over
// have empty names, and "typst" < "" is false.
template <std::size_t N>
constexpr bool sorted(const std::array<Row, N>& rows) {
  for (std::size_t i = 1; i < N; ++i)
    if (!(rows[i - 1].name < rows[i].name)) return false;
  return true;
}

// Binary search for an exact, case-sensitive match. lower_bound gives the first row whose name is
// not less than the one asked for, which may be a different format: "html3" lands on "html4", so
// the name is compared again and the result is null. A name after the last row gives end(), which
// must be ruled out before it is dereferenced. The pointer refers to a table that lives as long as
// the program.
template <std::size_t N>
const Row* find(const std::array<Row, N>& rows, std::string_view name) {
  auto it = std::lower_bound(rows.begin(), rows.end(), name,
                             [](const Row& r, std::string_view n) { return r.name < n; });
  return it != rows.end() && it->name == name ? &*it : nullptr;
}

// Formats that kSupported knows but that start with nothing switched on, such as csv, json and
// rtf, have no row here. opml has none either, since it gets its extensions only when read.
constexpr std::array<Row, 27> kDefaults{{
    {"asciidoc", kAutoIds},
    {"beamer", kLatex},
    {"commonmark", kRawHtml},
    {"commonmark_x", kCommonmarkX},
    {"docx", kAutoIds},
    {"dokuwiki", kSmart},
    {"epub", kEpub},
    {"epub2", kEpub},
    {"epub3", kEpub},
    {"gfm", kGfm},
    {"html", kHtml},
    {"html4", kHtml},
    {"html5", kHtml},
    {"ipynb", kIpynb},
    {"latex", kLatex},
    {"man", kAutoIds},
    {"markdown", kMarkdown},
    {"markdown_github", kMarkdownGithub},
    {"markdown_mmd", kMarkdownMmd},
    {"markdown_phpextra", kMarkdownPhpextra},
    {"markdown_strict", kRawHtml},
    {"mediawiki", kAutoIds},
    {"odt", kAutoIds},
    {"org", kOrg},
    {"plain", kPlain},
    {"rst", kAutoIds},
    {"typst", kTypst},
}};
// A row out of order would not fail at run time but simply not be found, and its format would
// quietly lose its extensions, so the build stops here instead.
static_assert(sorted(kDefaults));

// A row here replaces the one in kDefaults and is not merged with it, so each set must be
// complete. That is why most rows extend the default set with plus() and why markdown_strict names
// raw_html again. Only formats whose reading defaults differ from kDefaults need a row. The opml
// row repeats the markdown set, so the two should change together.
constexpr std::array<Row, 9> kReaderDefaults{{
    {"commonmark_x", plus(kCommonmarkX, {E::yaml_metadata_block})},
    // Raw HTML and PHP regions pass through unless raw_html is switched off.
    {"dokuwiki", plus(kSmart, {E::raw_html})},
    {"gfm", plus(kGfm, {E::yaml_metadata_block})},
    {"markdown", plus(kMarkdown, {E::latex_macros, E::shortcut_reference_links})},
    {"markdown_github",
     plus(kMarkdownGithub, {E::lists_without_preceding_blankline, E::all_symbols_escapable,
                            E::shortcut_reference_links, E::space_in_atx_header})},
    {"markdown_mmd",
     plus(kMarkdownMmd, {E::tex_math_double_backslash, E::all_symbols_escapable,
                         E::mmd_link_attributes, E::mmd_title_block, E::short_subsuperscripts,
                         E::shortcut_reference_links, E::spaced_reference_links})},
    {"markdown_phpextra", plus(kMarkdownPhpextra, {E::abbreviations, E::shortcut_reference_links,
                                                   E::spaced_reference_links})},
    {"markdown_strict", of({E::raw_html, E::shortcut_reference_links, E::spaced_reference_links})},
    {"opml", plus(kMarkdown, {E::latex_macros, E::shortcut_reference_links})},
}};
static_assert(sorted(kReaderDefaults));

// Shared by the markdown variants, plain and opml. As it is made by exclusion, a new extension
// that these formats do not know must be added to the list, or it will be reported as supported.
constexpr Extensions kSupMarkdown = all_except(
    {E::attributes, E::tex_math_gfm, E::raw_markdown, E::styles, E::native_numbering,
     E::empty_paragraphs});
// The same as kSupMarkdown except that raw_markdown stays in.
constexpr Extensions kSupIpynb =
    all_except({E::attributes, E::tex_math_gfm, E::styles, E::native_numbering, E::empty_paragraphs});
constexpr Extensions kSupCommonmark = of(
    {E::smart, E::strikeout, E::superscript, E::subscript, E::pipe_tables, E::footnotes,
     E::task_lists, E::autolink_bare_uris, E::tex_math_dollars, E::fenced_divs,
     E::bracketed_spans, E::hard_line_breaks, E::raw_html, E::attributes, E::definition_lists,
     E::fancy_lists, E::yaml_metadata_block, E::gfm_auto_identifiers, E::ascii_identifiers,
     E::implicit_header_references, E::implicit_figures, E::raw_attribute, E::emoji, E::alerts,
     E::tex_math_gfm, E::east_asian_line_breaks, E::rebase_relative_paths,
     E::wikilinks_title_after_pipe, E::wikilinks_title_before_pipe});
// Serves the three html formats and the three epub ones, so an extension meant for only one of
// them needs a set of its own.
constexpr Extensions kSupHtml = of(
    {E::smart, E::task_lists, E::tex_math_dollars, E::raw_html, E::line_blocks,
     E::auto_identifiers, E::gfm_auto_identifiers, E::ascii_identifiers, E::native_divs,
     E::native_spans, E::raw_tex, E::tex_math_single_backslash, E::tex_math_double_backslash,
     E::east_asian_line_breaks, E::literate_haskell, E::empty_paragraphs});
constexpr Extensions kSupLatex = of(
    {E::smart, E::task_lists, E::auto_identifiers, E::gfm_auto_identifiers, E::ascii_identifiers,
     E::raw_tex, E::east_asian_line_breaks, E::latex_macros, E::literate_haskell,
     E::empty_paragraphs});
constexpr Extensions kSupOrg = of({E::smart, E::task_lists, E::fancy_lists, E::auto_identifiers,
                                   E::gfm_auto_identifiers, E::ascii_identifiers, E::citations,
                                   E::east_asian_line_breaks});
// The office formats differ in two points: docx has citations and styles, which kSupOdt lacks;
// native_numbering and empty_paragraphs are in both.
constexpr Extensions kSupDocx = of({E::auto_identifiers, E::gfm_auto_identifiers,
                                    E::ascii_identifiers, E::citations, E::east_asian_line_breaks,
                                    E::styles, E::native_numbering, E::empty_paragraphs});
constexpr Extensions kSupDokuwiki = of({E::smart, E::tex_math_dollars, E::raw_html,
                                        E::auto_identifiers, E::gfm_auto_identifiers,
                                        E::ascii_identifiers, E::east_asian_line_breaks});
constexpr Extensions kSupRst = of({E::smart, E::auto_identifiers, E::gfm_auto_identifiers,
                                   E::ascii_identifiers, E::east_asian_line_breaks,
                                   E::literate_haskell});
constexpr Extensions kSupOdt = of({E::auto_identifiers, E::gfm_auto_identifiers,
                                   E::ascii_identifiers, E::east_asian_line_breaks,
                                   E::native_numbering, E::empty_paragraphs});
constexpr Extensions kSupMediawiki = of({E::smart, E::auto_identifiers, E::gfm_auto_identifiers,
                                         E::ascii_identifiers, E::east_asian_line_breaks});
// Used for asciidoc as well as man.
constexpr Extensions kSupMan = of({E::auto_identifiers, E::gfm_auto_identifiers,
                                   E::ascii_identifiers, E::east_asian_line_breaks});
constexpr Extensions kSupTypst = of({E::smart, E::citations, E::east_asian_line_breaks});
// For formats whose only choice is this one extension, such as csv, docbook and rtf. They have no
// default row, so it starts switched off.
constexpr Extensions kSupEastAsian = of({E::east_asian_line_breaks});

// This table also decides which format names are known, since a name without a row gives nullopt
// in supported_extensions(). A new format needs a row here even if it has no defaults, and the
// array size has to grow with it.
constexpr std::array<Row, 37> kSupported{{
    {"asciidoc", kSupMan},
    {"beamer", kSupLatex},
    {"commonmark", kSupCommonmark},
    {"commonmark_x", kSupCommonmark},
    {"csv", kSupEastAsian},
    {"docbook", kSupEastAsian},
    {"docbook5", kSupEastAsian},
    {"docx", kSupDocx},
    {"dokuwiki", kSupDokuwiki},
    {"epub", kSupHtml},
    {"epub2", kSupHtml},
    {"epub3", kSupHtml},
    {"gfm", kSupCommonmark},
    {"html", kSupHtml},
    {"html4", kSupHtml},
    {"html5", kSupHtml},
    {"ipynb", kSupIpynb},
    {"jira", kSupEastAsian},
    {"json", kSupEastAsian},
    {"latex", kSupLatex},
    {"man", kSupMan},
    {"markdown", kSupMarkdown},
    {"markdown_github", kSupMarkdown},
    {"markdown_mmd", kSupMarkdown},
    {"markdown_phpextra", kSupMarkdown},
    {"markdown_strict", kSupMarkdown},
    {"mediawiki", kSupMediawiki},
    {"native", kSupEastAsian},
    {"odt", kSupOdt},
    {"opml", kSupMarkdown},
    {"org", kSupOrg},
    {"plain", kSupMarkdown},
    {"revealjs", kSupEastAsian},
    {"rst", kSupRst},
    {"rtf", kSupEastAsian},
    {"tsv", kSupEastAsian},
    {"typst", kSupTypst},
}};
static_assert(sorted(kSupported));

}  // namespace

// A linear scan, because kNames follows the enum and not the alphabet. The match is exact:
// "strikeout" is found at index 1 and gives the Extension of value 1, while "Strikeout" gives
// unknown, which callers must check for.
Extension from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Extension>(i);
  return Extension::unknown;
}

std::string_view name_of(Extension e) {
  // The conversion to an unsigned type lets one comparison cover both ends: a negative value would
  // become a huge one and fail the bound too. A value outside the table gives an empty view
  // instead of a read past the array.
  auto n = static_cast<std::size_t>(e);
  return n < kNames.size() ? kNames[n] : std::string_view{};
}

// An empty set can mean a format without defaults, such as csv, or a name that is no format at
// all. supported_extensions() tells the two apart.
Extensions default_extensions(std::string_view format) {
  const Row* r = find(kDefaults, format);
  return r ? r->set : Extensions{};
}

// Looks for a reader row first and falls back to the general defaults: "markdown" gets kMarkdown
// with latex_macros and shortcut_reference_links, "html" has no reader row and gets kHtml, and
// "csv" is in neither table and gets the empty set.
Extensions reader_default_extensions(std::string_view format) {
  const Row* r = find(kReaderDefaults, format);
  return r ? r->set : default_extensions(format);
}

// nullopt means that the format name is unknown, which differs from a known format with few
// extensions, so the result has to be tested before use.
std::optional<Extensions> supported_extensions(std::string_view format) {
  const Row* r = find(kSupported, format);
  if (!r) return std::nullopt;
  return r->set;
}

}  // namespace brenk_core::extensions
