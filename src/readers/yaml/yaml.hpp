// A small line-based YAML reader for metadata blocks and data files: block mappings and
// sequences by indentation, one-line flow collections, plain, quoted and block scalars, and
// comments. Scalars are not typed; callers decide what is a boolean, a null or a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_readers::yaml {

struct Yaml;

struct PlainScalar {
  std::string text;
  bool operator==(const PlainScalar&) const = default;
};
struct QuotedScalar {
  std::string text;
  bool operator==(const QuotedScalar&) const = default;
};
struct BlockScalar {
  std::string text;
  bool operator==(const BlockScalar&) const = default;
};
// Pairs in document order; a repeated key gives a second pair.
// Special members are defined where Yaml is complete, so every compiler accepts the recursion.
struct Mapping {
  std::vector<std::pair<std::string, Yaml>> entries;
  Mapping();
  Mapping(std::vector<std::pair<std::string, Yaml>> e);  // NOLINT: reads like the aggregate it stands for
  Mapping(const Mapping&);
  Mapping(Mapping&&) noexcept;
  Mapping& operator=(const Mapping&);
  Mapping& operator=(Mapping&&) noexcept;
  ~Mapping();
  bool operator==(const Mapping&) const;
};
struct Sequence {
  std::vector<Yaml> items;
  Sequence();
  Sequence(std::vector<Yaml> i);  // NOLINT: reads like the aggregate it stands for
  Sequence(const Sequence&);
  Sequence(Sequence&&) noexcept;
  Sequence& operator=(const Sequence&);
  Sequence& operator=(Sequence&&) noexcept;
  ~Sequence();
  bool operator==(const Sequence&) const;
};

struct Yaml {
  std::variant<PlainScalar, QuotedScalar, BlockScalar, Mapping, Sequence> v;
  bool operator==(const Yaml&) const = default;
};

// The answer of `parse` for a metadata block.
enum class ParseStatus : std::uint8_t { Entries, NotMapping, Malformed };
struct ParseResult {
  ParseStatus status = ParseStatus::Entries;
  std::vector<std::pair<std::string, Yaml>> entries;  // only with Entries
};

// A metadata block: the entries of a top-level mapping (possibly none), or that the text is
// not a mapping, or that it is malformed.
ParseResult parse(std::string_view text);

// A data file: any value at the top; none when malformed. A text without content is an
// empty mapping.
std::optional<Yaml> parse_document(std::string_view text);

// The canonical decimal text of a YAML number ("1.50" -> "1.5", "0x1F" -> "31"), none when the
// text is not a number.
std::optional<std::string> canonicalize_number(std::string_view text);

// The canonical text of the decimal number 0.<integer_digits fraction_digits> scaled so that the
// point stands after the integer digits, times ten to the exponent.
std::string render_decimal(bool negative, std::string_view integer_digits,
                           std::string_view fraction_digits, std::int64_t exponent);

}  // namespace brenk_readers::yaml
