// Untrusted input written as HTML: with raw_html off the caller has said that the document may
// be hostile, so nothing it holds may become script in the page.
#pragma once

#include <string_view>

#include "ast/ast.hpp"

namespace brenk::safe_html {

// Takes out of the document (blocks and metadata) what HTML would run: raw HTML blocks and
// inlines; link and image URLs of the schemes javascript:, vbscript: and data: (except
// data:image/png, gif, jpeg and webp), which become empty, as do attribute values that are such
// URLs (any URL of a srcset) and srcdoc values; attributes whose key starts with "on" (event
// handlers); style attributes holding expression(, behavior:, -moz-binding, a url( of such a
// scheme, a backslash or a comment; style sheets of such a scheme in the metadata, and the
// metadata that would set the page's math scripts or highlighting style sheet.
void make_safe(brenk_ast::ast::Document& doc);

// Whether a URL names one of the schemes above, the way a browser reads it: case-insensitive,
// after leading blanks and controls, with tabs and line breaks inside ignored.
bool is_script_url(std::string_view url);

}  // namespace brenk::safe_html
