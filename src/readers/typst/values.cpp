// Typst values: copies, equality and the conversions into content, text and numbers.
//
// Values nest without bound (an array may hold an array a million levels deep), so copying,
// comparing, freeing and writing them as text walk the nesting with explicit work lists rather
// than native recursion.
#include <cmath>
#include <string_view>

#include <unicode/uchar.h>
#include <string>
#include <utility>
#include <vector>

#include "ast/codec/shortest_double.hpp"
#include "base/stack/segment.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/value.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace values_detail {

// Values this deep are freed the plain recursive way (fastest); deeper ones are taken apart
// through a work list.
constexpr int kRecursiveFreeDepth = 128;
// How many free_nested calls are active on this thread. Being per thread, it needs no locking and
// one thread's nesting does not use up another's depth.
thread_local int tl_value_free_depth = 0;

// Whether the payload holds further values (the only kinds whose copy, comparison and
// destruction can nest).
bool holds_values(const Value& v) {
  // Must name the same kinds as Value::holds_nested. A container kind missing here would be copied
  // by its own copy constructor and so recurse.
  switch (v.kind()) {
    case Value::Kind::Array: return !v.get<Array>()->items.empty();
    case Value::Kind::Dict: return !v.get<Dict>()->pairs.empty();
    case Value::Kind::TablePart: return !v.get<TablePart>()->args.empty();
    case Value::Kind::Func: return !v.get<Func>()->bound.empty();
    default: return false;
  }
}

// Moves the values held by `v` to the end of `out`, leaving `v` shallow.
void move_values_out(Value& v, std::vector<Value>& out) {
  // Keys, argument names and a function's callee are not kept in `out`. Clearing the emptied list
  // matters: `v` then holds no values, so its destructor has nothing nested to free.
  if (auto* a = v.get<Array>()) {
    for (auto& x : a->items) out.push_back(std::move(x));
    a->items.clear();
  } else if (auto* d = v.get<Dict>()) {
    for (auto& p : d->pairs) out.push_back(std::move(p.second));
    d->pairs.clear();
  } else if (auto* t = v.get<TablePart>()) {
    for (auto& a : t->args) out.push_back(std::move(a.value));
    t->args.clear();
  } else if (auto* f = v.get<Func>()) {
    for (auto& a : f->bound) out.push_back(std::move(a.value));
    f->bound.clear();
  }
}

// Copies `src` into `dst` (which holds none) without recursion over the nesting.
void deep_copy(Value& dst, const Value& src) {
  // The common case: a plain value or an empty container needs no work list.
  if (!holds_values(src)) {
    dst.v = src.v;
    return;
  }
  // Each entry pairs a destination slot with the value to copy into it. Slots are addresses inside
  // lists already placed in the result, so a list must not change size after its slots have been
  // handed out.
  std::vector<std::pair<Value*, const Value*>> work{{&dst, &src}};
  // Sizes each list first, so the addresses handed to the work list stay valid.
  auto copy_args = [&](std::vector<Arg>& to, const std::vector<Arg>& from) {
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
      to[i].name = from[i].name;
      work.emplace_back(&to[i].value, &from[i].value);
    }
  };
  while (!work.empty()) {
    // Taken by value, since pop_back would leave a reference into the list dangling.
    auto [d, s] = work.back();
    work.pop_back();
    if (!holds_values(*s)) {
      d->v = s->v;
      continue;
    }
    switch (s->kind()) {
      case Value::Kind::Array: {
        const auto& from = s->get<Array>()->items;
        auto& to = d->v.emplace<Array>().items;
        to.resize(from.size());
        for (std::size_t i = 0; i < from.size(); ++i) {
          // Leaves are copied on the spot, so the work list only ever sees containers: an array of
          // a thousand integers adds no entry.
          if (holds_values(from[i])) work.emplace_back(&to[i], &from[i]);
          else to[i].v = from[i].v;
        }
        break;
      }
      case Value::Kind::Dict: {
        const auto& from = s->get<Dict>()->pairs;
        // Only the pairs are carried over; the new dictionary starts without a key index and
        // builds its own if it is searched often enough.
        auto& to = d->v.emplace<Dict>().pairs;
        to.resize(from.size());
        for (std::size_t i = 0; i < from.size(); ++i) {
          to[i].first = from[i].first;
          if (holds_values(from[i].second)) work.emplace_back(&to[i].second, &from[i].second);
          else to[i].second.v = from[i].second.v;
        }
        break;
      }
      case Value::Kind::TablePart: {
        const auto* from = s->get<TablePart>();
        auto& to = d->v.emplace<TablePart>();
        // Everything but the argument values is copied here; those go through the work list.
        to.kind = from->kind;
        copy_args(to.args, from->args);
        break;
      }
      case Value::Kind::Func: {
        const auto* from = s->get<Func>();
        auto& to = d->v.emplace<Func>();
        to.callee = from->callee;
        copy_args(to.bound, from->bound);
        break;
      }
      default: d->v = s->v; break;
    }
  }
}

