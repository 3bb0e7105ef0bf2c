/*
 * Turns textual image sizes into typed values and writes them back as HTML attributes. Text passes
 * a strict number check before conversion, and its suffix decides between pixels, a percentage and
 * a length. normalize_image_attr then keeps pixel counts as plain attributes and moves percentages
 * and lengths into the style. Input that does not parse gives an empty optional, not an error.
 */
#include "writers/common/dimensions.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace brenk_writers::common::dimensions {

namespace {

// Shortest round-trip digits are at most this long in either notation.
constexpr std::size_t kNumberBuffer = 400;

// Accepts digits, optionally followed by a point and more digits: "2" and "2.5" pass, while "",
// ".5", "2.", "-2" and "1e3" fail.
bool dimension_number_ok(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != '.') return false;
  std::size_t j = ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > j && i == s.size();
}

// The check comes first because from_chars alone would also take a minus sign, an exponent or
// "inf". A digit string too large for a double is rejected as well.
std::optional<double> dimension_number(std::string_view s) {
  if (!dimension_number_ok(s)) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string shortest_fixed(double v) {
  char buf[kNumberBuffer];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// A float as the shortest text that reads back to it, with at least one fractional digit, and
// with an exponent for very small and very large values.
std::string float_debug_form(double v) {
  double a = std::fabs(v);
  char buf[kNumberBuffer];
  // Zero is kept out of the exponent form, though it lies below the lower bound.
  if (a != 0 && (a < 1e-4 || a >= 1e16)) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    std::string_view exp = std::string_view(s).substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    // to_chars writes a signed exponent of at least two digits. The plus sign and leading zeros
    // go: 1e+16 becomes 1e16 and 5e-05 becomes 5e-5.
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.remove_prefix(1);
    while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
    return mant + "e" + (neg ? "-" : "") + std::string(exp);
  }
  std::string s = shortest_fixed(v);
  // A whole number gets its fractional digit here: 50 becomes "50.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::optional<ParsedDimension> parse_dimension(std::string_view text) {
  static constexpr std::array<std::string_view, 9> kSuffixes{"%", "px", "cm", "mm", "in", "inch", "pt", "pc", "em"};
  // None of the suffixes is the ending of another, so at most one matches and their order does not
  // matter. A known suffix after a bad number ends the search with no result.
  for (std::string_view suffix : kSuffixes) {
    if (!text.ends_with(suffix)) continue;
    auto v = dimension_number(text.substr(0, text.size() - suffix.size()));
    if (!v) return std::nullopt;
    if (suffix == "%") return Percent{*v};
    // Pixels share the path of bare numbers below, where the suffix is stripped again.
    if (suffix == "px") break;
    if (suffix == "inch") return Length{*v, "in"};
    // The unit views a string literal, not `text`, so the Length may outlive the input.
    return Length{*v, suffix};
  }
  std::string_view number = text.ends_with("px") ? text.substr(0, text.size() - 2) : text;
  auto v = dimension_number(number);
  if (!v) return std::nullopt;
  // This literal rounds to 2^64 as a double. Values from there on saturate, because converting
  // them to uint64 would be undefined. Smaller ones lose their fraction: "120.9px" gives 120.
  constexpr double kMax = 18446744073709551615.0;
  std::uint64_t n = *v >= kMax ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(*v);
  return Pixels{n};
}

// A length times this factor is in inches: 5.08 cm gives 2. Pixels and percentages have no factor
// here and give none.
std::optional<double> unit_inches(std::string_view unit) {
  if (unit == "in") return 1.0;
  if (unit == "cm") return 1.0 / 2.54;
  if (unit == "mm") return 1.0 / 25.4;
  if (unit == "pt") return 1.0 / 72.0;
  if (unit == "pc") return 1.0 / 6.0;
  if (unit == "em") return 0.171875;
  return std::nullopt;
}

// The view points into `attr`, so it must not outlive it.
std::optional<std::string_view> attribute_value(const brenk_ast::ast::Attr& attr, std::string_view key) {
  for (const auto& [k, v] : attr.attrs)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

std::string format_length_dimension(double number, std::string_view unit) {
  double rounded = std::round(number * 100000.0) / 100000.0;
  // Scaling a huge number can overflow to infinity; the unrounded number is used then.
  if (!std::isfinite(rounded)) rounded = number;
  std::string s = shortest_fixed(rounded);
  // Zeros are stripped only behind a point, so 100 keeps its digits while 2.50 becomes 2.5.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative number rounds to minus zero, whose sign is dropped.
  if (s == "-0") s = "0";
  s.append(unit);
  return s;
}

// With width 50%, height 2cm and style "color:red", the new style is "color:red;width:50.0%;
// height:2cm". Width is handled before height whatever their order in the input. The result lists
// the style first, then the other attributes in their old order, then the pixel sizes.
brenk_ast::ast::Attr normalize_image_attr(const brenk_ast::ast::Attr& attr) {
  brenk_ast::ast::Attr out;
  out.id = attr.id;
  out.classes = attr.classes;
  std::vector<std::string> style_parts;
  std::vector<std::pair<std::string, std::string>> pixel_pairs;
  for (std::string_view key : {std::string_view("width"), std::string_view("height")}) {
    auto value = attribute_value(attr, key);
    if (!value) continue;
    auto parsed = parse_dimension(*value);
    if (!parsed) continue;
    if (auto* px = std::get_if<Pixels>(&*parsed)) {
      pixel_pairs.emplace_back(std::string(key), std::to_string(px->count));
    } else if (auto* pc = std::get_if<Percent>(&*parsed)) {
      style_parts.push_back(std::string(key) + ":" + float_debug_form(pc->value) + "%");
    } else {
      const auto& len = std::get<Length>(*parsed);
      style_parts.push_back(std::string(key) + ":" + format_length_dimension(len.value, len.unit));
    }
  }
  const std::string* existing = nullptr;
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& pair : attr.attrs) {
    // The originals are dropped even when they did not parse, so an unreadable size vanishes from
    // the result.
    if (pair.first == "width" || pair.first == "height") continue;
    // If several style attributes are present, the last one is used.
    if (pair.first == "style") { existing = &pair.second; continue; }
    kept.push_back(pair);
  }
  std::string fresh;
  for (std::size_t i = 0; i < style_parts.size(); ++i) {
    if (i) fresh += "; ";
    fresh += style_parts[i];
  }
  std::optional<std::string> style;
  if (existing && !fresh.empty()) style = *existing + ";" + fresh;
  else if (existing) style = *existing;
  else if (!fresh.empty()) style = fresh;
  if (style) out.attrs.emplace_back("style", std::move(*style));
  for (auto& p : kept) out.attrs.push_back(std::move(p));
  for (auto& p : pixel_pairs) out.attrs.push_back(std::move(p));
  return out;
}

}  // namespace brenk_writers::common::dimensions
