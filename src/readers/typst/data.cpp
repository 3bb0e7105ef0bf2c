// Data files as values: the formats of `read`, `json`, `yaml`, `toml`, `csv` and `xml`, and the
// scalar rule that YAML and TOML share.
#include "readers/typst/data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "readers/csv/csv.hpp"
#include "readers/typst/eval_budget.hpp"

namespace brenk_readers::typst::data {

namespace data_detail {

using Entries = std::vector<std::pair<std::string, Value>>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII letters change, so bytes of multi-byte characters compare exactly and no locale plays
// a part.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// An optional sign and one or more decimal digits, as a big integer; nothing for any other text
// and for integers of more limbs than literals may have (those read as floats).
std::optional<Integer> decimal_integer(std::string_view t) {
  // The sign is kept aside because the limbs below hold only the magnitude; a sign with no digits
  // after it is refused with the empty text.
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || !std::all_of(t.begin(), t.end(), is_digit)) return std::nullopt;
  // Leading zeros go before the length check, so they never count against the limb limit. A text
  // of zeros alone returns here, which makes -0 a plain zero.
  std::size_t lead = t.find_first_not_of('0');
  if (lead == std::string_view::npos) return Integer::from(0);
  t.remove_prefix(lead);
  constexpr std::size_t kDigits = 9;
  if (t.size() > integer::kMaxLimbs * kDigits) return std::nullopt;
  integer::Limbs limbs;
  limbs.reserve(t.size() / kDigits + 1);
  std::size_t end = t.size();
  // Groups of nine digits are cut from the right, least significant limb first: 12345678901
  // becomes 345678901 and then 12. Only the last group taken may be shorter, and nine digits
  // always fit in 32 bits.
  while (end > 0) {
    std::size_t start = end >= kDigits ? end - kDigits : 0;
    std::uint32_t limb = 0;
    for (std::size_t i = start; i < end; ++i) limb = limb * 10 + static_cast<std::uint32_t>(t[i] - '0');
    limbs.push_back(limb);
    end = start;
  }
  return integer::from_parts(std::move(limbs), negative);
}

// A 64-bit float in the usual decimal syntax: an optional sign, digits with an optional fraction
// and exponent (at least one digit before the exponent), or inf, infinity or nan in any case.
// Values beyond the float range read as infinity, values below it as zero.
std::optional<double> decimal_float(std::string_view t) {
  // The sign is taken off first because from_chars does not accept a leading plus. A second sign,
  // as in -+1, then fails for want of a digit.
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  double magnitude;
  if (equals_ignoring_case(t, "inf") || equals_ignoring_case(t, "infinity")) {
    magnitude = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_case(t, "nan")) {
    magnitude = std::numeric_limits<double>::quiet_NaN();
  } else {
    // The syntax is checked by hand before from_chars runs, and the digit counts are kept for the
    // out-of-range case. Both 5. and .5 pass; a lone point does not.
    std::size_t i = 0;
    std::size_t int_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
    std::size_t frac_start = i;
    std::size_t frac_digits = 0;
    if (i < t.size() && t[i] == '.') {
      frac_start = ++i;
      while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      bool exp_negative = false;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
      std::size_t exp_start = i;
      while (i < t.size() && is_digit(t[i])) {
        // The cap of 2^40 lets an exponent of any length be read without overflowing; it is far
        // beyond what a double can hold.
        exponent = std::min<std::int64_t>(exponent * 10 + (t[i] - '0'), std::int64_t{1} << 40);
        ++i;
      }
      if (i == exp_start) return std::nullopt;
      if (exp_negative) exponent = -exponent;
    }
    // Text left over means this is no number: 1.2.3 stops at its second point and is refused.
    if (i != t.size()) return std::nullopt;
    // On a range error from_chars leaves magnitude unset and does not tell too large from too
    // small, so the branch below must assign it.
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
      // Where the first significant digit stands decides between overflow and underflow.
      std::string_view ints = t.substr(0, int_digits);
      std::size_t lead = ints.find_first_not_of('0');
      // The power of ten just above the first non-zero digit, before the exponent. For 1e400 it is
      // 1, and 1 + 400 is positive, so infinity. For 0.001e-400 it is -2, and -2 - 400 is
      // negative, so zero. Without a non-zero digit it is hugely negative, halved so that adding
      // the exponent cannot overflow.
      std::int64_t position;
      if (lead != std::string_view::npos) {
        position = static_cast<std::int64_t>(int_digits - lead);
      } else {
        std::string_view frac = t.substr(frac_start, frac_digits);
        std::size_t first = frac.find_first_not_of('0');
        position = first == std::string_view::npos ? std::numeric_limits<std::int64_t>::min() / 2
                                                   : -static_cast<std::int64_t>(first);
      }
      magnitude = position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != t.data() + t.size()) {
      return std::nullopt;
    }
  }
  return negative ? -magnitude : magnitude;
}

