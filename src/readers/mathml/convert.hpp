// The MathML converter, written once over an element-access adapter. An adapter `A` gives
// `A::Element` and four operations: `name(e)` (the local name), `attribute(e, name)`,
// `inner_text(e)` and `children(e, out)` (the element children in document order).
//
// Recursion follows the element nesting and the nesting of fence groups within a row. Both run
// on the stack growth of base/stack (deep trees go on fresh segments instead of overflowing),
// and fence groups nest at most kMaxFenceDepth deep: an opening fence beyond that stays an
// ordinary operator, so a row of 10^5 opening fences cannot build its text in quadratic time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/stack/segment.hpp"
#include "readers/mathml/pieces.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mathml {

inline constexpr std::size_t kMaxFenceDepth = 256;

template <class A>
class Converter {
 public:
  using E = typename A::Element;
  using Children = std::vector<const E*>;

  std::string to_tex(const E& math) {
    Children ch = children(math);
    MathContext ctx;
    Piece p = wrap(ch, ctx);
    std::string text = trim_row(p.text);
    // A piece made only of a base with following scripts asks for an empty group in front. The
    // flag arrives here only if the row came down to that one piece, since wrap() builds a new one
    // for longer rows and does not set it.
    if (p.needs_nucleus) return "{}" + text;
    return text;
  }

 private:
  // The result of one assemble() call. For a nested call, `closer` is the fence that ended the
  // group, empty when the row ended first, and `next` is the index where the caller goes on
  // reading.
  struct Level {
    std::optional<Fence> closer;
    std::vector<Piece> pieces;
    std::size_t next = 0;
  };

  // Counts the groups open in the whole conversion, not in one row: a row inside an element inside
  // a group starts from the depth already reached.
  std::size_t fence_depth_ = 0;

  static Children children(const E& e) {
    Children out;
    A::children(e, out);
    return out;
  }

  static std::string_view name(const E& e) { return A::name(e); }

  static bool is(const E* e, std::string_view n) { return e && A::name(*e) == n; }

  Piece render(const E& e, const MathContext& ctx) {
    return brenk_base::stack::grow([&] { return render_here(e, ctx); });
  }

  Piece render_at(const Children& ch, std::size_t i, const MathContext& ctx) {
    // A missing child counts as an empty piece, so a fraction with the single child x gives
    // "\frac{x}{}" instead of reading past the end.
    if (i >= ch.size()) return Piece{};
    return render(*ch[i], ctx);
  }

  // Inside scripts assemble() forms no fence groups and render_fenced() writes its fences as
  // ordinary tokens.
  static MathContext script_context(const MathContext& ctx) {
    MathContext s = ctx;
    s.in_script = true;
    return s;
  }

