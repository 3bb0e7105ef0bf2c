// The output budget: a render may produce output in proportion to the size of its document.
// This is the running account (charge, exhausted, left, the error it ends with); the limit
// worked out from a document is given by the layer that knows the tree. It speaks the words of
// the readers' allowances (base/allowance.hpp) but is not one: a render charges what it writes
// and fails at its end, so an overrun is counted rather than refused, and the limit is settled
// only once a charge could matter.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "base/saturating.hpp"

namespace brenk_base::budget {

// Every limit still to be worked out is at least this much, so small totals need not work it out.
inline constexpr std::size_t kLeastLimit = std::size_t{1} << 20;

struct State {
  std::size_t limit = 0;
  std::size_t used = 0;
  // A limit still to be worked out, by settle(pending), at least kLeastLimit. Most renders
  // never charge, so the walk over the document waits until a charge could matter.
  const void* pending = nullptr;
  std::size_t (*settle)(const void*) = nullptr;
  // The document the limit was worked out from, once it is.
  const void* settled_from = nullptr;
};

void charge(std::size_t n);
bool exhausted();
// Charges n bytes about to be written and, once the budget is spent, ends the render with the
// budget error at once. For output that grows faster than its document (indentation repeated
// at every level of nesting), so that it stops before the text is built rather than after.
void spend(std::size_t n);
// Bytes the running render may still charge; nullopt when no budget is running.
std::optional<std::size_t> left();

std::optional<State> current();          // the state of this thread
void restore(std::optional<State> s);    // puts a saved state back
// Puts a saved state back as restore() does, except that a limit the saved state was still to
// work out is taken from the running state when that has worked it out from the same document
// since: the limit depends on the document alone, and a pending limit and a settled one end a
// render at the same charge, so only the walk is saved.
void rewind(std::optional<State> s);

[[noreturn]] void throw_output_too_large();

// Runs render() under the budget `start`, unless one is already running on this thread.
// Throws Error::output_too_large() when the render used more than its limit.
template <class F>
auto scope_from(State start, F&& render) -> decltype(render()) {
  if (current()) return render();
  struct Guard {
    std::optional<State> saved;
    ~Guard() { restore(saved); }
  } guard{current()};
  restore(start);
  try {
    auto out = render();
    if (!exhausted()) return out;
  } catch (...) {
    if (!exhausted()) throw;
  }
  throw_output_too_large();
}

// The same with a limit given outright, for renders whose output is not sized by one tree
// alone (a template render: the document, the body and the template text).
template <class F>
auto scope_with_limit(std::size_t limit, F&& render) -> decltype(render()) {
  return scope_from(State{limit, 0, nullptr, nullptr}, std::forward<F>(render));
}

// Runs body() and gives back whatever it charged, unless that ran the budget out. A measuring
// pass renders text the output will hold, so when it cannot fit, the output cannot either: the
// render stops there instead of measuring on and failing only at its end.
template <class F>
auto refunded(F&& body) -> decltype(body()) {
  struct Guard {
    std::optional<State> saved;
    bool keep = false;
    ~Guard() {
      if (!keep) restore(saved);
    }
  } guard{current()};
  auto out = body();
  guard.keep = exhausted();
  return out;
}

}  // namespace brenk_base::budget
