// The native form of the document tree: layout, literals, numbers, the reader's faults, round
// trips and depth. End-to-end cases through convert live in tests/python/test_native.py.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "ast/codec/de.hpp"
#include "readers/native/lexer.hpp"
#include "readers/native/native.hpp"
#include "writers/native/doc.hpp"
#include "writers/native/native.hpp"
#include "ast/codec/ser.hpp"
#include "base/error.hpp"
#include "growth.hpp"

namespace test_native_codec {

namespace {

using namespace brenk_ast::ast;
using brenk_ast::codec::from_json;
using brenk_readers::native::NativeReader;
using brenk_writers::native::NativeWriter;
using brenk_ast::codec::to_json;

// Opened in binary mode because CorpusRoundTrips compares the text byte for byte, and newline
// translation would spoil that. The path starts from the source directory, so the working
// directory does not matter.
std::string corpus() {
  std::ifstream f(std::filesystem::path(ZUREZOR_SOURCE_DIR) / "tests" / "data" / "corpus.json",
                  std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The block list alone, without metadata and without a final newline.
std::string body(const Document& d) { return NativeWriter().write(d, brenk_core::WriterOptions{}); }
// The whole document with its metadata, ending in a newline. The result is dereferenced unchecked,
// so the writer has to provide one.
std::string standalone(const Document& d) {
  return *NativeWriter().standalone_document(d, brenk_core::WriterOptions{});
}
Document read(std::string_view text) { return NativeReader().read(text, brenk_core::ReaderOptions{}); }

// Gives the parse error's text without its position, or "(no error)", which no expected message
// equals. An exception of another type passes through and fails the test.
std::string error_of(std::string_view text) {
  try {
    read(text);
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.kind(), brenk_base::ErrorKind::Parse);
    // The position ends the message; the cases compare what comes before it.
    std::string m = e.message();
    // Searched from the end, so that a message quoting the same words from the input would not be
    // cut too early.
    auto at = m.rfind(" at line ");
    EXPECT_NE(at, std::string::npos) << m;
    return at == std::string::npos ? m : m.substr(0, at);
  }
  return "(no error)";
}

// Takes a JSON array of blocks and wraps it in a document with empty metadata. The prefix ends
// right after the "blocks" key, so the caller passes the brackets too and only the closing brace
// is added here.
Document json_blocks(std::string_view blocks) {
  std::string s = R"({"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":)";
  s.append(blocks).push_back('}');
  return from_json(s);
}

TEST(NativeCodec, Layouts) {
  EXPECT_EQ(body(Document{}), "[]");
  // An empty document fits on one line even in the standalone form.
  EXPECT_EQ(standalone(Document{}), "Roruzu Meta { unMeta = fromList [] } []\n");
  const std::string hello = R"({"t":"Para","c":[{"t":"Str","c":"Hello"},{"t":"Space"},{"t":"Str","c":"world"}]})";
  EXPECT_EQ(body(json_blocks("[" + hello + "]")), R"([ Para [ Str "Hello" , Space , Str "world" ] ])");
  // Once the whole no longer fits, each argument of the constructor goes on its own line, two
  // columns right of the constructor's name. The block list still fits on its line and stays in
  // one piece.
  EXPECT_EQ(standalone(json_blocks("[" + hello + "]")),
            "Roruzu\n"
            "  Meta { unMeta = fromList [] }\n"
            "  [ Para [ Str \"Hello\" , Space , Str \"world\" ] ]\n");
  Document titled = json_blocks("[" + hello + "]");
  // The longest line of this result, the one with MetaInlines, is exactly 60 columns wide, the
  // widest that stays whole here.
  titled.meta["title"] = MetaValue(Inlines{Str{"My"}, Space{}, Str{"title"}});
  EXPECT_EQ(standalone(titled),
            "Roruzu\n"
            "  Meta\n"
            "    { unMeta =\n"
            "        fromList\n"
            "          [ ( \"title\"\n"
            "            , MetaInlines [ Str \"My\" , Space , Str \"title\" ]\n"
            "            )\n"
            "          ]\n"
            "    }\n"
            "  [ Para [ Str \"Hello\" , Space , Str \"world\" ] ]\n");
  EXPECT_EQ(body(titled), body(json_blocks("[" + hello + "]")));  // metadata only when standalone
  // Breaking is decided for each part separately. The header fits after "[ ", while the paragraph
  // would need 88 columns on one line, so its list breaks, and then every inline gets a line of
  // its own.
  EXPECT_EQ(body(json_blocks(
                R"([{"t":"Header","c":[1,["intro",[],[]],[{"t":"Str","c":"Introduction"}]]},)"
                R"({"t":"Para","c":[{"t":"Str","c":"This"},{"t":"Space"},{"t":"Str","c":"paragraph"},)"
                R"({"t":"Space"},{"t":"Str","c":"is"},{"t":"Space"},{"t":"Str","c":"long."}]}])")),
            "[ Header 1 ( \"intro\" , [] , [] ) [ Str \"Introduction\" ]\n"
            ", Para\n"
            "    [ Str \"This\"\n"
            "    , Space\n"
            "    , Str \"paragraph\"\n"
            "    , Space\n"
            "    , Str \"is\"\n"
            "    , Space\n"
            "    , Str \"long.\"\n"
            "    ]\n"
            "]");
  // On one line this would be 68 columns. Breaking after the constructor's name is enough: the two
  // items then fit together in 57.
  EXPECT_EQ(body(json_blocks(R"([{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"one"}]}],)"
                             R"([{"t":"Plain","c":[{"t":"Str","c":"two"}]}]]}])")),
            "[ BulletList\n"
            "    [ [ Plain [ Str \"one\" ] ] , [ Plain [ Str \"two\" ] ] ]\n"
            "]");
}

// Walks a string across the widths at which one more level of the layout has to break; at these
// shallow indents a line of 60 columns stays and one of 61 breaks.
TEST(NativeCodec, FitBoundaries) {
  // n is the length of the string alone; brackets, names and quotes come on top.
  auto para = [](std::size_t n) {
    return body(json_blocks(R"([{"t":"Para","c":[{"t":"Str","c":")" + std::string(n, 'x') + R"("}]}])"));
  };
  const std::string q = "\"";
  // 14 columns before the text, 41 of text and 5 after it make 60, so everything stays on one
  // line.
  EXPECT_EQ(para(41), "[ Para [ Str " + q + std::string(41, 'x') + q + " ] ]");
  // One more column makes 61. The outer list gives way first, and its closing bracket moves to the
  // next line.
  EXPECT_EQ(para(42), "[ Para [ Str " + q + std::string(42, 'x') + q + " ]\n]");
  // The first line is now 14 + 43 + 3 = 60 columns, the last length at which Para and its list
  // share it.
  EXPECT_EQ(para(43), "[ Para [ Str " + q + std::string(43, 'x') + q + " ]\n]");
  // With 61 columns Para's argument moves to the next line, indented by four.
  EXPECT_EQ(para(44), "[ Para\n    [ Str " + q + std::string(44, 'x') + q + " ]\n]");
  // Even Str and its string part here. The string itself is not broken, so its line runs past the
  // limit.
  EXPECT_EQ(para(200), "[ Para\n    [ Str\n        " + q + std::string(200, 'x') + q + "\n    ]\n]");
  // The body list on one line while all of its blocks fit together, else one block a line.
  auto rules = [](std::size_t n) {
    std::string blocks = "[";
    for (std::size_t i = 0; i < n; ++i) blocks += i ? R"(,{"t":"HorizontalRule"})" : R"({"t":"HorizontalRule"})";
    return body(json_blocks(blocks + "]"));
  };
  // Three rules take 52 columns. Four would take 69, so each of them gets its own line, with no
  // filling of lines in between.
  EXPECT_EQ(rules(3), "[ HorizontalRule , HorizontalRule , HorizontalRule ]");
  EXPECT_EQ(rules(4), "[ HorizontalRule\n, HorizontalRule\n, HorizontalRule\n, HorizontalRule\n]");
  std::string many = "[ HorizontalRule";
  for (int i = 1; i < 50; ++i) many += "\n, HorizontalRule";
  EXPECT_EQ(rules(50), many + "\n]");
}

// Pins the nesting of a full table. Arguments stand two columns right of the constructor's name,
// wherever that is: Table at column 2 puts them at 4, and TableHead, behind its parenthesis at 5,
// puts them at 7. A part that fits, such as the empty TableFoot, stays on one line inside its
// parentheses.
TEST(NativeCodec, TableLayout) {
  Document d = json_blocks(
      R"([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],)"
      R"([{"t":"AlignLeft"},{"t":"ColWidth","c":0.5}]],[["",[],[]],[[["",[],[]],[[["",[],[]],)"
      R"({"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]]]]]],[[["",[],[]],0,[],)"
      R"([[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"1"}]}]]]]]]],)"
      R"([["",[],[]],[]]]}])");
  EXPECT_EQ(body(d),
            "[ Table\n"
            "    ( \"\" , [] , [] )\n"
            "    (Caption Nothing [])\n"
            "    [ ( AlignDefault , ColWidthDefault )\n"
            "    , ( AlignLeft , ColWidth 0.5 )\n"
            "    ]\n"
            "    (TableHead\n"
            "       ( \"\" , [] , [] )\n"
            "       [ Row\n"
            "           ( \"\" , [] , [] )\n"
            "           [ Cell\n"
            "               ( \"\" , [] , [] )\n"
            "               AlignDefault\n"
            "               (RowSpan 1)\n"
            "               (ColSpan 1)\n"
            "               [ Plain [ Str \"a\" ] ]\n"
            "           ]\n"
            "       ])\n"
            "    [ TableBody\n"
            "        ( \"\" , [] , [] )\n"
            "        (RowHeadColumns 0)\n"
            "        []\n"
            "        [ Row\n"
            "            ( \"\" , [] , [] )\n"
            "            [ Cell\n"
            "                ( \"\" , [] , [] )\n"
            "                AlignDefault\n"
            "                (RowSpan 1)\n"
            "                (ColSpan 1)\n"
            "                [ Plain [ Str \"1\" ] ]\n"
            "            ]\n"
            "        ]\n"
            "    ]\n"
            "    (TableFoot ( \"\" , [] , [] ) [])\n"
            "]");
}

