// The JSON form of the document tree: writer output, reader faults with their offsets, and
// depth. End-to-end cases through convert live in tests/python/test_json.py.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ast/codec/de.hpp"
#include "ast/codec/ser.hpp"
#include "base/error.hpp"
#include "growth.hpp"

namespace test_json_codec {

namespace {

using namespace brenk_ast::ast;
using brenk_ast::codec::from_json;
using brenk_ast::codec::to_json;

// Binary mode keeps line ends as they are on disk, which a byte-for-byte comparison needs. A file
// that cannot be opened yields an empty string, not an error, so the corpus test checks for that
// first.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The source directory is a macro set by the build, so the test finds its data from any working
// directory.
std::string corpus() {
  return read_file(std::filesystem::path(ZUREZOR_SOURCE_DIR) / "tests" / "data" / "corpus.json");
}

// Shows how the writer spells a width: the number is put into the only column of a table, the
// document is written, and the text between the ColWidth key and the next closing brace is cut
// out. This works because a number holds no brace.
std::string width_text(double w) {
  std::string out;
  Document d;
  Table t;
  t.col_specs.push_back(ColSpec{Alignment::AlignDefault, ColWidth{w}});
  d.blocks.push_back(TableBlock{std::move(t)});
  std::string s = to_json(d);
  const std::string key = "\"ColWidth\",\"c\":";
  auto a = s.find(key) + key.size();
  return s.substr(a, s.find('}', a) - a);
}

// Hands back the message so that faults can be compared as text. Input that is accepted gives a
// text no real message has, which makes the comparison fail with a readable reason.
std::string error_of(std::string_view text) {
  try {
    from_json(text);
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.kind(), brenk_base::ErrorKind::Json);
    return e.message();
  }
  return "(no error)";
}

TEST(JsonCodec, CorpusRoundTripsByteForByte) {
  std::string text = corpus();
  ASSERT_FALSE(text.empty());
  Document doc = from_json(text);
  // Equal bytes show that the writer loses nothing the file holds; the second check compares
  // trees, which also covers what the text form might hide.
  EXPECT_EQ(to_json(doc), text);
  EXPECT_EQ(from_json(to_json(doc)), doc);
}

TEST(JsonCodec, EmptyDocument) {
  EXPECT_EQ(to_json(Document{}), R"({"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[]})");
  // The default version comes from the document itself, so clearing its numbers must give an empty
  // list and not bring the default back.
  Document empty_version;
  empty_version.api_version.numbers.clear();
  EXPECT_EQ(to_json(empty_version), R"({"roruzu-api-version":[],"meta":{},"blocks":[]})");
}

TEST(JsonCodec, WriterShapes) {
  Document d;
  // The keys go in as b, A, a and are expected as A, a, b: byte order, with capitals first,
  // whatever the order of insertion.
  d.meta["b"] = MetaValue::boolean(true);
  d.meta["A"] = MetaValue::string("x");
  d.meta["a"] = MetaValue(Inlines{Str{"Hi"}});
  OrderedList ol;
  ol.list_attrs.start = -3;
  d.blocks.push_back(std::move(ol));
  Para p;
  p.content.push_back(Quoted{QuoteType::DoubleQuote, {}});
  p.content.push_back(Math{MathType::DisplayMath, "x^2"});
  Cite c;
  // Just the id is set, so the expected text also pins the defaults of the other fields: empty
  // lists, NormalCitation and two zeros.
  c.citations().push_back(Citation{.id = "doe"});
  p.content.push_back(std::move(c));
  d.blocks.push_back(std::move(p));
  EXPECT_EQ(to_json(d),
            R"({"roruzu-api-version":[1,23,1,2],"meta":{"A":{"t":"MetaString","c":"x"},)"
            R"("a":{"t":"MetaInlines","c":[{"t":"Str","c":"Hi"}]},"b":{"t":"MetaBool","c":true}},)"
            R"("blocks":[{"t":"OrderedList","c":[[-3,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[]]},)"
            R"({"t":"Para","c":[{"t":"Quoted","c":[{"t":"DoubleQuote"},[]]},)"
            R"({"t":"Math","c":[{"t":"DisplayMath"},"x^2"]},{"t":"Cite","c":[[{"citationId":"doe",)"
            R"("citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},)"
            R"("citationNoteNum":0,"citationHash":0}],[]]}]}]})");
}