// Compares two values whose kinds hold no further values.
bool equal_leaves(const Value& a, const Value& b) {
  // Both values must be of the same kind, which the caller checks first: the payload of `b` is
  // read without a test.
  switch (a.kind()) {
    case Value::Kind::None: return true;
    case Value::Kind::Bool: return *a.get<bool>() == *b.get<bool>();
    case Value::Kind::Int: return *a.get<Integer>() == *b.get<Integer>();
    case Value::Kind::Number: {
      const auto* x = a.get<Number>();
      const auto* y = b.get<Number>();
      // The comparison is exact and includes the unit, so 1em and 1pt differ, and a NaN is not
      // equal even to itself.
      return x->magnitude == y->magnitude && x->unit == y->unit;
    }
    case Value::Kind::Str: return a.get<Str>()->text == b.get<Str>()->text;
    case Value::Kind::Name: return a.get<Name>()->text == b.get<Name>()->text;
    case Value::Kind::Label: return a.get<Label>()->text == b.get<Label>()->text;
    case Value::Kind::Regex: return a.get<Regex>()->pattern == b.get<Regex>()->pattern;
    case Value::Kind::Blocks: return a.get<BlocksV>()->blocks == b.get<BlocksV>()->blocks;
    case Value::Kind::Inlines: return a.get<InlinesV>()->inlines == b.get<InlinesV>()->inlines;
    default: return false;  // containers are compared by the caller
  }
}

// The two written forms. Repr puts strings in quotes and writes `none`; Text gives a string's bare
// characters and nothing for none.
enum class Mode : std::uint8_t { Repr, Text };

void append_number_text(const Number& n, std::string& out) { out += format_number(n.magnitude, n.unit); }

// The text of a value that is neither an array nor a dictionary.
void leaf_text(const Value& v, Mode mode, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::None:
      if (mode == Mode::Repr) out += "none";
      break;
    case Value::Kind::Bool: out += *v.get<bool>() ? "true" : "false"; break;
    case Value::Kind::Int: out += v.get<Integer>()->to_string(); break;
    case Value::Kind::Number: append_number_text(*v.get<Number>(), out); break;
    case Value::Kind::Str:
      if (mode == Mode::Repr) {
        out += '"';
        out += v.get<Str>()->text;
        out += '"';
      } else {
        out += v.get<Str>()->text;
      }
      break;
    case Value::Kind::Name: out += v.get<Name>()->text; break;
    case Value::Kind::Label: out += v.get<Label>()->text; break;
    case Value::Kind::Blocks: {
      // The value is const and the conversion consumes its input, so it works on a copy.
      ast::Blocks copy = v.get<BlocksV>()->blocks;
      ast::push_plain_text(blocks_to_inlines(std::move(copy)), out);
      break;
    }
    case Value::Kind::Inlines: ast::push_plain_text(v.get<InlinesV>()->inlines, out); break;
    case Value::Kind::Regex:
      out += '/';
      out += v.get<Regex>()->pattern;
      out += '/';
      break;
    default: break;  // table parts and functions have no text
  }
}

