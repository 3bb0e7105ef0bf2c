// The output budget: a render may produce output in proportion to the size of its document.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "ast/ast.hpp"

namespace brenk_core::budget {

struct State {
  std::size_t limit = 0;
  std::size_t used = 0;
  // The document whose limit is still to be worked out. Most renders never charge, so the
  // walk over the tree waits until a charge could matter.
  const brenk_ast::ast::Document* pending = nullptr;
};

// The byte limit for a render of `doc`: 1 MiB plus 1 KiB per tree item and text byte.
std::size_t limit_for(const brenk_ast::ast::Document& doc);

void charge(std::size_t n);
bool exhausted();
// Bytes the running render may still charge; nullopt when no budget is running.
std::optional<std::size_t> remaining();

std::optional<State> current();          // the state of this thread
void restore(std::optional<State> s);    // puts a saved state back

[[noreturn]] void throw_output_too_large();

// Runs render() under a budget computed from doc, unless one is already running on this
// thread. Throws Error::output_too_large() when the render used more than its limit.
template <class F>
auto scope(const brenk_ast::ast::Document& doc, F&& render) -> decltype(render()) {
  if (current()) return render();
  struct Guard {
    std::optional<State> saved;
    ~Guard() { restore(saved); }
  } guard{current()};
  restore(State{0, 0, &doc});
  try {
    auto out = render();
    if (!exhausted()) return out;
  } catch (...) {
    if (!exhausted()) throw;
  }
  throw_output_too_large();
}

// Runs body() and gives back whatever it charged.
template <class F>
auto refunded(F&& body) -> decltype(body()) {
  struct Guard {
    std::optional<State> saved;
    ~Guard() { restore(saved); }
  } guard{current()};
  return body();
}

}  // namespace brenk_core::budget
