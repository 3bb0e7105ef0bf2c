// The one error of a conversion: a kind and its full message.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace brenk_base {

enum class ErrorKind : std::uint8_t {
  Json,
  Io,
  InvalidUtf8,
  BinaryFormat,
  UnsupportedFormat,
  FormatNotEnabled,
  UnknownExtension,
  UnsupportedExtension,
  InvalidMetadata,
  Template,
  Unrepresentable,
  OutputTooLarge,
  Container,
  Filter,
  Highlight,
  Parse,  // a document in a data format (the native form) that does not parse
};

// Thrown by any step of a conversion that cannot go on; caught only at the Python entry and at
// the edge of a worker thread or stack segment.
class Error : public std::exception {
 public:
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // One constructor per kind; each owns its message text.
  static Error json(std::string_view detail);
  static Error io(std::string_view detail);
  static Error invalid_utf8(std::string_view detail);
  static Error binary_format(std::string_view format);
  static Error unsupported_format(std::string_view format);
  static Error format_not_enabled(std::string_view format);
  static Error unknown_extension(std::string_view extension);
  // `supported` names the extensions the format takes, in the order they are listed.
  static Error unsupported_extension(std::string_view extension, std::string_view format,
                                     const std::vector<std::string_view>& supported);
  static Error invalid_metadata(std::string_view detail);
  static Error template_error(std::string_view detail);
  static Error unrepresentable(std::string_view detail);
  static Error output_too_large();
  static Error container(std::string_view detail);
  static Error filter(std::string_view detail);
  static Error highlight(std::string_view detail);
  static Error parse(std::string_view detail);

 private:
  ErrorKind kind_;
  std::string message_;
};

}  // namespace brenk_base