TEST(JsonCodec, StringEscapes) {
  std::string out;
  brenk_ast::codec::ser::write_string("a\"b\\c\n\x01\x7f/\xc3\xa9\x1b\b\f\r\t", out);
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001\x7f/\xc3\xa9\\u001b\\b\\f\\r\\t\"");
}

// Strings are copied sixteen bytes at a time until a byte needs escaping: every length around
// those blocks, with the byte to escape (and its neighbours that do not need it) at each place,
// against escaping one byte at a time.
TEST(JsonCodec, StringEscapesAtEveryPlaceOfEveryLength) {
  // A plain reference for the escaping. It works on unsigned char, since a byte such as 0xC3 would
  // be negative in a signed char and would pass for a control byte below 0x20.
  auto model = [](std::string_view s) {
    std::string o = "\"";
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') o += {'\\', static_cast<char>(c)};
      else if (c == '\b') o += "\\b";
      else if (c == '\t') o += "\\t";
      else if (c == '\n') o += "\\n";
      else if (c == '\f') o += "\\f";
      else if (c == '\r') o += "\\r";
      else if (c < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        o += "\\u00";
        // The upper four bits give the first hex digit and the lower four the second: 0x1f is
        // written as 1f.
        o += kHex[c >> 4];
        o += kHex[c & 15];
      } else {
        o += static_cast<char>(c);
      }
    }
    return o + "\"";
  };
  // The length is given because the list holds a NUL in its middle. It mixes bytes that need
  // escaping with neighbours that do not, such as 0x20 next to 0x1f.
  const std::string specials = std::string("\"\\\x1f\x20\x7f\x80\xff\x00\x01\n/\xc3", 12);
  int escaped = 0;
  for (std::size_t n = 0; n <= 70; ++n) {
    // The empty string has no place to change, but it must still be tried, so the loop is made to
    // run at least once.
    for (std::size_t at = 0; at < std::max<std::size_t>(n, 1); ++at) {
      for (char c : specials) {
        std::string s(n, 'a');
        if (n) s[at] = c;
        // A second quote 17 bytes further on falls into a later block and at a shifted place in
        // it, which checks that block copying starts again properly after an escape.
        if (n > 20 && at + 17 < n) s[at + 17] = '"';
        std::string out = "pre";
        // The text already in the buffer shows that the writer appends and does not start over.
        brenk_ast::codec::ser::write_string(s, out);
        ASSERT_EQ(out, "pre" + model(s)) << n << " " << at << " " << int(static_cast<unsigned char>(c));
        // Without escapes the result is 5 bytes longer than the input, 3 for the prefix and 2 for
        // the quotes; anything beyond that means an escape was written.
        escaped += out.size() > s.size() + 5;
      }
    }
  }
  // Guards against a loop that passes without having reached the escaping at all.
  EXPECT_GT(escaped, 10000);
}

