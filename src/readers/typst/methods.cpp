// Methods and fields of Typst strings, arrays and dictionaries: the dispatch, the methods of
// dictionaries and arrays, the date display and the fields of values.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "readers/typst/builtins.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/methods.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace methods_detail {

// The names dict_method answers. Keep them in ascending order: `listed` searches by halving, and
// the static_assert stops the build when the order breaks. A new name also needs its own branch in
// dict_method, whose last branch treats what is left as `pairs`.
constexpr std::array<std::string_view, 7> kDictMethods = {"at", "keys", "len", "named", "pairs", "pos", "values"};
static_assert(std::is_sorted(kDictMethods.begin(), kDictMethods.end()));

// The names array_method answers, sorted for the same search. A name added here without a branch
// there would run as `enumerate`, its last case.
constexpr std::array<std::string_view, 15> kArrayMethods = {
    "at",    "contains", "dedup", "enumerate", "first", "flatten", "join",    "last",
    "len",   "product",  "rev",   "slice",     "sum",   "windows", "zip",
};
static_assert(std::is_sorted(kArrayMethods.begin(), kArrayMethods.end()));

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::binary_search(names.begin(), names.end(), name);
}

constexpr std::uint64_t kItemCost = sizeof(Value);  // the budget's bytes for one value

// Adds up value_bytes over the items, the amount charged to the budget for copies of them.
std::uint64_t items_bytes(std::vector<Value>& items) {
  std::uint64_t n = 0;
  for (auto& v : items) n += value_bytes(v, UINT64_MAX);
  return n;
}

// The first argument carrying this name wins. The pointer leads into `args`, so it is good only as
// long as they live; null means the argument was not given.
const Value* named_arg(const Args& args, std::string_view name) {
  for (const Arg& a : args)
    if (a.name && *a.name == name) return &a.value;
  return nullptr;
}

// The first positional argument as an index: an integer that fits a machine size, else 0.
std::size_t size_argument(const Args& args) {
  const Value* v = first_positional(args);
  // A missing argument reads as index 0, so `at()` picks the same item as `first`.
  if (!v) return 0;
  const auto* i = v->get<Integer>();
  if (!i) return 0;
  return i->to_usize().value_or(0);
}

// Returns a pointer that can be written through, so that dict_method can move the value out
// instead of copying it. The first pair with the key wins.
Value* dict_lookup(Dict& d, std::string_view key) {
  for (auto& [k, v] : d.pairs)
    if (k == key) return &v;
  return nullptr;
}

// Takes the dictionary by value and owns it, which is why keys and values can be moved into the
// result.
Value dict_method(Dict d, std::string_view name, const Args& args) {
  if (name == "len") return Value::integer(static_cast<std::int64_t>(d.pairs.size()));
  if (name == "at") {
    const Value* key = first_positional(args);
    // Without a positional argument the empty string is the key looked up. `default` is consulted
    // only after the lookup fails.
    if (Value* v = dict_lookup(d, key ? Value::as_text(*key) : std::string())) return std::move(*v);
    if (const Value* dflt = named_arg(args, "default")) return *dflt;
    return Value();
  }
  // Both are read as ordinary entries stored under the keys `pos` and `named`; a dictionary
  // without them gives a default Value.
  if (name == "pos" || name == "named") {
    Value* v = dict_lookup(d, name);
    return v ? std::move(*v) : Value();
  }
  // The three remaining methods build an array in the order of the pairs. Each pair is visited
  // once, so moving out of it is enough.
  Array out;
  out.items.reserve(d.pairs.size());
  for (auto& [k, v] : d.pairs) {
    if (name == "keys") {
      out.items.push_back(Value::text(std::move(k)));
    } else if (name == "values") {
      out.items.push_back(std::move(v));
    } else {  // pairs
      Array pair;
      pair.items.reserve(2);
      pair.items.push_back(Value::text(std::move(k)));
      pair.items.push_back(std::move(v));
      out.items.push_back(Value(std::move(pair)));
    }
  }
  return Value(std::move(out));
}

// Integers are added exactly as long as every item is one, which also holds for an empty list. A
// single item of another kind sends the whole sum to floating point.
Value sum_of(const std::vector<Value>& items) {
  bool all_int = std::all_of(items.begin(), items.end(), [](const Value& v) { return v.kind() == Value::Kind::Int; });
  if (all_int) {
    Integer total;
    for (const auto& v : items) total = Integer::add(total, *v.get<Integer>());
    return Value(std::move(total));
  }
  // Negative zero is the neutral start of a floating-point sum: -0.0 + -0.0 stays -0.0, while 0.0
  // + -0.0 would lose the sign.
  double total = -0.0;
  // Items that have no number are passed over, not reported.
  for (const auto& v : items)
    if (auto x = Value::as_number(v)) total += *x;
  return Value::number(total);
}