// Each case runs both ways: the writer's literal is compared with the table, then read back to the
// original text.
TEST(NativeCodec, StringLiterals) {
  using brenk_writers::native::literal;
  // An escape must not swallow what follows it. "\233" before the digit 1 needs "\&", or it would
  // read as 2331, and "\SO" before H needs it, or it would read as "\SOH". Before I, or before a
  // space as in "\8364 5", no separator is written.
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xc3\xa9", R"("caf\233")"},
      {"\xc3\xa9" "1", R"("\233\&1")"},
      {"\x0eH", R"("\SO\&H")"},
      {"\x0eI", R"("\SOI")"},
      {"\xe2\x82\xac 5", R"("\8364 5")"},
      {"\xf0\x9f\x98\x80", R"("\128512")"},
      {"\x7f", R"("\DEL")"},
      {std::string("a\0b", 3), R"("a\NULb")"},
      {"", R"("")"},
      {"\"\\\n\t", R"("\"\\\n\t")"},
      {"\x01" "1\x07\x0b\x1f", R"("\SOH1\a\v\US")"},
      {"\xc3\xa9\xc3\xa9", R"("\233\233")"},
  };
  for (const auto& [text, lit] : cases) {
    EXPECT_EQ(literal(text), lit);
    // A bare list of inlines is read as one Plain block, which is why the text is looked up
    // through Plain below.
    Document d = read("[Str " + lit + "]");
    // U+0000 stands for nothing in a document: the reader reads it as U+FFFD.
    std::string want = text == std::string("a\0b", 3) ? std::string("a\xEF\xBF\xBD" "b") : text;
    EXPECT_EQ(d.blocks[0].as<Plain>().content[0].as<Str>().text, want) << lit;
  }
}

