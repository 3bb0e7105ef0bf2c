// The weight of a value: what copying it out of a variable costs the copy budget.
#include <algorithm>

#include "readers/typst/calls.hpp"

namespace brenk_readers::typst {

namespace calls_detail {

// Walks a value with an explicit work list (never recursion) and stops once past the limit.
class Scale {
 public:
  explicit Scale(std::uint32_t limit) : limit_(limit) {}

  std::uint32_t weigh(const Value& value) {
    push(&value);
    while (!work_.empty() && !full()) {
      Weighed w = work_.back();
      work_.pop_back();
      add(1);
      std::visit([this](const auto& item) { take(item); }, w.item);
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(weight_ + work_.size(), kMaxWeight));
  }

  // The tree items of the content the walk went through whole: its weight counts every block,
  // inline and text as the output budget does, all but the attributes and the value itself.
  std::optional<std::uint64_t> items() const {
    if (!work_.empty() || weight_ == 0 || weight_ >= kMaxWeight || weight_ > limit_) return std::nullopt;
    return weight_ - 1 + attributes_;
  }

 private:
  // Every item still waiting weighs at least one: past the limit already, whatever they hold.
  bool full() const { return weight_ + work_.size() > limit_; }
  void add(std::uint64_t n) { weight_ = std::min<std::uint64_t>(weight_ + std::min<std::uint64_t>(n, kMaxWeight), kMaxWeight); }
  void push(const Value* v) { work_.push_back(Weighed{v}); }
  void push(const ast::Block* b) { work_.push_back(Weighed{b}); }
  void push(const ast::Inline* i) { work_.push_back(Weighed{i}); }
  // A count item adds one for itself and its amount; nothing is left to take apart.
  void count(std::uint64_t n) { add(1 + std::min<std::uint64_t>(n, kMaxWeight)); }
  // Words, spaces, formulas, code and other inlines that hold no nodes are weighed where they
  // lie rather than queued: the sum is the same, so a walk ends past the limit exactly when the
  // queued walk would.
  // The limit is looked at once per stretch of a few dozen inlines: weight and queue only grow
  // along the walk, so a stretch that passes it ends past it as well, and a long list weighed
  // against a small limit is still left after its first stretch.
  void all(const ast::Inlines& list) {
    constexpr std::size_t kStretch = 64;
    const ast::Inline* i = list.begin();
    const ast::Inline* const end = list.end();
    while (i != end) {
      if (full()) return;
      const ast::Inline* const stop = end - i > static_cast<std::ptrdiff_t>(kStretch) ? i + kStretch : end;
      std::uint64_t sum = 0;  // a stretch's words cannot come near the top of the range
      for (; i != stop; ++i) {
        if (const auto* s = i->get_if<ast::Str>()) sum += 2 + s->text.size();
        else if (i->is<ast::Space>() || i->is<ast::SoftBreak>() || i->is<ast::LineBreak>()) sum += 1;
        else if (const auto* m = i->get_if<ast::Math>()) sum += 2 + m->text().size();
        else if (const auto* c = i->get_if<ast::Code>()) {
          attr(c->attr());
          sum += 2 + c->text().size();
        } else push(i);
      }
      add(sum);
    }
  }
  void all(const ast::Blocks& list) {
    for (const auto& b : list) {
      if (full()) return;
      push(&b);
    }
  }
  void rows(const std::vector<ast::Row>& rows) {
    for (const auto& r : rows)
      for (const auto& c : r.cells) {
        attr(*c.attr);
        all(c.content);
      }
  }
  void caption(const ast::Caption& c) {
    if (c.short_caption) all(*c.short_caption);
    all(c.long_caption);
  }

  void take(Weighed::Count c) { add(c.amount); }

  // Attributes weigh nothing here; the output budget counts one for each and one per byte.
  void attr(const ast::Attr& a) {
    std::uint64_t n = 1 + a.id.size();
    for (const auto& c : a.classes) n += c.size();
    for (const auto& [k, v] : a.attrs) n += k.size() + v.size();
    attributes_ += n;
  }

  void take(const Value* v) {
    switch (v->kind()) {
      case Value::Kind::Str: count(v->get<Str>()->text.size()); break;
      case Value::Kind::Name: count(v->get<Name>()->text.size()); break;
      case Value::Kind::Label: count(v->get<Label>()->text.size()); break;
      case Value::Kind::Regex: count(v->get<Regex>()->pattern.size()); break;
      case Value::Kind::Array:
        for (const auto& item : v->get<Array>()->items) {
          if (full()) return;
          push(&item);
        }
        break;
      case Value::Kind::Dict:
        for (const auto& [key, item] : v->get<Dict>()->pairs) {
          if (full()) return;
          count(key.size());
          push(&item);
        }
        break;
      case Value::Kind::Blocks: all(v->get<BlocksV>()->blocks); break;
      case Value::Kind::Inlines: all(v->get<InlinesV>()->inlines); break;
      case Value::Kind::Func:
        for (const auto& a : v->get<Func>()->bound) push(&a.value);
        break;
      case Value::Kind::TablePart:
        for (const auto& a : v->get<TablePart>()->args) push(&a.value);
        break;
      default: break;  // none, booleans, integers of any size and numbers weigh one
    }
  }

