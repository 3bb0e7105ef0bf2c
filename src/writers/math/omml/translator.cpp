/*
 * Turns parsed TeX atoms into OMML elements and renders them as text. Control starts in to_omml
 * and then circles through three functions: lower_seq walks a sequence and pairs sized delimiters,
 * lower_atom attaches scripts, and nucleus converts one body, going back to lower_seq for nested
 * content. The style and depth are passed down as arguments, so no state is shared between calls.
 * nullopt from one part travels up and makes the whole formula fail, while an empty list is a
 * valid result that shows nothing.
 */
#include "writers/math/omml/translator.hpp"

#include "base/stack/segment.hpp"
#include "writers/math/inlines/inlines.hpp"
#include "writers/math/omml/glyphs.hpp"
#include "writers/math/omml/omml.hpp"
#include "writers/math/omml/structures.hpp"
#include "writers/math/omml/wrappers.hpp"
#include "writers/math/parse/parse.hpp"
#include "writers/math/symbols/symbols.hpp"

namespace brenk_writers::math::omml {

namespace {

// Word reads an empty element written whole, and drops the blanks at either end of a text run
// unless it is marked as preserved.
constexpr brenk_core::container::xml::Form kForm{.self_close_empty = true, .preserve_blanks_in = "m:t"};

namespace b = parse::body;
using parse::ScriptKind;

// Stands in wherever a slot or a script base would otherwise be empty.
constexpr std::string_view kZeroWidth = "\u200B";

// An opened sized delimiter and what has been collected since. The opener points into the atoms
// being lowered and is kept for the case where no closer follows, so those atoms must outlive the
// frame.
struct FenceFrame {
  std::string open;
  Elements body;
  const parse::Body* opener;
};

void append(Elements& to, Elements from) {
  for (Element& e : from) to.push_back(std::move(e));
}

enum class Side { None, Open, Close };

// Whether a sized delimiter opens or closes a pair, by its glyph alone.
Side delimiter_side(const parse::Body& body) {
  // A bar has no direction of its own. The character | counts as an opener, while the commands
  // vert and Vert count as closers.
  if (auto* c = std::get_if<b::Char>(&body)) {
    if (c->ch == '(' || c->ch == '[' || c->ch == '|') return Side::Open;
    if (c->ch == ')' || c->ch == ']') return Side::Close;
    return Side::None;
  }
  if (auto* c = std::get_if<b::Command>(&body)) {
    static constexpr std::string_view kOpen[] = {"{", "lVert", "lvert", "lceil", "lbrace", "langle", "lfloor", "lbrack"};
    static constexpr std::string_view kClose[] = {"}", "vert", "Vert", "rVert", "rvert", "rceil", "rbrace", "rangle", "rfloor", "rbrack"};
    for (std::string_view n : kOpen) {
      if (n == c->name) return Side::Open;
    }
    for (std::string_view n : kClose) {
      if (n == c->name) return Side::Close;
    }
  }
  return Side::None;
}

// Only characters and commands have a glyph that can serve as a fence character; the kind is
// dropped, as a fence takes plain text.
std::optional<std::string> delimiter_glyph(const parse::Body& body) {
  if (auto* c = std::get_if<b::Char>(&body)) return glyphs::char_glyph(c->ch).text;
  if (auto* c = std::get_if<b::Command>(&body)) {
    if (auto g = glyphs::command_glyph(c->name)) return g->text;
  }
  return std::nullopt;
}

// Tells whether scripts go above and below the base in display mode. Scripted sums and integrals
// do not depend on this, because lower_seq hands them to n_ary_element first.
bool limit_like(const parse::Body& body) {
  if (auto* c = std::get_if<b::Command>(&body)) {
    if (auto f = symbols::named_function(c->name); f && f->flag) return true;
    static constexpr std::string_view kBig[] = {"bigcup", "bigcap", "bigvee", "bigwedge", "bigsqcup"};
    for (std::string_view n : kBig) {
      if (n == c->name) return true;
    }
    return false;
  }
  // The character forms of the big operators named above: U+22C0 to U+22C3, and U+2A06 for
  // bigsqcup.
  if (auto* c = std::get_if<b::Char>(&body)) return (c->ch >= 0x22C0 && c->ch <= 0x22C3) || c->ch == 0x2A06;
  if (auto* t = std::get_if<b::Text>(&body)) return t->command == "operatorname*";
  return false;
}

std::optional<Elements> lowered_slot(std::span<const Atom> atoms, const RunStyle& style, std::uint32_t depth) {
  auto l = lower_seq(atoms, style, depth + 1, false);
  if (!l) return std::nullopt;
  return non_empty(std::move(*l));
}

// For an argument n, kind 1 gives (mod n), kind 3 gives (n) without the word, and the other kinds
// give mod n without parentheses. Kind 2 alone starts with the wider space U+2004. A missing
// argument is skipped, not treated as a failure.
std::optional<Elements> modulo(const b::Mod& m, const RunStyle& style, std::uint32_t depth) {
  Elements out;
  out.push_back(run(m.kind == 2 ? "\u2004" : "\u2005", std::nullopt));
  bool parens = m.kind == 1 || m.kind == 3;
  if (parens) out.push_back(upright_run("("));
  if (m.kind != 3) {
    out.push_back(upright_run("mod"));
    out.push_back(run("\u2005", std::nullopt));
  }
  if (m.arg) {
    auto inner = lower_seq(*m.arg, style, depth + 1, false);
    if (!inner) return std::nullopt;
    append(out, std::move(*inner));
  }
  if (parens) out.push_back(upright_run(")"));
  return out;
}

std::optional<Elements> negation(const b::Not& n) {
  // The order matters: targets that cannot be negated are refused first, then a ready-made negated
  // sign is preferred, and only then is a slash overlaid on the base.
  if (symbols::is_unnegatable(n.target)) return std::nullopt;
  Elements out;
  if (auto g = symbols::negated_relation(n.target)) {
    out.push_back(upright_run(*g));
    return out;
  }
  auto base = inlines::negated_base(n.target);
  if (!base) return std::nullopt;
  // U+0338 is a combining character, so it has to follow the base it strikes.
  std::string text = base->text + "\u0338";
  // A struck relation is boxed with opEmu so that base and slash still act as one operator; other
  // bases become a plain run.
  if (base->kind == symbols::NegatedKind::RelationGlyph) {
    Elements inner;
    inner.push_back(upright_run(text));
    out.push_back(Element("m:box")
                      .child(Element("m:boxPr").child(val("m:opEmu", "on")))
                      .child(wrap("m:e", std::move(inner))));
  } else {
    out.push_back(run(text, std::nullopt));
  }
  return out;
}

Element lim_pair(const char* name, Elements e, Elements lim) {
  return Element(name).child(wrap("m:e", std::move(e))).child(wrap("m:lim", std::move(lim)));
}

}  // namespace

// The properties are added before m:t, since m:rPr has to come first inside a run.
Element run(std::string_view text, std::optional<Element> props) {
  Element r("m:r");
  if (props) r.children.emplace_back(std::move(*props));
  Element t("m:t");
  t.children.emplace_back(std::string(text));
  r.children.emplace_back(std::move(t));
  return r;
}

Element upright_props() { return Element("m:rPr").child(val("m:sty", "p")); }

Element upright_run(std::string_view text) { return run(text, upright_props()); }

Element zero_width_run() { return run(kZeroWidth, std::nullopt); }

Element val(const char* name, std::string_view value) { return Element(name).attr("m:val", value); }

Element flag(const char* name) { return val(name, "1"); }

Element wrap(const char* name, Elements elements) { return Element(name).children_from(std::move(elements)); }

// Gives slots that must show something a zero-width run when they would be empty; other lists pass
// through untouched.
Elements non_empty(Elements elements) {
  if (elements.empty()) elements.push_back(zero_width_run());
  return elements;
}

Element leaf(std::string_view text, LeafKind kind, const RunStyle& style) {
  // Without a style only upright text needs properties. Letters and numerals are left to Word's
  // own math defaults.
  if (!style.styled) return kind == LeafKind::Upright ? upright_run(text) : run(text, std::nullopt);
  Element props("m:rPr");
  if (style.normal) props.children.emplace_back(Element("m:nor"));
  if (style.script) props.children.emplace_back(val("m:scr", style.script));
  // With ByKind only letters slant: in bold, a letter gets "bi" and a numeral "b". ItalicMode::On
  // slants every kind.
  bool italic = style.italic == ItalicMode::On || (style.italic == ItalicMode::ByKind && kind == LeafKind::Letter);
  const char* sty = style.bold ? (italic ? "bi" : "b") : (italic ? "i" : "p");
  props.children.emplace_back(val("m:sty", sty));
  return run(text, std::move(props));
}

// The same as lowered_slot, but outside the unnamed namespace, so it has external linkage.
std::optional<Elements> script_slot(std::span<const Atom> atoms, const RunStyle& style, std::uint32_t depth) {
  return lowered_slot(atoms, style, depth);
}

std::optional<Elements> lower_seq(std::span<const Atom> atoms, const RunStyle& style, std::uint32_t depth, bool display) {
  // Nested content passes depth + 1 on its way here, so this one test bounds the whole recursion,
  // and input nested too deeply fails as a whole.
  if (depth > kMaxLowerDepth) return std::nullopt;
  return brenk_base::stack::grow([&]() -> std::optional<Elements> {
    Elements output;
    std::vector<FenceFrame> frames;
    // The innermost open fence collects the output, or the result list if none is open. Ask again
    // after each push or pop, because both change the target and can invalidate the old reference.
    auto target = [&]() -> Elements& { return frames.empty() ? output : frames.back().body; };
    for (std::size_t i = 0; i < atoms.size();) {
      const Atom& atom = atoms[i];
      // Only a bare sized delimiter can take part in a pair. One with scripts or siblings goes to
      // lower_atom, which keeps them attached to it.
      if (auto* big = atom.get_if<b::BigDelim>(); big && !atom.sub && !atom.sup && atom.siblings.empty()) {
        const parse::Body& boxed = big->delim->body;
        Side side = delimiter_side(boxed);
        if (side == Side::Open) {
          auto glyph = delimiter_glyph(boxed);
          if (!glyph) return std::nullopt;
          // The frame starts empty, and everything lowered from here on lands in it until a closer
          // arrives.
          frames.push_back(FenceFrame{std::move(*glyph), {}, &boxed});
          ++i;
          continue;
        }
        // A closer ends the innermost frame whatever its glyph, so ( may be closed by ]. With no
        // frame open it falls through and is lowered as a plain atom.
        if (side == Side::Close && !frames.empty()) {
          // The frame must be popped before target() is called, so that the finished fence lands
          // in its parent. For sized ( [ x ] ), the inner fence goes into the body of the round
          // one, and that one into the output.
          FenceFrame frame = std::move(frames.back());
          frames.pop_back();
          auto glyph = delimiter_glyph(boxed);
          if (!glyph) return std::nullopt;
          target().push_back(structures::fence(frame.open, *glyph, std::move(frame.body)));
          ++i;
          continue;
        }
      }
      // An operator without scripts is left to lower_atom as an ordinary glyph.
      if (auto op = glyphs::n_ary_operator(atom.body); op && (atom.sub || atom.sup) && atom.siblings.empty()) {
        const Atom* next = i + 1 < atoms.size() ? &atoms[i + 1] : nullptr;
        auto e = glyphs::n_ary_element(*op, atom, next, style, depth);
        if (!e) return std::nullopt;
        target().push_back(std::move(*e));
        // The following atom is already inside the element as its operand, so it is stepped over
        // as well. At the end of the sequence there is none, and i moves by 1.
        i += next ? 2 : 1;
        continue;
      }
      auto elements = lower_atom(atom, style, depth, display);
      if (!elements) return std::nullopt;
      append(target(), std::move(*elements));
      ++i;
    }
    // Delimiters that never closed: each opener as a plain atom followed by what it collected.
    // Resolving the innermost first into its parent gives this same order; appending from the
    // outermost keeps it linear.
    for (FenceFrame& frame : frames) {
      // The opener is lowered afresh from its body, because the frame keeps only the glyph text
      // and not the kind that decides its run properties. Unclosed ( a [ b comes out as (, a, [,
      // b.
      auto opener = nucleus(*frame.opener, style, depth);
      if (!opener) return std::nullopt;
      append(output, std::move(*opener));
      append(output, std::move(frame.body));
    }
    return output;
  });
}

// Converts one atom with its scripts. Limit-like bases in display mode get limits above and below.
// The rest get script elements, after a brace has taken its label. The display flag matters only
// for that first choice.
std::optional<Elements> lower_atom(const Atom& atom, const RunStyle& style, std::uint32_t depth, bool display) {
  auto base = nucleus(atom.body, style, depth);
  if (!base) return std::nullopt;
  if (display && atom.siblings.empty() && (atom.sub || atom.sup) && limit_like(atom.body)) {
    Elements current = non_empty(std::move(*base));
    // The superscript is wrapped first, so with both scripts the result is an m:limLow around an
    // m:limUpp around the base.
    if (atom.sup) {
      auto lim = script_slot(*atom.sup, style, depth);
      if (!lim) return std::nullopt;
      Elements one;
      one.push_back(lim_pair("m:limUpp", std::move(current), std::move(*lim)));
      current = std::move(one);
    }
    if (atom.sub) {
      auto lim = script_slot(*atom.sub, style, depth);
      if (!lim) return std::nullopt;
      Elements one;
      one.push_back(lim_pair("m:limLow", std::move(current), std::move(*lim)));
      current = std::move(one);
    }
    return current;
  }
  // This list is edited below when a brace takes its label, so the loops after that see only the
  // scripts still to be placed.
  std::vector<parse::ScriptRun> runs = atom.script_runs();
  if (runs.empty()) return base;
  if (auto* brace = atom.get_if<b::Brace>()) {
    // The label of a brace is the script on its own side: the subscript for an under brace, the
    // superscript for an over brace. It becomes a limit, and a script of the other kind stays in
    // the runs and is attached afterwards as usual.
    ScriptKind label_kind = brace->under ? ScriptKind::Sub : ScriptKind::Sup;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      auto& scripts = runs[r].scripts;
      auto it = std::find_if(scripts.begin(), scripts.end(), [&](const parse::RunScript& s) { return s.kind == label_kind; });
      if (it == scripts.end()) continue;
      // The label has to be lowered before the erase, which invalidates the iterator.
      auto lim = lowered_slot(it->atoms, style, depth);
      if (!lim) return std::nullopt;
      scripts.erase(it);
      // A run without scripts would make the loop below fail, so it is removed. That shifts the
      // later runs and ends the use of scripts, which is why the search stops after the first
      // label.
      if (scripts.empty()) runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(r));
      Elements one;
      one.push_back(lim_pair(brace->under ? "m:limLow" : "m:limUpp", non_empty(std::move(*base)), std::move(*lim)));
      base = std::move(one);
      break;
    }
  }
  Elements result;
  for (const parse::ScriptRun& r : runs) {
    // An alternate run does not wrap what came before. The base so far is moved to the result, and
    // the new scripts hang on a zero-width run after it.
    if (r.alternate) {
      append(result, std::move(*base));
      base = Elements{};
      base->push_back(zero_width_run());
    }
    const parse::RunScript* sub = nullptr;
    const parse::RunScript* sup = nullptr;
    for (const parse::RunScript& s : r.scripts) (s.kind == ScriptKind::Sub ? sub : sup) = &s;
    // A run with neither kind of script has no matching element, so the atom is refused.
    if (!sub && !sup) return std::nullopt;
    std::optional<Elements> sub_e, sup_e;
    if (sub && !(sub_e = lowered_slot(sub->atoms, style, depth))) return std::nullopt;
    if (sup && !(sup_e = lowered_slot(sup->atoms, style, depth))) return std::nullopt;
    Element e(sub && sup ? "m:sSubSup" : sub ? "m:sSub" : "m:sSup");
    e.children.emplace_back(wrap("m:e", non_empty(std::move(*base))));
    if (sub) e.children.emplace_back(wrap("m:sub", std::move(*sub_e)));
    if (sup) e.children.emplace_back(wrap("m:sup", std::move(*sup_e)));
    // The new element becomes the base of the next run, so runs nest: a subscript run followed by
    // a superscript run gives m:sSup around m:sSub.
    base = Elements{};
    base->push_back(std::move(e));
  }
  append(result, std::move(*base));
  return result;
}

