// JSON data files as values.
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "readers/typst/data.hpp"

namespace brenk_readers::typst::data {

namespace data_json_detail {

using Json = nlohmann::json;

// The value of a JSON value; containers were cut at kMaxDataDepth while parsing.
Value from_json(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return Value::none();
    case Json::value_t::boolean:
      return Value(j.get<bool>());
    case Json::value_t::number_integer:
      return Value::integer(j.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Value::integer(static_cast<std::int64_t>(u));
      return Value::number(static_cast<double>(u));
    }
    case Json::value_t::number_float:
      return Value::number(j.get<double>());
    case Json::value_t::string:
      return Value::text(j.get_ref<const std::string&>());
    case Json::value_t::array: {
      std::vector<Value> items;
      items.reserve(j.size());
      for (const auto& item : j) items.push_back(from_json(item));
      return Value(Array{std::move(items)});
    }
    case Json::value_t::object: {
      // The object keeps one member per name, in byte order of the names.
      std::vector<std::pair<std::string, Value>> pairs;
      pairs.reserve(j.size());
      for (const auto& [key, item] : j.items()) pairs.emplace_back(key, from_json(item));
      return Value(Dict{std::move(pairs)});
    }
    default:
      return Value::none();
  }
}

}  // namespace data_json_detail

std::optional<Value> parse_json(std::string_view text) {
  using Json = data_json_detail::Json;
  bool too_deep = false;
  // The parser keeps its own stack; containers below the limit are dropped as they are met,
  // so a file nested a million levels deep costs neither memory nor native stack.
  Json::parser_callback_t keep = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= static_cast<int>(kMaxDataDepth)) {
      too_deep = true;
      return false;
    }
    return true;
  };
  Json j = Json::parse(text.begin(), text.end(), keep, /*allow_exceptions=*/false);
  if (too_deep || j.is_discarded()) return std::nullopt;
  return data_json_detail::from_json(j);
}

}  // namespace brenk_readers::typst::data
