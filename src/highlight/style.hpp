// Highlighting themes: per-kind text styles, their JSON form and the safe reading of a theme file.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/token.hpp"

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

struct TokenStyle {
  std::optional<std::string> text_color;
  std::optional<std::string> background_color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const TokenStyle&) const = default;
};

struct Theme {
  std::optional<std::string> text_color;
  std::optional<std::string> background_color;
  std::optional<std::string> line_number_color;
  std::optional<std::string> line_number_background_color;
  // Keyed by kind name ("Keyword", ...); keys that name no kind are kept and never used.
  std::map<std::string, TokenStyle, std::less<>> text_styles;

  bool operator==(const Theme&) const = default;

  // The style of that kind, or nullptr when the theme has none.
  const TokenStyle* style_for(token::TokenKind kind) const;

  // Throws style::Error when the bytes are not a theme.
  static Theme from_json(std::span<const std::uint8_t> bytes);
  static Theme from_json(std::string_view text);
};

// The bytes of a theme file, or nullopt when the path is not a regular file of sound size or
// cannot be read. Never blocks on FIFOs or devices.
std::optional<std::vector<std::uint8_t>> read_theme_file(const std::string& path);

}  // namespace brenk_highlight::style