std::optional<Elements> nucleus(const parse::Body& body, const RunStyle& style, std::uint32_t depth) {
  // Lifts a single element into a list and passes a failure through, so that builders returning
  // one element fit the common return type.
  auto one = [](std::optional<Element> e) -> std::optional<Elements> {
    if (!e) return std::nullopt;
    Elements out;
    out.push_back(std::move(*e));
    return out;
  };
  return std::visit(
      [&](const auto& v) -> std::optional<Elements> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, b::Command>) {
          return glyphs::command_nucleus(v.name, style);
        } else if constexpr (std::is_same_v<T, b::Char>) {
          glyphs::Glyph g = glyphs::char_glyph(v.ch);
          return one(leaf(g.text, g.kind, style));
        } else if constexpr (std::is_same_v<T, b::ColonEquals>) {
          return one(glyphs::colon_equals(style));
        } else if constexpr (std::is_same_v<T, b::Number>) {
          return one(leaf(v.digits, LeafKind::Numeral, style));
        } else if constexpr (std::is_same_v<T, b::EmptyBase> || std::is_same_v<T, b::EmptyGroup>) {
          return one(zero_width_run());
        } else if constexpr (std::is_same_v<T, b::Prime>) {
          return one(leaf(glyphs::prime_marks(v.count), LeafKind::Upright, style));
        } else if constexpr (std::is_same_v<T, b::Group>) {
          // A group adds no element of its own; its atoms are spliced into the surrounding list,
          // and an empty one adds nothing.
          return lower_seq(v.atoms, style, depth + 1, false);
        } else if constexpr (std::is_same_v<T, b::Accent>) {
          return one(structures::accent(v.command, v.body, style, depth));
        } else if constexpr (std::is_same_v<T, b::Styled>) {
          // The box and strike commands must be caught before the style lookup, as they build
          // elements and do not alter the style.
          if (v.command == "boxed") return one(structures::border_box(v.body, style, depth));
          if (v.command == "cancel" || v.command == "bcancel" || v.command == "xcancel") {
            return one(structures::struck_box(v.command, v.body, style, depth));
          }
          auto inner = wrappers::styled_style(v.command, style);
          if (!inner) return std::nullopt;
          // The new style applies to this body only, because it is passed down by value of the
          // argument and the caller's style stays as it was.
          return lower_seq(v.body, *inner, depth + 1, false);
        } else if constexpr (std::is_same_v<T, b::Frac>) {
          return one(structures::fraction(v.num, v.den, v.text_style ? "lin" : "bar", style, depth));
        } else if constexpr (std::is_same_v<T, b::Sqrt>) {
          return one(structures::radical(v.index, v.radicand, style, depth));
        } else if constexpr (std::is_same_v<T, b::Text>) {
          return wrappers::text(v.command, v.pieces, depth);
        } else if constexpr (std::is_same_v<T, b::Binom>) {
          return one(structures::binomial(v.fence, v.top, v.bottom, style, depth));
        } else if constexpr (std::is_same_v<T, b::Matrix>) {
          return one(structures::matrix(v.kind, v.rows, style, depth));
        } else if constexpr (std::is_same_v<T, b::Delimited>) {
          return one(structures::delimited(v.open, v.close, v.body, style, depth));
        } else if constexpr (std::is_same_v<T, b::Middle>) {
          // structures::delimited consumes the Middle atoms at its own level. One that arrives
          // here is outside a pair or buried in a group, and it makes the formula fail.
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, b::Mod>) {
          return modulo(v, style, depth);
        } else if constexpr (std::is_same_v<T, b::Not>) {
          return negation(v);
        } else if constexpr (std::is_same_v<T, b::NotGroup>) {
          auto inner = lowered_slot(v.atoms, style, depth);
          if (!inner) return std::nullopt;
          // The slash is set as an accent over the whole group, since a combining character in the
          // text would strike only one character.
          return one(Element("m:acc")
                         .child(Element("m:accPr").child(val("m:chr", "\u0338")))
                         .child(wrap("m:e", std::move(*inner))));
        } else if constexpr (std::is_same_v<T, b::BigDelim>) {
          // The size is dropped and the delimiter becomes a plain glyph. Unpaired delimiters and
          // those with scripts end up here.
          return nucleus(v.delim->body, style, depth);
        } else if constexpr (std::is_same_v<T, b::Brace>) {
          auto inner = lowered_slot(v.body, style, depth);
          if (!inner) return std::nullopt;
          // An over brace becomes a group character at the top. An under brace is written as a
          // lower limit holding the brace glyph, and a label then adds another m:limLow around it.
          if (!v.under) {
            return one(Element("m:groupChr")
                           .child(Element("m:groupChrPr")
                                      .child(val("m:chr", "\u23DE"))
                                      .child(val("m:pos", "top"))
                                      .child(val("m:vertJc", "bot")))
                           .child(wrap("m:e", std::move(*inner))));
          }
          Elements glyph;
          glyph.push_back(upright_run("\u23DF"));
          return one(lim_pair("m:limLow", std::move(*inner), std::move(glyph)));
        } else if constexpr (std::is_same_v<T, b::Stack>) {
          auto base = lowered_slot(v.base, style, depth);
          // The script is lowered only if the base succeeded.
          auto script = base ? lowered_slot(v.script, style, depth) : std::nullopt;
          if (!base || !script) return std::nullopt;
          return one(lim_pair(v.under ? "m:limLow" : "m:limUpp", std::move(*base), std::move(*script)));
        } else if constexpr (std::is_same_v<T, b::Array>) {
          return structures::grid(v.kind, v.columns, v.rows, style, depth);
        } else if constexpr (std::is_same_v<T, b::ExtensibleArrow>) {
          std::string_view arrow = v.arrow;
          // Just these two arrows have a glyph here; other names fail.
          if (arrow != "arrow.r" && arrow != "arrow.l") return std::nullopt;
          auto over = script_slot(v.over, style, depth);
          if (!over) return std::nullopt;
          Elements glyph;
          glyph.push_back(upright_run(arrow == "arrow.r" ? "\u2192" : "\u2190"));
          // The arrow with its upper text is built first and then serves as the base for the lower
          // text, if there is any.
          Element upp = lim_pair("m:limUpp", std::move(glyph), std::move(*over));
          if (!v.under) return one(std::move(upp));
          auto under = script_slot(*v.under, style, depth);
          if (!under) return std::nullopt;
          Elements e;
          e.push_back(std::move(upp));
          return one(lim_pair("m:limLow", std::move(e), std::move(*under)));
        } else {
          // An empty list shows nothing but is not a failure. A body type without a branch of its
          // own would also end here and vanish silently, so a new one needs its branch above.
          return Elements{};  // Label
        }
      },
      body);
}

// Display mode has two effects: the outermost sequence may set limits above and below, and the
// formula is wrapped in a centred m:oMathPara. Inline output is the bare m:oMath.
std::optional<std::string> to_omml(std::string_view tex, bool display) {
  auto atoms = parse::parse(tex);
  if (!atoms) return std::nullopt;
  auto elements = lower_seq(*atoms, RunStyle{}, 0, display);
  if (!elements) return std::nullopt;
  Element math = wrap("m:oMath", std::move(*elements));
  std::string out;
  if (display) {
    Element para = Element("m:oMathPara")
                       .child(Element("m:oMathParaPr").child(val("m:jc", "center")))
                       .child(std::move(math));
    para.render_into(out, kForm);
  } else {
    math.render_into(out, kForm);
  }
  return out;
}

}  // namespace brenk_writers::math::omml
