// Role application and the resolution of deferred references after parsing.
#include <set>

#include "base/stack/segment.hpp"
#include "readers/rst/parser.hpp"

namespace brenk_readers::rst {

// A longer chain of derived roles resolves like a cycle: each use copies the classes of the
// whole chain, so an unbounded chain would make the output grow with its square.
constexpr std::size_t kMaxRoleChain = 100;

// Walks from a role to its base until the chain ends, gathering classes, format and language on
// the way. An empty name in the result means that no final role was reached, and apply_role then
// makes a plain span with the gathered classes.
const Parser::ResolvedRole& Parser::resolve_role(const std::string& role) {
  // Role chains are resolved once per name until the next role directive, so that many uses of
  // a long chain cost its length once.
  if (auto it = resolved_roles_.find(role); it != resolved_roles_.end()) return it->second;
  ResolvedRole r;
  std::string current = role;
  std::set<std::string> visited;
  while (true) {
    // A name met twice is a cycle. The classes gathered so far are kept, only the name is given
    // up.
    if (!visited.insert(current).second) {
      r.name.clear();
      break;
    }
    // A name without a definition ends the chain. It may be built in or unknown; apply_role tells
    // the two apart.
    auto it = role_definitions.find(current);
    if (it == role_definitions.end()) {
      r.name = current;
      break;
    }
    // The test follows the lookup, so 100 derived roles above a built-in one still resolve, while
    // a 101st definition gives up the name.
    if (visited.size() > kMaxRoleChain) {
      r.name.clear();
      break;
    }
    const RoleDef& def = it->second;
    // A role without classes contributes its own name. If a has none and is based on b with
    // classes x and y, which is based on strong, the result is strong with a, x, y.
    if (def.classes.empty()) r.classes.push_back(current);
    else r.classes.insert(r.classes.end(), def.classes.begin(), def.classes.end());
    // The definition nearest to the role in use wins, so a base cannot override a format or
    // language already set.
    if (!r.format) r.format = def.format;
    if (!r.language) r.language = def.language;
    if (!def.base) {
      r.name.clear();
      break;
    }
    current = *def.base;
  }
  return resolved_roles_.emplace(role, std::move(r)).first->second;
}

// Builds the inline for one use of a role. Text-like roles parse their content again, so markup
// may nest in them; code, math, raw and unknown roles keep the content literally.
ast::Inline Parser::apply_role(std::string_view role, std::string_view content) {
  const ResolvedRole& rr = resolve_role(std::string(role));
  const std::string& resolved = rr.name;
  auto classes = [&] { return rr.classes; };
  const std::optional<std::string>& format = rr.format;
  const std::optional<std::string>& language = rr.language;
  std::string text(content);
  if (resolved.empty()) {
    ast::Span sp;
    sp.attr = ast::Attr{"", classes(), {}};
    sp.content = inlines_no_trim(text);
    return sp;
  }
  // These inlines are built from content alone, so classes gathered from derived roles do not
  // reach the output here.
  if (resolved == "emphasis") return ast::Emph{inlines_no_trim(text)};
  if (resolved == "strong") return ast::Strong{inlines_no_trim(text)};
  if (resolved == "sub" || resolved == "subscript") return ast::Subscript{inlines_no_trim(text)};
  if (resolved == "sup" || resolved == "superscript") return ast::Superscript{inlines_no_trim(text)};
  if (resolved == "t" || resolved == "title" || resolved == "title-reference") {
    auto cls = classes();
    cls.push_back("title-ref");
    ast::Span sp;
    sp.attr = ast::Attr{"", std::move(cls), {}};
    sp.content = inlines_no_trim(text);
    return sp;
  }
  if (resolved == "code" || resolved == "literal") {
    auto cls = classes();
    // The language comes after the role classes in the class list.
    if (language) cls.push_back(*language);
    return ast::Code{ast::Attr{"", std::move(cls), {}}, std::move(text)};
  }
  if (resolved == "math") return ast::Math{ast::MathType::InlineMath, std::move(text)};
  if (resolved == "raw") return ast::RawInline{format.value_or(""), std::move(text)};
  // An unknown name stays visible in the role attribute. It is the name at the end of the chain,
  // which may differ from the one written in the text.
  return ast::Code{ast::Attr{"", {"interpreted-text"}, {{"role", resolved}}}, std::move(text)};
}

// Expects a URL that starts with kDeferMarker and follows indirect targets from the name behind
// it. An unknown name or a cycle yields an empty URL.
std::string Parser::resolve_url(std::string_view url) {
  std::string name(url.substr(kDeferMarker.size()));
  // Every name on one chain resolves to the same URL: remember it, so that many references to
  // a long chain of indirect targets cost the chain's length once.
  std::vector<std::string> path;
  std::set<std::string> visited;
  std::string result;
  while (true) {
    if (auto done = resolved_.find(name); done != resolved_.end()) {
      result = done->second;
      break;
    }
    if (!visited.insert(name).second) break;
    path.push_back(name);
    auto it = targets.find(name);
    if (it == targets.end()) break;
    const std::string& v = it->second;
    auto ref = indirect_referent(v);
    if (!ref) {
      result = v;
      break;
    }
    // A value such as b_ leads on to target b if that exists; otherwise b_ is itself taken as the
    // URL. After this test the next name is known to be a target.
    std::string r = normalize_name(*ref);
    if (!targets.count(r)) {
      result = v;
      break;
    }
    name = std::move(r);
  }
  // When the walk stopped at a cached name, the names before it are stored with that same result.
  for (auto& n : path) resolved_[std::move(n)] = result;
  return result;
}

// Rewrites deferred URLs in place at every depth. It calls resolve_deferred for notes, whose
// content is blocks, and that in turn calls back here.
void Parser::resolve_inlines(ast::Inlines& xs) {
  brenk_base::stack::grow([&] {
    for (auto& x : xs) {
      std::visit(ast::overloaded{
                     [&](ast::Str&) {}, [&](ast::Code&) {}, [&](ast::Space&) {},
                     [&](ast::SoftBreak&) {}, [&](ast::LineBreak&) {}, [&](ast::Math&) {},
                     [&](ast::RawInline&) {},
                     [&](ast::Note& n) { resolve_deferred(n.content); },
                     [&](ast::Link& l) {
                       // URLs without the marker stay as they are. The marker contains NUL
                       // characters, which preprocess replaces, so the lines it produces cannot
                       // contain it.
                       if (l.target().url.compare(0, kDeferMarker.size(), kDeferMarker) == 0)
                         l.target().url = resolve_url(l.target().url);
                       resolve_inlines(l.content);
                     },
                     [&](ast::Image& l) {
                       if (l.target().url.compare(0, kDeferMarker.size(), kDeferMarker) == 0)
                         l.target().url = resolve_url(l.target().url);
                       resolve_inlines(l.content);
                     },
                     [&](auto& other) { resolve_inlines(other.content); },
                 },
                 x.v);
    }
  });
}

// Must run after parsing, since a reference may come before its target in the text; resolving
// earlier would cache an empty URL for that name.
void Parser::resolve_deferred(ast::Blocks& bs) {
  brenk_base::stack::grow([&] {
    for (auto& b : bs) {
      std::visit(ast::overloaded{
                     [&](ast::Plain& p) { resolve_inlines(p.content); },
                     [&](ast::Para& p) { resolve_inlines(p.content); },
                     [&](ast::Header& p) { resolve_inlines(p.content); },
                     [&](ast::LineBlock& p) {
                       for (auto& l : p.lines) resolve_inlines(l);
                     },
                     [&](ast::BlockQuote& p) { resolve_deferred(p.content); },
                     [&](ast::Div& p) { resolve_deferred(p.content); },
                     [&](ast::OrderedList& p) {
                       for (auto& it : p.items) resolve_deferred(it);
                     },
                     [&](ast::BulletList& p) {
                       for (auto& it : p.items) resolve_deferred(it);
                     },
                     [&](ast::DefinitionList& p) {
                       for (auto& it : p.items) {
                         resolve_inlines(it.term);
                         for (auto& d : it.definitions) resolve_deferred(d);
                       }
                     },
                     [&](ast::Figure& f) {
                       // The default check comes first so that mut() is called only on a caption
                       // that holds something.
                       if (!f.caption.is_default()) {
                         auto& cap = f.caption.mut();
                         if (cap.short_caption) resolve_inlines(*cap.short_caption);
                         resolve_deferred(cap.long_caption);
                       }
                       resolve_deferred(f.content);
                     },
                     [&](ast::TableBlock& t) {
                       if (t.table.is_default()) return;
                       auto& tb = t.table.mut();
                       if (tb.caption.short_caption) resolve_inlines(*tb.caption.short_caption);
                       resolve_deferred(tb.caption.long_caption);
                       auto rows = [&](std::vector<ast::Row>& rs) {
                         for (auto& r : rs)
                           for (auto& c : r.cells) resolve_deferred(c.content);
                       };
                       rows(tb.head.rows);
                       for (auto& body : tb.bodies) {
                         rows(body.head);
                         rows(body.body);
                       }
                       rows(tb.foot.rows);
                     },
                     [&](auto&) {},
                 },
                 b.v);
    }
  });
}

}  // namespace brenk_readers::rst
