/*
 * Turns styling commands into run styles and text commands into finished OMML elements. The two
 * halves work apart: the first only computes the style under which a caller lowers the argument,
 * while the second walks the parsed pieces itself and goes back to lower_seq for math embedded in
 * text. Both return no value for a command they do not know, and the text half also fails as a
 * whole when one embedded formula fails.
 */
#include "writers/math/omml/wrappers.hpp"

namespace brenk_writers::math::omml::wrappers {

// Styles replace each other rather than add up: s starts from defaults, so mathbf inside mathsf
// gives bold without the sans-serif script. Some names that is_styled_command accepts, such as
// cancel, boxed and phantom, get no style here.
std::optional<RunStyle> styled_style(std::string_view c, const RunStyle& current) {
  RunStyle s;
  s.styled = true;
  auto set = [&](const char* script, ItalicMode italic, bool bold) {
    s.script = script;
    s.italic = italic;
    s.bold = bold;
    return s;
  };
  // Bold alone leaves italics to ByKind, whereas mathbfit below forces them on.
  if (c == "bm" || c == "pmb" || c == "symbf" || c == "boldsymbol" || c == "mathbf" || c == "mathbfup") {
    return set(nullptr, ItalicMode::ByKind, true);
  }
  if (c == "mathbfit") return set(nullptr, ItalicMode::On, true);
  if (c == "mathit") return set(nullptr, ItalicMode::On, false);
  if (c == "mathrm" || c == "mathup") return set(nullptr, ItalicMode::Off, false);
  if (c == "mathbb" || c == "mathds") return set("double-struck", ItalicMode::Off, false);
  if (c == "mathsf" || c == "mathsfup") return set("sans-serif", ItalicMode::Off, false);
  if (c == "mathsfit") return set("sans-serif", ItalicMode::On, false);
  if (c == "mathtt") return set("monospace", ItalicMode::Off, false);
  if (c == "mathcal" || c == "mathscr") return set("script", ItalicMode::Off, false);
  if (c == "mathfrak") return set("fraktur", ItalicMode::Off, false);
  if (c == "mathbfcal" || c == "mathbfscr") return set("script", ItalicMode::Off, true);
  if (c == "mathbffrak") return set("fraktur", ItalicMode::Off, true);
  if (c == "mathbfsfit") return set("sans-serif", ItalicMode::On, true);
  if (c == "mathbfsfup") return set("sans-serif", ItalicMode::Off, true);
  // The class commands are the exception that reads current: script, bold and normal survive, and
  // only italics are switched off.
  if (c == "mathop" || c == "mathord" || c == "mathrel" || c == "mathbin" || c == "mathopen" || c == "mathclose" ||
      c == "mathpunct") {
    s.script = current.script;
    s.italic = ItalicMode::Off;
    s.bold = current.bold;
    s.normal = current.normal;
    return s;
  }
  return std::nullopt;
}

std::optional<Elements> text(std::string_view command, const std::vector<parse::TextPiece>& pieces, std::uint32_t depth) {
  auto space_text = [](std::uint8_t kind) -> std::string_view {
    switch (kind) {
      case 0: return "\u2006";
      case 1: return "\u2005";
      case 2: return "\u00A0";
      default: return "\u200A";
    }
  };
  Elements out;
  // An operator name becomes one single run, so its letters and spaces are joined first; embedded
  // math cannot be part of that string and fails the command.
  if (command == "operatorname" || command == "operatorname*") {
    std::string joined;
    for (const parse::TextPiece& p : pieces) {
      if (p.kind == parse::TextPiece::Kind::Math) return std::nullopt;
      if (p.kind == parse::TextPiece::Kind::Text) joined += p.text;
      else joined += space_text(p.space);
    }
    out.push_back(upright_run(joined));
    return out;
  }
  RunStyle style;
  style.styled = true;
  style.normal = true;
  style.italic = ItalicMode::Off;
  // The empty branch accepts the plain text commands with the defaults set above; without it they
  // would reach the failing else.
  if (command == "text" || command == "mbox" || command == "textrm") {
  } else if (command == "textbf") {
    style.bold = true;
  } else if (command == "textit") {
    style.italic = ItalicMode::On;
  } else if (command == "texttt") {
    style.script = "monospace";
  } else if (command == "textsf") {
    style.script = "sans-serif";
  } else {
    return std::nullopt;
  }
  for (const parse::TextPiece& p : pieces) {
    switch (p.kind) {
      case parse::TextPiece::Kind::Text: out.push_back(leaf(p.text, LeafKind::Upright, style)); break;
      case parse::TextPiece::Kind::Space: out.push_back(leaf(space_text(p.space), LeafKind::Upright, style)); break;
      case parse::TextPiece::Kind::Math: {
        // Embedded math starts from a fresh RunStyle, so the bold of textbf does not reach a
        // formula inside it. The depth grows by one so that text and math nested in turn still
        // count towards the limit.
        auto inner = lower_seq(p.math, RunStyle{}, depth + 1, false);
        if (!inner) return std::nullopt;
        for (Element& e : *inner) out.push_back(std::move(e));
        break;
      }
    }
  }
  return out;
}

}  // namespace brenk_writers::math::omml::wrappers
