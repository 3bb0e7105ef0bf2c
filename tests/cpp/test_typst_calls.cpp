// Typst calls internals that convert() cannot reach directly: parameter lists read from a
// buffer, spreads, the in-place collection methods and the weighing of values.
#include <gtest/gtest.h>

#include "core/budget.hpp"
#include "growth.hpp"
#include "pipeline/pipeline.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/calls.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"

namespace test_typst_calls {

namespace ast = brenk_ast::ast;
namespace typst = brenk_readers::typst;
using typst::Value;

namespace {

Value ints(std::initializer_list<std::int64_t> xs) {
  typst::Array a;
  for (auto x : xs) a.items.push_back(Value::integer(x));
  return Value(std::move(a));
}

// Small integers read from their limbs.
std::int64_t small(const typst::Integer& i) {
  std::int64_t m = 0;
  for (auto l = i.limbs().rbegin(); l != i.limbs().rend(); ++l) m = m * 1000000000 + *l;
  return i.negative() ? -m : m;
}

std::vector<std::int64_t> int_items(const Value& v) {
  std::vector<std::int64_t> out;
  for (const auto& item : v.get<typst::Array>()->items) out.push_back(small(*item.get<typst::Integer>()));
  return out;
}

// An integer of `limbs` limbs, every one 999999999.
typst::Integer huge(std::size_t limbs, bool negative) {
  return typst::integer::from_parts(typst::integer::Limbs(limbs, 999999999u), negative);
}

std::vector<Value> values(std::initializer_list<Value> xs) { return std::vector<Value>(xs); }

std::u32string u32(std::string_view s) { return std::u32string(s.begin(), s.end()); }

}  // namespace

TEST(TypstParameters, PiecesNamesSinksAndDefaults) {
  std::u32string text = u32(" a, b: 2, ..rest,, c :  f(1, 2) , d: \"x,)\" , 9: 1, e f,");
  typst::Parser parser(text, std::nullopt);
  auto params = parser.parameters(0, text.size());
  ASSERT_EQ(params.size(), 7u);
  EXPECT_EQ(params[0].name, "a");
  EXPECT_FALSE(params[0].default_range);
  EXPECT_EQ(params[1].name, "b");
  ASSERT_TRUE(params[1].default_range);
  EXPECT_EQ(parser.slice(params[1].default_range->first, params[1].default_range->second), " 2");
  EXPECT_EQ(params[2].name, "rest");
  EXPECT_TRUE(params[2].sink);
  EXPECT_EQ(params[3].name, "c");
  EXPECT_EQ(parser.slice(params[3].default_range->first, params[3].default_range->second), "  f(1, 2) ");
  EXPECT_EQ(params[4].name, "d");
  EXPECT_EQ(parser.slice(params[4].default_range->first, params[4].default_range->second), " \"x,)\" ");
  EXPECT_EQ(params[5].name, "9");  // numeric characters are identifier characters here
  EXPECT_EQ(params[6].name, "e");  // what follows the name is ignored
  EXPECT_FALSE(params[6].default_range);
}

TEST(TypstParameters, EmptyAndDroppedPieces) {
  std::u32string text = u32("  , ..,  :x, \"a\\\",b\", (a, b)");
  typst::Parser parser(text, std::nullopt);
  EXPECT_TRUE(parser.parameters(0, 0).empty());
  // an empty name drops the piece: the sink dots, the colon, the string and the group
  EXPECT_TRUE(parser.parameters(0, text.size()).empty());
}

TEST(TypstParameters, UnicodeNamesAndLineFeeds) {
  std::u32string text = U"\n  gr\u00fc\u00dfe-x_1\n:\n3";
  typst::Parser parser(text, std::nullopt);
  auto params = parser.parameters(0, text.size());
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].name, "gr\xc3\xbc\xc3\x9f" "e-x_1");
  ASSERT_TRUE(params[0].default_range);
}

