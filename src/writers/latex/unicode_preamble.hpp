// The part of the LaTeX and Beamer templates that lets pdfLaTeX set Unicode text.
#pragma once

#include <string_view>

namespace brenk_writers::latex {

// pdfLaTeX knows only the characters its font encodings declare and stops at any other one.
// Under it the templates load the 8-bit encodings, declare the Greek letters, arrows, common
// mathematical and check-box symbols through fonts that are always there (amssymb, pmboxdraw
// for box drawing), and turn every character still unknown into a visible placeholder naming
// its code point instead of an error. XeLaTeX and LuaLaTeX set Unicode themselves: there the
// whole block is skipped and the text goes through untouched.
inline constexpr std::string_view kPdfTexUnicode = R"tmpl(\usepackage{iftex}
\ifPDFTeX
\usepackage[T1]{fontenc}
\usepackage[utf8]{inputenc}
\usepackage{pmboxdraw}
\makeatletter
\def\UTFviii@undefined@err#1{\expandafter\roruzu@noglyph\string#1\relax}
\def\roruzu@noglyph#1:#2\relax{\roruzunoglyph{\UTFviii@hexcodepoint{\the\numexpr\decode@UTFviii#2\relax}}}
\makeatother
\newcommand*\roruzunoglyph[1]{\fbox{\tiny #1}}
\newcommand*\roruzumath[2]{\DeclareUnicodeCharacter{#1}{\ensuremath{#2}}}
\DeclareUnicodeCharacter{0391}{A}\DeclareUnicodeCharacter{0392}{B}\roruzumath{0393}{\Gamma}
\roruzumath{0394}{\Delta}\DeclareUnicodeCharacter{0395}{E}\DeclareUnicodeCharacter{0396}{Z}
\DeclareUnicodeCharacter{0397}{H}\roruzumath{0398}{\Theta}\DeclareUnicodeCharacter{0399}{I}
\DeclareUnicodeCharacter{039A}{K}\roruzumath{039B}{\Lambda}\DeclareUnicodeCharacter{039C}{M}
\DeclareUnicodeCharacter{039D}{N}\roruzumath{039E}{\Xi}\DeclareUnicodeCharacter{039F}{O}
\roruzumath{03A0}{\Pi}\DeclareUnicodeCharacter{03A1}{P}\roruzumath{03A3}{\Sigma}
\DeclareUnicodeCharacter{03A4}{T}\roruzumath{03A5}{\Upsilon}\roruzumath{03A6}{\Phi}
\DeclareUnicodeCharacter{03A7}{X}\roruzumath{03A8}{\Psi}\roruzumath{03A9}{\Omega}
\roruzumath{03B1}{\alpha}\roruzumath{03B2}{\beta}\roruzumath{03B3}{\gamma}\roruzumath{03B4}{\delta}
\roruzumath{03B5}{\varepsilon}\roruzumath{03B6}{\zeta}\roruzumath{03B7}{\eta}\roruzumath{03B8}{\theta}
\roruzumath{03B9}{\iota}\roruzumath{03BA}{\kappa}\roruzumath{03BB}{\lambda}\roruzumath{03BC}{\mu}
\roruzumath{03BD}{\nu}\roruzumath{03BE}{\xi}\DeclareUnicodeCharacter{03BF}{o}\roruzumath{03C0}{\pi}
\roruzumath{03C1}{\rho}\roruzumath{03C2}{\varsigma}\roruzumath{03C3}{\sigma}\roruzumath{03C4}{\tau}
\roruzumath{03C5}{\upsilon}\roruzumath{03C6}{\varphi}\roruzumath{03C7}{\chi}\roruzumath{03C8}{\psi}
\roruzumath{03C9}{\omega}\roruzumath{03D1}{\vartheta}\roruzumath{03D5}{\phi}\roruzumath{03D6}{\varpi}
\roruzumath{03F5}{\epsilon}
\roruzumath{2194}{\leftrightarrow}\roruzumath{2195}{\updownarrow}\roruzumath{2196}{\nwarrow}
\roruzumath{2197}{\nearrow}\roruzumath{2198}{\searrow}\roruzumath{2199}{\swarrow}
\roruzumath{21A6}{\mapsto}\roruzumath{21A9}{\hookleftarrow}\roruzumath{21AA}{\hookrightarrow}
\roruzumath{21C4}{\rightleftarrows}\roruzumath{21C6}{\leftrightarrows}\roruzumath{21CC}{\rightleftharpoons}
\roruzumath{21D0}{\Leftarrow}\roruzumath{21D1}{\Uparrow}\roruzumath{21D2}{\Rightarrow}
\roruzumath{21D3}{\Downarrow}\roruzumath{21D4}{\Leftrightarrow}\roruzumath{21D5}{\Updownarrow}
\roruzumath{27F5}{\longleftarrow}\roruzumath{27F6}{\longrightarrow}\roruzumath{27F7}{\longleftrightarrow}
\roruzumath{27F8}{\Longleftarrow}\roruzumath{27F9}{\Longrightarrow}\roruzumath{27FA}{\Longleftrightarrow}
\roruzumath{2200}{\forall}\roruzumath{2202}{\partial}\roruzumath{2203}{\exists}\roruzumath{2205}{\emptyset}
\roruzumath{2207}{\nabla}\roruzumath{2208}{\in}\roruzumath{2209}{\notin}\roruzumath{220F}{\prod}
\roruzumath{2211}{\sum}\roruzumath{2212}{-}\roruzumath{2213}{\mp}\roruzumath{2217}{\ast}
\roruzumath{2218}{\circ}\roruzumath{2219}{\bullet}\roruzumath{221A}{\surd}\roruzumath{221D}{\propto}
\roruzumath{221E}{\infty}\roruzumath{2220}{\angle}\roruzumath{2223}{\mid}\roruzumath{2225}{\parallel}
\roruzumath{2227}{\wedge}\roruzumath{2228}{\vee}\roruzumath{2229}{\cap}\roruzumath{222A}{\cup}
\roruzumath{2234}{\therefore}\roruzumath{2235}{\because}\roruzumath{223C}{\sim}\roruzumath{2245}{\cong}
\roruzumath{2248}{\approx}\roruzumath{2260}{\neq}\roruzumath{2261}{\equiv}\roruzumath{2264}{\leq}
\roruzumath{2265}{\geq}\roruzumath{2282}{\subset}\roruzumath{2283}{\supset}\roruzumath{2286}{\subseteq}
\roruzumath{2287}{\supseteq}\roruzumath{22A5}{\perp}\roruzumath{22C5}{\cdot}\roruzumath{2032}{{}^{\prime}}
\roruzumath{2033}{{}^{\prime\prime}}
\roruzumath{2713}{\checkmark}\roruzumath{2714}{\checkmark}\roruzumath{2715}{\times}\roruzumath{2716}{\times}
\roruzumath{2717}{\times}\roruzumath{2718}{\times}\roruzumath{2605}{\bigstar}\roruzumath{2610}{\square}
\roruzumath{2612}{\boxtimes}\roruzumath{2660}{\spadesuit}\roruzumath{2661}{\heartsuit}
\roruzumath{2662}{\diamondsuit}\roruzumath{2663}{\clubsuit}\roruzumath{25A0}{\blacksquare}
\roruzumath{25A1}{\square}\roruzumath{25B2}{\blacktriangle}\roruzumath{25B3}{\vartriangle}
\roruzumath{25B6}{\blacktriangleright}\roruzumath{25B8}{\blacktriangleright}\roruzumath{25BC}{\blacktriangledown}
\roruzumath{25BD}{\triangledown}\roruzumath{25C0}{\blacktriangleleft}\roruzumath{25C2}{\blacktriangleleft}
\roruzumath{25CA}{\lozenge}\roruzumath{25CB}{\bigcirc}\roruzumath{25EF}{\bigcirc}
\DeclareUnicodeCharacter{25CF}{\textbullet}\DeclareUnicodeCharacter{212B}{\AA}
\DeclareUnicodeCharacter{2002}{\enspace}\DeclareUnicodeCharacter{2003}{\quad}
\DeclareUnicodeCharacter{2009}{\,}\DeclareUnicodeCharacter{200A}{\,}\DeclareUnicodeCharacter{202F}{\,}
\DeclareUnicodeCharacter{200B}{\hspace{0pt}}\DeclareUnicodeCharacter{200C}{}
\DeclareUnicodeCharacter{200D}{}\DeclareUnicodeCharacter{2060}{}\DeclareUnicodeCharacter{FEFF}{}
\fi
)tmpl";

}  // namespace brenk_writers::latex
