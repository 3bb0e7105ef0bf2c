// The math symbol tables and glyph classification.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/unicode/utf8.hpp"
#include "writers/math/inlines/inlines.hpp"
#include "writers/math/parse/text.hpp"
#include "writers/math/symbols/symbols.hpp"
#include "writers/math/symbols/table.hpp"

namespace test_math_symbols {

namespace {

namespace sy = brenk_writers::math::symbols;
namespace mi = brenk_writers::math::inlines;
using sy::Class;

// Encodes one code point as UTF-8 so it can be compared with the glyph strings in the tables.
// u(0x2264) gives the three bytes E2 89 A4.
std::string u(char32_t c) {
  std::string s;
  brenk_base::utf8::append(s, c);
  return s;
}

// Guards the table as a whole. Adding a symbol means raising the total and the count of its class,
// and the letter or one-character count where it applies.
TEST(MathSymbols, TableShape) {
  auto entries = sy::table::entries();
  // The class counts below add up to this same 520, so an entry with a class outside the seven
  // would show up as a shortfall.
  ASSERT_EQ(entries.size(), 520u);
  std::map<Class, int> counts;
  int letters = 0;
  int one_char = 0;
  for (const auto& e : entries) {
    ++counts[e.cls];
    letters += e.letter;
    // The comparison is evaluated first, so this adds 1 for a name of one character and 0
    // otherwise.
    one_char += e.name.size() == 1;
    std::size_t n = 0;
    // Sets n to the number of bytes read. It equals the glyph's length only if nothing follows the
    // first character.
    brenk_base::utf8::decode(e.glyph, n);
    EXPECT_EQ(n, e.glyph.size()) << e.name;  // exactly one character
  }
  EXPECT_EQ(counts[Class::Ordinary], 133);
  EXPECT_EQ(counts[Class::Binary], 75);
  EXPECT_EQ(counts[Class::Relation], 248);
  EXPECT_EQ(counts[Class::Opening], 17);
  EXPECT_EQ(counts[Class::Closing], 17);
  EXPECT_EQ(counts[Class::Punctuation], 2);
  EXPECT_EQ(counts[Class::LargeOperator], 28);
  EXPECT_EQ(letters, 12);
  EXPECT_EQ(one_char, 8);
  // The small tables share no key with the main table.
  for (const auto& e : entries) {
    // A name in two tables would make its meaning depend on which table is asked first. Keeping
    // the keys apart means the order of lookups does not matter.
    EXPECT_FALSE(sy::greek(e.name) || sy::named_function(e.name) || sy::spacing(e.name) || sy::accent(e.name)) << e.name;
  }
}

TEST(MathSymbols, TableLookups) {
  // A row without a glyph says that the name must not be found; its class and letter flag are then
  // fillers that are not compared.
  struct Row { const char* name; std::optional<std::string> glyph; Class cls; bool letter; };
  // Names are matched exactly: no backslash, and Leq is not leq. alpha, sin, quad and hat are
  // absent because they belong to the small tables. The two forms hslash and hbar share a glyph
  // and differ in the letter flag.
  std::vector<Row> rows = {
      {"leq", u(0x2264), Class::Relation, false},
      {"Leq", std::nullopt, Class::Ordinary, false},
      {"\\leq", std::nullopt, Class::Ordinary, false},
      {"alpha", std::nullopt, Class::Ordinary, false},
      {"sin", std::nullopt, Class::Ordinary, false},
      {"quad", std::nullopt, Class::Ordinary, false},
      {"hat", std::nullopt, Class::Ordinary, false},
      {"", std::nullopt, Class::Ordinary, false},
      {"|", u(0x2225), Class::Ordinary, false},
      {"{", "{", Class::Opening, false},
      {"}", "}", Class::Closing, false},
      {"#", "#", Class::Ordinary, false},
      {"setminus", "\\", Class::Binary, false},
      {"backslash", u(0x2216), Class::Binary, false},
      {"hslash", u(0x210F), Class::Ordinary, true},
      {"hbar", u(0x210F), Class::Ordinary, false},
      {"longrightarrow", u(0x2192), Class::Relation, false},
      {"implies", u(0x27F9), Class::Relation, false},
      {"colon", ":", Class::Punctuation, false},
      {"therefore", u(0x2234), Class::Punctuation, false},
      {"because", u(0x2235), Class::Ordinary, false},
      {"sum", u(0x2211), Class::LargeOperator, false},
      {"int", u(0x222B), Class::LargeOperator, false},
      {"mid", u(0x2223), Class::Binary, false},
      {"ddots", u(0x22F1), Class::Relation, false},
      {"varkappa", u(0x1D718), Class::Ordinary, true},
      {"Bbbk", u(0x1D55C), Class::Ordinary, true},
      {"Vert", u(0x2016), Class::Ordinary, false},
      {"square", u(0x25AB), Class::Ordinary, false},
  };
  for (const Row& r : rows) {
    auto s = sy::table::symbol(r.name);
    // ASSERT, because the lines below dereference both sides and rely on them being present
    // together.
    ASSERT_EQ(s.has_value(), r.glyph.has_value()) << r.name;
    if (!s) continue;
    EXPECT_EQ(s->glyph, *r.glyph) << r.name;
    EXPECT_EQ(s->cls, r.cls) << r.name;
    EXPECT_EQ(s->letter, r.letter) << r.name;
  }
}

// Spot checks of the Greek, function, negation, accent and spacing tables and of the styled
// alphabets.
TEST(MathSymbols, SmallTables) {
  // The plain name is the lunate form and the var name the curly one. phi and varphi follow the
  // same pattern.
  EXPECT_EQ(sy::greek("epsilon")->text, u(0x03F5));
  EXPECT_EQ(sy::greek("varepsilon")->text, u(0x03B5));
  EXPECT_EQ(sy::greek("upepsilon")->text, u(0x03B5));
  EXPECT_EQ(sy::greek("phi")->text, u(0x03D5));
  EXPECT_EQ(sy::greek("varphi")->text, u(0x03C6));
  EXPECT_EQ(sy::greek("varrho")->text, u(0x1D71A));
  EXPECT_TRUE(sy::greek("Gamma")->flag);
  // This name is held in the main table instead, as the lookup rows above show, so the two do not
  // overlap.
  EXPECT_FALSE(sy::greek("varkappa"));
  EXPECT_FALSE(sy::greek("upGamma"));
  EXPECT_EQ(sy::named_function("lim")->text, "lim");
  EXPECT_TRUE(sy::named_function("lim")->flag);
  EXPECT_FALSE(sy::named_function("sin")->flag);
  EXPECT_TRUE(sy::named_function("Pr")->flag);
  EXPECT_FALSE(sy::named_function("Sin"));
  // Not decided by class: int is a large operator like sum, yet it does not count as a limit
  // operator.
  EXPECT_TRUE(sy::is_limit_operator("sum"));
  EXPECT_FALSE(sy::is_limit_operator("int"));
  EXPECT_FALSE(sy::is_limit_operator("bigoplus"));
  // The key is either the character itself or a command name without its backslash.
  EXPECT_EQ(sy::negated_relation("<"), u(0x226E));
  EXPECT_EQ(sy::negated_relation("="), u(0x2260));
  EXPECT_EQ(sy::negated_relation("ge"), u(0x2271));
  EXPECT_EQ(sy::negated_relation("geq"), sy::negated_relation("geqslant"));
  EXPECT_EQ(sy::negated_relation_typst("cong"), "tilde.nequiv");
  EXPECT_EQ(sy::negated_relation_typst("owns"), "in.rev.not");
  EXPECT_FALSE(sy::negated_relation("to"));
  for (const char* n : {"in", "alpha", "aleph", "leq", "Gamma", "to"}) EXPECT_TRUE(sy::command_negatable(n)) << n;
  // Being in the table is not enough: mid and sum have entries and still cannot be negated.
  for (const char* n : {"mid", "cup", "sum", "exists", "infty", "lhd", "foo", ""}) EXPECT_FALSE(sy::command_negatable(n)) << n;
  int negatable = 0;
  for (const auto& e : sy::table::entries()) negatable += sy::command_negatable(e.name);
  EXPECT_EQ(negatable, 260);  // with the 78 Greek letters, 338
  EXPECT_EQ(sy::accent("hat"), U'\u0302');
  EXPECT_EQ(sy::accent("overleftarrow"), U'\u20D6');
  EXPECT_FALSE(sy::accent("ddot"));
  EXPECT_FALSE(sy::accent("underline"));
  // Spacing is given as actual characters, here a hair space before the em quad; qquad repeats the
  // quad but not the hair space.
  EXPECT_EQ(sy::spacing("quad"), "\u200A\u2001");
  EXPECT_EQ(sy::spacing("qquad"), "\u200A\u2001\u2001");
  EXPECT_EQ(sy::spacing("!"), "\u200A");
  EXPECT_EQ(sy::spacing(" "), "\u00A0");
  EXPECT_EQ(sy::spacing(">"), "\u00A0");
  EXPECT_FALSE(sy::spacing("hspace"));
  // This letter has its own older code point. Counting from double-struck A at U+1D538 would give
  // U+1D549, which is unassigned. The script e and the Fraktur Z are exceptions of the same kind.
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::DoubleStruck, 'R'), u(0x211D));
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::DoubleStruck, '7'), u(0x1D7DF));
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::DoubleStruck, 'a'), u(0x1D552));
  // Unicode has no Fraktur digits, so the digit comes back unstyled. That differs from the
  // accented letter below, which gives no value.
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::Fraktur, '7'), "7");
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::Script, 'e'), u(0x212F));
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::Script, 'A'), u(0x1D49C));
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::BoldFraktur, 'a'), u(0x1D586));
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::BoldScript, 'Z'), u(0x1D4E9));
  EXPECT_EQ(sy::styled_letter(sy::Alphabet::Fraktur, 'Z'), u(0x2128));
  EXPECT_FALSE(sy::styled_letter(sy::Alphabet::Script, U'\u00E9'));
}

