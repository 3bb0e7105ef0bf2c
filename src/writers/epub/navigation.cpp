// toc.ncx and nav.xhtml from the section divisions.
#include "writers/epub/navigation.hpp"

#include <charconv>

#include "core/container/xml.hpp"
#include "base/stack/segment.hpp"
#include "writers/epub/pages.hpp"
#include "writers/html/html.hpp"

namespace brenk_writers::epub::navigation {

namespace ast = brenk_ast::ast;
namespace xml = brenk_core::container::xml;
using xml::Element;

namespace navigation_detail {

// Reads the level from the first class made of "level", an optional plus sign and digits up to its
// end: "level2" gives 2 and "level+3" gives 3. Classes such as "level", "level2x" or one whose
// number overflows 32 bits are passed over and the next class is tried. Without a usable class the
// level is 1.
std::uint32_t division_level(const std::vector<std::string>& classes) {
  for (const auto& c : classes) {
    if (!c.starts_with("level")) continue;
    std::string_view rest = std::string_view(c).substr(5);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') continue;
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    // from_chars stops at the first non-digit without reporting an error, so the end pointer has
    // to be checked as well; that check turns "level2x" away.
    if (ec == std::errc() && p == rest.data() + rest.size()) return v;
  }
  return 1;
}

// Looks only at divs that stand directly in `blocks`: a section inside a plain div is not found,
// and a section whose level exceeds `depth` is dropped with everything in it. `nesting` counts the
// entries above this list, not heading levels. Levels may repeat from one division to the next
// inside it, so `depth` alone would not bound the recursion.
void collect_into(const ast::Blocks& blocks, std::uint32_t depth, std::vector<TocEntry>& out,
                  std::uint32_t nesting) {
  if (nesting >= kMaxTocDepth) return;
  brenk_base::stack::grow([&] {
    for (const auto& b : blocks) {
      const auto* div = b.get_if<ast::Div>();
      if (!div) continue;
      const ast::Attr& a = *div->attr;
      bool section = false;
      for (const auto& c : a.classes)
        if (c == "section") section = true;
      if (!section || division_level(a.classes) > depth) continue;
      TocEntry e;
      e.id = a.id;
      // The label is the first header directly inside the division. A section without one keeps an
      // empty label, which render_list shows as UNTITLED.
      for (const auto& child : div->content) {
        if (const auto* h = child.get_if<ast::Header>()) {
          e.label = h->content;
          break;
        }
      }
      // The children are filled in while `e` is still a local, because the next line moves it into
      // `out`.
      collect_into(div->content, depth, e.children, nesting + 1);
      out.push_back(std::move(e));
    }
  });
}

// Returns a reference to either the argument or the static string, so the argument must outlive
// the use of the result.
const std::string& or_untitled(const std::string& t) {
  static const std::string kUntitled = "UNTITLED";
  return t.empty() ? kUntitled : t;
}

// A navPoint as the pretty rendering of its element tree lays it out at `depth`, written
// straight onto `out`: a book has one per heading, and building the tree cost more than
// writing them.
void open_nav_point(std::string& out, std::size_t depth, std::size_t& counter, std::string_view src,
                    std::string_view label) {
  out.append(2 * depth, ' ');
  out += "<navPoint id=\"navPoint-";
  // The counter is shared by the whole map, so ids stay unique across nesting levels and follow
  // the order in which the points are opened.
  out += std::to_string(counter++);
  out += "\">\n";
  out.append(2 * depth + 2, ' ');
  out += "<navLabel>\n";
  out.append(2 * depth + 4, ' ');
  out += "<text>";
  // Label and address arrive as plain text and are escaped here, since toc_ncx inserts the
  // finished map as raw markup.
  xml::escape_text_into(out, label);
  out += "</text>\n";
  out.append(2 * depth + 2, ' ');
  out += "</navLabel>\n";
  out.append(2 * depth + 2, ' ');
  out += "<content src=\"";
  xml::escape_attribute_into(out, src);
  out += "\" />\n";
}

// Must be called with the same `depth` as the matching open_nav_point; the child points are
// written between the two calls.
void close_nav_point(std::string& out, std::size_t depth) {
  out.append(2 * depth, ' ');
  out += "</navPoint>\n";
}

void entry_nav_point_into(std::string& out, std::size_t depth, const TocEntry& e, std::size_t& counter) {
  brenk_base::stack::grow([&] {
    // Reads the file name that place() filled in, so place() has to run before the entries are
    // rendered. An entry in "ch1.xhtml" with id "intro" gives "text/ch1.xhtml#intro".
    std::string src = "text/" + e.file + "#" + e.id;
    open_nav_point(out, depth, counter, src, ast::to_plain_text(e.label));
    for (const auto& c : e.children) entry_nav_point_into(out, depth + 1, c, counter);
    close_nav_point(out, depth);
  });
}

void render_list(const std::vector<TocEntry>& entries, bool v3, std::size_t& counter, std::string& out) {
  // Returning before anything is written keeps an empty ol out of entries without children, and
  // leaves `out` empty at the top level, which nav_xhtml tests for.
  if (entries.empty()) return;
  brenk_base::stack::grow([&] {
    out += "<ol class=\"toc\">";
    for (const auto& e : entries) {
      // The number is taken before the recursion moves the shared counter on. An entry with two
      // children gets 1, its children 2 and 3, and the next sibling 4.
      std::size_t n = ++counter;
      std::string label = html::render_epub_inlines(nav_label_inlines(e.label), v3);
      if (label.empty()) label = "UNTITLED";
      out += "<li id=\"toc-li-";
      out += std::to_string(n);
      out += "\"><a href=\"text/";
      out += xml::escape_attribute(e.file + "#" + e.id);
      out += "\">";
      // The label is already rendered markup and goes in as it is; escaping it again would show
      // its tags as text.
      out += label;
      out += "</a>";
      render_list(e.children, v3, counter, out);
      out += "</li>";
    }
    out += "</ol>";
  });
}

// Rebuilds the inlines rather than copying them, so that notes, raw markup, links and ids are
// removed at every depth of the containers it knows. The results are appended to `out`, which lets
// the content of a link or an image be spliced in where the element stood.
void label_into(const ast::Inlines& in, ast::Inlines& out) {
  brenk_base::stack::grow([&] {
    bool after_number = false;
    for (const auto& il : in) {
      // The flag lives for one inline only: it is read and cleared at the start of each round, so
      // only a space directly after the section number is affected.
      bool was_number = after_number;
      after_number = false;
      // Notes, raw markup and ids stay in the chapter: a label repeats no id and opens no link.
      if (il.is<ast::Note>() || il.is<ast::RawInline>()) continue;
      if (const auto* code = il.get_if<ast::Code>()) {
        // The code text is kept, but its attributes are replaced by empty ones, which drops an id
        // along with the classes.
        out.emplace_back(ast::Code(ast::Attr{}, code->text()));
        continue;
      }
      // A picture's address is relative to the chapter, not to the navigation document.
      if (const auto* image = il.get_if<ast::Image>()) {
        label_into(image->content, out);
        continue;
      }
      if (const auto* link = il.get_if<ast::Link>()) {
        label_into(link->content, out);
        continue;
      }
      if (const auto* span = il.get_if<ast::Span>()) {
        ast::Span copy;
        ast::Attr a = *span->attr;
        // Only the id goes; the other classes and attributes of the span stay on the copy.
        a.id.clear();
        for (auto& c : a.classes) {
          if (c == "header-section-number") {
            c = "section-header-number";
            after_number = true;
          }
        }
        copy.attr = std::move(a);
        label_into(span->content, copy.content);
        out.emplace_back(std::move(copy));
        continue;
      }
      // Ties the number to the title: a number span "1.2", a space and "Scope" come out with a
      // no-break space between "1.2" and "Scope", while later spaces stay ordinary.
      if (il.is<ast::Space>() && was_number) {
        out.emplace_back(ast::Str{"\u00A0"});
        continue;
      }
      bool done = std::visit(ast::overloaded{
                                 [&](const ast::Quoted& x) {
                                   ast::Quoted q;
                                   q.quote_type = x.quote_type;
                                   label_into(x.content, q.content);
                                   out.emplace_back(std::move(q));
                                   return true;
                                 },
                                 [&]<class T>(const T& x) -> bool {
                                   // These types hold nothing but `content`, so a fresh object
                                   // with filtered content is a full copy. Any type not handled
                                   // here or above returns false and is copied whole below,
                                   // including whatever is nested in it; a new inline container
                                   // therefore needs its own case.
                                   if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                                                 std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                                                 std::is_same_v<T, ast::Superscript> ||
                                                 std::is_same_v<T, ast::Subscript> || std::is_same_v<T, ast::SmallCaps>) {
                                     T copy;
                                     label_into(x.content, copy.content);
                                     out.emplace_back(std::move(copy));
                                     return true;
                                   } else {
                                     return false;
                                   }
                                 },
                             },
                             il.v);
      if (!done) out.push_back(il);
    }
  });
}

}  // namespace navigation_detail

