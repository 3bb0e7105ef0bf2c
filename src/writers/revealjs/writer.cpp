#include "writers/html/html.hpp"
#include "writers/revealjs/deck.hpp"
#include "writers/revealjs/revealjs.hpp"

namespace brenk_writers::revealjs {

namespace writer_detail {

// The reveal.js 5 framework comes from a public CDN of npm packages. Math in slides keeps its TeX
// delimiters, so KaTeX renders it through its auto-render extension.
constexpr std::string_view kTemplate = R"tmpl(<!DOCTYPE html>
<html$if(lang)$ lang="$lang$"$endif$$if(dir)$ dir="$dir$"$endif$>
<head>
<meta charset="utf-8" />
<meta name="generator" content="brenk" />
<meta name="viewport" content="width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, minimal-ui" />
$for(author-meta)$
<meta name="author" content="$author-meta$" />
$endfor$
$if(date-meta)$
<meta name="dcterms.date" content="$date-meta$" />
$endif$
$if(keywords)$
<meta name="keywords" content="$for(keywords)$$keywords$$sep$, $endfor$" />
$endif$
<title>$if(title-prefix)$$title-prefix$ )tmpl" "\u2013" R"tmpl( $endif$$pagetitle$</title>
<link rel="stylesheet" href="https://unpkg.com/reveal.js@^5/dist/reset.css" />
<link rel="stylesheet" href="https://unpkg.com/reveal.js@^5/dist/reveal.css" />
<link rel="stylesheet" href="https://unpkg.com/reveal.js@^5/dist/theme/$if(theme)$$theme$$else$black$endif$.css" id="theme" />
$for(css)$
<link rel="stylesheet" href="$css$" />
$endfor$
$if(highlighting-css)$
<style>
$highlighting-css$
</style>
$endif$
$if(mathjax)$
<script defer="" src="$mathjaxurl$" type="text/javascript"></script>
$endif$
$if(katex)$
<link rel="stylesheet" href="$katexurl$katex.min.css" />
<script defer="" src="$katexurl$katex.min.js"></script>
<script defer="" src="$katexurl$contrib/auto-render.min.js" onload="renderMathInElement(document.body);"></script>
$endif$
$for(header-includes)$
$header-includes$
$endfor$
</head>
<body>
<div class="reveal">
<div class="slides">
$if(title)$
<section id="title-slide">
<h1 class="title">$title$</h1>
$if(subtitle)$
<p class="subtitle">$subtitle$</p>
$endif$
$for(author)$
<p class="author">$author$</p>
$endfor$
$for(institute)$
<p class="institute">$institute$</p>
$endfor$
$if(date)$
<p class="date">$date$</p>
$endif$
</section>
$endif$
$body$
</div>
</div>
<script src="https://unpkg.com/reveal.js@^5/dist/reveal.js"></script>
<script>
  Reveal.initialize();
</script>
$for(include-after)$
$include-after$
$endfor$
</body>
</html>
)tmpl";

static_assert(kTemplate.size() == 1961);

}  // namespace writer_detail

std::string RevealjsWriter::render_document(const brenk_ast::ast::Document& doc,
                                            const brenk_core::WriterOptions& options) const {
  html::HighlighterHandle highlighter =
      options.highlight.enabled() ? options.highlight.highlighter : nullptr;
  std::string deck = render_deck(doc.blocks, std::move(highlighter));
  return fill_slides(deck, options.wrap, options.columns_or_default());
}

std::string RevealjsWriter::render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                                const brenk_core::WriterOptions& options) const {
  return html::HtmlWriter().render_meta_inlines(inlines, options);
}

std::string RevealjsWriter::render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                               const brenk_core::WriterOptions& options) const {
  return html::HtmlWriter().render_meta_blocks(blocks, options);
}

bool RevealjsWriter::is_attribute_variable(std::string_view name) const {
  return name == "theme" || html::is_template_attribute(name);
}

std::string RevealjsWriter::escape_attribute(std::string rendered) const {
  return html::escape_rendered_attribute(std::move(rendered));
}

std::optional<std::string_view> RevealjsWriter::default_template() const {
  return writer_detail::kTemplate;
}

}  // namespace brenk_writers::revealjs
