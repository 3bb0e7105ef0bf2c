// Placing superscripts, subscripts and primes on the atoms already read.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "writers/math/parse/tree.hpp"

namespace brenk_writers::math::parse::scripts {

inline constexpr std::size_t kMaxScriptPath = 63;  // scripts nest no deeper along one path

// Where the next script of a list goes, relative to the list's last atom.
struct ScriptCursor {
  std::optional<std::size_t> on_sibling;  // anchor: that sibling's last atom, else the atom
  std::vector<ScriptKind> path;           // from the anchor down through nested scripts
  bool after_group = false;
  std::optional<ScriptKind> last;

  void reset() {
    on_sibling.reset();
    path.clear();
    after_group = false;
    last.reset();
  }
};

bool attach_script(Atom& atom, ScriptCursor& cursor, ScriptKind kind, Atoms script);
bool attach_prime(Atom& atom, ScriptCursor& cursor);
bool prime_detaches(const Atom& atom, const ScriptCursor& cursor);
void push_prime(Atom& atom);
std::vector<ScriptKind> empty_base_descent(const Atoms& script);

}  // namespace brenk_writers::math::parse::scripts
