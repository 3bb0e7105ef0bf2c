/*
 * Maps charset numbers to code pages and decodes text one byte at a time into UTF-32. Page 1252 is
 * decoded from a table, and other positive pages go through ICU converters kept per page. Between
 * calls pending_ names the converter that holds the start of an unfinished character, so bytes of
 * one character must be pushed in order with the same page.
 */
#include "readers/rtf/codepage.hpp"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace brenk_readers::rtf {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five undefined bytes map to themselves.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct CharsetPage { int charset; int codepage; };
constexpr std::array<CharsetPage, 14> kCharsetPages = {{
    {0, 1252}, {128, 932}, {129, 949}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254},
    {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250}}};
// The binary search below relies on this order, so a new entry must go in its sorted place or the
// build fails.
static_assert(std::is_sorted(kCharsetPages.begin(), kCharsetPages.end(),
                             [](const CharsetPage& a, const CharsetPage& b) { return a.charset < b.charset; }));

}  // namespace

// An unlisted charset gives 0, which push decodes like 1252.
int codepage_for_charset(int charset) {
  auto it = std::lower_bound(kCharsetPages.begin(), kCharsetPages.end(), charset,
                             [](const CharsetPage& p, int c) { return p.charset < c; });
  return it != kCharsetPages.end() && it->charset == charset ? it->codepage : 0;
}

struct ByteDecoder::Converter {
  UConverter* cnv = nullptr;
  ~Converter() { if (cnv) ucnv_close(cnv); }
};

// Defined here because destroying the stored converters needs the complete Converter type.
ByteDecoder::ByteDecoder() = default;
ByteDecoder::~ByteDecoder() = default;

ByteDecoder::Converter* ByteDecoder::converter_for(int codepage) {
  auto it = converters_.find(codepage);
  if (it != converters_.end()) return it->second.get();
  auto conv = std::make_unique<Converter>();
  // Page 932 is tried as windows-932, then cp932, then ibm-932.
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    UErrorCode status = U_ZERO_ERROR;
    std::string name = prefix + std::to_string(codepage);
    UConverter* c = ucnv_open(name.c_str(), &status);
    if (U_SUCCESS(status) && c) { conv->cnv = c; break; }
    if (c) ucnv_close(c);
  }
  Converter* raw = conv->cnv ? conv.get() : nullptr;
  converters_.emplace(codepage, std::move(conv));
  return raw;
}

// Drops a half-read character, so that its first byte cannot combine with later, unrelated text.
void ByteDecoder::reset() {
  if (pending_) ucnv_resetToUnicode(pending_->cnv);
  pending_ = nullptr;
}

void ByteDecoder::push(int codepage, std::uint8_t byte, std::u32string& out) {
  Converter* conv = codepage == 1252 || codepage <= 0 ? nullptr : converter_for(codepage);
  // A change of page in the middle of a character discards the part already read.
  if (pending_ && pending_ != conv) reset();
  if (!conv) {
    // Outside 0x80 to 0x9F the byte equals its code point; 0x80 itself becomes U+20AC.
    out.push_back(byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : byte);
    return;
  }
  char in = static_cast<char>(byte);
  const char* src = &in;
  std::array<UChar, 8> buf;
  UChar* dst = buf.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(conv->cnv, &dst, buf.data() + buf.size(), &src, src + 1, nullptr, false, &status);
  std::size_t n = static_cast<std::size_t>(dst - buf.data());
  if (U_FAILURE(status)) { ucnv_resetToUnicode(conv->cnv); n = 0; }
  // Success without output means that the converter waits for more bytes. In page 932 the byte
  // 0x82 gives nothing, and 0xA0 after it completes U+3042.
  pending_ = n == 0 && U_SUCCESS(status) ? conv : nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = buf[i];
    // Joins a UTF-16 surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && buf[i + 1] >= 0xDC00 && buf[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (buf[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
}

}  // namespace brenk_readers::rtf
