// The interfaces every reader implements. Failures throw brenk_base::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_core {

using Bytes = std::span<const std::uint8_t>;
using DocumentWithMedia = std::pair<brenk_ast::ast::Document, MediaBag>;

// A reader of text (UTF-8, already checked).
class Reader {
 public:
  virtual ~Reader() = default;
  virtual brenk_ast::ast::Document read(std::string_view text, const ReaderOptions& options) const = 0;
  // Default: the document of read() with an empty media bag.
  virtual DocumentWithMedia read_media(std::string_view text, const ReaderOptions& options) const;
};

// A reader of packages and other binary input.
class BytesReader {
 public:
  virtual ~BytesReader() = default;
  virtual brenk_ast::ast::Document read(Bytes input, const ReaderOptions& options) const = 0;
  virtual DocumentWithMedia read_media(Bytes input, const ReaderOptions& options) const = 0;
};

// The reader registry's answer: a text reader or a bytes reader.
struct AnyReader {
  std::variant<std::unique_ptr<Reader>, std::unique_ptr<BytesReader>> reader;
  // Text readers get the input only when it is valid UTF-8.
  DocumentWithMedia read_media(Bytes input, const ReaderOptions& options) const;
};

}  // namespace brenk_core
