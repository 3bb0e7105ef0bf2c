/*
 * Turns TeX source into a list of atoms, then rewrites it so that matched lVert and rVert commands
 * become double-bar fences. The source is tokenized, its macros are expanded, and the tokens are
 * read by parse_atoms while a ParseMemo is current. Pairing then walks the tree recursively, inner
 * lists before the list that holds them, and a failure at any step leaves no tree. Two further
 * functions serve the output side: one groups an atom's scripts into layers, the other writes a
 * label.
 */
#include "writers/math/parse/parse.hpp"

#include <algorithm>

#include "base/stack/segment.hpp"
#include "writers/math/parse/atoms.hpp"
#include "writers/math/parse/lexer.hpp"
#include "writers/math/parse/memo.hpp"

namespace brenk_writers::math::parse {

namespace {

bool is_command(const Atom& a, std::string_view name) {
  auto* c = a.get_if<body::Command>();
  return c && c->name == name;
}

bool pair_list(Atoms& atoms);

// An absent list has nothing to pair and counts as success, so false means only that some fence
// nests too deep.
bool pair_opt(std::optional<Atoms>& list) { return !list || pair_list(*list); }
bool pair_opt(ScriptSlot& list) { return !list || pair_list(*list); }

bool pair_rows(Rows& rows) {
  for (Cells& row : rows) {
    for (Atoms& cell : row) {
      if (!pair_list(cell)) return false;
    }
  }
  return true;
}

// Scripts are handled before the nucleus, and the first failure stops the walk. A body type
// without a branch of its own is accepted unvisited by the last one, so a new type that holds a
// list needs a branch here.
bool pair_nested(Atom& a) {
  if (!pair_opt(a.sub) || !pair_opt(a.sup)) return false;
  return std::visit(
      [](auto& b) -> bool {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, body::Group>) return pair_list(b.atoms);
        else if constexpr (std::is_same_v<T, body::Delimited> || std::is_same_v<T, body::Brace> ||
                           std::is_same_v<T, body::Accent> || std::is_same_v<T, body::Styled>)
          return pair_list(b.body);
        else if constexpr (std::is_same_v<T, body::Frac>) return pair_list(b.num) && pair_list(b.den);
        else if constexpr (std::is_same_v<T, body::Binom>) return pair_list(b.top) && pair_list(b.bottom);
        else if constexpr (std::is_same_v<T, body::Stack>) return pair_list(b.script) && pair_list(b.base);
        else if constexpr (std::is_same_v<T, body::Sqrt>) return pair_opt(b.index) && pair_list(b.radicand);
        else if constexpr (std::is_same_v<T, body::Matrix> || std::is_same_v<T, body::Array>)
          return pair_rows(b.rows);
        else if constexpr (std::is_same_v<T, body::Mod>) return pair_opt(b.arg);
        else if constexpr (std::is_same_v<T, body::ExtensibleArrow>) return pair_opt(b.under) && pair_list(b.over);
        else return true;
      },
      a.body);
}

// One pass from the left with a stack of open bars gives the pairs that rescanning after every
// pair would give: no unmatched bar lies between the two bars of a pair.
bool pair_list(Atoms& atoms) {
  return brenk_base::stack::grow([&]() -> bool {
    for (Atom& a : atoms) {
      // Inner lists are paired first and leave no mark in the nesting counts below, so the limit
      // applies to the fences made in this one list, not to the whole tree.
      if (!pair_nested(a)) return false;
    }
    bool any = std::any_of(atoms.begin(), atoms.end(), [](const Atom& a) { return is_command(a, "lVert"); });
    if (!any) return true;
    Atoms out;
    out.reserve(atoms.size());
    std::vector<std::size_t> open;        // positions in out of unmatched lVert atoms
    std::vector<std::size_t> nesting;     // per atom of out: fences made here nested in it
    for (Atom& a : atoms) {
      if (is_command(a, "rVert") && !open.empty()) {
        std::size_t j = open.back();
        open.pop_back();
        // For lVert lVert x rVert rVert, the first rVert finds x with count 0 and gives the inner
        // fence 1; the second finds that fence and gives the outer one 2. A count of 64 still
        // passes and 65 fails. By then atoms have been moved out of the list, so after a false
        // return the caller must drop the tree.
        std::size_t inner = 0;
        for (std::size_t k = j + 1; k < out.size(); ++k) inner = std::max(inner, nesting[k]);
        if (inner + 1 > kMaxDepth) return false;
        Atoms body(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(j + 1)),
                   std::make_move_iterator(out.end()));
        // The opening bar's own atom stays at j and becomes the fence. Positions still in open are
        // all below j, so the cut leaves them valid.
        out.resize(j + 1);
        nesting.resize(j + 1);
        Atom& o = out[j];
        o.body = body::Delimited{std::move(body), Delim::DoubleVert, Delim::DoubleVert};
        // Scripts after the closing bar belong to the whole fence: in \lVert x \rVert^2 the 2 is
        // read onto rVert and has to move to the atom that remains.
        if (!o.sub) o.sub = std::move(a.sub);
        if (!o.sup) o.sup = std::move(a.sup);
        for (Sibling& s : a.siblings) o.siblings.push_back(std::move(s));
        nesting[j] = inner + 1;
        continue;
      }
      if (is_command(a, "lVert")) open.push_back(out.size());
      out.push_back(std::move(a));
      nesting.push_back(0);
    }
    atoms = std::move(out);
    return true;
  });
}

}  // namespace

