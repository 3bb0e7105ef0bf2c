/*
 * Parses JSON text into a Json value and offers lookups and text forms for such values. parse_json
 * feeds the library's parser events to a Builder, which fills the value in place and throws on the
 * first error, so a caller gets a whole value or an exception. The lookups answer a missing member
 * or a wrong type with a null pointer or nullopt. The text forms either lend a view of a string or
 * write the value out again as compact JSON.
 */
#include "readers/ipynb/json_value.hpp"

#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "readers/numeric.hpp"

namespace brenk_readers::ipynb {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kLastReadBytes = 24;  // the parser quotes every byte since its last string

// The parser's "last read: '…'" may quote megabytes of brackets; keep its end.
std::string shorten_last_read(std::string_view what) {
  constexpr std::string_view kMark = "; last read: '";
  std::size_t from = what.find(kMark);
  if (from == std::string_view::npos) return std::string(what);
  from += kMark.size();
  // The quoted bytes may hold quotes themselves, so the closing one is taken to be the first that
  // ends the message or has a semicolon after it.
  std::size_t to = what.find('\'', from);
  while (to != std::string_view::npos && to + 1 < what.size() && what[to + 1] != ';') to = what.find('\'', to + 1);
  if (to == std::string_view::npos) to = what.size();
  if (to - from <= kLastReadBytes) return std::string(what);
  // With 30 quoted bytes, keep is 6 past from: those 6 give way to "..." and the last 24 stay,
  // along with the rest of the message.
  std::size_t keep = to - kLastReadBytes;
  while (keep < to && (static_cast<unsigned char>(what[keep]) & 0xC0) == 0x80) ++keep;  // whole characters
  std::string out(what.substr(0, from));
  out += "...";
  out += what.substr(keep);
  return out;
}

// Builds the value from parser events with its own stack of open containers, moving every
// string in rather than copying it, and refusing containers past the depth limit.
class Builder {
 public:
  explicit Builder(Json& root) : root_(root) {}

  // Returning true tells the parser to go on. Scalars and new containers alike are stored by put.
  bool null() { put(nullptr); return true; }
  bool boolean(bool b) { put(b); return true; }
  bool number_integer(Json::number_integer_t n) { put(n); return true; }
  bool number_unsigned(Json::number_unsigned_t n) { put(n); return true; }
  // The number's source text is dropped, so a float is later written from its double value.
  bool number_float(Json::number_float_t x, const std::string&) { put(x); return true; }
  bool string(std::string& s) { put(std::move(s)); return true; }
  bool binary(Json::binary_t&) { return false; }  // never produced from JSON text

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_object() { open_.pop_back(); return true; }
  bool end_array() { open_.pop_back(); return true; }

  // Makes the member and remembers its place for the value event that follows. put overwrites what
  // is there, so {"a":1,"a":2} leaves 2.
  bool key(std::string& k) {
    slot_ = &(*open_.back())[std::move(k)];  // a repeated name lands on the same member
    return true;
  }

  // Throwing here, not returning false, is what keeps a half-built root from reaching the caller.
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    std::string_view what = e.what();
    // "[json.exception.parse_error.101] parse error at ...": the bracketed tag says nothing
    // to a reader of the message.
    if (what.starts_with('[')) {
      std::size_t close = what.find("] ");
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    throw brenk_base::Error::json(shorten_last_read(what));
  }

 private:
  // Stores a value as the root, as the next array item or in the slot of the last key, and returns
  // where it now lies, which open needs for its stack.
  template <class V>
  Json* put(V&& v) {
    if (open_.empty()) {
      root_ = Json(std::forward<V>(v));
      return &root_;
    }
    Json* top = open_.back();
    if (top->is_array()) {
      auto& items = top->get_ref<Json::array_t&>();
      items.emplace_back(std::forward<V>(v));
      return &items.back();
    }
    *slot_ = Json(std::forward<V>(v));
    return slot_;
  }

  // The depth is tested before the container is stored. The limit also bounds the recursion of
  // json_write on parsed values.
  bool open(Json::value_t kind) {
    if (open_.size() >= kMaxJsonDepth)
      throw brenk_base::Error::json("arrays and objects nest deeper than 127 levels");
    open_.push_back(put(kind));
    return true;
  }

