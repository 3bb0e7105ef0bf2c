// The LaTeX writer: the body renderer's entry and the default template.
#include "writers/latex/latex.hpp"

#include "writers/latex/render.hpp"
#include "writers/latex/unicode_preamble.hpp"

namespace brenk_writers::latex {

namespace writer_detail {

// Besides the article set-up, the template loads or defines everything the body may use:
// soul (\ul, \st), array and calc (table columns), multirow, fancyvrb with verbatim footnotes
// (after hyperref, which would undo them), svg, the dvipsnames colours of the link defaults and
// \roruzubounded, which shrinks an unsized image to the line width and text height. Headings
// are numbered only when asked, as in every other output.
constexpr std::string_view kTemplateHead = R"tmpl(\documentclass[
$if(fontsize)$
  $fontsize$,
$endif$
$if(papersize)$
  $papersize$paper,
$endif$
$for(classoption)$
  $classoption$$sep$,
$endfor$
]{$if(documentclass)$$documentclass$$else$article$endif$}
\usepackage{amsmath,amssymb}
$if(fontfamily)$
\usepackage[$for(fontfamilyoptions)$$fontfamilyoptions$$sep$,$endfor$]{$fontfamily$}
$else$
\usepackage{lmodern}
$endif$
)tmpl";

// After the Unicode set-up of the engines (unicode_preamble.hpp).
constexpr std::string_view kTemplateTail = R"tmpl(\usepackage{textcomp}
\usepackage{graphicx}
\usepackage{longtable,booktabs}
\usepackage{upquote}
\IfFileExists{microtype.sty}{\usepackage{microtype}}{}
\PassOptionsToPackage{dvipsnames}{xcolor}
\usepackage{xcolor}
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
$if(highlighting-macros)$
$highlighting-macros$
$endif$
$if(listings)$
\usepackage{listings}
\newcommand{\passthrough}[1]{#1}
\lstset{defaultdialect=[5.3]Lua}
\lstset{defaultdialect=[x86masm]Assembler}
$endif$
$if(geometry)$
\usepackage[$for(geometry)$$geometry$$sep$,$endfor$]{geometry}
$endif$
$if(linestretch)$
\usepackage{setspace}
\setstretch{$linestretch$}
$endif$
$if(numbersections)$
\setcounter{secnumdepth}{$if(secnumdepth)$$secnumdepth$$else$5$endif$}
$else$
\setcounter{secnumdepth}{-\maxdimen}
$endif$
\providecommand{\tightlist}{%
  \setlength{\itemsep}{0pt}\setlength{\parskip}{0pt}}
\usepackage{hyperref}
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
\urlstyle{same}
$for(header-includes)$
$header-includes$
$endfor$
$if(title)$
\title{$title$$if(thanks)$\thanks{$thanks$}$endif$$if(subtitle)$\\
\large $subtitle$$endif$}
$endif$
\author{$for(author)$$author$$sep$ \and $endfor$}
\date{$date$}
\begin{document}
$for(include-before)$
$include-before$
$endfor$
$if(title)$
\maketitle
$endif$
$if(abstract)$
\begin{abstract}
$abstract$
\end{abstract}
$endif$
$if(toc)$
$if(toc-title)$
\renewcommand*\contentsname{$toc-title$}
$endif$
{
$if(toccolor)$
\hypersetup{linkcolor=$toccolor$}
$endif$
\setcounter{tocdepth}{$if(toc-depth)$$toc-depth$$else$3$endif$}
\tableofcontents
}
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

const std::string& template_text() {
  static const std::string text =
      std::string(kTemplateHead) + std::string(kPdfTexUnicode) + std::string(kTemplateTail);
  return text;
}

}  // namespace writer_detail

std::string LatexWriter::render_document(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const {
  LatexSettings s;
  s.width = options.columns_or_default();
  s.wrap = options.wrap;
  s.smart = options.has(brenk_core::Extension::smart);
  s.highlighter = options.highlight.enabled() ? options.highlight.highlighter.get() : nullptr;
  s.idiomatic = options.highlight.idiomatic;
  std::string out = render_blocks(doc.blocks, s);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::string_view> LatexWriter::default_template() const { return writer_detail::template_text(); }

}  // namespace brenk_writers::latex
