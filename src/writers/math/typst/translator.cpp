// Typst math: the entry, labels, the lowering of atom lists and the nucleus dispatch.
#include "writers/math/typst/translator.hpp"

#include <type_traits>

#include "writers/math/parse/parse.hpp"
#include "writers/math/symbols/symbols.hpp"
#include "writers/math/typst/typst.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::math::typst {

namespace {

namespace b = parse::body;

// Turns TeX math into Typst math text. to_typst_labeled parses the formula and hands its atoms to
// lower_with, which joins the text of each atom from lower_atom. That one gets the base from
// nucleus_str, then adds primes and scripts. Structures such as groups and roots call lower_with
// again for their parts, so the lowering is recursive. An empty optional from a nested step is
// passed up and abandons the whole formula. Labels give no text and are searched for separately.
bool is_ascii_punct(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Only asked about the character after a backslash, so it names the escapes that may stand without
// spaces around them.
bool is_tight_char(char c) {
  switch (c) {
    case '#': case '$': case '(': case ')': case ',': case '/': case ';': case '[': case '\\':
    case ']': case '_': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

// A prime that carries scripts or limits of its own cannot be shortened to apostrophes, so it does
// not count here.
bool is_bare_prime(const Atom& a) {
  if (!a.unscripted() || a.limits) return false;
  if (a.is<b::Prime>()) return true;
  const auto* c = a.get_if<b::Command>();
  return c && c->name == "prime";
}

// The apostrophes of a bare prime atom.
std::string primes_of(const Atom& a) {
  // A count of 3 gives three apostrophes. The fallback of one stands for the prime command, so
  // callers must check is_bare_prime first.
  if (const auto* p = a.get_if<b::Prime>()) return std::string(p->count, '\'');
  return "'";
}

// Operators for which lower_atom keeps a prime as a real superscript instead of attaching it to
// the base. Outside display there are none.
bool is_large_operator(const Atom& a, bool display) {
  if (!display) return false;
  if (const auto* c = a.get_if<b::Char>()) {
    char32_t ch = c->ch;
    return (ch >= 0x220F && ch <= 0x2211) || (ch >= 0x22C0 && ch <= 0x22C3) || ch == 0x2A05 ||
           ch == 0x2A06;
  }
  if (const auto* c = a.get_if<b::Command>()) {
    if (symbols::is_limit_operator(c->name)) return true;
    auto f = symbols::named_function(c->name);
    return f && f->flag;
  }
  return false;
}

Text lower_atom(const Atom& atom, bool display) {
  // A brace gets the whole atom, because its renderer needs the scripts too. Returning here keeps
  // the script loop below from writing them again.
  if (const auto* br = atom.get_if<b::Brace>()) return render::brace_str(display, *br, atom);
  std::string base;
  if (atom.is<b::EmptyBase>()) {
    // Scripts need something to attach to, so a missing base becomes an empty Typst string.
    base = "\"\"";
  } else if (const auto* p = atom.get_if<b::Prime>()) {
    base.assign(p->count, '\'');
  } else if (atom.is<b::EmptyGroup>()) {
    // An empty group without scripts leaves the text empty, and lower_with still spaces around it.
    // With scripts it needs a visible token as their base.
    if (!atom.unscripted()) base = "zws";
  } else {
    auto n = nucleus_str(atom.body, display);
    if (!n) return std::nullopt;
    base = std::move(*n);
  }
  bool large = is_large_operator(atom, display);
  bool absorbed = false;
  // A lone prime goes straight onto the base, ahead of any subscript: x with subscript 1 and a
  // prime gives x'_1. A large operator skips this and gets ^(') from the loop.
  if (!large && atom.sup && atom.sup->size() == 1 && is_bare_prime(atom.sup->front())) {
    base += primes_of(atom.sup->front());
    absorbed = true;
  }
  for (const auto& run : atom.script_runs()) {
    // An alternate run must not join the scripts already written, so it starts on a new empty
    // string.
    if (run.alternate) base += " \"\"";
    bool sub_written = false;
    bool sup_written = false;
    for (const auto& script : run.scripts) {
      bool sup = script.kind == parse::ScriptKind::Sup;
      bool lone_prime = sup && script.atoms.size() == 1 && is_bare_prime(script.atoms.front());
      // This prime is already on the base. Marking the superscript as written makes a further one
      // in the same run start on a new base.
      if (absorbed && !run.alternate && lone_prime) {
        sup_written = true;
        continue;
      }
      if (!large && lone_prime) {
        base += primes_of(script.atoms.front());
        sup_written = true;
        continue;
      }
      // A base takes one script of each kind. A second superscript b after a gives x^a ""^b, and
      // both flags are cleared because the new base carries nothing yet.
      if (sup ? sup_written : sub_written) {
        base += " \"\"";
        sub_written = sup_written = false;
      }
      base += sup ? '^' : '_';
      auto t = lower_with(script.atoms, display, false);
      if (!t) return std::nullopt;
      base += wrap_script(script.atoms, std::move(*t));
      (sup ? sup_written : sub_written) = true;
    }
  }
  return base;
}

}  // namespace

// Looks for the plain space only, which is what lower_with puts between atoms.
bool is_single_token(std::string_view t) {
  return !t.empty() && t.find(' ') == std::string_view::npos;
}

// Tells whether a script can follow ^ or _ without brackets. Empty text fails, so wrap_script
// turns it into ().
bool is_atomic_script(std::string_view t) {
  if (t.empty()) return false;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(t, i, &n);
    // Advances by whole code points, so white space that takes several bytes is found too.
    i += n;
    if (brenk_base::utf8::is_white_space(c) || c == U'^' || c == U'_' || c == U'\'' || c == U'(' || c == U'"') {
      return false;
    }
  }
  return true;
}

// Matches one punctuation mark, plain or escaped, other than the point. wrap_script brackets
// these, so a lone plus becomes (+).
bool is_lone_ascii_symbol(std::string_view t) {
  auto ok = [](char c) { return is_ascii_punct(static_cast<unsigned char>(c)) && c != '.'; };
  if (t.size() == 1) return ok(t[0]);
  return t.size() == 2 && t[0] == '\\' && ok(t[1]);
}

bool is_bare_tight(std::string_view t) {
  return t.size() == 2 && t[0] == '\\' && is_tight_char(t[1]);
}

// The same escape with a script or prime attached, as in \)^2. Only the third character is looked
// at, not the rest.
bool is_scripted_tight(std::string_view t) {
  return t.size() >= 3 && t[0] == '\\' && is_tight_char(t[1]) &&
         (t[2] == '\'' || t[2] == '^' || t[2] == '_');
}

std::string wrap_script(std::span<const Atom> atoms, std::string text) {
  if (atoms.size() <= 1 && is_atomic_script(text) && !is_lone_ascii_symbol(text)) return text;
  // Digits and points need no brackets even with several atoms: a label beside the number 10 still
  // gives 10.
  if (!text.empty() &&
      text.find_first_not_of("0123456789.") == std::string::npos) {
    return text;
  }
  return "(" + text + ")";
}

// Joins the atoms with spaces, since adjacent letters would otherwise read as one Typst name. With
// spaced set, tight escapes are separated as well.
Text lower_with(std::span<const Atom> atoms, bool display, bool spaced) {
  std::string out;
  bool first = true;
  bool prev_empty = false;
  std::string prev;
  for (const auto& atom : atoms) {
    // Skipped before any state changes, so a label adds no space and does not count as the first
    // atom.
    if (atom.is<b::Label>()) continue;
    auto part = lower_atom(atom, display);
    if (!part) return std::nullopt;
    if (!first) {
      const std::string& c = *part;
      // Tested first, so an empty part keeps its separator and a prime after it is not pulled onto
      // earlier text. Parts a, empty and b give two spaces between a and b.
      if (c.empty() || prev_empty) {
        out += ' ';
      } else if (c[0] == '\'') {
      } else if (spaced) {
        out += ' ';
      } else if (is_bare_tight(prev) || is_scripted_tight(prev) || is_bare_tight(c) ||
                 is_scripted_tight(c)) {
      } else {
        // The general case: x, + and 1 become x + 1, while \(, x and \) took the branch above and
        // become \(x\).
        out += ' ';
      }
    }
    out += *part;
    // Must be read before the next line moves the string out of part.
    prev_empty = part->empty();
    prev = std::move(*part);
    first = false;
  }
  return out;
}

// Depth-first search in reading order. It enters the cells of matrices and arrays, but no other
// structure.
std::optional<std::string> first_label(std::span<const Atom> atoms) {
  for (const auto& atom : atoms) {
    if (const auto* l = atom.get_if<b::Label>()) return l->text;
    const parse::Rows* rows = nullptr;
    if (const auto* m = atom.get_if<b::Matrix>()) rows = &m->rows;
    if (const auto* a = atom.get_if<b::Array>()) rows = &a->rows;
    if (!rows) continue;
    for (const auto& row : *rows) {
      for (const auto& cell : row) {
        if (auto found = first_label(cell)) return found;
      }
    }
  }
  return std::nullopt;
}

// Gives the text of a body alone. Scripts are not visible here; lower_atom adds them afterwards.
Text nucleus_str(const parse::Body& body, bool display) {
  return std::visit(
      [&](const auto& n) -> Text {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, b::Command>) {
          return lookup::command_str(n.name);
        } else if constexpr (std::is_same_v<T, b::Char>) {
          // These characters make the whole formula fail instead of being escaped.
          if (n.ch == U'#' || n.ch == U'%' || n.ch == U'&') return std::nullopt;
          return render::char_str(n.ch);
        } else if constexpr (std::is_same_v<T, b::ColonEquals>) {
          return std::string(":=");
        } else if constexpr (std::is_same_v<T, b::Number>) {
          return n.digits;
        } else if constexpr (std::is_same_v<T, b::EmptyBase> || std::is_same_v<T, b::EmptyGroup>) {
          // lower_atom handles both before calling here, because their text depends on the
          // scripts.
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, b::Prime>) {
          return std::string(n.count, '\'');
        } else if constexpr (std::is_same_v<T, b::Group>) {
          auto s = lower_with(n.atoms, display, false);
          if (!s) return std::nullopt;
          // A matrix or array alone in a group is returned before the bracket test, which its
          // spaces could otherwise trigger.
          if (n.atoms.size() == 1 && n.atoms[0].unscripted() &&
              (n.atoms[0].template is<b::Matrix>() || n.atoms[0].template is<b::Array>())) {
            return s;
          }
          // Brackets keep several tokens together as one base: a + b becomes (a + b), x stays x,
          // and an empty group becomes ().
          if (s->empty() || s->find(' ') != std::string::npos) return "(" + *s + ")";
          return s;
        } else if constexpr (std::is_same_v<T, b::Accent>) {
          return styled::accent_str(display, n);
        } else if constexpr (std::is_same_v<T, b::Styled>) {
          return styled::styled_str(display, n);
        } else if constexpr (std::is_same_v<T, b::Text>) {
          return styled::text_str(display, n);
        } else if constexpr (std::is_same_v<T, b::Frac>) {
          return render::frac_str(display, n);
        } else if constexpr (std::is_same_v<T, b::Sqrt>) {
          auto r = lower_with(n.radicand, display, false);
          if (!r) return std::nullopt;
          // Typst wants an argument where TeX takes an empty group: the empty string.
          if (r->empty()) *r = "\"\"";
          if (!n.index) return "sqrt(" + *r + ")";
          auto i = lower_with(*n.index, display, false);
          if (!i) return std::nullopt;
          // An index that lowers to nothing is dropped, giving sqrt; an index of 3 over x gives
          // root(3, x).
          if (i->empty()) return "sqrt(" + *r + ")";
          return "root(" + *i + ", " + *r + ")";
        } else if constexpr (std::is_same_v<T, b::Binom>) {
          auto t = lower_with(n.top, display, false);
          auto d = lower_with(n.bottom, display, false);
          if (!t || !d) return std::nullopt;
          // Fences 1 and 2 are written out with a slash between the parts; other values use binom,
          // which draws its own parentheses.
          if (n.fence == 1) return "{" + *t + " / " + *d + "}";
          if (n.fence == 2) return "[" + *t + " / " + *d + "]";
          return "binom(" + *t + ", " + *d + ")";
        } else if constexpr (std::is_same_v<T, b::Matrix>) {
          return render::matrix_str(display, n.kind, n.rows);
        } else if constexpr (std::is_same_v<T, b::Array>) {
          return render::grid_str(display, n.kind, n.rows);
        } else if constexpr (std::is_same_v<T, b::Delimited>) {
          return render::delimited_str(display, n);
        } else if constexpr (std::is_same_v<T, b::Middle>) {
          return render::middle_str(n);
        } else if constexpr (std::is_same_v<T, b::Mod>) {
          return render::mod_str(display, n);
        } else if constexpr (std::is_same_v<T, b::Not>) {
          return render::negated_str(n.target);
        } else if constexpr (std::is_same_v<T, b::NotGroup>) {
          auto s = lower_with(n.atoms, display, false);
          if (!s) return std::nullopt;
          // Lays the combining long solidus over the whole group as an accent.
          return "accent(" + *s + ", \u0338)";
        } else if constexpr (std::is_same_v<T, b::BigDelim>) {
          return render::big_delim_str(display, n);
        } else if constexpr (std::is_same_v<T, b::Brace>) {
          // Only the braced body is written here; lower_atom sends braces to brace_str, which also
          // receives the atom's scripts.
          auto s = lower_with(n.body, display, false);
          if (!s) return std::nullopt;
          return std::string(n.under ? "underbrace(" : "overbrace(") + *s + ")";
        } else if constexpr (std::is_same_v<T, b::Stack>) {
          return render::stack_str(display, n);
        } else if constexpr (std::is_same_v<T, b::ExtensibleArrow>) {
          return render::ext_arrow_str(display, n);
        } else {
          return std::string();  // Label
        }
      },
      body);
}

}  // namespace brenk_writers::math::typst