// Exact for integers up to a size limit, floating point otherwise. An empty list gives the integer
// 1.
Value product_of(const std::vector<Value>& items) {
  bool all_int = std::all_of(items.begin(), items.end(), [](const Value& v) { return v.kind() == Value::Kind::Int; });
  if (all_int) {
    Integer total = Integer::one();
    bool exact = true;
    for (const auto& v : items) {
      const Integer& factor = *v.get<Integer>();
      // A product has at most as many limbs as its two factors together, so this bounds the result
      // before the multiplication is done. With 3 and 2 limbs the product needs no more than 5.
      if (total.limb_count() + factor.limb_count() > integer::kMaxLimbs) {
        exact = false;
        break;
      }
      total = Integer::multiply(total, factor);
    }
    if (exact) return Value(std::move(total));
  }
  // Starts again from the first item; the partial integer product is dropped, so no factor counts
  // twice.
  double total = 1.0;
  for (const auto& v : items)
    if (auto x = Value::as_number(v)) total *= *x;
  return Value::number(total);
}

// The number of items a `for` loop visits (`iteration_values`), without making them.
std::size_t sequence_length(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::None: return 0;
    case Value::Kind::Str: {
      // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per code
      // point: "é" is C3 A9, and only C3 counts.
      std::size_t n = 0;
      for (unsigned char c : v.get<Str>()->text)
        if ((c & 0xC0) != 0x80) ++n;
      return n;
    }
    case Value::Kind::Array: return v.get<Array>()->items.size();
    case Value::Kind::Dict: return v.get<Dict>()->pairs.size();
    default: return 1;
  }
}

// The result is as long as the shortest input: 3 items zipped with an array of 2 give 2 rows.
// Named arguments are ignored, and without positional ones each row holds a single item.
Value zip(std::vector<Value> items, const Args& args) {
  std::size_t n = items.size();
  std::vector<const Value*> others;
  for (const Arg& a : args) {
    if (a.name) continue;
    others.push_back(&a.value);
    n = std::min(n, sequence_length(a.value));
  }
  std::vector<std::vector<Value>> columns;
  columns.reserve(others.size());
  for (const Value* o : others) {
    // An array is copied only up to the rows needed. Other kinds are expanded in full by
    // iteration_values and then cut.
    if (o->kind() == Value::Kind::Array) {
      const auto& src = o->get<Array>()->items;
      columns.emplace_back(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n));
    } else {
      auto all = iteration_values(*o);
      // Relies on sequence_length agreeing with iteration_values; if it counted too many, this
      // would pad the column with default Values.
      all.resize(n);
      columns.push_back(std::move(all));
    }
    // The copies of the arguments' items are the new bytes of the result.
    if (!eval_budget::charge_bytes(items_bytes(columns.back()))) return Value();
  }
  // Pays for the row values themselves, after the copied columns and before any row is built.
  if (!eval_budget::charge_bytes(n * kItemCost)) return Value();
  Array out;
  out.items.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Array row;
    row.items.reserve(columns.size() + 1);
    row.items.push_back(std::move(items[i]));
    for (auto& c : columns) row.items.push_back(std::move(c[i]));
    out.items.push_back(Value(std::move(row)));
  }
  return Value(std::move(out));
}

Value join(std::vector<Value> items, const Args& args) {
  // Nothing to join gives a default Value, not an empty text. A single item comes back as it is,
  // with no separator.
  if (items.empty()) return Value();
  const Value* sep = first_positional(args);
  Value out = std::move(items[0]);
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (sep) out = join_values(std::move(out), *sep);
    out = join_values(std::move(out), std::move(items[i]));
    // Joined text can grow at every turn, so the budget is looked at inside the loop; once it is
    // spent the partial result is thrown away.
    if (eval_budget::exhausted()) return Value();
  }
  return out;
}

// Two items are duplicates when their as_text is the same, whatever their kinds. The first one
// stays, and the order is kept.
Value dedup(std::vector<Value> items) {
  std::unordered_set<std::string> seen;
  Array out;
  for (auto& v : items)
    if (seen.insert(Value::as_text(v)).second) out.items.push_back(std::move(v));
  return Value(std::move(out));
}

