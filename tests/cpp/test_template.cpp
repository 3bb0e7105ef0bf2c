// The template engine: parsing, rendering, pipes, partials and slots.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "base/budget.hpp"
#include "base/error.hpp"
#include "template/engine/node.hpp"
#include "growth.hpp"

namespace test_template {

namespace {

using brenk_template::Template;
using brenk_template::Value;

using Partials = std::map<std::string, std::string, std::less<>>;

// The rendering, or "ERROR: " and the message.
std::string run(std::string_view text, const Value& ctx = Value(Value::Map{}), const Partials& partials = {}) {
  // Parse and render errors come back in the same form, so an expected string does not tell which
  // of the two steps failed.
  auto t = Template::parse(text);
  if (!t) return "ERROR: " + t.error().message;
  // The loader answers from the given map, and an empty optional means that the partial does not
  // exist. Because the map's comparator is transparent, find takes the string_view without
  // building a string first.
  auto r = t.value().render(ctx, [&](std::string_view name) -> std::optional<std::string> {
    auto it = partials.find(name);
    if (it == partials.end()) return std::nullopt;
    return it->second;
  });
  if (!r) return "ERROR: " + r.error().message;
  return r.value();
}

// Lists and maps are wrapped by these helpers so that contexts can be written as nested braces in
// the tables below.
Value list(std::initializer_list<Value> items) { return Value(Value::List(items)); }
Value map(std::initializer_list<std::pair<const std::string, Value>> kv) { return Value(Value::Map(kv)); }

// The name only serves the failure output. A context belongs to each case, so cases share no
// state.
struct Case {
  const char* name;
  std::string tmpl;
  Value ctx;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Renders : public ::testing::TestWithParam<Case> {};

// Runs once for each Case in the table below, without partials. A template that fails to parse is
// compared as its error text, so it cannot pass unnoticed.
TEST_P(Renders, Output) {
  const Case& c = GetParam();
  EXPECT_EQ(run(c.tmpl, c.ctx), c.expected) << c.name;
}

// An empty map makes each lookup miss. That differs from a name bound to an empty string: after a
// value ending in a line feed, an empty value brings the template's own line feed back, while a
// missing one leaves it swallowed.
const Value kNone = Value(Value::Map{});
const Value kAbc = map({{"xs", list({"a", "b", "c"})}});

// The alpha pipe wraps: 1 is a, 26 is z, 27 is a again and 0 is z, hence "azaz". Padding of left
// without borders is trimmed, with borders it is kept. In "marker" the NUL removes the blanks
// before it on its line, and the length 8 is passed because the literal would otherwise end at
// that NUL. The literals with a sharp s are split since the following e would be read as part of
// the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Template, Renders,
    ::testing::Values(
        Case{"empty", "", kNone, ""},
        Case{"only comments", "$-- one\n$-- two", kNone, ""},
        Case{"dollar", "Price: $$5", kNone, "Price: $5"},
        Case{"comment line", "a\n$-- note\nb", kNone, "a\nb"},
        Case{"comment after text", "text $-- note\nb", kNone, "text \nb"},
        Case{"indented comment", "  $-- note\nb", kNone, "  \nb"},
        Case{"variable", "$title$", map({{"title", "A"}}), "A"},
        Case{"spaced variable", "$ title $", map({{"title", "A"}}), "A"},
        Case{"missing", "[$title$]", kNone, "[]"},
        Case{"missing length", "$title/length$", kNone, "0"},
        Case{"missing block", "$title/left 3 [ ]$", kNone, "[   ]"},
        Case{"bool false", "$flag$|$if(flag)$y$else$n$endif$", map({{"flag", Value::boolean(false)}}), "false|n"},
        Case{"map", "$m$", map({{"m", Value(Value::Map{})}}), "true"},
        Case{"list", "$xs$", map({{"xs", list({"a", "b"})}}), "ab"},
        Case{"if empty list", "$if(xs)$y$else$n$endif$", map({{"xs", list({})}}), "n"},
        Case{"if falsy items", "$if(xs)$y$else$n$endif$", map({{"xs", list({"", Value::boolean(false)})}}), "n"},
        Case{"if one item", "$if(xs)$y$else$n$endif$", map({{"xs", list({"a"})}}), "y"},
        Case{"if empty map", "$if(m)$y$else$n$endif$", map({{"m", Value(Value::Map{})}}), "y"},
        Case{"elseif", "$if(a)$A$elseif(b)$B$else$C$endif$", map({{"b", "1"}}), "B"},
        Case{"for sep", "$for(xs)$$it$$sep$, $endfor$", kAbc, "a, b, c"},
        Case{"for string", "$for(xs)$$it$$sep$, $endfor$", map({{"xs", "a"}}), "a"},
        Case{"for false", "$for(xs)$$it$$endfor$", map({{"xs", Value::boolean(false)}}), "false"},
        Case{"for missing", "$for(xs)$$it$$endfor$", kNone, ""},
        Case{"for binding", "$for(authors)$$authors.name$;$endfor$",
             map({{"authors", list({map({{"name", "X"}}), map({{"name", "Y"}})})}}), "X;Y;"},
        Case{"for dotted binds it only", "$for(a.b)$$it$$b$$endfor$", map({{"a", map({{"b", list({"1", "2"})}})}, {"b", "-"}}),
             "1-2-"},
        Case{"first of empty", "[$xs/first$]", map({{"xs", list({})}}), "[]"},
        Case{"rest length", "$xs/rest/length$", kAbc, "2"},
        Case{"last allbutlast", "$xs/last$$xs/allbutlast$", kAbc, "cab"},
        Case{"reverse", "$xs/reverse$ $s/reverse$", map({{"xs", list({"a", "b"})}, {"s", "h\xC3\xA9j"}}), "ba j\xC3\xA9h"},
        Case{"pairs of map", "$for(m/pairs)$$it.key$=$it.value$$endfor$", map({{"m", map({{"b", "2"}, {"a", "1"}})}}),
             "a=1b=2"},
        Case{"pairs of list", "$for(xs/pairs)$$it.key$$it.value$$endfor$", kAbc, "1a2b3c"},
        Case{"alpha", "$a/alpha$$b/alpha$$c/alpha$$d/alpha$", map({{"a", "1"}, {"b", "26"}, {"c", "27"}, {"d", "0"}}),
             "azaz"},
        Case{"alpha unchanged", "$a/alpha$|$b/alpha$|$c/alpha$|$d/alpha$",
             map({{"a", "-1"}, {"b", "+1"}, {"c", " 1"}, {"d", "x"}}), "-1|+1| 1|x"},
        Case{"roman", "$a/roman$|$b/roman$|[$c/roman$]", map({{"a", "1994"}, {"b", "4000"}, {"c", "0"}}),
             "mcmxciv|4000|[]"},
        Case{"chomp", "[$a/chomp$]", map({{"a", "a\r\n\n"}}), "[a]"},
        Case{"length chars", "$a/length$", map({{"a", "h\xC3\xA9llo"}}), "5"},
        Case{"upper lower", "$a/uppercase$ $a/lowercase$", map({{"a", "Stra\xC3\x9F" "e \xCE\xA3"}}),
             "STRASSE \xCE\xA3 stra\xC3\x9F" "e \xCF\x83"},
        Case{"left", "[$a/left 6$]", map({{"a", "abc"}}), "[abc]"},
        Case{"left borders", "$a/left 6 [ ]$", map({{"a", "abc"}}), "[abc   ]"},
        Case{"center", "$a/center 7 | |$", map({{"a", "abc"}}), "|  abc  |"},
        Case{"right short", "$a/right 2$", map({{"a", "abcd"}}), "abcd"},
        Case{"right", "$a/right 5$", map({{"a", "ab"}}), "   ab"},
        Case{"quoted border", "$a/left 4 \"| \" \"|\"$", map({{"a", "x"}}), "| x   |"},
        Case{"nowrap", "$a/nowrap$", map({{"a", "x y"}}), "x y"},
        Case{"indent", "  $body$", map({{"body", "x\ny"}}), "  x\n  y"},
        Case{"indent keeps empty lines", "  $body$", map({{"body", "x\n\ny"}}), "  x\n\n  y"},
        Case{"no indent after text", "T: $body$", map({{"body", "x\ny"}}), "T: x\ny"},
        Case{"marker", "  $body$", map({{"body", std::string("x\n  \0pre", 8)}}), "  x\npre"},
        Case{"trailing newline", "$a$\nz", map({{"a", "x\n"}}), "x\nz"},
        Case{"empty found clears", "$a$$b$\nz", map({{"a", "x\n"}, {"b", ""}}), "x\n\nz"},
        Case{"missing keeps", "$a$$b$\nz", map({{"a", "x\n"}}), "x\nz"},
        Case{"standalone if", "$if(a)$\nA\n$endif$\n", map({{"a", "1"}}), "A\n"},
        Case{"standalone if false", "$if(a)$\nA\n$endif$\n", kNone, ""},
        Case{"indented if", "  $if(a)$\nA\n$endif$\n", map({{"a", "1"}}), "  A\n"},
        Case{"hello", "Hello $if(a)$\nx$endif$", map({{"a", "1"}}), "Hello x"},
        Case{"standalone for", "$for(xs)$\n- $it$\n$endfor$\nend", kAbc, "- a\n- b\n- c\nend"},
        Case{"it without scope", "$it$", map({{"it", "k"}}), "k"},
        Case{"lookup through non-map", "[$a.b$]", map({{"a", "x"}}), "[]"},
        Case{"non-map context", "[$a$]", Value("x"), "[]"},
        Case{"empty path", "[$ . $]", map({{"", "x"}}), "[]"},
        Case{"if with space", "$if (a)$y$endif$", map({{"a", "1"}}), "y"},
        Case{"iffy is a variable", "$iffy$", map({{"iffy", "v"}}), "v"},
        Case{"if(a) b is a variable", "$if(a) b$", map({{"if(a) b", "v"}}), "v"},
        Case{"double dot path", "$a..b$", map({{"a", map({{"b", "v"}})}}), "v"}));

// The message is stored without the "ERROR: " prefix, which the test adds.
struct ErrorCase {
  std::string tmpl;
  std::string message;
};

// The template text identifies the case, so no separate name is needed.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.tmpl; }

class Fails : public ::testing::TestWithParam<ErrorCase> {};

// The context is empty and there are no partials, so each message has to come from the template
// text alone.
TEST_P(Fails, WithMessage) {
  EXPECT_EQ(run(GetParam().tmpl), "ERROR: " + GetParam().message) << GetParam().tmpl;
}

// A directive may not cross a line end, so "$a\nb$" counts as unterminated. The width 4294967296
// is one more than 32 unsigned bits can hold and is refused, not cut down to 0. When an outer
// block is closed too early, the message names the inner one that is still open. Blanks inside the
// dollars do not hide a keyword: "$ endif $" is still a control directive.
INSTANTIATE_TEST_SUITE_P(
    Template, Fails,
    ::testing::Values(
        ErrorCase{"a $ b", "unterminated directive (missing closing `$`)"},
        ErrorCase{"$a\nb$", "unterminated directive (missing closing `$`)"},
        ErrorCase{"a$", "unterminated directive (missing closing `$`)"},
        ErrorCase{"$x:item$", "malformed partial (expected `name()`)"},
        ErrorCase{"$item() x$", "malformed partial separator (expected `[\u2026]`)"},
        ErrorCase{"$x/Upper$", "unknown pipe: Upper"},
        ErrorCase{"$x/$", "unknown pipe: "},
        ErrorCase{"$x/left$", "block pipe requires a width"},
        ErrorCase{"$x/left ten$", "block pipe requires a width"},
        ErrorCase{"$x/left -3$", "block pipe requires a width"},
        ErrorCase{"$x/left +$", "block pipe requires a width"},
        ErrorCase{"$x/left 4294967296$", "block pipe requires a width"},
        ErrorCase{"$if(a)$x", "unterminated `if` (missing `endif`)"},
        ErrorCase{"$for(a)$$if(b)$x$endfor$", "unterminated `if` (missing `endif`)"},
        ErrorCase{"$if(a)$x$else$y$else$z$endif$", "expected `endif`"},
        ErrorCase{"$for(a)$x", "unterminated `for` (missing `endfor`)"},
        ErrorCase{"$for(a)$x$endif$", "unterminated `for` (missing `endfor`)"},
        ErrorCase{"$for(a)$x$sep$y$sep$z$endfor$", "expected `endfor`"},
        ErrorCase{"$else$", "unexpected control directive"},
        ErrorCase{"$endif$", "unexpected control directive"},
        ErrorCase{"$sep$", "unexpected control directive"},
        ErrorCase{"$ endif $", "unexpected control directive"}));

TEST(Template, PartialForms) {
  // A partial may be called "if": the empty parentheses make "$if()$" a call and not a condition.
  Partials p{{"if", "IF"}, {"item", "<$it$>"}, {"author", "$it.name$"}};
  Value ctx = map({{"xs", list({"a", "b"})},
                   {"authors", list({map({{"name", "Ann"}}), map({{"name", "Bo"}})})}});
  EXPECT_EQ(run("$if()$", ctx, p), "IF");
  // The colon form renders the partial once per item, with the item bound to "it".
  EXPECT_EQ(run("$xs:item()$", ctx, p), "<a><b>");
  // The text in brackets goes between items only. It may contain a dollar sign, so the directive
  // does not simply end at the next one.
  EXPECT_EQ(run("$xs:item()[, $]$", ctx, p), "<a>, $<b>");
  EXPECT_EQ(run("$authors:author()[, ]$", ctx, p), "Ann, Bo");
  // A missing value means no items: the partial is not rendered and no error arises.
  EXPECT_EQ(run("[$missing:item()$]", ctx, p), "[]");
  // Partials are looked up when they are reached, so an unknown one in a branch not taken does no
  // harm, while the direct call on the next line fails.
  EXPECT_EQ(run("$if(no)$$nope()$$endif$ok", ctx, p), "ok");
  EXPECT_EQ(run("$x()$", ctx, p), "ERROR: partial `x` could not be found");
}

TEST(Template, PartialLosesOneFinalLineFeedAndIndents) {
  // Of the two final line feeds one is dropped and the other stays. The call's indent of two goes
  // before both lines of the partial, but not before the bar that follows on a fresh line.
  Partials p{{"two", "a\nb\n\n"}};
  EXPECT_EQ(run("  $two()$|", kNone, p), "  a\n  b\n|");
}

// A partial alone on its line keeps the line feed after the call: its own final one is dropped.
TEST(Template, PartialOnItsOwnLine) {
  Partials p{{"title", "Title\n"}};
  EXPECT_EQ(run("$title()$\nBody", kNone, p), "Title\nBody");
}

TEST(Template, PartialParseErrorEndsRender) {
  // The partial is parsed only during the render, after the x was written. Its parse error
  // replaces the whole result, so that x is not returned.
  Partials p{{"bad", "$if(a)$"}};
  EXPECT_EQ(run("x$bad()$", kNone, p), "ERROR: unterminated `if` (missing `endif`)");
}

TEST(Template, SelfIncludingPartialStopsAt64Levels) {
  Partials p{{"me", "x$me()$"}};
  // The limit ends the recursion silently: 64 levels each write one x, the next call writes
  // nothing, and no error is reported.
  EXPECT_EQ(run("$me()$", kNone, p), std::string(64, 'x'));
}

TEST(Template, LoaderCalledOncePerName) {
  int calls = 0;
  // The second call of p reuses the first answer, so the loader runs once for p and once for q,
  // although the template holds three calls.
  auto t = Template::parse("$p()$$p()$$q()$").value();
  auto r = t.render(kNone, [&](std::string_view name) -> std::optional<std::string> {
    ++calls;
    if (name == "p") return "P";
    return std::nullopt;
  });
  // The missing q fails the render, but the count still matters, since it shows that the lookups
  // before the failure were not repeated.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "partial `q` could not be found");
  EXPECT_EQ(calls, 2);
}

TEST(Template, BindingsAndScopes) {
  Partials p{{"inner", "$it$@$x$"}};
  // A loop also binds its own name to the current item. In the first template below, "xs"
  // therefore prints 1 and then 2 while "it" is the inner a, which gives "1a2a".
  Value ctx = map({{"xs", list({"1", "2"})}, {"ys", list({"a"})}});
  // "it" is the innermost item; an outer binding stays visible inside a partial item.
  EXPECT_EQ(run("$for(xs)$$for(ys)$$xs$$it$$endfor$$endfor$", ctx), "1a2a");
  // The string X acts as a list of one item. The partial prints its own item a and then x, which
  // it sees from the loop around the call.
  EXPECT_EQ(run("$for(x)$$ys:inner()$$endfor$", map({{"x", "X"}, {"ys", list({"a"})}}), p), "a@X");
}

TEST(Template, Slot) {
  // Gives "column,indent" for the variable body, or "none" when no fixed position can be told from
  // the template.
  auto slot = [](std::string_view text) -> std::string {
    auto t = Template::parse(text);
    if (!t) return "parse error";
    auto s = t.value().slot("body");
    if (!s) return "none";
    return std::to_string(s->column) + "," + std::to_string(s->indent);
  };
  EXPECT_EQ(slot("  $body$"), "2,2");
  // Text before the variable moves the column but gives no indent, which counts only when nothing
  // but blanks come first.
  EXPECT_EQ(slot("abcde$body$"), "5,0");
  // Columns count characters, not bytes: two accented letters and a blank make 3, although they
  // take five bytes.
  EXPECT_EQ(slot("\xC3\xA9\xC3\xA9 $body$"), "3,0");
  // The width of a value is not known before rendering, so what follows it on the same line has no
  // fixed column. In the next case a line feed makes the position known again.
  EXPECT_EQ(slot("$title$ $body$"), "none");
  EXPECT_EQ(slot("$title$\n$body$"), "0,0");
  EXPECT_EQ(slot("$if(x)$A$endif$$body$"), "none");
  // An empty block cannot write anything, so it leaves the column known, unlike the one above that
  // may or may not write an A.
  EXPECT_EQ(slot("$if(x)$$endif$$body$"), "0,0");
  EXPECT_EQ(slot("$for(x)$$sep$$endfor$  $body$"), "2,2");
  EXPECT_EQ(slot("$p()$ $body$"), "none");
  // A pipe could change the value, so a piped variable is not a slot.
  EXPECT_EQ(slot("$body/chomp$"), "none");
  EXPECT_EQ(slot("$if(x)$\n  $body$\n$endif$"), "2,2");
}

TEST(Template, AllSlotsAgreeWithSingleQueries) {
  // c, e and f each follow something of unknown width on their line and must be absent. The piped
  // d is no slot, but the plain d on the next line is, so the first use must not rule out the
  // second.
  auto t = Template::parse("  $a$\n$if(x)$\n    $b$ $c$\n$endif$\n$for(y)$$d/chomp$\n  $d$$sep$ $e$$endfor$\n$p()$ $f$\n $g$")
               .value();
  auto all = t.slots();
  for (std::string name : {"a", "b", "c", "d", "e", "f", "g", "x", "y", "zz"}) {
    auto one = t.slot(name);
    auto it = all.find(name);
    // This has to be an ASSERT: it ends the test before the iterator is read when only one of the
    // two queries found the name.
    ASSERT_EQ(one.has_value(), it != all.end()) << name;
    // Names that are only tested or looped over, such as x and y, and the unused zz are absent
    // from both, so this line is skipped for them.
    if (one) EXPECT_TRUE(one->column == it->second.column && one->indent == it->second.indent) << name;
  }
  EXPECT_EQ(all.size(), 4u);  // a, b, d, g
}

// Many values on one long line: each write must not rescan the line.
TEST(Template, LongLinesStayLinear) {
  auto items = [](std::size_t n) {
    Value::List xs;
    for (std::size_t k = 0; k < n; ++k) xs.emplace_back("x");
    return map({{"xs", Value(std::move(xs))}});
  };
  auto render = [](const auto& context) { return run("  $for(xs)$$it$ $endfor$", context); };
  // The two leading blanks are written once and each item adds an x and a blank: 2 + 2 * 200000
  // characters.
  EXPECT_EQ(render(items(200000)).size(), 2u + 400000u);
  EXPECT_TRUE(growth::scales(items, render, 200000 / 16));
}

// Nesting limit of `if`/`for`: deep templates fail with an error instead of exhausting the stack.
TEST(Template, NestingLimit) {
  auto nest = [](int n) {
    std::string s;
    // Even levels open an "if" and odd ones a "for", so the limit has to count both kinds
    // together. The closing loop runs backwards with the same parity test to match them.
    for (int k = 0; k < n; ++k) s += k % 2 ? "$for(a)$" : "$if(a)$";
    s += "x";
    for (int k = n - 1; k >= 0; --k) s += k % 2 ? "$endfor$" : "$endif$";
    return s;
  };
  // 128 levels is the deepest nesting allowed. The value "1" is true and loops once, and each loop
  // binds the name to the same text again, so exactly one x comes out.
  EXPECT_EQ(run(nest(128), map({{"a", "1"}})), "x");
  EXPECT_EQ(run(nest(129), map({{"a", "1"}})), "ERROR: `if` and `for` blocks nested more than 128 levels deep");
  // None of these blocks is closed. The nesting error must come while the blocks are being opened,
  // or the message would be about a missing endif.
  auto deep = [](std::size_t n) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k) s += "$if(a)$";
    return s;
  };
  EXPECT_EQ(run(deep(200000)), "ERROR: `if` and `for` blocks nested more than 128 levels deep");
  EXPECT_TRUE(growth::scales(deep, [](const std::string& text) { run(text); }, 200000 / 16));
}