// The writer sizes its buffer ahead in steps and cuts it at the end: whatever the buffer held
// before stays, and long outputs come out whole across every step and reallocation.
TEST(JsonCodec, LongOutputsAppendAfterWhatTheBufferHeld) {
  Document d;
  std::string blocks;
  for (int i = 0; i < 6000; ++i) {
    Para p;
    p.content.push_back(Str{"w" + std::to_string(i)});
    p.content.push_back(Space{});
    p.content.push_back(Str{"a\"b"});
    p.content.push_back(SoftBreak{});
    // The filler grows from 0 to 39 letters and starts again, so node boundaries fall at changing
    // places in the buffer.
    p.content.push_back(Emph{Inlines{Str{std::string(static_cast<std::size_t>(i % 40), 'x')}}});
    d.blocks.push_back(std::move(p));
    blocks += std::string(i ? "," : "") + R"({"t":"Para","c":[{"t":"Str","c":"w)" +
              std::to_string(i) + R"("},{"t":"Space"},{"t":"Str","c":"a\"b"},{"t":"SoftBreak"},)" +
              R"({"t":"Emph","c":[{"t":"Str","c":")" + std::string(static_cast<std::size_t>(i % 40), 'x') +
              R"("}]}]})";
  }
  const std::string body = R"({"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[)" + blocks + "]}";
  EXPECT_EQ(to_json(d), body);
  // The rooms are nothing, just the three bytes already there, a middling amount, exactly the
  // final size, and far more than needed. The result must not depend on how often the buffer had
  // to grow.
  for (std::size_t room : {std::size_t{0}, std::size_t{3}, std::size_t{17000}, body.size() + 3,
                           std::size_t{4} << 20}) {
    SCOPED_TRACE(room);
    std::string out = "pre";
    out.reserve(room);
    brenk_ast::codec::ser::write_document(d, out);
    // A size that is too large would mean that room made ahead was not cut off at the end.
    EXPECT_EQ(out.size(), body.size() + 3);
    EXPECT_TRUE(out == "pre" + body);
    // Writing goes on right behind the document, which works if the first call left the size at
    // the true end of its text.
    brenk_ast::codec::ser::write_inline(Str{"z"}, out);
    EXPECT_TRUE(out == "pre" + body + R"({"t":"Str","c":"z"})");
  }
  // One string far longer than a step, with escapes throughout.
  std::string text;
  std::string escaped = "\"";
  for (int i = 0; i < 100000; ++i) {
    // The literal is split because c is a hex digit and would otherwise join the \x01 before it.
    // The seven characters repeat in turn.
    const char c = "ab\n\"\\\x01" "c"[i % 7];
    text.push_back(c);
    escaped += c == '\n' ? "\\n" : c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == 1 ? "\\u0001" : std::string(1, c);
  }
  escaped += '"';
  std::string out = "[";
  brenk_ast::codec::ser::write_string(text, out);
  EXPECT_TRUE(out == "[" + escaped);
}

// Words, spaces and soft breaks are written in runs while the room made lasts; any other node,
// a word of sixteen bytes or more, or one with a byte to escape ends the run. Lists of every mix,
// each word with a byte to escape at each place, written into buffers whose room runs out at
// every point of the list, against the same list written one node at a time.
TEST(JsonCodec, InlineRunsMatchNodeByNodeWriting) {
  // Escaping goes through write_string, which the tests above compare with a reference of their
  // own, so here the run writing alone is in question.
  auto escaped_text = [](std::string_view s) {
    std::string o;
    brenk_ast::codec::ser::write_string(s, o);
    return o;
  };
  // Handles the kinds the pool below holds; the last line takes whatever is left to be an Emph
  // holding one Str, and std::get throws if it is not.
  auto node = [&](const Inline& i) -> std::string {
    if (const Str* s = std::get_if<Str>(&i.v)) return R"({"t":"Str","c":)" + escaped_text(s->text.view()) + "}";
    if (std::holds_alternative<Space>(i.v)) return R"({"t":"Space"})";
    if (std::holds_alternative<SoftBreak>(i.v)) return R"({"t":"SoftBreak"})";
    if (std::holds_alternative<LineBreak>(i.v)) return R"({"t":"LineBreak"})";
    const Emph& e = std::get<Emph>(i.v);
    return R"({"t":"Emph","c":[{"t":"Str","c":)" + escaped_text(std::get<Str>(e.content[0].v).text.view()) + "}]}";
  };
  // Five of these bytes need escaping and two, 0x7f and 0xc3, do not. The length is given because
  // of the NUL among them.
  const std::string specials = std::string("\"\\\x1f\x00\n\x7f\xc3", 7);
  std::vector<Inline> pool;
  // Lengths from 0 to 24 lie on both sides of the sixteen bytes at which a word no longer joins a
  // run.
  for (std::size_t n = 0; n <= 24; ++n) {
    pool.push_back(Str{std::string(n, 'w')});
    for (std::size_t at = 0; at < n; at += 3) {
      std::string t(n, 'q');
      // Adding length and place makes the choice rotate, so the same place sees different bytes in
      // words of different lengths.
      t[at] = specials[(n + at) % specials.size()];
      pool.push_back(Str{t});
    }
  }
  pool.push_back(Space{});
  pool.push_back(SoftBreak{});
  pool.push_back(LineBreak{});
  pool.push_back(Emph{Inlines{Str{"e\"m"}}});
  std::uint32_t seed = 7;
  // The comma operator steps the seed first and then returns the pick, so each call gives a new
  // node.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % pool.size(); };
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    Inlines list;
    // Lists hold 0 to 36 nodes, the empty list included.
    const std::size_t count = static_cast<std::size_t>(round % 37);
    for (std::size_t k = 0; k < count; ++k) list.push_back(pool[next()]);
    std::string want = "[";
    for (std::size_t k = 0; k < list.size(); ++k) want += (k ? "," : "") + node(list[k]);
    want += "]";
    // Steps are 1 at first and grow with the room: 8 is followed by 10, 40 by 46. Small rooms are
    // tried closely, while long lists stay affordable. The 40 extra bytes also cover buffers with
    // room to spare.
    for (std::size_t room = 0; room <= want.size() + 40; room += 1 + room / 8) {
      std::string out = "pre";
      out.reserve(room);
      brenk_ast::codec::ser::write_inline_list(list, out);
      ASSERT_EQ(out, "pre" + want) << round << " " << room;
      ++checked;
    }
  }
  EXPECT_GT(checked, 3000);
}