TEST(NativeCodec, ColumnWidthNumbers) {
  using brenk_writers::native::show_double;
  // Plain notation runs from 0.1 up to but not including 10^7; outside that range the number gets
  // one digit before the point and an exponent, so 0.05 gives "5.0e-2" and 12345678 gives
  // "1.2345678e7". Finite numbers keep a digit after the point, so 1 gives "1.0", and negative
  // zero keeps its sign.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},         {0.25, "0.25"},        {1, "1.0"},           {100, "100.0"},
      {12.5, "12.5"},       {123456, "123456.0"},  {1234567, "1234567.0"}, {12345678, "1.2345678e7"},
      {0.1, "0.1"},         {0.05, "5.0e-2"},      {0.0015, "1.5e-3"},   {1e7, "1.0e7"},
      {2.0 / 3, "0.6666666666666666"},             {0, "0.0"},           {-0.0, "-0.0"},
      {-0.5, "-0.5"},       {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(show_double(x), text) << x;
}

TEST(NativeCodec, CorpusRoundTrips) {
  // The file is itself the expected output of to_json(), so it must stay in exactly the form that
  // function prints; reformatting it breaks the test even if its content is unchanged.
  const std::string text = corpus();
  Document doc = from_json(text);
  // json -> native -> json, through both shapes.
  EXPECT_EQ(to_json(read(standalone(doc))), text);
  // The body form carries no metadata, so what is read back can only equal the document with its
  // metadata cleared.
  Document no_meta = doc;
  no_meta.meta.clear();
  EXPECT_EQ(read(body(doc)), no_meta);
  // native -> native
  EXPECT_EQ(standalone(read(standalone(doc))), standalone(doc));
  // Writing what was read must give the same text again, in this form as in the standalone one.
  EXPECT_EQ(body(read(body(doc))), body(doc));
}

// NaN is not equal to itself, so the two documents cannot be compared as a whole. The widths are
// checked one by one, and the text written again stands in for the full comparison.
TEST(NativeCodec, WidthsThatAreNotFiniteRoundTrip) {
  Document d;
  Table t;
  // -0.5 is finite but shares the leading minus sign with -Infinity, which the reader has to tell
  // apart.
  for (double w : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), -0.5})
    t.col_specs.push_back(ColSpec{Alignment::AlignLeft, ColWidth{w}});
  d.blocks.push_back(TableBlock{std::move(t)});
  std::string text = body(d);
  EXPECT_NE(text.find("ColWidth NaN"), std::string::npos);
  // The sign is written directly before the word, without parentheses.
  EXPECT_NE(text.find("ColWidth -Infinity"), std::string::npos);
  Document back = read(text);
  const auto& specs = back.blocks[0].as<TableBlock>().table->col_specs;
  EXPECT_TRUE(std::isnan(*specs[0].width.width));
  EXPECT_EQ(*specs[1].width.width, std::numeric_limits<double>::infinity());
  EXPECT_EQ(*specs[2].width.width, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(*specs[3].width.width, -0.5);
  EXPECT_EQ(body(back), text);
}