TEST(Template, DeepValuesAreSafe) {
  Value v("leaf");
  for (int k = 0; k < 200000; ++k) {
    Value::List l;
    // The old value is moved into a new list of one item, so 200000 levels are built without
    // copying what is already there.
    l.push_back(std::move(v));
    v = Value(std::move(l));
  }
  // Copying, comparing, rendering and finally destroying the value each have to cope with the full
  // depth; one call per level could exhaust the stack.
  Value copy = v;
  EXPECT_TRUE(copy == v);
  // Lists print their items one after another, so the many layers add nothing to "leaf". The
  // condition has to look through them as well, since a list counts as true only if it holds a
  // true item.
  EXPECT_EQ(run("$v$|$if(v)$t$endif$", map({{"v", std::move(copy)}})), "leaf|t");
}

}  // namespace

// Under a running budget a render stops with the budget error once its work passes the limit,
// loops that write nothing included; without one the engine renders as before.
TEST(TemplateBudget, RenderStopsAtTheLimit) {
  Value ctx = map({{"xs", list({"a", "b", "c", "d"})}});
  // The loop bodies write no text, so a limit that measured output alone would never stop this
  // template.
  auto loops = Template::parse("$for(xs)$$for(xs)$$for(xs)$$endfor$$endfor$$endfor$");
  ASSERT_TRUE(loops);
  // The template calls no partials, so a loader that finds nothing is enough.
  auto none = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(loops.value().render(ctx, none).value(), "");
  // 4 + 16 + 64 rounds and the nodes of the inner loops: far more than 20 units.
  try {
    // The budget error is thrown and does not come back in the render's result, unlike the
    // template errors above, so it has to be caught here.
    brenk_base::budget::scope_with_limit(20, [&] { return loops.value().render(ctx, none); });
    FAIL() << "no budget error";
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.kind(), brenk_base::ErrorKind::OutputTooLarge);
  }
  // The same parsed template is rendered again with a higher limit, which shows that the stopped
  // render left nothing behind in it.
  auto small = brenk_base::budget::scope_with_limit(1000, [&] { return loops.value().render(ctx, none); });
  EXPECT_EQ(small.value(), "");
}

}  // namespace test_template