TEST(JsonCodec, ColumnWidths) {
  // Plain notation is expected from 0.00001 up to below 1e16, with .0 added to whole numbers, and
  // an exponent outside that range: 1e15 is written in full, 1e16 is not. Zero keeps its sign, and
  // values JSON cannot express become null.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},
      {1.0, "1.0"},
      {100.0, "100.0"},
      {12.5, "12.5"},
      {0.25, "0.25"},
      {0.001234, "0.001234"},
      {0.000001, "1e-6"},
      {0.00001, "0.00001"},
      {0.0001, "0.0001"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {123e13, "1230000000000000.0"},
      {123e14, "1.23e16"},
      {1e17, "1e17"},
      {1.5e-7, "1.5e-7"},
      {1.234e33, "1.234e33"},
      {1.0 / 3, "0.3333333333333333"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-12.5, "-12.5"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (auto [w, text] : cases) EXPECT_EQ(width_text(w), text) << w;
}

TEST(JsonCodec, WidthsReadBack) {
  // The list takes in the smallest subnormal, 5e-324, and the largest finite double, where a digit
  // too few would read back as another number.
  for (double w : {0.5, 1.0, 1.0 / 3, 2.0 / 3, 1e-300, 5e-324, 1.7976931348623157e308, -0.0, 123456.789}) {
    Document d;
    Table t;
    t.col_specs.push_back(ColSpec{Alignment::AlignLeft, ColWidth{w}});
    d.blocks.push_back(TableBlock{std::move(t)});
    Document back = from_json(to_json(d));
    double r = *back.blocks[0].as<TableBlock>().table->col_specs[0].width.width;
    EXPECT_EQ(r, w);
    // -0.0 compares equal to 0.0, so the check before this one would not notice a lost sign.
    EXPECT_EQ(std::signbit(r), std::signbit(w));
  }
}

TEST(JsonCodec, NumbersOutOfDoubleRange) {
  // The number is put into the input as raw text, because no double could make the writer produce
  // something like 1e400. The rest is the smallest table the reader takes.
  auto width_of = [](std::string_view num) {
    std::string s = R"({"roruzu-api-version":[],"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],)"
                    R"([[{"t":"AlignLeft"},{"t":"ColWidth","c":)";
    s.append(num).append(R"(}]],[["",[],[]],[]],[],[["",[],[]],[]]]}]})");
    Document d = from_json(s);
    return *d.blocks[0].as<TableBlock>().table->col_specs[0].width.width;
  };
  // A number too large for a double is no fault but becomes infinity, and one too small becomes
  // zero; both keep their sign.
  EXPECT_EQ(width_of("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(width_of("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(width_of("1e-400"), 0.0);
  EXPECT_TRUE(std::signbit(width_of("-1e-400")));
  // The long run of zeros lowers the value and the exponent more than makes up for it, so the two
  // have to be judged together.
  EXPECT_EQ(width_of("0.000000000000000000000000000000000000000000000000001e360"),
            std::numeric_limits<double>::infinity());
  // A width may be written without point or exponent, although the writer itself adds .0.
  EXPECT_EQ(width_of("1"), 1.0);
  EXPECT_EQ(width_of("2e-1"), 0.2);
}

// Input fragments placed where the document's blocks go.
std::string in_blocks(std::string_view blocks) {
  // The fragment is copied unchecked, so it may be malformed on purpose. The metadata is left out,
  // which the reader allows.
  std::string s = R"({"roruzu-api-version":[1],"blocks":)";
  s.append(blocks).push_back('}');
  return s;
}

TEST(JsonCodec, ReaderAcceptsTheLooserForms) {
  Document a = from_json(in_blocks(R"([{"t":"Para","c":[{"t":"Str","c":"x"}]}])"));
  const char* same[] = {
      R"([{"c":[{"c":"x","t":"Str"}],"t":"Para"}])",
      " [ { \"c\" :\t[ { \"t\" : \"Str\" , \"c\" : \"x\" } ]\r\n, \"t\" : \"Para\" } ] ",
      R"([{"t":"Para","x":[{"y":null}],"c":[{"t":"Str","other":[1,{"z":true}],"c":"x"}]}])",
      R"([{"t":"Para","c":[{"t":"\u0053tr","c":"x"}]}])",
  };
  // Accepted variations are members in another order, white space between tokens, unknown members
  // inside a tagged node, and a tag name spelled with an escape. All must give the same tree.
  for (const char* s : same) EXPECT_EQ(from_json(in_blocks(s)), a) << s;
  // A node without content may carry a null "c" or none at all; other content there is a fault.
  Document sp = from_json(in_blocks(R"([{"t":"Plain","c":[{"t":"Space","c":null},{"t":"Space"}]}])"));
  EXPECT_EQ(sp.blocks[0].as<Plain>().content.size(), 2u);
  // A metadata key given twice is allowed and the later value wins, unlike a repeated field of the
  // document or of a node, which is refused.
  Document meta = from_json(
      R"({"meta":{"a":{"t":"MetaString","c":"1"},"a":{"c":"2","t":"MetaString"}},"blocks":[],"roruzu-api-version":[7]})");
  EXPECT_EQ(*meta.meta.at("a").string_value(), "2");
  EXPECT_EQ(meta.api_version.numbers, std::vector<std::uint32_t>{7});
}

// `marked` is the input with the marker ¦ where the fault is reported.
void expect_fault(const std::string& marked, const std::string& message) {
  const std::string marker = "\xc2\xa6";
  auto at = marked.find(marker);
  ASSERT_NE(at, std::string::npos) << marked;
  std::string input = marked.substr(0, at) + marked.substr(at + marker.size());
  EXPECT_EQ(error_of(input), "JSON error: " + message + " at byte " + std::to_string(at)) << marked;
}
// A macro, so that the trace carries the line of the caller and not that of the helper; the loop
// form makes it a single statement.
#define EXPECT_FAULT(marked, message) \
  do {                                \
    SCOPED_TRACE(marked);             \
    expect_fault(marked, message);    \
  } while (0)

TEST(JsonCodec, ReaderFaults) {
  // Each input marks with ¦ the byte offset its message reports.
  const std::pair<std::string, std::string> cases[] = {
      {"¦", "expected '{'"},
      {"  \n¦", "expected '{'"},
      {"¦\xef\xbb\xbf{}", "expected '{'"},
      {R"({"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[],"x":¦1})", "unknown field `x`"},
      {R"({"blocks":[]}¦)", "missing field `roruzu-api-version`"},
      {"{}¦", "missing field `roruzu-api-version`"},
      {R"({"roruzu-api-version":[]}¦)", "missing field `blocks`"},
      {R"({"roruzu-api-version":[1],"blocks":[]} ¦x)", "trailing characters"},
      {R"({"roruzu-api-version":[1],"roruzu-api-version":¦[1]})", "duplicate field `roruzu-api-version`"},
      {R"({"roruzu-api-version":[1.5¦],"blocks":[]})", "expected an integer"},
      {R"({"roruzu-api-version":[-1¦],"blocks":[]})", "integer out of range for u32"},
      {R"({"roruzu-api-version":[4294967296¦],"blocks":[]})", "integer out of range for u32"},
      {R"({"roruzu-api-version":[1,2,¦],"blocks":[]})", "expected value"},
      {R"({"roruzu-api-version":[1 2¦],"blocks":[]})", "expected ',' or ']'"},
      {R"({"roruzu-api-version":[1] "¦blocks":[]})", "expected ',' or '}'"},
      {R"({"roruzu-api-version" ¦[1]})", "expected ':'"},
      {R"({"roruzu-api-version":[1],"meta":{"a":¦1},"blocks":[]})", "expected '{'"},
      {R"({"roruzu-api-version":[1],"meta":{"a":{"t":"MetaString"}¦},"blocks":[]})", "missing field `c`"},
      {R"({"roruzu-api-version":[1],"meta":{"a":{"t":"MetaStrung","c":¦"x"}},"blocks":[]})", "unknown variant `MetaStrung`"},
      {R"({"roruzu-api-version":[1],"meta":{"a":{"c":¦"x","t":"MetaStrung"}},"blocks":[]})", "unknown variant `MetaStrung`"},
      {R"({"roruzu-api-version":[1],"meta":{"a":{"t":"MetaBool","c":¦1}},"blocks":[]})", "expected a boolean"},
      {R"({"roruzu-api-version":[1],"meta":{"a":{"t":"MetaBool","c":¦1},},"blocks":[]})", "expected a boolean"},
      {R"({"roruzu-api-version":[1],"meta":{"a":{"t":"MetaList","c":[]},¦},"blocks":[]})", "expected '\"'"},
      {R"({"roruzu-api-version":[1],"blocks":[{}¦]})", "missing field `t`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"c":[]}¦]})", "missing field `t`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para"}¦]})", "missing field `c`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Foo"}¦]})", "unknown variant `Foo`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Foo","c":¦1}]})", "unknown variant `Foo`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","t":¦"Para"}]})", "duplicate field `t`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[],"c":¦[]}]})", "duplicate field `c`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"HorizontalRule","c":¦[]}]})", "expected a content-free tagged value"},
      {R"({"roruzu-api-version":[1],"blocks":[{"c":¦[] ,"t":"HorizontalRule"}]})", "expected a content-free tagged value"},
      {R"({"roruzu-api-version":[1],"blocks":[{"c":[{"t":"Str","c":"x"}, ¦1],"t":"Plain"}]})", "expected '{'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[]},¦]})", "expected '{'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[]} {¦}]})", "expected ',' or ']'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[1,["",[],[]]¦]}]})", "expected ','"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[1,["",[],[]],[]¦,3]}]})", "expected ']'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[1.0¦,["",[],[]],[]]}]})", "expected an integer"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[1e0¦,["",[],[]],[]]}]})", "expected an integer"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[0¦1,["",[],[]],[]]}]})", "invalid number"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[9223372036854775808¦,["",[],[]],[]]}]})", "integer out of range for i64"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[-¦a,["",[],[]],[]]}]})", "expected value"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[¦+1,["",[],[]],[]]}]})", "expected value"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Header","c":[1,["",[],[["a","b"¦,"c"]]],[]]}]})", "expected ']'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"\x¦"}]}]})", "invalid escape"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"\ud83d¦"}]}]})", "unpaired surrogate in escape"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"\ude00¦"}]}]})", "unpaired surrogate in escape"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"\ud83d\u0041¦"}]}]})", "unpaired surrogate in escape"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"\u12¦"}]}]})", "invalid unicode escape"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"\u12¦)", "unterminated unicode escape"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"ab¦)", "unterminated string"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"\¦)", "unterminated escape"},
      {"{\"roruzu-api-version\":[1],\"blocks\":[{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"a¦\tb\"}]}]}", "control character in string"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":¦1}]}]})", "expected '\"'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"x","y":¦tru}]}]})", "invalid literal"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"x","y":[1,¦]}]}]})", "expected value"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"x","y":{"a":1,¦}}]}]})", "expected '\"'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"x","y":1.¦}]}]})", "invalid number"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Str","c":"x","y":1e+¦}]}]})", "invalid number"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"c":"x" "¦y","t":"Str"}]}]})", "expected ',' or '}'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Cite","c":[[{}¦],[]]}]}]})", "missing field `citationId`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Cite","c":[[{"x":¦1}],[]]}]}]})", "unknown field `x`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationId":"b"¦}],[]]}]}]})", "duplicate field `citationId`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationId":¦1}],[]]}]}]})", "expected '\"'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationNoteNum":1}¦],[]]}]}]})", "missing field `citationMode`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Cite","c":[[¦1],[]]}]}]})", "expected '{'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Quoted","c":[{"t":"Double"}¦,[]]}]}]})", "unknown variant `Double`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Para","c":[{"t":"Math","c":[{}¦,""]}]}]})", "missing field `t`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"LineBlock","c":[¦1]}]})", "expected '['"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth"}¦]],[["",[],[]],[]],[],[["",[],[]],[]]]}]})", "missing field `c`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault","c":¦0}]],[["",[],[]],[]],[],[["",[],[]],[]]]}]})", "expected a content-free tagged value"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthX"}¦]],[["",[],[]],[]],[],[["",[],[]],[]]]}]})", "unknown variant `ColWidthX`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignUp"}¦,{"t":"ColWidthDefault"}]],[["",[],[]],[]],[],[["",[],[]],[]]]}]})", "unknown variant `AlignUp`"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1.5¦,1,[]]]]]]],[["",[],[]],[]]]}]})", "expected an integer"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1¦]]]]]],[["",[],[]],[]]]}]})", "expected ','"},
      {R"({"roruzu-api-version":[1],"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],[]],[[["",[],[]],0,[],[]¦,[]]],[["",[],[]],[]]]}]})", "expected ']'"},
      {R"({"roruzu-api-version":[1],"blocks":[{"c":[{"t":"Str","c":"x"}] ,"t":"Plain","c":¦1}]})", "duplicate field `c`"},
  };
  for (const auto& [marked, message] : cases) EXPECT_FAULT(marked, message);
}

