// Typst data files and the files a Typst document names: every data format, the TOML reader,
// the scalar rule, nesting and size limits, and the confinement of paths under the root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "growth.hpp"
#include "readers/typst/data.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/parser.hpp"

namespace test_typst_data {

namespace fs = std::filesystem;
namespace typst = brenk_readers::typst;
namespace data = brenk_readers::typst::data;
using typst::Value;

namespace {

// A compact, unambiguous form of a data value for comparisons.
std::string dump(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::None:
      return "none";
    case Value::Kind::Bool:
      return *v.get<bool>() ? "true" : "false";
    case Value::Kind::Int: {
      const auto& i = *v.get<typst::Integer>();
      // Long integers are shown by their limb count alone, which keeps thousands of digits out of
      // the expected strings.
      if (i.limb_count() > 3) return std::string("int[") + std::to_string(i.limb_count()) + " limbs]";
      if (i.is_zero()) return "0";
      std::string out = i.negative() ? "-" : "";
      // Limbs hold nine decimal digits each, lowest first. The top limb prints bare and the others
      // are zero-padded: 1000000005 is stored as 5 and 1, and prints as "1" then "000000005".
      for (std::size_t k = i.limb_count(); k-- > 0;) {
        char buf[16];
        std::snprintf(buf, sizeof buf, k + 1 == i.limb_count() ? "%u" : "%09u", i.limbs()[k]);
        out += buf;
      }
      return out;
    }
    case Value::Kind::Number: {
      double m = v.get<typst::Number>()->magnitude;
      // NaN and the infinities are spelled by hand, since printf may put a sign before nan.
      if (std::isnan(m)) return "f:nan";
      if (std::isinf(m)) return m > 0 ? "f:inf" : "f:-inf";
      char buf[64];
      // %g keeps six significant digits and drops a trailing ".0", so the f: prefix is what tells
      // the float 1.0 from the integer 1.
      std::snprintf(buf, sizeof buf, "f:%g", m);
      return buf;
    }
    case Value::Kind::Str:
      // The text goes out raw, so expected strings hold real line breaks and any backslash the
      // reader left in place.
      return "\"" + v.get<typst::Str>()->text + "\"";
    case Value::Kind::Array: {
      std::string out = "[";
      for (const auto& item : v.get<typst::Array>()->items) out += (out.size() > 1 ? ", " : "") + dump(item);
      return out + "]";
    }
    case Value::Kind::Dict: {
      std::string out = "{";
      // Pairs are printed in stored order with duplicates kept, so the expected strings also check
      // how a reader sorts and merges keys.
      for (const auto& [k, item] : v.get<typst::Dict>()->pairs)
        out += (out.size() > 1 ? ", " : "") + k + ": " + dump(item);
      return out + "}";
    }
    default:
      return "?";
  }
}

// "nothing" means the loader returned no value at all; "none" is a value that was loaded and is
// None.
std::string load(const std::string& fn, std::string_view text) {
  auto v = data::load(fn, text);
  return v ? dump(*v) : "nothing";
}

std::string nested(const std::string& open, const std::string& close, std::size_t depth) {
  std::string s;
  s.reserve(depth * (open.size() + close.size()));
  for (std::size_t i = 0; i < depth; ++i) s += open;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

// Judges that loading the text make(n) takes time linear in n, from n to 4n (and 16n).
template <class Make>
::testing::AssertionResult loads_linearly(const std::string& fn, Make make, std::size_t n) {
  // The largest input is 16n, which is why callers pass their intended size divided by 16. The
  // result is not dumped, so only loading is timed.
  return growth::scales(make, [&](const std::string& text) { data::load(fn, text); }, n);
}

TEST(TypstData, ReadKeepsTheTextAsIs) {
  // Carriage returns and the byte order mark survive here, whereas open_source normalizes them.
  EXPECT_EQ(load("read", "a\r\nb\r\n"), "\"a\r\nb\r\n\"");
  EXPECT_EQ(load("read", "\xEF\xBB\xBFx"), "\"\xEF\xBB\xBFx\"");
  EXPECT_EQ(load("nope", "x"), "nothing");
}

TEST(TypstData, Json) {
  // Integers stay exact within the signed 64-bit range, and 9223372036854775808, one past it,
  // becomes a float. The last of two equal keys wins. Keys sort by their bytes, so é, whose first
  // byte is 0xC3, comes after z at 0x7A.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {R"({"b": 1, "a": [true, null, 2.5]})", "{a: [true, none, f:2.5], b: 1}"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "f:9.22337e+18"},
      {"123456789012345678901234567890", "f:1.23457e+29"},
      {"1.0", "f:1"},
      {"1e2", "f:100"},
      {R"({"k": 1, "k": 2})", "{k: 2}"},
      {R"({"é": 1, "z": 2, "A": 3})", "{A: 3, z: 2, é: 1}"},
      {R"("x")", "\"x\""},
      {"  [1, 2]  \n", "[1, 2]"},
      {"[1, 2] x", "nothing"},
      {"{", "nothing"},
      {"", "nothing"},
      {"[1,]", "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(load("json", c.text), c.want) << c.text;
}

TEST(TypstData, JsonNestingLimit) {
  EXPECT_NE(load("json", nested("[", "]", data::kMaxDataDepth)), "nothing");
  EXPECT_EQ(load("json", nested("[", "]", data::kMaxDataDepth + 1)), "nothing");
  std::string objects;
  // The <= makes kMaxDataDepth + 1 objects, one past the limit, matched by the same number of
  // closing braces below.
  for (std::size_t i = 0; i <= data::kMaxDataDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(data::kMaxDataDepth + 1, '}');
  EXPECT_EQ(load("json", objects), "nothing");
  EXPECT_EQ(load("json", nested("[", "]", 1000000)), "nothing");
  // Brackets that are never closed must be refused as well, so the depth check cannot rely on
  // first finding the matching end.
  EXPECT_EQ(load("json", std::string(1000000, '[')), "nothing");
  EXPECT_TRUE(loads_linearly("json", [](std::size_t n) { return nested("[", "]", n); }, 1000000 / 16));
  EXPECT_TRUE(loads_linearly("json", [](std::size_t n) { return std::string(n, '['); }, 1000000 / 16));
}

TEST(TypstData, Yaml) {
  // Quoting decides the type: 0x10 is a number, "0x10" stays text. The word yes is text too, not a
  // boolean.
  EXPECT_EQ(load("yaml", "n: 0x10\ns: \"0x10\"\nx: yes\nv: ~\nf: 1.50\nb: true\n"),
            "{b: true, f: f:1.5, n: 16, s: \"0x10\", v: none, x: \"yes\"}");
  EXPECT_EQ(load("yaml", "- 1\n- a\n- [2, 3]\n"), "[1, \"a\", [2, 3]]");
  EXPECT_EQ(load("yaml", "t: |\n  line\n"), "{t: \"line\n\"}");
  EXPECT_EQ(load("yaml", ""), "{}");
  // Both entries for b survive in source order after sorting, unlike JSON, where the later one
  // replaces the earlier.
  EXPECT_EQ(load("yaml", "b: 2\na: 1\nb: 3\n"), "{a: 1, b: 2, b: 3}");
  EXPECT_EQ(load("yaml", "a: " + nested("[", "]", 1000000)), "nothing");
  EXPECT_TRUE(loads_linearly("yaml", [](std::size_t n) { return "a: " + nested("[", "]", n); }, 1000000 / 16));
}

TEST(TypstData, Csv) {
  // Cells are strings even when they look like numbers, and the space after an unquoted comma is
  // dropped.
  EXPECT_EQ(load("csv", "a,\"b,c\"\n1, 2\n"), "[[\"a\", \"b,c\"], [\"1\", \"2\"]]");
  EXPECT_EQ(load("csv", ""), "[]");
}

TEST(TypstData, Xml) {
  // Attributes are sorted by name, so a comes before k although the source has them the other way
  // round.
  EXPECT_EQ(load("xml", R"(<r k="v" a="w">hi<e/></r>)"),
            "[{tag: \"r\", attrs: {a: \"w\", k: \"v\"}, children: [\"hi\", {tag: \"e\", attrs: {}, children: []}]}]");
  // The declaration and the line breaks between top-level elements leave no trace. The entity
  // joins the text around it, while the CDATA section becomes a child of its own.
  EXPECT_EQ(load("xml", "<?xml version=\"1.0\"?>\n<a>x &amp; <![CDATA[<y>]]></a>\n<b/>"),
            "[{tag: \"a\", attrs: {}, children: [\"x & \", \"<y>\"]}, {tag: \"b\", attrs: {}, children: []}]");
  EXPECT_EQ(load("xml", "<p:a p:x='1'> </p:a>"), "[{tag: \"p:a\", attrs: {p:x: \"1\"}, children: [\" \"]}]");
  EXPECT_EQ(load("xml", "just text"), "[]");
  // Depth is no reason to refuse XML. Only the top level is looked at, because dump calls itself
  // for every nested value.
  auto deep = data::load("xml", nested("<a>", "</a>", 1000000));
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->get<typst::Array>()->items.size(), 1u);
  EXPECT_TRUE(loads_linearly("xml", [](std::size_t n) { return nested("<a>", "</a>", n); }, 1000000 / 16));
}

TEST(TypstData, Scalar) {
  // null and true are matched in lower case only, while inf and nan also pass in other spellings.
  // Underscores are dropped from numbers but kept in other text. Exponents out of range give
  // infinity or zero, and 0x10 stays text here although the YAML reader takes it as 16.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"~", "none"},           {"null", "none"},        {"Null", "\"Null\""},  {"true", "true"},
      {"false", "false"},      {"True", "\"True\""},    {"1_000", "1000"},     {"+5", "5"},
      {"-0", "0"},             {"007", "7"},            {"1.5", "f:1.5"},      {"1_0.5", "f:10.5"},
      {"1.", "f:1"},           {".5", "f:0.5"},         {"1e3", "f:1000"},     {"-2.5E-1", "f:-0.25"},
      {"inf", "f:inf"},        {"-Infinity", "f:-inf"}, {"NaN", "f:nan"},      {"1e400", "f:inf"},
      {"1e-400", "f:0"},       {".", "\".\""},          {"e5", "\"e5\""},      {"1e", "\"1e\""},
      {"0x10", "\"0x10\""},    {"1979-05-27", "\"1979-05-27\""},               {"a_b", "\"a_b\""},
      {"", "\"\""},            {"_", "\"_\""},          {"nan(1)", "\"nan(1)\""},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(data::scalar(c.text)), c.want) << c.text;
}

TEST(TypstData, LongIntegersBecomeFloats) {
  // This is the longest integer kept exact: 2500 limbs of nine digits, 22500 in all. Leading zeros
  // do not count towards it. One more digit makes it a float, and a number that long is far beyond
  // the range of a double, hence inf.
  std::string limit(typst::integer::kMaxLimbs * 9, '7');
  EXPECT_EQ(dump(data::scalar(limit)), "int[2500 limbs]");
  EXPECT_EQ(dump(data::scalar("000" + limit)), "int[2500 limbs]");
  EXPECT_EQ(dump(data::scalar(limit + "7")), "f:inf");
  EXPECT_EQ(dump(data::scalar("-" + limit + "7")), "f:-inf");
  EXPECT_EQ(load("toml", "x = " + limit + "7"), "{x: f:inf}");
}

TEST(TypstData, TomlValues) {
  EXPECT_EQ(load("toml", "a = 1_000"), "{a: 1000}");
  // A # inside quotes is part of the string; only the one after the closing quote starts a
  // comment.
  EXPECT_EQ(load("toml", "b = \"x # y\" # comment"), "{b: \"x # y\"}");
  EXPECT_EQ(load("toml", "c = [1, [2, 3], \"a,b\"]"), "{c: [1, [2, 3], \"a,b\"]}");
  EXPECT_EQ(load("toml", "d = { y = 2, x = 1 }"), "{d: {x: 1, y: 2}}");
  EXPECT_EQ(load("toml", "e = 1979-05-27"), "{e: \"1979-05-27\"}");
  EXPECT_EQ(load("toml", "f = inf"), "{f: f:inf}");
  EXPECT_EQ(load("toml", "g = 'C:\\path'"), "{g: \"C:\\path\"}");
  // Only the outer quotes are removed. dump does not escape, so the backslash in the expected text
  // is really in the value.
  EXPECT_EQ(load("toml", "h = \"a\\\"b\""), "{h: \"a\\\"b\"}");
  EXPECT_EQ(load("toml", "i = [1, 2,]"), "{i: [1, 2]}");
  // A value ends with its line: "[1," has no closing bracket and is kept as text, and the line
  // "2]" is skipped for want of an equals sign.
  EXPECT_EQ(load("toml", "j = [1,\n2]"), "{j: \"[1,\"}");
  // An inline table keeps both entries for a and drops b, which has no value. At the top level, as
  // in the last case here, the later assignment wins.
  EXPECT_EQ(load("toml", "k = { a = 1, a = 2, b }"), "{k: {a: 1, a: 2}}");
  EXPECT_EQ(load("toml", "l = ["), "{l: \"[\"}");
  EXPECT_EQ(load("toml", "m ="), "{m: \"\"}");
  // A dotted key stays one key, while the dots in a table header make nested tables.
  EXPECT_EQ(load("toml", "a.b = 1"), "{a.b: 1}");
  EXPECT_EQ(load("toml", "\"q\" = 1\n= 2\nnoequals\n# only comment\n\n  "), "{q: 1}");
  EXPECT_EQ(load("toml", "z = 1\r\na = 2\r\n"), "{a: 2, z: 1}");
  EXPECT_EQ(load("toml", "x = 1\nx = 2"), "{x: 2}");
}

TEST(TypstData, TomlTables) {
  EXPECT_EQ(load("toml", "[server]\nport = 80"), "{server: {port: 80}}");
  EXPECT_EQ(load("toml", "[a.b]\nc = 1"), "{a: {b: {c: 1}}}");
  // A repeated [[item]] header reopens the same table, so the second name replaces the first.
  EXPECT_EQ(load("toml", "[[item]]\nname = \"x\"\n[[item]]\nname = \"y\""), "{item: {name: \"y\"}}");
  // The name x already holds a number, so the table under that header is dropped and the number
  // stays.
  EXPECT_EQ(load("toml", "x = 1\n[x]\ny = 2"), "{x: 1}");
  // Reopening [b] adds to the table begun earlier, so w joins z, and tables are sorted at every
  // level afterwards.
  EXPECT_EQ(load("toml", "top = 0\n[b]\nz = 1\n[a]\ny = 2\n[b]\nw = 3"), "{a: {y: 2}, b: {w: 3, z: 1}, top: 0}");
  // Headers are split at every dot, even one between quotes, and the parts are trimmed: the names
  // become "q, then r", then s.
  EXPECT_EQ(load("toml", "[ \"q.r\" . s ]\nk = 1"), "{\"q: {r\": {s: {k: 1}}}}");
  EXPECT_EQ(load("toml", "[a..b]\nk = 1"), "{a: {b: {k: 1}}}");
  EXPECT_EQ(load("toml", "t = { b = 1 }\n[t]\na = 2"), "{t: {a: 2, b: 1}}");
  EXPECT_EQ(load("toml", "[]\nk = 1"), "{k: 1}");
  // At most 64 header parts are kept.
  std::string header = "[";
  for (int i = 0; i < 70; ++i) header += (i ? "." : "") + std::string("t");
  std::string deep = load("toml", header + "]\nk = 1");
  // 70 parts are cut to 64 nested tables, and the root table adds the 65th brace.
  EXPECT_EQ(std::count(deep.begin(), deep.end(), '{'), 65);
}

TEST(TypstData, TomlPieces) {
  EXPECT_EQ(data::split_items(" a , [b, c], {d, e}, 'f,g', \"h,i\" ,, "),
            (std::vector<std::string>{"a", "[b, c]", "{d, e}", "'f,g'", "\"h,i\""}));
  // Surplus closing brackets must not push the depth below zero, or the comma after them would no
  // longer split.
  EXPECT_EQ(data::split_items("a]], b"), (std::vector<std::string>{"a]]", "b"}));
  EXPECT_EQ(data::unquote("\"x\""), "x");
  EXPECT_EQ(data::unquote("'x'"), "x");
  // Quotes come off only as a matching pair, and a single quote character does not count as both
  // ends.
  EXPECT_EQ(data::unquote("\"x'"), "\"x'");
  EXPECT_EQ(data::unquote("\""), "\"");
  EXPECT_EQ(dump(data::toml_value("[1, {b = 2, a = [3]}]")), "[1, {a: [3], b: 2}]");
  std::vector<std::pair<std::string, Value>> entries;
  entries.emplace_back("b", Value::integer(1));
  entries.emplace_back("a", Value(typst::Dict{{{"z", Value::integer(1)}, {"y", Value::integer(2)}}}));
  // The second b has the smaller value but must stay behind the first: sorting looks at keys alone
  // and is stable.
  entries.emplace_back("b", Value::integer(0));
  data::sort_tables(entries);
  EXPECT_EQ(dump(Value(typst::Dict{std::move(entries)})), "{a: {y: 2, z: 1}, b: 1, b: 0}");
}

TEST(TypstData, TomlHostile) {
  EXPECT_EQ(load("toml", "x = " + nested("[", "]", data::kMaxDataDepth + 1)), "nothing");
  EXPECT_NE(load("toml", "x = " + nested("[", "]", data::kMaxDataDepth)), "nothing");
  auto tables = [](std::size_t n) { return "x = " + nested("{a=", "}", n); };
  EXPECT_EQ(load("toml", tables(1000000)), "nothing");
  EXPECT_TRUE(loads_linearly("toml", tables, 1000000 / 16));
  // Arrays nested at the limit around a long list: splitting again per level would take long.
  auto nested_list = [](std::size_t n) {
    std::string items;
    for (std::size_t i = 0; i < n; ++i) items += "1,";
    return "x = " + std::string(500, '[') + items + std::string(500, ']');
  };
  EXPECT_EQ(load("toml", nested_list(200000)), "nothing");
  EXPECT_TRUE(loads_linearly("toml", nested_list, 200000 / 16));
  // Many keys in one table.
  auto many = [](std::size_t n) {
    std::string keys;
    // The keys are all different, so a search through the earlier ones on each insertion would
    // make loading quadratic.
    for (std::size_t i = 0; i < n; ++i) keys += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return keys;
  };
  auto big = data::load("toml", many(200000));
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->get<typst::Dict>()->pairs.size(), 200000u);
  EXPECT_TRUE(loads_linearly("toml", many, 200000 / 16));
}

TEST(TypstData, ProducedValuesAreCharged) {
  typst::eval_budget::State state;
  // The allowance covers ten values. Three numbers and their array fit; ten numbers and the array
  // around them do not.
  state.bytes = brenk_base::Allowance(10 * sizeof(Value));
  typst::eval_budget::Scope scope(state);
  EXPECT_EQ(load("json", "[1, 2, 3]"), "[1, 2, 3]");
  EXPECT_EQ(load("json", "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]"), "nothing");
}

// The files a Typst document names, read under a root directory.
class TypstFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run in parallel apart; the remove_all below
    // clears what an earlier run with the same id may have left.
    base_ = fs::temp_directory_path() / ("zz_typst_files_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "root" / "ch");
    // This directory sits beside the root, so its files exist and can be read, and only the
    // confinement of paths keeps them out.
    fs::create_directories(base_ / "outside");
    write(base_ / "root" / "a.txt", "A");
    write(base_ / "root" / "d.json", "{\"b\": 1, \"a\": 2}");
    write(base_ / "root" / "ch" / "one.typ", "Hello *there*\n");
    write(base_ / "root" / "ch" / "b.txt", "B");
    write(base_ / "outside" / "secret.txt", "S");
    root_ = (base_ / "root").string();
  }
  // remove_all deletes symbolic links themselves and does not follow them, so links made by the
  // tests leave their targets alone.
  void TearDown() override { fs::remove_all(base_); }
  // Binary mode keeps line endings as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before it is read.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static typst::Args args(const std::string& path) { return {typst::Arg{std::nullopt, Value::text(path)}}; }
  // A refused or failed read shows as "none" here, since data_call returns a None value where
  // data::load returns nothing.
  std::string read(typst::Parser& p, const std::string& path, const std::string& fn = "read") {
    return dump(p.data_call(fn, args(path)));
  }
  fs::path base_;
  std::string root_;
};

