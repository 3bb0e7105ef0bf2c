// Highlighting themes.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>

namespace brenk_highlight::style {

// The theme error; its display text is "invalid theme: " and the parser's message.
class Error : public std::exception {
 public:
  explicit Error(std::string text) : text_(std::move(text)), display_("invalid theme: " + text_) {}
  const std::string& text() const noexcept { return text_; }
  const char* what() const noexcept override { return display_.c_str(); }

 private:
  std::string text_;
  std::string display_;
};

struct Theme {
  // Colours and token styles; filled in by the theme parser.
  std::string source_json;

  // Throws style::Error when the bytes are not a theme.
  static Theme from_json(std::span<const std::uint8_t> bytes);
};

}  // namespace brenk_highlight::style