  void take(const ast::Block* b) {
    std::visit(ast::overloaded{
                   [&](const ast::Plain& x) { all(x.content); },
                   [&](const ast::Para& x) { all(x.content); },
                   [&](const ast::Header& x) {
                     attr(*x.attr);
                     all(x.content);
                   },
                   [&](const ast::LineBlock& x) {
                     for (const auto& line : x.lines) all(line);
                   },
                   [&](const ast::CodeBlock& x) {
                     attr(*x.attr);
                     count(x.text.size());
                   },
                   [&](const ast::RawBlock& x) { count(x.format().size() + x.text().size()); },
                   [&](const ast::BlockQuote& x) { all(x.content); },
                   [&](const ast::Div& x) {
                     attr(*x.attr);
                     all(x.content);
                   },
                   [&](const ast::OrderedList& x) {
                     for (const auto& item : x.items) all(item);
                   },
                   [&](const ast::BulletList& x) {
                     for (const auto& item : x.items) all(item);
                   },
                   [&](const ast::DefinitionList& x) {
                     for (const auto& entry : x.items) {
                       all(entry.term);
                       for (const auto& d : entry.definitions) all(d);
                     }
                   },
                   [&](const ast::HorizontalRule&) {},
                   [&](const ast::TableBlock& x) {
                     const ast::Table& t = *x.table;
                     attr(t.attr);
                     caption(t.caption);
                     rows(t.head.rows);
                     for (const auto& body : t.bodies) {
                       rows(body.head);
                       rows(body.body);
                     }
                     rows(t.foot.rows);
                   },
                   [&](const ast::Figure& x) {
                     attr(*x.attr);
                     caption(*x.caption);
                     all(x.content);
                   },
               },
               b->v);
  }

  void take(const ast::Inline* i) {
    std::visit(ast::overloaded{
                   [&](const ast::Str& x) { count(x.text.size()); },
                   [&](const ast::Math& x) { count(x.text().size()); },
                   [&](const ast::Code& x) {
                     attr(x.attr());
                     count(x.text().size());
                   },
                   [&](const ast::RawInline& x) { count(x.format().size() + x.text().size()); },
                   [&](const ast::Emph& x) { all(x.content); },
                   [&](const ast::Underline& x) { all(x.content); },
                   [&](const ast::Strong& x) { all(x.content); },
                   [&](const ast::Strikeout& x) { all(x.content); },
                   [&](const ast::Superscript& x) { all(x.content); },
                   [&](const ast::Subscript& x) { all(x.content); },
                   [&](const ast::SmallCaps& x) { all(x.content); },
                   [&](const ast::Quoted& x) { all(x.content); },
                   [&](const ast::Span& x) {
                     attr(*x.attr);
                     all(x.content);
                   },
                   [&](const ast::Cite& x) {
                     for (const auto& c : x.citations()) {
                       count(c.id.size());
                       all(c.prefix);
                       all(c.suffix);
                     }
                     all(x.content);
                   },
                   [&](const ast::Link& x) {
                     attr(x.attr());
                     count(x.target().url.size() + x.target().title.size());
                     all(x.content);
                   },
                   [&](const ast::Image& x) {
                     attr(x.attr());
                     count(x.target().url.size() + x.target().title.size());
                     all(x.content);
                   },
                   [&](const ast::Note& x) { all(x.content); },
                   [&](const ast::Space&) {},
                   [&](const ast::SoftBreak&) {},
                   [&](const ast::LineBreak&) {},
               },
               i->v);
  }

  std::uint32_t limit_;
  std::uint64_t weight_ = 0;
  std::uint64_t attributes_ = 0;  // saturation needs more attributes than memory holds
  std::vector<Weighed> work_;
};

}  // namespace calls_detail

std::uint32_t weigh(const Value& value, std::uint32_t limit) {
  switch (value.kind()) {  // the common small values without a work list
    case Value::Kind::None:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::Number: return 1;
    case Value::Kind::Str: {
      std::uint64_t n = value.get<Str>()->text.size();
      return static_cast<std::uint32_t>(std::min<std::uint64_t>(n + 2, kMaxWeight));
    }
    default: return calls_detail::Scale(limit).weigh(value);
  }
}

std::uint32_t weigh_content(const Value& value, std::uint32_t limit, std::optional<std::uint64_t>& items) {
  calls_detail::Scale scale(limit);
  std::uint32_t weight = scale.weigh(value);
  items = value.kind() == Value::Kind::Blocks || value.kind() == Value::Kind::Inlines ? scale.items() : std::nullopt;
  return weight;
}

}  // namespace brenk_readers::typst
