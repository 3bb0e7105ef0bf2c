// Inline conversion: the element table, code text, quotations, links, equations, cross references.
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "base/stack/segment.hpp"
#include "readers/docbook/converter.hpp"
#include "readers/mathml/mathml.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::docbook {

namespace {

// Converts DocBook inline content into ast::Inlines. inlines() walks a node list, sends text to
// push_text() or push_verbatim() and elements to inline_(), then normalizes the whole run once.
// inline_() chooses by local name and appends to the caller's run, calling back into inlines() for
// nested content and into fields() for records. The quote depth and the verbatim flag are passed
// down through these calls, while cross_reference() depends on the ids index having been filled
// beforehand.
constexpr std::array<std::string_view, 18> kCode{
    "classname", "code",      "command",  "computeroutput", "constant",   "envar",
    "filename",  "function",  "literal",  "markup",         "option",     "parameter",
    "prompt",    "symbol",    "systemitem", "type",         "userinput",  "varname"};
// binary_search needs sorted input, so a name added out of order stops the build instead of being
// missed at run time.
static_assert(std::is_sorted(kCode.begin(), kCode.end()));

// Cross-reference targets whose own title becomes the link text; the names must match exactly.
constexpr std::array<std::string_view, 11> kTitled{
    "book", "chapter", "figure", "part", "sect1", "sect2", "sect3", "sect4", "sect5", "section", "table"};
static_assert(std::is_sorted(kTitled.begin(), kTitled.end()));

// Text split at Unicode white space, pieces joined with single spaces.
std::string squeeze(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  // White space is only remembered here and written before the next visible character. Leading and
  // trailing runs therefore vanish: "  a  b " becomes "a b".
  bool pending = false;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t n = 1;
    char32_t c = brenk_base::utf8::decode_at(t, i, &n);
    // Guarantees progress; with a length of 0 the loop would never end.
    if (n == 0) n = 1;
    if (brenk_base::utf8::is_white_space(c)) {
      pending = true;
    } else {
      if (pending && !out.empty()) out += ' ';
      pending = false;
      out.append(t.substr(i, n));
    }
    i += n;
  }
  return out;
}

// Takes just the text nodes at this level and leaves out the text of child elements. A title of
// "Using ", a code element and " now" contributes "Using " and " now" without the code.
ast::Inlines direct_text(Nodes nodes) {
  std::string s;
  for (const Node& n : nodes)
    if (const std::string_view* t = n.text_node()) s += *t;
  ast::Inlines run;
  push_text(s, run);
  return normalize(std::move(run));
}

void append(ast::Inlines& run, ast::Inlines more) {
  for (ast::Inline& i : more) run.push_back(std::move(i));
}

}  // namespace

// The first math or mathphrase child in document order decides. With neither, the result is
// nullopt and the caller chooses what to do.
std::optional<std::string> math_source(Nodes nodes) {
  for (const Node& n : nodes) {
    const Element* e = n.element();
    if (!e) continue;
    if (e->local() == "math") return mathml::to_tex(*e);
    if (e->local() == "mathphrase") return e->text();
  }
  return std::nullopt;
}

// The depth counts enclosing quotations and selects the quote marks. Normalizing waits until the
// end so that it also covers the joins between text and converted elements.
ast::Inlines Converter::inlines(Nodes nodes, unsigned depth, bool verbatim) const {
  ast::Inlines run;
  for (const Node& n : nodes) {
    if (const std::string_view* t = n.text_node()) {
      if (verbatim) push_verbatim(*t, run);
      else push_text(*t, run);
    } else {
      inline_(*n.element(), depth, verbatim, run);
    }
  }
  return normalize(std::move(run));
}

ast::Inlines Converter::inlines_trimmed(Nodes nodes, unsigned depth,
                                        bool verbatim) const {
  return trim(inlines(nodes, depth, verbatim));
}

// Picks link text in a fixed order: the text of the endterm target, the xreflabel of the linkend
// target, then that target's title. An endterm that is not in the index falls through to linkend.
ast::Inlines Converter::cross_reference(const Element& e) const {
  if (auto end = e.attr("endterm")) {
    auto it = ids.find(*end);
    if (it != ids.end()) return direct_text(it->second->children);
  }
  std::string link(e.attr("linkend").value_or(std::string_view()));
  auto it = ids.find(link);
  // An unknown id still yields visible text, so the link does not disappear.
  if (it == ids.end()) return ast::Inlines{ast::Str{"???"}};
  const Element& target = *it->second;
  // An empty xreflabel counts as absent and the search goes on.
  if (auto label = target.attr("xreflabel"); label && !label->empty()) {
    ast::Inlines run;
    push_text(*label, run);
    return normalize(std::move(run));
  }
  std::string_view name = target.local();
  if (std::binary_search(kTitled.begin(), kTitled.end(), name)) {
    if (const Element* t = section_title_of(target)) return direct_text(t->children);
    return ast::Inlines{ast::Str{"???"}};
  }
  // Targets outside kTitled get a placeholder made from the element name: a link to a para reads
  // "para_title".
  return ast::Inlines{ast::Str{std::string(name) + "_title"}};
}

