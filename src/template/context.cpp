// Building the template context of a standalone document.
#include "template/context.hpp"

#include "ast/codec/ser.hpp"
#include "core/sections.hpp"
#include "base/stack/segment.hpp"
#include "highlight/theme_output.hpp"

namespace brenk_template::standalone {

namespace ast = brenk_ast::ast;
using brenk_core::Writer;
using brenk_core::WriterOptions;

namespace context_detail {

// MathJax 3 with every TeX extension, rendering to HTML and CSS.
constexpr std::string_view kDefaultMathJaxUrl = "https://cdn.jsdelivr.net/npm/mathjax@3/es5/tex-chtml-full.js";
// The KaTeX distribution directory: katex.min.js, katex.min.css and contrib/auto-render.min.js.
constexpr std::string_view kDefaultKatexUrl = "https://cdn.jsdelivr.net/npm/katex@0.16/dist/";

// Wraps a whole string in a single Str, so string metadata can take the same rendering path as
// parsed inlines. Nothing is split at spaces: "A B" stays one node. An empty string still gives a
// list holding one empty Str, which plain_meta replaces with an empty list.
ast::Inlines one_str(const std::string& s) {
  ast::Inlines in;
  in.push_back(ast::Str{s});
  return in;
}

// The inlines of blocks that are exactly one Plain or Para.
const ast::Inlines* single_paragraph(const ast::Blocks& blocks) {
  // Null covers no blocks, several blocks, and one block of another kind; the callers then treat
  // the value as having no inline form. The pointer refers into `blocks`, so it must not outlive
  // that container or a change to it.
  if (blocks.size() != 1) return nullptr;
  if (auto* p = blocks[0].get_if<ast::Plain>()) return &p->content;
  if (auto* p = blocks[0].get_if<ast::Para>()) return &p->content;
  return nullptr;
}

// Text that rendered to nothing stays empty instead of turning into bare line feeds: with the
// suffix "\n\n", "a" becomes "a\n\n" but "" stays "".
std::string with_suffix(std::string text, const std::string& suffix) {
  if (!text.empty()) text += suffix;
  return text;
}

// Two forms of one metadata value: callers test `text` to learn whether there is anything to show
// and hand `inlines` to the writer. Inside this namespace the name hides nothing of the syntax
// tree, whose node is always written ast::Plain.
struct Plain {
  std::string text;
  ast::Inlines inlines;
};

// Strings, inlines and blocks made of exactly one paragraph have a plain form. A boolean, a list,
// a map or any other blocks fall through to an empty result, which callers cannot tell from a
// missing value.
Plain plain_one(const ast::MetaValue& v) {
  if (auto* s = v.string_value()) return {*s, one_str(*s)};
  const ast::Inlines* in = v.inlines();
  if (auto* b = v.blocks()) in = single_paragraph(*b);
  if (in) return {ast::to_plain_text(*in), ast::to_plain_inlines(*in)};
  return {};
}

// A missing key gives the same empty result as a value without a plain form, so callers need no
// separate test for presence.
Plain plain_meta(const ast::MetaMap& meta, const std::string& key) {
  auto it = meta.find(key);
  if (it == meta.end()) return {};
  Plain p = plain_one(it->second);
  // An empty string gives no inlines at all.
  if (it->second.string_value() && p.text.empty()) p.inlines = ast::Inlines{};
  return p;
}

// Accepts one author or a list of them and keeps document order. An entry whose plain text is
// empty is left out, so the joined LaTeX text gets no stray separator and the HTML list no blank
// item.
std::vector<ast::Inlines> author_plain_inlines(const ast::MetaMap& meta) {
  std::vector<ast::Inlines> out;
  auto it = meta.find("author");
  if (it == meta.end()) return out;
  auto take = [&](const ast::MetaValue& v) {
    Plain p = plain_one(v);
    if (!p.text.empty()) out.push_back(std::move(p.inlines));
  };
  if (auto* l = it->second.list()) {
    for (const auto& item : *l) take(item);
  } else {
    take(it->second);
  }
  return out;
}

// A missing key counts as false, like a present value that is_truthy turns down.
bool truthy(const Value::Map& ctx, std::string_view key) {
  auto it = ctx.find(key);
  return it != ctx.end() && it->second.is_truthy();
}

// The style sheet (for HTML) or macro definitions (for LaTeX) of the highlighting theme.
std::string theme_text(const WriterOptions& options, bool latex) {
  // The theme has to be set here; build_context tests options.highlight.theme before both of its
  // calls.
  const auto& theme = *options.highlight.theme;
  return latex ? brenk_writers::highlight::theme_latex_macros(theme) : brenk_writers::highlight::theme_page_css(theme);
}

// The plain form of inlines for an attribute: the text of every node, with its spaces and line
// breaks kept as they are (so the rendering wraps as before) and its quotation marks; no
// markup, no raw content, no notes.
void push_attribute_inlines(const ast::Inlines& in, ast::Inlines& out) {
  brenk_base::stack::grow([&] {
    for (const ast::Inline& i : in) {
      // Overload resolution picks the exact node type first, and the generic lambda at the end
      // takes the rest. A hard LineBreak becomes a Space while a SoftBreak stays one, and code and
      // math keep only their source text.
      std::visit(ast::overloaded{
                     [&](const ast::Str& n) { out.emplace_back(n); },
                     [&](const ast::Space&) { out.emplace_back(ast::Space{}); },
                     [&](const ast::SoftBreak&) { out.emplace_back(ast::SoftBreak{}); },
                     [&](const ast::LineBreak&) { out.emplace_back(ast::Space{}); },
                     [&](const ast::Code& n) { out.emplace_back(ast::Str{n.text()}); },
                     [&](const ast::Math& n) { out.emplace_back(ast::Str{n.text()}); },
                     [&](const ast::Quoted& n) {
                       // Quoted is rebuilt around its flattened content rather than dissolved into
                       // `out`, because the node itself is what tells the writer to print
                       // quotation marks.
                       ast::Quoted q{n.quote_type, {}};
                       push_attribute_inlines(n.content, q.content);
                       out.emplace_back(std::move(q));
                     },
                     [&](const ast::RawInline&) {},
                     [&](const ast::Note&) {},
                     [&](const ast::Cite& n) { push_attribute_inlines(n.content, out); },
                     [&](const auto& n) {
                       // Other nodes with a `content` member lose their wrapper and keep what is
                       // inside, so emphasis around "a" leaves just "a". Nodes without such a
                       // member add nothing. A new inline type that holds its text elsewhere needs
                       // its own overload, or its text disappears here.
                       if constexpr (requires { n.content; }) push_attribute_inlines(n.content, out);
                     },
                 },
                 i.v);
    }
  });
}

// A metadata value written inside an attribute: maps and lists keep their shape, every text
// becomes its plain form rendered and escaped for the attribute.
Value attribute_value(const ast::MetaValue& meta, const Writer& writer, const WriterOptions& options) {
  // The order matters: flatten first, then render, then escape, so that the escaping covers
  // whatever characters the writer put out.
  auto text = [&](const ast::Inlines& in) {
    ast::Inlines plain;
    push_attribute_inlines(in, plain);
    return Value(writer.escape_attribute(writer.render_meta_inlines(plain, options)));
  };
  switch (meta.kind()) {
    case ast::MetaValue::kMap: {
      Value::Map m;
      for (const auto& [k, v] : *meta.map())
        m.emplace(k, brenk_base::stack::grow([&] { return attribute_value(v, writer, options); }));
      return Value(std::move(m));
    }
    case ast::MetaValue::kList: {
      Value::List l;
      l.reserve(meta.list()->size());
      for (const auto& v : *meta.list())
        l.push_back(brenk_base::stack::grow([&] { return attribute_value(v, writer, options); }));
      return Value(std::move(l));
    }
    // Booleans stay booleans instead of becoming text, so a template condition can still test
    // them.
    case ast::MetaValue::kBool: return Value::boolean(*meta.boolean_value());
    case ast::MetaValue::kString: return text(one_str(*meta.string_value()));
    case ast::MetaValue::kInlines: return text(*meta.inlines());
    case ast::MetaValue::kBlocks: {
      // The paragraphs' texts, one after the other.
      ast::Inlines all;
      // Only top-level Plain and Para blocks contribute; other kinds are skipped without a trace.
      // A paragraph "A", a list and a paragraph "B" therefore give "A B".
      for (const auto& b : *meta.blocks()) {
        const ast::Inlines* in = nullptr;
        if (auto* p = b.get_if<ast::Plain>()) in = &p->content;
        if (auto* p = b.get_if<ast::Para>()) in = &p->content;
        if (!in) continue;
        // The separating space goes in only once something has been collected, so the result never
        // starts with a separator of its own.
        if (!all.empty()) all.emplace_back(ast::Space{});
        all.insert(all.end(), in->begin(), in->end());
      }
      return text(all);
    }
  }
  return Value();
}

// "lang" becomes its language subtag (the text before the first hyphen) and, when a
// later subtag is two ASCII letters, "region" becomes that subtag in capitals, unless set. A
// language that is not two or three ASCII letters, and a region that is not two, are left out:
// the template's consumer rejects them (its default language stands instead).
void split_language(Value::Map& ctx) {
  // Checks the length and ASCII letters by explicit ranges, so the outcome does not depend on the
  // locale.
  auto letters = [](std::string_view s, std::size_t min, std::size_t max) {
    return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), [](char c) {
             return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
  };
  // Erases the key when its value is not a string as well as when the string fails the check, so a
  // list or a boolean under "lang" is dropped too.
  auto drop_unless = [&](const char* key, std::size_t min, std::size_t max) {
    auto it = ctx.find(key);
    if (it == ctx.end()) return;
    const std::string* text = it->second.string();
    if (text && letters(*text, min, max)) return;
    ctx.erase(it);
  };
  auto it = ctx.find("lang");
  if (it != ctx.end()) {
    if (const std::string* tag = it->second.string()) {
      std::string_view rest(*tag);
      std::size_t cut = rest.find('-');
      if (cut != std::string_view::npos) {
        std::string lang(rest.substr(0, cut));
        std::string region;
        // Walks the subtags after the language and stops at the first one of two letters. For
        // "zh-Hant-tw", "Hant" is passed over for its length, then "tw" matches and gives "TW". On
        // the last subtag `cut` is npos, so substr takes the remainder and the loop ends.
        while (cut != std::string_view::npos && region.empty()) {
          rest.remove_prefix(cut + 1);
          cut = rest.find('-');
          std::string_view sub = rest.substr(0, cut);
          if (letters(sub, 2, 2)) {
            // letters() has already limited `sub` to ASCII letters, so a character at or above 'a'
            // is lower case and the shift is exact; capitals are copied as they are.
            for (char c : sub) region += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
          }
        }
        it->second = Value(std::move(lang));
        // A region already in the context, from metadata or from the caller's variables, is kept
        // over the one found in the tag.
        if (!region.empty() && ctx.find("region") == ctx.end()) ctx.emplace("region", Value(std::move(region)));
      }
    }
  }
  // These checks have to follow the splitting: "en-US" is five characters long and would be
  // dropped whole, while the "en" left by the split passes.
  drop_unless("lang", 2, 3);
  drop_unless("region", 2, 2);
}

}  // namespace context_detail

// The suffix is handed down unchanged through maps and lists, so blocks at every depth are treated
// alike. What selects the full block rendering is that a suffix is present, not that it has text:
// an empty string still keeps all blocks, whereas nullopt reduces them to a single paragraph.
Value meta_to_value(const ast::MetaValue& meta, const Writer& writer, const WriterOptions& options,
                    const std::optional<std::string>& suffix) {
  using namespace context_detail;
  switch (meta.kind()) {
    case ast::MetaValue::kMap: {
      Value::Map m;
      for (const auto& [k, v] : *meta.map())
        m.emplace(k, brenk_base::stack::grow([&] { return meta_to_value(v, writer, options, suffix); }));
      return Value(std::move(m));
    }
    case ast::MetaValue::kList: {
      Value::List l;
      l.reserve(meta.list()->size());
      for (const auto& v : *meta.list())
        l.push_back(brenk_base::stack::grow([&] { return meta_to_value(v, writer, options, suffix); }));
      return Value(std::move(l));
    }
    case ast::MetaValue::kBool: return Value::boolean(*meta.boolean_value());
    case ast::MetaValue::kString: return Value(writer.render_meta_inlines(one_str(*meta.string_value()), options));
    case ast::MetaValue::kInlines: return Value(writer.render_meta_inlines(*meta.inlines(), options));
    case ast::MetaValue::kBlocks: {
      const auto& blocks = *meta.blocks();
      if (suffix) return Value(with_suffix(writer.render_meta_blocks(blocks, options), *suffix));
      if (auto* in = single_paragraph(blocks)) return Value(writer.render_meta_inlines(*in, options));
      // Blocks that are not one paragraph come out as the writer's rendering of no inlines, so the
      // key still exists in the result.
      return Value(writer.render_meta_inlines(ast::Inlines{}, options));
    }
  }
  return Value();
}

// Builds two trees of the same shape that differ only in the suffix after block values. Blocks are
// rendered once and the text is reused, which saves the second rendering that two calls of
// meta_to_value would need.
std::pair<Value, Value> meta_to_value_pair(const ast::MetaValue& meta, const Writer& writer,
                                           const WriterOptions& options, const std::string& block_suffix,
                                           const std::string& json_suffix) {
  using namespace context_detail;
  auto nested = [&](const ast::MetaValue& v) {
    return brenk_base::stack::grow(
        [&] { return meta_to_value_pair(v, writer, options, block_suffix, json_suffix); });
  };
  switch (meta.kind()) {
    case ast::MetaValue::kMap: {
      Value::Map t, j;
      for (const auto& [k, v] : *meta.map()) {
        auto [tv, jv] = nested(v);
        t.emplace(k, std::move(tv));
        j.emplace(k, std::move(jv));
      }
      return {Value(std::move(t)), Value(std::move(j))};
    }
    case ast::MetaValue::kList: {
      Value::List t, j;
      for (const auto& v : *meta.list()) {
        auto [tv, jv] = nested(v);
        t.push_back(std::move(tv));
        j.push_back(std::move(jv));
      }
      return {Value(std::move(t)), Value(std::move(j))};
    }
    case ast::MetaValue::kBlocks: {
      std::string r = writer.render_meta_blocks(*meta.blocks(), options);
      // Braced initializers are evaluated left to right, so the first element copies `r` before
      // the second one moves from it. Swapping the moved and the copied use would break this.
      return {Value(with_suffix(r, block_suffix)), Value(with_suffix(std::move(r), json_suffix))};
    }
    default: {
      // Only booleans, strings and inlines get here, and none of them looks at the suffix, so
      // nullopt loses nothing and both trees can share one rendering.
      Value v = meta_to_value(meta, writer, options, std::nullopt);
      return {v, v};
    }
  }
}

// Appends to `out` and recurses into lists and maps without clearing it, so nested values land in
// place. A map with "a" holding the list "x", true gives {"a":["x",true]}, with no spaces and no
// trailing comma.
void append_json(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Value::kString: brenk_ast::codec::ser::write_string(*v.string(), out); break;
    case Value::kBool: out += *v.boolean_value() ? "true" : "false"; break;
    case Value::kList: {
      out += '[';
      bool first = true;
      for (const auto& item : *v.list()) {
        if (!first) out += ',';
        first = false;
        brenk_base::stack::grow([&] { append_json(item, out); });
      }
      out += ']';
      break;
    }
    case Value::kMap: {
      out += '{';
      bool first = true;
      for (const auto& [k, item] : *v.map()) {
        if (!first) out += ',';
        first = false;
        brenk_ast::codec::ser::write_string(k, out);
        out += ':';
        brenk_base::stack::grow([&] { append_json(item, out); });
      }
      out += '}';
      break;
    }
  }
}