  Json& root_;
  // Pointers to the open containers, outermost first. They stay valid because only the innermost
  // one grows, and none of its own items is open at that time, so moving them breaks no pointer
  // here.
  std::vector<Json*> open_;
  // Set by key and good just for the next value; once a nested container has closed, it must be
  // set again before use.
  Json* slot_ = nullptr;
};

void write_number_float(double x, std::string& out) { out += numeric::general_decimal(x); }

}  // namespace

Json parse_json(std::string_view text) {
  // The parser would pass over a byte-order mark; only white space may stand around the value.
  if (text.starts_with(kByteOrderMark))
    throw brenk_base::Error::json("parse error at line 1, column 1: a byte-order mark before the value");
  Json root;
  Builder builder(root);
  // The result needs no test, since parse_error throws. Strict parsing makes text after the value
  // an error too.
  Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                  /*strict=*/true, /*ignore_comments=*/false);
  return root;
}

// The pointer leads into value itself, so it holds only while value lives and that member stays in
// place.
const Json* member(const Json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto& members = value.get_ref<const Json::object_t&>();
  auto it = members.find(name);
  return it == members.end() ? nullptr : &it->second;
}

Json* member(Json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  auto& members = value.get_ref<Json::object_t&>();
  auto it = members.find(name);
  return it == members.end() ? nullptr : &it->second;
}

// Null stands both for a missing member and for one that is not a string.
const std::string* string_member(const Json& value, std::string_view name) {
  const Json* m = member(value, name);
  return m && m->is_string() ? &m->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> as_integer(const Json& value) {
  // Tested first because is_number_integer is true for unsigned numbers as well.
  // 9223372036854775808 is one above the signed maximum and gives nullopt instead of wrapping to a
  // negative number.
  if (value.is_number_unsigned()) {
    auto u = value.get<Json::number_unsigned_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<Json::number_integer_t>();
  return std::nullopt;
}

// The view points into value for a string and into storage otherwise, so both must outlive it, and
// reusing storage ends an earlier view. Array items that are not strings are skipped: ["a", 1,
// "b"] gives "ab".
std::string_view value_text(const Json& value, std::string& storage) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  storage.clear();
  if (!value.is_array()) return storage;  // empty, never a null pointer
  std::size_t size = 0;
  for (const Json& item : value)
    if (item.is_string()) size += item.get_ref<const std::string&>().size();
  storage.reserve(size);
  for (const Json& item : value)
    if (item.is_string()) storage += item.get_ref<const std::string&>();
  return storage;
}

// Walks containers itself, and does not leave them to dump, so that floats at any depth go through
// write_number_float. Appends to out without clearing it.
void json_write(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<Json::number_unsigned_t>());
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<Json::number_integer_t>());
      return;
    case Json::value_t::number_float:
      write_number_float(value.get<double>(), out);
      return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : value) {
        if (!first) out.push_back(',');
        first = false;
        json_write(item, out);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, item] : value.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        // dump quotes the name and escapes what JSON requires.
        out += Json(name).dump();
        out.push_back(':');
        json_write(item, out);
      }
      out.push_back('}');
      return;
    }
    default:  // null, booleans, strings
      out += value.dump();
      return;
  }
}

// A string that could be taken for a number, a boolean or nothing keeps quotes: the string "12"
// gives "12" with its quotes, the number 12 gives bare digits. The strings quoted here hold
// nothing that needs escaping.
std::string attribute_value(const Json& value) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    // Starts false for an empty string, which the loop would otherwise let pass as all digits.
    bool digits = !s.empty();
    for (char c : s) digits = digits && c >= '0' && c <= '9';
    if (s.empty() || digits || s == "true" || s == "false") {
      std::string quoted;
      quoted.reserve(s.size() + 2);
      quoted.push_back('"');
      quoted += s;
      quoted.push_back('"');
      return quoted;
    }
    return s;
  }
  std::string out;
  json_write(value, out);
  return out;
}

}  // namespace brenk_readers::ipynb
