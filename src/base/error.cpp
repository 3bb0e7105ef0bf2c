/*
 * Builds the error values of a conversion: each factory pairs a kind with its complete message,
 * usually a fixed phrase joined to the caller's detail. The factories return the Error and leave
 * throwing to the caller. Text passed in is copied into the message, so the views need not outlive
 * the call.
 */
#include "base/error.hpp"

namespace brenk_base {

namespace {
// Reserves the combined length first, so the appends need at most one allocation. The third piece
// stays empty for messages that end with the detail.
std::string cat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s.append(a).append(b).append(c);
  return s;
}
}  // namespace

Error Error::json(std::string_view d) { return {ErrorKind::Json, cat("JSON error: ", d)}; }
Error Error::io(std::string_view d) { return {ErrorKind::Io, cat("I/O error: ", d)}; }
Error Error::invalid_utf8(std::string_view d) {
  return {ErrorKind::InvalidUtf8, cat("input is not valid UTF-8: ", d)};
}
Error Error::binary_format(std::string_view f) {
  return {ErrorKind::BinaryFormat,
          cat("format '", f, "' converts binary data; use the byte-capable API (convert)")};
}
Error Error::unsupported_format(std::string_view f) {
  return {ErrorKind::UnsupportedFormat, cat("unsupported format: ", f)};
}
Error Error::format_not_enabled(std::string_view f) {
  return {ErrorKind::FormatNotEnabled,
          cat("format '", f, "' is recognized but not enabled in this build")};
}
Error Error::unknown_extension(std::string_view e) {
  return {ErrorKind::UnknownExtension, cat("unknown extension: ", e)};
}
Error Error::unsupported_extension(std::string_view e, std::string_view f,
                                   const std::vector<std::string_view>& supported) {
  // The second line names what the format takes: there is no option to list them with.
  std::string s = cat("The extension '", e, "' is not supported for ");
  s.append(f).append(".\nSupported extensions:");
  // The separator starts as a space and becomes a comma and space after the first name, so names
  // "a" and "b" give "Supported extensions: a, b." and an empty list gives "Supported
  // extensions:." with no space.
  const char* sep = " ";
  for (std::string_view name : supported) {
    s.append(sep).append(name);
    sep = ", ";
  }
  s.append(".");
  // Inside the braces a named string would be copied into the constructor's by-value parameter, so
  // the move hands over its buffer instead.
  return {ErrorKind::UnsupportedExtension, std::move(s)};
}
Error Error::invalid_metadata(std::string_view d) {
  return {ErrorKind::InvalidMetadata, cat("invalid document metadata: ", d)};
}
Error Error::template_error(std::string_view d) {
  return {ErrorKind::Template, cat("template error: ", d)};
}
Error Error::unrepresentable(std::string_view d) {
  return {ErrorKind::Unrepresentable, cat("cannot represent this content in the target format: ", d)};
}
Error Error::output_too_large() {
  return {ErrorKind::OutputTooLarge,
          "rendering this document would produce output far larger than the document itself"};
}
Error Error::container(std::string_view d) { return {ErrorKind::Container, cat("container error: ", d)}; }
Error Error::filter(std::string_view d) { return {ErrorKind::Filter, cat("filter error: ", d)}; }
Error Error::highlight(std::string_view d) {
  return {ErrorKind::Highlight, cat("syntax highlighting error: ", d)};
}

Error Error::parse(std::string_view d) { return {ErrorKind::Parse, cat("parse error: ", d)}; }

}  // namespace brenk_base