std::optional<Value> yaml_value(const yaml::Yaml& node, std::size_t depth) {
  using namespace brenk_readers::yaml;
  // Only plain scalars go through the scalar rule; quoted and block scalars stay text, so a quoted
  // 42 is not a number.
  if (const auto* p = std::get_if<PlainScalar>(&node.v)) {
    if (auto canonical = canonicalize_number(p->text)) return scalar(*canonical);
    return scalar(p->text);
  }
  if (const auto* q = std::get_if<QuotedScalar>(&node.v)) return Value::text(q->text);
  if (const auto* b = std::get_if<BlockScalar>(&node.v)) return Value::text(b->text);
  // The check comes after the scalars, so only mappings and sequences count towards the limit. One
  // container too deep makes the whole document fail, since each caller passes the empty result
  // up.
  if (depth >= kMaxDataDepth) return std::nullopt;
  if (const auto* m = std::get_if<Mapping>(&node.v)) {
    Entries pairs;
    pairs.reserve(m->entries.size());
    for (const auto& [key, item] : m->entries) {
      auto v = yaml_value(item, depth + 1);
      if (!v) return std::nullopt;
      pairs.emplace_back(key, std::move(*v));
    }
    sort_by_key(pairs);
    return Value(Dict{std::move(pairs)});
  }
  // A node that reaches this line must be a sequence: std::get throws for any other kind, so a new
  // kind needs its own branch above.
  const auto& seq = std::get<Sequence>(node.v);
  std::vector<Value> items;
  items.reserve(seq.items.size());
  for (const auto& item : seq.items) {
    auto v = yaml_value(item, depth + 1);
    if (!v) return std::nullopt;
    items.push_back(std::move(*v));
  }
  return Value(Array{std::move(items)});
}

// Declared ahead because elements and node lists call each other.
std::optional<std::vector<Value>> xml_nodes(std::span<const xml::Node> nodes, std::size_t depth);

std::optional<Value> xml_element(const xml::Element& e, std::size_t depth) {
  if (depth >= kMaxDataDepth) return std::nullopt;
  Entries attrs;
  attrs.reserve(e.attributes().size());
  // Names and values are copied into strings of their own, so the result does not depend on the
  // tree staying alive.
  for (const auto& [name, value] : e.attributes()) attrs.emplace_back(name, Value::text(std::string(value)));
  sort_by_key(attrs);
  auto kids = xml_nodes(e.children, depth + 1);
  if (!kids) return std::nullopt;
  Entries fields;
  fields.reserve(3);
  fields.emplace_back("tag", Value::text(std::string(e.name)));
  fields.emplace_back("attrs", Value(Dict{std::move(attrs)}));
  fields.emplace_back("children", Value(Array{std::move(*kids)}));
  return Value(Dict{std::move(fields)});
}