namespace {

// Elements whose children are fields of one record: written side by side without text between
// them (<firstname>Rob</firstname><surname>Pike</surname>), they still read as separate words.
bool is_record(std::string_view name) {
  return name == "personname" || name == "author" || name == "editor" || name == "othercredit" ||
         name == "authorgroup" || name == "copyright" || name == "biblioset" || name == "bibliomset" ||
         name == "publisher" || name == "address" || name == "affiliation";
}

// An empty run counts as ending in a break, so the first field gets no space before it.
bool ends_in_break(const ast::Inlines& run) {
  if (run.empty()) return true;
  const ast::Inline& last = run.back();
  return last.is<ast::Space>() || last.is<ast::SoftBreak>() || last.is<ast::LineBreak>();
}

}  // namespace

void Converter::fields(const Element& e, unsigned depth, bool titles, ast::Inlines& run) const {
  for (const Node& n : e.children) {
    if (const std::string_view* t = n.text_node()) {
      push_text(*t, run);
      continue;
    }
    const Element& c = *n.element();
    std::string_view name = c.local();
    // Each field is built in its own list, so that its emptiness and its first inline can be
    // checked before it joins the run.
    ast::Inlines field;
    // inline_() yields nothing for title and subtitle, so they have to be read through inlines()
    // when they are wanted.
    if (titles && (name == "title" || name == "subtitle")) field = inlines(c.children, depth, false);
    else inline_(c, depth, false, field);
    // Skipping here, before the separator is added, keeps an empty field from leaving a stray
    // space.
    if (field.empty()) continue;
    // "Rob" and "Pike" side by side become Rob, Space, Pike. If the source already has white space
    // at the join, none is added.
    if (!ends_in_break(run) && !field.front().is<ast::Space>() && !field.front().is<ast::SoftBreak>())
      run.push_back(ast::Space{});
    for (ast::Inline& i : field) run.push_back(std::move(i));
  }
}