// Classifies by character and not by command name, which can give another answer: the command { is
// an opening delimiter, while the typed character is ordinary.
TEST(MathSymbols, GlyphClassification) {
  // A typed hyphen becomes the minus sign, so the text returned is not the character passed in.
  auto g = mi::char_glyph('-');
  EXPECT_EQ(g.text, u(0x2212));
  EXPECT_EQ(g.cls, Class::Binary);
  EXPECT_FALSE(g.limits);
  EXPECT_TRUE(mi::char_glyph(0x2211).limits);
  EXPECT_EQ(mi::char_glyph(0x2211).cls, Class::LargeOperator);
  // Differs from the int command, which the table has as a large operator.
  EXPECT_EQ(mi::char_glyph(0x222B).cls, Class::Ordinary);
  EXPECT_FALSE(mi::char_glyph(0x222B).limits);
  EXPECT_EQ(mi::char_glyph('|').cls, Class::Opening);
  EXPECT_EQ(mi::char_glyph('{').cls, Class::Ordinary);
  EXPECT_EQ(mi::char_glyph('\\').cls, Class::Binary);
  EXPECT_EQ(mi::char_glyph(0x27E8).cls, Class::Ordinary);
  EXPECT_EQ(mi::char_glyph(0x2264).cls, Class::Relation);
  EXPECT_EQ(mi::char_glyph(0x2192).cls, Class::Relation);
  for (char32_t c : {U'\u00B7', U'\u00D7', U'\u00F7', U'\u00B1'}) EXPECT_EQ(mi::char_glyph(c).cls, Class::Binary);
  EXPECT_EQ(mi::char_glyph('~').text, u(0xA0));
  EXPECT_EQ(mi::char_glyph(U'\u00E9').cls, Class::Ordinary);
  // Glyphs whose entries disagree.
  std::vector<std::pair<char32_t, Class>> shared = {
      {0x25B3, Class::Binary},   {0x2225, Class::Ordinary}, {0x22B2, Class::Binary}, {0x22B3, Class::Binary},
      {0x22B4, Class::Relation}, {0x22B5, Class::Relation}, {0x2210, Class::Binary}};
  // The cast prints the code point as a number when a check fails.
  for (auto [c, cls] : shared) EXPECT_EQ(mi::glyph_class(c), cls) << static_cast<int>(c);
  // Every other glyph has the class of its entries (delimiters and large operators ordinary).
  for (const auto& e : sy::table::entries()) {
    std::size_t n = 0;
    char32_t c = brenk_base::utf8::decode(e.glyph, n);
    bool is_shared = false;
    for (auto [s, cls] : shared) is_shared |= s == c;
    // The class of these glyphs is fixed by the list above, and comparing them with each entry
    // would fail for at least one of them.
    if (is_shared) continue;
    // The expected class is the entry's own, except that delimiters and large operators fall back
    // to ordinary. So glyph_class gives ordinary for the sum sign although char_glyph above
    // reports a large operator.
    Class want = e.cls == Class::Opening || e.cls == Class::Closing || e.cls == Class::LargeOperator ? Class::Ordinary : e.cls;
    EXPECT_EQ(mi::glyph_class(c), want) << e.name;
  }
  EXPECT_FALSE(mi::glyph_class('a'));

  // Joins kind and text for comparison, so x gives "1:x". In the rows below, kind 0 covers the
  // relations and the colon, 1 letters and delimiters, and 2 a digit.
  auto nb = [](std::string_view t) -> std::string {
    auto r = mi::negated_base(t);
    if (!r) return "none";
    return std::to_string(static_cast<int>(r->kind)) + ":" + r->text;
  };
  EXPECT_EQ(nb("("), "1:(");
  EXPECT_EQ(nb("|"), "1:|");
  EXPECT_EQ(nb("+"), "none");
  EXPECT_EQ(nb("{"), "none");
  EXPECT_EQ(nb("sum"), "none");
  EXPECT_EQ(nb("7"), "2:7");
  EXPECT_EQ(nb("x"), "1:x");
  EXPECT_EQ(nb("="), "0:=");
  EXPECT_EQ(nb(":"), "0::");
  // A command name is resolved to its glyph, so the text is the arrow and not the word.
  EXPECT_EQ(nb("to"), "0:" + u(0x2192));
  EXPECT_EQ(nb("alpha"), "1:" + u(0x03B1));
  EXPECT_EQ(nb("aleph"), "1:" + u(0x2135));
  EXPECT_EQ(nb("infty"), "none");
  EXPECT_EQ(nb("ab"), "none");
}