// Writes arrays and dictionaries with a work list of open containers. An array in text mode
// is its elements' texts joined with ", "; in repr mode the same in parentheses with the
// elements' reprs. A dictionary is always its repr.
bool is_identifier(std::string_view key) {
  // Decides whether a dictionary key can be written bare: it starts with a letter or underscore
  // and goes on with those, hyphens or word characters. So `a-b` passes, while `1a` and the empty
  // key do not.
  if (key.empty()) return false;
  std::size_t i = 0;
  bool first = true;
  while (i < key.size()) {
    std::size_t n = 1;
    char32_t c = brenk_base::utf8::decode_at(key, i, &n);
    i += n;
    // ASCII is settled by range; ICU is asked only for characters beyond it.
    bool letter = c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                           : u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
    if (first ? !(letter || c == '_') : !(letter || c == '_' || c == '-' || is_word_char(c))) return false;
    first = false;
  }
  return true;
}

// One frame stands for one open container and remembers which element comes next, so nesting costs
// heap space in `stack_` and not native stack. The frames point at the caller's lists, which must
// stay unchanged until the call returns.
class TextWriter {
 public:
  explicit TextWriter(std::string& out) : out_(out) {}

  void value(const Value& v, Mode mode) {
    open(v, mode);
    drain();
  }
  // Starts from a bare list, so that callers need not copy it into a Value first.
  void items(const std::vector<Value>& items, Mode mode) {
    if (mode == Mode::Repr) out_ += '(';
    stack_.push_back(Frame{&items, nullptr, 0, mode});
    drain();
  }
  void pairs(const std::vector<std::pair<std::string, Value>>& pairs) {
    out_ += '(';
    stack_.push_back(Frame{nullptr, &pairs, 0, Mode::Repr});
    drain();
  }

 private:
  // Exactly one of `items` and `pairs` is set; which one tells an array from a dictionary.
  struct Frame {
    const std::vector<Value>* items;
    const std::vector<std::pair<std::string, Value>>* pairs;
    std::size_t next;
    Mode mode;
  };

  void open(const Value& v, Mode mode) {
    if (const auto* a = v.get<Array>()) {
      if (mode == Mode::Repr) out_ += '(';
      stack_.push_back(Frame{&a->items, nullptr, 0, mode});
    } else if (const auto* d = v.get<Dict>()) {
      out_ += '(';
      // Repr whatever the mode, so strings inside a dictionary are quoted even when the
      // surrounding array is written as text.
      stack_.push_back(Frame{nullptr, &d->pairs, 0, Mode::Repr});
    } else {
      leaf_text(v, mode, out_);
    }
  }

  void drain() {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      std::size_t size = f.items ? f.items->size() : f.pairs->size();
      // All elements are written: close this container and go back to the one around it.
      if (f.next == size) {
        // As Typst writes them: one item keeps its comma, `(1,)`, and no pairs are `(:)`.
        if (f.items && f.mode == Mode::Repr && size == 1) out_ += ',';
        if (f.pairs && size == 0) out_ += ':';
        if (f.pairs || f.mode == Mode::Repr) out_ += ')';
        stack_.pop_back();
        continue;
      }
      // Written before each element but the first, even if the element has no text: `("x", none)`
      // in text mode gives `x, `.
      if (f.next > 0) out_ += ", ";
      // The position is advanced and the mode copied before the element is opened, because opening
      // a container can move the frames in memory.
      std::size_t i = f.next++;
      Mode mode = f.mode;
      if (f.items) {
        open((*f.items)[i], mode);  // may grow the stack: `f` is not used after this
      } else {
        const auto& p = (*f.pairs)[i];
        // A key that is no identifier is written as the string it was given as.
        if (is_identifier(p.first)) {
          out_ += p.first;
        } else {
          out_ += '"';
          out_ += p.first;
          out_ += '"';
        }
        out_ += ": ";
        // `p` lies in the dictionary and not in the stack, so it stays valid when the stack grows.
        open(p.second, Mode::Repr);
      }
    }
  }

  std::string& out_;
  std::vector<Frame> stack_;
};

ast::Inlines utf8_text_inlines(const std::string& text) {
  std::u32string chars;
  // The byte count is enough room, since no character takes less than one byte.
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    chars.push_back(brenk_base::utf8::decode_at(text, i, &n));
    i += n;
  }
  return text_inlines(chars);
}

bool is_plain_or_para(const ast::Block& b) { return b.is<ast::Plain>() || b.is<ast::Para>(); }

