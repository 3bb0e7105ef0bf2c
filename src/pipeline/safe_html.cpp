// Taking script out of an untrusted document before an HTML writer sees it.
#include "pipeline/safe_html.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "base/stack/segment.hpp"

namespace brenk::safe_html {

namespace ast = brenk_ast::ast;

namespace safe_detail {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The text lower-cased, without the characters a browser skips inside a URL or a style value.
std::string folded(std::string_view text, bool drop_blanks) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0') continue;
    if (drop_blanks && (c == ' ' || c == '\\')) continue;
    out.push_back(lower(c));
  }
  return out;
}

bool starts_with_script_scheme(std::string_view u) {
  if (u.starts_with("javascript:") || u.starts_with("vbscript:")) return true;
  if (!u.starts_with("data:")) return false;
  static constexpr std::array<std::string_view, 4> kImages{"data:image/gif", "data:image/jpeg",
                                                           "data:image/png", "data:image/webp"};
  for (std::string_view img : kImages) {
    if (u.starts_with(img) && u.size() > img.size() && (u[img.size()] == ';' || u[img.size()] == ','))
      return false;
  }
  return true;
}

bool is_html_format(std::string_view f) {
  std::string l = folded(f, false);
  return l == "html" || l == "html4" || l == "html5";
}

// A style is kept only when nothing in it could run or bind script. Comments and escapes let
// a word such as expression( be spelled in pieces no simple search can join, so a style holding
// either is not kept at all; behavior: and -moz-binding attach script to an element.
bool unsafe_style(std::string_view value) {
  if (value.find('\\') != std::string_view::npos || value.find("/*") != std::string_view::npos) return true;
  std::string v = folded(value, true);
  for (std::string_view word : {"expression(", "behavior:", "-moz-binding"})
    if (v.find(word) != std::string::npos) return true;
  for (std::size_t p = v.find("url("); p != std::string::npos; p = v.find("url(", p + 4)) {
    std::size_t q = p + 4;
    while (q < v.size() && (v[q] == '"' || v[q] == '\'')) ++q;
    if (starts_with_script_scheme(std::string_view(v).substr(q))) return true;
  }
  return false;
}

// Attributes whose value is a list of URLs (each maybe followed by a descriptor), separated by
// commas or blanks.
bool is_url_list_attribute(std::string_view key) {
  return key == "srcset" || key == "imagesrcset" || key == "ping" || key == "data-srcset";
}

bool any_script_url_in_list(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ',' || static_cast<unsigned char>(value[i]) <= 0x20)) ++i;
    std::size_t start = i;
    while (i < value.size() && value[i] != ',' && static_cast<unsigned char>(value[i]) > 0x20) ++i;
    if (i > start && is_script_url(value.substr(start, i - start))) return true;
  }
  return false;
}

// A value that could load script where the writer puts it: a script URL in any attribute (a
// browser, or reveal.js moving data-src and data-background-* into place, reads many as URLs),
// any of the URLs of a list, and srcdoc, which is a whole page of markup.
bool scripted_value(std::string_view key, std::string_view value) {
  if (key == "srcdoc") return !value.empty();
  if (is_url_list_attribute(key)) return any_script_url_in_list(value);
  return is_script_url(value);
}

void attr(ast::Attr& a) {
  std::erase_if(a.attrs, [](const std::pair<ast::Text, ast::Text>& kv) {
    std::string key = folded(kv.first, false);
    return key.starts_with("on") || (key == "style" && unsafe_style(kv.second));
  });
  for (auto& [k, v] : a.attrs)
    if (scripted_value(folded(k, false), v)) v.clear();
}

template <class AttrBox>
void boxed_attr(AttrBox& a) {
  if (!a.is_default() && !a->attrs.empty()) attr(a.mut());
}

void target(ast::Box<ast::Target>& t) {
  if (!t.is_default() && is_script_url(t->url)) t.mut().url.clear();
}

// Links and images keep their attributes and target in one part: touch it only when it
// needs a change, so untouched nodes stay as they are.
template <class LinkLike>
void link_parts(LinkLike& x) {
  const LinkLike& view = x;
  if (!view.attr().attrs.empty()) attr(x.attr());
  if (is_script_url(view.target().url)) x.target().url.clear();
}

void code_attr(ast::Code& x) {
  const ast::Code& view = x;
  if (!view.attr().attrs.empty()) attr(x.attr());
}

void blocks(ast::Blocks& bs);
void inlines(ast::Inlines& is);

void nested_blocks(ast::Blocks& bs) {
  brenk_base::stack::grow([&] { blocks(bs); });
}
void nested_inlines(ast::Inlines& is) {
  brenk_base::stack::grow([&] { inlines(is); });
}

void rows(std::vector<ast::Row>& rs) {
  for (auto& r : rs) {
    boxed_attr(r.attr);
    for (auto& c : r.cells) {
      boxed_attr(c.attr);
      nested_blocks(c.content);
    }
  }
}

void caption(ast::Caption& c) {
  if (c.short_caption) nested_inlines(*c.short_caption);
  nested_blocks(c.long_caption);
}