Value windows(std::vector<Value>& items, std::size_t size) {
  std::size_t len = items.size();
  if (size > len) return Value(Array{});
  // One window per start position: 5 items with size 2 start at 0 to 3, which makes 4 windows.
  std::size_t count = len - size + 1;
  // Bytes of every window, from prefix sums of the items' bytes, before any is built.
  std::vector<std::uint64_t> prefix(len + 1, 0);
  // The bytes of a window are then a single subtraction. Items of 10, 20 and 30 bytes give 0, 10,
  // 30, 60, so the windows of size 2 cost 30 - 0 and 60 - 10.
  for (std::size_t i = 0; i < len; ++i) prefix[i + 1] = prefix[i] + value_bytes(items[i], UINT64_MAX);
  // Summed in floating point because overlapping windows count the same items many times and an
  // integer total could wrap to a small number.
  long double total = 0;
  for (std::size_t i = 0; i < count; ++i) total += static_cast<long double>(prefix[i + size] - prefix[i]) + kItemCost;
  // The range test must come before the cast: converting a floating-point value too large for the
  // integer type is undefined.
  if (total > static_cast<long double>(UINT64_MAX / 2) || !eval_budget::charge_bytes(static_cast<std::uint64_t>(total)))
    return Value();
  Array out;
  out.items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Array w;
    // Copied, not moved, since neighbouring windows share items.
    w.items.assign(items.begin() + static_cast<std::ptrdiff_t>(i), items.begin() + static_cast<std::ptrdiff_t>(i + size));
    out.items.push_back(Value(std::move(w)));
  }
  return Value(std::move(out));
}

// The item `at`, `first` or `last` picks out of `size`: its index, or `size` when there is none;
// nothing for any other method.
std::optional<std::size_t> picked_index(std::size_t size, std::string_view name, const Args& args) {
  std::size_t i;
  if (name == "at") i = size_argument(args);
  else if (name == "first") i = 0;
  else if (name == "last") i = size == 0 ? 0 : size - 1;
  else return std::nullopt;
  // `at(7)` of 3 items gives 3. For an empty array `first` gives 0, which is also its size, so
  // callers test the result against the size before they use it.
  return i < size ? i : size;
}

// Owns the array, so items are moved or rearranged in place where possible. The name must be one
// of kArrayMethods, because the code after the last test is `enumerate`.
Value array_method(Array a, std::string_view name, const Args& args) {
  auto& items = a.items;
  if (name == "len") return Value::integer(static_cast<std::int64_t>(items.size()));
  // A filled optional means the method was `at`, `first` or `last`, even when there is no such
  // item; the later tests never see these names.
  if (auto i = picked_index(items.size(), name, args)) return *i < items.size() ? std::move(items[*i]) : Value();
  if (name == "sum") return sum_of(items);
  if (name == "product") return product_of(items);
  if (name == "rev") {
    std::reverse(items.begin(), items.end());
    return Value(std::move(a));
  }
  if (name == "zip") return zip(std::move(items), args);
  if (name == "join") return join(std::move(items), args);
  if (name == "slice") {
    auto [start, end] = slice_bounds(args, items.size());
    // The tail goes first, because erasing the front would shift the position of `end`. Bounds 1
    // and 3 on 5 items leave 3 items, then 2. Needs start <= end <= size from slice_bounds.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(end), items.end());
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(start));
    return Value(std::move(a));
  }
  if (name == "dedup") return dedup(std::move(items));
  if (name == "flatten") {
    // Charged before flatten_values fills the result, so a refused charge builds nothing.
    if (!eval_budget::charge_bytes(items_bytes(items))) return Value();
    Array out;
    flatten_values(items, out.items);
    return Value(std::move(out));
  }
  if (name == "windows") return windows(items, size_argument(args));
  if (name == "contains") {
    const Value* needle = first_positional(args);
    // Compares texts, the same notion of equality as `dedup`. Without an argument it looks for an
    // item whose text is empty.
    std::string text = needle ? Value::as_text(*needle) : std::string();
    return Value(std::any_of(items.begin(), items.end(), [&](const Value& v) { return Value::as_text(v) == text; }));
  }
  // enumerate
  if (!eval_budget::charge_bytes(items.size() * 3 * kItemCost)) return Value();
  Array out;
  out.items.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    Array pair;
    pair.items.reserve(2);
    pair.items.push_back(Value::integer(static_cast<std::int64_t>(i)));
    pair.items.push_back(std::move(items[i]));
    out.items.push_back(Value(std::move(pair)));
  }
  return Value(std::move(out));
}