// Gives the inline list in place, so callers can edit the block through it; null for other kinds
// of block.
ast::Inlines* plain_or_para_inlines(ast::Block& b) {
  if (auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

}  // namespace values_detail


// ---- Special members ---------------------------------------------------------------------------

Value::Value(const Value& other) { values_detail::deep_copy(*this, other); }

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The copy is complete before anything of this value is given up. That keeps `a = a.items[0]`
    // working, where the source would be destroyed along with the old array.
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this value: take it out before the old payload goes.
    Storage taken(std::move(other.v));
    v = std::move(taken);
  }
  return *this;
}

// Called by the destructor for values that hold others. Up to the depth limit it lets destructors
// nest; from there on it empties the rest with a loop, so very deep values can't exhaust the
// native stack.
void Value::free_nested() {
  if (values_detail::tl_value_free_depth < values_detail::kRecursiveFreeDepth) {
    ++values_detail::tl_value_free_depth;
    // Destroying the old payload runs the destructors of the nested values, which come back here
    // with the raised depth. In an array 200 levels deep, the outer 128 levels go this way and the
    // remaining ones through the work list.
    v.emplace<NoneV>();
    --values_detail::tl_value_free_depth;
    return;
  }
  std::vector<Value> work;
  values_detail::move_values_out(*this, work);
  while (!work.empty()) {
    // Each value is moved out of the list and then robbed of its own children, so it is shallow
    // when it goes out of scope and its destructor doesn't come back here.
    Value x = std::move(work.back());
    work.pop_back();
    values_detail::move_values_out(x, work);
  }
}

std::optional<std::size_t> Dict::find(const std::string& key) const {
  // Small dictionaries, and ones searched only a few times (a copy read once), are scanned.
  constexpr std::size_t kIndexedFrom = 16;
  // With 100 pairs, each search for a missing key adds 100 to `scanned`; after two of them the
  // count is 200, and the third search builds the map. Below 16 pairs the scan is kept however
  // often it runs.
  if (!index.map && (pairs.size() < kIndexedFrom || index.scanned < 2 * pairs.size())) {
    for (std::size_t i = 0; i < pairs.size(); ++i)
      if (pairs[i].first == key) {
        // A hit counts only the pairs compared, so repeated searches for early keys put off
        // building the map.
        index.scanned += i + 1;
        return i;
      }
    index.scanned += pairs.size();
    return std::nullopt;
  }
  // More pairs covered than present means some were removed without dropping the index, so the map
  // is rebuilt from the start.
  if (!index.map || index.covered > pairs.size()) {
    index.map = std::make_unique<std::unordered_map<std::string, std::size_t>>();
    index.map->reserve(pairs.size());
    index.covered = 0;
  }
  // Enters the pairs appended since the last search, so growing a dictionary costs one insertion
  // per new pair and no rebuild.
  for (; index.covered < pairs.size(); ++index.covered)
    index.map->emplace(pairs[index.covered].first, index.covered);  // the first equal key stays
  auto found = index.map->find(key);
  // A miss is taken from the map without a look at the pairs, so code that changes a key in place
  // has to reset the index itself.
  if (found == index.map->end()) return std::nullopt;
  // A hit is checked against the pair it points to, which catches positions that no longer match.
  if (found->second < pairs.size() && pairs[found->second].first == key) return found->second;
  // The pairs changed under the map: it is not trusted any more.
  index.reset();
  // A plain scan answers this search; the counters are back at zero, so later searches start as
  // for a new dictionary.
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].first == key) return i;
  return std::nullopt;
}

void Dict::erase(std::size_t i) {
  // `i` must be a valid position, such as one returned by find. Later pairs move down by one,
  // which keeps the insertion order.
  pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
  index.reset();
}