TEST(JsonCodec, WidthsThatAreNotFiniteReadBackAsNaN) {
  // The writer has one spelling, null, for NaN and both infinities.
  for (double w : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    Document d;
    Table t;
    t.col_specs.push_back(ColSpec{Alignment::AlignLeft, ColWidth{w}});
    d.blocks.push_back(TableBlock{std::move(t)});
    std::string text = to_json(d);
    Document back = from_json(text);
    // An infinity does not come back as one, since null reads as NaN. NaN is not equal to itself,
    // so the last check compares the written texts instead of the values.
    EXPECT_TRUE(std::isnan(*back.blocks[0].as<TableBlock>().table->col_specs[0].width.width));
    EXPECT_EQ(to_json(back), text);
  }
}

TEST(JsonCodec, BytesThatAreNotUtf8) {
  try {
    // This entry point takes raw bytes and has to check the encoding before it parses. The byte
    // 0xff cannot occur in UTF-8.
    brenk_ast::codec::de::from_json_bytes("{\"a\xff\":1}");
    ADD_FAILURE() << "expected a failure";
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.kind(), brenk_base::ErrorKind::Json);
    // Just the start of the message is pinned, as the rest describes the encoding fault. It also
    // has no offset ending, unlike the parser's own messages.
    EXPECT_EQ(e.message().rfind("JSON error: invalid UTF-8: ", 0), 0u) << e.message();
    EXPECT_EQ(e.message().find(" at byte "), std::string::npos);
  }
  EXPECT_EQ(brenk_ast::codec::de::from_json_bytes(R"({"roruzu-api-version":[],"blocks":[]})").blocks.size(), 0u);
}