TEST(NativeCodec, ReaderAcceptsLooserForms) {
  EXPECT_EQ(read("[]"), Document{});
  // U+3000, the ideographic space, counts as white space like the ASCII blanks.
  EXPECT_EQ(read(" \xe3\x80\x80[ ]\n"), Document{});
  // A lone inline, or a list of them, becomes the content of a single Plain block.
  EXPECT_EQ(read(R"(Str "x")"), json_blocks(R"([{"t":"Plain","c":[{"t":"Str","c":"x"}]}])"));
  EXPECT_EQ(read(R"([Str "x",Space])"),
            json_blocks(R"([{"t":"Plain","c":[{"t":"Str","c":"x"},{"t":"Space"}]}])"));
  EXPECT_EQ(read(R"(Header 1 ("",[],[]) [])"), read(R"(Header (1) ("",[],[]) [])"));
  // Negative levels pass: the reader checks that the number is an integer, not that it makes sense
  // as a heading level.
  EXPECT_EQ(read(R"(Header (-2) ("",[],[]) [])").blocks[0].as<Header>().level, -2);
  EXPECT_EQ(read(R"(Roruzu Meta {unMeta = fromList []} [])"),
            read(R"(Roruzu (Meta {unMeta = (fromList [])}) [])"));
  // A repeated key is not an error; the later entry wins, so "a" ends up as the boolean.
  Document twice = read(R"(Roruzu Meta {unMeta = fromList [("a", MetaString "1"), ("a", MetaBool True)]} [])");
  EXPECT_TRUE(*twice.meta.at("a").boolean_value());
  // Citation fields may come in any order, and those left out take the values spelled out in the
  // second form.
  EXPECT_EQ(read(R"(Cite [Citation {citationId = "doe"}] [])"),
            read(R"(Cite [Citation {citationHash = 0, citationNoteNum = 0, citationMode = NormalCitation,)"
                 R"( citationSuffix = [], citationPrefix = [], citationId = "doe"}] [])"));
  // A width may be written as an integer or in parentheses; 1 reads as 1.0.
  EXPECT_EQ(read(R"(Table ("",[],[]) (Caption Nothing []) [(AlignLeft, ColWidth 1), (AlignLeft, ColWidth (0.25))])"
                 R"( (TableHead ("",[],[]) []) [] (TableFoot ("",[],[]) []))"),
            json_blocks(R"([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":1.0}],)"
                        R"([{"t":"AlignLeft"},{"t":"ColWidth","c":0.25}]],[["",[],[]],[]],[],[["",[],[]],[]]]}])"));
  // Decimal 65, hex 41 and octal 101 are all "A", and "\&" stands for nothing. A control escape
  // takes 64 off the character's code: "\^[" is 27, "\^a" is 97 - 64 = 33, an exclamation mark,
  // and "\^@" is 0, which turns into U+FFFD. "\SOH" is read as the longest name, while "\SO\&H" is
  // two characters.
  EXPECT_EQ(read(R"(Str "\1234\&5\65\x41\o101\^@\^[\^a\SO\&H\SOH\DEL")").blocks[0].as<Plain>().content[0].as<Str>().text,
            "\xd3\x92" "5AAA" "\xEF\xBF\xBD" "\x1b!\x0eH\x01\x7f");
  // A backslash, white space and another backslash form a gap that adds nothing to the string, so
  // a literal can run over several lines.
  EXPECT_EQ(read("Str \"a\\\n   \\b\"").blocks[0].as<Plain>().content[0].as<Str>().text, "ab");
  // 1114111 is 0x10FFFF, the last code point; ReaderFaults has the number after it.
  EXPECT_EQ(read(R"(Str "\1114111")").blocks[0].as<Plain>().content[0].as<Str>().text, "\xf4\x8f\xbf\xbf");
}

