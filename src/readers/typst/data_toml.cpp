// The line-based TOML reader: one key and value per line, table headers, one-line arrays and
// inline tables.
#include <memory>
#include <unordered_map>

#include "readers/typst/data.hpp"
#include "readers/typst/parser.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst::data {

namespace data_toml_detail {

using Entries = std::vector<std::pair<std::string, Value>>;

constexpr std::size_t kMaxHeaderParts = 64;  // table headers name at most this many levels
// Splitting nested arrays rescans their text once per level; past this many scanned bytes per
// byte of the file (plus a fixed allowance) the file reads as none rather than take quadratic time.
constexpr std::size_t kScanFactor = 16;
constexpr std::size_t kScanBase = std::size_t{1} << 20;

struct Reading {
  std::size_t scan_left = SIZE_MAX;
  bool refused = false;  // nested too deep, or too costly to split
};

// Trims Unicode white space at both ends.
std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(s, start, &n);
    if (!is_white(c)) break;
    start += n;
  }
  std::size_t end = s.size();
  while (end > start) {
    std::size_t p = brenk_base::utf8::prev_start(s, end);
    if (!is_white(brenk_base::utf8::decode_at(s, p))) break;
    end = p;
  }
  return s.substr(start, end - start);
}

std::vector<std::string> split(std::string_view text, Reading& r) {
  std::vector<std::string> items;
  if (r.scan_left < text.size()) {
    r.refused = true;
    return items;
  }
  r.scan_left -= text.size();
  std::size_t depth = 0;
  char quote = 0;
  std::size_t start = 0;
  auto push = [&](std::size_t end) {
    std::string_view item = trim(text.substr(start, end - start));
    if (!item.empty()) items.emplace_back(item);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      push(i);
      start = i + 1;
    }
  }
  push(text.size());
  return items;
}

Value value_of(std::string_view text, Reading& r, std::size_t depth) {
  if (r.refused) return Value::none();
  if (text.empty()) return scalar(text);
  char first = text.front();
  if (first == '"' || first == '\'') return Value::text(unquote(text));
  bool array = first == '[' && text.size() >= 2 && text.back() == ']';
  bool table = first == '{' && text.size() >= 2 && text.back() == '}';
  if (!array && !table) return scalar(text);
  if (depth >= kMaxDataDepth) {
    r.refused = true;
    return Value::none();
  }
  std::vector<std::string> items = split(text.substr(1, text.size() - 2), r);
  if (array) {
    std::vector<Value> values;
    values.reserve(items.size());
    for (const auto& item : items) values.push_back(value_of(item, r, depth + 1));
    return Value(Array{std::move(values)});
  }
  Entries pairs;
  for (const auto& item : items) {
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    std::string_view sv = item;
    pairs.emplace_back(unquote(trim(sv.substr(0, eq))), value_of(trim(sv.substr(eq + 1)), r, depth + 1));
  }
  sort_by_key(pairs);
  return Value(Dict{std::move(pairs)});
}

// A table under construction. Tables named by headers and inline tables entered by a header
// are indexed by key, so a file of many keys is read in linear time; the first entry of a key
// is the one found, as in a dictionary.
struct Table {
  struct Entry {
    std::string key;
    Value value;                   // when not a table
    std::unique_ptr<Table> table;  // when a table
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> first;

  Entry* find(const std::string& key) {
    auto it = first.find(key);
    return it == first.end() ? nullptr : &entries[it->second];
  }
  Entry& append(std::string key) {
    first.emplace(key, entries.size());
    entries.push_back(Entry{std::move(key), Value(), nullptr});
    return entries.back();
  }

  // An inline table's entries, taken over for headers that continue it.
  static std::unique_ptr<Table> from_dict(Dict dict) {
    auto t = std::make_unique<Table>();
    t->entries.reserve(dict.pairs.size());
    for (auto& [k, v] : dict.pairs) {
      t->first.emplace(k, t->entries.size());
      t->entries.push_back(Entry{std::move(k), std::move(v), nullptr});
    }
    return t;
  }

  Value into_value() {
    Entries pairs;
    pairs.reserve(entries.size());
    for (auto& e : entries)
      pairs.emplace_back(std::move(e.key), e.table ? e.table->into_value() : std::move(e.value));
    return Value(Dict{std::move(pairs)});
  }
};

// The entry's table, made from its dictionary value when it holds one; nullptr for any other value.
Table* as_table(Table::Entry& e) {
  if (e.table) return e.table.get();
  Dict* d = e.value.get<Dict>();
  if (!d) return nullptr;
  e.table = Table::from_dict(std::move(*d));
  e.value = Value();
  return e.table.get();
}

// The text of a line before its comment.
std::string_view strip_comment(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#') {
      return line.substr(0, i);
    }
  }
  return line;
}

std::vector<std::string> header_path(std::string_view line) {
  std::string_view name = line.substr(1, line.size() - 2);
  if (!name.empty() && name.front() == '[') name.remove_prefix(1);
  if (!name.empty() && name.back() == ']') name.remove_suffix(1);
  std::vector<std::string> path;
  std::size_t start = 0;
  while (path.size() < kMaxHeaderParts) {
    std::size_t dot = name.find('.', start);
    std::string part = unquote(trim(name.substr(start, dot == std::string_view::npos ? dot : dot - start)));
    if (!part.empty()) path.push_back(std::move(part));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return path;
}

void store(Table& root, const std::vector<std::string>& path, std::string key, Value value) {
  Table* table = &root;
  for (const auto& part : path) {
    Table::Entry* e = table->find(part);
    if (!e) {
      Table::Entry& fresh = table->append(part);
      fresh.table = std::make_unique<Table>();
      table = fresh.table.get();
      continue;
    }
    table = as_table(*e);
    if (!table) return;  // a value that is not a table cannot hold the pair
  }
  if (Table::Entry* e = table->find(key)) {
    e->table.reset();
    e->value = std::move(value);
  } else {
    table->append(std::move(key)).value = std::move(value);
  }
}

}  // namespace data_toml_detail

std::vector<std::string> split_items(std::string_view text) {
  data_toml_detail::Reading unlimited;
  return data_toml_detail::split(text, unlimited);
}

Value toml_value(std::string_view text) {
  data_toml_detail::Reading r;
  Value v = data_toml_detail::value_of(text, r, 0);
  return r.refused ? Value::none() : v;
}

void sort_tables(std::vector<std::pair<std::string, Value>>& entries) {
  sort_by_key(entries);
  for (auto& [key, value] : entries)
    if (Dict* d = value.get<Dict>()) sort_tables(d->pairs);
}

Value toml(std::string_view text) {
  using namespace data_toml_detail;
  Reading r;
  r.scan_left = text.size() > (SIZE_MAX - kScanBase) / kScanFactor ? SIZE_MAX : text.size() * kScanFactor + kScanBase;
  Table root;
  std::vector<std::string> path;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(strip_comment(line));
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      path = header_path(line);
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key = unquote(trim(line.substr(0, eq)));
    if (key.empty()) continue;
    Value value = value_of(trim(line.substr(eq + 1)), r, 0);
    if (r.refused) return Value::none();
    store(root, path, std::move(key), std::move(value));
  }
  Value result = root.into_value();
  sort_tables(result.get<Dict>()->pairs);
  return result;
}

}  // namespace brenk_readers::typst::data