Value::Map build_context(const ast::Document& doc, const Writer& writer, const WriterOptions& options,
                         std::string body, TocSource toc, const brenk_template::Template& tmpl) {
  using namespace context_detail;
  // Later writes replace earlier ones, so the order of the steps below is the order of precedence:
  // metadata first, then the computed variables, then the caller's variables.
  Value::Map ctx;
  auto set = [&](const std::string& key, Value v) { ctx.insert_or_assign(key, std::move(v)); };

  // Every variable the writer renders gets the options with that variable's slot.
  WriterOptions opts = options;
  const auto slots = tmpl.slots();  // one walk, however many metadata keys there are
  // Returns a reference to the one shared `opts`, which the next call overwrites. Use the result
  // before asking for another slot, and never keep two of them side by side.
  auto slot_of = [&](std::string_view name) -> const WriterOptions& {
    auto it = slots.find(name);
    // A name without a slot resets body_slot to nullopt; otherwise the slot of the previous
    // variable would leak into this rendering.
    opts.body_slot = it == slots.end() ? std::nullopt : std::optional<brenk_core::Slot>(it->second);
    return opts;
  };

  const bool newline_body = writer.body_ends_with_newline();
  const std::string block_suffix = newline_body ? "\n\n" : "";
  const std::string json_suffix = newline_body ? "\n" : "";

  Value::Map json;
  const bool separate = writer.separate_meta_json();
  for (const auto& [key, value] : doc.meta) {
    const WriterOptions& o = slot_of(key);
    // With separate JSON the template gets the reduced form, where blocks survive only as a single
    // paragraph, while the JSON keeps the full block rendering. Otherwise both come from one pass
    // with full blocks.
    if (separate) {
      set(key, meta_to_value(value, writer, o, std::nullopt));
      json.insert_or_assign(key, meta_to_value(value, writer, o, json_suffix));
    } else {
      auto [tv, jv] = meta_to_value_pair(value, writer, o, block_suffix, json_suffix);
      set(key, std::move(tv));
      json.insert_or_assign(key, std::move(jv));
    }
    // Replaces only the template's value, after the JSON copy has been stored, so "meta-json"
    // keeps the ordinary rendering.
    if (writer.is_attribute_variable(key)) set(key, attribute_value(value, writer, o));
  }
  std::string meta_json;
  append_json(Value(std::move(json)), meta_json);
  set("meta-json", Value(std::move(meta_json)));

  // An empty body stays empty, just as with_suffix treats an empty metadata value.
  if (newline_body && !body.empty()) body += "\n\n";

  // The plain forms are taken from the document's metadata and not from `ctx`, whose values are
  // already rendered markup.
  Plain title = plain_meta(doc.meta, "title");
  Plain date = plain_meta(doc.meta, "date");
  auto authors = author_plain_inlines(doc.meta);

  const brenk_core::MetaVarStyle style = writer.meta_var_style();
  // LaTeX gets both variables even when title and authors are empty, with the authors joined into
  // one string such as "A; B". HTML sets "pagetitle" and "date-meta" only when there is text and
  // keeps the authors as a list.
  if (style == brenk_core::MetaVarStyle::Latex) {
    set("title-meta", Value(writer.render_meta_inlines(title.inlines, slot_of("title-meta"))));
    std::string joined;
    for (std::size_t k = 0; k < authors.size(); ++k) {
      if (k) joined += "; ";
      joined += writer.render_meta_inlines(authors[k], slot_of("author-meta"));
    }
    set("author-meta", Value(std::move(joined)));
  } else if (style == brenk_core::MetaVarStyle::Html) {
    if (!title.text.empty())
      set("pagetitle", Value(writer.render_meta_inlines(title.inlines, slot_of("pagetitle"))));
    // Both stand inside attributes of the HTML templates.
    if (!date.text.empty())
      set("date-meta", Value(writer.escape_attribute(writer.render_meta_inlines(date.inlines, slot_of("date-meta")))));
    Value::List list;
    for (const auto& a : authors)
      list.emplace_back(writer.escape_attribute(writer.render_meta_inlines(a, slot_of("author-meta"))));
    set("author-meta", Value(std::move(list)));
  }

  if (options.toc) {
    const std::uint32_t depth = options.toc_depth_or_default();
    if (writer.toc_in_template()) {
      set("toc", Value::boolean(true));
    } else {
      // A table that was built beforehand is used even if it turned out empty; only an unbuilt one
      // is computed from the blocks here. Without a table "toc" is not set at this point, but
      // "toc-depth" is.
      std::optional<ast::Block> list =
          toc.built ? std::move(toc.toc)
                    : brenk_core::sections::build_toc(doc.blocks, depth, options.number_sections,
                                                      writer.toc_link_anchors());
      if (list) {
        ast::Blocks blocks;
        blocks.push_back(std::move(*list));
        set("toc", Value(writer.render_meta_blocks(blocks, slot_of("toc"))));
      }
    }
    set("toc-depth", Value(std::to_string(depth)));
  }

  if (options.number_sections && writer.numbering_in_template()) set("numbersections", Value::boolean(true));

  // Without a URL of the caller's, the scripts come from their usual public CDN: an empty URL
  // would give a page that never shows its math.
  using Kind = brenk_core::MathMethod::Kind;
  if (options.math.kind == Kind::MathJax) {
    set("mathjax", Value::boolean(true));
    set("mathjaxurl", Value(options.math.url.value_or(std::string(kDefaultMathJaxUrl))));
  } else if (options.math.kind == Kind::KaTeX) {
    set("katex", Value::boolean(true));
    set("katexurl", Value(options.math.url.value_or(std::string(kDefaultKatexUrl))));
  }

  // The rendered body is searched for the marks of highlighted code, so the theme's definitions
  // are added only when something uses them. This has to happen before `body` is moved into the
  // context below.
  if (style == brenk_core::MetaVarStyle::Latex) {
    if (options.highlight.idiomatic) set("listings", Value::boolean(true));
    if (options.highlight.theme &&
        (body.find("\\begin{Highlighting}") != std::string::npos || body.find("\\VERB") != std::string::npos))
      set("highlighting-macros", Value(theme_text(options, true)));
  } else if (style == brenk_core::MetaVarStyle::Html) {
    if (options.highlight.theme && body.find("class=\"sourceCode") != std::string::npos)
      set("highlighting-css", Value(theme_text(options, false)));
  }

  set("body", Value(std::move(body)));

  if (auto block = writer.title_block(doc, slot_of("titleblock"))) set("titleblock", Value(std::move(*block)));

  // The caller's variables: a repeated name collects its values into a list.
  Value::Map vars;
  // Values are gathered in a map of their own first, so repeats add to each other and not to
  // metadata of the same name. Given x=1, x=2 and x=3, the entry goes from the string "1" to the
  // list "1", "2" and then to "1", "2", "3".
  for (const auto& [name, text] : options.variables) {
    auto it = vars.find(name);
    if (it == vars.end()) {
      vars.emplace(name, Value(text));
    } else if (auto* s = it->second.string()) {
      Value::List l;
      l.emplace_back(*s);
      l.emplace_back(text);
      it->second = Value(std::move(l));
    } else {
      // Entries of `vars` are only ever strings or lists, so one that is not a string must hold a
      // list and std::get cannot throw.
      std::get<Value::kList>(it->second.v).emplace_back(text);
    }
  }
  for (auto& [name, v] : vars) set(name, std::move(v));

  // Runs after the caller's variables are in, so a "lang" given there is split and checked like
  // one from metadata.
  if (writer.splits_language()) split_language(ctx);

  // One colour with a truthy value is enough to switch "colorlinks" on. The test comes last so
  // that colours from metadata and from the caller's variables both count.
  if (!truthy(ctx, "colorlinks")) {
    for (std::string_view k : {"linkcolor", "filecolor", "citecolor", "urlcolor", "toccolor"}) {
      if (truthy(ctx, k)) {
        set("colorlinks", Value::boolean(true));
        break;
      }
    }
  }
  return ctx;
}

}  // namespace brenk_template::standalone