// Pins the wording as well as the fact of each failure, so a changed message in the lexer or the
// reader shows up here.
TEST(NativeCodec, ReaderFaults) {
  // The first element settles what a list holds: after Para, Str is an unknown block, and after
  // Str, Para is an unknown inline. Integers are signed 64-bit, and the two long ones lie one step
  // outside either end. Character codes fail in two ways: 4294967296 is 2^32 and out of range for
  // the number itself, whereas 1114112 lies past the last code point and 55296 is a surrogate.
  // Tokens quoted in messages appear in debug form, with invisible characters escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"", "input is not a recognized native document"},
      {"  \n", "input is not a recognized native document"},
      {"(Para [])", "input is not a recognized native document"},
      {"Foo", "input is not a recognized native document"},
      {"\"x\"", "input is not a recognized native document"},
      {"[", "unrecognized list element"},
      {"[[]]", "unrecognized list element"},
      {"[Foo]", "unrecognized list element"},
      {"Para [] Para []", "unexpected trailing input"},
      {"[Para [], Str \"x\"]", "unknown block 'Str'"},
      {"[Str \"x\", Para []]", "unknown inline 'Para'"},
      {"[Plain [Str \"a\",]]", "expected a constructor, found RBracket"},
      {"[Plain [Str \"a\" Space]]", "expected ',' or ']', found Ident(\"Space\")"},
      {"[Plain [Str \"a\"", "unexpected end of input"},
      {"Para", "unexpected end of input"},
      {"Header 1.5 (\"\",[],[]) []", "invalid integer '1.5': invalid digit found in string"},
      {"Header 1e2 (\"\",[],[]) []", "invalid integer '1e2': invalid digit found in string"},
      {"Header 9223372036854775808 (\"\",[],[]) []", "invalid integer '9223372036854775808': number too large to fit in target type"},
      {"Header (-9223372036854775809) (\"\",[],[]) []", "invalid integer '-9223372036854775809': number too small to fit in target type"},
      {"Header x (\"\",[],[]) []", "expected an integer, found Ident(\"x\")"},
      {"Header (1 (\"\",[],[]) []", "expected RParen, found LParen"},
      {"RawBlock \"html\" \"x\"", "expected 'Format', found Str(\"html\")"},
      {"Str x", "expected a string, found Ident(\"x\")"},
      {"Roruzu Meta {unMeta = fromList [(\"a\", MetaBool Yes)]} []", "expected a boolean, found 'Yes'"},
      {"Roruzu Meta {unMeta = fromList [(\"a\", MetaFoo)]} []", "unknown metadata value 'MetaFoo'"},
      {"Roruzu Meta {unMeta = [] } []", "expected 'fromList', found LBracket"},
      {"Roruzu Meta unMeta", "expected LBrace, found Ident(\"unMeta\")"},
      {"Cite [Citation {}] []", "expected a constructor, found RBrace"},
      {"Cite [Citation {citationX = 1}] []", "unknown citation field 'citationX'"},
      {"Cite [Citation {citationMode = Loud}] []", "unknown citation mode 'Loud'"},
      {"Cite [Citation {citationId = \"a\" citationHash = 1}] []", "expected ',' or '}', found Ident(\"citationHash\")"},
      {"Quoted (SingleQuote) []", "expected a constructor, found LParen"},
      {"Quoted Single []", "unknown quote type 'Single'"},
      {"Math Inline \"x\"", "unknown math type 'Inline'"},
      {"OrderedList (1, Arabic, Period) []", "unknown list number style 'Arabic'"},
      {"OrderedList (1, Decimal, Dot) []", "unknown list number delimiter 'Dot'"},
      {"Table (\"\",[],[]) (Caption Nothing []) [(AlignUp, ColWidthDefault)] (TableHead (\"\",[],[]) []) [] (TableFoot (\"\",[],[]) [])", "unknown alignment 'AlignUp'"},
      {"Table (\"\",[],[]) (Caption Nothing []) [(AlignLeft, ColWidthWide)] (TableHead (\"\",[],[]) []) [] (TableFoot (\"\",[],[]) [])", "unknown column width 'ColWidthWide'"},
      {"Table (\"\",[],[]) (Caption Nothing []) [(AlignLeft, ColWidth \"1\")] (TableHead (\"\",[],[]) []) [] (TableFoot (\"\",[],[]) [])", "expected a number, found Str(\"1\")"},
      {"Table (\"\",[],[]) (Caption Nothing []) [(AlignLeft, ColWidth 1e)] (TableHead (\"\",[],[]) []) [] (TableFoot (\"\",[],[]) [])", "invalid number '1e': invalid float literal"},
      {"Table (\"\",[],[]) (Caption (Just) []) [] (TableHead (\"\",[],[]) []) [] (TableFoot (\"\",[],[]) [])", "expected LBracket, found RParen"},
      {"Table (\"\",[],[]) (Caption Maybe []) [] (TableHead (\"\",[],[]) []) [] (TableFoot (\"\",[],[]) [])", "expected 'Just', found Ident(\"Maybe\")"},
      {"Str \"\\q\"", "unknown string escape '\\q'"},
      {"Str \"\\Q\"", "unknown control-code escape"},
      {"Str \"\\1114112\"", "invalid character code 1114112"},
      {"Str \"\\55296\"", "invalid character code 55296"},
      {"Str \"\\^1\"", "invalid control escape"},
      {"Str \"\\4294967296\"", "character code out of range"},
      {"Str \"\\x\"", "empty numeric escape"},
      {"Str \"\\o8\"", "empty numeric escape"},
      {"Str \"a\\\n x\\b\"", "unterminated string gap"},
      {"Str \"abc", "unterminated string literal"},
      {"Str \"abc\\", "dangling escape at end of string"},
      {"Str \"abc\\^", "dangling control escape"},
      {"- 5", "expected a digit"},
      {"--", "expected a digit"},
      {"+1", "unexpected character '+'"},
      {"Str \"a\" ;", "unexpected character ';'"},
      {"[Str \"\xe2\x80\x8b\", Str \"\\t\\n\\\"\\\\\\0\" Str]", "expected ',' or ']', found Ident(\"Str\")"},
      {"Str 5", "expected a string, found Num(\"5\")"},
      {"Str \"\\8203\\&\\769x\\0\\t\\\"\" x", "unexpected trailing input"},
      {"Para [Str \"\\8203\\769\\0\\t\\\"\\\\\" Space]", "expected ',' or ']', found Ident(\"Space\")"},
      {"[Para [Str \"a\"] Str \"\\8203\\769\\0\\t\\\"\\\\'\"]", "expected ',' or ']', found Ident(\"Str\")"},
      {"Para [Space, \"\\8203\\769\\0\\t\\\"\\\\'\"]", "expected a constructor, found Str(\"\\u{200b}\\u{301}\\0\\t\\\"\\\\'\")"},
  };
  // The "parse error: " prefix is part of every message, so the table leaves it out.
  for (const auto& [input, message] : cases) EXPECT_EQ(error_of(input), "parse error: " + message) << input;
}