  Piece render_here(const E& e, const MathContext& ctx) {
    std::optional<std::string> variant = A::attribute(e, "mathvariant");
    // An element without its own variant uses the inherited one.
    if (!variant) variant = ctx.variant;
    std::optional<std::string> face_name, command;
    if (variant) {
      auto [fname, cmd] = selected_face(*variant);
      // A face command is set only when the face differs from the one already in force, so a
      // nested element with the same face does not repeat it.
      if (fname != ctx.face) command = cmd;
      face_name = std::move(fname);
    }
    std::string_view n = name(e);
    // A style element gets the untouched context, because render_style() compares with the outer
    // face and sets up the inner context itself.
    if (n == "mstyle") return render_style(e, ctx, face_name);
    MathContext cc = ctx;
    cc.variant = face_name;
    if (n == "mi") return render_identifier(A::inner_text(e), command, cc.faces);
    if (n == "mn") return render_number(A::inner_text(e), cc.faces);
    if (n == "mo") return render_operator(A::inner_text(e), cc.faces);
    if (n == "mtext") return render_text(A::inner_text(e), face_name, cc.faces);
    if (n == "ms") return render_string(e, face_name, cc);
    Children ch = children(e);
    if (n == "mfrac") {
      Piece p;
      p.text = "\\frac{" + trim_row(render_at(ch, 0, cc).text) + "}{" + trim_row(render_at(ch, 1, cc).text) + "}";
      return p;
    }
    if (n == "msqrt") {
      Piece p;
      p.text = "\\sqrt{" + trim_row(wrap(ch, cc).text) + "}";
      p.compound = true;
      return p;
    }
    if (n == "mroot") return render_root(ch, cc);
    if (n == "msub") return render_script(ch, "_", cc);
    if (n == "msup") return render_script(ch, "^", cc);
    if (n == "msubsup") return render_subsup(ch, cc);
    if (n == "munder") return render_under(ch, cc);
    if (n == "mover") return render_over(ch, cc);
    if (n == "munderover") return render_underover(ch, cc);
    if (n == "mmultiscripts") return render_multiscripts(ch, cc);
    if (n == "mfenced") return render_fenced(e, ch, cc);
    if (n == "mtable") {
      Piece p;
      p.text = render_mtable(e, "matrix", cc);
      return p;
    }
    if (n == "menclose") {
      std::string content = trim_row(wrap(ch, cc).text);
      Piece p;
      auto command_name = enclose_command(A::attribute(e, "notation").value_or(std::string()));
      // A notation without a matching command loses the enclosure but keeps its content.
      p.text = command_name ? *command_name + "{" + content + "}" : std::move(content);
      return p;
    }
    if (n == "mspace") {
      Piece p;
      auto width = A::attribute(e, "width");
      p.text = space_command(width ? space_mu(*width).value_or(0) : 0);
      p.simple = true;
      p.kind = 2;
      return p;
    }
    if (n == "mphantom") {
      Piece p;
      p.text = "\\phantom{" + trim_row(wrap(ch, cc).text) + "}";
      p.compound = true;
      return p;
    }
    if (n == "semantics") {
      // The first child that is not an annotation stands for the whole element; with annotations
      // alone the result is empty.
      for (const E* c : ch) {
        std::string_view cn = name(*c);
        if (cn != "annotation" && cn != "annotation-xml") return render(*c, cc);
      }
      return Piece{};
    }
    // Any other element, a plain row included, is transparent: its children are laid out as a row.
    return wrap(ch, cc);
  }

  Piece render_style(const E& e, const MathContext& ctx, const std::optional<std::string>& face_name) {
    auto [fname, cmd] = selected_face(face_name.value_or("normal"));
    Children ch = children(e);
    MathContext cc = ctx;
    // The variant is now expressed by the face of the context. Left in place, it would be
    // inherited by the children as a request of their own.
    cc.variant.reset();
    // The face is already in force, so the children are laid out without another command around
    // them.
    if (fname == ctx.face) return wrap(ch, cc);
    cc.face = fname;
    cc.faces = ctx.faces.with(Faces::bit(cmd));
    Piece p;
    p.text = cmd + "{" + trim_row(wrap(ch, cc).text) + "}";
    return p;
  }

  Piece render_string(const E& e, const std::optional<std::string>& face_name, const MathContext& ctx) {
    std::string open = A::attribute(e, "lquote").value_or("\xE2\x80\x9C");
    std::string close = A::attribute(e, "rquote").value_or("\xE2\x80\x9D");
    std::string text = escape_text(trim_unicode(A::inner_text(e)), ctx.faces);
    Piece p;
    p.text = in_text_face(face_name, open + text + close);
    return p;
  }

  // --- rows -------------------------------------------------------------------------------

  Piece wrap(const Children& ch, const MathContext& ctx) {
    Level level = assemble(ch, 0, ch.size(), ctx, false);
    // A single piece is handed on with its flags, so a large operator inside a row of its own is
    // still seen as large by render_under(). Flattening it would keep only the text.
    if (level.pieces.size() == 1) return std::move(level.pieces[0]);
    Tokens t;
    flatten(level.pieces, t);
    Piece p;
    p.text = trim_row(t.out);
    p.braced = true;
    return p;
  }

