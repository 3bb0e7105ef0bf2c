/*
 * Keeps one account per thread of bytes charged against a limit. Without an account, charges are
 * dropped and nothing counts as exhausted. Charging only adds; a pending limit is worked out when
 * a question first needs it, then stored.
 */
#include "base/budget.hpp"

#include "base/error.hpp"

namespace brenk_base::budget {

namespace {

thread_local std::optional<State> tl_state;

void settle_limit() {
  if (tl_state && tl_state->pending) {
    tl_state->limit = tl_state->settle(tl_state->pending);
    tl_state->settled_from = tl_state->pending;
    tl_state->pending = nullptr;
  }
}

}  // namespace

void charge(std::size_t n) {
  if (tl_state) tl_state->used = saturating_add(tl_state->used, n);
}

std::optional<std::size_t> left() {
  if (!tl_state) return std::nullopt;
  settle_limit();
  return tl_state->used >= tl_state->limit ? 0 : tl_state->limit - tl_state->used;
}

bool exhausted() {
  if (!tl_state) return false;
  // A limit given outright is compared as it is.
  if (tl_state->pending && tl_state->used <= kLeastLimit) return false;
  settle_limit();
  // Strictly greater: with limit 100, 100 used is still within budget although left() gives 0, and
  // 101 is exhausted.
  return tl_state->used > tl_state->limit;
}

void spend(std::size_t n) {
  charge(n);
  if (exhausted()) throw_output_too_large();
}

std::optional<State> current() { return tl_state; }

void restore(std::optional<State> s) { tl_state = s; }

void rewind(std::optional<State> s) {
  if (s && s->pending && tl_state && !tl_state->pending && tl_state->settled_from == s->pending &&
      tl_state->settle == s->settle) {
    // Only the limit is carried over; used stays as saved, so charges made since the save are
    // dropped.
    s->limit = tl_state->limit;
    s->settled_from = s->pending;
    s->pending = nullptr;
  }
  tl_state = s;
}

void throw_output_too_large() { throw Error::output_too_large(); }

}  // namespace brenk_base::budget
