// The vocabulary raw HTML is re-serialised into: which elements and attributes each XML
// dialect takes, and where; and the small text functions the re-serialising shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/ascii.hpp"
#include "writers/html/raw_xml.hpp"

namespace brenk_writers::html::raw_xml::detail {

// Dialect bits of the tables.
constexpr std::uint8_t k10 = 1, k11 = 2, k5 = 4, kAll = k10 | k11 | k5;
std::uint8_t bit(Dialect d);

// HTML's white space (no vertical tab), ASCII case mapping and trimming by it.
constexpr bool is_blank_char(char c) { return brenk_base::ascii::is_html_space(c); }
bool is_blank(std::string_view s);
bool is_ascii_letter(char c);
using brenk_base::ascii::lower;
constexpr std::string_view trim(std::string_view s) { return brenk_base::ascii::trim(s, brenk_base::ascii::is_html_space); }
// Text for XML: "&", "<", ">" (and in attributes '"') escaped, characters XML 1.0 forbids left out.
void append_escaped(std::string& out, std::string_view text, bool attribute);

enum class Cat : std::uint8_t { Inline, Block, Part };
enum class Content : std::uint8_t {
  Void, Phrasing, Flow, List, Defs, Table, Rows, Cells, Cols, Details, Figure, Drop, Math, Svg,
};

struct Rule {
  std::string_view name;
  Cat cat;
  Content content;
  std::uint8_t kept;     // dialects that write the element as it is
  std::uint8_t renamed;  // dialects that write it as `as`, with the class `cls`
  std::string_view as = {};
  std::string_view cls = {};
};

// The rule of an element written into XML outputs, or nullptr.
const Rule* find_rule(std::string_view name);
// Elements dropped with their content (scripts, styles, form controls, embedded documents).
bool is_dropped(std::string_view name);
// The other element names of HTML: their tags go, their content stays.
bool is_other_html(std::string_view name);
bool is_void_name(std::string_view name);
// A custom element: a name with a hyphen (its tags go like those of HTML).
bool is_custom_name(std::string_view name);
// The mouse and key event attributes XHTML 1 declares on nearly every element.
bool is_event_attribute(std::string_view name);

enum class Kind : std::uint8_t { Text, Id, Url, Integer, Positive, Length, MultiLength, Boolean, Enum, EnumCase };

struct AttrRule {
  std::string_view element;  // "*" for every element
  std::string_view name;
  std::uint8_t dialects;
  Kind kind;
  std::string_view values = {};  // for Enum: the allowed values, each followed by a blank
};

// The rule of an attribute of an element (any dialect), or nullptr.
const AttrRule* find_attr(std::string_view element, std::string_view name);
// The value as the attribute rule takes it (trimmed, lower-cased where the values are a fixed
// set), or nullopt when the rule refuses it.
std::optional<std::string> checked_value(const AttrRule& rule, std::string_view name, std::string_view value,
                                         Dialect d, bool encode_urls);

}  // namespace brenk_writers::html::raw_xml::detail
