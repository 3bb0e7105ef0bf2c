// The built-in stylesheet of a book.
#include "writers/epub/pages.hpp"

namespace brenk_writers::epub::pages {

// Holds the complete CSS text that the writer packs as styles/stylesheet1.css when the caller
// supplies no stylesheets. The header's extern declaration must be seen first, since a const at
// namespace scope otherwise has internal linkage and other sources could not link to it. Inside
// the raw string, quotes and parentheses need no escaping, but the sequence )css" would end it.
// The @namespace rule has to stay ahead of the style rules, because the aside selector for
// footnotes uses its epub prefix. Paragraphs are set apart by indent instead of spacing, and the
// more specific "h1 + p" group removes that indent after headings and blocks.
const std::string_view kBuiltinStylesheet = R"css(/* Built-in stylesheet for a generated publication. */
@namespace epub "http://www.idpf.org/2007/ops";
body {
  margin: 5%;
  line-height: 1.5;
  text-align: justify;
}
h1, h2, h3, h4, h5, h6 {
  font-weight: bold;
  text-align: left;
  line-height: 1.2;
  page-break-after: avoid;
  margin: 1em 0 0.5em;
}
h1 { font-size: 1.6em; }
h2 { font-size: 1.4em; }
h3 { font-size: 1.2em; }
h4, h5, h6 { font-size: 1em; }
p {
  margin: 0;
  text-indent: 1.5em;
  widows: 2;
  orphans: 2;
}
h1 + p, h2 + p, h3 + p, h4 + p, h5 + p, h6 + p,
hr + p, blockquote + p, pre + p, figure + p,
div.rights p {
  text-indent: 0;
}
a {
  color: inherit;
  text-decoration: underline;
}
section.titlepage, body > h1.title {
  text-align: center;
}
h1.title {
  margin-top: 2em;
}
p.subtitle {
  font-size: 1.2em;
  font-style: italic;
  text-align: center;
  text-indent: 0;
}
p.author, p.publisher, p.date {
  text-align: center;
  text-indent: 0;
}
div.rights {
  font-size: 0.9em;
  text-align: center;
  margin-top: 2em;
}
blockquote {
  font-style: italic;
  margin: 1em 1.5em;
}
code {
  font-family: monospace;
  white-space: pre-wrap;
}
pre {
  font-size: 0.9em;
  white-space: pre-wrap;
  word-wrap: break-word;
  overflow-wrap: break-word;
}
div.sourceCode {
  overflow: auto;
}
ul, ol {
  padding-left: 1.5em;
}
ul.task-list {
  list-style: none;
}
dt {
  font-weight: bold;
}
dd {
  margin-left: 1.5em;
}
img {
  max-width: 100%;
}
figure {
  text-align: center;
  page-break-inside: avoid;
}
figcaption, caption {
  font-style: italic;
}
table {
  border-collapse: collapse;
  margin: 1em auto;
  font-size: 0.9em;
}
th, td {
  border-bottom: 1px solid;
  padding: 0.2em 0.5em;
}
th {
  border-bottom: 2px solid;
}
hr {
  border: none;
  border-top: 1px solid;
}
span.smallcaps {
  font-variant: small-caps;
}
span.underline {
  text-decoration: underline;
}
mark {
  background-color: #ff0;
}
div.columns {
  display: flex;
  gap: min(4vw, 1.5em);
}
div.column {
  flex: 1;
}
a.footnote-ref sup, sup.footnote-ref {
  font-size: 0.8em;
  line-height: 0;
  vertical-align: super;
}
section.footnotes, div.footnotes {
  font-size: 0.9em;
  border-top: 1px solid;
  margin-top: 2em;
}
aside[epub|type~="footnote"] {
  font-size: 0.9em;
}
span.header-section-number {
  margin-right: 0.5em;
}
)css";

}  // namespace brenk_writers::epub::pages