TEST(MathSymbols, GlyphClassBuiltOnceAcrossThreads) {
  std::vector<std::optional<Class>> seen(8);
  // Sized before the threads start. Each thread writes its own element and the vector does not
  // grow, so no lock is needed.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes it while threads are running. The
    // glyph is one whose table entries disagree, so the answer depends on how those are settled.
    threads.emplace_back([&seen, i] { seen[i] = mi::glyph_class(0x22B4); });
  }
  // Joining makes the results visible to this thread, and a thread destroyed while still joinable
  // would end the program.
  for (auto& t : threads) t.join();
  // An empty optional compares unequal to a class, so a lookup without a result fails too.
  for (const auto& s : seen) EXPECT_EQ(s, Class::Relation);
}

// The composed accent letters equal the canonical composition (NFC) of letter and mark, as
// Python's unicodedata.normalize gives it.
TEST(MathSymbols, TextAccentsAreNfc) {
  // One accent command with its combining mark and the letters to try, one byte per letter.
  struct Acc { const char* command; char32_t mark; const char* letters; };
  std::vector<Acc> accents = {
      {"'", 0x0301, "aceilnorsuyzACEILNORSUYZ"},
      {"\"", 0x0308, "aeiouAEIOU"},
      {"=", 0x0304, "aeiouAEIOU"},
      {".", 0x0307, "cegzCEGIZ"},
      {"^", 0x0302, "aceghijosuwyACEGHIJOSUWY"},
      {"v", 0x030C, "acdeghijklnorstuzACDEGHIKLNORSTUZ"},
      {"c", 0x0327, "cehostCEHOST"},
      {"~", 0x0303, "ainouAINOU"},
      {"`", 0x0300, "aeiouAEIOU"},
      {"u", 0x0306, "aegiouAEGIOU"},
  };
  // Must start as success, since ICU calls do nothing when handed an earlier error.
  UErrorCode err = U_ZERO_ERROR;
  // A shared instance owned by ICU, so it must not be deleted.
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  ASSERT_TRUE(U_SUCCESS(err));
  int count = 0;
  for (const Acc& a : accents) {
    for (const char* p = a.letters; *p; ++p) {
      // Base letter first, then the mark, as Unicode orders them: e and U+0301 compose to a single
      // é.
      std::string raw = std::string(1, *p) + u(a.mark);
      icu::UnicodeString s = icu::UnicodeString::fromUTF8(raw);
      std::string want;
      // toUTF8String appends, which is why the target string is declared anew for each letter.
      nfc->normalize(s, err).toUTF8String(want);
      auto got = brenk_writers::math::parse::text::accented_letter(a.command, static_cast<char32_t>(*p));
      ASSERT_TRUE(got) << a.command << *p;
      EXPECT_EQ(*got, want) << a.command << *p;
      ++count;
    }
  }
  // The ten letter lists hold 24, 10, 10, 9, 24, 33, 12, 10, 10 and 12 letters. A list edited by
  // accident changes the sum.
  EXPECT_EQ(count, 154);
  // There is no composed o with cedilla, so NFC leaves the letter and the mark as two code points,
  // and the function has to do the same.
  EXPECT_EQ(*brenk_writers::math::parse::text::accented_letter("c", 'o'), "o\u0327");
  // A pair that is not covered gives no value, even though both the letter and the accent are
  // valid on their own.
  EXPECT_FALSE(brenk_writers::math::parse::text::accented_letter("'", 'x'));
  EXPECT_FALSE(brenk_writers::math::parse::text::accented_letter("^", 'l'));
}

}  // namespace

}  // namespace test_math_symbols