  std::optional<Fence> fence_candidate(const E& x) {
    if (name(x) != "mo") return std::nullopt;
    std::string raw = A::inner_text(x);
    std::string_view text = trim_token(raw);
    char32_t c = single_char(text);
    if (c != 0) {
      // The class is compared by number, so the order of the enumerators in SymbolClass decides
      // which characters can be fences. A known character at or below the limit is not looked up
      // again as an operator.
      auto row = symbols::symbol(c);
      if (row && static_cast<int>(row->second) > 3) return Fence{c, std::string(row->first), row->second};
      return std::nullopt;
    }
    if (auto op = symbols::operator_(text); op && op->second == SymbolClass::Stretchy) {
      std::size_t n;
      return Fence{brenk_base::utf8::decode_at(text, 0, &n), std::string(op->first), SymbolClass::Stretchy};
    }
    return std::nullopt;
  }

  static std::string stripped_text(const E& e) { return std::string(trim_unicode(A::inner_text(e))); }

  // Lays out the children from `start` up to `end`. A nested call works for an opening fence just
  // read and returns at the first closing fence of its own level; the outer call goes through the
  // whole range. In both, `group_start` marks the first piece that a closing fence without an
  // opener may still take in.
  Level assemble(const Children& ch, std::size_t start, std::size_t end, const MathContext& ctx, bool nested) {
    Level out;
    std::vector<Piece>& list = out.pieces;
    // Whether the child at `start` went through an ordinary render: its piece can then stand
    // for the fresh render of that child that a single-child row or group asks for.
    bool first_ordinary = false;
    if (ctx.in_script) {
      for (std::size_t i = start; i < end; ++i) list.push_back(render(*ch[i], ctx));
      first_ordinary = true;
    } else {
      std::size_t group_start = 0;
      bool middle = false, wrap_all = false;
      std::size_t L = start;
      while (L < end) {
        const E& x = *ch[L];
        // A table between two operators is tried before the fences, since the first operator would
        // otherwise open a group and the pair could not become a matrix environment. A pair that
        // fenced_matrix() does not know is handled as usual below.
        if (L + 2 < end && name(x) == "mo" && name(*ch[L + 1]) == "mtable" && name(*ch[L + 2]) == "mo") {
          if (auto m = fenced_matrix(*ch[L + 1], stripped_text(x), stripped_text(*ch[L + 2]), ctx)) {
            Piece p;
            p.text = std::move(*m);
            list.push_back(std::move(p));
            L += 3;
            group_start = list.size();
            continue;
          }
        }
        std::optional<Fence> cand = fence_candidate(x);
        if (cand) {
          SymbolClass k = cand->cls;
          bool opens = k == SymbolClass::Open || k == SymbolClass::OpenOther;
          // Bars look the same on both sides, so position decides: one opens only as the first
          // child of an outer row. In the row bar, x, bar the first opens; the nested call starts
          // at x, finds the second at end - 1 and closes there.
          if (!nested && L == start)
            opens = opens || k == SymbolClass::DoubleBar || k == SymbolClass::Bar || k == SymbolClass::TripleBar;
          if (opens && fence_depth_ < kMaxFenceDepth) {
            ++fence_depth_;
            // The nested call gets the same `end`, because the place of the closing fence is not
            // known yet. It reports in `next` how far it came.
            Level inner = brenk_base::stack::grow([&] { return assemble(ch, L + 1, end, ctx, true); });
            --fence_depth_;
            list.push_back(render_group(cand, inner.pieces, inner.closer));
            L = inner.next;
            // A finished group is out of reach for a later closing fence without an opener, which
            // would otherwise enclose it a second time.
            group_start = list.size();
            continue;
          }
          // A single bar closes only as the last child; elsewhere it is a divider, handled below.
          bool closes = k == SymbolClass::Close || k == SymbolClass::DoubleBar || k == SymbolClass::CloseOther ||
                        k == SymbolClass::TripleBar || (k == SymbolClass::Bar && L == end - 1);
          if (closes) {
            std::size_t next = k == SymbolClass::Bar ? end : L + 1;
            if (nested) {
              out.closer = std::move(cand);
              out.next = next;
              // A group with one child shows it as an ordinary element. In the row (, |, ) the bar
              // was first stored as "\middle|", and this replaces it with its plain rendering.
              if (L == start + 1 && !first_ordinary) list = {render(*ch[start], ctx)};
              return out;
            }
            // A closing fence without an opener takes the pieces since the last group as its
            // content. In the row a, ), b the group holds a, and b follows it.
            std::vector<Piece> taken(std::make_move_iterator(list.begin() + group_start),
                                     std::make_move_iterator(list.end()));
            list.erase(list.begin() + group_start, list.end());
            list.push_back(render_group(std::nullopt, taken, cand));
            group_start = list.size();
            // The dividers seen so far now lie inside the new group, so they no longer force the
            // whole row to be wrapped.
            middle = wrap_all = false;
            L = next;
            continue;
          }
          if (k == SymbolClass::Bar || k == SymbolClass::Stretchy) {
            Piece p;
            if (k == SymbolClass::Bar) {
              p.text = "\\middle" + cand->tex;
              p.spaced = true;
            } else {
              p.text = cand->tex;
            }
            list.push_back(std::move(p));
            middle = true;
            // A divider needs a neighbour before it forces a group. This covers pieces to its
            // left; the check after the ordinary render covers those to its right.
            if (list.size() > group_start + 1) wrap_all = true;
            ++L;
            continue;
          }
        }
        list.push_back(render(x, ctx));
        if (L == start) first_ordinary = true;
        if (middle && !wrap_all && list.size() > group_start + 1) wrap_all = true;
        ++L;
      }
      // TeX accepts \middle only between \left and \right, so a row such as a, |, b is put in a
      // group without visible fences. A nested call leaves this out because its caller builds the
      // group.
      if (!nested && wrap_all) {
        Piece g = render_group(std::nullopt, list, std::nullopt);
        list.clear();
        list.push_back(std::move(g));
      }
    }
    // Step order of the row rules: a single child is rendered alone (so a lone fence character
    // is an ordinary operator); the wrapping of a whole row cannot happen with one child.
    if (end - start == 1 && !(first_ordinary && list.size() == 1)) list = {render(*ch[start], ctx)};
    out.next = end;
    return out;
  }

