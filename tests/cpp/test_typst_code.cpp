// Typst code evaluation internals: literals, operators on floats, the write log of the variables,
// bracket matching and the nesting guard, read straight through the parser.
#include <gtest/gtest.h>

#include <string>

#include "growth.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"

namespace test_typst_code {

namespace typst = brenk_readers::typst;
using typst::Value;

namespace {

std::u32string u32(const std::string& s) { return std::u32string(s.begin(), s.end()); }

struct Read {
  // Members are built in declaration order: the parser has to exist before the scope can take its
  // budget, and it outlives the scope on the way out.
  explicit Read(const std::string& text) : parser(u32(text), std::nullopt), scope(parser.evaluation_budget()) {}
  typst::Parser parser;
  typst::eval_budget::Scope scope;
};

Value expression(const std::string& text) {
  Read r(text);
  return r.parser.code_expression_value();
}

// A value of another kind is recorded as a failure and yields -1, so the test runs on without
// reading through null.
double number(const Value& v) {
  const auto* n = v.get<typst::Number>();
  EXPECT_NE(n, nullptr);
  return n ? n->magnitude : -1;
}

std::string unit(const Value& v) {
  const auto* n = v.get<typst::Number>();
  return n ? n->unit : "?";
}

}  // namespace

TEST(TypstCode, NumberLiterals) {
  EXPECT_EQ(number(expression("#2.5")), 2.5);
  EXPECT_EQ(number(expression("#.5")), 0.5);
  EXPECT_EQ(number(expression("#2.")), 2.0);
  EXPECT_EQ(number(expression("#1e3")), 1000.0);
  Value pt = expression("#1e-3pt");
  EXPECT_EQ(number(pt), 1e-3);
  EXPECT_EQ(unit(pt), "pt");
  EXPECT_EQ(unit(expression("#2em")), "em");
  // An e without digits after it is no exponent, so it is read as the unit.
  EXPECT_EQ(unit(expression("#2e")), "e");
  EXPECT_EQ(unit(expression("#50%")), "%");
  EXPECT_EQ(unit(expression("#0x1F")), "x");
  // A dot before a letter is not a decimal point, so 2 stays an integer, while "2." above is a
  // float.
  EXPECT_EQ(expression("#2.abs").kind(), Value::Kind::Int);
  // Past the integer limit a literal is a float.
  EXPECT_EQ(expression("#" + std::string(30000, '9')).kind(), Value::Kind::Number);
}

TEST(TypstCode, StringLiterals) {
  auto text = [](const std::string& src) {
    Value v = expression(src);
    const auto* s = v.get<typst::Str>();
    return s ? s->text : std::string("<not a string>");
  };
  EXPECT_EQ(text("#\"a\\u{1F600}b\""), "a\xF0\x9F\x98\x80" "b");
  // An escape that names no character is kept as written, backslash included.
  EXPECT_EQ(text("#\"\\u{}x\""), "\\u{}x");
  EXPECT_EQ(text("#\"a\\qb\""), "a\\qb");
  EXPECT_EQ(text("#\"t\\tn\\n\\\"\""), "t\tn\n\"");
  EXPECT_EQ(text("#\"open"), "open");
}

TEST(TypstCode, FloatOperatorsInCodeBlocks) {
  EXPECT_EQ(number(expression("#{1.5 + 2.0 * 3.0}")), 7.5);
  // A zero divisor leaves the left operand as the result.
  EXPECT_EQ(number(expression("#{7.0 / 0}")), 7.0);
  Value v = expression("#{2.0 * 3pt}");
  EXPECT_EQ(number(v), 6.0);
  EXPECT_EQ(unit(v), "pt");
  Value w = expression("#{1cm + 1in}");
  EXPECT_EQ(unit(w), "cm");
  // In doubles 0.1 + 0.2 is 0.30000000000000004, so float equality has to allow a small tolerance.
  EXPECT_EQ(*expression("#{0.1 + 0.2 == 0.3}").get<bool>(), true);
  EXPECT_EQ(*expression("#{1.0 < 2.0 and 2.0 < 3.0}").get<bool>(), true);
  // Here "and" binds tighter than "or"; grouping from the left would give false.
  EXPECT_EQ(*expression("#{true or false and false}").get<bool>(), true);
  EXPECT_EQ(*expression("#{not 0.0 == true}").get<bool>(), true);
  EXPECT_EQ(number(expression("#{-2.5}")), -2.5);
  EXPECT_EQ(number(expression("#{context 1.0 + 2.0 * 3.0}")), 9.0);
}

TEST(TypstCode, Power) {
  EXPECT_EQ(typst::power(true, 2, 62), Value::integer(4611686018427387904));
  EXPECT_EQ(typst::power(true, 0, 0), Value::integer(1));
  // 2^62 above still fits a signed 64-bit integer; 2^63 is one past its maximum, so the result
  // turns into a float.
  Value big = typst::power(true, 2, 63);
  EXPECT_EQ(number(big), 9.223372036854776e18);
}

TEST(TypstCode, WriteLogRestoresAndDetectsChange) {
  typst::Variables vars;
  vars["x"] = Value::number(1);
  vars.open_log();
  vars["x"] = Value::number(2);
  vars["y"] = Value::number(3);
  vars.open_log();
  vars["x"] = Value::text("four");
  auto inner = vars.close_log();
  // Only x was written since the second open_log; y belongs to the outer log.
  EXPECT_EQ(inner.size(), 1u);
  EXPECT_FALSE(vars.unchanged_since(inner));
  vars.merge_log(std::move(inner));
  auto outer = vars.close_log();
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(*outer.at("x").before, Value::number(1));  // the oldest value wins
  // An entry without an earlier value marks a name that did not exist, so put_back removes y
  // instead of assigning it.
  EXPECT_FALSE(outer.at("y").before.has_value());
  vars.put_back("x", outer.at("x"));
  vars.put_back("y", outer.at("y"));
  EXPECT_FALSE(vars.contains("y"));
  EXPECT_EQ(vars.at("x"), Value::number(1));
  vars.open_log();
  // Change is judged by comparing values, so writing an equal value counts as unchanged.
  vars["x"] = Value::number(1);
  auto same = vars.close_log();
  EXPECT_TRUE(vars.unchanged_since(same));
}

TEST(TypstCode, NestedBracketsAreMatchedInLinearTime) {
  auto nested = [](std::size_t n) { return "#" + std::string(n, '(') + "1" + std::string(n, ')') + " tail"; };
  EXPECT_TRUE(growth::scales(nested, [](const std::string& src) {
    Read r(src);
    r.parser.code_expression_value();
  }, 200000 / 16));
}

TEST(TypstCode, DeepOperandsStopAtTheNestingLimit) {
  // Each prefix opens another operand a million times and is never closed, so a parser recursing
  // without a limit would exhaust the stack.
  for (std::string unit : {std::string("-"), std::string("not "), std::string("{"), std::string("(")}) {
    std::string src = "#{";
    for (int i = 0; i < 1000000; ++i) src += unit;
    src += "1.0}";
    Read r(src);
    r.parser.code_expression_value();  // must come back
    SUCCEED();
  }
}

}  // namespace test_typst_code