// The depth is that of the nodes in this list; xml_element adds one for its children. Texts are
// taken at any depth, but one element past the limit fails the whole list.
std::optional<std::vector<Value>> xml_nodes(std::span<const xml::Node> nodes, std::size_t depth) {
  std::vector<Value> out;
  out.reserve(nodes.size());
  for (const auto& node : nodes) {
    if (const std::string_view* text = node.text_node()) {
      out.push_back(Value::text(std::string(*text)));
    } else if (auto v = xml_element(*node.element(), depth)) {
      out.push_back(std::move(*v));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// How many values a data value holds, itself included (without recursion).
std::size_t value_count(const Value& root) {
  // An array holding 1 and a dictionary with one number counts as 4: two containers and two
  // numbers. Keys and the length of texts do not add to it.
  std::size_t count = 0;
  std::vector<const Value*> work{&root};
  while (!work.empty()) {
    const Value* v = work.back();
    work.pop_back();
    ++count;
    if (const Array* a = v->get<Array>()) {
      for (const Value& item : a->items) work.push_back(&item);
    } else if (const Dict* d = v->get<Dict>()) {
      for (const auto& [key, item] : d->pairs) work.push_back(&item);
    }
  }
  return count;
}

std::optional<Value> convert(const std::string& function, std::string_view text);

}  // namespace data_detail

void sort_by_key(std::vector<std::pair<std::string, Value>>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The order matters: integers are tried before floats, so 10 stays exact and an integer with too
// many limbs falls through to a float. The words match in lower case only, so True is text.
Value scalar(std::string_view text) {
  if (text == "~" || text == "null") return Value::none();
  if (text == "true") return Value(true);
  if (text == "false") return Value(false);
  // Underscores are dropped for the number tests alone: 1_000 reads as 1000, while a_b comes back
  // with its underscore from the original text.
  std::string bare;
  bare.reserve(text.size());
  for (char c : text)
    if (c != '_') bare += c;
  if (auto i = data_detail::decimal_integer(bare)) return Value(std::move(*i));
  if (auto f = data_detail::decimal_float(bare)) return Value::number(*f);
  return Value::text(std::string(text));
}

// Takes off one matching pair and leaves escapes inside untouched. The length check keeps a lone
// quote from counting as both ends.
std::string unquote(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::optional<Value> from_yaml(const yaml::Yaml& node) { return data_detail::yaml_value(node, 0); }

// Nodes nested too deep give an empty list, which the caller cannot tell from no nodes.
std::vector<Value> children(std::span<const xml::Node> nodes) {
  auto values = data_detail::xml_nodes(nodes, 0);
  return values ? std::move(*values) : std::vector<Value>{};
}

std::optional<Value> load(const std::string& function, std::string_view text) {
  // Conversion finishes before the charge, as the count needs the built value. A refused charge
  // gives the same empty result as malformed data.
  std::optional<Value> value = data_detail::convert(function, text);
  // The values a file becomes are charged to the evaluation like any other produced value.
  if (value && !eval_budget::charge_bytes(std::uint64_t{data_detail::value_count(*value)} * sizeof(Value)))
    return std::nullopt;
  return value;
}

std::optional<Value> data_detail::convert(const std::string& function, std::string_view text) {
  if (function == "read") return Value::text(std::string(text));
  if (function == "json") return parse_json(text);
  if (function == "yaml") {
    auto doc = yaml::parse_document(text);
    if (!doc) return std::nullopt;
    return yaml_value(*doc, 0);
  }
  if (function == "toml") {
    // toml signals failure with none, which is turned into an empty optional here to match the
    // other formats.
    Value v = toml(text);
    if (v.is_none()) return std::nullopt;
    return v;
  }
  if (function == "csv") {
    auto records = csv::parse_records(text, ',', true);
    std::vector<Value> rows;
    rows.reserve(records.size());
    for (auto& record : records) {
      std::vector<Value> fields;
      fields.reserve(record.size());
      // Fields stay text even when they look like numbers, and the first record is a row like the
      // others.
      for (auto& field : record) fields.push_back(Value::text(std::move(field)));
      rows.push_back(Value(Array{std::move(fields)}));
    }
    return Value(Array{std::move(rows)});
  }
  if (function == "xml") {
    xml::Tree tree = xml::parse_tolerant(std::string(text), kXmlNesting);
    std::vector<Value> elements;
    for (const auto& node : tree.root().children) {
      const xml::Element* e = node.element();
      // Text between top-level elements is skipped here, whereas children() keeps it.
      if (!e) continue;
      auto v = xml_element(*e, 0);
      if (!v) return std::nullopt;
      elements.push_back(std::move(*v));
    }
    return Value(Array{std::move(elements)});
  }
  return std::nullopt;
}

}  // namespace brenk_readers::typst::data