  // --- layout -----------------------------------------------------------------------------

  Piece render_root(const Children& ch, const MathContext& ctx) {
    // MathML gives the radicand first and the index second, the reverse of the order in
    // "\sqrt[index]{radicand}". A missing index leaves the brackets empty.
    std::string radicand = trim_row(render_at(ch, 0, ctx).text);
    Piece idx = render_at(ch, 1, ctx);
    std::string index;
    if (!idx.text.empty()) {
      Tokens t;
      flatten_one(idx, t);
      index = std::move(t.out);
    }
    Piece p;
    p.text = "\\sqrt[" + index + "]{" + radicand + "}";
    p.compound = true;
    return p;
  }

  Piece render_script(const Children& ch, std::string_view op, const MathContext& ctx) {
    // The base keeps the surrounding context, and only the script is rendered with script rules.
    // So fences can form groups in the base but not in the script.
    std::string base = brace_base(render_at(ch, 0, ctx));
    std::string script = trim_row(render_at(ch, 1, script_context(ctx)).text);
    Piece p;
    p.text = base;
    p.text += op;
    p.text += "{" + script + "}";
    p.compound = true;
    return p;
  }

  Piece render_subsup(const Children& ch, const MathContext& ctx) {
    std::string base = brace_base(render_at(ch, 0, ctx));
    MathContext sc = script_context(ctx);
    std::string sub = trim_row(render_at(ch, 1, sc).text);
    std::string sup = trim_row(render_at(ch, 2, sc).text);
    Piece p;
    p.text = base + "_{" + sub + "}^{" + sup + "}";
    p.compound = true;
    return p;
  }

  std::string under_part(const Piece& base_piece, const std::string& base, const std::string& under) {
    if (base_piece.large) return base + "\\limits_{" + under + "}";
    return "\\underset{" + under + "}{" + base + "}";
  }

  Piece render_under(const Children& ch, const MathContext& ctx) {
    Piece bp = render_at(ch, 0, ctx);
    std::string base = trim_row(bp.text);
    std::string under = trim_row(render_at(ch, 1, script_context(ctx)).text);
    Piece p;
    p.text = under_part(bp, base, under);
    p.compound = true;
    return p;
  }