TEST(TypstSpread, ArraysDictionariesAndOtherValues) {
  auto positional = typst::spread_arguments(ints({1, 2}));
  ASSERT_EQ(positional.size(), 2u);
  EXPECT_FALSE(positional[0].name);
  EXPECT_EQ(positional[1].value, Value::integer(2));

  typst::Dict d;
  d.pairs.emplace_back("a", Value::integer(1));
  d.pairs.emplace_back("b", Value());
  auto named = typst::spread_arguments(Value(std::move(d)));
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].name, std::optional<std::string>("a"));
  EXPECT_EQ(named[1].name, std::optional<std::string>("b"));
  EXPECT_TRUE(named[1].value.is_none());

  auto none = typst::spread_arguments(Value());
  ASSERT_EQ(none.size(), 1u);
  EXPECT_FALSE(none[0].name);
  EXPECT_TRUE(none[0].value.is_none());
}

TEST(TypstMutatingMethods, PushAndPop) {
  Value x = ints({1, 2});
  auto r = typst::mutating_method(x, "push", values({Value::integer(3)}), {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_none());
  EXPECT_EQ(int_items(x), (std::vector<std::int64_t>{1, 2, 3}));
  r = typst::mutating_method(x, "push", {}, {});
  EXPECT_EQ(x.get<typst::Array>()->items.size(), 4u);
  EXPECT_TRUE(x.get<typst::Array>()->items.back().is_none());
  r = typst::mutating_method(x, "pop", {}, {});
  r = typst::mutating_method(x, "pop", {}, {});
  EXPECT_EQ(*r, Value::integer(3));
  EXPECT_EQ(int_items(x), (std::vector<std::int64_t>{1, 2}));
  Value empty = ints({});
  r = typst::mutating_method(empty, "pop", {}, {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_none());
}

TEST(TypstMutatingMethods, InsertIndices) {
  struct Case {
    Value index;
    std::vector<std::int64_t> expected;
  };
  std::vector<Case> cases;
  cases.push_back({Value::integer(-1), {1, 2, 9, 3}});
  cases.push_back({Value::integer(10), {1, 2, 3, 9}});
  cases.push_back({Value::integer(0), {9, 1, 2, 3}});
  cases.push_back({Value::integer(-10), {9, 1, 2, 3}});
  cases.push_back({Value::number(1.9), {1, 9, 2, 3}});
  cases.push_back({Value::number(-1.5, "pt"), {1, 2, 9, 3}});
  cases.push_back({Value::text("1"), {1, 2, 3, 9}});  // not numeric: appends
  cases.push_back({Value(huge(3, true)), {9, 1, 2, 3}});
  for (auto& c : cases) {
    Value x = ints({1, 2, 3});
    auto r = typst::mutating_method(x, "insert", values({c.index, Value::integer(9)}), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(int_items(x), c.expected);
  }
}

TEST(TypstMutatingMethods, RemoveIndices) {
  struct Case {
    Value index;
    std::optional<std::int64_t> removed;
    std::vector<std::int64_t> left;
  };
  std::vector<Case> cases;
  cases.push_back({Value::integer(-1), 3, {1, 2}});
  cases.push_back({Value::integer(7), std::nullopt, {1, 2, 3}});
  cases.push_back({Value::integer(3), std::nullopt, {1, 2, 3}});
  cases.push_back({Value::integer(0), 1, {2, 3}});
  cases.push_back({Value::integer(-5), 1, {2, 3}});
  cases.push_back({Value::text("0"), std::nullopt, {1, 2, 3}});
  for (auto& c : cases) {
    Value x = ints({1, 2, 3});
    auto r = typst::mutating_method(x, "remove", values({c.index}), {});
    ASSERT_TRUE(r);
    if (c.removed) EXPECT_EQ(*r, Value::integer(*c.removed));
    else EXPECT_TRUE(r->is_none());
    EXPECT_EQ(int_items(x), c.left);
  }
  Value x = ints({1});
  auto r = typst::mutating_method(x, "remove", {}, {});
  EXPECT_TRUE(r->is_none());
  EXPECT_EQ(int_items(x), (std::vector<std::int64_t>{1}));
}

TEST(TypstMutatingMethods, OnlyArraysAndDictionaries) {
  Value s = Value::text("abc");
  EXPECT_FALSE(typst::mutating_method(s, "push", values({Value::integer(1)}), {}));
  typst::Dict d;
  d.pairs.emplace_back("a", Value::integer(1));
  Value dict(std::move(d));
  EXPECT_FALSE(typst::mutating_method(dict, "push", {}, {}));
  EXPECT_FALSE(typst::mutating_method(dict, "pop", {}, {}));
  EXPECT_FALSE(typst::mutating_method(s, "remove", {}, {}));
  EXPECT_TRUE(typst::mutates(Value::Kind::Dict, "insert"));
  EXPECT_FALSE(typst::mutates(Value::Kind::Dict, "push"));
  EXPECT_FALSE(typst::mutates(Value::Kind::Array, "len"));
}

TEST(TypstMutatingMethods, DictionaryRemoveWithDefault) {
  typst::Dict d;
  d.pairs.emplace_back("a", Value::integer(1));
  Value dict(std::move(d));
  typst::Args args;
  args.push_back(typst::Arg{std::nullopt, Value::text("k")});
  args.push_back(typst::Arg{std::string("default"), Value::integer(0)});
  auto r = typst::mutating_method(dict, "remove", values({Value::text("k")}), args);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Value::integer(0));
  EXPECT_EQ(dict.get<typst::Dict>()->pairs.size(), 1u);
}

TEST(TypstWeigh, Weights) {
  EXPECT_EQ(typst::weigh(Value()), 1u);
  EXPECT_EQ(typst::weigh(Value(true)), 1u);
  EXPECT_EQ(typst::weigh(Value(huge(100, false))), 1u);
  EXPECT_EQ(typst::weigh(Value::number(2.5, "pt")), 1u);
  EXPECT_EQ(typst::weigh(Value::text("abc")), 5u);
  EXPECT_EQ(typst::weigh(Value(typst::Name{"auto"})), 6u);
  EXPECT_EQ(typst::weigh(Value(typst::Label{"x"})), 3u);
  EXPECT_EQ(typst::weigh(ints({1, 2})), 3u);
  typst::Dict d;
  d.pairs.emplace_back("a", Value::integer(1));
  EXPECT_EQ(typst::weigh(Value(std::move(d))), 4u);
  // Value, Para, Str "ab" (1 + 2 + 1), Space, Code "x" (1 + 1 + 1)
  ast::Inlines inl;
  inl.push_back(ast::Str{"ab"});
  inl.push_back(ast::Space{});
  inl.push_back(ast::Code(ast::Attr{}, "x"));
  ast::Blocks blocks;
  blocks.push_back(ast::Para{std::move(inl)});
  EXPECT_EQ(typst::weigh(Value::blocks(blocks)), 1u + 1u + 4u + 1u + 3u);
  // a function weighs its bound arguments, not its callee
  typst::Func f{std::string("text"), {}};
  f.bound.push_back(typst::Arg{std::string("size"), Value::text("12345")});
  EXPECT_EQ(typst::weigh(Value(std::move(f))), 1u + 7u);
}

TEST(TypstWeigh, StopsPastTheLimit) {
  auto array = [](std::size_t n) {
    typst::Array big;
    big.items.assign(n, Value::integer(1));
    return Value(std::move(big));
  };
  Value v = array(2000000);
  EXPECT_EQ(typst::weigh(v), 2000001u);
  ASSERT_GT(typst::weigh(v, 10), 10u);
  // Weighing past a small limit costs the same however large the value: a walk over all of it
  // would take 64 times as long for 64 times the items.
  EXPECT_TRUE(growth::scales(array, [](const Value& big) { EXPECT_GT(typst::weigh(big, 10), 10u); },
                             2000000 / 64 / 64, 64));
  EXPECT_GT(typst::weigh(v, 0), 0u);
}

// A long list of words weighed against a small limit is left after its first few dozen: the
// cost is the same however long the list.
TEST(TypstWeigh, LongTextStopsPastTheLimit) {
  auto words = [](std::size_t n) {
    ast::Inlines list;
    for (std::size_t i = 0; i < n; ++i) {
      list.push_back(ast::Str{"word"});
      list.push_back(ast::Space{});
    }
    return Value::inlines(std::move(list));
  };
  const Value v = words(1000000);
  EXPECT_EQ(typst::weigh(v), 1u + 1000000u * 7u);
  EXPECT_GT(typst::weigh(v, 10), 10u);
  EXPECT_TRUE(growth::scales(words, [](const Value& big) { EXPECT_GT(typst::weigh(big, 10), 10u); },
                             1000000 / 64 / 64, 64));
}

// Words and spaces are weighed in the list that holds them: at every limit around the whole
// weight the result is exact when it fits and past the limit when it does not.
TEST(TypstWeigh, TextAtEveryLimitAroundItsWeight) {
  ast::Inlines words;
  std::uint32_t whole = 1;  // the value
  for (int i = 0; i < 50; ++i) {
    words.push_back(ast::Str{std::string(static_cast<std::size_t>(i % 5), 'w')});
    words.push_back(i % 7 == 0 ? ast::Inline(ast::SoftBreak{}) : ast::Inline(ast::Space{}));
    whole += 2u + static_cast<std::uint32_t>(i % 5) + 1u;
  }
  words.push_back(ast::Emph{ast::Inlines{ast::Str{"ab"}, ast::LineBreak{}}});
  whole += 1u + 4u + 1u;
  const Value v = Value::inlines(std::move(words));
  EXPECT_EQ(typst::weigh(v), whole);
  for (std::uint32_t limit = 0; limit <= whole + 2; ++limit) {
    SCOPED_TRACE(limit);
    const std::uint32_t w = typst::weigh(v, limit);
    if (whole <= limit) EXPECT_EQ(w, whole);
    else EXPECT_GT(w, limit);
  }
}

// Formulas, code and line breaks hold no nodes either: mixed with words, inside and outside
// other inlines, their weight is the same sum at every limit around it.
TEST(TypstWeigh, LeavesAtEveryLimitAroundTheirWeight) {
  ast::Inlines list;
  std::uint32_t whole = 1;  // the value
  ast::Attr attr;
  attr.id = "c";
  attr.classes.push_back("rust");
  for (int i = 0; i < 40; ++i) {
    const std::string text(static_cast<std::size_t>(i % 4), 'm');
    switch (i % 4) {
      case 0: list.push_back(ast::Math(ast::MathType::InlineMath, text)); break;
      case 1: list.push_back(ast::Code(attr, text)); break;
      case 2: list.push_back(ast::LineBreak{}); break;
      default: list.push_back(ast::Emph{ast::Inlines{ast::Math(ast::MathType::DisplayMath, text), ast::Str{"w"}}}); break;
    }
    whole += i % 4 == 2 ? 1u : i % 4 == 3 ? 1u + (2u + 3u) + 3u : 2u + static_cast<std::uint32_t>(i % 4);
  }
  const Value v = Value::inlines(std::move(list));
  EXPECT_EQ(typst::weigh(v), whole);
  for (std::uint32_t limit = 0; limit <= whole + 2; ++limit) {
    SCOPED_TRACE(limit);
    std::optional<std::uint64_t> items;
    const std::uint32_t w = typst::weigh_content(v, limit, items);
    if (whole <= limit) {
      EXPECT_EQ(w, whole);
      ASSERT_TRUE(items);
    } else {
      EXPECT_GT(w, limit);
      EXPECT_FALSE(items);
    }
  }
}

TEST(TypstWeigh, DeepContentWithoutRecursion) {
  constexpr std::size_t kDepth = 200000;
  ast::Inlines inner;
  inner.push_back(ast::Str{"x"});
  for (std::size_t i = 0; i < kDepth; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Strong{std::move(inner)});
    inner = std::move(outer);
  }
  Value v = Value::inlines(std::move(inner));
  EXPECT_EQ(typst::weigh(v), 1u + kDepth + 3u);
}

// Content of every kind, read from Markdown: attributes on headers, code, divs, spans, links,
// images, tables, cells and figures; notes, citations, math, raw, quotes, line blocks and lists.
ast::Blocks every_kind() {
  const std::string md =
      "# Head *one* {#h1 .c k=v}\n\n"
      "A `code`{.x} and [span]{#s .t a=b} with [link](http://a.b \"t\"){.l} and "
      "![img](p.png){width=3} and $x^2$ and $$y$$ and `<b>`{=html} \"quoted\" ~~out~~ "
      "^sup^ ~sub~ [sc]{.smallcaps} [@doe99, p. 3; -@lee] and a note.[^1]\\\nnext line\n\n"
      "[^1]: The *note* text.\n\n"
      "```{.python #c1 n=2}\nprint(1)\n```\n\n"
      "::: {#d .w k=\"long value\"}\n> quoted block\n\n---\n:::\n\n"
      "| line one\n| line *two*\n\n"
      "Term\n:   definition *one*\n\n    more\n\n"
      "1. one\n2. two\n   - in\n\n"
      "![A figure caption](f.png){#fig}\n\n"
      "| a | b |\n|---|:-:|\n| 1 | **2** |\n\n: The table caption {#tbl}\n\n"
      "<div>raw</div>\n";
  auto bytes = brenk_core::Bytes(reinterpret_cast<const std::uint8_t*>(md.data()), md.size());
  return brenk::read_document("markdown", bytes, {}).first.blocks;
}

std::uint64_t items_of(const ast::Blocks& blocks) {
  return (brenk_core::budget::limit_for(blocks) - (std::size_t{1} << 20)) / 1024;
}
std::uint64_t items_of(const ast::Inlines& inlines) {
  return (brenk_core::budget::limit_for(inlines) - (std::size_t{1} << 20)) / 1024;
}

// The walk that weighs content for a copy counts its tree items on the way, exactly as the
// output budget does, for content of every kind, for its parts alone and for inlines.
TEST(TypstWeigh, ContentItemsAsTheOutputBudgetCounts) {
  const ast::Blocks all = every_kind();
  ASSERT_GE(all.size(), 10u);
  std::vector<std::pair<Value, std::uint64_t>> cases;
  cases.emplace_back(Value::blocks(all), items_of(all));
  for (const auto& b : all) {
    ast::Blocks one{b};
    cases.emplace_back(Value::blocks(one), items_of(one));
    if (const auto* p = b.get_if<ast::Para>()) cases.emplace_back(Value::inlines(p->content), items_of(p->content));
  }
  cases.emplace_back(Value::blocks(ast::Blocks{}), 0u);
  cases.emplace_back(Value::inlines(ast::Inlines{}), 0u);
  for (auto& [v, expected] : cases) {
    SCOPED_TRACE(typst::value_repr(v));
    std::optional<std::uint64_t> items;
    const std::uint32_t whole = typst::weigh_content(v, typst::kMaxWeight, items);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, expected);
    // At a limit the walk stops short of, there is no count; at the weight itself, the whole one.
    for (std::uint32_t limit : {whole > 0 ? whole - 1 : 0u, whole}) {
      std::optional<std::uint64_t> at_limit;
      EXPECT_EQ(typst::weigh_content(v, limit, at_limit) <= limit, limit == whole);
      if (limit == whole) EXPECT_EQ(at_limit, items);
      else EXPECT_FALSE(at_limit);
    }
    // What joining the content charges is the same whether the count is kept or walked again
    // (a value of its own, so that nothing is kept with it yet).
    Value fresh;
    if (const auto* b = v.get<typst::BlocksV>()) fresh = Value::blocks(b->blocks.get());
    if (const auto* i = v.get<typst::InlinesV>()) fresh = Value::inlines(i->inlines.get());
    const std::uint64_t walked = typst::value_bytes(fresh, UINT64_MAX);
    if (auto* b = v.get<typst::BlocksV>()) b->blocks.keep_items(*items);
    if (auto* i = v.get<typst::InlinesV>()) i->inlines.keep_items(*items);
    EXPECT_EQ(typst::value_bytes(v, UINT64_MAX), walked);
  }
  // Values that are not content have no count.
  std::optional<std::uint64_t> none_items;
  typst::weigh_content(ints({1, 2}), typst::kMaxWeight, none_items);
  EXPECT_FALSE(none_items);
}

TEST(TypstNesting, CountsAndRestores) {
  std::size_t count = 0;
  {
    typst::Nesting a(count, 1);
    EXPECT_FALSE(a.too_deep());
    typst::Nesting b(count, 1);
    EXPECT_TRUE(b.too_deep());
    EXPECT_EQ(count, 2u);
  }
  EXPECT_EQ(count, 0u);
}

TEST(TypstParameters, CommentsAreSpace) {
  std::u32string text = u32("\n  a, // the first, with a comma (\n  /* the / second */ b /* x, */ : 2,\n  c\n");
  typst::Parser parser(text, std::nullopt);
  auto params = parser.parameters(0, text.size());
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].name, "a");
  EXPECT_EQ(params[1].name, "b");
  ASSERT_TRUE(params[1].default_range);
  EXPECT_EQ(parser.slice(params[1].default_range->first, params[1].default_range->second), " 2");
  EXPECT_EQ(params[2].name, "c");
}

}  // namespace test_typst_calls
