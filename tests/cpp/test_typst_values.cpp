// Typst values and their methods, called directly: number text, repr, equality, joining, the
// methods of strings, arrays and dictionaries, patterns, and values nested a million deep.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "growth.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/methods.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/value.hpp"

namespace test_typst_values {

namespace ast = brenk_ast::ast;
namespace typst = brenk_readers::typst;
using typst::Value;

namespace brenk_readers::typst {
// Failures show the kind and the repr.
void PrintTo(const Value& v, std::ostream* os) {
  *os << type_name(v) << " " << value_repr(v);
}
}  // namespace brenk_readers::typst

namespace {

Value str(std::string s) { return Value::text(std::move(s)); }
// An empty unit makes a plain float, and any other turns the same magnitude into a ratio or a
// length.
Value num(double m, std::string unit = {}) { return Value::number(m, std::move(unit)); }
Value integer(std::int64_t i) { return Value::integer(i); }
// A name and a text with the same letters are different values, as the Equality test checks, so
// the two helpers cannot stand in for each other.
Value name(std::string s) { return Value(typst::Name{std::move(s)}); }
Value label(std::string s) { return Value(typst::Label{std::move(s)}); }
Value regex(std::string s) { return Value(typst::Regex{std::move(s)}); }
Value arr(std::vector<Value> items) { return Value(typst::Array{std::move(items)}); }
// The pairs stay a list, so order is kept and a key can occur twice. Several tests below rely on
// both.
Value dict(std::vector<std::pair<std::string, Value>> pairs) { return Value(typst::Dict{std::move(pairs)}); }

typst::Args pos(std::vector<Value> values) {
  typst::Args out;
  for (auto& v : values) out.push_back(typst::Arg{std::nullopt, std::move(v)});
  return out;
}
// The named argument goes behind the positional ones, which keep their places.
typst::Args with_named(typst::Args args, std::string n, Value v) {
  args.push_back(typst::Arg{std::move(n), std::move(v)});
  return args;
}

std::string repr(const Value& v) { return typst::value_repr(v); }
// The receiver is taken by value, so a test can call several methods on one value without the
// calls affecting each other.
Value call(Value receiver, const std::string& method, typst::Args args = {}) {
  return typst::method_value(std::move(receiver), method, args);
}

// Integer text and arithmetic come from the big-integer module; some checks need them.
bool integers_ready() { return typst::integer::Integer::from(12).to_string() == "12"; }
// GTEST_SKIP returns from the function it stands in, so the macro has to be used directly in the
// test body and before the checks that need integer arithmetic.
#define NEED_INTEGERS() \
  if (!integers_ready()) GTEST_SKIP() << "big-integer arithmetic not available in this build"

ast::Blocks para(std::vector<ast::Inline> inlines) {
  ast::Blocks b;
  b.push_back(ast::Para{ast::Inlines(std::move(inlines))});
  return b;
}

// An array nested `depth` levels deep around the string "x", built without recursion.
Value nested_array(std::size_t depth) {
  Value v = str("x");
  for (std::size_t i = 0; i < depth; ++i) {
    typst::Array a;
    // The value moves into its new container and back out as the next `v`, so a level costs the
    // same however deep the array already is.
    a.items.push_back(std::move(v));
    v = Value(std::move(a));
  }
  return v;
}

}  // namespace

// ---- Number text ---------------------------------------------------------------------------------

TEST(TypstValues, ShowDouble) {
  struct Case {
    double x;
    const char* text;
  };
  // The table pins both ends of the plain form: 0.125 is written out while 0.05 takes an exponent,
  // and 1234567 is written out while 1e7 is not. Zero is plain and keeps its sign, the part before
  // the exponent has at least one decimal, and 0.1 + 0.2 shows all the digits needed to read back
  // the same double.
  const Case cases[] = {
      {1.0, "1.0"},          {0.05, "5.0e-2"},   {1e7, "1.0e7"},       {123456.0, "123456.0"},
      {1234567.0, "1234567.0"}, {12345678.0, "1.2345678e7"}, {-0.0, "-0.0"}, {0.0, "0.0"},
      {0.5, "0.5"},          {0.125, "0.125"},   {3.25, "3.25"},       {123.5, "123.5"},
      {1500.0, "1500.0"},    {0.0012, "1.2e-3"}, {1e-7, "1.0e-7"},     {-2.5, "-2.5"},
      {2.0, "2.0"},          {1e300, "1.0e300"}, {5e-324, "5.0e-324"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(typst::show_double(c.x), c.text) << c.x;
  // Infinities and NaN have no text of their own here, which is why format_number below gives "pt"
  // for an infinite length.
  EXPECT_EQ(typst::show_double(std::numeric_limits<double>::infinity()), "");
  EXPECT_EQ(typst::show_double(-std::numeric_limits<double>::infinity()), "");
  EXPECT_EQ(typst::show_double(std::nan("")), "");
}

TEST(TypstValues, FormatNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(typst::format_number(12, "pt"), "12.0pt");
  EXPECT_EQ(typst::format_number(2, "fr"), "2.0fr");
  EXPECT_EQ(typst::format_number(50, "%"), "50%");
  // A percentage is rounded down to a whole number: 33.7 becomes 33 and -0.5 becomes -1, not 0.
  EXPECT_EQ(typst::format_number(33.7, "%"), "33%");
  EXPECT_EQ(typst::format_number(-0.5, "%"), "-1%");
  // The value is beyond a 64-bit integer, yet it must be written out digit by digit with no
  // exponent and no overflow.
  EXPECT_EQ(typst::format_number(1e21, "%"), "1000000000000000000000%");
  // Percentages spell out infinity and NaN, unlike the other units, where the number part comes
  // out empty.
  EXPECT_EQ(typst::format_number(inf, "%"), "inf%");
  EXPECT_EQ(typst::format_number(-inf, "%"), "-inf%");
  EXPECT_EQ(typst::format_number(std::nan(""), "%"), "NaN%");
  EXPECT_EQ(typst::format_number(inf, "pt"), "pt");
  EXPECT_EQ(typst::format_number(2.5, ""), "2.5");
}

TEST(TypstValues, TypeNames) {
  EXPECT_STREQ(typst::type_name(num(50, "%")), "ratio");
  EXPECT_STREQ(typst::type_name(num(2.5)), "float");
  EXPECT_STREQ(typst::type_name(num(12, "pt")), "length");
  // Every unit other than "%" tested here reports as a length, even a fraction or an angle. Only a
  // number without a unit is a float.
  EXPECT_STREQ(typst::type_name(num(1, "fr")), "length");
  EXPECT_STREQ(typst::type_name(num(90, "deg")), "length");
  // A bare name reports the same type as text, although the two compare as different values.
  EXPECT_STREQ(typst::type_name(name("auto")), "string");
  EXPECT_STREQ(typst::type_name(str("a")), "string");
  EXPECT_STREQ(typst::type_name(label("intro")), "label");
  EXPECT_STREQ(typst::type_name(Value()), "none");
  EXPECT_STREQ(typst::type_name(Value(true)), "boolean");
  EXPECT_STREQ(typst::type_name(integer(3)), "int");
  EXPECT_STREQ(typst::type_name(arr({})), "array");
  EXPECT_STREQ(typst::type_name(dict({})), "dictionary");
  EXPECT_STREQ(typst::type_name(Value::blocks({})), "content");
  EXPECT_STREQ(typst::type_name(Value::inlines({})), "content");
  // A table part counts as content alongside blocks and inlines, although it turns into no blocks
  // by itself, as IntoBlocks checks.
  EXPECT_STREQ(typst::type_name(Value(typst::TablePart{})), "content");
  EXPECT_STREQ(typst::type_name(Value(typst::Func{std::string("text"), {}})), "function");
  EXPECT_STREQ(typst::type_name(regex("a")), "regex");
}

// ---- Repr and text -------------------------------------------------------------------------------

TEST(TypstValues, Repr) {
  EXPECT_EQ(repr(Value()), "none");
  // Quotes and backslashes inside the text are not escaped, so the repr of a text cannot in
  // general be read back.
  EXPECT_EQ(repr(str("say \"hi\"\\")), "\"say \"hi\"\\\"");
  // The comma after a single item tells a one-item array from a value in parentheses.
  EXPECT_EQ(repr(arr({num(1.5)})), "(1.5,)");
  EXPECT_EQ(repr(arr({})), "()");
  // An empty dictionary needs the colon to differ from the empty array's "()".
  EXPECT_EQ(repr(dict({})), "(:)");
  EXPECT_EQ(repr(dict({{"a", num(1)}, {"b", str("x")}})), "(a: 1.0, b: \"x\")");
  // Texts inside containers keep their quotes and none is spelled out at every depth, unlike
  // as_text, which leaves both bare.
  EXPECT_EQ(repr(arr({str("a"), arr({Value(), Value(false)}), dict({{"k", arr({})}})})),
            "(\"a\", (none, false), (k: ()))");
  EXPECT_EQ(repr(name("auto")), "auto");
  EXPECT_EQ(repr(label("intro")), "intro");
  EXPECT_EQ(repr(regex("[0-9]+")), "/[0-9]+/");
  EXPECT_EQ(repr(Value(typst::Func{std::string("text"), {}})), "");
  // Content is reduced to its plain text: the Strong around "b" leaves no trace.
  EXPECT_EQ(repr(Value::inlines(ast::Inlines{ast::Strong{ast::Inlines{ast::Str{"b"}}}, ast::Space{}, ast::Str{"c"}})),
            "b c");
  EXPECT_EQ(typst::array_repr({str("x")}), "(\"x\",)");
  EXPECT_EQ(typst::dict_repr({{"a", str("x")}}), "(a: \"x\")");
}

TEST(TypstValues, IntegerRepr) {
  NEED_INTEGERS();
  EXPECT_EQ(repr(arr({integer(1)})), "(1,)");
  EXPECT_EQ(repr(dict({{"a", integer(1)}, {"b", str("x")}})), "(a: 1, b: \"x\")");
  // Integers print without a decimal point, whereas the float 1 prints as "1.0". Methods that
  // compare by text see that difference.
  EXPECT_EQ(Value::as_text(integer(-42)), "-42");
}

TEST(TypstValues, AsText) {
  // Nested arrays dissolve into one list separated by commas, with no parentheses or quotes.
  EXPECT_EQ(Value::as_text(arr({str("a"), str("b"), arr({str("c"), str("d")})})), "a, b, c, d");
  EXPECT_EQ(Value::as_text(arr({})), "");
  EXPECT_EQ(Value::as_text(dict({{"a", str("x")}})), "(a: \"x\")");
  // A dictionary keeps its repr form even inside an array, quotes included, so only arrays are
  // dissolved.
  EXPECT_EQ(Value::as_text(arr({dict({{"a", str("x")}})})), "(a: \"x\")");
  // None is empty as text but "none" as repr, so the two functions cannot replace each other.
  EXPECT_EQ(Value::as_text(Value()), "");
  EXPECT_EQ(Value::as_text(regex("a")), "/a/");
  EXPECT_EQ(Value::as_text(label("l")), "l");
  EXPECT_EQ(Value::as_text(Value(true)), "true");
  EXPECT_EQ(Value::as_text(num(33.7, "%")), "33%");
  ast::Blocks two = para({ast::Str{"a"}});
  two.push_back(ast::CodeBlock{ast::Attr{}, "code"});
  // The text of two blocks is joined with a space, so the last word of one does not run into the
  // next.
  EXPECT_EQ(Value::as_text(Value::blocks(std::move(two))), "a code");
}

TEST(TypstValues, AsNumber) {
  // The unit is dropped, so a caller that cares about it has to look at the value itself. Text is
  // not parsed as a number, even if it reads like one.
  EXPECT_EQ(Value::as_number(num(12, "pt")), 12.0);
  EXPECT_FALSE(Value::as_number(str("1")).has_value());
  EXPECT_FALSE(Value::as_number(Value()).has_value());
}

// ---- Content -------------------------------------------------------------------------------------

TEST(TypstValues, IntoInlines) {
  auto strs = Value::into_inlines(str("a b\nc"));
  // Text is cut at white space: a space becomes a Space and a line break a SoftBreak, never part
  // of a Str in this result.
  ast::Inlines expect{ast::Str{"a"}, ast::Space{}, ast::Str{"b"}, ast::SoftBreak{}, ast::Str{"c"}};
  EXPECT_EQ(strs, expect);
  EXPECT_TRUE(Value::into_inlines(Value()).empty());
  // Names, expressions and functions show nothing as content, though as text a name or an
  // expression is not empty.
  EXPECT_TRUE(Value::into_inlines(name("auto")).empty());
  EXPECT_TRUE(Value::into_inlines(regex("x")).empty());
  EXPECT_TRUE(Value::into_inlines(Value(typst::Func{std::string("text"), {}})).empty());
  auto anchor = Value::into_inlines(label("intro"));
  ASSERT_EQ(anchor.size(), 1u);
  ASSERT_TRUE(anchor[0].is<ast::Span>());
  // A label becomes an empty span that carries its id, which gives links a target without showing
  // anything.
  EXPECT_EQ(anchor[0].as<ast::Span>().attr->id, "intro");
  EXPECT_TRUE(anchor[0].as<ast::Span>().content.empty());
  EXPECT_EQ(Value::into_inlines(num(1)), (ast::Inlines{ast::Str{"1.0"}}));
  EXPECT_EQ(Value::into_inlines(Value(false)), (ast::Inlines{ast::Str{"false"}}));
  // An array becomes its repr, and that text is then cut at spaces like any other. The blank
  // inside the quoted item splits it into `("a` and `b",)`.
  EXPECT_EQ(Value::into_inlines(arr({str("a b")})), (ast::Inlines{ast::Str{"(\"a"}, ast::Space{}, ast::Str{"b\",)"}}));
}

TEST(TypstValues, IntoBlocks) {
  EXPECT_TRUE(Value::into_blocks(Value()).empty());
  EXPECT_TRUE(Value::into_blocks(Value(typst::TablePart{})).empty());
  // Empty text yields no block at all, not a paragraph without content.
  EXPECT_TRUE(Value::into_blocks(str("")).empty());
  EXPECT_EQ(Value::into_blocks(str("a")), para({ast::Str{"a"}}));
  ast::Blocks b;
  // Spaces at either end of a block are trimmed but a soft break is kept, because append_content
  // later looks at it to decide whether a paragraph goes on.
  b.push_back(ast::Para{ast::Inlines{ast::Space{}, ast::Str{"a"}, ast::SoftBreak{}}});
  b.push_back(ast::Plain{});
  // An empty Para stays while an empty Plain is dropped, so the four blocks become three.
  b.push_back(ast::Para{});
  b.push_back(ast::Plain{ast::Inlines{ast::Str{"z"}, ast::Space{}}});
  ast::Blocks expect;
  expect.push_back(ast::Para{ast::Inlines{ast::Str{"a"}, ast::SoftBreak{}}});
  expect.push_back(ast::Para{});
  expect.push_back(ast::Plain{ast::Inlines{ast::Str{"z"}}});
  EXPECT_EQ(Value::into_blocks(Value::blocks(std::move(b))), expect);
}

// ---- Equality ------------------------------------------------------------------------------------

TEST(TypstValues, Equality) {
  // The unit is part of the value: 1pt and a plain 1 differ although their magnitudes agree.
  EXPECT_NE(num(1, "pt"), num(1));
  EXPECT_EQ(num(0.0), num(-0.0));
  Value nan = arr({num(std::nan(""))});
  Value copy = nan;
  // NaN differs from itself, and that holds through containers and copies. Equality therefore must
  // not take a shortcut for values that share storage.
  EXPECT_NE(nan, copy);
  // Dictionaries compare pair by pair in order, so the same entries in another order are not
  // equal.
  EXPECT_NE(dict({{"a", str("1")}, {"b", str("2")}}), dict({{"b", str("2")}, {"a", str("1")}}));
  EXPECT_EQ(dict({{"a", str("1")}, {"b", str("2")}}), dict({{"a", str("1")}, {"b", str("2")}}));
  EXPECT_NE(str("a"), name("a"));
  // The same word as a block and as an inline is not equal: the kinds are compared first and
  // nothing is converted.
  EXPECT_NE(Value::blocks(para({ast::Str{"a"}})), Value::inlines(ast::Inlines{ast::Str{"a"}}));
  EXPECT_EQ(Value(), Value());
  EXPECT_EQ(integer(5), integer(5));
  EXPECT_NE(integer(5), integer(-5));
  EXPECT_NE(arr({str("a")}), arr({str("a"), str("b")}));
  typst::Func f{std::string("text"), {typst::Arg{std::string("size"), num(8, "pt")}}};
  // This function binds the same size but without the argument name, and that alone makes the two
  // functions differ.
  typst::Func g{std::string("text"), {typst::Arg{std::nullopt, num(8, "pt")}}};
  EXPECT_EQ(Value(f), Value(f));
  EXPECT_NE(Value(f), Value(g));
}

// ---- Joining -------------------------------------------------------------------------------------

TEST(TypstValues, JoinValues) {
  // None is the neutral side of a join: the other value comes back as it was, still a text and not
  // turned into content.
  EXPECT_EQ(typst::join_values(Value(), str("a")), str("a"));
  EXPECT_EQ(typst::join_values(str("a"), Value()), str("a"));
  EXPECT_EQ(typst::join_values(typst::join_values(str("a"), str("b")), str("c")), str("abc"));
  // Two texts join to a text, but a text and a number first become inlines. The pieces then stay
  // separate Str nodes and are not merged.
  EXPECT_EQ(typst::join_values(str("a"), num(1)), Value::inlines(ast::Inlines{ast::Str{"a"}, ast::Str{"1.0"}}));
  // A name contributes no inlines, so it vanishes, yet the result is already content rather than
  // the text "a".
  EXPECT_EQ(typst::join_values(name("x"), str("a")), Value::inlines(ast::Inlines{ast::Str{"a"}}));
  Value blocks = typst::join_values(str("a "), Value::blocks(para({ast::Str{"b"}})));
  // The text side becomes a paragraph and the block's paragraph goes on in it. The space at the
  // end of "a " survives as a Space.
  EXPECT_EQ(blocks, Value::blocks(para({ast::Str{"a"}, ast::Space{}, ast::Str{"b"}})));
}

TEST(TypstValues, JoinKeepsBlockContentAsItIs) {
  // Block content is appended as it is; only the other side becomes a paragraph.
  ast::Blocks left;
  left.push_back(ast::Plain{});
  // Both sides have a space at the seam and the left starts with an empty Plain. Passing them
  // through into_blocks would trim the one and drop the other.
  left.push_back(ast::Para{ast::Inlines{ast::Str{"a"}, ast::Space{}}});
  Value joined = typst::join_values(Value::blocks(left), Value::blocks(para({ast::Space{}, ast::Str{"b"}})));
  ast::Blocks expect = left;
  // The space of the right side is added behind the one already at the end of the left, so the
  // joined paragraph holds two in a row.
  expect.back().as<ast::Para>().content.push_back(ast::Space{});
  expect.back().as<ast::Para>().content.push_back(ast::Str{"b"});
  EXPECT_EQ(joined, Value::blocks(expect));
}

TEST(TypstValues, JoiningManyBlocksIsLinear) {
  auto join = [](std::size_t n) {
    Value acc;
    for (std::size_t i = 0; i < n; ++i) {
      ast::Blocks b;
      b.push_back(ast::HorizontalRule{});
      // The accumulator is moved in, so the join can extend it in place. Copying it here would
      // make each step pay for all the blocks before it.
      acc = typst::join_values(std::move(acc), Value::blocks(std::move(b)));
    }
    return acc;
  };
  EXPECT_EQ(join(200'000).get<typst::BlocksV>()->blocks.size(), 200'000u);
  EXPECT_TRUE(growth::scales([&](std::size_t n) { join(n); }, 200'000 / 16));
}

TEST(TypstValues, ContinuingOneParagraphIsLinear) {
  auto continue_paragraph = [](std::size_t n) {
    ast::Blocks target = para({ast::Str{"a"}});
    Value acc = Value::inlines(ast::Inlines{ast::Str{"a"}});
    for (std::size_t i = 0; i < n; ++i) {
      // The target ends in a paragraph without a soft break, so each "b" goes into that same
      // paragraph. The check below expects one block with 300,001 inlines.
      typst::append_content(target, para({ast::Str{"b"}}));
      acc = typst::join_values(std::move(acc), Value::inlines(ast::Inlines{ast::Str{"b"}}));
    }
    return std::pair{std::move(target), std::move(acc)};
  };
  auto [target, acc] = continue_paragraph(300'000);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_EQ(target[0].as<ast::Para>().content.size(), 300'001u);
  EXPECT_EQ(acc.get<typst::InlinesV>()->inlines.size(), 300'001u);
  // Appending to blocks and joining inlines are timed together, so copying the growing side in
  // either of them would show.
  EXPECT_TRUE(growth::scales([&](std::size_t n) { continue_paragraph(n); }, 300'000 / 16));
}

// A join charges the byte budget the weight of its lighter side, whichever side that is and
// however the two compare in size (a short title joined to a long document, the other way
// round, two of a size, many light blocks against one long text): the whole charge when the
// budget holds exactly that much, none and an empty result when it holds one byte less.
TEST(TypstValues, JoinChargesTheLighterSide) {
  // `words` may be 0, which gives empty paragraphs. They make many blocks with little weight, so a
  // side with more items is not always the heavier one.
  auto blocks_of = [](std::size_t paragraphs, std::size_t words) {
    ast::Blocks out;
    for (std::size_t i = 0; i < paragraphs; ++i) {
      ast::Inlines line;
      for (std::size_t w = 0; w < words; ++w) {
        if (w) line.push_back(ast::Space{});
        line.push_back(ast::Str{"word"});
      }
      out.push_back(ast::Para{std::move(line)});
    }
    return Value::blocks(std::move(out));
  };
  auto inlines_of = [](std::size_t words) {
    ast::Inlines line;
    for (std::size_t w = 0; w < words; ++w) line.push_back(ast::Str{"w"});
    return Value::inlines(std::move(line));
  };
  struct Case {
    const char* name;
    Value lhs, rhs;
  };
  const std::vector<Case> cases = {
      {"title and document", str("Title"), blocks_of(2000, 6)},
      {"document and title", blocks_of(2000, 6), str("Title")},
      {"content title and document", blocks_of(1, 2), blocks_of(500, 3)},
      {"document and content title", blocks_of(500, 3), blocks_of(1, 2)},
      {"two of a size", blocks_of(40, 3), blocks_of(40, 3)},
      {"many empty blocks and a long text", blocks_of(300, 0), str(std::string(200, 'x'))},
      {"a long text and many empty blocks", str(std::string(200, 'x')), blocks_of(300, 0)},
      {"light blocks and a heavier text", blocks_of(3, 0), str(std::string(40, 'x'))},
      {"few heavy blocks and many light inlines", blocks_of(2, 50), inlines_of(60)},
      {"many light inlines and few heavy blocks", inlines_of(60), blocks_of(2, 50)},
      {"inlines and inlines", inlines_of(10), inlines_of(900)},
      {"arrays", arr({str("a"), str("b")}), arr({str(std::string(100, 'c'))})},
      {"text and text", str("ab"), str("abcdef")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value l = c.lhs, r = c.rhs;
    // Both sides are weighed before any budget is in force, and the smaller weight is the charge
    // the join is expected to make.
    const std::uint64_t expected = std::min(typst::value_bytes(l, UINT64_MAX), typst::value_bytes(r, UINT64_MAX));
    {
      typst::eval_budget::State state;
      state.bytes = brenk_base::Allowance(expected);
      typst::eval_budget::Scope scope(state);
      // The cases are const, so the operands are copied into the call and serve again for the
      // refused join below.
      Value joined = typst::combine(c.lhs, c.rhs, '+');
      EXPECT_FALSE(joined.is_none());
      // Nothing left and no refusal together pin the charge exactly: a smaller one would leave
      // bytes over, and a larger one would have been refused.
      EXPECT_EQ(state.bytes.left(), 0u);
    }
    {
      typst::eval_budget::State state;
      // This needs a lighter side that weighs at least one byte. With zero the subtraction would
      // wrap to the largest allowance and the join would go through.
      state.bytes = brenk_base::Allowance(expected - 1);
      typst::eval_budget::Scope scope(state);
      EXPECT_TRUE(typst::combine(c.lhs, c.rhs, '+').is_none());
    }
  }
}

TEST(TypstValues, AppendContent) {
  // A paragraph continuing on the same line stays one paragraph.
  ast::Blocks target = para({ast::Str{"a"}});
  typst::append_content(target, para({ast::Str{"b"}}));
  EXPECT_EQ(target, para({ast::Str{"a"}, ast::Str{"b"}}));
  // A paragraph ending in a soft break starts a new one.
  target = para({ast::Str{"a"}, ast::SoftBreak{}});
  typst::append_content(target, para({ast::Space{}, ast::Str{"b"}}));
  // The soft break that ended the first paragraph is dropped, since the new block now does its
  // work, and the leading space of "b" is trimmed.
  ast::Blocks expect = para({ast::Str{"a"}});
  expect.push_back(ast::Para{ast::Inlines{ast::Str{"b"}}});
  EXPECT_EQ(target, expect);
  // A paragraph holding only the soft break goes; a first block left empty is dropped.
  target = para({ast::SoftBreak{}});
  // The first added paragraph holds just a space and is empty once trimmed. With the old paragraph
  // gone too, only the rule remains.
  ast::Blocks more = para({ast::Space{}});
  more.push_back(ast::HorizontalRule{});
  typst::append_content(target, std::move(more));
  ASSERT_EQ(target.size(), 1u);
  EXPECT_TRUE(target[0].is<ast::HorizontalRule>());
  // Nothing to append changes nothing.
  target = para({ast::SoftBreak{}});
  typst::append_content(target, {});
  EXPECT_EQ(target, para({ast::SoftBreak{}}));
}

TEST(TypstValues, Flatten) {
  std::vector<Value> out;
  // The empty array in the middle leaves no item behind, and the order of the others is kept at
  // every depth.
  typst::flatten_values({str("a"), arr({str("b"), arr({}), arr({str("c")})}), str("d")}, out);
  EXPECT_EQ(arr(std::move(out)), arr({str("a"), str("b"), str("c"), str("d")}));
}

// ---- Deep values ---------------------------------------------------------------------------------

TEST(TypstValues, MillionDeepArray) {
  // Builds, copies, compares, prints, flattens, reassigns and measures an array `depth` deep.
  auto exercise = [](std::size_t depth) {
    Value deep = nested_array(depth);
    // Whether the copy shares storage or not, making, comparing and later destroying it must all
    // manage without one stack frame per level.
    Value copy = deep;
    EXPECT_EQ(deep, copy);
    std::string text = repr(deep);
    EXPECT_EQ(text.size(), 3 * depth + 3);  // every one-item array keeps its comma
    // The opening parentheses fill the first `depth` characters, so starting two before their end
    // shows the two innermost ones, the quoted "x" and the closings around it.
    EXPECT_EQ(text.substr(depth - 2, 10), "((\"x\",),),");
    EXPECT_EQ(Value::as_text(copy), "x");
    std::vector<Value> flat;
    typst::flatten_values({copy}, flat);
    EXPECT_EQ(flat.size(), 1u);
    // Assignment of an inner value to its own container.
    Value inner = deep.get<typst::Array>()->items[0];
    // The source lives inside the value being overwritten. Assignment has to take it out before it
    // releases the old array, or it would read freed memory.
    deep = std::move(deep.get<typst::Array>()->items[0]);
    EXPECT_EQ(deep, inner);
    Value dict_deep = dict({{"k", std::move(copy)}});
    // The weight grows by more than a byte per level, so wrapping a value in arrays is not free
    // under a byte budget.
    EXPECT_GT(typst::value_bytes(dict_deep, UINT64_MAX), depth);
  };
  exercise(1'000'000);
  // The same work runs at 62,500 levels, a sixteenth of the depth above, to check that the cost
  // grows in step with the depth.
  EXPECT_TRUE(growth::scales(exercise, 62'500));
}

TEST(TypstValues, DeepFunctionArguments) {
  Value v = str("x");
  for (int i = 0; i < 300'000; ++i) {
    typst::Func f{std::string("f"), {}};
    // Here the nesting runs through bound arguments instead of array items. Copying, comparing and
    // destroying have to avoid recursion on this path as well.
    f.bound.push_back(typst::Arg{std::nullopt, std::move(v)});
    v = Value(std::move(f));
  }
  Value copy = v;
  EXPECT_EQ(copy, v);
}

// ---- Dictionary methods --------------------------------------------------------------------------

TEST(TypstMethods, Dictionary) {
  Value d = dict({{"a", str("1")}, {"b", str("2")}, {"pos", str("p")}});
  EXPECT_EQ(call(d, "at", pos({str("b")})), str("2"));
  EXPECT_EQ(call(d, "at", pos({str("z")})), Value());
  // The named `default` replaces none for a missing key. Without it, a missing key and a key that
  // holds none give the same answer.
  EXPECT_EQ(call(d, "at", with_named(pos({str("z")}), "default", str("d"))), str("d"));
  EXPECT_EQ(call(d, "len"), integer(3));
  EXPECT_EQ(call(d, "keys"), arr({str("a"), str("b"), str("pos")}));
  EXPECT_EQ(call(d, "values"), arr({str("1"), str("2"), str("p")}));
  EXPECT_EQ(call(d, "pairs"), arr({arr({str("a"), str("1")}), arr({str("b"), str("2")}), arr({str("pos"), str("p")})}));
  // `pos` and `named` read the entry of that name and give none if there is none. Other unknown
  // names such as `nosuch` return the dictionary unchanged.
  EXPECT_EQ(call(d, "pos"), str("p"));
  EXPECT_EQ(call(d, "named"), Value());
  // Other names fall through to the text form.
  EXPECT_EQ(call(dict({{"a", str("x")}}), "contains", pos({str("a: ")})), Value(true));
  EXPECT_EQ(call(d, "nosuch"), d);
}

// ---- Array methods -------------------------------------------------------------------------------

// Large dictionaries searched key by key find through a key index: it must give what a scan of
// the pairs gives whatever happened to them (copies, appends, removals, a repeated key).
TEST(TypstMethods, DictionaryKeyIndex) {
  typst::Dict d;
  for (int i = 0; i < 100; ++i) d.pairs.emplace_back(std::to_string(i), integer(i));
  d.pairs.emplace_back("7", integer(700));  // a repeated key: the first one counts
  for (int round = 0; round < 4; ++round)   // enough searches to build the index
    for (int i = 0; i < 100; ++i) ASSERT_EQ(d.find(std::to_string(i)), std::optional<std::size_t>(i));
  ASSERT_TRUE(d.index.map);
  // The second "7" stands at position 100. The index must not let the later pair replace the
  // earlier one.
  EXPECT_EQ(d.find("7"), std::optional<std::size_t>(7));
  EXPECT_EQ(d.find("x"), std::nullopt);
  d.pairs.emplace_back("x", integer(1));  // appended behind the index's back
  // Positions 0 to 99 hold the numbers and 100 the repeated "7", so "x" is at 101. The index was
  // built before this pair existed, so a miss in it cannot be the last word.
  EXPECT_EQ(d.find("x"), std::optional<std::size_t>(101));
  typst::Dict copy = d;  // a copy starts without an index and scans
  EXPECT_FALSE(copy.index.map);
  EXPECT_EQ(copy.find("x"), std::optional<std::size_t>(101));
  // Every later pair moves down by one, so each position the index held would now be wrong.
  d.erase(0);  // positions move: the index is dropped
  EXPECT_FALSE(d.index.map);
  EXPECT_EQ(d.find("0"), std::nullopt);
  EXPECT_EQ(d.find("1"), std::optional<std::size_t>(0));
  typst::Dict moved = std::move(copy);
  EXPECT_EQ(moved.find("99"), std::optional<std::size_t>(99));
  // A position the index gives is checked against the pair there.
  for (int round = 0; round < 4; ++round) (void)moved.find("5");
  // The key changes in place while the index may still map "5" to this position. Looking at the
  // pair there turns the stale entry into a miss, and "five" is still found.
  moved.pairs[5].first = "five";
  EXPECT_EQ(moved.find("5"), std::nullopt);
  EXPECT_EQ(moved.find("five"), std::optional<std::size_t>(5));
}

TEST(TypstMethods, ArrayBasics) {
  Value a = arr({str("10"), str("20"), str("30")});
  EXPECT_EQ(call(a, "first"), str("10"));
  EXPECT_EQ(call(a, "last"), str("30"));
  EXPECT_EQ(call(arr({}), "first"), Value());
  EXPECT_EQ(call(arr({}), "last"), Value());
  EXPECT_EQ(call(a, "len"), integer(3));
  EXPECT_EQ(call(a, "rev"), arr({str("30"), str("20"), str("10")}));
  // An index that is not an integer counts as 0, even the float 2, so `at` gives the first item.
  // `slice` does accept floats, as the next lines show.
  EXPECT_EQ(call(a, "at", pos({str("x")})), str("10"));
  EXPECT_EQ(call(a, "at", pos({num(2)})), str("10"));
  // A negative start counts from the end: 3 - 2 = 1, so the last two items remain.
  EXPECT_EQ(call(a, "slice", pos({num(-2)})), arr({str("20"), str("30")}));
  // Five items from position 1 would reach past the end, and the slice stops there without
  // failing.
  EXPECT_EQ(call(a, "slice", with_named(pos({num(1)}), "count", num(5))), arr({str("20"), str("30")}));
  // An end before the start gives an empty array, not the items in reverse.
  EXPECT_EQ(call(a, "slice", pos({num(2), num(1)})), arr({}));
  // A `count` that is not a number counts as zero. In `replace` on strings it means no limit
  // instead.
  EXPECT_EQ(call(a, "slice", with_named(pos({num(1)}), "count", str("x"))), arr({}));
  EXPECT_EQ(call(a, "contains", pos({str("20")})), Value(true));
  // Membership goes by text, so the text "2.0" finds the float 2. With integers the same search
  // needs "2".
  EXPECT_EQ(call(arr({num(1), num(2)}), "contains", pos({str("2.0")})), Value(true));
  EXPECT_EQ(call(a, "contains"), Value(false));
  // Duplicates are also found by text: the float 1 prints as "1.0" and equals the text beside it.
  // The first of the two stays, with its own type.
  EXPECT_EQ(call(arr({num(1), str("1.0"), num(2)}), "dedup"), arr({num(1), num(2)}));
  EXPECT_EQ(call(a, "flatten"), a);
  EXPECT_EQ(call(arr({arr({str("a")}), arr({arr({str("b")})})}), "flatten"), arr({str("a"), str("b")}));
  // Joining nothing gives none, not an empty text, even when there is a separator.
  EXPECT_EQ(call(arr({}), "join", pos({str(", ")})), Value());
  EXPECT_EQ(call(a, "join", pos({str(", ")})), str("10, 20, 30"));
  EXPECT_EQ(call(a, "join"), str("102030"));
  // Texts are merged as long as both sides are text, so "a" and "-" become one Str. From the
  // number on the result is content.
  EXPECT_EQ(call(arr({str("a"), num(1)}), "join", pos({str("-")})),
            Value::inlines(ast::Inlines{ast::Str{"a-"}, ast::Str{"1.0"}}));
  // Unknown names and string methods go to the text form.
  EXPECT_EQ(call(a, "split", pos({str(", ")})), arr({str("10"), str("20"), str("30")}));
  EXPECT_EQ(call(a, "nosuch"), a);
  // A number has no length of its own, so its text "2.5" is counted and gives three characters.
  EXPECT_EQ(call(num(2.5), "len"), integer(3));
}

TEST(TypstMethods, ArraySumProduct) {
  EXPECT_EQ(call(arr({num(1), num(2.5)}), "sum"), num(3.5));
  // Items that are not numbers are skipped, so the product is 2 * 2.5 = 5.
  EXPECT_EQ(call(arr({num(2), num(2.5), str("x")}), "product"), num(5));
  // An array with items but no numbers sums to the float -0.0. Negative zero equals zero, so only
  // the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(call(arr({str("x")}), "sum").get<typst::Number>()->magnitude));
  // An array without any items takes another path and gives the integers 0 and 1, not floats.
  EXPECT_EQ(call(arr({}), "sum"), integer(0));
  EXPECT_EQ(call(arr({}), "product"), integer(1));
}

TEST(TypstMethods, ArrayIntegerArithmetic) {
  NEED_INTEGERS();
  EXPECT_EQ(call(arr({integer(1), integer(2), integer(3)}), "sum"), integer(6));
  // A single float is enough to make the whole sum a float.
  EXPECT_EQ(call(arr({integer(1), num(2.5)}), "sum"), num(3.5));
  EXPECT_EQ(call(arr({integer(2), integer(3), integer(4)}), "product"), integer(24));
  Value a = arr({integer(10), integer(20), integer(30)});
  // A negative index does not count from the end here: `at` gives the first item, while `slice`
  // with -2 does count back from the end.
  EXPECT_EQ(call(a, "at", pos({integer(-1)})), integer(10));
  EXPECT_EQ(call(a, "slice", pos({integer(-2)})), arr({integer(20), integer(30)}));
  EXPECT_EQ(call(str("aaa"), "replace", with_named(pos({str("a"), str("b")}), "count", integer(2))), str("bba"));
  // An index past the end gives none, unlike a negative one.
  EXPECT_EQ(call(a, "at", pos({integer(5)})), Value());
  EXPECT_EQ(call(a, "at", pos({integer(2)})), integer(30));
  Value w = arr({integer(1), integer(2), integer(3)});
  EXPECT_EQ(call(w, "windows", pos({integer(2)})), arr({arr({integer(1), integer(2)}), arr({integer(2), integer(3)})}));
  // Three items have 3 - 0 + 1 = 4 positions for a window of size 0, each of them empty. A window
  // larger than the array has none.
  EXPECT_EQ(call(w, "windows", pos({integer(0)})), arr({arr({}), arr({}), arr({}), arr({})}));
  EXPECT_EQ(call(w, "windows", pos({integer(4)})), arr({}));
  EXPECT_EQ(call(arr({integer(1), str("1"), integer(2)}), "dedup"), arr({integer(1), integer(2)}));
  EXPECT_EQ(call(arr({integer(1), integer(2)}), "contains", pos({str("2")})), Value(true));
  // A product past 2,500 limbs falls back to floats.
  std::vector<Value> big(2000, Value::integer(1'000'000'000'000'000'000LL));
  // The exact product would have 36,001 decimal digits. The test checks only that the result is a
  // float, not its value.
  Value p = call(arr(std::move(big)), "product");
  EXPECT_EQ(p.kind(), Value::Kind::Number);
}

TEST(TypstMethods, ArrayZipEnumerate) {
  Value a = arr({str("a"), str("b"), str("c")});
  // The result is as long as the shortest side, so "c" has no partner and is dropped.
  EXPECT_EQ(call(a, "zip", pos({arr({num(1), num(2)})})), arr({arr({str("a"), num(1)}), arr({str("b"), num(2)})}));
  EXPECT_EQ(call(a, "zip", pos({str("xyz"), dict({{"k", num(1)}})})),
            arr({arr({str("a"), str("x"), arr({str("k"), num(1)})})}));
  // A value that cannot be walked through counts as a list of one item, which leaves a single row.
  // A string gives its characters and a dictionary its pairs.
  EXPECT_EQ(call(a, "zip", pos({num(7)})), arr({arr({str("a"), num(7)})}));
  // With no other side each item is still wrapped, so the rows have the same form whatever the
  // number of arguments.
  EXPECT_EQ(call(a, "zip"), arr({arr({str("a")}), arr({str("b")}), arr({str("c")})}));
  EXPECT_EQ(call(a, "enumerate"),
            arr({arr({integer(0), str("a")}), arr({integer(1), str("b")}), arr({integer(2), str("c")})}));
}

TEST(TypstMethods, DedupIsLinear) {
  auto items = [](std::size_t n) {
    std::vector<Value> list;
    // Only 1,000 different texts occur among the 200,000 items. Most lookups therefore hit
    // something seen before, while the set of known texts stays small.
    for (std::size_t i = 0; i < n; ++i) list.push_back(str(std::to_string(i % 1000)));
    return arr(std::move(list));
  };
  EXPECT_EQ(call(items(200'000), "dedup").get<typst::Array>()->items.size(), 1000u);
  EXPECT_TRUE(growth::scales(items, [](const Value& list) { call(list, "dedup"); }, 200'000 / 16));
}

// ---- Display and fields --------------------------------------------------------------------------

TEST(TypstMethods, Display) {
  EXPECT_EQ(call(str("2024-05-06"), "display", pos({str("[day].[month].[year]")})), str("06.05.2024"));
  // The text has no month part, so that field comes out empty while the slash around it stays.
  EXPECT_EQ(call(str("2024"), "display", pos({str("[year]/[month]")})), str("2024/"));
  // The text is cut at hyphens and read as year, month and day, so a fourth part is ignored.
  EXPECT_EQ(call(str("2024-05-06-07"), "display", pos({str("[day]")})), str("06"));
  EXPECT_EQ(call(str("2024-05-06"), "display"), str("2024-05-06"));
}

TEST(TypstMethods, Fields) {
  EXPECT_EQ(typst::field_value(str("abc"), "text"), str("abc"));
  // `len` is a method, not a field. field_value gives nothing for it, so a caller can tell a
  // missing field from one that holds none.
  EXPECT_FALSE(typst::field_value(str("abc"), "len"));
  // A repeated key gives its first pair, the same rule as in Dict::find.
  EXPECT_EQ(typst::field_value(dict({{"a", str("1")}, {"a", str("2")}}), "a"), str("1"));
  EXPECT_FALSE(typst::field_value(dict({{"a", str("1")}}), "b"));
  ast::Blocks code;
  code.push_back(ast::CodeBlock{ast::Attr{"", {"py", "x"}, {}}, "print(1)"});
  Value c = Value::blocks(code);
  EXPECT_EQ(typst::field_value(c, "text"), str("print(1)"));
  // The language is the first class of the code block; "x" is not considered.
  EXPECT_EQ(typst::field_value(c, "lang"), str("py"));
  EXPECT_EQ(typst::field_value(c, "block"), Value(true));
  EXPECT_FALSE(typst::field_value(c, "body"));
  ast::Blocks h;
  h.push_back(ast::Header{2, ast::Attr{}, ast::Inlines{ast::Str{"T"}}});
  Value hv = Value::blocks(h);
  // `body` keeps the inlines as content, while `text` on the next line reduces them to plain text.
  EXPECT_EQ(typst::field_value(hv, "body"), Value::inlines(ast::Inlines{ast::Str{"T"}}));
  EXPECT_EQ(typst::field_value(hv, "text"), str("T"));
  EXPECT_EQ(typst::field_value(hv, "level"), integer(2));
  EXPECT_EQ(typst::field_value(hv, "depth"), integer(2));
  // A second block makes the content more than one element, and the fields of the heading can no
  // longer be read from it.
  h.push_back(ast::HorizontalRule{});
  EXPECT_FALSE(typst::field_value(Value::blocks(h), "text"));
  ast::Inlines link{ast::Link(ast::Attr{}, ast::Inlines{ast::Str{"x"}}, ast::Target{"http://a", ""})};
  Value lv = Value::inlines(link);
  EXPECT_EQ(typst::field_value(lv, "url"), str("http://a"));
  EXPECT_EQ(typst::field_value(lv, "dest"), str("http://a"));
  EXPECT_EQ(typst::field_value(lv, "body"), Value::inlines(ast::Inlines{ast::Str{"x"}}));
  // A link's text comes from the words it shows, while `url` and `dest` both give the target.
  EXPECT_EQ(typst::field_value(lv, "text"), str("x"));
  ast::Inlines code_inline{ast::Code(ast::Attr{"", {"rs"}, {}}, "x")};
  EXPECT_EQ(typst::field_value(Value::inlines(code_inline), "block"), Value(false));
  EXPECT_EQ(typst::field_value(Value::inlines(code_inline), "lang"), str("rs"));
  // `text` works on any run of inlines, keeping the space at the end, but `body` needs the content
  // to be a single element.
  EXPECT_EQ(typst::field_value(Value::inlines(ast::Inlines{ast::Str{"a"}, ast::Space{}}), "text"), str("a "));
  EXPECT_FALSE(typst::field_value(Value::inlines(ast::Inlines{ast::Str{"a"}, ast::Space{}}), "body"));
  EXPECT_FALSE(typst::field_value(num(1), "text"));
  EXPECT_FALSE(typst::field_value(Value::inlines(link), "Url"));
}

// ---- String methods ------------------------------------------------------------------------------

TEST(TypstMethods, StringBasics) {
  // The text has six bytes but five characters. Lengths and positions in string methods count
  // characters, so a caller must not use them as byte offsets.
  EXPECT_EQ(call(str("h\xc3\xa9llo"), "len"), integer(5));
  // Characters 1 to 3 are the two-byte one and an "l". Cutting at bytes 1 to 3 would have lost the
  // "l".
  EXPECT_EQ(call(str("h\xc3\xa9llo"), "slice", pos({num(1), num(3)})), str("\xc3\xa9l"));
  EXPECT_EQ(call(str("h\xc3\xa9llo"), "position", pos({str("l")})), integer(2));
  EXPECT_EQ(call(str("h\xc3\xa9llo"), "slice", pos({num(-2)})), str("lo"));
  // The first two bytes are a no-break space, which is trimmed along with ordinary blanks, tabs
  // and line breaks. The blank inside stays.
  EXPECT_EQ(call(str("\xc2\xa0 ab c\t\n"), "trim"), str("ab c"));
  // A given separator keeps empty pieces, also at the end. Splitting at white space, as on the
  // next line, drops them.
  EXPECT_EQ(call(str("a,b,,c,"), "split", pos({str(",")})), arr({str("a"), str("b"), str(""), str("c"), str("")}));
  EXPECT_EQ(call(str("  a  b "), "split"), arr({str("a"), str("b")}));
  EXPECT_EQ(call(str("ab"), "split", pos({str("x")})), arr({str("ab")}));
  // An empty needle counts as not found. `replace` likewise leaves the text alone, so no search
  // can go on forever without moving ahead.
  EXPECT_EQ(call(str("abc"), "contains", pos({str("")})), Value(false));
  EXPECT_EQ(call(str("abc"), "contains", pos({str("bc")})), Value(true));
  EXPECT_EQ(call(str("abc"), "contains"), Value(false));
  EXPECT_EQ(call(str("abc"), "replace", pos({str(""), str("x")})), str("abc"));
  // The count is cut to 1, so only the first "a" changes. A negative count means none, and a text
  // in its place is ignored and means all.
  EXPECT_EQ(call(str("aaa"), "replace", with_named(pos({str("a"), str("b")}), "count", num(1.9))), str("baa"));
  EXPECT_EQ(call(str("aaa"), "replace", with_named(pos({str("a"), str("b")}), "count", num(-3))), str("aaa"));
  EXPECT_EQ(call(str("aaa"), "replace", with_named(pos({str("a"), str("b")}), "count", str("x"))), str("bbb"));
  // Without a replacement the matches are deleted. Without a pattern as well, on the next line,
  // the text stays.
  EXPECT_EQ(call(str("aaa"), "replace", pos({str("a")})), str(""));
  EXPECT_EQ(call(str("aaa"), "replace"), str("aaa"));
  EXPECT_EQ(call(str("abc"), "starts-with", pos({str("ab")})), Value(true));
  EXPECT_EQ(call(str("abc"), "starts-with", pos({str("bc")})), Value(false));
  EXPECT_EQ(call(str("abcbc"), "ends-with", pos({str("bc")})), Value(true));
  EXPECT_EQ(call(str("abc"), "ends-with", pos({str("")})), Value(false));
  EXPECT_EQ(call(str("abc"), "find", pos({str("b")})), str("b"));
  EXPECT_EQ(call(str("abc"), "find", pos({str("z")})), Value());
  EXPECT_EQ(call(str("abc"), "find"), Value());
  // The second character takes two bytes and must come out as one item in both methods.
  EXPECT_EQ(call(str("a\xc3\xa9"), "clusters"), arr({str("a"), str("\xc3\xa9")}));
  EXPECT_EQ(call(str("a\xc3\xa9"), "codepoints"), arr({str("a"), str("\xc3\xa9")}));
  // at, first and last give one grapheme cluster; strings have no rev.
  EXPECT_EQ(call(str("abc"), "at", pos({num(1)})), str("b"));
  // -3 is the first of three characters. On strings a negative position counts from the end, which
  // `at` on arrays does not do.
  EXPECT_EQ(call(str("abc"), "at", pos({num(-3)})), str("a"));
  EXPECT_EQ(call(str("abc"), "at", pos({num(3)})), Value());
  // The "e" and the combining accent after it are two code points but one grapheme cluster, so
  // `first` must return all three bytes.
  EXPECT_EQ(call(str("e\xcc\x81x"), "first"), str("e\xcc\x81"));
  EXPECT_EQ(call(str("xe\xcc\x81"), "last"), str("e\xcc\x81"));
  EXPECT_EQ(call(str(""), "last"), Value());
  // Only strings: a number's text has no items.
  EXPECT_EQ(call(num(12), "first"), num(12));
  EXPECT_EQ(call(str("abc"), "rev"), str("abc"));
  // Other values search their text.
  EXPECT_EQ(call(arr({str("a"), str("b")}), "len"), integer(2));
  EXPECT_EQ(call(arr({str("a"), str("b")}), "trim"), str("a, b"));
  // The length is that of the name's text, "auto".
  EXPECT_EQ(call(name("auto"), "len"), integer(4));
}

TEST(TypstMethods, StringRegex) {
  Value m = call(str("x1y22"), "matches", pos({regex("[0-9]+")}));
  // The ends are exclusive: "22" starts at 3 and ends at 5. An expression without groups still
  // gives a `captures` array, which is empty.
  Value expect = arr({
      dict({{"start", integer(1)}, {"end", integer(2)}, {"text", str("1")}, {"captures", arr({})}}),
      dict({{"start", integer(3)}, {"end", integer(5)}, {"text", str("22")}, {"captures", arr({})}}),
  });
  EXPECT_EQ(m, expect);
  // Each search sees only the rest of the text: an anchored expression matches again.
  EXPECT_EQ(call(str("aaa"), "matches", pos({regex("^a")})).get<typst::Array>()->items.size(), 3u);
  // The same holds for `replace`: after each match the rest starts anew with an "a", so the
  // anchored expression changes all three.
  EXPECT_EQ(call(str("aaa"), "replace", pos({regex("^a"), str("b")})), str("bbb"));
  // Empty matches step one byte; inside a character the search ends.
  EXPECT_EQ(call(str("ab"), "matches", pos({regex("x*")})).get<typst::Array>()->items.size(), 3u);
  // Empty matches are found at bytes 0 and 1. The next step lands on byte 2, inside the two-byte
  // character, so the search stops there with two.
  EXPECT_EQ(call(str("a\xc3\xa9z"), "matches", pos({regex("x*")})).get<typst::Array>()->items.size(), 2u);
  EXPECT_EQ(call(str("a,b"), "split", pos({regex(",")})), arr({str("a"), str("b")}));
  // The empty expression matches before "a", between the letters and at the end. Three matches
  // leave four pieces, the first and last of them empty.
  EXPECT_EQ(call(str("ab"), "split", pos({regex("")})), arr({str(""), str("a"), str("b"), str("")}));
  // Captures, with a group that took no part.
  Value one = call(str("k=v"), "match", pos({regex("(\\w)=(\\w)(x)?")}));
  // The third group is optional and did not match. It still takes its place as none, so the
  // numbers of the groups do not shift.
  EXPECT_EQ(one, dict({{"start", integer(0)}, {"end", integer(3)}, {"text", str("k=v")},
                       {"captures", arr({str("k"), str("v"), Value()})}}));
  // Two characters stand before the "ll" but three bytes, so a start of 2 shows that byte offsets
  // are converted to characters.
  EXPECT_EQ(call(str("h\xc3\xa9llo"), "match", pos({regex("l+")})),
            dict({{"start", integer(2)}, {"end", integer(4)}, {"text", str("ll")}, {"captures", arr({})}}));
  // A literal match has no captures.
  EXPECT_EQ(call(str("abc"), "match", pos({str("b")})),
            dict({{"start", integer(1)}, {"end", integer(2)}, {"text", str("b")}, {"captures", arr({})}}));
  // Without a match, `match` gives none and `matches` an empty array. Without any pattern
  // `matches` gives none instead, as the check two lines down shows.
  EXPECT_EQ(call(str("abc"), "match", pos({str("z")})), Value());
  EXPECT_EQ(call(str("abc"), "matches", pos({str("z")})), arr({}));
  EXPECT_EQ(call(str("abc"), "matches"), Value());
  // An expression that does not compile is no pattern.
  EXPECT_EQ(call(str("abc"), "contains", pos({regex("(")})), Value(false));
  EXPECT_EQ(call(str("abc"), "replace", pos({regex("("), str("x")})), str("abc"));
  // `split` with an unusable expression behaves as if no argument had been given and cuts at white
  // space.
  EXPECT_EQ(call(str("a b"), "split", pos({regex("(")})), arr({str("a"), str("b")}));
  EXPECT_EQ(call(str("abc"), "find", pos({regex("[a-z]$")})), str("c"));
  EXPECT_EQ(call(str("abc"), "ends-with", pos({regex("c")})), Value(true));
  // The last character starts at byte 3 and is character 2. It can match only because \w covers
  // letters beyond ASCII.
  EXPECT_EQ(call(str("\xc3\xa9t\xc3\xa9"), "position", pos({regex("\\w$")})), integer(2));
  // The replacement is literal text.
  EXPECT_EQ(call(str("ab"), "replace", pos({regex("(a)"), str("$1\\1")})), str("$1\\1b"));
}

TEST(TypstMethods, CatastrophicPatternGivesUp) {
  auto as = [](std::size_t n) { return str(std::string(n, 'a')); };
  // The nested stars can divide a run of "a" in very many ways, and without a "b" in the text all
  // of them fail.
  auto matches = [](const Value& text) { return call(text, "matches", pos({regex("(a*)*b")})); };
  // Nothing can follow the end of the text, so the "x" behind the "$" never matches and each way
  // of cutting the run into "a" and "aa" is a dead end.
  auto contains = [](const Value& text) { return call(text, "contains", pos({regex("^(a|aa)+$x")})); };
  EXPECT_EQ(matches(as(100'000)), arr({}));
  EXPECT_EQ(contains(as(100'000)), Value(false));
  EXPECT_TRUE(growth::scales(as, matches, 100'000 / 16));
  EXPECT_TRUE(growth::scales(as, contains, 100'000 / 16));
  // Exponential backtracking reaches the match limit and counts as no match (without the limit
  // this search would not end).
  std::string text = std::string(40, 'a') + "!";
  // A run of 40 letters can be cut into groups in 2^39 ways, and the "!" makes each of them fail.
  EXPECT_EQ(call(str(text), "matches", pos({regex("^(a+)+$")})), arr({}));
}

TEST(TypstMethods, AbandonedSearchesRunOutOfBudget) {
  // A document of 1,000 characters repeating a search that gives up ends within its budget.
  typst::eval_budget::State state = typst::eval_budget::for_input(1000);
  typst::eval_budget::Scope scope(state);
  std::string text = std::string(40, 'a') + "!";
  int rounds = 0;
  // The upper limit on rounds only keeps the test finite if the budget is never used up; the
  // checks after the loop would then fail.
  for (; rounds < (1 << 20) && !typst::eval_budget::exhausted(); ++rounds)
    call(str(text), "contains", pos({regex("^(a+)+$")}));
  EXPECT_TRUE(typst::eval_budget::exhausted());
  // The charge has to follow the work done before giving up. If it counted only the 41 characters,
  // a document could repeat such searches far more often.
  EXPECT_LT(rounds, 100);
}

TEST(TypstMethods, SearchesSpendSteps) {
  typst::eval_budget::State state;
  // The text has 100 matches and there are ten steps, so the budget ends partway through the
  // search. The matches found so far are dropped, not returned as if they were all.
  state.steps = brenk_base::Allowance(10);
  typst::eval_budget::Scope scope(state);
  std::string text(100, 'a');
  // Past the budget, what asked yields none.
  EXPECT_EQ(call(str(text), "matches", pos({regex("a")})), Value());
  EXPECT_TRUE(typst::eval_budget::exhausted());
  // With the budget gone a search answers false, although the text plainly holds an "a". Such an
  // answer says nothing about the text, so exhausted() has to be checked as well.
  EXPECT_EQ(call(str(text), "contains", pos({str("a")})), Value(false));
}

TEST(TypstMethods, ProducedBytesAreCharged) {
  typst::eval_budget::State state;
  state.bytes = brenk_base::Allowance(1 << 20);
  typst::eval_budget::Scope scope(state);
  std::vector<Value> items(2000, str(std::string(100, 'x')));
  // 2,000 windows of 1,000 items of 100 bytes: 200 MB asked for, none given.
  EXPECT_EQ(call(arr(items), "windows", pos({num(1000)})).kind(), Value::Kind::Array);  // size 0 without integers
  Value big = str(std::string(1000, 'a'));
  // A thousand matches at 2,000 bytes each ask for 2,000,000 bytes, more than the 1,048,576
  // allowed. The result is none, not a text cut short.
  EXPECT_EQ(call(big, "replace", pos({str("a"), str(std::string(2000, 'b'))})), Value());
  EXPECT_TRUE(typst::eval_budget::exhausted());
  // The refusal stays in force: once the budget is exhausted even joining two letters gives none.
  EXPECT_EQ(typst::join_values(str("a"), str("b")), Value());
}

TEST(TypstMethods, WindowsOverBudget) {
  NEED_INTEGERS();
  typst::eval_budget::State state;
  state.bytes = brenk_base::Allowance(1 << 20);
  typst::eval_budget::Scope scope(state);
  std::vector<Value> items(4000, str(std::string(100, 'x')));
  // There are 4,000 - 2,000 + 1 = 2,001 windows of 2,000 items with 100 bytes each, about 400 MB
  // of text against an allowance of 1 MB.
  EXPECT_EQ(call(arr(std::move(items)), "windows", pos({integer(2000)})), Value());
}

TEST(TypstMethods, JoinStopsAtBudget) {
  typst::eval_budget::State state;
  state.bytes = brenk_base::Allowance(1 << 20);
  typst::eval_budget::Scope scope(state);
  std::vector<Value> items(100'000, str("a"));
  // The separators alone come to nearly 100 MB. The join gives up with none instead of returning
  // the part that fitted.
  EXPECT_EQ(call(arr(std::move(items)), "join", pos({str(std::string(1000, '-'))})), Value());
}

TEST(TypstMethods, SliceBounds) {
  using P = std::pair<std::size_t, std::size_t>;
  // The result is a half-open range that always lies within the length given, here 5. Without
  // arguments it covers everything.
  EXPECT_EQ(typst::slice_bounds({}, 5), P(0, 5));
  EXPECT_EQ(typst::slice_bounds(pos({num(-2)}), 5), P(3, 5));
  // Five minus nine is below zero and is raised to 0. A start beyond the end is lowered to 5,
  // which leaves an empty range.
  EXPECT_EQ(typst::slice_bounds(pos({num(-9)}), 5), P(0, 5));
  EXPECT_EQ(typst::slice_bounds(pos({num(9)}), 5), P(5, 5));
  // Fractions are cut toward zero: 1.9 becomes 1, and -1.5 becomes -1, which counted from the end
  // is 4.
  EXPECT_EQ(typst::slice_bounds(pos({num(1.9), num(-1.5)}), 5), P(1, 4));
  // An end before the start is raised to it, so callers can subtract the two without going below
  // zero.
  EXPECT_EQ(typst::slice_bounds(pos({num(3), num(1)}), 5), P(3, 3));
  // Text in place of a bound counts as if it were absent, which leaves the defaults 0 and 5.
  EXPECT_EQ(typst::slice_bounds(pos({str("x"), str("y")}), 5), P(0, 5));
  EXPECT_EQ(typst::slice_bounds(with_named(pos({num(1)}), "count", num(2)), 5), P(1, 3));
  // A negative `count` gives an empty range at the start and does not reach backwards. A `count`
  // of none does the same.
  EXPECT_EQ(typst::slice_bounds(with_named(pos({num(1)}), "count", num(-2)), 5), P(1, 1));
  EXPECT_EQ(typst::slice_bounds(with_named(pos({num(1)}), "count", num(1e12)), 5), P(1, 5));
  EXPECT_EQ(typst::slice_bounds(with_named(pos({num(1)}), "count", Value()), 5), P(1, 1));
  // NaN becomes 0 and 1e300 is held to the length. Neither can be cast to an integer directly,
  // since such a conversion is undefined in C++.
  EXPECT_EQ(typst::slice_bounds(pos({num(std::nan("")), num(1e300)}), 5), P(0, 5));
}

TEST(TypstMethods, CharactersBefore) {
  std::string t = "h\xc3\xa9llo";
  EXPECT_EQ(typst::characters_before(t, 0), typst::integer::Integer::from(0));
  // Byte 3 lies after the "h" and the two-byte character, so two characters come before it.
  EXPECT_EQ(typst::characters_before(t, 3), typst::integer::Integer::from(2));
  // Offset 2 falls inside a character and 7 lies past the six bytes. Both give 0, the same answer
  // as for the start of the text.
  EXPECT_EQ(typst::characters_before(t, 2), typst::integer::Integer::from(0));
  EXPECT_EQ(typst::characters_before(t, 6), typst::integer::Integer::from(5));
  EXPECT_EQ(typst::characters_before(t, 7), typst::integer::Integer::from(0));
}

TEST(TypstMethods, PatternFind) {
  auto lit = typst::Pattern::literal("b");
  EXPECT_FALSE(lit.is_regex());
  // The search starts at 2 and so skips the "b" at 1. The offsets returned count from the start of
  // the whole text, not from where the search began.
  EXPECT_EQ(lit.find("abcb", 2), (std::pair<std::size_t, std::size_t>(3, 4)));
  // A start past the end of the text finds nothing; it is not an error.
  EXPECT_FALSE(lit.find("abcb", 5));
  // The lookbehind needs an "a" before the "b", which makes it visible whether the search can see
  // the text in front of its start.
  auto re = typst::Pattern::regex("(?<=a)b");
  ASSERT_TRUE(re);
  EXPECT_TRUE(re->is_regex());
  EXPECT_TRUE(re->find("ab", 0));
  EXPECT_FALSE(re->find("ab", 1));  // the text before `from` is not seen
  // Offset 1 is in the middle of a two-byte character, and a search from there finds nothing.
  EXPECT_FALSE(re->find("\xc3\xa9", 1));
  // The lower bound of the repetition exceeds the upper one, so the expression does not compile
  // and no pattern is made.
  EXPECT_FALSE(typst::Pattern::regex("a{2,1}"));
  EXPECT_FALSE(typst::Pattern::from_args({}));
  EXPECT_EQ(typst::split_matches("a1b", *typst::Pattern::regex("\\d")), (std::vector<Value>{str("a"), str("b")}));
}

}  // namespace test_typst_values