  std::string stack_over(const Children& ch, std::size_t index, const std::string& base, bool large,
                         const MathContext& ctx) {
    std::string accent = index < ch.size() ? stripped_text(*ch[index]) : std::string();
    auto commands = accent_commands(accent);
    if (!commands.empty()) {
      std::string out = base;
      // Each command encloses the result of the one before, so the last in the list ends up
      // outermost.
      for (std::string_view c : commands) out = std::string(c) + "{" + out + "}";
      return out;
    }
    std::string over = trim_row(render_at(ch, index, script_context(ctx)).text);
    if (large) return base + "\\limits^{" + over + "}";
    return "\\overset{" + over + "}{" + base + "}";
  }

  Piece render_over(const Children& ch, const MathContext& ctx) {
    Piece bp = render_at(ch, 0, ctx);
    Piece p;
    p.text = stack_over(ch, 1, trim_row(bp.text), bp.large, ctx);
    p.compound = true;
    return p;
  }

  Piece render_underover(const Children& ch, const MathContext& ctx) {
    Piece bp = render_at(ch, 0, ctx);
    std::string base = trim_row(bp.text);
    std::string under = trim_row(render_at(ch, 1, script_context(ctx)).text);
    Piece p;
    p.compound = true;
    const E* probe = ch.size() > 2 ? ch[2] : nullptr;
    // Looks for the operator through wrappers with one child each, so an accent inside a row is
    // still recognised. An element with no child or several ends the search, and the script is
    // then treated as ordinary.
    while (probe && name(*probe) != "mo") {
      Children below = children(*probe);
      if (below.size() != 1) break;
      probe = below[0];
    }
    if (probe && name(*probe) == "mo") {
      char32_t c = single_char(stripped_text(*probe));
      if (c != 0 && symbols::stacks_over(c)) {
        // The mark goes over the base together with its lower script. `large` is false because
        // under_part() has already dealt with the limits, and what it returns is no longer a bare
        // operator.
        p.text = stack_over(ch, 2, under_part(bp, base, under), false, ctx);
        return p;
      }
    }
    std::string over = trim_row(render_at(ch, 2, script_context(ctx)).text);
    // A large operator carries both limits itself. For any other base the upper part is set first
    // and the lower one is put under the result.
    if (bp.large)
      p.text = base + "\\limits_{" + under + "}^{" + over + "}";
    else
      p.text = "\\underset{" + under + "}{\\overset{" + over + "}{" + base + "}}";
    return p;
  }

  std::string script_token(const E& e, const MathContext& ctx) {
    // An empty slot still counts as one half of a pair, so the scripts after it keep their places.
    if (name(e) == "none") return {};
    return trim_row(render(e, ctx).text);
  }

  // After the base the children are read in pairs of subscript and superscript, and those after
  // mprescripts go in front. The children x, a, b, mprescripts, c, none give "{}_{c}^{}" before
  // the base and "_{a}^{b}" after it.
  Piece render_multiscripts(const Children& ch, const MathContext& ctx) {
    Piece bp = render_at(ch, 0, ctx);
    struct Side {
      std::string sub, sup;
      bool present = false;
    } post, pre;
    bool prescripts = false;
    for (std::size_t i = 1; i < ch.size();) {
      if (name(*ch[i]) == "mprescripts") {
        prescripts = true;
        ++i;
        continue;
      }
      std::string sub = script_token(*ch[i], ctx);
      std::string sup;
      bool switch_after = false;
      std::size_t next = i + 1;
      if (i + 1 < ch.size()) {
        if (name(*ch[i + 1]) == "mprescripts") {
          // The marker stands where a superscript was due. The lone subscript still belongs to the
          // side being read, so the switch waits until it has been stored.
          switch_after = true;
        } else {
          sup = script_token(*ch[i + 1], ctx);
        }
        next = i + 2;
      }
      Side& side = prescripts ? pre : post;
      // Further pairs are appended to the same strings, because TeX rejects a second subscript or
      // superscript on one base.
      side.sub += sub;
      side.sup += sup;
      side.present = true;
      if (switch_after) prescripts = true;
      i = next;
    }
    Piece p;
    if (pre.present) p.text = "{}_{" + pre.sub + "}^{" + pre.sup + "}";
    p.text += brace_base(bp);
    if (post.present) p.text += "_{" + post.sub + "}^{" + post.sup + "}";
    p.braced = pre.present;
    p.compound = pre.present || post.present;
    // With scripts in front the text already starts with an empty group, so no other is needed.
    p.needs_nucleus = !pre.present;
    return p;
  }