// Appends to run without normalizing it, which is left to the caller. An element may add nothing,
// one inline or several.
void Converter::inline_(const Element& e, unsigned depth, bool verbatim, ast::Inlines& run) const {
  brenk_base::stack::grow([&] {
    std::string_view name = e.local();
    // The argument d counts only when useDepth is true; otherwise the current depth is used.
    auto content = [&](unsigned d = 0, bool useDepth = false) {
      return inlines(e.children, useDepth ? d : depth, verbatim);
    };
    // These names produce no inline output, so a title met in running content is dropped here.
    if (name == "info" || name == "title" || name == "subtitle" || name == "titleabbrev" ||
        name == "index")
      return;
    if (std::binary_search(kCode.begin(), kCode.end(), name)) {
      std::string t = e.text();
      // Code holds a plain string, so markup inside it is reduced to text. White space is
      // collapsed unless the context is verbatim.
      run.push_back(ast::Code(attr_of(e), verbatim ? std::move(t) : squeeze(t)));
    } else if (name == "varargs") {
      run.push_back(ast::Code(attr_of(e), "(...)"));
    } else if (name == "citerefentry") {
      run.push_back(ast::Code(classed(attr_of(e), "citerefentry"), manual_page(e)));
    } else if (name == "emphasis") {
      auto role = e.attr("role");
      ast::Inlines c = content();
      // The role is tested for presence before it is read; a missing or unlisted role gives plain
      // Emph.
      if (role && (*role == "bold" || *role == "strong")) run.push_back(ast::Strong{std::move(c)});
      else if (role && *role == "underline") run.push_back(ast::Underline{std::move(c)});
      else if (role && *role == "strikethrough") run.push_back(ast::Strikeout{std::move(c)});
      else run.push_back(ast::Emph{std::move(c)});
    } else if (name == "foreignphrase" || name == "wordasword") {
      run.push_back(ast::Emph{content()});
    } else if (name == "superscript") {
      run.push_back(ast::Superscript{content()});
    } else if (name == "subscript") {
      run.push_back(ast::Subscript{content()});
    } else if (name == "replaceable" || name == "optional") {
      bool r = name == "replaceable";
      run.push_back(ast::Str{r ? "<" : "["});
      append(run, content());
      run.push_back(ast::Str{r ? ">" : "]"});
    } else if (name == "quote") {
      // The depth stops at the maximum instead of wrapping to 0. Even depths take double quotes
      // and odd ones single, so a quote within a quote alternates.
      unsigned next = depth == std::numeric_limits<unsigned>::max() ? depth : depth + 1;
      ast::Inlines q;
      q.push_back(ast::Quoted{depth % 2 == 0 ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote,
                              content(next, true)});
      // Quoted is built from a type and content alone, so the element's attributes go to
      // wrap_inlines() instead.
      append(run, wrap_inlines(attr_of(e).attrs, std::move(q)));
    } else if (name == "phrase") {
      ast::Attr a = attr_of(e);
      if (auto role = e.attr("role")) a.classes.emplace_back(*role);
      // A phrase with no attributes or role adds its content directly, without an empty Span
      // around it.
      if (a.empty()) append(run, content());
      else run.push_back(ast::Span{std::move(a), content()});
    } else if (name == "anchor") {
      run.push_back(ast::Span{attr_of(e), {}});
    } else if (name == "indexterm") {
      ast::Attr a = attr_of(e);
      a.classes.push_back("indexterm");
      if (auto role = e.attr("role")) a.classes.emplace_back(*role);
      // The terms become attributes of a Span with no content, so they do not show up in the
      // running text. A primary of "cats" is stored as primary=cats.
      for (std::string_view part : {"primary", "secondary", "tertiary", "see", "seealso"})
        if (const Element* c = e.child(part)) a.attrs.emplace_back(std::string(part), c->text());
      for (std::string_view key : {"significance", "startref", "scope", "class"})
        if (auto v = e.attr(key)) a.attrs.emplace_back(std::string(key), *v);
      run.push_back(ast::Span{std::move(a), {}});
    } else if (name == "menuchoice" || name == "keycombo") {
      ast::Attr a = attr_of(e);
      a.classes.push_back(std::string(name));
      bool menu = name == "menuchoice";
      ast::Inlines r;
      for (const Node& n : e.children) {
        const Element* c = n.element();
        // A shortcut is skipped before the separator is added, so it leaves no extra one. Text
        // between the children is ignored too.
        if (!c || c->local() == "shortcut") continue;
        // Separators go only between items: File and Save give "File > Save", Ctrl and C give
        // "Ctrl+C".
        if (!r.empty()) {
          if (menu) {
            r.push_back(ast::Space{});
            r.push_back(ast::Str{">"});
            r.push_back(ast::Space{});
          } else {
            r.push_back(ast::Str{"+"});
          }
        }
        inline_(*c, depth, verbatim, r);
      }
      run.push_back(ast::Span{std::move(a), normalize(std::move(r))});
    } else if (is_record(name)) {
      fields(e, depth, false, run);
    } else if (name == "footnote") {
      // The note body starts from a fresh Context, so neither the surrounding section level nor
      // the quote depth reaches into it.
      run.push_back(ast::Note{blocks(e.children, Context{})});
    } else if (name == "inlineequation") {
      // Without a math source nothing is added to the run.
      if (auto src = math_source(e.children))
        run.push_back(ast::Math(ast::MathType::InlineMath, std::move(*src)));
    } else if (name == "equation" || name == "informalequation") {
      append(run, display_math(e.children));
    } else if (name == "inlinemediaobject" || name == "mediaobject") {
      run.push_back(image(e));
    } else if (name == "uri" || name == "ulink" || name == "email" || name == "link" || name == "xref") {
      ast::Attr a = attr_of(e);
      std::string url;
      ast::Inlines text;
      if (name == "uri") {
        url = e.text();
        text = content();
      } else if (name == "ulink") {
        url = e.attr("url").value_or(std::string_view());
        text = content();
      } else if (name == "email") {
        url = "mailto:" + e.text();
        text = content();
      } else if (name == "link") {
        // An href takes precedence over linkend, which becomes a fragment: linkend "intro" gives
        // "#intro".
        if (auto href = e.attr("href")) url = *href;
        else url = "#" + std::string(e.attr("linkend").value_or(std::string_view()));
        if (auto role = e.attr("role")) a.classes.emplace_back(*role);
        text = content();
        // A link with no content shows its own target, so there is still something to click.
        if (text.empty()) text.push_back(ast::Str{url});
      } else {
        url = "#" + std::string(e.attr("linkend").value_or(std::string_view()));
        text = cross_reference(e);
      }
      run.push_back(ast::Link(std::move(a), std::move(text), ast::Target{std::move(url), {}}));
    } else {
      // Any other element is transparent: its children join the caller's run as if its tags were
      // not there, so unknown markup loses its meaning but not its text.
      for (const Node& n : e.children) {
        if (const std::string_view* t = n.text_node()) {
          if (verbatim) push_verbatim(*t, run);
          else push_text(*t, run);
        } else {
          inline_(*n.element(), depth, verbatim, run);
        }
      }
    }
  });
}

}  // namespace brenk_readers::docbook