using namespace navigation_detail;

ast::Inlines nav_label_inlines(const ast::Inlines& inlines) {
  ast::Inlines out;
  label_into(inlines, out);
  return out;
}

// Starts at nesting 0, so the check in collect_into lets through exactly kMaxTocDepth levels of
// entries.
std::vector<TocEntry> collect(const ast::Blocks& blocks, std::uint32_t depth) {
  std::vector<TocEntry> out;
  collect_into(blocks, depth, out, 0);
  return out;
}

void place(std::vector<TocEntry>& entries, const media::IdMap& map) {
  // Entries nest at most kMaxTocDepth deep.
  for (TocEntry& e : entries) {
    auto it = map.find(e.id);
    if (it != map.end()) e.file = it->second;
    place(e.children, map);
  }
}

std::string toc_ncx(const metadata::BookMeta& package_meta, const metadata::BookMeta& doc_meta,
                    const std::vector<TocEntry>& entries, const std::optional<std::string>& cover_id) {
  Element root("ncx");
  root.attr("version", "2005-1").attr("xmlns", "http://www.daisy.org/z3986/2005/ncx/");
  Element head("head");
  auto meta = [&](std::string_view name, std::string_view content) {
    head.push(Element("meta").attr("name", name).attr("content", content));
  };
  // Needs at least one identifier in `package_meta`, as front() on an empty list is undefined. It
  // is the same first identifier that content_opf labels "epub-id-1", so the two documents name
  // the book alike.
  meta("dtb:uid", package_meta.identifiers.front().text);
  meta("dtb:depth", "1");
  meta("dtb:totalPageCount", "0");
  meta("dtb:maxPageNumber", "0");
  if (cover_id) meta("cover", *cover_id);
  root.push(std::move(head));
  // The document title comes from the package metadata, whereas the title page's point below uses
  // the title in `doc_meta`; the two may differ.
  root.push(Element("docTitle").child(Element("text").text(or_untitled(package_meta.title_text))));
  // The navMap, at depth 1 in the root, goes in as markup laid out as its tree would be.
  std::string map = "<navMap>\n";
  std::size_t counter = 0;
  // The title page takes navPoint-0, so the first heading becomes navPoint-1. Depth 2 indents the
  // points by four spaces, one step inside the navMap.
  open_nav_point(map, 2, counter, "text/title_page.xhtml", doc_meta.title_text);
  close_nav_point(map, 2);
  for (const auto& e : entries) entry_nav_point_into(map, 2, e, counter);
  map += "  </navMap>";
  root.child(xml::Node(xml::Raw{std::move(map)}));
  return root.render_document_pretty();
}

