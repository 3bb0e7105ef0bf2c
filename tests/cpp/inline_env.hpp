// The environment an inline parse reads in tests: empty link definitions, notes and example
// labels and large allowances, owned beside the InlineEnv that points at them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "base/allowance.hpp"
#include "readers/commonmark/inline.hpp"

namespace inline_env {

struct InlineTestEnv {
  brenk_readers::commonmark::LinkDefs refs;
  std::set<std::string> note_labels;
  std::map<std::string, brenk_ast::ast::Blocks> notes;
  brenk_readers::commonmark::ExampleLabels examples;
  std::int32_t count = 0;
  std::uint32_t allowance = 1 << 20;
  brenk_base::Allowance copy_allowance{1 << 20};
  brenk_readers::commonmark::InlineEnv env;

  InlineTestEnv(brenk_core::Extensions ext, bool markdown,
                brenk_readers::commonmark::InlineScratch* scratch = nullptr) {
    env.link_defs = &refs;
    env.extensions = ext;
    env.note_labels = &note_labels;
    env.notes = &notes;
    env.examples = &examples;
    env.citation_count = &count;
    env.citation_allowance = &allowance;
    env.note_copy_allowance = &copy_allowance;
    env.markdown = markdown;
    env.scratch = scratch;
  }
  // The environment points into its own members.
  InlineTestEnv(const InlineTestEnv&) = delete;
  InlineTestEnv& operator=(const InlineTestEnv&) = delete;
};

}  // namespace inline_env
