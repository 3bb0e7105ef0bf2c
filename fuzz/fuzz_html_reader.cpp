// The HTML reader: the first byte picks the extensions (bit 0 raw_html, 1 smart, 2
// tex_math_dollars, 3 both backslash math forms, 4 native_divs and native_spans off, 5
// gfm_auto_identifiers), the rest is the page. The tree read must come back unchanged through
// the native writer and reader.
#include "common.hpp"

#include "core/extensions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using brenk_core::extensions::Extension;
  brenk_core::ReaderOptions options;
  options.extensions = brenk_core::extensions::reader_default_extensions("html");
  const std::uint8_t bits = data[0];
  options.extensions.set(Extension::raw_html, bits & 0x01);
  options.extensions.set(Extension::smart, bits & 0x02);
  options.extensions.set(Extension::tex_math_dollars, bits & 0x04);
  options.extensions.set(Extension::tex_math_single_backslash, bits & 0x08);
  options.extensions.set(Extension::tex_math_double_backslash, bits & 0x08);
  options.extensions.set(Extension::native_divs, !(bits & 0x10));
  options.extensions.set(Extension::native_spans, !(bits & 0x10));
  options.extensions.set(Extension::gfm_auto_identifiers, bits & 0x20);
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!zurezor_fuzz::valid_utf8(input)) return 0;
  try {
    auto doc = brenk::read_document("html", zurezor_fuzz::as_bytes(input), options).first;
    zurezor_fuzz::check_round_trip(doc, "native");
  } catch (const brenk_base::Error& e) {
    zurezor_fuzz::fail("the HTML reader reported an error", e.message());
  } catch (const std::exception& e) {
    zurezor_fuzz::fail("unexpected exception", e.what());
  }
  return 0;
}
