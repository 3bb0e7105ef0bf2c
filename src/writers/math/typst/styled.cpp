// Typst math styles, accents, operator names and text.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "writers/math/symbols/symbols.hpp"
#include "writers/math/typst/translator.hpp"

namespace brenk_writers::math::typst::styled {

namespace {

namespace b = parse::body;

// The lowered body is put between before and after, so the two must balance: a before that opens
// three calls, as for mathbfsfit, needs three closing parentheses in after.
struct Style {
  std::string_view command;
  std::string_view before;
  std::string_view after;
};

// Rows with two empty strings, such as mathbin and mathrel, accept the command but pass the body
// through unchanged. A command that isn't listed fails instead. New rows must go in byte order.
constexpr std::array kStyles = std::to_array<Style>({
    {"bcancel", "cancel(", ", inverted: #true)"},
    {"bm", "bold(", ")"},
    {"boldsymbol", "bold(", ")"},
    {"boxed", "#box(stroke: black, inset: 3pt, [$ ", " $])"},
    {"cancel", "cancel(", ")"},
    {"mathbb", "bb(", ")"},
    {"mathbf", "upright(bold(", "))"},
    {"mathbfcal", "bold(cal(", "))"},
    {"mathbffrak", "bold(frak(", "))"},
    {"mathbfit", "bold(italic(", "))"},
    {"mathbfscr", "bold(cal(", "))"},
    {"mathbfsfit", "bold(italic(sans(", ")))"},
    {"mathbfsfup", "bold(sans(", "))"},
    {"mathbfup", "bold(", ")"},
    {"mathbin", "", ""},
    {"mathcal", "cal(", ")"},
    {"mathclose", "", ""},
    {"mathds", "bb(", ")"},
    {"mathfrak", "frak(", ")"},
    {"mathit", "italic(", ")"},
    {"mathopen", "", ""},
    {"mathord", "", ""},
    {"mathpunct", "", ""},
    {"mathrel", "", ""},
    {"mathrm", "upright(", ")"},
    {"mathscr", "cal(", ")"},
    {"mathsf", "sans(", ")"},
    {"mathsfit", "italic(sans(", "))"},
    {"mathsfup", "sans(", ")"},
    {"mathtt", "mono(", ")"},
    {"mathup", "upright(", ")"},
    {"overparen", "", "^paren.t"},
    {"phantom", "#hide[", "]"},
    {"pmb", "bold(", ")"},
    {"symbf", "bold(", ")"},
    {"underparen", "", "_paren.b"},
    {"xcancel", "cancel(", ", cross: #true)"},
});

// func is the Typst function for a single token, and mark is the character for accent() around
// longer bodies. At least one of them is filled in each row.
struct AccentForm {
  std::string_view command;
  std::string_view func;  // empty: none
  std::string_view mark;  // empty: none
};

constexpr std::array kAccents = std::to_array<AccentForm>({
    {"acute", "acute", "\u0301"},
    {"bar", "macron", "\u203E"},
    {"breve", "breve", "\u0306"},
    {"check", "caron", "\u030C"},
    {"ddddot", "", "\u20DC"},
    {"dddot", "", "\u20DB"},
    {"ddot", "dot.double", "\u0308"},
    {"dot", "dot", "\u0307"},
    {"grave", "grave", "\u0300"},
    {"hat", "hat", "\u0302"},
    {"mathring", "circle", "\u030A"},
    {"overleftarrow", "arrow.l", "\u20D6"},
    {"overleftrightarrow", "arrow.l.r", "\u20E1"},
    {"overline", "overline", ""},
    {"overrightarrow", "arrow", "\u20D7"},
    {"tilde", "tilde", "\u0303"},
    {"underleftarrow", "", "\u20EE"},
    {"underline", "underline", ""},
    {"underrightarrow", "", "\u20EF"},
    {"vec", "arrow", "\u20D7"},
    {"widehat", "hat", "\u0302"},
    {"widetilde", "tilde", "\u0303"},
});

constexpr bool sorted_by_command(const auto& a) {
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (!(a[i - 1].command < a[i].command)) return false;
  }
  return true;
}
static_assert(sorted_by_command(kStyles) && sorted_by_command(kAccents));

// Gives a pointer into the constant table, or null if the command is not listed exactly.
template <class A>
const typename A::value_type* find(const A& a, std::string_view command) {
  auto it = std::lower_bound(a.begin(), a.end(), command,
                             [](const auto& e, std::string_view k) { return e.command < k; });
  return it != a.end() && it->command == command ? &*it : nullptr;
}

// Backslashes doubled, then double quotes escaped, in double quotes.
std::string typst_string(std::string_view s) {
  std::string out = "\"";
  // Each character is handled once, so a backslash added for a quote is not doubled again. Bytes
  // of multibyte UTF-8 characters never equal a quote or a backslash and are copied as they are.
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

std::optional<std::string> operator_name(std::span<const Atom> atoms) {
  // One letter is not taken as a name, so it keeps its ordinary lowering. A digit, a scripted atom
  // or anything else but a plain ASCII letter also ends the attempt.
  if (atoms.size() < 2) return std::nullopt;
  std::string name;
  for (const auto& a : atoms) {
    const auto* c = a.get_if<b::Char>();
    if (!c || !a.unscripted()) return std::nullopt;
    bool letter = (c->ch >= U'a' && c->ch <= U'z') || (c->ch >= U'A' && c->ch <= U'Z');
    if (!letter) return std::nullopt;
    name += static_cast<char>(c->ch);
  }
  return name;
}

// Gives real space characters because an operator name is a single string, in which a word such as
// "thin" would be printed as letters.
std::string_view space_text(std::uint8_t kind) {
  switch (kind) {
    case 0: return "\u2006";
    case 2: return "\u00A0";
    case 3: return "\u200A";
    default: return "\u2005";
  }
}

}  // namespace

Text styled_str(bool display, const b::Styled& st) {
  // The body is lowered before the command is looked at, so a body that fails ends the call for
  // mathop too, even though a name is built from the atoms themselves.
  auto s = lower_with(st.body, display, false);
  if (!s) return std::nullopt;
  if (st.command == "mathop") {
    if (auto name = operator_name(st.body)) {
      // A known name is written bare, so "lim" stays lim and keeps its Typst operator. An unknown
      // one such as "foo" is quoted, or Typst would look for a variable of that name. A body that
      // isn't a plain name is returned as lowered.
      if (symbols::named_function(*name)) return name;
      return "\"" + *name + "\"";
    }
    return s;
  }
  const auto* style = find(kStyles, st.command);
  if (!style) return std::nullopt;
  std::string out(style->before);
  out += *s;
  out += style->after;
  return out;
}

Text accent_str(bool display, const b::Accent& a) {
  auto s = lower_with(a.body, display, false);
  if (!s) return std::nullopt;
  const auto* form = find(kAccents, a.command);
  if (!form) return std::nullopt;
  // Lines span a body of any length, so these two skip the token test. They also have no mark and
  // would fail on a longer body below.
  if (a.command == "overline" || a.command == "underline") {
    return std::string(form->func) + "(" + *s + ")";
  }
  // A hat over the token x gives hat(x); over a longer body it becomes accent() with U+0302.
  // Commands without a function, such as dddot, use accent() even for one token.
  if (is_single_token(*s) && !form->func.empty()) return std::string(form->func) + "(" + *s + ")";
  if (!form->mark.empty()) return "accent(" + *s + ", " + std::string(form->mark) + ")";
  return std::nullopt;
}

Text text_str(bool display, const b::Text& t) {
  if (t.command == "operatorname" || t.command == "operatorname*") {
    std::string joined;
    for (const auto& p : t.pieces) {
      if (p.kind == parse::TextPiece::Kind::Text) joined += p.text;
      else if (p.kind == parse::TextPiece::Kind::Space) joined += space_text(p.space);
    }
    // Known names are written bare, as for mathop, so "max" gives max; others become an escaped
    // string, which may hold spaces and quotes.
    if (symbols::named_function(joined)) return joined;
    return typst_string(joined);
  }
  std::string_view func;
  if (t.command == "text" || t.command == "mbox" || t.command == "textrm") func = "upright";
  else if (t.command == "textbf") func = "bold";
  else if (t.command == "textit") func = "italic";
  else if (t.command == "texttt") func = "mono";
  else if (t.command == "textsf") func = "sans";
  else return std::nullopt;
  // Empty text still yields an empty string call, so a script that follows has something to attach
  // to.
  if (t.pieces.empty()) return std::string(func) + "(\"\")";
  std::string out;
  bool first = true;
  for (const auto& p : t.pieces) {
    // The space keeps neighbouring pieces apart, since "thin" written directly before "upright("
    // would be read as one name.
    if (!first) out += ' ';
    first = false;
    switch (p.kind) {
      case parse::TextPiece::Kind::Text:
        if (!p.text.empty()) out += std::string(func) + "(" + typst_string(p.text) + ")";
        break;
      case parse::TextPiece::Kind::Space:
        // Same kind numbers as in space_text, but written as Typst names, because here the space
        // stands between calls and not inside a string.
        switch (p.space) {
          case 0: out += "thin"; break;
          case 1: out += "thick"; break;
          case 2: out += "med"; break;
          default: out += "#h(-1em/6)"; break;
        }
        break;
      case parse::TextPiece::Kind::Math: {
        // Math inside text is lowered without the font function around it, and if it fails the
        // whole text fails.
        auto m = lower_with(p.math, display, false);
        if (!m) return std::nullopt;
        out += *m;
        break;
      }
    }
  }
  return out;
}

}  // namespace brenk_writers::math::typst::styled