  // One side of a fenced element: a real fence, an operator piece, or neither when the attribute
  // is empty. `fence` and `op` are not both set.
  struct FenceSide {
    std::optional<Fence> fence;
    std::optional<Piece> op;
    std::optional<Fence> known;  // the single known character behind an operator piece
    bool closing = false;
  };

  static FenceSide fence_attribute(const std::string& text, bool opening, Faces faces) {
    FenceSide s;
    if (text.empty()) return s;
    char32_t c = single_char(text);
    std::optional<SymbolEntry> row;
    if (c != 0) row = symbols::symbol(c);
    // A known character counts as a fence only on the side it suits. A ")" given as the opening
    // one becomes an operator piece with `closing` set, which render_fenced() checks.
    if (row && (opening ? opens_fence(row->second) : closes_fence(row->second))) {
      s.fence = Fence{c, std::string(row->first), row->second};
      return s;
    }
    s.op = render_operator(text, faces);
    if (row) {
      s.known = Fence{c, std::string(row->first), row->second};
      s.closing = closes_fence(row->second);
    }
    return s;
  }

  static void push_side(const FenceSide& s, Tokens& t) {
    if (s.fence) t.push(s.fence->tex, 0);
    else if (s.op) flatten_one(*s.op, t);
  }

  Piece render_fenced(const E& e, const Children& ch, const MathContext& ctx) {
    std::string open = A::attribute(e, "open").value_or("(");
    std::string close = A::attribute(e, "close").value_or(")");
    // A lone table can take its fences into the matrix environment. With other fences, or in a
    // script, the general path below is used.
    if (!ctx.in_script && ch.size() == 1 && name(*ch[0]) == "mtable") {
      if (auto m = fenced_matrix(*ch[0], open, close, ctx)) {
        Piece p;
        p.text = std::move(*m);
        return p;
      }
    }
    std::vector<std::string> seps;
    {
      std::string s = A::attribute(e, "separators").value_or(",");
      for (std::size_t i = 0; i < s.size();) {
        std::size_t n;
        char32_t c = brenk_base::utf8::decode_at(s, i, &n);
        // Each character that is not white space is one separator, cut at its full UTF-8 length.
        if (!brenk_base::utf8::is_white_space(c)) seps.push_back(s.substr(i, n));
        i += n;
      }
    }
    std::optional<Piece> inner;
    if (!ch.empty()) {
      std::vector<Piece> items;
      items.push_back(render(*ch[0], ctx));
      for (std::size_t i = 1; i < ch.size(); ++i) {
        // The last separator repeats when there are too few: with ";," and four children the
        // separators are ";", "," and ",". An empty attribute puts nothing between the children.
        if (!seps.empty()) items.push_back(render_operator(seps[std::min(i - 1, seps.size() - 1)], ctx.faces));
        items.push_back(render(*ch[i], ctx));
      }
      if (items.size() == 1) {
        inner = std::move(items[0]);
      } else {
        Tokens t;
        flatten(items, t);
        Piece p;
        p.text = trim_row(t.out);
        p.braced = true;
        inner = std::move(p);
      }
    }
    FenceSide os = fence_attribute(open, true, ctx.faces);
    FenceSide cs = fence_attribute(close, false, ctx.faces);
    if (ctx.in_script) {
      Tokens t;
      push_side(os, t);
      if (inner) flatten_one(*inner, t);
      push_side(cs, t);
      Piece p;
      p.text = std::move(t.out);
      p.braced = true;
      return p;
    }
    std::optional<Piece> front;
    // A closing fence given as the opening one gets a group of its own with no content, placed
    // before everything else. The side is then cleared so that it is not written twice.
    if (os.op && os.known && os.closing) {
      front = render_group(std::nullopt, {}, os.known);
      os = FenceSide{};
    }
    // Without fences the inner piece is returned as it is, with its flags.
    if (!front && open.empty() && close.empty()) return inner ? std::move(*inner) : Piece{};
    std::vector<Piece> items;
    std::optional<Fence> opener;
    if (os.op) items.push_back(std::move(*os.op));
    else if (os.fence) opener = os.fence;
    if (inner) {
      items.push_back(std::move(*inner));
    } else {
      // An empty element still gives the fences something to enclose.
      Piece empty;
      empty.braced = true;
      items.push_back(std::move(empty));
    }
    Piece group;
    if (cs.fence) {
      group = render_group(opener, items, cs.fence);
    } else {
      // A closing text that is not a fence becomes the last item inside the group. With no real
      // opener either, the items are flattened without any group.
      if (cs.op) items.push_back(std::move(*cs.op));
      if (!opener) {
        Tokens t;
        flatten(items, t);
        group.text = trim_row(t.out);
        group.braced = true;
      } else {
        group = render_group(opener, items, std::nullopt);
      }
    }
    if (!front) return group;
    Tokens t;
    flatten_one(*front, t);
    flatten_one(group, t);
    Piece p;
    p.text = trim_row(t.out);
    p.braced = true;
    return p;
  }

