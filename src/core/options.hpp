// What a reader and a writer are given for one conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "core/media/media_bag.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/style.hpp"

namespace brenk_core {

using extensions::Extension;
using extensions::Extensions;
using media::MediaBag;

struct ReaderOptions {
  std::optional<std::string> input_path;
  Extensions extensions;
  bool greedy_paragraphs = false;
};

enum class WrapMode : std::uint8_t { Auto, None, Preserve };

struct MathMethod {
  enum class Kind : std::uint8_t { Plain, MathJax, KaTeX };
  Kind kind = Kind::Plain;
  std::optional<std::string> url;  // never set for Plain
};

struct HighlightOptions {
  std::shared_ptr<const brenk_highlight::style::Theme> theme;
  std::shared_ptr<brenk_highlight::highlighter::Highlighter> highlighter;
  bool idiomatic = false;
  bool enabled() const { return theme && highlighter; }
};

struct EpubOptions {
  std::optional<std::uint32_t> split_level;
  std::vector<std::string> stylesheets;
  std::optional<std::pair<std::string, std::vector<std::uint8_t>>> cover_image;
  std::optional<std::string> metadata_xml;
  std::optional<std::string> subdirectory;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> fonts;  // file name, bytes
  std::optional<std::string> locale;     // the default language comes from it
  std::optional<std::int64_t> modified;  // seconds since the epoch; 1 stands in when unset
};

struct DocxOptions {
  std::optional<std::vector<std::uint8_t>> reference_doc;
};

// Where a variable stands in a template: the column it starts at and the indentation of its
// line, in characters.
struct Slot {
  std::uint32_t column = 0;
  std::uint32_t indent = 0;
};

struct WriterOptions {
  std::optional<std::int64_t> timestamp;  // seconds since the epoch; 1 stands in when unset
  std::optional<std::uint32_t> columns;   // 72 when unset
  WrapMode wrap = WrapMode::Auto;
  bool number_sections = false;
  bool toc = false;
  std::optional<std::uint32_t> toc_depth;  // 3 when unset
  MathMethod math;
  bool standalone = false;
  std::shared_ptr<const std::string> template_text;
  std::optional<std::string> template_dir;
  std::vector<std::pair<std::string, std::string>> variables;
  brenk_ast::ast::MetaMap metadata;
  HighlightOptions highlight;
  Extensions extensions;
  // The set came from a format spec: it holds even when empty (writers whose own default set
  // fills an empty one use that default only when no set was given).
  bool extensions_given = false;
  std::shared_ptr<MediaBag> media = std::make_shared<MediaBag>();
  std::shared_ptr<const EpubOptions> epub = std::make_shared<EpubOptions>();
  DocxOptions docx;
  std::optional<Slot> body_slot;
  std::uint8_t top_level_division = 0;      // DocBook: 2 chapters, 3+ parts then chapters
  std::optional<std::string> fallback_title;  // EPUB navigation; never set by convert
  std::size_t input_size = 0;  // bytes of the converted input (0 when unknown): sizes buffers

  std::uint32_t columns_or_default() const { return columns.value_or(72); }
  std::uint32_t toc_depth_or_default() const { return toc_depth.value_or(3); }
  bool has(Extension e) const { return extensions.has(e); }
  // Room for an output expected to run about `times_half / 2` times the input, 0 when the input
  // size is unknown. Made once, it spares the copies of a growing buffer and the peak of one
  // growth step; pages of a large buffer that stay unused are never touched. At most 256 MiB
  // (a package input counts its pictures, which the output may not hold): beyond that the
  // buffer grows as it is written.
  std::size_t output_room(std::size_t times_half) const {
    constexpr std::size_t kMost = std::size_t{1} << 28;
    const std::size_t n = input_size;
    if (n == 0 || n >= kMost) return 0;
    const std::size_t room = n * times_half / 2 + 4096;
    return room < kMost ? room : kMost;
  }
};

}  // namespace brenk_core
