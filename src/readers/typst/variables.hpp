// The variables of a Typst evaluation, with the write logs that code blocks and loops keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst {

// The variables in scope. Every write passes through here, so that code blocks and `while`
// rounds can keep a log of the values their writes replaced instead of copying the whole map.
// Anything that may write (operator[], a non-const find, insert, erase) logs the name first.
class Variables {
 public:
  using Map = std::map<std::string, Value>;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;
  // What a name held before the first write since the log was opened: a value, nothing (it was
  // unbound), or unknown when it was too large to copy or the allowance could not pay for it.
  struct Logged {
    std::optional<Value> before;
    bool known = true;
  };
  using Log = std::map<std::string, Logged>;

  Variables() = default;
  Variables(const Variables& other) : map_(other.map_) {}
  Variables(Variables&& other) noexcept : map_(std::move(other.map_)) {}
  Variables(Map map) : map_(std::move(map)) {}  // NOLINT: a plain map converts
  Variables& operator=(const Variables& other) { return assign(other.map_); }
  Variables& operator=(Variables&& other) { return assign(std::move(other.map_)); }
  Variables& operator=(Map map) { return assign(std::move(map)); }
  operator const Map&() const { return map_; }  // NOLINT

  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  const_iterator find(const std::string& key) const { return map_.find(key); }
  iterator find(const std::string& key) {
    auto it = map_.find(key);
    if (it != map_.end()) note(key);
    return it;
  }
  std::size_t count(const std::string& key) const { return map_.count(key); }
  bool contains(const std::string& key) const { return map_.count(key) != 0; }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  const Value& at(const std::string& key) const { return map_.at(key); }

  Value& operator[](const std::string& key) {
    note(key);
    return map_[key];
  }
  template <class V>
  std::pair<iterator, bool> insert_or_assign(const std::string& key, V&& value) {
    note(key);
    return map_.insert_or_assign(key, std::forward<V>(value));
  }
  template <class... A>
  std::pair<iterator, bool> try_emplace(const std::string& key, A&&... args) {
    note(key);
    return map_.try_emplace(key, std::forward<A>(args)...);
  }
  template <class V>
  std::pair<iterator, bool> emplace(const std::string& key, V&& value) {
    note(key);
    return map_.emplace(key, std::forward<V>(value));
  }
  std::size_t erase(const std::string& key) {
    note(key);
    return map_.erase(key);
  }
  const_iterator erase(const_iterator it) {
    note(it->first);
    return map_.erase(it);
  }
  void clear() {
    for (const auto& entry : map_) note(entry.first);
    map_.clear();
  }

  // Logs nest: a log opened inside another sees only the writes made while it is open; once
  // closed, it is merged into the enclosing one, which keeps its own older entries.
  void open_log() { logs_.emplace_back(); }
  Log close_log();
  void merge_log(Log log);
  // Puts a logged value back without logging the write.
  void put_back(const std::string& key, const Logged& logged);
  // Whether every name of the log holds a value equal to the one logged (and unbound ones stay so).
  bool unchanged_since(const Log& log) const;

 private:
  void note(const std::string& key);
  Variables& assign(Map map);

  // The largest value (in value bytes) a log copies.
  static constexpr std::uint64_t kMaxLogged = 4096;

  Map map_;
  std::vector<Log> logs_;
  std::optional<std::uint64_t> allowance_;  // bytes log copies may still take; set at first use
};

}  // namespace brenk_readers::typst
