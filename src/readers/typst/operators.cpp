// Typst operators: arithmetic, joining, comparison and ordering of values.
#include "readers/typst/operators.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/budget.hpp"
#include "readers/typst/eval_budget.hpp"
#include "base/text/utf8.hpp"
#include "base/saturating.hpp"

namespace brenk_readers::typst {

namespace operators_detail {

// Wide enough to make 0.1 + 0.2 equal to 0.3, which differ by about 5.6e-17. Neighbouring doubles
// from 1 upward are at least this far apart, so there only identical values pass.
constexpr double kEpsilon = 2.220446049250313e-16;             // equality of floats, taken absolutely
constexpr double kMaxRepetition = 1048576;                     // the largest repetition count
constexpr std::uint64_t kValueOverhead = 16;                   // what one value weighs besides its text
constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();

// The tree items of content, as the output budget counts them: known when a copy of it was
// weighed or it was weighed here before, else counted once and kept with the content.
template <class T>
std::uint64_t content_items(const Shared<T>& content) {
  // Keeping the count with the content means that a document joined to again and again is not
  // counted anew each time.
  if (auto known = content.items()) return *known;
  std::size_t limit = brenk_core::budget::limit_for(content.get());
  constexpr std::size_t kBase = std::size_t{1} << 20;
  // Takes the base off the limit and counts one item for each further 1024: a limit of 1,053,696
  // gives 5. The test before it keeps the unsigned subtraction from wrapping.
  std::uint64_t items = limit > kBase ? (limit - kBase) / 1024 : 0;
  content.keep_items(items);
  return items;
}

std::uint64_t blocks_weight(const Shared<ast::Blocks>& blocks) { return content_items(blocks); }
std::uint64_t inlines_weight(const Shared<ast::Inlines>& inlines) { return content_items(inlines); }

// Roughly the bytes a value holds; the walk stops once the weight passes `cap`. Content is
// borrowed for a moment to be measured with the output budget's own count.
std::uint64_t weight(Value& root, std::uint64_t cap) {
  std::uint64_t total = 0;
  // An explicit stack in place of recursion, so deeply nested arrays and dictionaries do not use
  // up the call stack.
  std::vector<Value*> stack{&root};
  // Because the walk may stop early, a result above `cap` only says that the value weighs more
  // than that, not how much.
  while (!stack.empty() && total <= cap) {
    Value* v = stack.back();
    stack.pop_back();
    total = brenk_base::saturating_add(total, kValueOverhead);
    if (auto* s = v->get<typst::Str>()) total = brenk_base::saturating_add(total, s->text.size());
    else if (auto* n = v->get<typst::Name>()) total = brenk_base::saturating_add(total, n->text.size());
    else if (auto* l = v->get<typst::Label>()) total = brenk_base::saturating_add(total, l->text.size());
    else if (auto* r = v->get<typst::Regex>()) total = brenk_base::saturating_add(total, r->pattern.size());
    else if (auto* i = v->get<Integer>()) total = brenk_base::saturating_add(total, 4 * i->limb_count());
    else if (auto* num = v->get<typst::Number>()) total = brenk_base::saturating_add(total, num->unit.size());
    else if (auto* a = v->get<typst::Array>()) {
      // Every item weighs at least the overhead, so those past what the cap leaves room for
      // cannot change the answer: a large collection weighed against a small cap is not walked.
      const std::uint64_t room = total > cap ? 0 : (cap - total) / kValueOverhead + 1;
      // With a cap of 100 and 16 counted so far, room is 84 / 16 + 1 = 6 items; six weigh at least
      // 96, which already brings the total to 112.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(a->items.size(), room));
      for (std::size_t k = 0; k < n; ++k) stack.push_back(&a->items[k]);
    } else if (auto* d = v->get<typst::Dict>()) {
      const std::uint64_t room = total > cap ? 0 : (cap - total) / kValueOverhead + 1;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(d->pairs.size(), room));
      for (std::size_t k = 0; k < n; ++k) {
        // Keys are added at once, while the values wait on the stack for their own turn.
        total = brenk_base::saturating_add(total, d->pairs[k].first.size());
        stack.push_back(&d->pairs[k].second);
      }
    } else if (auto* b = v->get<BlocksV>()) {
      total = brenk_base::saturating_add(total, blocks_weight(b->blocks));
    } else if (auto* in = v->get<InlinesV>()) {
      // As a document of one plain block holding them: one item more than the inlines.
      total = brenk_base::saturating_add(total, 1 + inlines_weight(in->inlines));
    } else if (auto* t = v->get<typst::TablePart>()) {
      for (auto& a : t->args) stack.push_back(&a.value);
    } else if (auto* f = v->get<typst::Func>()) {
      for (auto& a : f->bound) stack.push_back(&a.value);
    }
  }
  return total;
}

// What `weight` gives a value at least, known without walking it: every block or inline of
// content weighs one or more.
std::uint64_t least_weight(const Value& v) {
  // These figures must not exceed what `weight` would return, since lighter_weight takes them as
  // proof that the heavy side needs no walk. Kinds not listed are credited with the bare overhead,
  // so a large array still gets walked up to the cap.
  if (const auto* b = v.get<BlocksV>()) return brenk_base::saturating_add(kValueOverhead, b->blocks.size());
  if (const auto* in = v.get<InlinesV>()) return brenk_base::saturating_add(kValueOverhead + 1, in->inlines.size());
  if (const auto* s = v.get<typst::Str>()) return brenk_base::saturating_add(kValueOverhead, s->text.size());
  return kValueOverhead;
}

// The smaller of the two weights. The light one is weighed whole; the heavy one only as far as
// the light one's weight, and not at all when its least weight reaches that already (a template
// joining a title to a whole document does not walk the document).
std::uint64_t lighter_weight(Value& light, Value& heavy) {
  const std::uint64_t w = weight(light, kNoCap);
  // A title weighing 40 against a document of 5000 blocks stops here, as the document weighs at
  // least 5016.
  if (w <= least_weight(heavy)) return w;
  // If the heavy side's walk breaks off past `w`, the minimum is still `w`; if it ends below, the
  // sides were guessed the wrong way round and its true weight is returned.
  return std::min(w, weight(heavy, w));
}

// Charges the bytes a join of the two values adds beyond the larger one.
bool charge_join(Value& lhs, Value& rhs) {
  // Without a budget there is nobody to charge, so the weighing is skipped.
  if (eval_budget::current == nullptr) return true;
  // The least weights only guess which side is lighter. A wrong guess costs a longer walk but does
  // not change the result.
  const std::uint64_t smaller =
      least_weight(lhs) < least_weight(rhs) ? lighter_weight(lhs, rhs) : lighter_weight(rhs, lhs);
  return eval_budget::charge_bytes(smaller);
}

// A Number with a unit counts as numeric too; its unit is looked at separately through unit_of.
bool numeric(const Value& v) { return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Number; }

// The numeric view of a value that has one.
double view(const Value& v) {
  if (const auto* n = v.get<typst::Number>()) return n->magnitude;
  return Value::as_number(v).value_or(0.0);
}

// The pointer refers into the value, so it is good only while that value is alive and unchanged.
// An empty unit is reported as no unit.
const std::string* unit_of(const Value& v) {
  if (const auto* n = v.get<typst::Number>(); n && !n->unit.empty()) return &n->unit;
  return nullptr;
}

// std::string compares bytes as unsigned, which for UTF-8 is the order of the code points and not
// an alphabetical order of any language.
std::partial_ordering text_order(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? std::partial_ordering::less : c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent;
}

std::partial_ordering float_order(double x, double y) {
  if (x < y) return std::partial_ordering::less;
  if (x > y) return std::partial_ordering::greater;
  if (x == y) return std::partial_ordering::equivalent;
  // Reached only when one side is NaN, for which all three tests above are false.
  return std::partial_ordering::unordered;
}

// Integers come here only when combine found no exact result, such as a division with a remainder
// or a result with too many limbs.
Value floating(const Value& lhs, const Value& rhs, char op, bool both_int) {
  double x = operators_detail::view(lhs);
  double y = operators_detail::view(rhs);
  double r = 0;
  switch (op) {
    case '*': r = x * y; break;
    case '-': r = x - y; break;
    // Dividing by zero gives the left value back unchanged, so 8 / 0 is 8, not an infinity.
    case '/': r = y != 0 ? x / y : x; break;
    default: r = x + y; break;
  }
  // Two integers give an integer again if the result is whole: 8 / 0 gives the integer 8, while 7
  // / 2 gives the float 3.5.
  if (both_int) {
    if (std::isfinite(r) && std::trunc(r) == r) return Value(Integer::from_f64(r));
    return Value::number(r);
  }
  // The left operand's unit wins; the right one's is used only if the left has none. The
  // magnitudes are not converted.
  const std::string* unit = unit_of(lhs);
  if (!unit) unit = unit_of(rhs);
  return Value::number(r, unit ? *unit : std::string());
}

Value repeat(Value lhs, double count_view) {
  // NaN is handled first because it would pass through the clamp, and casting it to an integer is
  // undefined. The cast drops the fraction: 2.7 gives 2 copies and -3 gives none.
  double clamped = std::isnan(count_view) ? 0 : std::clamp(count_view, 0.0, operators_detail::kMaxRepetition);
  auto count = static_cast<std::uint64_t>(clamped);
  switch (lhs.kind()) {
    case Value::Kind::Str:
    case Value::Kind::Array:
    case Value::Kind::Blocks:
    case Value::Kind::Inlines:
      break;
    default:
      // Kinds that cannot be repeated come back unchanged, whatever the count.
      return lhs;
  }
  if (count > 1 && eval_budget::current != nullptr) {
    // One copy exists already, so only the others are charged: a 10-byte string weighs 26, and
    // repeating it 4 times costs 78. This has to come before the reservations below, which grow
    // with the count.
    std::uint64_t one = weight(lhs, operators_detail::kNoCap);
    if (!eval_budget::charge_bytes(brenk_base::saturating_mul(one, count - 1))) return {};
  }
  if (auto* s = lhs.get<typst::Str>()) {
    std::string out;
    out.reserve(s->text.size() * count);
    for (std::uint64_t i = 0; i < count; ++i) out += s->text;
    return Value::text(std::move(out));
  }
  if (auto* a = lhs.get<typst::Array>()) {
    typst::Array out;
    out.items.reserve(a->items.size() * count);
    for (std::uint64_t i = 0; i < count; ++i)
      for (const auto& item : a->items) out.items.push_back(item);
    return Value(std::move(out));
  }
  if (auto* b = lhs.get<BlocksV>()) {
    ast::Blocks out;
    for (std::uint64_t i = 0; i < count; ++i) {
      append_content(out, b->blocks);
      // A single paragraph grows by every copy: room for all of them at once.
      if (i == 0 && !out.empty() && out.back().is<ast::Para>()) {
        auto& content = out.back().as<ast::Para>().content;
        content.reserve(content.size() * count);
      }
    }
    return Value::blocks(std::move(out));
  }
  // The switch above let four kinds through and three have returned by now, so the value must hold
  // inlines and the pointer is not null.
  auto& in = lhs.get<InlinesV>()->inlines;
  ast::Inlines out;
  out.reserve(in.size() * count);
  for (std::uint64_t i = 0; i < count; ++i)
    for (const auto& x : in) out.push_back(x);
  return Value::inlines(std::move(out));
}

}  // namespace operators_detail