TEST_F(TypstFiles, DataFilesUnderTheRoot) {
  typst::Parser p(U"", root_);
  EXPECT_EQ(read(p, "a.txt"), "\"A\"");
  EXPECT_EQ(read(p, "./ch/../a.txt"), "\"A\"");
  EXPECT_EQ(read(p, "ch/b.txt"), "\"B\"");
  EXPECT_EQ(read(p, "d.json", "json"), "{a: 2, b: 1}");
  // JSON text has no line of the form key = value, so the TOML reader gives an empty table and no
  // failure.
  EXPECT_EQ(read(p, "d.json", "toml"), "{}");
  EXPECT_EQ(read(p, "missing.json", "json"), "none");
  EXPECT_EQ(read(p, ""), "none");
  EXPECT_EQ(dump(p.data_call("read", {})), "none");
  // The path has to be a positional argument; one passed by name is not taken.
  EXPECT_EQ(dump(p.data_call("read", {typst::Arg{std::string("path"), Value::text("a.txt")}})), "none");
  // An absolute path names a file from the root.
  EXPECT_EQ(read(p, "/ch/b.txt"), "\"B\"");
  EXPECT_EQ(read(p, "/a.txt"), "\"A\"");
}

TEST_F(TypstFiles, NothingOutsideTheRoot) {
  typst::Parser p(U"", root_);
  // An absolute path is looked up beneath the root, so this one names a file that does not exist
  // there.
  EXPECT_EQ(read(p, (base_ / "outside" / "secret.txt").string()), "none");
  EXPECT_EQ(read(p, "/etc/passwd"), "none");
  EXPECT_EQ(read(p, "../outside/secret.txt"), "none");
  EXPECT_EQ(read(p, "ch/../../outside/secret.txt"), "none");
  // A path that climbs out of the root is refused even when it leads back in.
  EXPECT_EQ(read(p, "../root/a.txt"), "none");
  EXPECT_EQ(read(p, "/../outside/secret.txt"), "none");
  fs::create_symlink(base_ / "outside" / "secret.txt", base_ / "root" / "link.txt");
  fs::create_directory_symlink(base_ / "outside", base_ / "root" / "linkdir");
  // Links are judged by where they end: this one stays inside the root and is readable, the two
  // above leave it.
  fs::create_symlink(base_ / "root" / "ch" / "b.txt", base_ / "root" / "inlink.txt");
  EXPECT_EQ(read(p, "link.txt"), "none");
  EXPECT_EQ(read(p, "linkdir/secret.txt"), "none");
  EXPECT_EQ(read(p, "inlink.txt"), "\"B\"");
}

