// The HTML5 and XHTML 1.0 writers: the body renderer with their flavour, and their templates.
#include "writers/html/html.hpp"

#include <algorithm>
#include <array>

namespace brenk_writers::html {

namespace writer_detail {

// The raw strings below hold each template exactly, ending with a line feed.
constexpr std::string_view kHtml5Template = R"tmpl(<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml"$if(lang)$ lang="$lang$" xml:lang="$lang$"$endif$$if(dir)$ dir="$dir$"$endif$>
<head>
<meta charset="utf-8" />
<meta name="generator" content="brenk" />
<meta name="viewport" content="width=device-width, initial-scale=1.0, user-scalable=yes" />
$for(author-meta)$
<meta name="author" content="$author-meta$" />
$endfor$
$if(date-meta)$
<meta name="dcterms.date" content="$date-meta$" />
$endif$
$if(keywords)$
<meta name="keywords" content="$for(keywords)$$keywords$$sep$, $endfor$" />
$endif$
$if(description)$
<meta name="description" content="$description$" />
$endif$
<title>$if(title-prefix)$$title-prefix$ – $endif$$pagetitle$</title>
<style>
html { color: #1a1a1a; background-color: #fdfdfd;$if(fontsize)$ font-size: $fontsize$;$endif$ }
body { margin: 0 auto; max-width: 40em; padding: 2em 1em; line-height: 1.5; font-family: system-ui, -apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif; hyphens: auto; overflow-wrap: break-word; }
h1, h2, h3, h4 { line-height: 1.2; margin-top: 1.5em; }
a { color: #1a1a1a; }
a:visited { color: #1a1a1a; }
img { max-width: 100%; }
code { font-family: ui-monospace, "DejaVu Sans Mono", "Consolas", monospace; font-size: 0.95em; }
pre { overflow: auto; padding: 1em; background-color: #f6f6f6; border-radius: 4px; }
pre code { background: none; padding: 0; }
blockquote { margin: 1em 0 1em 1.5em; padding-left: 1em; border-left: 3px solid #cccccc; color: #5a5a5a; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border-bottom: 1px solid #cccccc; padding: 0.4em 0.6em; text-align: left; }
.title { text-align: center; font-size: 2em; }
.subtitle { text-align: center; font-weight: normal; font-size: 1.25em; }
.author, .date { text-align: center; }
.abstract { margin: 2em 0; }
.abstract-title { font-weight: bold; text-align: center; }
span.smallcaps { font-variant: small-caps; }
$if(highlighting-css)$
$highlighting-css$
$endif$
</style>
$for(css)$
<link rel="stylesheet" href="$css$" />
$endfor$
$if(mathjax)$
<script defer="" src="$mathjaxurl$" type="text/javascript"></script>
$endif$
$if(katex)$
<script defer="" src="$katexurl$katex.min.js"></script>
<script>document.addEventListener("DOMContentLoaded", function () {
 var mathElements = document.getElementsByClassName("math");
 var macros = [];
 for (var i = 0; i < mathElements.length; i++) {
  var texText = mathElements[i].firstChild;
  if (mathElements[i].tagName == "SPAN") {
   katex.render(texText.data, mathElements[i], {
    displayMode: mathElements[i].classList.contains('display'),
    throwOnError: false,
    macros: macros,
    fleqn: false
   });
}}});
</script>
<link rel="stylesheet" href="$katexurl$katex.min.css" />
$endif$
$for(header-includes)$
$header-includes$
$endfor$
</head>
<body>
$for(include-before)$
$include-before$
$endfor$
$if(title)$
<header id="title-block-header">
<h1 class="title">$title$</h1>
$if(subtitle)$
<p class="subtitle">$subtitle$</p>
$endif$
$for(author)$
<p class="author">$author$</p>
$endfor$
$if(date)$
<p class="date">$date$</p>
$endif$
$if(abstract)$
<div class="abstract">
<div class="abstract-title">Abstract</div>
$abstract$
</div>
$endif$
</header>
$endif$
$if(toc)$
<nav id="TOC" role="doc-toc">
$if(toc-title)$
<h2 id="toc-title">$toc-title$</h2>
$endif$
$toc$
</nav>
$endif$
$body$
$for(include-after)$
$include-after$
$endfor$
</body>
</html>
)tmpl";

constexpr std::string_view kHtml4Template = R"tmpl(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"$if(lang)$ lang="$lang$" xml:lang="$lang$"$endif$$if(dir)$ dir="$dir$"$endif$>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<meta http-equiv="Content-Style-Type" content="text/css" />
<meta name="generator" content="brenk" />
$for(author-meta)$
<meta name="author" content="$author-meta$" />
$endfor$
$if(date-meta)$
<meta name="date" content="$date-meta$" />
$endif$
$if(keywords)$
<meta name="keywords" content="$for(keywords)$$keywords$$sep$, $endfor$" />
$endif$
$if(description)$
<meta name="description" content="$description$" />
$endif$
<title>$if(title-prefix)$$title-prefix$ – $endif$$pagetitle$</title>
<style type="text/css">
body { margin: 0 auto; max-width: 40em; padding: 2em 1em; line-height: 1.5; font-family: sans-serif; color: #1a1a1a;$if(fontsize)$ font-size: $fontsize$;$endif$ }
h1, h2, h3, h4 { line-height: 1.2; }
pre { overflow: auto; padding: 1em; background-color: #f6f6f6; }
blockquote { margin-left: 1.5em; padding-left: 1em; border-left: 3px solid #cccccc; }
table { border-collapse: collapse; }
.title { text-align: center; }
.subtitle, .author, .date { text-align: center; font-weight: normal; }
.abstract-title { font-weight: bold; text-align: center; }
span.smallcaps { font-variant: small-caps; }
$if(highlighting-css)$
$highlighting-css$
$endif$
</style>
$for(css)$
<link rel="stylesheet" href="$css$" type="text/css" />
$endfor$
$if(mathjax)$
<script defer="" src="$mathjaxurl$" type="text/javascript"></script>
$endif$
$if(katex)$
<script defer="" src="$katexurl$katex.min.js"></script>
<script>document.addEventListener("DOMContentLoaded", function () {
 var mathElements = document.getElementsByClassName("math");
 var macros = [];
 for (var i = 0; i < mathElements.length; i++) {
  var texText = mathElements[i].firstChild;
  if (mathElements[i].tagName == "SPAN") {
   katex.render(texText.data, mathElements[i], {
    displayMode: mathElements[i].classList.contains('display'),
    throwOnError: false,
    macros: macros,
    fleqn: false
   });
}}});
</script>
<link rel="stylesheet" href="$katexurl$katex.min.css" />
$endif$
$for(header-includes)$
$header-includes$
$endfor$
</head>
<body>
$for(include-before)$
$include-before$
$endfor$
$if(title)$
<div id="header">
<h1 class="title">$title$</h1>
$if(subtitle)$
<h1 class="subtitle">$subtitle$</h1>
$endif$
$for(author)$
<h2 class="author">$author$</h2>
$endfor$
$if(date)$
<h3 class="date">$date$</h3>
$endif$
$if(abstract)$
<div class="abstract">
<div class="abstract-title">Abstract</div>
$abstract$
</div>
$endif$
</div>
$endif$
$if(toc)$
<div id="TOC">
$toc$
</div>
$endif$
$body$
$for(include-after)$
$include-after$
$endfor$
</body>
</html>
)tmpl";

static_assert(kHtml5Template.size() == 3395);
static_assert(kHtml4Template.size() == 2844);

std::string render_for(const brenk_ast::ast::Document& doc, const brenk_core::WriterOptions& options,
                       HtmlFlavor flavor) {
  HighlighterHandle highlighter = options.highlight.enabled() ? options.highlight.highlighter : nullptr;
  // HTML from lightweight markup runs about 1.1 to 1.3 times the input: room made once spares
  // the copies of a growing buffer, and the peak of one growth step.
  std::string out;
  const std::size_t n = options.input_size;
  // Highlighted code comes out five to six times its size (a span per token, an anchor per
  // line): the room for the code blocks at the top level is made at once too, which spares the
  // buffer growth steps whose pages a large listing would otherwise touch and copy.
  std::size_t code = 0;
  if (highlighter) {
    for (const auto& b : doc.blocks)
      if (const auto* cb = b.get_if<brenk_ast::ast::CodeBlock>(); cb && !cb->attr->classes.empty())
        code += std::string_view(cb->text).size();
  }
  if (n && n < (std::size_t{1} << 40) && code <= n) out.reserve(n + n / 4 + 4096 + 5 * code);
  render_with_flavor(out, doc.blocks, flavor, options.wrap, options.columns_or_default(),
                     options.math.kind == brenk_core::MathMethod::Kind::KaTeX, std::move(highlighter));
  return out;
}

}  // namespace writer_detail

std::string HtmlWriter::render_document(const brenk_ast::ast::Document& doc,
                                        const brenk_core::WriterOptions& options) const {
  return writer_detail::render_for(doc, options, HtmlFlavor::Html5);
}

std::optional<std::string_view> HtmlWriter::default_template() const { return writer_detail::kHtml5Template; }

std::string Html4Writer::render_document(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const {
  // The page is XML: characters XML 1.0 forbids go, from the body and from the metadata the
  // template receives (rendered here too).
  return strip_xml_invalid(writer_detail::render_for(doc, options, HtmlFlavor::Html4));
}

std::optional<std::string_view> Html4Writer::default_template() const { return writer_detail::kHtml4Template; }

}  // namespace brenk_writers::html

namespace brenk_writers::html {

bool is_template_attribute(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kNames{
      "author-meta", "css", "date-meta", "description", "dir", "keywords", "lang"};
  static_assert(std::is_sorted(kNames.begin(), kNames.end()));
  return std::binary_search(kNames.begin(), kNames.end(), name);
}

std::string escape_rendered_attribute(std::string rendered) {
  // The rendering escaped "&", "<" and ">" already; plain text holds no markup of its own.
  if (rendered.find('"') == std::string::npos) return rendered;
  std::string out;
  out.reserve(rendered.size() + 16);
  for (char c : rendered) {
    if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

bool HtmlWriter::is_attribute_variable(std::string_view name) const { return is_template_attribute(name); }
std::string HtmlWriter::escape_attribute(std::string rendered) const {
  return escape_rendered_attribute(std::move(rendered));
}
bool Html4Writer::is_attribute_variable(std::string_view name) const { return is_template_attribute(name); }
std::string Html4Writer::escape_attribute(std::string rendered) const {
  return escape_rendered_attribute(std::move(rendered));
}

}  // namespace brenk_writers::html
