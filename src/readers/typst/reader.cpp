// The Typst reader entry: normalisation, the deep-stack worker and the assembly of the document.
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error.hpp"
#include "base/stack/deep_stack.hpp"
#include "base/stack/segment.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/typst.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

// The text as characters: a leading byte-order mark dropped, CR LF and lone CR made LF.
std::u32string normalize(std::string_view text) {
  // Never more characters than bytes: written in place, then cut to what was written.
  std::u32string chars(text.size(), U'\0');
  char32_t* out = chars.data();
  std::size_t i = 0;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    i = 3;
  while (i < text.size()) {
    // ASCII other than a carriage return stands for itself: sixteen (then eight) bytes at a time
    // while every one of them is such a byte.
#if defined(__SSE2__)
    {
      const __m128i cr = _mm_set1_epi8('\r');
      const __m128i zero = _mm_setzero_si128();
      while (text.size() - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr))) != 0) break;
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(lo, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi16(hi, zero));
        out += 16;
        i += 16;
      }
    }
#endif
    while (text.size() - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      constexpr std::uint64_t kOnes = 0x0101010101010101u;
      constexpr std::uint64_t kHighs = 0x8080808080808080u;
      const std::uint64_t cr = w ^ (kOnes * '\r');  // a zero byte where a carriage return was
      if (((w | ((cr - kOnes) & ~cr)) & kHighs) != 0) break;
      for (int k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      out += 8;
      i += 8;
    }
    if (i >= text.size()) break;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80 && b != '\r') {
      *out++ = b;
      ++i;
      continue;
    }
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    i += n;
    if (c == '\r') {
      if (i < text.size() && text[i] == '\n') ++i;
      c = '\n';
    }
    *out++ = c;
  }
  chars.resize(static_cast<std::size_t>(out - chars.data()));
  return chars;
}

namespace {

brenk_ast::ast::Document parse_document(std::string_view text, const brenk_core::ReaderOptions& options) {
  Parser parser(normalize(text), options.input_path);
  eval_budget::Scope budget(parser.evaluation_budget());
  brenk_ast::ast::Document doc;
  doc.blocks = parser.blocks(0);
  // Past its budget evaluation gives none for everything, so the text read from then on is not
  // the document: say so instead of handing on a wrong one.
  if (parser.evaluation_cut()) throw brenk_base::Error::output_too_large();
  run_passes(doc.blocks, parser.take_labels(),
             options.extensions.has(brenk_core::Extension::east_asian_line_breaks));
  doc.meta = parser.take_metadata();
  return doc;
}

}  // namespace

brenk_ast::ast::Document TypstReader::read(std::string_view text, const brenk_core::ReaderOptions& options) const {
  namespace stack = brenk_base::stack;
  auto outcome = stack::on_deep_stack([&] { return parse_document(text, options); });
  switch (outcome.status) {
    case stack::DeepStackStatus::Done:
      return outcome.take();
    case stack::DeepStackStatus::WorkerFailed:
      throw brenk_base::Error::container("worker thread failed");
    case stack::DeepStackStatus::SpawnFailed:
      break;
  }
  // No worker: a segment of the same size on this thread instead.
  return stack::with_stack(stack::kWorkerStack, stack::kWorkerStack, [&] { return parse_document(text, options); });
}

}  // namespace brenk_readers::typst