TEST(NativeCodec, LexerTokens) {
  using brenk_readers::native::debug_form;
  using brenk_readers::native::tokenize;
  std::string seen;
  // A minus sign belongs to its number. "1." and "1e" come out as single numbers here; it is the
  // reader that rejects "1e" later. "1x" splits into a number and an identifier, and identifiers
  // may hold an apostrophe or letters outside ASCII.
  for (const auto& t : tokenize("-5 0.25 1e-3 1. 1e x'1 _a \xc3\xa9lan 1x ( ) [ ] { } , =")) {
    seen += debug_form(t);
    seen += ' ';
  }
  EXPECT_EQ(seen,
            "Num(\"-5\") Num(\"0.25\") Num(\"1e-3\") Num(\"1.\") Num(\"1e\") Ident(\"x'1\") Ident(\"_a\") "
            "Ident(\"\xc3\xa9lan\") Num(\"1\") Ident(\"x\") LParen RParen LBracket RBracket LBrace RBrace "
            "Comma Equals ");
  // White space alone gives no tokens, not an empty or end token.
  EXPECT_TRUE(tokenize(" \t\xe3\x80\x80\n").empty());
}

// Depth 2 gives "[BlockQuote [BlockQuote []]]". The innermost empty list does not count towards
// the bound, so 10000 is still accepted.
std::string nested_native(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "[BlockQuote ";
  s += "[]";
  for (std::size_t i = 0; i < depth; ++i) s += "]";
  return s;
}