// Content found before its tag is first skipped as some JSON value, and null passes that. It is
// decoded once Para is known, and the fault then points back to the null.
TEST(JsonCodec, DeferredContentMustEndWhereItWasSkipped) {
  // A decoder that stops early inside a "c" placed before "t" is a fault of its own.
  EXPECT_FAULT(in_blocks(R"([{"c":¦null,"t":"Para"}])"), "expected '['");
}

// Nests block quotes around an empty list, with the tag or the content first at each level. Both
// forms stand for the same tree, and the tag-first one is spelled as the writer would do it, so it
// can be compared with its output.
std::string nested_blocks(std::size_t depth, bool content_first) {
  std::string s = R"({"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":)";
  for (std::size_t i = 0; i < depth; ++i) s += content_first ? R"([{"c":)" : R"([{"t":"BlockQuote","c":)";
  s += "[]";
  for (std::size_t i = 0; i < depth; ++i) s += content_first ? R"(,"t":"BlockQuote"}])" : "}]";
  s += "}";
  return s;
}

TEST(JsonCodec, DeepNestingReadsWritesAndDrops) {
  const std::size_t depth = 100000;
  std::string text = nested_blocks(depth, false);
  {
    Document doc = from_json(text);
    // Copying, comparing, writing and, at the closing brace, destroying both trees must each cope
    // with the full depth; one plain recursion among them could run out of stack.
    Document copy = doc;
    EXPECT_EQ(copy, doc);
    EXPECT_TRUE(to_json(copy) == text);
  }
  EXPECT_TRUE(growth::scales([](std::size_t d) { return nested_blocks(d, false); },
                             [](const std::string& nested) {
                               Document doc = from_json(nested);
                               Document copy = doc;
                               EXPECT_FALSE(to_json(copy).empty());
                             },
                             1000));  // depths that stay on the thread's own stack
}