namespace brenk_writers::math {

std::optional<std::pair<std::string, std::optional<std::string>>> to_typst_labeled(
    std::string_view tex, bool display) {
  namespace b = parse::body;
  auto atoms = parse::parse(tex);
  if (!atoms) return std::nullopt;
  if (atoms->size() == 1) {
    const auto& a = atoms->front();
    const auto* m = a.get_if<b::Mod>();
    // A formula that is nothing but a kind 0 mod without argument, scripts or limits is refused.
    if (m && m->kind == 0 && !m->arg && a.unscripted() && !a.limits) return std::nullopt;
  }
  auto text = typst::lower_with(*atoms, display, false);
  if (!text) return std::nullopt;
  // The first label in reading order wins, whether it stands at the top level or in a matrix or
  // array cell.
  std::optional<std::string> found;
  for (const auto& atom : *atoms) {
    if (const auto* l = atom.get_if<b::Label>()) {
      found = l->text;
    } else if (atom.is<b::Matrix>() || atom.is<b::Array>()) {
      // A span over this one atom lets first_label search its cells without copying it.
      found = typst::first_label(std::span<const parse::Atom>(&atom, 1));
    }
    if (found) break;
  }
  std::optional<std::string> label;
  if (found) label = parse::format_label(*found);
  return std::make_pair(std::move(*text), std::move(label));
}

}  // namespace brenk_writers::math
