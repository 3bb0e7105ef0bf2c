// Rendering a parsed template against a context value.
#include <map>
#include <memory>

#include "base/stack/segment.hpp"
#include "template/engine/detail.hpp"

namespace brenk_template::node {

namespace render_detail {

// Partials rendered inside partials deeper than this render nothing, which also ends a partial
// that includes itself.
constexpr int kMaxPartialDepth = 64;

// A looked-up value: borrowed from the context or a scope, or made by pipes.
struct Held {
  const Value* ptr = nullptr;
  std::shared_ptr<const Value> owned;
  const Value& get() const { return *ptr; }
};

struct Scope {
  const std::string* name;  // null for a scope without a name
  const Value* value;
};

bool only_spaces(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The output of one render. Where the current line starts and whether it holds only spaces are
// kept up to date as text is appended, so values on long lines cost no rescans.
struct Sink {
  std::string out;
  bool trailing_newline = false;
  std::size_t line_begin = 0;
  bool line_spaces = true;

  void append(std::string_view s) {
    detail::spend(s.size());
    out.append(s);
    auto lf = s.rfind('\n');
    if (lf == std::string_view::npos) {
      line_spaces = line_spaces && only_spaces(s);
    } else {
      line_begin = out.size() - (s.size() - lf - 1);
      line_spaces = only_spaces(s.substr(lf + 1));
    }
  }

  void push_text(std::string_view text) {
    if (trailing_newline) {
      auto k = text.find_first_not_of('\n');
      text.remove_prefix(k == std::string_view::npos ? text.size() : k);
    }
    append(text);
    trailing_newline = false;
  }

  // A line of a value: a line whose only spaces lead to a U+0000 marker loses them, the marker
  // and the indentation.
  void push_value_line(std::string_view line, std::string_view prefix) {
    auto nul = line.find('\0');
    if (nul != std::string_view::npos && only_spaces(line.substr(0, nul))) {
      append(line.substr(nul + 1));
      return;
    }
    append(prefix);
    append(line);
  }

  void push_value(std::string_view v) {
    if (trailing_newline) {
      auto k = v.find_first_not_of('\n');
      v.remove_prefix(k == std::string_view::npos ? v.size() : k);
    }
    // Only spaces before the value on its line: its further lines are indented as far.
    std::size_t indent = line_spaces ? out.size() - line_begin : 0;
    bool one_line = v.find('\n') == std::string_view::npos;
    if ((indent == 0 || one_line) && v.find('\0') == std::string_view::npos) {
      // Nothing to indent and no marker: the lines go out as they are. A value of one line
      // needs no indentation string, so a long run of spaces before it is not copied for it.
      append(v);
    } else {
      std::string prefix(indent, ' ');
      std::size_t start = 0;
      bool first = true;
      while (true) {
        auto lf = v.find('\n', start);
        auto piece = v.substr(start, lf == std::string_view::npos ? lf : lf - start);
        if (first) {
          push_value_line(piece, {});
          first = false;
        } else {
          append("\n");
          if (!piece.empty()) push_value_line(piece, prefix);
        }
        if (lf == std::string_view::npos) break;
        start = lf + 1;
      }
    }
    trailing_newline = !v.empty() && v.back() == '\n';
  }
};

class Renderer {
 public:
  Renderer(const Value& context, const Loader& loader) : context_(context), loader_(loader) {}

  void render_nodes(const Nodes& nodes, int depth, Sink& sink) {
    for (const Node& n : nodes) {
      // One unit per node visited, so that loops and partials whose output is empty still end.
      detail::spend(1);
      std::visit(brenk_ast::ast::overloaded{
                     [&](const TextNode& t) { sink.push_text(t.text); },
                     [&](const VarNode& v) { render_var(v, sink); },
                     [&](const IfNode& f) { render_if(f, depth, sink); },
                     [&](const ForNode& f) { render_for(f, depth, sink); },
                     [&](const PartialNode& p) { render_partial(p, depth, sink); },
                 },
                 n.v);
    }
  }

 private:
  const Value* find_root(const std::string& key) const {
    if (key == "it" && !scopes_.empty()) return scopes_.back().value;
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
      if (it->name && *it->name == key) return it->value;
    if (auto* m = context_.map()) {
      auto found = m->find(key);
      if (found != m->end()) return &found->second;
    }
    return nullptr;
  }

  // The value of an expression, pipes applied; nullopt when it is not found.
  std::optional<Held> eval(const Expr& e) const {
    if (e.path.empty()) return std::nullopt;
    const Value* cur = find_root(e.path[0]);
    for (std::size_t k = 1; cur && k < e.path.size(); ++k) {
      auto* m = cur->map();
      if (!m) return std::nullopt;
      auto found = m->find(e.path[k]);
      cur = found == m->end() ? nullptr : &found->second;
    }
    if (!cur) return std::nullopt;
    Held h{cur, nullptr};
    for (const Pipe& p : e.pipes) {
      auto next = std::make_shared<const Value>(detail::apply_pipe(h.get(), p));
      h.ptr = next.get();
      h.owned = std::move(next);
    }
    return h;
  }

  // The items of a loop or partial application: a list's items, any other value alone.
  static std::vector<const Value*> into_items(const Value& v) {
    std::vector<const Value*> items;
    if (auto* l = v.list()) {
      items.reserve(l->size());
      for (const auto& x : *l) items.push_back(&x);
    } else {
      items.push_back(&v);
    }
    return items;
  }

  void render_var(const VarNode& v, Sink& sink) {
    if (auto h = eval(v.expr)) {
      if (auto* s = h->get().string()) {
        sink.push_value(*s);
      } else {
        sink.push_value(h->get().stringify());
      }
      return;
    }
    if (v.expr.pipes.empty()) return;
    Value x = std::string();
    for (const Pipe& p : v.expr.pipes) x = detail::apply_pipe(x, p);
    sink.push_value(x.stringify());
  }

  // Whether a value is true, charging one unit per value looked at: a long list of empty items
  // tested in a loop costs its length every round.
  static bool truthy_counted(const Value& v) {
    const Value::List* top = v.list();
    if (!top) {
      detail::spend(1);
      return v.is_truthy();
    }
    struct Frame {
      const Value::List* list;
      std::size_t next;
    };
    std::vector<Frame> frames{{top, 0}};
    std::size_t seen = 1;
    bool found = false;
    while (!frames.empty() && !found) {
      Frame& f = frames.back();
      if (f.next == f.list->size()) {
        frames.pop_back();
        continue;
      }
      const Value& item = (*f.list)[f.next++];
      ++seen;
      if (auto* l = item.list()) {
        frames.push_back({l, 0});
      } else {
        found = item.is_truthy();
      }
    }
    detail::spend(seen);
    return found;
  }

  void render_if(const IfNode& f, int depth, Sink& sink) {
    for (const auto& [cond, body] : f.branches) {
      auto h = eval(cond);
      if (h && truthy_counted(h->get())) {
        render_nodes(body, depth, sink);
        return;
      }
    }
    render_nodes(f.otherwise, depth, sink);
  }

  void render_for(const ForNode& f, int depth, Sink& sink) {
    auto h = eval(f.expr);
    if (!h) return;
    auto items = into_items(h->get());
    bool first = true;
    for (const Value* item : items) {
      detail::spend(1);
      if (!first) render_nodes(f.separator, depth, sink);
      first = false;
      scopes_.push_back(Scope{f.binding ? &*f.binding : nullptr, item});
      render_nodes(f.body, depth, sink);
      scopes_.pop_back();
    }
  }

  const Template& load(const std::string& name) {
    auto found = partials_.find(name);
    if (found == partials_.end()) {
      std::optional<Template> parsed;
      if (auto text = loader_ ? loader_(name) : std::nullopt) {
        std::string_view t = *text;
        if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
        auto r = Template::parse(t);
        if (!r) throw detail::Failure{r.error()};
        parsed = std::move(r).value();
      }
      found = partials_.emplace(name, std::move(parsed)).first;
    }
    if (!found->second) detail::fail("partial `" + name + "` could not be found");
    return *found->second;
  }

  std::string render_partial_once(const Template& t, int depth) {
    Sink inner;
    brenk_base::stack::grow([&] { render_nodes(t.nodes, depth, inner); });
    return std::move(inner.out);
  }

  void render_partial(const PartialNode& p, int depth, Sink& sink) {
    if (depth >= kMaxPartialDepth) return;
    const Template& t = load(p.name);
    if (!p.expr) {
      sink.push_value(render_partial_once(t, depth + 1));
      return;
    }
    auto h = eval(*p.expr);
    if (!h) return;
    std::string joined;
    bool first = true;
    for (const Value* item : into_items(h->get())) {
      detail::spend(1);
      if (!first && p.separator) {
        detail::spend(p.separator->size());
        joined += *p.separator;
      }
      first = false;
      scopes_.push_back(Scope{nullptr, item});
      joined += render_partial_once(t, depth + 1);
      scopes_.pop_back();
    }
    sink.push_value(joined);
  }

  const Value& context_;
  const Loader& loader_;
  std::vector<Scope> scopes_;
  std::map<std::string, std::optional<Template>, std::less<>> partials_;
};

}  // namespace render_detail

Result<std::string> Template::render(const Value& context, const Loader& loader) const {
  try {
    render_detail::Renderer r(context, loader);
    render_detail::Sink sink;
    r.render_nodes(nodes, 0, sink);
    return std::move(sink.out);
  } catch (detail::Failure& f) {
    return std::move(f.error);
  }
}

}  // namespace brenk_template::node
