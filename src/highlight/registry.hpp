// Built-in syntax definitions and themes by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "highlight/grammar.hpp"
#include "highlight/style.hpp"

namespace brenk_highlight::registry {

// One row of the built-in table. Globs are ";"-separated.
struct BuiltinDefinition {
  std::string_view full_name;
  std::string_view short_name;
  std::string_view globs;
  std::int64_t priority;
  bool hidden;
};

inline constexpr std::size_t kBuiltinCount = 48;
std::span<const BuiltinDefinition> builtin_definitions();

// The compressed XML of a row (raw DEFLATE), embedded at build time.
std::span<const std::uint8_t> builtin_definition_data(std::size_t index);
std::size_t builtin_definition_count();

// Whole-name glob match where only "*" is special.
bool match_glob(std::string_view glob, std::string_view name);

// Finds syntax definitions by name, short name, alias, file name or "##" reference and keeps
// every definition it read and every answer it gave for the life of one conversion.
class Registry {
 public:
  grammar::GrammarPtr resolve(std::string_view name);
  bool is_known(std::string_view name) { return resolve(name) != nullptr; }
  grammar::GrammarPtr resolve_reference(std::string_view name);
  grammar::GrammarPtr by_full_name(std::string_view lowered);
  grammar::GrammarPtr by_short_name(std::string_view lowered);
  // Never null: a row that fails to read gives an empty grammar.
  grammar::GrammarPtr load(std::size_t index);

  // How many definitions were inflated and read so far (for tests and benchmarks).
  std::size_t definitions_read() const { return reads_; }
  bool has_resolved(std::string_view name) const { return resolved_.find(name) != resolved_.end(); }

 private:
  std::map<std::size_t, grammar::GrammarPtr> loaded_;
  std::map<std::string, grammar::GrammarPtr, std::less<>> resolved_;
  std::map<std::string, grammar::GrammarPtr, std::less<>> references_;
  std::size_t reads_ = 0;
};

// The built-in theme of that name (case-insensitive), or nullopt. Throws style::Error.
std::optional<style::Theme> builtin_style(std::string_view name);

}  // namespace brenk_highlight::registry
