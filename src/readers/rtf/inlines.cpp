/*
 * Turns the flat, styled atoms of a paragraph into nested inline nodes. build_inlines first merges
 * monospace runs into code atoms, then opens and closes wrappers as the style changes from atom to
 * atom. Separate helpers recognise a paragraph that is entirely code, peel emphasis off a heading
 * and put links into finished inlines. The functions share no state: they work on their arguments
 * and return the result.
 */
#include "readers/rtf/inlines.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace brenk_readers::rtf {
namespace ast = brenk_ast::ast;
namespace {

enum class Wrapper : std::uint8_t { Strong, Emph, Strikeout, Subscript, Superscript, SmallCaps, Underline };

// The fixed order sets the nesting, with bold outermost, and build_inlines relies on it to compare
// styles position by position. `out` needs a slot for each of the seven kinds, since all may be
// set at once.
int wanted_wrappers(const CharStyle& s, std::array<Wrapper, 7>& out) {
  int n = 0;
  if (s.bold) out[n++] = Wrapper::Strong;
  if (s.italic) out[n++] = Wrapper::Emph;
  if (s.strikeout) out[n++] = Wrapper::Strikeout;
  if (s.subscript) out[n++] = Wrapper::Subscript;
  if (s.superscript) out[n++] = Wrapper::Superscript;
  if (s.small_caps) out[n++] = Wrapper::SmallCaps;
  if (s.underline) out[n++] = Wrapper::Underline;
  return n;
}

ast::Inline wrap(Wrapper w, ast::Inlines content) {
  switch (w) {
    case Wrapper::Strong: return ast::Strong{std::move(content)};
    case Wrapper::Emph: return ast::Emph{std::move(content)};
    case Wrapper::Strikeout: return ast::Strikeout{std::move(content)};
    case Wrapper::Subscript: return ast::Subscript{std::move(content)};
    case Wrapper::Superscript: return ast::Superscript{std::move(content)};
    case Wrapper::SmallCaps: return ast::SmallCaps{std::move(content)};
    case Wrapper::Underline: break;
  }
  return ast::Underline{std::move(content)};
}

// A node adds no text.
void append_atom_text(const Atom& a, std::string& out) {
  if (a.kind == Atom::Kind::Text) out += a.text;
  else if (a.kind == Atom::Kind::Space) out += ' ';
  else if (a.kind == Atom::Kind::LineBreak) out += '\n';
}

// Monospace runs to Code atoms that keep the run's other formatting.
std::vector<Atom> collapse_mono_runs(std::vector<Atom> atoms) {
  // Without monospace text (the usual case) the atoms stay as they are, not copied.
  if (std::none_of(atoms.begin(), atoms.end(),
                   [](const Atom& a) { return a.style.monospace && a.kind != Atom::Kind::Node; }))
    return atoms;
  std::vector<Atom> out;
  out.reserve(atoms.size());
  // An index into `out`, not `atoms`: the run gathers at the end of `out` until it is collapsed.
  std::size_t run_start = 0;
  bool in_run = false;
  std::string text;
  auto collapse = [&]() {
    if (!in_run) return;
    Atom code;
    code.kind = Atom::Kind::Node;
    code.style = out[run_start].style;
    code.style.monospace = false;
    text.clear();
    for (std::size_t i = run_start; i < out.size(); ++i) append_atom_text(out[i], text);
    code.node = ast::Code{ast::Attr{}, text};
    // Cuts the run off and puts one code atom in its place: `a`, a space and `b` become the single
    // code `a b`.
    out.resize(run_start);
    out.push_back(std::move(code));
    in_run = false;
  };
  for (auto& a : atoms) {
    if (a.style.monospace && a.kind != Atom::Kind::Node) {
      // A change of bold, italic or other wrappers starts a new run, because one code atom can
      // carry just one style.
      if (in_run && !a.style.same_wrappers(out[run_start].style)) collapse();
      if (!in_run) { in_run = true; run_start = out.size(); }
      out.push_back(std::move(a));
    } else {
      collapse();
      out.push_back(std::move(a));
    }
  }
  collapse();
  return out;
}

}  // namespace