std::optional<Atoms> parse(std::string_view tex) {
  lexer::Tokens tokens = lexer::expand_macros(lexer::tokenize(tex));
  std::size_t pos = 0;
  // The memo keeps a span of the tokens, so it is declared after them and is destroyed first. It
  // must exist before parse_atoms runs.
  ParseMemo memo(tokens);
  auto atoms = parse_atoms(tokens, pos, 0, false);
  // Reading can stop before the last token; leftover tokens make the whole formula fail instead of
  // giving a partial tree.
  if (!atoms || pos != tokens.size()) return std::nullopt;
  if (!pair_double_bars(*atoms)) return std::nullopt;
  return atoms;
}

bool pair_double_bars(Atoms& atoms) { return pair_list(atoms); }

// The runs hold spans into this atom's own lists, so they must not be used after the atom is
// changed or destroyed.
std::vector<ScriptRun> Atom::script_runs() const {
  std::vector<ScriptRun> runs;
  if (sub || sup) {
    ScriptRun first;
    if (sub) first.scripts.push_back(RunScript{*sub, ScriptKind::Sub});
    if (sup) first.scripts.push_back(RunScript{*sup, ScriptKind::Sup});
    runs.push_back(std::move(first));
  }
  std::size_t plain_runs = 0;  // earlier sibling runs not starting after a group
  for (std::size_t i = 0; i < siblings.size();) {
    std::size_t end = i;
    bool has_sub = false;
    bool has_sup = false;
    // A run takes siblings until a kind repeats, so it has at most one script of each kind.
    // Siblings Sup, Sub, Sub give a first run of two and a second with the last Sub. The first
    // step always succeeds, so i moves on.
    while (end < siblings.size()) {
      bool& seen = siblings[end].kind == ScriptKind::Sub ? has_sub : has_sup;
      if (seen) break;
      seen = true;
      ++end;
    }
    ScriptRun run;
    // Within a run the subscript is put first, whatever the source order was.
    for (ScriptKind kind : {ScriptKind::Sub, ScriptKind::Sup}) {
      for (std::size_t k = i; k < end; ++k) {
        if (siblings[k].kind == kind) run.scripts.push_back(RunScript{siblings[k].atoms, kind});
      }
    }
    if (!siblings[i].after_group) {
      // Runs that do not start after a group alternate true, false, true; those after a group keep
      // false and do not advance the count.
      run.alternate = plain_runs % 2 == 0;
      ++plain_runs;
    }
    runs.push_back(std::move(run));
    i = end;
  }
  return runs;
}

// A label made only of the listed characters takes the short form, so eq:1 gives <eq:1>. Others,
// the empty label included, go into a quoted string, where backslash and quote must be escaped.
std::string format_label(std::string_view label) {
  bool plain = !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
  });
  if (plain) return "<" + std::string(label) + ">";
  std::string out = "#label(\"";
  for (char c : label) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  out += "\")";
  return out;
}

}  // namespace brenk_writers::math::parse