// With the content first, a reader skips each level before it knows the tag. Skipping the inner
// levels again at each level would cost about half the depth squared, some 5 billion steps at
// 100000 levels.
TEST(JsonCodec, DeepContentBeforeTagStaysLinear) {
  const std::size_t depth = 100000;
  Document doc = from_json(nested_blocks(depth, true));
  // The writer puts the tag first whatever the input did, so the expected text is the tag-first
  // form.
  EXPECT_TRUE(to_json(doc) == nested_blocks(depth, false));
  EXPECT_TRUE(growth::scales([](std::size_t d) { return nested_blocks(d, true); },
                             [](const std::string& nested) { from_json(nested); }, 1000));
}

// The depth sits in an unknown member, which is skipped and not decoded, and the tag comes after
// it, so the outer value is settled only once all the nested objects have been passed.
std::string nested_meta_objects(std::size_t depth) {
  std::string objects = R"({"roruzu-api-version":[1],"blocks":[],"meta":{"a":{"c":true,"x":)";
  for (std::size_t i = 0; i < depth; ++i) objects += R"({"a":)";
  objects += "0";
  for (std::size_t i = 0; i < depth; ++i) objects += "}";
  objects += R"(,"t":"MetaBool"}}})";
  return objects;
}

TEST(JsonCodec, DeepSkippedValuesAndMetadata) {
  const std::size_t depth = 200000;
  std::string skipped = R"({"roruzu-api-version":[1],"blocks":[],"meta":{"a":{"t":"MetaBool","c":true,"x":)";
  // The brackets are unknown content too, this time nested arrays with the tag in front, so the
  // value is already known while they are skipped.
  skipped += std::string(depth, '[') + std::string(depth, ']') + "}}}";
  EXPECT_TRUE(*from_json(skipped).meta.at("a").boolean_value());
  EXPECT_TRUE(*from_json(nested_meta_objects(depth)).meta.at("a").boolean_value());
  EXPECT_TRUE(growth::scales(nested_meta_objects, [](const std::string& objects) { from_json(objects); }, depth / 16));
  // Here the depth is real data: the nested lists end up in the tree, so reading, writing and
  // destroying them are all tried.
  std::string lists = R"({"roruzu-api-version":[1],"blocks":[],"meta":{"a":)";
  for (std::size_t i = 0; i < depth; ++i) lists += R"({"t":"MetaList","c":[)";
  for (std::size_t i = 0; i < depth; ++i) lists += "]}";
  lists += "}}";
  Document d = from_json(lists);
  // The same lists, but with the metadata ahead of the blocks, because the writer's field order is
  // fixed while the input had them the other way round.
  std::string expected = R"({"roruzu-api-version":[1],"meta":{"a":)";
  for (std::size_t i = 0; i < depth; ++i) expected += R"({"t":"MetaList","c":[)";
  for (std::size_t i = 0; i < depth; ++i) expected += "]}";
  expected += R"(},"blocks":[]})";
  EXPECT_TRUE(to_json(d) == expected);  // too long to print on failure
}

}  // namespace

}  // namespace test_json_codec