// The stack holds the open wrappers, outermost first. For each atom, those matching the wanted
// ones from the outside in stay open, the rest close and the missing ones open. Going from bold
// italic to bold keeps the bold open; going from bold italic to italic closes both, as bold is the
// outer one.
ast::Inlines build_inlines(std::vector<Atom> atoms) {
  atoms = collapse_mono_runs(std::move(atoms));
  ast::Inlines output;
  struct Open { Wrapper kind; ast::Inlines content; };
  std::vector<Open> stack;
  auto close_top = [&]() {
    // Taken off the stack first, so the finished node goes into the wrapper around it, or into the
    // output when none is left.
    Open top = std::move(stack.back());
    stack.pop_back();
    ast::Inline node = wrap(top.kind, std::move(top.content));
    (stack.empty() ? output : stack.back().content).push_back(std::move(node));
  };
  std::array<Wrapper, 7> wanted{};
  for (auto& a : atoms) {
    int n = wanted_wrappers(a.style, wanted);
    std::size_t common = 0;
    while (common < stack.size() && static_cast<int>(common) < n && stack[common].kind == wanted[common]) ++common;
    while (stack.size() > common) close_top();
    for (int i = static_cast<int>(common); i < n; ++i) stack.push_back(Open{wanted[i], {}});
    ast::Inlines& target = stack.empty() ? output : stack.back().content;
    switch (a.kind) {
      case Atom::Kind::Text: target.push_back(ast::Str{std::move(a.text)}); break;
      case Atom::Kind::Space: target.push_back(ast::Space{}); break;
      case Atom::Kind::LineBreak: target.push_back(ast::LineBreak{}); break;
      case Atom::Kind::Node: target.push_back(std::move(a.node)); break;
    }
  }
  while (!stack.empty()) close_top();
  return output;
}

// Gives the text only if every atom, spaces and breaks included, is monospace without other
// formatting. No atoms at all would give an empty text, so end_paragraph checks for that
// beforehand.
std::optional<std::string> mono_code_block(const std::vector<Atom>& atoms) {
  std::string text;
  for (const auto& a : atoms) {
    if (!a.style.monospace || a.style.any_wrapper() || a.kind == Atom::Kind::Node) return std::nullopt;
    append_atom_text(a, text);
  }
  return text;
}

// Peels emphasis as long as a single node spans the whole heading, so bold around italic loses
// both, while emphasis on part of a heading stays.
ast::Inlines strip_heading_emphasis(ast::Inlines inlines) {
  while (inlines.size() == 1) {
    // The content lives inside `inlines`, so it is moved to a local before `inlines` is
    // overwritten.
    if (auto* e = inlines[0].get_if<ast::Emph>()) { ast::Inlines inner = std::move(e->content); inlines = std::move(inner); }
    else if (auto* s = inlines[0].get_if<ast::Strong>()) { ast::Inlines inner = std::move(s->content); inlines = std::move(inner); }
    else break;
  }
  return inlines;
}

namespace {


// Links go inside the wrappers, not around them: `a` followed by bold `b` gives a link on `a`,
// then bold holding a link on `b`. Neighbouring unwrapped inlines share one link, and empty input
// gives none.
ast::Inlines linkify_at(const ast::Target& target, ast::Inlines inlines, std::size_t depth) {
  ast::Inlines out;
  ast::Inlines pending;
  auto flush = [&]() {
    if (pending.empty()) return;
    out.push_back(ast::Link{ast::Attr{}, std::move(pending), target});
    pending = ast::Inlines{};
  };
  for (auto& in : inlines) {
    // Wrappers nest at most seven deep (one of each kind), so this recursion is bounded.
    if (depth < 16 && (in.is<ast::Emph>() || in.is<ast::Underline>() || in.is<ast::Strong>() ||
                       in.is<ast::Strikeout>() || in.is<ast::Superscript>() || in.is<ast::Subscript>() ||
                       in.is<ast::SmallCaps>())) {
      // The link gathered so far is written out before the wrapper, which keeps the order of the
      // text.
      flush();
      std::visit([&](auto& node) {
        using T = std::decay_t<decltype(node)>;
        // The visitor is compiled for every node type, so the branch must be discarded at compile
        // time for types without such content.
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> || std::is_same_v<T, ast::Strong> ||
                      std::is_same_v<T, ast::Strikeout> || std::is_same_v<T, ast::Superscript> ||
                      std::is_same_v<T, ast::Subscript> || std::is_same_v<T, ast::SmallCaps>) {
          T copy;
          copy.content = linkify_at(target, std::move(node.content), depth + 1);
          out.push_back(std::move(copy));
        }
      }, in.v);
    } else {
      pending.push_back(std::move(in));
    }
  }
  flush();
  return out;
}

}  // namespace

ast::Inlines linkify(const ast::Target& target, ast::Inlines inlines) {
  return linkify_at(target, std::move(inlines), 0);
}

}  // namespace brenk_readers::rtf