// The kinds must match as well, so the integer 1 and the float 1.0 are unequal. Values are
// compared from a work list and the first difference ends the search.
bool operator==(const Value& a, const Value& b) {
  std::vector<std::pair<const Value*, const Value*>> work{{&a, &b}};
  auto push_args = [&](const std::vector<Arg>& x, const std::vector<Arg>& y) {
    // Lengths and names are settled at once, the values queued for later; false means the two
    // lists already differ.
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].name != y[i].name) return false;
      work.emplace_back(&x[i].value, &y[i].value);
    }
    return true;
  };
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case Value::Kind::Array: {
        const auto& p = x->get<Array>()->items;
        const auto& q = y->get<Array>()->items;
        if (p.size() != q.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) work.emplace_back(&p[i], &q[i]);
        break;
      }
      case Value::Kind::Dict: {
        const auto& p = x->get<Dict>()->pairs;
        const auto& q = y->get<Dict>()->pairs;
        if (p.size() != q.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
          // Keys are compared by position, so `(a: 1, b: 2)` and `(b: 2, a: 1)` are unequal.
          if (p[i].first != q[i].first) return false;
          work.emplace_back(&p[i].second, &q[i].second);
        }
        break;
      }
      case Value::Kind::TablePart: {
        const auto* p = x->get<TablePart>();
        const auto* q = y->get<TablePart>();
        if (p->kind != q->kind || !push_args(p->args, q->args)) return false;
        break;
      }
      case Value::Kind::Func: {
        const auto* p = x->get<Func>();
        const auto* q = y->get<Func>();
        // Closures compare by their parameters and source ranges, so the same text written at two
        // places makes two different functions.
        if (!(p->callee == q->callee) || !push_args(p->bound, q->bound)) return false;
        break;
      }
      default:
        if (!values_detail::equal_leaves(*x, *y)) return false;
        break;
    }
  }
  return true;
}

// ---- Conversions ---------------------------------------------------------------------------------

const char* type_name(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::None: return "none";
    case Value::Kind::Bool: return "boolean";
    case Value::Kind::Int: return "int";
    case Value::Kind::Number: {
      const std::string& unit = value.get<Number>()->unit;
      // The unit alone separates the numeric types: none is a float, `%` a ratio, and anything
      // else, `fr` included, counts as a length.
      if (unit.empty()) return "float";
      return unit == "%" ? "ratio" : "length";
    }
    case Value::Kind::Str:
    case Value::Kind::Name: return "string";
    case Value::Kind::Label: return "label";
    case Value::Kind::Array: return "array";
    case Value::Kind::Dict: return "dictionary";
    case Value::Kind::Blocks:
    case Value::Kind::Inlines:
    case Value::Kind::TablePart: return "content";
    case Value::Kind::Func: return "function";
    case Value::Kind::Regex: return "regex";
  }
  return "none";
}

// Block content keeps its blocks apart from the trimming below; other values become one paragraph
// of their inlines, or no block when they have none.
ast::Blocks Value::into_blocks(Value value) {
  if (value.is_none() || value.kind() == Kind::TablePart) return {};
  if (auto* b = value.get<BlocksV>()) {
    // Moves the content out if this value is its only holder and copies it otherwise, so the
    // trimming never shows in other values that share it.
    ast::Blocks blocks = std::move(b->blocks);
    if (!blocks.empty()) {
      auto* first = values_detail::plain_or_para_inlines(blocks.front());
      // At most one separator goes from each end. If the content is a single separator, this
      // removal empties the list and the check for the last block then finds nothing to remove.
      if (first && !first->empty() && is_sep(first->front())) first->erase(first->begin());
      auto* last = values_detail::plain_or_para_inlines(blocks.back());
      if (last && !last->empty() && is_sep(last->back())) last->pop_back();
    }
    ast::Blocks out;
    out.reserve(blocks.size());
    for (auto& block : blocks) {
      // Only an empty Plain is dropped; an empty Para is kept.
      if (auto* p = block.get_if<ast::Plain>(); p && p->content.empty()) continue;
      out.push_back(std::move(block));
    }
    return out;
  }
  ast::Inlines inlines = into_inlines(std::move(value));
  ast::Blocks out;
  if (!inlines.empty()) out.push_back(ast::Para{std::move(inlines)});
  return out;
}

// Numbers, booleans, arrays and dictionaries appear as their repr, so strings inside an array show
// their quotes while a string on its own does not.
ast::Inlines Value::into_inlines(Value value) {
  switch (value.kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::Number:
    case Kind::Array:
    case Kind::Dict: return values_detail::utf8_text_inlines(value_repr(value));
    case Kind::Str: return values_detail::utf8_text_inlines(value.get<Str>()->text);
    // A label has no visible text: it becomes an empty span that carries the label as its id.
    case Kind::Label: {
      ast::Span span;
      span.attr.mut().id = value.get<Label>()->text;
      ast::Inlines out;
      out.push_back(std::move(span));
      return out;
    }
    case Kind::Blocks: return blocks_to_inlines(value.get<BlocksV>()->blocks.take());
    case Kind::Inlines: return value.get<InlinesV>()->inlines.take();
    // None, names, table parts, functions and regexes add no inline content.
    default: return {};
  }
}