// Copies into a new string in one pass, so inserted text is not searched again. `from` must not be
// empty: an empty match would not move `at` forward and the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = s.find(from); i != std::string::npos; i = s.find(from, at)) {
    out.append(s, at, i - at);
    out += to;
    at = i + from.size();
  }
  out.append(s, at, std::string::npos);
  s = std::move(out);
}

// Counts matches that do not overlap, stepping just as replace_all does, so the count equals the
// replacements it will make. `what` must not be empty here either.
std::size_t occurrences(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t i = s.find(what); i != std::string_view::npos; i = s.find(what, i + what.size())) ++n;
  return n;
}

// `datetime` values show through a pattern of [year], [month] and [day].
Value date_display(Value receiver, const Args& args) {
  const Value* pattern_value = first_positional(args);
  if (!pattern_value) return receiver;
  std::string date = Value::as_text(receiver);
  std::string parts[3];
  std::size_t at = 0;
  // Cuts the text at its dashes: "2024-05-07" becomes "2024", "05" and "07". Parts that are not
  // there stay empty, and their fields are replaced by nothing.
  for (int i = 0; i < 3 && at <= date.size(); ++i) {
    std::size_t dash = date.find('-', at);
    parts[i] = date.substr(at, dash == std::string::npos ? std::string::npos : dash - at);
    if (dash == std::string::npos) break;
    at = dash + 1;
  }
  std::string out = Value::as_text(*pattern_value);
  static constexpr std::string_view kFields[3] = {"[year]", "[month]", "[day]"};
  for (int i = 0; i < 3; ++i) {
    // The bytes about to be inserted, without deducting the placeholders they replace: two [year]
    // fields with "2024" charge 8.
    std::uint64_t grows = occurrences(out, kFields[i]) * parts[i].size();
    if (grows > 0 && !eval_budget::charge_bytes(grows)) return Value();
    replace_all(out, kFields[i], parts[i]);
  }
  return Value::text(std::move(out));
}

// Points at the content inside the given inline, so it must outlive the pointer. Kinds not listed
// reach the generic case and give null; a new kind with content needs its own entry.
ast::Inlines* inline_body(ast::Inline& in) {
  return std::visit(ast::overloaded{
                        [](ast::Emph& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Underline& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Strong& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Strikeout& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Superscript& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Subscript& x) -> ast::Inlines* { return &x.content; },
                        [](ast::SmallCaps& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Quoted& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Cite& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Link& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Image& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Span& x) -> ast::Inlines* { return &x.content; },
                        [](auto&) -> ast::Inlines* { return nullptr; },
                    },
                    in.v);
}

// An empty optional says the block has no such field, which differs from a field holding a default
// Value.
std::optional<Value> block_field(const ast::Block& b, std::string_view name) {
  const auto* code = b.get_if<ast::CodeBlock>();
  if (name == "text") {
    // Code gives its text as stored; any other block is copied, turned into inlines and flattened
    // to plain text.
    if (code) return Value::text(code->text);
    ast::Blocks one;
    one.push_back(b);
    return Value::text(ast::to_plain_text(blocks_to_inlines(std::move(one))));
  }
  if (name == "lang") {
    // The language is the first class of the code block.
    if (code && !code->attr->classes.empty()) return Value::text(code->attr->classes.front());
    return std::nullopt;
  }
  if (name == "block") {
    if (code) return Value(true);
    return std::nullopt;
  }
  if (name == "level" || name == "depth") {
    if (const auto* h = b.get_if<ast::Header>()) return Value::integer(h->level);
    return std::nullopt;
  }
  if (name == "caption") {
    if (const auto* f = b.get_if<ast::Figure>()) return Value::blocks(f->caption->long_caption);
    return std::nullopt;
  }
  if (name == "body") {
    if (const auto* p = b.get_if<ast::Plain>()) return Value::inlines(p->content);
    if (const auto* p = b.get_if<ast::Para>()) return Value::inlines(p->content);
    if (const auto* h = b.get_if<ast::Header>()) return Value::inlines(h->content);
    if (const auto* q = b.get_if<ast::BlockQuote>()) return Value::blocks(q->content);
    if (const auto* f = b.get_if<ast::Figure>()) return Value::blocks(f->content);
    if (const auto* d = b.get_if<ast::Div>()) return Value::blocks(d->content);
  }
  return std::nullopt;
}

