// The Beamer writer's default template.
#include "writers/beamer/beamer.hpp"

#include <string>

#include "writers/latex/unicode_preamble.hpp"

namespace brenk_writers::beamer {

namespace template_detail {

// Besides the Beamer set-up it loads or defines what the LaTeX renderers write: longtable and
// booktabs (with the caption label longtable asks of the class), array and calc (table columns), multirow, soul (\ul, \st), fancyvrb with verbatim
// footnotes, svg, the dvipsnames colours of the link defaults and \roruzubounded.
constexpr std::string_view kTemplateHead = R"tmpl(\PassOptionsToPackage{dvipsnames}{xcolor}
\documentclass[
$if(fontsize)$
  $fontsize$,
$endif$
$for(classoption)$
  $classoption$$sep$,
$endfor$
]{beamer}
$if(theme)$
\usetheme{$theme$}
$endif$
$if(colortheme)$
\usecolortheme{$colortheme$}
$endif$
\usepackage{amsmath,amssymb}
)tmpl";

// After the Unicode set-up of the engines (unicode_preamble.hpp).
constexpr std::string_view kTemplateTail = R"tmpl(\usepackage{graphicx}
\usepackage{longtable,booktabs}
\makeatletter
\providecommand*{\fnum@table}{\tablename}
\makeatother
\usepackage{array}
\usepackage{calc}
\usepackage{multirow}
\usepackage{soul}
\usepackage{fancyvrb}
\usepackage{svg}
\newsavebox\roruzuimagebox
\newcommand*\roruzubounded[1]{%
  \sbox\roruzuimagebox{#1}%
  \ifdim\wd\roruzuimagebox>\linewidth
    \sbox\roruzuimagebox{\resizebox{\linewidth}{!}{\usebox\roruzuimagebox}}%
  \fi
  \ifdim\dimexpr\ht\roruzuimagebox+\dp\roruzuimagebox\relax>\textheight
    \sbox\roruzuimagebox{\resizebox*{!}{\textheight}{\usebox\roruzuimagebox}}%
  \fi
  \usebox\roruzuimagebox}
$if(geometry)$
\geometry{$for(geometry)$$geometry$$sep$,$endfor$}
$endif$
$if(fontfamily)$
\usepackage[$for(fontfamilyoptions)$$fontfamilyoptions$$sep$,$endfor$]{$fontfamily$}
$endif$
$if(linestretch)$
\usepackage{setspace}
\setstretch{$linestretch$}
$endif$
\providecommand{\tightlist}{%
  \setlength{\itemsep}{0pt}\setlength{\parskip}{0pt}}
$if(highlighting-macros)$
$highlighting-macros$
$endif$
$if(listings)$
\usepackage{listings}
\newcommand{\passthrough}[1]{#1}
\lstset{defaultdialect=[5.3]Lua}
\lstset{defaultdialect=[x86masm]Assembler}
$endif$
\hypersetup{
$if(title-meta)$
  pdftitle={$title-meta$},
$endif$
$if(author-meta)$
  pdfauthor={$author-meta$},
$endif$
$if(lang)$
  pdflang={$lang$},
$endif$
$if(subject)$
  pdfsubject={$subject$},
$endif$
$if(keywords)$
  pdfkeywords={$for(keywords)$$keywords$$sep$, $endfor$},
$endif$
$if(colorlinks)$
  colorlinks=true,
  linkcolor={$if(linkcolor)$$linkcolor$$else$Maroon$endif$},
  filecolor={$if(filecolor)$$filecolor$$else$Maroon$endif$},
  citecolor={$if(citecolor)$$citecolor$$else$Blue$endif$},
  urlcolor={$if(urlcolor)$$urlcolor$$else$Blue$endif$},
$else$
  hidelinks,
$endif$
  pdfcreator={brenk}}
\VerbatimFootnotes
$for(header-includes)$
$header-includes$
$endfor$
$if(title)$
\title{$title$$if(thanks)$\thanks{$thanks$}$endif$}
$endif$
$if(subtitle)$
\subtitle{$subtitle$}
$endif$
$if(author)$
\author{$for(author)$$author$$sep$ \and $endfor$}
$endif$
\date{$date$}
$if(institute)$
\institute{$for(institute)$$institute$$sep$ \and $endfor$}
$endif$
\begin{document}
$for(include-before)$
$include-before$
$endfor$
$if(title)$
\frame{\titlepage}
$endif$
$if(abstract)$
\begin{abstract}
$abstract$
\end{abstract}
$endif$
$if(toc)$
\begin{frame}[allowframebreaks]
$if(toc-title)$
\frametitle{$toc-title$}
$endif$
\setcounter{tocdepth}{$if(toc-depth)$$toc-depth$$else$3$endif$}
\tableofcontents
\end{frame}
$endif$
$if(lof)$
\listoffigures
$endif$
$if(lot)$
\listoftables
$endif$
$body$
$for(include-after)$
$include-after$
$endfor$
\end{document}
)tmpl";

// Joins the template's head, the LaTeX writer's Unicode set-up and the tail in the order TeX
// needs. The head opens with \PassOptionsToPackage because beamer loads xcolor itself, so options
// given after \documentclass would come too late. The Unicode set-up has to follow \documentclass
// and precede \begin{document}, which stands in the tail. In the tail, header-includes comes after
// the packages and \tightlist, so a document's own definitions can build on them or replace them.
const std::string& template_text() {
  // A function-local static is built once, on the first call, and the language makes that first
  // call thread-safe. The parts become std::string before they are joined because two string_views
  // have no operator+. The result is one contiguous text, which a single string_view can cover.
  static const std::string text =
      std::string(kTemplateHead) + std::string(latex::kPdfTexUnicode) + std::string(kTemplateTail);
  // The reference is to the static, which lives until the program ends. Returning the text by
  // value would leave the view taken from it in default_template pointing at a destroyed
  // temporary.
  return text;
}

}  // namespace template_detail

// The string converts to a view without copying, so repeated calls hand out the same characters,
// and callers may keep the view.
std::optional<std::string_view> BeamerWriter::default_template() const { return template_detail::template_text(); }

}  // namespace brenk_writers::beamer
