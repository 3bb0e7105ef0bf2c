/*
 * Splits a format spec into its lower-cased name and the extension set that results from applying
 * the signed changes, left to right, to the defaults of that name. Reader and writer specs share
 * one parser and differ only in those defaults.
 */
#include "pipeline/format_spec.hpp"

#include <vector>

#include "base/error.hpp"
#include "base/unicode/case.hpp"

namespace brenk::format_spec {

namespace {

using namespace brenk_core::extensions;

Parsed parse(std::string_view spec, bool reader_side) {
  std::string text = brenk_base::unicode::lower(spec);
  std::size_t first = text.find_first_of("+-");
  std::string name = text.substr(0, first);
  Extensions set = reader_side ? reader_default_extensions(name) : default_extensions(name);
  // Without a supported set for the name, only unknown extensions are refused; whether the format
  // exists is not checked here.
  std::optional<Extensions> supported = supported_extensions(name);
  std::size_t pos = first;
  while (pos != std::string::npos && pos < text.size()) {
    char sign = text[pos];
    std::size_t next = text.find_first_of("+-", pos + 1);
    // For "html5-raw_html+smart", pos 5 and next 14 give a length of 8: "raw_html".
    std::string_view ext = std::string_view(text).substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    Extension e = from_name(ext);
    if (supported) {
      if (e == Extension::unknown || !supported->has(e)) {
        std::vector<std::string_view> names;
        for (int n = 0; n < kExtensionCount; ++n)
          if (supported->has(static_cast<Extension>(n))) names.push_back(name_of(static_cast<Extension>(n)));
        throw brenk_base::Error::unsupported_extension(ext, name, names);
      }
    } else if (e == Extension::unknown) {
      throw brenk_base::Error::unknown_extension(ext);
    }
    // A repeated extension takes its last sign.
    set.set(e, sign == '+');
    pos = next;
  }
  return {std::move(name), set};
}

}  // namespace

Parsed parse_format_spec(std::string_view spec) { return parse(spec, false); }

// Looks at the written changes alone, not at defaults: "html5-raw_html" gives true,
// "html5-raw_html+raw_html" false, and plain "html5" false.
bool turns_off(std::string_view spec, Extension e) {
  std::string text = brenk_base::unicode::lower(spec);
  bool off = false;
  for (std::size_t pos = text.find_first_of("+-"); pos != std::string::npos;) {
    std::size_t next = text.find_first_of("+-", pos + 1);
    std::string_view ext = std::string_view(text).substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    if (from_name(ext) == e) off = text[pos] == '-';
    pos = next;
  }
  return off;
}
Parsed parse_reader_format_spec(std::string_view spec) { return parse(spec, true); }

}  // namespace brenk::format_spec