  // Returns nothing for a pair without an environment, and the callers then lay out fences and
  // table separately. The two bars are looked up independently, so a single bar on one side may go
  // with a double one on the other.
  std::optional<std::string> fenced_matrix(const E& table, std::string_view open, std::string_view close,
                                           const MathContext& ctx) {
    if (open == "(" && close == ")") return render_mtable(table, "pmatrix", ctx);
    if (open == "[" && close == "]") return render_mtable(table, "bmatrix", ctx);
    if (open == "{" && close == "}") return render_mtable(table, "Bmatrix", ctx);
    auto bar = [](std::string_view s) -> std::optional<std::string_view> {
      if (s == "|") return std::string_view("|");
      if (s == "\xE2\x80\x96") return std::string_view("\\|");
      return std::nullopt;
    };
    auto l = bar(open), r = bar(close);
    if (l && r) return "\\left" + std::string(*l) + " " + render_mtable(table, "matrix", ctx) + " \\right" + std::string(*r);
    return std::nullopt;
  }

  std::string render_mtable(const E& table, std::string_view env, const MathContext& ctx) {
    std::vector<std::vector<std::string>> rows;
    std::size_t width = 0;
    for (const E* row : children(table)) {
      // Children other than mtr, and other than mtd within a row, are skipped and do not count
      // towards the width.
      if (name(*row) != "mtr") continue;
      std::vector<std::string> cells;
      for (const E* cell : children(*row)) {
        if (name(*cell) != "mtd") continue;
        Piece p = wrap(children(*cell), ctx);
        std::string text;
        if (!p.text.empty()) {
          Tokens t;
          flatten_one(p, t);
          text = std::move(t.out);
        }
        cells.push_back(std::move(text));
      }
      width = std::max(width, cells.size());
      rows.push_back(std::move(cells));
    }
    std::string out = "\\begin{" + std::string(env) + "}\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Short rows are filled with empty cells up to the widest one, so each line is joined from
      // the same number of cells.
      rows[i].resize(width);
      std::string line = join_cells(rows[i]);
      if (i + 1 < rows.size()) {
        // White space left by empty last cells is removed before the row end is added. The last
        // row gets no row end, and a table without rows gives an environment around an empty line.
        line = std::string(trim_trailing(line));
        line += " \\\\";
      }
      if (i > 0) out += '\n';
      out += line;
    }
    out += "\n\\end{" + std::string(env) + "}";
    return out;
  }

  static std::string_view trim_trailing(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0) {
      // Steps back by whole UTF-8 characters, so a white space character of several bytes is
      // removed completely or not at all.
      std::size_t p = brenk_base::utf8::prev_start(s, e);
      if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, p))) break;
      e = p;
    }
    return s.substr(0, e);
  }
};

}  // namespace brenk_readers::mathml
