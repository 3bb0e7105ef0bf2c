// Shared pieces of the fuzz targets: run one conversion the way the Python entry does, treat the
// converter's own errors as answers, and stop on anything else.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.hpp"
#include "core/options.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/registry.hpp"
#include "highlight/style.hpp"
#include "pipeline/pipeline.hpp"

namespace zurezor_fuzz {

// The Markdown reader's flavours, picked by the low three bits of an input's first byte.
inline constexpr std::array<std::string_view, 8> kMarkdownFlavours = {
    "commonmark",        "commonmark_x",  "gfm",          "markdown",
    "markdown_strict",   "markdown_mmd",  "markdown_phpextra", "markdown_github"};

inline brenk_core::Bytes as_bytes(std::string_view s) {
  return brenk_core::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

[[noreturn]] inline void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "zurezor fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Whether text is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
inline bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++i; continue; }
    std::size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
    if (n == 0 || c > 0xF4 || n >= s.size() - i) return false;
    auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xE0 && c1 < 0xA0) return false;
    if (c == 0xED && c1 > 0x9F) return false;
    if (c == 0xF0 && c1 < 0x90) return false;
    if (c == 0xF4 && c1 > 0x8F) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Writer options from the bits of one byte, so the fuzzer explores the standalone road,
// numbering, the table of contents, highlighting and math output as well as the plain body.
inline brenk_core::WriterOptions writer_options_from(std::uint8_t bits) {
  brenk_core::WriterOptions wo;
  wo.standalone = (bits & 0x08) != 0;
  wo.toc = (bits & 0x10) != 0;
  wo.number_sections = (bits & 0x10) != 0;
  if (bits & 0x20) {
    static const auto theme = std::make_shared<const brenk_highlight::style::Theme>(
        *brenk_highlight::registry::builtin_style("pygments"));
    wo.highlight.theme = theme;
    wo.highlight.highlighter = std::make_shared<brenk_highlight::highlighter::Highlighter>();
  }
  if (bits & 0x40) wo.math = {brenk_core::MathMethod::Kind::KaTeX, std::nullopt};
  if (bits & 0x80) wo.wrap = brenk_core::WrapMode::Preserve;
  return wo;
}

// One conversion; nullopt when the converter refused the input with its own error.
inline std::optional<std::string> convert_text(std::string_view from, std::string_view to, std::string_view input,
                                               const brenk_core::WriterOptions& wo = {}) {
  try {
    brenk_core::Output out = brenk::convert(from, to, as_bytes(input), brenk_core::ReaderOptions{}, wo);
    if (auto* text = std::get_if<std::string>(&out)) {
      // Python decodes text output leniently; broken UTF-8 would be lost silently there.
      if (!valid_utf8(*text)) fail("output is not UTF-8", *text);
      return std::move(*text);
    }
    return std::string();
  } catch (const brenk_base::Error&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    fail("out of memory", "std::bad_alloc");
  } catch (const std::exception& e) {
    // Reaches Python as a RuntimeError with an internal message: a fault all the same.
    fail("unexpected exception", e.what());
  }
}

inline std::optional<brenk_ast::ast::Document> read(std::string_view from, std::string_view input) {
  try {
    return brenk::read_document(from, as_bytes(input), brenk_core::ReaderOptions{}).first;
  } catch (const brenk_base::Error&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    fail("unexpected exception", e.what());
  }
}

// A document written in `format` (standalone, so metadata travels too) and read back must be the
// same document.
inline void check_round_trip(const brenk_ast::ast::Document& doc, std::string_view format) {
  brenk_core::WriterOptions wo;
  wo.standalone = true;
  std::string text;
  try {
    brenk_core::Output out = brenk::render_body(format, doc, brenk_core::MediaBag{}, wo);
    text = std::get<std::string>(std::move(out));
  } catch (const brenk_base::Error& e) {
    // A tree the reader accepted but the writer cannot express is worth a look.
    fail("writer refused a tree its reader built", e.what());
  }
  if (!valid_utf8(text)) fail("output is not UTF-8", text);
  auto again = read(format, text);
  if (!again) fail("writer output not readable", text);
  if (!(*again == doc)) fail("round trip changed the document", text);
}

}  // namespace zurezor_fuzz
