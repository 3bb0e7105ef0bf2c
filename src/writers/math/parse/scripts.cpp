/*
 * Decides where each script or prime lands on an atom that has already been read. The ScriptCursor
 * remembers the place of the last script as an anchor and a path of slots, and find_node turns
 * that back into an atom by taking the last atom of each list on the way. A script goes into a
 * free slot, nests under the last script, or becomes a sibling. The cursor must be kept in step
 * with the atom, since a path that no longer leads anywhere makes attaching fail.
 */
#include "writers/math/parse/scripts.hpp"

namespace brenk_writers::math::parse::scripts {

namespace {

// The node reached from the anchor along the first `steps` entries of the path.
Atom* find_node(Atom& atom, const ScriptCursor& c, std::size_t steps) {
  Atom* node = &atom;
  if (c.on_sibling) {
    if (*c.on_sibling >= atom.siblings.size()) return nullptr;
    Atoms& s = atom.siblings[*c.on_sibling].atoms;
    if (s.empty()) return nullptr;
    node = &s.back();
  }
  for (std::size_t i = 0; i < steps; ++i) {
    auto& slot = node->slot(c.path[i]);
    if (!slot || slot->empty()) return nullptr;
    node = &slot->back();
  }
  return node;
}

const Atom* find_node(const Atom& atom, const ScriptCursor& c, std::size_t steps) {
  return find_node(const_cast<Atom&>(atom), c, steps);
}

void bump(body::Prime& p) {
  // The count is one byte, so it stops at 255 instead of wrapping to 0.
  if (p.count < 255) ++p.count;
}

}  // namespace

std::vector<ScriptKind> empty_base_descent(const Atoms& script) {
  std::vector<ScriptKind> out;
  const Atoms* list = &script;
  // A script that is just an empty base with its own script is followed inward, subscript before
  // superscript, so the next script can attach at the innermost level. An empty list or one of
  // several atoms ends the descent.
  while (list->size() == 1 && (*list)[0].is<body::EmptyBase>()) {
    const Atom& a = (*list)[0];
    if (a.sub) {
      out.push_back(ScriptKind::Sub);
      list = &*a.sub;
    } else if (a.sup) {
      out.push_back(ScriptKind::Sup);
      list = &*a.sup;
    } else {
      break;
    }
  }
  return out;
}

bool attach_script(Atom& atom, ScriptCursor& c, ScriptKind kind, Atoms script) {
  // The first script on an atom. The descent must be read before the script is moved into the
  // slot.
  if (!c.last && !c.after_group && !atom.slot(kind)) {
    c.path.assign(1, kind);
    auto more = empty_base_descent(script);
    c.path.insert(c.path.end(), more.begin(), more.end());
    c.last = c.path.back();
    atom.slot(kind) = std::move(script);
    return true;
  }
  if (c.path.size() > kMaxScriptPath) return false;
  bool to_sibling = false;
  // The same kind twice nests: in a_b_c the c becomes the subscript of b and the path grows to
  // Sub, Sub. A prime takes no scripts, so a'^2 falls through and the 2 ends up as a sibling.
  if (c.last == kind) {
    Atom* node = find_node(atom, c, c.path.size());
    if (!node || !node->is<body::Prime>()) {
      if (!node || node->slot(kind)) return false;
      auto more = empty_base_descent(script);
      node->slot(kind) = std::move(script);
      c.path.push_back(kind);
      c.path.insert(c.path.end(), more.begin(), more.end());
      c.last = c.path.back();
      return true;
    }
  }
  if (c.path.empty() || c.after_group) {
    to_sibling = true;
  } else {
    // The other kind goes beside the last script, on the atom that carries it. After a_b a
    // superscript lands on a; after a_b_c it lands on b.
    c.path.pop_back();
    Atom* node = find_node(atom, c, c.path.size());
    if (!node) return false;
    if (!node->slot(kind)) {
      node->slot(kind) = std::move(script);
      c.path.push_back(kind);
      c.last = kind;
      return true;
    }
    to_sibling = true;
  }
  if (to_sibling) {
    // In a_b^c_d both slots of a are full, so d becomes a sibling. It is then the new anchor with
    // an empty path, and a further subscript nests under d.
    atom.siblings.push_back(Sibling{std::move(script), kind, c.after_group});
    c.on_sibling = atom.siblings.size() - 1;
    c.path.clear();
    c.last = kind;
  }
  return true;
}

// Only reads the atom and cursor. After a_b^c both slots are filled and the answer is true; after
// a_b alone the superscript is still free and it is false.
bool prime_detaches(const Atom& atom, const ScriptCursor& c) {
  if (c.on_sibling || c.after_group || !c.last) return false;
  const Atom* node = find_node(atom, c, c.path.size());
  if (!node || node->is<body::Prime>()) return false;
  const Atom* parent = c.path.empty() ? nullptr : find_node(atom, c, c.path.size() - 1);
  bool parent_sup = !parent || parent->sup.has_value();
  const std::size_t n = c.path.size();
  if (n == 1 && atom.sub && atom.sup) return true;
  if (*c.last == ScriptKind::Sup) {
    if (n == 0) return node->sup.has_value();
    return node->sup.has_value() && parent_sup;
  }
  if (n == 0) return true;
  return parent_sup;
}

bool attach_prime(Atom& atom, ScriptCursor& c) {
  // Primes in a row share one atom, so a'' holds a count of 2 and the cursor does not move.
  if (c.last == ScriptKind::Sup) {
    Atom* node = find_node(atom, c, c.path.size());
    if (node) {
      if (auto* p = node->get_if<body::Prime>()) {
        bump(*p);
        return true;
      }
    }
  }
  Atoms prime;
  prime.emplace_back(Body{body::Prime{1}});
  return attach_script(atom, c, ScriptKind::Sup, std::move(prime));
}

void push_prime(Atom& atom) {
  // Works without a cursor. Existing siblings come after sup in order, so once there are some,
  // only the last one can take the prime; otherwise a new sibling follows it.
  if (!atom.siblings.empty()) {
    Sibling& s = atom.siblings.back();
    if (s.kind == ScriptKind::Sup && !s.atoms.empty()) {
      if (auto* p = s.atoms.back().get_if<body::Prime>()) {
        bump(*p);
        return;
      }
    }
  } else if (!atom.sup) {
    atom.sup.emplace();
    atom.sup->emplace_back(Body{body::Prime{1}});
    return;
  } else if (!atom.sup->empty()) {
    if (auto* p = atom.sup->back().get_if<body::Prime>()) {
      bump(*p);
      return;
    }
  }
  Atoms prime;
  prime.emplace_back(Body{body::Prime{1}});
  atom.siblings.push_back(Sibling{std::move(prime), ScriptKind::Sup, false});
}

}  // namespace brenk_writers::math::parse::scripts
