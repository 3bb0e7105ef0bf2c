// Bytes of `\'xx` escapes and of 8-bit input, read in the code page in force: Windows-1252 by
// default, the document's `\ansicpgN`, or the code page of the current font's `\fcharset`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace brenk_readers::rtf {

// The Windows code page of a font character set, or 0 when it names none (symbol fonts keep the
// default reading).
int codepage_for_charset(int charset);

class ByteDecoder {
 public:
  ByteDecoder();
  ~ByteDecoder();
  ByteDecoder(const ByteDecoder&) = delete;
  ByteDecoder& operator=(const ByteDecoder&) = delete;

  // Decodes one byte in `codepage`; appends the characters it completes (a lead byte of a
  // double-byte page waits for the next byte) to `out` as code points.
  void push(int codepage, std::uint8_t byte, std::u32string& out);
  // Drops a lead byte left waiting.
  void reset();

 private:
  struct Converter;
  Converter* converter_for(int codepage);
  std::map<int, std::unique_ptr<Converter>> converters_;
  Converter* pending_ = nullptr;  // the converter holding a lead byte
};

}  // namespace brenk_readers::rtf
