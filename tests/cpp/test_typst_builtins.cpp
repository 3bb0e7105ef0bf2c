// The Typst built-in functions called directly with evaluated arguments: the dispatcher, the
// argument readers and the inline and block element functions.
#include <gtest/gtest.h>

#include "ast/codec/ser.hpp"
#include "growth.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/parser.hpp"

// Trees print as their JSON form in failure messages.
namespace brenk_ast::ast {
// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of the node type.
void PrintTo(const Inline& i, std::ostream* os) {
  std::string out;
  brenk_ast::codec::ser::write_inline(i, out);
  *os << out;
}
void PrintTo(const Block& b, std::ostream* os) {
  std::string out;
  brenk_ast::codec::ser::write_block(b, out);
  *os << out;
}
}  // namespace brenk_ast::ast

namespace test_typst_builtins {

// EXPECT_EQ whose expected value may hold braces with commas.
#define EXPECT_TREE(got, ...) EXPECT_EQ(got, (__VA_ARGS__))

namespace ast = brenk_ast::ast;
namespace typst = brenk_readers::typst;

using typst::Arg;
using typst::Args;
using typst::Value;

namespace {

// A positional argument is an Arg without a name; kw makes the named kind.
Arg pos(Value v) { return Arg{std::nullopt, std::move(v)}; }
Arg kw(const char* name, Value v) { return Arg{std::string(name), std::move(v)}; }

ast::Inlines txt(const std::string& s) {
  ast::Inlines out;
  out.push_back(ast::Str{s});
  return out;
}
// Inline content, in contrast to para_block, whose paragraph makes it block content. Some
// functions treat the two differently: an unknown function drops the first and passes on the
// second.
Value content(const std::string& s) { return Value::inlines(txt(s)); }
// A content block holding one paragraph, as `[s]` evaluates.
Value para_block(const std::string& s) {
  ast::Blocks b;
  b.push_back(ast::Para{txt(s)});
  return Value::blocks(std::move(b));
}
// Content that does not fit into a single run of inlines, for the paths that must keep blocks.
Value two_paragraphs() {
  ast::Blocks b;
  b.push_back(ast::Para{txt("a")});
  b.push_back(ast::Para{txt("b")});
  return Value::blocks(std::move(b));
}
Value num(double m, const char* unit = "") { return Value::number(m, unit); }

}  // namespace

// Outside the unnamed namespace: the test classes derived from it live in the file's namespace.
struct Fixture : ::testing::Test {
  // The source text is empty because the tests use just the parser's call() and hand it arguments
  // already evaluated. GoogleTest builds a new fixture for each test, so no parser state carries
  // over.
  typst::Parser parser{std::u32string(), std::nullopt};
  Value call(const std::string& name, Args args) { return parser.call(name, std::move(args)); }
  // Calls a function and unwraps its inline content. EXPECT_NE reports a value of another kind but
  // does not stop the test, so an empty list is returned in place of reading through a null
  // pointer.
  ast::Inlines inl(const std::string& name, Args args) {
    Value v = call(name, std::move(args));
    auto* i = v.get<typst::InlinesV>();
    EXPECT_NE(i, nullptr) << name << " gave no inline content";
    return i ? i->inlines : ast::Inlines{};
  }
  ast::Blocks blk(const std::string& name, Args args) {
    Value v = call(name, std::move(args));
    auto* b = v.get<typst::BlocksV>();
    EXPECT_NE(b, nullptr) << name << " gave no block content";
    return b ? b->blocks : ast::Blocks{};
  }
  std::string str(const std::string& name, Args args) {
    Value v = call(name, std::move(args));
    auto* s = v.get<typst::Str>();
    EXPECT_NE(s, nullptr) << name << " gave no string";
    // The fallback is a text that no test here expects. An empty one would match the tests whose
    // right answer is the empty string.
    return s ? s->text : std::string("<none>");
  }
};

namespace {

ast::Attr attr_of(std::vector<std::string> classes, std::vector<std::pair<std::string, std::string>> kvs = {}) {
  ast::Attr a;
  a.classes = std::move(classes);
  a.attrs = std::move(kvs);
  return a;
}

}  // namespace

using Builtins = Fixture;

TEST_F(Builtins, StylingWrapsTheFirstPositionalValue) {
  EXPECT_TREE(inl("emph", {pos(content("x"))}), ast::Inlines{ast::Emph{txt("x")}});
  // The named argument stands first and must be passed over when the body is looked for.
  EXPECT_TREE(inl("strong", {kw("delta", Value::integer(300)), pos(content("x"))}), ast::Inlines{ast::Strong{txt("x")}});
  EXPECT_TREE(inl("strike", {pos(content("x"))}), ast::Inlines{ast::Strikeout{txt("x")}});
  EXPECT_TREE(inl("underline", {pos(content("x"))}), ast::Inlines{ast::Underline{txt("x")}});
  EXPECT_TREE(inl("sub", {pos(content("x"))}), ast::Inlines{ast::Subscript{txt("x")}});
  EXPECT_TREE(inl("super", {pos(content("x"))}), ast::Inlines{ast::Superscript{txt("x")}});
  EXPECT_TREE(inl("smallcaps", {pos(content("x"))}), ast::Inlines{ast::SmallCaps{txt("x")}});
  // Without a body the node is still made, with nothing in it.
  EXPECT_TREE(inl("emph", {}), ast::Inlines{ast::Emph{}});
}

// Case mapping follows Unicode's full rules, where one character can become several: ß turns into
// SS. The b inside Strong stays small because nested nodes are not entered.
TEST_F(Builtins, UpperAndLowerMapTopLevelTextOnly) {
  ast::Inlines in = txt("a ß");
  in.push_back(ast::Strong{txt("b")});
  in.push_back(ast::Str{"straße ǆ"});
  ast::Inlines want = txt("A SS");
  want.push_back(ast::Strong{txt("b")});
  want.push_back(ast::Str{"STRASSE Ǆ"});
  EXPECT_TREE(inl("upper", {pos(Value::inlines(in))}), want);
  // İ becomes i followed by a combining dot above. The last Σ becomes σ and not the word-final ς,
  // so its place in the word has no effect.
  EXPECT_TREE(inl("lower", {pos(content("ÀÉ İ ΣΑΣ"))}), txt("àé i̇ σασ"));
  // Both characters have no single capital form: the ligature becomes F and I, and ŉ becomes an
  // apostrophe letter and N.
  EXPECT_TREE(typst::upper_text("ﬁ ŉ"), "FI ʼN");
}

TEST_F(Builtins, TextWeightAndBlockBodies) {
  EXPECT_TREE(inl("text", {kw("weight", Value::text("bold")), pos(content("x"))}), ast::Inlines{ast::Strong{txt("x")}});
  // The name "bold" gives Strong, but the number 700 does not.
  EXPECT_TREE(inl("text", {kw("weight", Value::integer(700)), pos(content("x"))}), txt("x"));
  EXPECT_TREE(inl("text", {kw("size", num(2, "em")), pos(content("x"))}), txt("x"));
  // Block-level content comes back unchanged, not strong.
  Value two = two_paragraphs();
  EXPECT_TREE(blk("text", {kw("weight", Value::text("bold")), pos(two)}), two.get<typst::BlocksV>()->blocks);
  // No content: the first positional value's text.
  EXPECT_TREE(inl("text", {pos(Value(typst::Name{"red"})), pos(Value::blocks({}))}), txt("red"));
}

TEST_F(Builtins, Links) {
  ast::Inlines url = inl("link", {pos(Value::text("https://x.org"))});
  EXPECT_TREE(url, ast::Inlines{ast::Link(ast::Attr{}, txt("https://x.org"), ast::Target{"https://x.org", ""})});
  // A label as destination becomes a link inside the document, "#" and its name. The one-paragraph
  // body is flattened to inlines, as link text cannot hold blocks.
  EXPECT_TREE(inl("link", {pos(Value(typst::Label{"intro"})), pos(para_block("see"))}),
            ast::Inlines{ast::Link(ast::Attr{}, txt("see"), ast::Target{"#intro", ""})});
  // An empty content block is no body: the destination shows.
  EXPECT_TREE(inl("link", {pos(Value::text("u")), pos(Value::blocks({}))}),
            ast::Inlines{ast::Link(ast::Attr{}, txt("u"), ast::Target{"u", ""})});
  // The last content argument wins.
  EXPECT_TREE(inl("link", {pos(Value::text("u")), pos(content("a")), pos(Value::integer(3)), pos(content("b"))}),
            ast::Inlines{ast::Link(ast::Attr{}, txt("b"), ast::Target{"u", ""})});
}

TEST_F(Builtins, CitationsReferencesAndNotes) {
  // Builds the expected node. Its visible text is the key in square brackets, so key k shows as
  // [k].
  auto cite = [](const char* key, ast::CitationMode mode) {
    ast::Citation c;
    c.id = key;
    c.mode = mode;
    return ast::Inlines{ast::Cite({c}, txt(std::string("[") + key + "]"))};
  };
  // The form "year" leaves the author out. "prose" below gets the same mode as a call without a
  // form.
  EXPECT_TREE(inl("cite", {pos(Value(typst::Label{"k"})), kw("form", Value::text("year"))}),
            cite("k", ast::CitationMode::SuppressAuthor));
  EXPECT_TREE(inl("cite", {pos(Value(typst::Label{"k"})), kw("form", Value::text("prose"))}),
            cite("k", ast::CitationMode::NormalCitation));
  // A missing key still gives a citation, with an empty id and the text "[]".
  EXPECT_TREE(inl("cite", {}), cite("", ast::CitationMode::NormalCitation));
  // A reference is a link with the class ref. Its text stays empty unless a supplement is given,
  // as in the next case.
  EXPECT_TREE(inl("ref", {pos(Value(typst::Label{"fig"}))}),
            ast::Inlines{ast::Link(attr_of({"ref"}), {}, ast::Target{"#fig", ""})});
  EXPECT_TREE(inl("ref", {pos(Value(typst::Label{"fig"})), kw("supplement", para_block("Figure"))}),
            ast::Inlines{ast::Link(attr_of({"ref"}), txt("Figure"), ast::Target{"#fig", ""})});
  ast::Blocks note;
  note.push_back(ast::Para{txt("n")});
  EXPECT_TREE(inl("footnote", {pos(para_block("n"))}), ast::Inlines{ast::Note{note}});
  EXPECT_TREE(inl("footnote", {}), ast::Inlines{ast::Note{}});
}

TEST_F(Builtins, Raw) {
  ast::CodeBlock cb;
  cb.attr = attr_of({"txt"});
  cb.text = "x\n  y\n";
  // The text is kept as it stands, with its indentation and last newline, and the language becomes
  // a class.
  EXPECT_TREE(blk("raw", {pos(Value::text("x\n  y\n")), kw("block", Value(true)), kw("lang", Value::text("txt"))}),
            ast::Blocks{cb});
  // Inline raw text keeps its edge spaces but drops the language: the expected attributes are
  // empty.
  EXPECT_TREE(inl("raw", {pos(Value::text(" x ")), kw("lang", Value::text("txt"))}),
            ast::Inlines{ast::Code(ast::Attr{}, " x ")});
  // Only the boolean true asks for a block.
  EXPECT_TREE(inl("raw", {pos(Value::text("x")), kw("block", Value::integer(1))}),
            ast::Inlines{ast::Code(ast::Attr{}, "x")});
}

TEST_F(Builtins, Lorem) {
  EXPECT_TREE(typst::lorem({pos(Value::integer(0))}), "");
  EXPECT_TREE(typst::lorem({pos(Value::integer(-3))}), "");
  // A text is not read as a count here, although number_of accepts numeric text.
  EXPECT_TREE(typst::lorem({pos(Value::text("5"))}), "");
  // A fraction is cut, so 2.9 gives two words.
  EXPECT_TREE(typst::lorem({pos(num(2.9))}), "Lorem ipsum");
  EXPECT_TREE(typst::lorem({pos(Value::integer(5))}), "Lorem ipsum dolor sit amet,");
  std::string seventy = typst::lorem({pos(Value::integer(70))});
  // The passage has 69 words and then starts again, so word 70 is "Lorem". The 14 characters are
  // "laborum." with 8, a space and "Lorem" with 5.
  EXPECT_TREE(seventy.substr(seventy.size() - 14), "laborum. Lorem");
  std::string many = typst::lorem({pos(Value::integer(50000))});
  // 9999 spaces stand between 10000 words: the 50000 asked for are capped there, which bounds the
  // output of one call.
  EXPECT_TREE(std::count(many.begin(), many.end(), ' '), 9999);
  // Through the dispatcher the text arrives split into Str and Space nodes, where typst::lorem
  // returns one string.
  EXPECT_TREE(inl("lorem", {pos(Value::integer(2))}), (ast::Inlines{ast::Str{"Lorem"}, ast::Space{}, ast::Str{"ipsum"}}));
  EXPECT_TRUE(call("lorem", {}).get<typst::InlinesV>()->inlines.empty());
}

TEST_F(Builtins, Datetime) {
  auto i = [](std::int64_t v) { return Value::integer(v); };
  EXPECT_TREE(str("datetime", {kw("year", i(2024)), kw("month", i(5)), kw("day", i(1))}), "2024-05-01");
  EXPECT_TREE(str("datetime", {kw("year", i(2024)), kw("month", i(5)), kw("day", i(1)), kw("hour", i(9)),
                             kw("minute", i(30)), kw("second", i(0))}),
            "2024-05-01 09:30:00");
  // The time is written when hour, minute and second are all there. Without the second the date
  // stands alone.
  EXPECT_TREE(str("datetime", {kw("year", i(2024)), kw("month", i(5)), kw("day", i(1)), kw("hour", i(9)),
                             kw("minute", i(30))}),
            "2024-05-01");
  // The values are not held to the calendar: year -5 becomes 0000, month 13 stays, and day 7.9 is
  // cut to 7. Years are padded to four digits and the other fields to two.
  EXPECT_TREE(str("datetime", {kw("year", i(-5)), kw("month", i(13)), kw("day", num(7.9))}), "0000-13-07");
  // A date needs year, month and day as numbers. A missing day, or the text "1" for it, gives
  // none.
  EXPECT_TRUE(call("datetime", {kw("year", i(2024)), kw("month", i(5))}).is_none());
  EXPECT_TRUE(call("datetime", {kw("year", i(2024)), kw("month", i(5)), kw("day", Value::text("1"))}).is_none());
}

TEST_F(Builtins, HorizontalSpace) {
  // Returns the text of the single Str node. A result of another shape becomes "?", which matches
  // none of the expected spaces.
  auto h = [&](Args a) {
    auto list = inl("h", std::move(a));
    return list.size() == 1 && list[0].is<ast::Str>() ? list[0].as<ast::Str>().text : std::string("?");
  };
  // A negative width cannot be drawn, so it becomes a zero-width space.
  EXPECT_TREE(h({pos(num(-1, "em"))}), "\u200B");
  EXPECT_TREE(h({pos(num(1, "em"))}), "\u200A\u2001");
  EXPECT_TREE(h({pos(num(0.5, "em"))}), "\u2000");
  // The fraction comes before the whole ems: 2.25 em is a quarter-em space, U+2005, and then two
  // of U+2001, one em each.
  EXPECT_TREE(h({pos(num(2.25, "em"))}), "\u2005\u2001\u2001");
  // 5 pt comes out as 0.5 em does, which fits an em of 10 pt.
  EXPECT_TREE(h({pos(num(5, "pt"))}), "\u2000");
  // A fraction may need two characters: 0.75 em is the half, U+2000, and then the quarter, U+2005.
  EXPECT_TREE(h({pos(num(0.75, "em"))}), "\u2000\u2005");
  EXPECT_TREE(h({pos(num(0.2, "em"))}), "\u00A0");
  EXPECT_TREE(h({pos(num(1, "fr"))}), "\u200A\u2001");
  // A number without a unit is not taken as ems: 7 gives the same text as 1 em.
  EXPECT_TREE(h({pos(Value::integer(7))}), "\u200A\u2001");
  EXPECT_TREE(h({pos(num(3, "cm"))}), "\u2004");  // a third of an em
  EXPECT_TREE(h({}), "\u2004");
  std::string wide = "\u2000";
  // Whole ems are capped at 256, so 300.5 em gives the half-em space and then 256 em spaces, not
  // 300.
  for (int i = 0; i < 256; ++i) wide += "\u2001";
  EXPECT_TREE(h({pos(num(300.5, "em"))}), wide);
}

TEST_F(Builtins, SmallInlines) {
  EXPECT_TREE(inl("linebreak", {pos(Value::integer(1))}), ast::Inlines{ast::LineBreak{}});
  // The argument is dropped and the formula is empty.
  EXPECT_TREE(inl("math", {pos(content("x"))}), ast::Inlines{ast::Math(ast::MathType::InlineMath, "")});
}

TEST_F(Builtins, Headings) {
  auto header = [](std::int64_t level, const char* text) {
    ast::Header h;
    h.level = level;
    h.content = txt(text);
    return ast::Blocks{h};
  };
  // A level below 1 is raised to 1. Level 9 in the next case is kept, so there is no cap at the
  // six levels of HTML.
  EXPECT_TREE(blk("heading", {kw("level", Value::integer(0)), pos(para_block("x"))}), header(1, "x"));
  EXPECT_TREE(blk("heading", {kw("level", Value::integer(9)), pos(para_block("x"))}), header(9, "x"));
  EXPECT_TREE(blk("heading", {kw("level", num(2.7)), pos(para_block("x"))}), header(2, "x"));
  // A level given as text is not parsed, and the heading falls back to level 1.
  EXPECT_TREE(blk("heading", {kw("level", Value::text("2")), pos(para_block("x"))}), header(1, "x"));
  // Levels past the range of a signed 32-bit integer are clamped to its largest value, 2147483647,
  // and do not wrap round.
  EXPECT_TREE(blk("heading", {kw("level", Value::integer(99999999999)), pos(para_block("x"))}), header(2147483647, "x"));
}

TEST_F(Builtins, Lists) {
  ast::Blocks empty_item;
  // An empty body still makes an item, with one empty paragraph in it, so later items keep their
  // numbers and places.
  empty_item.push_back(ast::Para{});
  ast::Blocks a;
  a.push_back(ast::Para{txt("a")});
  EXPECT_TREE(blk("list", {pos(para_block("a")), pos(Value::blocks({})), kw("tight", Value(false))}),
            ast::Blocks{ast::BulletList{{a, empty_item}}});

  Value got = call("enum", {kw("start", Value::integer(3)), kw("numbering", Value::text("a)")), pos(para_block("a"))});
  const auto& list = got.get<typst::BlocksV>()->blocks.at(0).as<ast::OrderedList>();
  EXPECT_TREE(list.list_attrs, (ast::ListAttributes{3, ast::ListNumberStyle::LowerAlpha, ast::ListNumberDelimiter::OneParen}));
  EXPECT_TREE(list.items, std::vector<ast::Blocks>{a});

  using S = ast::ListNumberStyle;
  using D = ast::ListNumberDelimiter;
  // The settings already in force. The patterns below give no start, so its 7 must come through in
  // their results, while style and delimiter follow the pattern.
  ast::ListAttributes current{7, S::UpperRoman, D::Period};
  auto from = [&](const char* pattern) {
    return typst::enumeration_from({kw("numbering", Value::text(pattern))}, current);
  };
  EXPECT_TREE(from("(a)"), (ast::ListAttributes{7, S::LowerAlpha, D::TwoParens}));
  EXPECT_TREE(from("I."), (ast::ListAttributes{7, S::UpperRoman, D::Period}));
  EXPECT_TREE(from("i)"), (ast::ListAttributes{7, S::LowerRoman, D::OneParen}));
  EXPECT_TREE(from("A."), (ast::ListAttributes{7, S::UpperAlpha, D::Period}));
  // Patterns that are not one style sign with its closing delimiter give the default style and
  // delimiter, not those of current: "1" has no delimiter, "1.a." has two levels and "(1" is not
  // closed.
  EXPECT_TREE(from("1"), (ast::ListAttributes{7, S::DefaultStyle, D::DefaultDelim}));
  EXPECT_TREE(from("1.a."), (ast::ListAttributes{7, S::DefaultStyle, D::DefaultDelim}));
  EXPECT_TREE(from("(1"), (ast::ListAttributes{7, S::DefaultStyle, D::DefaultDelim}));
  EXPECT_TREE(from("("), (ast::ListAttributes{7, S::DefaultStyle, D::DefaultDelim}));
  EXPECT_TREE(from(""), (ast::ListAttributes{7, S::DefaultStyle, D::DefaultDelim}));
  // Without a numbering argument the style and delimiter of current stay as well.
  EXPECT_TREE(typst::enumeration_from({}, current), current);
  // A start beyond 64 bits is clamped to the nearest end of the range. Converting 1e30 to an
  // integer directly would be undefined in C++.
  EXPECT_TREE(typst::enumeration_from({kw("start", num(1e30))}, current).start, INT64_MAX);
  EXPECT_TREE(typst::enumeration_from({kw("start", num(-1e30))}, current).start, INT64_MIN);
  // The text "4" is not taken as a number, so the start stays at 7.
  EXPECT_TREE(typst::enumeration_from({kw("start", Value::text("4"))}, current).start, 7);

  // A two-element array is a term and its definition. The stray paragraph is no pair and adds no
  // item, which leaves one.
  typst::Array pair{{para_block("T"), para_block("D")}};
  Value terms = call("terms", {pos(Value(pair)), pos(para_block("stray"))});
  const auto& dl = terms.get<typst::BlocksV>()->blocks.at(0).as<ast::DefinitionList>();
  // This stops the test on a wrong count, since items[0] below would be out of bounds in an empty
  // list.
  ASSERT_EQ(dl.items.size(), 1u);
  EXPECT_TREE(dl.items[0].term, txt("T"));
  ast::Blocks d;
  d.push_back(ast::Para{txt("D")});
  EXPECT_TREE(dl.items[0].definitions, std::vector<ast::Blocks>{d});
}

TEST_F(Builtins, Quotes) {
  ast::Inlines padded{ast::Space{}, ast::Str{"q"}, ast::Space{}};
  // An inline quote loses its edge spaces, so that the quote marks stand against the text.
  EXPECT_TREE(inl("quote", {pos(Value::inlines(padded))}),
            ast::Inlines{ast::Quoted{ast::QuoteType::DoubleQuote, txt("q")}});
  Value block = call("quote", {kw("block", Value(true)), kw("attribution", para_block("Ann")), pos(para_block("Text"))});
  ast::Blocks body;
  body.push_back(ast::Para{txt("Text")});
  // The attribution line is an em dash and a no-break space in one Str, then the name as a node of
  // its own. It follows the body as a last paragraph inside the quote.
  ast::Inlines line = txt("\u2014\u00A0");
  line.push_back(ast::Str{"Ann"});
  body.push_back(ast::Para{line});
  EXPECT_TREE(block.get<typst::BlocksV>()->blocks, ast::Blocks{ast::BlockQuote{body}});
  // An attribution of none, or an empty content block as below, adds no line, so just the body
  // paragraph is counted.
  Value none_attr = call("quote", {kw("block", Value(true)), kw("attribution", Value()), pos(para_block("Text"))});
  EXPECT_TREE(none_attr.get<typst::BlocksV>()->blocks.at(0).as<ast::BlockQuote>().content.size(), 1u);
  Value empty_attr = call("quote", {kw("block", Value(true)), kw("attribution", Value::blocks({})), pos(para_block("T"))});
  EXPECT_TREE(empty_attr.get<typst::BlocksV>()->blocks.at(0).as<ast::BlockQuote>().content.size(), 1u);
  // An attribution whose inlines come out empty still adds the dash line.
  Value name_attr = call("quote", {kw("block", Value(true)), kw("attribution", Value(typst::Name{"x"})), pos(para_block("T"))});
  EXPECT_TREE(name_attr.get<typst::BlocksV>()->blocks.at(0).as<ast::BlockQuote>().content.size(), 2u);
}

TEST_F(Builtins, Figures) {
  ast::Table table;
  ast::Blocks tb;
  tb.push_back(ast::TableBlock{table});
  ast::Table captioned;
  captioned.caption = ast::Caption{std::nullopt, ast::Blocks{ast::Para{txt("T")}}};
  // A figure around a lone table gives the table itself, with the caption moved into it and its
  // edge space trimmed. No Figure node is made.
  EXPECT_TREE(blk("figure", {pos(Value::blocks(tb)), kw("caption", Value::inlines({ast::Space{}, ast::Str{"T"}}))}),
            ast::Blocks{ast::TableBlock{captioned}});

  ast::Inlines img{ast::Image(ast::Attr{}, {}, ast::Target{"a.png", ""})};
  ast::Figure f;
  f.caption = ast::Caption{std::nullopt, ast::Blocks{ast::Para{txt("C")}}};
  // A figure holds blocks, so the inline image is wrapped in a paragraph.
  f.content = ast::Blocks{ast::Para{img}};
  EXPECT_TREE(blk("figure", {pos(Value::inlines(img)), kw("caption", para_block("C"))}), ast::Blocks{f});
  ast::Figure bare;
  EXPECT_TREE(blk("figure", {}), ast::Blocks{bare});
}

TEST_F(Builtins, Images) {
  ast::Attr sized;
  // Width comes before height although the call names them the other way round. The percentage is
  // cut to a whole number, 50.7 to 50, while 2 in is written with a decimal as 2.0in.
  sized.attrs = {{"width", "50%"}, {"height", "2.0in"}};
  EXPECT_TREE(inl("image", {pos(Value::text("a.png")), kw("height", num(2, "in")), kw("width", num(50.7, "%")),
                          kw("alt", Value::text("A"))}),
            ast::Inlines{ast::Image(sized, txt("A"), ast::Target{"a.png", ""})});
  // A number without a unit and a length in fr both give no attribute.
  EXPECT_TREE(inl("image", {pos(Value::text("a.png")), kw("width", Value::integer(3)), kw("height", num(3, "fr"))}),
            ast::Inlines{ast::Image(ast::Attr{}, {}, ast::Target{"a.png", ""})});
  ast::Attr cm;
  cm.attrs = {{"width", "2.5cm"}};
  // The second argument is the directory put before a relative path. An absolute path is left
  // alone, and without a path the target stays empty and does not become "docs/".
  EXPECT_TREE(typst::image({pos(Value::text("b.png")), kw("width", num(2.5, "cm"))}, std::string("docs")),
            ast::Inline(ast::Image(cm, {}, ast::Target{"docs/b.png", ""})));
  EXPECT_TREE(typst::image({pos(Value::text("/abs/b.png"))}, std::string("docs")),
            ast::Inline(ast::Image(ast::Attr{}, {}, ast::Target{"/abs/b.png", ""})));
  EXPECT_TREE(typst::image({}, std::string("docs")), ast::Inline(ast::Image(ast::Attr{}, {}, ast::Target{"", ""})));
}

TEST_F(Builtins, Bibliography) {
  ast::Attr refs;
  refs.id = "refs";
  ast::Header h;
  h.level = 1;
  h.content = txt("References");
  // The file name does not appear in the result. The Div with the id refs is left empty, under a
  // level 1 heading with the default title.
  EXPECT_TREE(blk("bibliography", {pos(Value::text("refs.bib"))}), (ast::Blocks{h, ast::Div{refs, {}}}));
  // The name auto counts as no title given, while none, in the case after this, removes the
  // heading.
  EXPECT_TREE(blk("bibliography", {pos(Value::text("refs.bib")), kw("title", Value(typst::Name{"auto"}))}),
            (ast::Blocks{h, ast::Div{refs, {}}}));
  EXPECT_TREE(blk("bibliography", {pos(Value::text("refs.bib")), kw("title", Value())}), ast::Blocks{ast::Div{refs, {}}});
  h.content = txt("Works");
  EXPECT_TREE(blk("bibliography", {kw("title", para_block("Works"))}), (ast::Blocks{h, ast::Div{refs, {}}}));
}

TEST_F(Builtins, LayoutWrappers) {
  EXPECT_TREE(inl("box", {pos(para_block("x"))}), ast::Inlines{ast::Span{attr_of({"box"}), txt("x")}});
  Value two = two_paragraphs();
  // Two paragraphs cannot stand in a Span, so the same class goes on a Div.
  EXPECT_TREE(blk("box", {pos(two)}), ast::Blocks{ast::Div{attr_of({"box"}), two.get<typst::BlocksV>()->blocks}});
  // A padded content block stays one paragraph: a span keeps its edge spaces.
  ast::Blocks padded;
  padded.push_back(ast::Para{ast::Inlines{ast::Space{}, ast::Str{"x"}, ast::Space{}}});
  EXPECT_TREE(inl("box", {pos(Value::blocks(padded))}),
            ast::Inlines{ast::Span{attr_of({"box"}), ast::Inlines{ast::Space{}, ast::Str{"x"}, ast::Space{}}}});
  // One Plain of a lone space and a heading: the Plain is tidied away, so the heading alone is block-level.
  ast::Blocks heading;
  heading.push_back(ast::Plain{ast::Inlines{ast::Space{}}});
  ast::Header hd;
  hd.content = txt("h");
  heading.push_back(hd);
  EXPECT_TREE(blk("box", {pos(Value::blocks(heading))}), ast::Blocks{ast::Div{attr_of({"box"}), ast::Blocks{hd}}});

  // The angle is written as a decimal, so -90 comes out as "-90.0".
  EXPECT_TREE(inl("rotate", {pos(num(-90, "deg")), pos(para_block("x"))}),
            ast::Inlines{ast::Span{attr_of({"rotate"}, {{"angle", "-90.0"}}), txt("x")}});
  // Radians are turned into degrees: 1 rad is 180 / pi, which is 57.29577951308232.
  EXPECT_TREE(inl("rotate", {pos(num(1, "rad")), pos(para_block("x"))}),
            ast::Inlines{ast::Span{attr_of({"rotate"}, {{"angle", "57.29577951308232"}}), txt("x")}});
  EXPECT_TREE(inl("rotate", {kw("angle", num(45.5, "deg")), pos(para_block("x"))}),
            ast::Inlines{ast::Span{attr_of({"rotate"}, {{"angle", "45.5"}}), txt("x")}});
  // A bare integer is not an angle, so the span carries the class without the attribute.
  EXPECT_TREE(inl("rotate", {pos(Value::integer(45)), pos(para_block("x"))}),
            ast::Inlines{ast::Span{attr_of({"rotate"}), txt("x")}});

  // A block adds no wrapper and drops its width, but it lifts inline content into a paragraph.
  EXPECT_TREE(blk("block", {pos(content("x")), kw("width", num(50, "%"))}), ast::Blocks{ast::Para{txt("x")}});
  EXPECT_TREE(blk("context", {}), ast::Blocks{});

  ast::Blocks a{ast::Para{txt("a")}};
  ast::Blocks b{ast::Para{txt("b")}};
  // Each child gets a Div of its own, so that children of several blocks stay apart. The direction
  // is kept as an attribute, and is ltr when none is given, as below.
  EXPECT_TREE(blk("stack", {kw("dir", Value(typst::Name{"ttb"})), pos(para_block("a")), pos(para_block("b"))}),
            ast::Blocks{ast::Div{attr_of({}, {{"stack", "ttb"}}), ast::Blocks{ast::Div{ast::Attr{}, a}, ast::Div{ast::Attr{}, b}}}});
  EXPECT_TREE(blk("stack", {pos(para_block("a"))}),
            ast::Blocks{ast::Div{attr_of({}, {{"stack", "ltr"}}), ast::Blocks{ast::Div{ast::Attr{}, a}}}});

  // A page break is a horizontal rule inside a marked Div, so a reader of the tree that does not
  // know the class still finds a rule.
  EXPECT_TREE(blk("pagebreak", {kw("weak", Value(true))}),
            ast::Blocks{ast::Div{attr_of({"page-break"}, {{"wrapper", "1"}}), ast::Blocks{ast::HorizontalRule{}}}});
  EXPECT_TREE(blk("line", {kw("length", num(100, "%"))}), ast::Blocks{ast::HorizontalRule{}});
  // The Div takes its class from the name that was called, so one loop covers the shapes.
  for (const char* shape : {"rect", "square", "circle", "ellipse", "polygon", "path", "curve"})
    EXPECT_TREE(blk(shape, {pos(para_block("a"))}), ast::Blocks{ast::Div{attr_of({shape}), a}}) << shape;
}

TEST_F(Builtins, PassThroughAndNothing) {
  // The name top is not content and is passed over. When it is the sole argument, as in the next
  // case, the result is none.
  EXPECT_TREE(blk("place", {pos(Value(typst::Name{"top"})), pos(para_block("note"))}), ast::Blocks{ast::Para{txt("note")}});
  EXPECT_TRUE(call("place", {pos(Value(typst::Name{"top"}))}).is_none());
  EXPECT_TRUE(call("numbering", {pos(Value::text("1.")), pos(Value::integer(2))}).is_none());
  // Vertical space is an empty block: content joined around it stays apart, and it goes when
  // the content becomes blocks.
  EXPECT_TREE(blk("v", {pos(num(1, "em"))}), ast::Blocks{ast::Plain{}});
  EXPECT_TREE(blk("parbreak", {}), ast::Blocks{ast::Plain{}});
  EXPECT_TREE(blk("pad", {pos(content("x"))}), ast::Blocks{ast::Para{txt("x")}});
  EXPECT_TRUE(call("hide", {pos(para_block("x"))}).is_none());
  // What draws its body otherwise keeps it; a highlight marks it.
  for (const char* name : {"overline", "move", "scale", "repeat", "layout"})
    EXPECT_TREE(inl(name, {pos(para_block("x"))}), txt("x")) << name;
  EXPECT_TREE(blk("par", {pos(para_block("x"))}), ast::Blocks{ast::Para{txt("x")}});
  EXPECT_TREE(inl("highlight", {pos(para_block("x"))}), ast::Inlines{ast::Span{attr_of({"mark"}), txt("x")}});
}

TEST_F(Builtins, TablePartsKeepTheirArguments) {
  struct Case {
    const char* name;
    typst::PartKind kind;
  };
  // Table and grid names lead to the same kinds. hline and vline both give Line, so the kind alone
  // does not tell a horizontal line from a vertical one.
  for (auto [name, kind] : {Case{"table.header", typst::PartKind::Header}, Case{"grid.header", typst::PartKind::Header},
                            Case{"table.footer", typst::PartKind::Footer}, Case{"grid.footer", typst::PartKind::Footer},
                            Case{"table.cell", typst::PartKind::Cell}, Case{"grid.cell", typst::PartKind::Cell},
                            Case{"table.hline", typst::PartKind::Line}, Case{"table.vline", typst::PartKind::Line},
                            Case{"grid.hline", typst::PartKind::Line}, Case{"grid.vline", typst::PartKind::Line}}) {
    Args args{kw("rowspan", Value::integer(2)), pos(para_block("a"))};
    // args is passed as a copy, because it is compared below with what the part has stored. The
    // rowspan and the body must both come back unchanged.
    Value v = call(name, args);
    const auto* part = v.get<typst::TablePart>();
    ASSERT_NE(part, nullptr) << name;
    EXPECT_TREE(part->kind, kind) << name;
    EXPECT_TREE(part->args, args) << name;
  }
}

TEST_F(Builtins, Conversions) {
  EXPECT_TREE(call("label", {pos(Value::text("intro"))}), Value(typst::Label{"intro"}));
  EXPECT_TREE(call("label", {}), Value(typst::Label{""}));
  EXPECT_TREE(call("regex", {pos(Value::text("[0-9]+"))}), Value(typst::Regex{"[0-9]+"}));
  EXPECT_TREE(str("str", {}), "");
  EXPECT_TREE(str("str", {pos(Value::integer(12))}), "12");
  // A missing argument is treated as the value none.
  EXPECT_TREE(str("type", {}), "none");
  // The type follows the unit: 50 with "%" is a ratio, while an integer is an int.
  EXPECT_TREE(str("type", {pos(num(50, "%"))}), "ratio");
  EXPECT_TREE(str("type", {pos(Value::integer(1))}), "int");
  EXPECT_TREE(str("repr", {pos(Value::text("a"))}), "\"a\"");
  EXPECT_TREE(str("repr", {}), "");
  EXPECT_TREE(call("int", {pos(Value::text("12"))}), Value::integer(12));
  // Text is trimmed and its fraction cut, so " 3.9 " gives 3. What cannot be read as a number,
  // even true, gives 0 and not none.
  EXPECT_TREE(call("int", {pos(Value::text(" 3.9 "))}), Value::integer(3));
  EXPECT_TREE(call("int", {pos(num(2.7))}), Value::integer(2));
  EXPECT_TREE(call("int", {pos(Value::text("x"))}), Value::integer(0));
  EXPECT_TREE(call("int", {pos(Value(true))}), Value::integer(0));
  EXPECT_TREE(call("int", {}), Value::integer(0));
  EXPECT_TREE(call("float", {pos(Value(typst::Name{"auto"}))}), num(0));
  EXPECT_TREE(call("float", {pos(Value::text("+2.5"))}), num(2.5));
  // The unit is dropped and the number kept, so 3pt becomes a plain 3.
  EXPECT_TREE(call("float", {pos(num(3, "pt"))}), num(3));
}

TEST(BuiltinArguments, Readers) {
  Args args{pos(Value::integer(1)), kw("a", Value::text("first")), kw("a", Value::text("second")),
            pos(content("c1")), pos(Value::integer(2)), pos(para_block("c2")), pos(Value(typst::Name{"n"}))};
  // When a name is given twice, the first one counts.
  EXPECT_TREE(*typst::named(args, "a"), Value::text("first"));
  EXPECT_TREE(typst::named(args, "b"), nullptr);
  EXPECT_TREE(*typst::first_positional(args), Value::integer(1));
  // The position is an index into all arguments, named ones included, and belongs to the last
  // content argument: c2 at 5. The Name behind it is not content.
  EXPECT_TREE(typst::content_position(args), 5u);
  EXPECT_TREE(typst::content_inlines(args), txt("c2"));
  EXPECT_TREE(typst::content_blocks(args), ast::Blocks{ast::Para{txt("c2")}});
  // c2 is a single paragraph, which can stand as inlines, so it does not count as a block body.
  // Two paragraphs do, as checked further down, and an empty block does not.
  EXPECT_FALSE(typst::body_blocks(args));
  EXPECT_TRUE(typst::content_inlines({pos(Value::integer(1))}).empty());
  EXPECT_TRUE(typst::first_inlines({}).empty());
  EXPECT_TREE(typst::body_blocks({pos(two_paragraphs())})->size(), 2u);
  EXPECT_FALSE(typst::body_blocks({pos(Value::blocks({}))}));
  EXPECT_TREE(typst::number_of(num(2, "pt")), 2.0);
  EXPECT_TREE(typst::number_of(Value::text("  7.5\n")), 7.5);
  EXPECT_TREE(typst::number_of(Value::text("1e3")), 1000.0);
  // The text must be a number as a whole. Spaces around it are allowed, a unit after it is not.
  EXPECT_FALSE(typst::number_of(Value::text("7pt")));
  EXPECT_FALSE(typst::number_of(Value::text("")));
  EXPECT_FALSE(typst::number_of(Value()));
  EXPECT_TREE(typst::named_number({kw("n", Value::integer(4))}, "n"), 4.0);
  // Unlike number_of, this reader does not parse text: the named argument must be a number
  // already.
  EXPECT_FALSE(typst::named_number({kw("n", Value::text("4"))}, "n"));
}

TEST_F(Builtins, UnknownNamesAndSymbols) {
  Value a = para_block("a");
  Value b = para_block("b");
  // An unknown function passes on the block content of its positional arguments, in order. The
  // inline "dropped" and the named block are left out.
  EXPECT_TREE(blk("foo", {pos(a), pos(content("dropped")), kw("k", para_block("named")), pos(b)}),
            (ast::Blocks{ast::Para{txt("a")}, ast::Para{txt("b")}}));
  EXPECT_TRUE(call("foo", {pos(Value::text("a")), pos(Value::integer(1))}).is_none());
  // Names are case-sensitive: Emph is unknown, so its paragraph comes back without emphasis.
  EXPECT_TREE(blk("Emph", {pos(para_block("x"))}), ast::Blocks{ast::Para{txt("x")}});
  EXPECT_TREE(inl("sym.arrow.r", {}), txt("\u2192"));
  // A symbol is found with or without the sym prefix, and alpha below through math. An unknown
  // symbol gives none.
  EXPECT_TREE(inl("arrow.r", {}), txt("\u2192"));
  EXPECT_TREE(inl("math.alpha", {}), txt("\u03B1"));
  EXPECT_TRUE(call("sym.nosuch", {}).is_none());
}

TEST_F(Builtins, EveryCallTakesAStep) {
  typst::eval_budget::State state;
  state.steps = brenk_base::Allowance(2);
  // Puts state in force for the calls that follow. state is declared first so that it is destroyed
  // after the scope that refers to it.
  typst::eval_budget::Scope scope(state);
  EXPECT_FALSE(call("strong", {pos(content("x"))}).is_none());
  EXPECT_FALSE(call("strong", {pos(content("x"))}).is_none());
  // Two steps were allowed and both are spent, so the same call that worked before now gives none.
  EXPECT_TRUE(call("strong", {pos(content("x"))}).is_none());
  EXPECT_TRUE(typst::eval_budget::exhausted());
}

TEST_F(Builtins, LoremCountsItsBytes) {
  typst::eval_budget::State state;
  // Enough for one text of 10000 words, at roughly 65000 bytes, but not for two, so the second
  // call gives none.
  state.bytes = brenk_base::Allowance(100000);
  typst::eval_budget::Scope scope(state);
  EXPECT_FALSE(call("lorem", {pos(Value::integer(10000))}).is_none());
  EXPECT_TRUE(call("lorem", {pos(Value::integer(10000))}).is_none());
}

TEST_F(Builtins, WrappingDeepContentMovesIt) {
  // Each call takes its argument by value: wrapping a value a hundred thousand times is linear.
  constexpr std::size_t kDepth = 200000;
  auto wrap = [&](std::size_t depth) {
    Value v = content("x");
    for (std::size_t i = 0; i < depth; ++i) {
      Args args;
      // The value is moved in and the result replaces it, so no layer is copied. A copy at each
      // call would make the work grow with the square of the depth.
      args.push_back(pos(std::move(v)));
      v = call(i % 2 ? "strong" : "box", std::move(args));
    }
    // Carries the deep inline content through the block paths too: block lifts it into a
    // paragraph, rect wraps that in a Div, and text hands block content back unchanged.
    Value blocks = call("block", {pos(std::move(v))});
    blocks = call("rect", {pos(std::move(blocks))});
    return call("text", {pos(std::move(blocks))});
  };
  // The tree is kept until the end of the test, so its destruction is part of the check. A
  // destructor that recursed once per level could run out of stack at 200000 levels.
  Value blocks = wrap(kDepth);
  EXPECT_TRUE(growth::scales([&](std::size_t depth) { wrap(depth); }, kDepth / 16));
  ASSERT_NE(blocks.get<typst::BlocksV>(), nullptr);
  EXPECT_TRUE(blocks.get<typst::BlocksV>()->blocks.at(0).is<ast::Div>());
}

}  // namespace test_typst_builtins