TEST(NativeCodec, ReaderNestingBound) {
  // The deepest tree allowed must be both built and destroyed without running out of stack.
  Document ok = read(nested_native(10000));
  EXPECT_EQ(error_of(nested_native(10001)), "parse error: nesting deeper than 10000 levels");
  // Far beyond the bound the answer must be the same error, so the reader has to stop at the
  // limit, not recurse to the end of the input.
  EXPECT_EQ(error_of(nested_native(200000)), "parse error: nesting deeper than 10000 levels");
  // (up to a quarter of the bound, so that a second look one size up stays within it)
  EXPECT_TRUE(growth::scales(nested_native, [](const std::string& text) { read(text); }, 625));
  // 200000 / 16 is 12500, already above the bound, so inputs of this depth take the failing path,
  // whose cost must stay in proportion as well.
  EXPECT_TRUE(growth::scales(nested_native, [](const std::string& text) { error_of(text); }, 200000 / 16));
}

// Each level of quotes indents the ones inside it further, so the output for a deep tree is mostly
// leading blanks.
TEST(NativeCodec, DeepTreesWriteOrFailCleanly) {
  // Moderate depth writes in full; extreme depth hits the output budget instead of growing
  // the output with the square of the depth.
  auto nest = [](std::size_t depth) {
    // Built from the inside out in a loop. Each level moves the tree so far into a new quote, so
    // nothing is copied and the builder itself does not recurse. Depth 0 leaves an empty document.
    Blocks b;
    for (std::size_t i = 0; i < depth; ++i) {
      Blocks outer;
      outer.push_back(BlockQuote{std::move(b)});
      b = std::move(outer);
    }
    Document d;
    d.blocks = std::move(b);
    return d;
  };
  Document d = nest(150);
  std::string text = body(d);
  // 150 levels lie within the budget, and the text must be complete enough to read back to an
  // equal tree.
  EXPECT_EQ(read(text), d);
  Document deep = nest(100000);
  // Passes only if the call throws an error of kind OutputTooLarge. A normal return reaches
  // ADD_FAILURE, and an exception of another type escapes and fails the test.
  auto too_large = [](auto&& render) {
    try {
      render();
      ADD_FAILURE() << "expected the output budget error";
    } catch (const brenk_base::Error& e) {
      EXPECT_EQ(e.kind(), brenk_base::ErrorKind::OutputTooLarge);
    }
  };
  too_large([&] { body(deep); });
  too_large([&] { standalone(deep); });
  // The budget grows with the document, and the render stops where it is spent.
  EXPECT_TRUE(growth::scales(nest, [&](const Document& doc) { too_large([&] { body(doc); }); }, 6250));
  // too_large() reports any depth that is written in full, so each depth tried here must already
  // be over the budget.
  EXPECT_TRUE(growth::scales(nest, [&](const Document& doc) { too_large([&] { standalone(doc); }); }, 6250));
}