std::optional<Value> inline_field(const ast::Inline& in, std::string_view name) {
  const auto* code = in.get_if<ast::Code>();
  // Inline code answers false where a code block answers true, so the field tells the two apart.
  if (name == "block") {
    if (code) return Value(false);
    return std::nullopt;
  }
  if (name == "lang") {
    if (code && !code->attr().classes.empty()) return Value::text(code->attr().classes.front());
    return std::nullopt;
  }
  if (name == "url" || name == "dest") {
    if (const auto* l = in.get_if<ast::Link>()) return Value::text(l->target().url);
    if (const auto* i = in.get_if<ast::Image>()) return Value::text(i->target().url);
    return std::nullopt;
  }
  if (name == "body") {
    // inline_body needs an inline it may modify. Working on a copy lets the content be moved out
    // while the caller's value stays whole.
    ast::Inline copy = in;
    if (ast::Inlines* body = inline_body(copy)) return Value::inlines(std::move(*body));
  }
  return std::nullopt;
}

}  // namespace methods_detail


// Must stay in step with peek_method, which does not check the name itself: on a dictionary it
// treats everything but `len` as `at`.
bool peeks(Value::Kind kind, std::string_view name) {
  if (kind == Value::Kind::Array) return name == "len" || name == "at" || name == "first" || name == "last";
  return kind == Value::Kind::Dict && (name == "len" || name == "at");
}

Value peek_method(const Value& receiver, std::string_view name, const Args& arguments) {
  namespace d = methods_detail;
  if (const auto* array = receiver.get<Array>()) {
    const auto& items = array->items;
    if (name == "len") return Value::integer(static_cast<std::int64_t>(items.size()));
    // Shares picked_index with array_method, so both routes choose the same item; here it is
    // copied because the receiver is only read.
    auto i = d::picked_index(items.size(), name, arguments);
    return i && *i < items.size() ? items[*i] : Value();
  }
  if (const auto* dict = receiver.get<Dict>()) {
    if (name == "len") return Value::integer(static_cast<std::int64_t>(dict->pairs.size()));
    const Value* key = first_positional(arguments);
    if (auto found = dict->find(key ? Value::as_text(*key) : std::string())) return dict->pairs[*found].second;
    if (const Value* dflt = d::named_arg(arguments, "default")) return *dflt;
    return Value();
  }
  return Value();
}

// The order of the tests decides: listed dictionary and array methods first, then `display`, then
// picking from a string, then string methods. A name none of them knows returns the receiver
// unchanged.
Value method_value(Value receiver, const std::string& name, const Args& arguments) {
  namespace d = methods_detail;
  if (auto* dict = receiver.get<Dict>(); dict && d::listed(d::kDictMethods, name))
    return d::dict_method(std::move(*dict), name, arguments);
  if (auto* array = receiver.get<Array>(); array && d::listed(d::kArrayMethods, name))
    return d::array_method(std::move(*array), name, arguments);
  if (name == "display") return d::date_display(std::move(receiver), arguments);
  if (const auto* text = receiver.get<Str>(); text && (name == "at" || name == "first" || name == "last"))
    return string_item(text->text, name, arguments);
  // Applies to a receiver of any kind that got this far, through its as_text.
  if (is_string_method(name)) return string_method(Value::as_text(receiver), name, arguments);
  return receiver;
}

std::optional<Value> field_value(const Value& value, const std::string& name) {
  if (const auto* s = value.get<Str>()) {
    if (name == "text") return Value::text(s->text);
    return std::nullopt;
  }
  if (const auto* d = value.get<Dict>()) {
    for (const auto& [k, v] : d->pairs)
      if (k == name) return v;
    return std::nullopt;
  }
  if (const auto* b = value.get<BlocksV>()) {
    // Fields belong to a single element, so content of several blocks, or none, has no fields.
    if (b->blocks.size() != 1) return std::nullopt;
    return methods_detail::block_field(b->blocks.front(), name);
  }
  if (const auto* i = value.get<InlinesV>()) {
    // Tested before the count, because text can be taken from any number of inlines; the other
    // fields need exactly one.
    if (name == "text") return Value::text(ast::to_plain_text(i->inlines));
    if (i->inlines.size() != 1) return std::nullopt;
    return methods_detail::inline_field(i->inlines.front(), name);
  }
  return std::nullopt;
}

}  // namespace brenk_readers::typst
