// Built-in syntax definitions and themes by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The header of a definition, read without parsing the XML.
struct Metadata {
  std::string name;
  std::vector<std::string> extensions;
  std::int64_t priority = 0;
  bool hidden = false;
};
std::optional<Metadata> language_metadata(std::string_view text);

// A definition supplied by the caller: already parsed, or a file read on demand. (The
// conversion entry supplies none; the built-in table is all it can find.)
struct UserDefinition {
  std::string short_name;
  grammar::GrammarPtr loaded;  // set for an already parsed definition
  std::string path;            // otherwise the file to read
  std::optional<Metadata> metadata;
  std::optional<grammar::GrammarPtr> grammar_cache;  // filled on first need; nullptr: failed
};

// Finds syntax definitions by name, short name, alias, file name or "##" reference and keeps
// every definition it read and every answer it gave for the life of one conversion.
class Registry {
 public:
  Registry() = default;
  explicit Registry(std::vector<UserDefinition> user_definitions) : user_(std::move(user_definitions)) {}

  grammar::GrammarPtr resolve(std::string_view name) { return answer(name); }
  bool is_known(std::string_view name) { return answer(name) != nullptr; }
  grammar::GrammarPtr resolve_reference(std::string_view name);
  grammar::GrammarPtr by_full_name(std::string_view lowered);
  grammar::GrammarPtr by_short_name(std::string_view lowered);
  // Never null: a row that fails to read gives an empty grammar.
  grammar::GrammarPtr load(std::size_t index);

  // How many built-in definitions this registry has taken so far (for tests and benchmarks).
  std::size_t definitions_read() const { return reads_; }
  bool has_resolved(std::string_view name) const { return resolved_.find(name) != resolved_.end(); }
  // Drops the remembered answers to names when there are more than `keep` of them (the
  // definitions read stay): the names come from documents, and a registry that serves one
  // conversion after another must not keep every name it was ever asked.
  void forget_names(std::size_t keep);

 private:
  void read_headers();
  // The definition answering to a name (null for none), remembered in resolved_.
  const grammar::GrammarPtr& answer(std::string_view name);
  const grammar::GrammarPtr& answer_new(std::string_view name);
  grammar::GrammarPtr user_grammar(UserDefinition& d);
  grammar::GrammarPtr by_extension(std::string_view lowered);

  std::vector<UserDefinition> user_;
  bool headers_read_ = false;
  std::map<std::size_t, grammar::GrammarPtr> loaded_;
  std::map<std::string, grammar::GrammarPtr, std::less<>> resolved_;
  // The last name asked and its entry in resolved_: a writer asks for one block's language
  // twice (is it known, then its definition), and blocks of one language follow each other.
  std::string last_name_;
  grammar::GrammarPtr last_answer_;
  bool has_last_ = false;
  std::map<std::string, grammar::GrammarPtr, std::less<>> references_;
  std::size_t reads_ = 0;
};

// The built-in theme of that name (case-insensitive), or nullopt. Throws style::Error.
std::optional<style::Theme> builtin_style(std::string_view name);

}  // namespace brenk_highlight::registry