TEST_F(TypstFiles, OnlyRegularFilesOfBoundedSize) {
  // A read that waited on a device or a pipe would never end: ctest's timeout catches that.
  typst::Parser p(U"", root_);
  fs::create_symlink("/dev/zero", base_ / "root" / "zero");
  EXPECT_EQ(read(p, "/dev/zero"), "none");
  EXPECT_EQ(read(p, "zero"), "none");
  // The pipe lies inside the root and has no writer, so an ordinary blocking open for reading
  // would hang on it.
  ASSERT_EQ(::mkfifo((base_ / "root" / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read(p, "fifo"), "none");
  EXPECT_EQ(read(p, "ch"), "none");
  {
    std::ofstream(base_ / "root" / "big.txt");
  }
  fs::resize_file(base_ / "root" / "big.txt", 100u << 20);
  EXPECT_EQ(read(p, "big.txt"), "none");
  EXPECT_EQ(read(p, "a.txt"), "\"A\"");
}

TEST_F(TypstFiles, InvalidUtf8ReadsAsNone) {
  // The byte 0xFF never occurs in UTF-8.
  write(base_ / "root" / "bad.txt", "a\xFF");
  typst::Parser p(U"", root_);
  EXPECT_EQ(read(p, "bad.txt"), "none");
  EXPECT_FALSE(p.open_source("bad.txt").has_value());
}

TEST_F(TypstFiles, DocumentTotal) {
  {
    std::ofstream(base_ / "root" / "max.txt");
  }
  fs::resize_file(base_ / "root" / "max.txt", brenk_base::files::kMaxDocumentFileBytes);
  typst::Parser p(U"", root_);
  // Four files of the largest permitted size use up the total for one parser. After that even the
  // one-byte a.txt is refused, for data reads and opened sources alike.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.data_call("read", args("max.txt")).kind(), Value::Kind::Str) << i;
  EXPECT_EQ(read(p, "a.txt"), "none");
  EXPECT_FALSE(p.open_source("ch/one.typ").has_value());
}

TEST_F(TypstFiles, OpenSourceAndTheIncludeStack) {
  typst::Parser p(U"x", root_);
  auto one = p.open_source("ch/one.typ");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->path, "ch/one.typ");
  EXPECT_EQ(one->directory, std::optional<std::string>("ch"));
  // Opened text is appended to the parser's own source. That source is the single character x, so
  // the file starts at 1 and its 14 characters end at 15.
  EXPECT_EQ(one->start, 1u);
  EXPECT_EQ(one->end, 1u + 14u);
  EXPECT_TRUE(one->ends_with_newline);
  // Still being read: a second opening of the same path is refused, another spelling is not.
  EXPECT_FALSE(p.open_source("ch/one.typ").has_value());
  // A doubled slash still counts as the same path, unlike the leading ./ below.
  EXPECT_FALSE(p.open_source("ch//one.typ").has_value());
  auto again = p.open_source("./ch/one.typ");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->directory, std::optional<std::string>("./ch"));
  // Reading the blocks takes the path off the include stack, which is what lets the third opening
  // succeed.
  auto blocks = p.file_blocks(*one);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(blocks[0].is<brenk_ast::ast::Para>());
  // Done reading: the same file may be read again.
  auto third = p.open_source("ch/one.typ");
  ASSERT_TRUE(third.has_value());
  // Each opening appends its own copy, even of a file already read, so this one begins where the
  // previous one ended.
  EXPECT_EQ(third->start, again->end);
  auto top = p.open_source("a.txt");
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->directory, std::nullopt);
  EXPECT_FALSE(top->ends_with_newline);
  auto abs = p.open_source("/a.txt");
  ASSERT_TRUE(abs.has_value());
  EXPECT_EQ(abs->directory, std::optional<std::string>("/"));
  EXPECT_FALSE(p.open_source("").has_value());
  EXPECT_FALSE(p.open_source("../outside/secret.txt").has_value());
  EXPECT_FALSE(p.open_source("missing.typ").has_value());
}