std::uint64_t value_bytes(Value& value, std::uint64_t cap) { return operators_detail::weight(value, cap); }


bool is_truthy(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::None:
      return false;
    case Value::Kind::Bool:
      return *value.get<bool>();
    case Value::Kind::Int:
      return !value.get<Integer>()->is_zero();
    case Value::Kind::Number:
      return value.get<typst::Number>()->magnitude != 0;
    default:
      // The other kinds are judged by their text form, so an empty string is false.
      return !Value::as_text(value).empty();
  }
}

// `!=`, `<=` and `>=` are tested as the opposite of an ordering, so an unordered result would
// satisfy them. For floats compare_values does its own tests and does not come here. An unknown
// operator gives false.
bool ordered(std::string_view op, std::partial_ordering ordering) {
  if (op == "<") return ordering == std::partial_ordering::less;
  if (op == ">") return ordering == std::partial_ordering::greater;
  if (op == "==") return ordering == std::partial_ordering::equivalent;
  if (op == "!=") return ordering != std::partial_ordering::equivalent;
  if (op == "<=") return ordering != std::partial_ordering::greater;
  if (op == ">=") return ordering != std::partial_ordering::less;
  return false;
}

bool compare_values(const Value& lhs, const Value& rhs, std::string_view op) {
  const auto* li = lhs.get<Integer>();
  const auto* ri = rhs.get<Integer>();
  // Integers are compared exactly: 9007199254740993 and 9007199254740992 are the same number once
  // turned into doubles.
  if (li && ri) {
    auto o = *li <=> *ri;
    return ordered(op, o);
  }
  if (operators_detail::numeric(lhs) && operators_detail::numeric(rhs)) {
    double x = operators_detail::view(lhs);
    double y = operators_detail::view(rhs);
    if (op == "<") return x < y;
    if (op == ">") return x > y;
    if (op == "<=") return x <= y;
    if (op == ">=") return x >= y;
    // Only equality allows a tolerance, so two floats a hair apart can be both `<` and `==`.
    if (op == "==") return std::fabs(x - y) < operators_detail::kEpsilon;
    if (op == "!=") return std::fabs(x - y) >= operators_detail::kEpsilon;
    return false;
  }
  if (op == "in" || op == "not in") {
    // Membership goes by text form, not by kind; the left side is converted once, before the loop.
    std::string needle = Value::as_text(lhs);
    bool found = false;
    for (const auto& item : iteration_values(rhs)) {
      if (Value::as_text(item) == needle) {
        found = true;
        break;
      }
    }
    return op == "in" ? found : !found;
  }
  return ordered(op, operators_detail::text_order(Value::as_text(lhs), Value::as_text(rhs)));
}