std::string Value::as_text(const Value& value) {
  std::string out;
  values_detail::TextWriter(out).value(value, values_detail::Mode::Text);
  return out;
}

// The unit is dropped, so 2em and the integer 2 both give 2; callers that care about units must
// check them first.
std::optional<double> Value::as_number(const Value& value) {
  if (const auto* n = value.get<Number>()) return n->magnitude;
  if (const auto* i = value.get<Integer>()) return i->to_f64();
  return std::nullopt;
}

std::string value_repr(const Value& value) {
  std::string out;
  values_detail::TextWriter(out).value(value, values_detail::Mode::Repr);
  return out;
}

std::string array_repr(const std::vector<Value>& items) {
  std::string out;
  values_detail::TextWriter(out).items(items, values_detail::Mode::Repr);
  return out;
}

std::string dict_repr(const std::vector<std::pair<std::string, Value>>& pairs) {
  std::string out;
  values_detail::TextWriter(out).pairs(pairs);
  return out;
}

// ---- Number text ---------------------------------------------------------------------------------

std::string format_number(double magnitude, const std::string& unit) {
  // Units other than `%` follow the number directly, and a whole number keeps its decimal: 2 with
  // `em` is written `2.0em`.
  if (unit != "%") return show_double(magnitude) + unit;
  // Percentages are rounded down to whole ones: 33.7 is written `33%` and -0.5 is written `-1%`.
  double whole = std::floor(magnitude);
  if (std::isnan(whole)) return "NaN%";
  if (std::isinf(whole)) return whole < 0 ? "-inf%" : "inf%";
  auto d = brenk_ast::codec::number::shortest(whole);
  std::string out = d.negative ? "-" : "";
  out += d.digits;
  // A whole number: its digits never reach below the units place.
  int zeros = d.exponent + 1 - static_cast<int>(d.digits.size());
  // Puts back the trailing zeros that the shortest digits leave out. For 1200 the digits are `12`
  // and the exponent is 3, so 3 + 1 - 2 = 2 zeros follow.
  if (zeros > 0) out.append(static_cast<std::size_t>(zeros), '0');
  out += '%';
  return out;
}

std::string show_double(double x) {
  // NaN and the infinities have no digits to lay out, so their text is empty.
  if (std::isnan(x) || std::isinf(x)) return {};
  auto d = brenk_ast::codec::number::shortest(x);
  const std::string& digits = d.digits;
  const int e = d.exponent;
  const auto n = static_cast<int>(digits.size());
  std::string out = d.negative ? "-" : "";
  // Below 0.1 or from ten million up, the number is written with an exponent: 0.05 becomes
  // `5.0e-2` and 12345678 becomes `1.2345678e7`.
  if (e < -1 || e > 6) {
    out += digits[0];
    out += '.';
    if (n > 1) out.append(digits, 1);
    else out += '0';
    out += 'e';
    out += std::to_string(e);
  } else if (e == -1) {
    out += "0.";
    out += digits;
  } else {
    // The number of digits before the decimal point. For 12.5 the digits are `125` and r is 2, so
    // the point falls after `12`; for 300 the digit is `3` and r is 3, so two zeros and `.0`
    // follow.
    int r = e + 1;
    if (r < n) {
      out.append(digits, 0, static_cast<std::size_t>(r));
      out += '.';
      out.append(digits, static_cast<std::size_t>(r));
    } else {
      out += digits;
      out.append(static_cast<std::size_t>(r - n), '0');
      out += ".0";
    }
  }
  return out;
}

// ---- Joining -------------------------------------------------------------------------------------