// A list of inlines kept as spans of one string lays out exactly as the list of the Text and
// Pair Docs it stands for, at every column (nested in quotes) and for words around the widths.
TEST(NativeCodec, InlineListsLayOutAsTheirDocs) {
  using brenk_writers::native::Doc;
  using brenk_writers::native::print;
  // The 40, 57 and 70 letter words lie near or beyond the width at which a line breaks once "Str"
  // and quotes are added. The last two change length when written, since the quote gains a
  // backslash and the accented letter becomes a numeric escape; widths must come from the literal,
  // not from the source text.
  const std::vector<std::string> words = {"a", "word", std::string(9, 'n'), std::string(24, 'm'),
                                          std::string(40, 'l'), std::string(57, 'k'), std::string(70, 'w'),
                                          "q\"uote", "caf\u00e9"};
  // Every extra quote moves the inner list further right, so the same list meets the line limit at
  // a different point.
  for (std::size_t depth = 0; depth < 12; ++depth) {
    for (std::size_t count = 0; count < 8; ++count) {
      for (std::size_t first = 0; first < words.size(); ++first) {
        // flat, items and docs describe the compact form; each collects the same inlines as
        // ordinary Docs. Every pass of the loop below must add the same thing to both.
        std::string flat;
        std::vector<Doc::Item> items;
        std::vector<Doc> docs;
        std::vector<Doc> each;
        for (std::size_t k = 0; k < count; ++k) {
          Doc::Item& item = items.emplace_back();
          // Taken before the text is appended, so it is the offset at which this item's span
          // starts.
          item.begin = flat.size();
          std::string one;
          if (k % 2 == 1) {
            // Odd places hold the separators, so item 1 is Space, item 3 SoftBreak and item 5
            // Space again.
            one = k % 4 == 1 ? "Space" : "SoftBreak";
            each.push_back(Doc::text(one));
          } else if (k == 4) {
            // An inline of its own Doc among the words.
            item.doc = static_cast<std::uint32_t>(docs.size());
            docs.push_back(Doc::cons("Emph", [] {
              std::vector<Doc> v;
              v.push_back(Doc::list({}));
              return v;
            }()));
            // The same Emph is built a second time for the ordinary list, as each side keeps its
            // own.
            each.push_back(Doc::cons("Emph", [] {
              std::vector<Doc> v;
              v.push_back(Doc::list({}));
              return v;
            }()));
            // This item has no text in flat, so its span is empty, and continue skips the append
            // that would add some.
            item.size = 0;
            continue;
          } else {
            // Words fall on places 0, 2 and 6, wrapping round the table: starting from word 7 a
            // full list uses words 7, 0 and 4.
            one = "Str " + brenk_writers::native::literal(words[(first + k) % words.size()]);
            // 3 is the length of "Str", the point where the pair may split between name and
            // string. It must match the 3 passed to Doc::pair(), or the two sides would break
            // differently.
            item.head_size = 3;
            each.push_back(Doc::pair(one, 3));
          }
          flat += one;
          // The size is that of the finished literal, escapes and quotes included.
          item.size = one.size();
        }
        Doc kept = Doc::inlines(std::move(flat), std::move(items), std::move(docs));
        Doc listed = Doc::list(std::move(each));
        // Width and depth are compared before the Docs are moved into nest() below. If they
        // differed, fitting decisions further out could differ too.
        EXPECT_EQ(kept.width(), listed.width());
        EXPECT_EQ(kept.depth(), listed.depth());
        // Puts the list into a Para and then into depth quotes, each holding a one-element list.
        // The argument is taken by value and moved along, so either form passes through the same
        // wrapping.
        auto nest = [depth](Doc inner) {
          std::vector<Doc> args;
          args.push_back(std::move(inner));
          Doc d = Doc::cons("Para", std::move(args));
          for (std::size_t level = 0; level < depth; ++level) {
            std::vector<Doc> one;
            one.push_back(std::move(d));
            std::vector<Doc> quote;
            quote.push_back(Doc::list(std::move(one)));
            d = Doc::cons("BlockQuote", std::move(quote));
          }
          return d;
        };
        // The printed texts must agree in full, line breaks and indentation included; the message
        // gives the three loop values needed to rebuild the case.
        EXPECT_EQ(print(nest(std::move(kept))), print(nest(std::move(listed))))
            << "depth " << depth << ", " << count << " items from word " << first;
      }
    }
  }
}

}  // namespace

}  // namespace test_native_codec