void blocks(ast::Blocks& bs) {
  erase_if(bs, [](const ast::Block& b) {
    const auto* raw = b.get_if<ast::RawBlock>();
    return raw && is_html_format(raw->format());
  });
  for (auto& b : bs) {
    std::visit(ast::overloaded{
                   [&](ast::Plain& x) { inlines(x.content); },
                   [&](ast::Para& x) { inlines(x.content); },
                   [&](ast::LineBlock& x) {
                     for (auto& line : x.lines) inlines(line);
                   },
                   [&](ast::CodeBlock& x) { boxed_attr(x.attr); },
                   [&](ast::RawBlock&) {},
                   [&](ast::BlockQuote& x) { nested_blocks(x.content); },
                   [&](ast::OrderedList& x) {
                     for (auto& item : x.items) nested_blocks(item);
                   },
                   [&](ast::BulletList& x) {
                     for (auto& item : x.items) nested_blocks(item);
                   },
                   [&](ast::DefinitionList& x) {
                     for (auto& item : x.items) {
                       nested_inlines(item.term);
                       for (auto& d : item.definitions) nested_blocks(d);
                     }
                   },
                   [&](ast::Header& x) {
                     boxed_attr(x.attr);
                     inlines(x.content);
                   },
                   [&](ast::HorizontalRule&) {},
                   [&](ast::TableBlock& x) {
                     if (x.table.is_default()) return;
                     auto& t = x.table.mut();
                     attr(t.attr);
                     caption(t.caption);
                     attr(t.head.attr);
                     rows(t.head.rows);
                     for (auto& body : t.bodies) {
                       attr(body.attr);
                       rows(body.head);
                       rows(body.body);
                     }
                     attr(t.foot.attr);
                     rows(t.foot.rows);
                   },
                   [&](ast::Figure& x) {
                     boxed_attr(x.attr);
                     if (!x.caption.is_default()) caption(x.caption.mut());
                     nested_blocks(x.content);
                   },
                   [&](ast::Div& x) {
                     boxed_attr(x.attr);
                     nested_blocks(x.content);
                   },
               },
               b.v);
  }
}

void inlines(ast::Inlines& is) {
  erase_if(is, [](const ast::Inline& i) {
    const auto* raw = i.get_if<ast::RawInline>();
    return raw && is_html_format(raw->format());
  });
  for (auto& i : is) {
    std::visit(ast::overloaded{
                   [&](ast::Link& x) {
                     link_parts(x);
                     nested_inlines(x.content);
                   },
                   [&](ast::Image& x) {
                     link_parts(x);
                     nested_inlines(x.content);
                   },
                   [&](ast::Code& x) { code_attr(x); },
                   [&](ast::Span& x) {
                     boxed_attr(x.attr);
                     nested_inlines(x.content);
                   },
                   [&](ast::Note& x) { nested_blocks(x.content); },
                   [&](ast::Cite& x) {
                     for (auto& c : x.citations()) {
                       nested_inlines(c.prefix);
                       nested_inlines(c.suffix);
                     }
                     nested_inlines(x.content);
                   },
                   [&](auto& x) {
                     if constexpr (requires { x.content; }) nested_inlines(x.content);
                   },
               },
               i.v);
  }
}

void meta(ast::MetaValue& m) {
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
                   [&](ast::MetaMap& x) {
                     for (auto& [k, v] : x) meta(v);
                   },
                   [&](ast::MetaList& x) {
                     for (auto& v : x) meta(v);
                   },
                   [&](ast::Inlines& x) { inlines(x); },
                   [&](ast::Blocks& x) { blocks(x); },
                   [&](auto&) {},
               },
               m.v);
  });
}

// The plain text a metadata value shows in an attribute: a string, the text of inlines, or the
// paragraphs of blocks one after the other.
std::string meta_plain_text(const ast::MetaValue& m) {
  if (const auto* s = m.string_value()) return std::string(*s);
  if (const auto* in = m.inlines()) return ast::to_plain_text(*in);
  std::string out;
  if (const auto* bs = m.blocks()) {
    for (const auto& b : *bs) {
      const ast::Inlines* in = nullptr;
      if (const auto* p = b.get_if<ast::Plain>()) in = &p->content;
      if (const auto* p = b.get_if<ast::Para>()) in = &p->content;
      if (!in) continue;
      if (!out.empty()) out.push_back(' ');
      ast::push_plain_text(*in, out);
    }
  }
  return out;
}

// Metadata that the page templates turn into script or style: style sheet links ("css"), the
// math scripts and their sources, and the highlighting style sheet. The caller's options set
// these where they are wanted; a document of its own may not, and its style sheets may not
// name a script URL.
void page_metadata(ast::MetaMap& meta) {
  for (std::string_view key : {"highlighting-css", "katex", "katexurl", "mathjax", "mathjaxurl"})
    meta.erase(ast::Text(key));
  auto css = meta.find(ast::Text("css"));
  if (css == meta.end()) return;
  if (auto* list = std::get_if<ast::MetaValue::kList>(&css->second.v)) {
    erase_if(*list, [](const ast::MetaValue& item) { return is_script_url(meta_plain_text(item)); });
  } else if (is_script_url(meta_plain_text(css->second))) {
    meta.erase(css);
  }
}

}  // namespace safe_detail

bool is_script_url(std::string_view url) {
  std::size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  return safe_detail::starts_with_script_scheme(safe_detail::folded(url.substr(i), false));
}

void make_safe(ast::Document& doc) {
  safe_detail::blocks(doc.blocks);
  safe_detail::page_metadata(doc.meta);
  for (auto& [k, v] : doc.meta) safe_detail::meta(v);
}

}  // namespace brenk::safe_html