std::string nav_xhtml(EpubVersion version, const metadata::BookMeta& package_meta,
                      const metadata::BookMeta& doc_meta, const std::vector<TocEntry>& entries, bool has_cover,
                      bool toc_wanted, const std::vector<std::string>& stylesheets,
                      const std::optional<std::string>& fallback_title) {
  const bool v3 = version == EpubVersion::Epub3;
  // Escaped once here, because the title is pasted into markup twice: in the heading and in the
  // fallback list.
  std::string title = xml::escape_text(or_untitled(package_meta.title_text));
  std::string list;
  std::size_t counter = 0;
  render_list(entries, v3, counter, list);
  // With no entries the list still gets one item, linking to the title page, so the toc is not
  // left without a list. Its id matches the first number render_list would have given.
  if (list.empty())
    list = "<ol class=\"toc\"><li id=\"toc-li-1\"><a href=\"text/title_page.xhtml\">" + title + "</a></li></ol>";
  std::string heading = "<h1 id=\"toc-title\">" + title + "</h1>";
  std::string body;
  if (v3) {
    body = "<nav epub:type=\"toc\" role=\"doc-toc\" id=\"toc\">" + heading + list + "</nav>\n";
    body += "<nav epub:type=\"landmarks\" id=\"landmarks\" hidden=\"hidden\">\n  <ol>\n";
    auto item = [&](std::string_view anchor) {
      body += "    <li>\n      ";
      body += anchor;
      body += "\n    </li>\n";
    };
    item("<a href=\"text/title_page.xhtml\" epub:type=\"titlepage\">Title Page</a>");
    if (has_cover) item("<a href=\"text/cover.xhtml\" epub:type=\"cover\">Cover</a>");
    // `toc_wanted` decides only whether the landmarks mention the toc; the toc itself is written
    // either way.
    if (toc_wanted) item("<a href=\"#toc\" epub:type=\"toc\">Table of Contents</a>");
    body += "  </ol>\n</nav>";
  } else {
    body = "<div id=\"toc\">" + heading + list + "</div>";
  }
  std::string page_title;
  // The document's own title wins, then the fallback title unless it is "-", then UNTITLED. It is
  // passed on unescaped because xhtml_page escapes it.
  if (!doc_meta.title_text.empty()) page_title = doc_meta.title_text;
  else if (fallback_title && *fallback_title != "-") page_title = *fallback_title;
  else page_title = "UNTITLED";
  // The empty prefix makes the stylesheet links start at "styles/", in line with the "text/" links
  // above, which are also relative to this page's own folder.
  return pages::xhtml_page(version, package_meta.language, page_title, "", pages::PageKind::FrontMatter,
                           stylesheets, "", body);
}

}  // namespace brenk_writers::epub::navigation