Value join_values(Value accumulated, Value next) {
  // Once the evaluation budget is spent, joining gives none, which discards the accumulated value
  // too.
  if (eval_budget::exhausted()) return Value();
  // None is neutral on either side: the other value is returned as it is, with no conversion and
  // no charge.
  if (accumulated.is_none()) return next;
  if (next.is_none()) return accumulated;
  // The accumulated value is moved on; only what `next` adds is new.
  if (!eval_budget::charge_bytes(value_bytes(next, UINT64_MAX))) return Value();
  // The kinds choose the result: blocks if either side is blocks, a string if both are strings,
  // and inlines for everything else.
  if (accumulated.kind() == Value::Kind::Blocks || next.kind() == Value::Kind::Blocks) {
    // A side that is block content is taken as it is; only the other side is converted.
    auto as_blocks = [](Value v) -> ast::Blocks {
      if (auto* b = v.get<BlocksV>()) return b->blocks.take();
      return Value::into_blocks(std::move(v));
    };
    // Block content skips into_blocks and so keeps its outer separators, because append_content
    // still needs a trailing soft break to see that a paragraph ended.
    ast::Blocks target = as_blocks(std::move(accumulated));
    append_content(target, as_blocks(std::move(next)));
    return Value::blocks(std::move(target));
  }
  // Two strings stay a string, so code that builds text piece by piece can go on using it as one.
  // A string next to anything else falls through to inlines.
  if (auto* a = accumulated.get<Str>()) {
    if (auto* b = next.get<Str>()) {
      a->text += b->text;
      return accumulated;
    }
  }
  ast::Inlines out = Value::into_inlines(std::move(accumulated));
  ast::Inlines more = Value::into_inlines(std::move(next));
  // Appended with the vector's own growth: an exact reserve on every join would copy the whole
  // list each time.
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return Value::inlines(std::move(out));
}

// Appends `more` and decides what happens where the two meet. A paragraph ending in `A` followed
// by one starting with `B` becomes a single paragraph, but if the first ends in a soft break, the
// break is removed and the two stay separate.
void append_content(ast::Blocks& target, ast::Blocks more) {
  if (more.empty()) return;
  bool broken = false;
  if (!target.empty()) {
    auto* last = values_detail::plain_or_para_inlines(target.back());
    if (last && !last->empty() && last->back().is<ast::SoftBreak>()) {
      last->pop_back();
      // Remembered separately, because the break that kept the paragraphs apart is gone by the
      // time the merge is decided.
      broken = true;
      // A block that held just the break would otherwise be left behind empty.
      if (last->empty()) target.pop_back();
    }
  }
  auto rest = more.begin();
  // Only two Paras merge; a Plain on either side stays a block of its own.
  if (!broken && !target.empty() && target.back().is<ast::Para>() && more.front().is<ast::Para>()) {
    auto& into = target.back().as<ast::Para>().content;
    auto& from = more.front().as<ast::Para>().content;
    into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    ++rest;
  } else {
    ast::Block& first = more.front();
    bool keep = true;
    // At the start of a new block one leading separator is dropped, and the block with it if
    // nothing else was inside.
    if (auto* inl = values_detail::plain_or_para_inlines(first); inl && !inl->empty() && is_sep(inl->front())) {
      inl->erase(inl->begin());
      keep = !inl->empty();
    }
    if (keep) target.push_back(std::move(first));
    ++rest;
  }
  for (; rest != more.end(); ++rest) target.push_back(std::move(*rest));
}

// Appends the values to `out` with arrays opened up at every level: `(1, (2, (3, 4)), 5)` gives 1,
// 2, 3, 4, 5, and an empty array adds nothing. `out` must not be the list being read, since
// growing it could move the values under the loop.
void flatten_values(const std::vector<Value>& values, std::vector<Value>& out) {
  // Pairs of (list, next index): nested arrays are entered in place, in order.
  std::vector<std::pair<const std::vector<Value>*, std::size_t>> work{{&values, 0}};
  while (!work.empty()) {
    auto& [list, i] = work.back();
    if (i == list->size()) {
      work.pop_back();
      continue;
    }
    // The index moves on before a nested array is entered, so the outer list resumes at the
    // element after it.
    const Value& v = (*list)[i++];
    if (const auto* a = v.get<Array>()) work.emplace_back(&a->items, 0);  // `list`, `i` not used after
    else out.push_back(v);
  }
}

}  // namespace brenk_readers::typst