TEST_F(TypstFiles, AppendedTextIsCharged) {
  typst::Parser p(U"", root_);
  {
    typst::eval_budget::State state;
    // Room for three characters, while the file has 14. The inner block ends this scope before the
    // file is opened again below.
    state.bytes = brenk_base::Allowance(3 * sizeof(char32_t));
    typst::eval_budget::Scope scope(state);
    EXPECT_FALSE(p.open_source("ch/one.typ").has_value());
    EXPECT_TRUE(typst::eval_budget::exhausted());
  }
  // Refused files do not stay on the include stack.
  EXPECT_TRUE(p.open_source("ch/one.typ").has_value());
  // Opening a file costs a share of the budget whatever its size.
  typst::eval_budget::State state;
  // a.txt holds a single byte, so 4095 bytes fall short of the fixed charge for opening, not of
  // the text itself.
  state.bytes = brenk_base::Allowance(4095);
  typst::eval_budget::Scope scope(state);
  EXPECT_EQ(read(p, "a.txt"), "none");
  EXPECT_FALSE(p.open_source("a.txt").has_value());
}

TEST_F(TypstFiles, NormalizedLikeTheDocument) {
  write(base_ / "root" / "crlf.typ", "\xEF\xBB\xBF" "a\r\nb\rc");
  typst::Parser p(U"", root_);
  auto f = p.open_source("crlf.typ");
  ASSERT_TRUE(f.has_value());
  // The byte order mark is dropped, and both the \r\n and the lone \r become one line feed,
  // leaving a, b and c with two line breaks between them: 5 characters.
  EXPECT_EQ(f->end - f->start, 5u);
  EXPECT_FALSE(f->ends_with_newline);
}

TEST(TypstImport, AdoptedNames) {
  using typst::ImportList;
  ImportList module;
  EXPECT_EQ(typst::adopted_name("f", module, "util"), "util.f");
  ImportList all{ImportList::Kind::Wildcard, {}};
  EXPECT_EQ(typst::adopted_name("f", all, "util"), "f");
  // Each pair holds the name in the module and the name it gets here, so x is adopted as y, and z,
  // which is not listed, is not adopted.
  ImportList items{ImportList::Kind::Items, {{"f", "f"}, {"x", "y"}}};
  EXPECT_EQ(typst::adopted_name("f", items, "util"), "f");
  EXPECT_EQ(typst::adopted_name("x", items, "util"), "y");
  EXPECT_EQ(typst::adopted_name("z", items, "util"), std::nullopt);
  ImportList alias{ImportList::Kind::Items, {{"", "u"}}};
  // The alias u takes the place of util as the prefix.
  EXPECT_EQ(typst::adopted_name("f", alias, "util"), "u.f");
}

}  // namespace

}  // namespace test_typst_data