// The cases run from the narrowest to the widest: exact integers, floats, repetition, then joins
// by kind, with joining as text for whatever is left. Both values are taken over and may be
// emptied on the way.
Value combine(Value lhs, Value rhs, char op) {
  const bool both_int = lhs.kind() == Value::Kind::Int && rhs.kind() == Value::Kind::Int;
  if (both_int) {
    const Integer& a = *lhs.get<Integer>();
    const Integer& b = *rhs.get<Integer>();
    std::optional<Integer> exact;
    switch (op) {
      case '+': exact = Integer::add(a, b); break;
      case '-': exact = Integer::subtract(a, b); break;
      case '*':
        // A product has at most as many limbs as its factors together, so testing the sum first
        // avoids multiplying numbers whose result might be refused.
        if (a.limb_count() + b.limb_count() <= integer::kMaxLimbs) exact = Integer::multiply(a, b);
        break;
      case '/':
        if (!b.is_zero()) {
          // Only a division without remainder stays exact: 6 / 3 gives 2 here, while 7 / 2 leaves
          // `exact` empty and goes on to floating.
          if (auto qr = Integer::divide(a, b); qr && qr->second.is_zero()) exact = std::move(qr->first);
        }
        break;
      default:
        break;
    }
    if (exact && exact->limb_count() <= integer::kMaxLimbs) return Value(std::move(*exact));
  }
  if (operators_detail::numeric(lhs) && operators_detail::numeric(rhs)) return operators_detail::floating(lhs, rhs, op, both_int);
  if (op == '*' && !operators_detail::numeric(lhs) && operators_detail::numeric(rhs)) return operators_detail::repeat(std::move(lhs), operators_detail::view(rhs));
  auto lk = lhs.kind();
  auto rk = rhs.kind();
  // Must come before the conversions below, which move the contents out and would leave nothing to
  // weigh.
  if (!operators_detail::charge_join(lhs, rhs)) return {};
  // Blocks are tested before inlines, so a join of the two gives blocks.
  if (lk == Value::Kind::Blocks || rk == Value::Kind::Blocks) {
    ast::Blocks out = Value::into_blocks(std::move(lhs));
    append_content(out, Value::into_blocks(std::move(rhs)));
    return Value::blocks(std::move(out));
  }
  if (lk == Value::Kind::Inlines || rk == Value::Kind::Inlines) {
    ast::Inlines out = Value::into_inlines(std::move(lhs));
    for (auto& x : Value::into_inlines(std::move(rhs))) out.push_back(std::move(x));
    return Value::inlines(std::move(out));
  }
  if (lk == Value::Kind::Array && rk == Value::Kind::Array) {
    auto& items = lhs.get<typst::Array>()->items;
    // Appends to the left array in place, so its own items are neither copied nor weighed against
    // the budget beyond the smaller side.
    for (auto& x : rhs.get<typst::Array>()->items) items.push_back(std::move(x));
    return lhs;
  }
  if (lk == Value::Kind::Dict && rk == Value::Kind::Dict) {
    typst::Dict& dict = *lhs.get<typst::Dict>();
    for (auto& [k, v] : rhs.get<typst::Dict>()->pairs) {
      // A key present on both sides keeps its place on the left and takes the value from the
      // right: (a: 1, b: 2) + (a: 3, c: 4) gives (a: 3, b: 2, c: 4).
      if (auto found = dict.find(k)) dict.pairs[*found].second = std::move(v);
      else dict.pairs.emplace_back(std::move(k), std::move(v));
    }
    return lhs;
  }
  return Value::text(Value::as_text(lhs) + Value::as_text(rhs));
}

// A Number is changed in place, which keeps its unit; values that are not numeric come back as
// they were.
Value negate(Value value) {
  if (auto* i = value.get<Integer>()) return Value(i->negated());
  if (auto* n = value.get<typst::Number>()) {
    n->magnitude = -n->magnitude;
    return value;
  }
  return value;
}

std::partial_ordering order(const Value& a, const Value& b) {
  if (operators_detail::numeric(a) && operators_detail::numeric(b)) {
    auto o = operators_detail::float_order(operators_detail::view(a), operators_detail::view(b));
    // Callers get less, equivalent or greater and need not handle an unordered result; NaN is
    // reported as equivalent to any number.
    return o == std::partial_ordering::unordered ? std::partial_ordering::equivalent : o;
  }
  return operators_detail::text_order(Value::as_text(a), Value::as_text(b));
}

Value power(bool all_int, double x, double y) {
  // From 64 upward, and for negative or fractional powers, the result is a float from std::pow.
  if (!all_int || y < 0 || y >= 64 || std::isnan(y)) return Value::number(std::pow(x, y));
  auto exponent = static_cast<std::uint32_t>(std::trunc(y));
  if (exponent == 0) return Value::integer(1);
  std::int64_t base;
  // The base is brought into the 64-bit range before the cast, which would be undefined for NaN or
  // for values outside it.
  if (std::isnan(x)) base = 0;
  else if (x >= 9223372036854775807.0) base = std::numeric_limits<std::int64_t>::max();
  else if (x <= -9223372036854775808.0) base = std::numeric_limits<std::int64_t>::min();
  else base = static_cast<std::int64_t>(std::trunc(x));
  // Repeated squaring takes one round per bit of the exponent. For 3 to the 5th, the result
  // becomes 3, `b` goes to 9 and then 81, and the last bit gives 3 * 81 = 243.
  std::int64_t result = 1;
  std::int64_t b = base;
  std::uint32_t e = exponent;
  while (true) {
    if (e & 1) {
      // On overflow the integer work is dropped and the power is computed again from the original
      // x and y as a float.
      if (__builtin_mul_overflow(result, b, &result)) return Value::number(std::pow(x, y));
    }
    e >>= 1;
    // Leaves before a squaring that nobody would use. For 2 to the 32nd, `b` is already 2^32 here,
    // and squaring it would overflow and turn an exact result into a float.
    if (e == 0) break;
    if (__builtin_mul_overflow(b, b, &b)) return Value::number(std::pow(x, y));
  }
  return Value::integer(result);
}

// The items are copies, so the caller may change them without touching `value`. None gives no
// items.
std::vector<Value> iteration_values(const Value& value) {
  std::vector<Value> out;
  switch (value.kind()) {
    case Value::Kind::None:
      break;
    case Value::Kind::Str: {
      const std::string& s = value.get<typst::Str>()->text;
      for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 1;
        char32_t c = brenk_base::utf8::decode_at(s, i, &len);
        std::string one;
        brenk_base::utf8::append(one, c);
        out.push_back(Value::text(std::move(one)));
        i += len;
      }
      break;
    }
    case Value::Kind::Array:
      out = value.get<typst::Array>()->items;
      break;
    case Value::Kind::Dict:
      // Each entry becomes a two-item array of key and value, in the dictionary's own order.
      for (const auto& [k, v] : value.get<typst::Dict>()->pairs) {
        typst::Array pair;
        pair.items.push_back(Value::text(k));
        pair.items.push_back(v);
        out.push_back(Value(std::move(pair)));
      }
      break;
    default:
      // A value that is not a collection counts as a collection of one, itself.
      out.push_back(value);
      break;
  }
  return out;
}

}  // namespace brenk_readers::typst
