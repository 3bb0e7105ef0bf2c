// The Markdown inline parser on its own: inline text in, a compact rendering of the inlines out.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <memory>
#include <string>

#include "base/stack/segment.hpp"
#include "core/options.hpp"
#include "growth.hpp"
#include "inline_env.hpp"
#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/reader.hpp"

namespace test_markdown_inlines {

namespace {

namespace ast = brenk_ast::ast;
namespace cm = brenk_readers::commonmark;
using brenk_core::Extension;
using brenk_core::Extensions;

// Declared ahead because the renderers call one another: a note inside inlines holds blocks, and
// those blocks hold inlines again.
std::string show(const ast::Inlines& xs);
std::string show_blocks(const ast::Blocks& xs);

// An empty attribute prints nothing, so expected strings show braces just where attributes are
// set. Id and classes run together and pairs follow a space, as in {.emoji data-emoji=smile}.
// Values aren't quoted or escaped.
std::string show_attr(const ast::Attr& a) {
  if (a.empty()) return "";
  std::string s = "{";
  if (!a.id.empty()) s += "#" + a.id;
  for (const auto& c : a.classes) s += "." + c;
  for (const auto& [k, v] : a.attrs) s += " " + k + "=" + v;
  return s + "}";
}

// The lambdas must all return std::string, because std::visit needs one result type; that is why
// the fixed markers are wrapped in std::string. There is no catch-all lambda, so an inline type
// that none of them accepts is a compile error rather than a silent gap in the output.
std::string show_one(const ast::Inline& in) {
  return std::visit(
      ast::overloaded{
          [](const ast::Str& s) { return "'" + s.text + "'"; },
          [](const ast::Space&) { return std::string("_"); },
          [](const ast::SoftBreak&) { return std::string("SB"); },
          [](const ast::LineBreak&) { return std::string("LB"); },
          [](const ast::Emph& x) { return "Emph[" + show(x.content) + "]"; },
          [](const ast::Underline& x) { return "U[" + show(x.content) + "]"; },
          [](const ast::Strong& x) { return "Strong[" + show(x.content) + "]"; },
          [](const ast::Strikeout& x) { return "Strike[" + show(x.content) + "]"; },
          [](const ast::Superscript& x) { return "Sup[" + show(x.content) + "]"; },
          [](const ast::Subscript& x) { return "Sub[" + show(x.content) + "]"; },
          [](const ast::SmallCaps& x) { return "SC[" + show(x.content) + "]"; },
          [](const ast::Quoted& x) {
            return std::string(x.quote_type == ast::QuoteType::DoubleQuote ? "DQ[" : "SQ[") +
                   show(x.content) + "]";
          },
          [](const ast::Cite& x) {
            // A citation prints as id:mode:note number:prefix/suffix; and the content follows in
            // brackets. The mode is the enum's integer value, so reordering that enum changes the
            // expected strings below.
            std::string s = "Cite(";
            for (const auto& c : x.citations()) {
              s += c.id + ":" + std::to_string(static_cast<int>(c.mode)) + ":" +
                   std::to_string(c.note_num) + ":" + show(c.prefix) + "/" + show(c.suffix) + ";";
            }
            return s + ")[" + show(x.content) + "]";
          },
          [](const ast::Code& x) { return "Code" + show_attr(x.attr()) + "'" + x.text() + "'"; },
          [](const ast::Math& x) {
            return std::string(x.math_type() == ast::MathType::InlineMath ? "M'" : "DM'") + x.text() +
                   "'";
          },
          [](const ast::RawInline& x) { return "Raw(" + x.format() + ")'" + x.text() + "'"; },
          [](const ast::Link& x) {
            // The title is printed with its quotes when it isn't empty, so a link without a title
            // shows just the url in the parentheses.
            return "Link" + show_attr(x.attr()) + "(" + x.target().url +
                   (x.target().title.empty() ? "" : " \"" + x.target().title + "\"") + ")[" +
                   show(x.content) + "]";
          },
          [](const ast::Image& x) {
            return "Img" + show_attr(x.attr()) + "(" + x.target().url +
                   (x.target().title.empty() ? "" : " \"" + x.target().title + "\"") + ")[" +
                   show(x.content) + "]";
          },
          [](const ast::Note& x) { return "Note[" + show_blocks(x.content) + "]"; },
          [](const ast::Span& x) { return "Span" + show_attr(*x.attr) + "[" + show(x.content) + "]"; },
      },
      in.v);
}

// Commas mark the borders between inlines, so a test can tell one Str 'ab' from two neighbours
// 'a','b'. An empty list gives an empty string, whereas a list with one empty Str gives ''. The
// notes test below depends on that difference.
std::string show(const ast::Inlines& xs) {
  std::string s;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i) s += ",";
    s += show_one(xs[i]);
  }
  return s;
}

// Blocks follow each other without a separator. A figure shows its caption, then a bar, then its
// content, and list items stand in parentheses. A block type not handled here prints as B, so a
// test sees that a block is there but nothing of its content.
std::string show_blocks(const ast::Blocks& xs) {
  std::string s;
  for (const auto& b : xs) {
    if (const auto* p = b.get_if<ast::Para>()) s += "P[" + show(p->content) + "]";
    else if (const auto* q = b.get_if<ast::Plain>()) s += "Plain[" + show(q->content) + "]";
    else if (const auto* h = b.get_if<ast::Header>()) s += "H" + std::to_string(h->level) + show_attr(*h->attr) + "[" + show(h->content) + "]";
    else if (const auto* f = b.get_if<ast::Figure>()) s += "Fig" + show_attr(*f->attr) + "[" + show_blocks(f->caption->long_caption) + "|" + show_blocks(f->content) + "]";
    else if (const auto* l = b.get_if<ast::BulletList>()) {
      s += "UL[";
      for (const auto& it : l->items) s += "(" + show_blocks(it) + ")";
      s += "]";
    } else s += "B";
  }
  return s;
}

// Runs the whole reader, block structure included, unlike Ctx::parse, which hands the text
// straight to the inline parser. The markdown flag sets greedy_paragraphs and nothing else here.
std::string read_doc(std::string_view text, Extensions ext, bool markdown) {
  brenk_core::ReaderOptions opts;
  opts.extensions = ext;
  opts.greedy_paragraphs = markdown;
  return show_blocks(cm::CommonmarkReader().read(text, opts).blocks);
}

// No block pass runs before the inline parser here, so link definitions, note labels and note
// contents must be filled in by the test before it calls parse. State in the environment carries
// over between calls on one Ctx.
struct Ctx : inline_env::InlineTestEnv {
  Ctx(Extensions ext, bool markdown) : InlineTestEnv(ext, markdown) {}
  std::string parse(std::string_view text) { return show(cm::parse_inlines(text, env)); }
};

Extensions exts(std::initializer_list<Extension> es) {
  Extensions e;
  for (auto x : es) e.set(x);
  return e;
}

// Inputs are plain C strings, so a case can't hold a null character: the text would end there. The
// null test in Documents passes a std::string with its length instead.
struct Case {
  const char* name;
  const char* input;
  const char* expected;
};

// A new Ctx for each case keeps note numbers, allowances and other state of one parse out of the
// next. The definitions are stored under normalized labels, lower case with single spaces:
// [x][Foo] finds foo, and [Bar, a newline and Baz] finds "bar baz".
void run_cases(const std::vector<Case>& cases, Extensions ext, bool markdown) {
  for (const auto& c : cases) {
    Ctx ctx(ext, markdown);
    ctx.refs["foo"] = cm::LinkDef{"/url", "title"};
    ctx.refs["bar baz"] = cm::LinkDef{"/bb", ""};
    // Name and input are added to the message because a failure would otherwise point at this one
    // line for any case of any table.
    EXPECT_EQ(ctx.parse(c.input), c.expected) << c.name << ": " << c.input;
  }
}

TEST(MarkdownInlines, CommonMarkCore) {
  // Markers that find no partner must merge back into the text around them: *a gives the single
  // Str '*a', not two. A link can't hold a link, so the inner one wins and the outer brackets turn
  // into text, while an image may hold one. [foo][nope] stays text although foo is defined,
  // because a full reference with an unknown label doesn't fall back to its first part.
  run_cases(
      {
          {"empty", "", ""},
          {"words", "a  b", "'a',_,'b'"},
          {"emph", "*a*", "Emph['a']"},
          {"strong", "**a**", "Strong['a']"},
          {"triple", "***a***", "Emph[Strong['a']]"},
          {"rule of three", "*a **b** c*", "Emph['a',_,Strong['b'],_,'c']"},
          {"intraword underscore", "a_b_c", "'a_b_c'"},
          {"unmatched", "*a", "'*a'"},
          {"code", "`a`", "Code'a'"},
          {"code unequal", "`a``", "'`a``'"},
          {"code inner", "``a`b``", "Code'a`b'"},
          {"code spaces", "` a `", "Code'a'"},
          {"code one space", "` `", "Code' '"},
          {"escape", "\\*a\\*", "'*a*'"},
          {"escape letter", "\\a", "'\\a'"},
          {"backslash end", "a\\", "'a\\'"},
          {"hard break spaces", "a  \nb", "'a',LB,'b'"},
          {"soft break", "a \n  b", "'a',SB,'b'"},
          {"backslash break", "a\\\nb", "'a',LB,'b'"},
          {"entity", "&amp; &#65; &#x41; &bogus;", "'&',_,'A',_,'A',_,'&bogus;'"},
          {"entity zero", "&#0;", "'\xEF\xBF\xBD'"},
          {"autolink", "<http://a.b>", "Link(http://a.b)['http://a.b']"},
          {"email autolink", "<me@x.org>", "Link(mailto:me@x.org)['me@x.org']"},
          {"one-letter scheme", "<a:b>", "'<a:b>'"},
          {"raw html", "<b>x</b>", "Raw(html)'<b>','x',Raw(html)'</b>'"},
          {"comment", "<!-->", "Raw(html)'<!-->'"},
          {"inline link", "[a](/u \"t\")", "Link(/u \"t\")['a']"},
          {"inline link angle", "[a](<b c>)", "Link(b c)['a']"},
          {"empty dest", "[a]()", "Link()['a']"},
          {"image", "![a *b*](/i)", "Img(/i)['a',_,Emph['b']]"},
          {"reference", "[x][Foo]", "Link(/url \"title\")['x']"},
          {"collapsed", "[foo][]", "Link(/url \"title\")['foo']"},
          {"shortcut", "[Bar\nBaz]", "Link(/bb)['Bar',SB,'Baz']"},
          {"undefined full", "[foo][nope]", "'[foo][nope]'"},
          {"link in link", "[a [b](/c)](/d)", "'[a',_,Link(/c)['b'],'](/d)'"},
          {"image holds link", "![a [b](/c)](/d)", "Img(/d)['a',_,Link(/c)['b']]"},
          {"unclosed", "[a", "'[a'"},
          {"unclosed image", "![a", "'![a'"},
          {"stray close", "a]", "'a]'"},
          {"emph across link", "*[a*](b)", "'*',Link(b)['a*']"},
          {"parens in dest", "[a](b(c)d)", "Link(b(c)d)['a']"},
          {"escaped dest", "[a](b\\*c)", "Link(b*c)['a']"},
          {"no smart", "\"a\" -- b...", "'\"a\"',_,'--',_,'b...'"},
      },
      exts({Extension::raw_html}), false);
  // Without raw_html, CommonMark reads tags as text and drops raw HTML of raw attributes.
  run_cases({{"raw html off", "<b>x</b>", "'<b>x</b>'"},
             {"raw attribute off", "`<b>`{=html}`c`{=latex}", "Raw(latex)'c'"}},
            exts({Extension::raw_attribute}), false);
}

// Many extensions are on at once, so the cases also show which reading wins when several compete
// for one character, such as the backslash of TeX math, raw TeX and plain escapes.
TEST(MarkdownInlines, Extensions) {
  Extensions ext =
      exts({Extension::smart, Extension::strikeout, Extension::superscript, Extension::subscript,
            Extension::tex_math_dollars, Extension::mark, Extension::emoji,
            Extension::bracketed_spans, Extension::link_attributes,
            Extension::inline_code_attributes, Extension::raw_attribute, Extension::raw_tex,
            Extension::tex_math_single_backslash, Extension::native_spans,
            Extension::autolink_bare_uris, Extension::inline_notes, Extension::raw_html});
  // Some leftovers are deliberate results. $$a$ has no closing pair, so its first dollar is text
  // and the rest inline math. ===a=== uses two signs on either side and leaves one as text. In $5
  // and $6 the second dollar follows a space and can't close. Raw TeX takes the spaces after
  // \alpha with it, and nested environments end at the matching \end. An unclosed span becomes raw
  // HTML written anew, with id first and double quotes.
  run_cases(
      {
          {"quotes", "\"a\" 'b'", "DQ['a'],_,SQ['b']"},
          {"apostrophe", "don't", "'don\xE2\x80\x99t'"},
          {"lone double quote", "5\" x", "'5\xE2\x80\x9C',_,'x'"},
          {"dashes", "a--b---c", "'a\xE2\x80\x93" "b\xE2\x80\x94" "c'"},
          {"ellipsis", "a...", "'a\xE2\x80\xA6'"},
          {"strike", "~~a~~", "Strike['a']"},
          {"sub", "H~2~O", "'H',Sub['2'],'O'"},
          {"sup", "2^10^", "'2',Sup['10']"},
          {"math", "$x$ and $$y$$", "M'x',_,'and',_,DM'y'"},
          {"math prices", "$5 and $6", "'$5',_,'and',_,'$6'"},
          {"math double then single", "$$a$", "'$',M'a'"},
          {"backslash math", "\\(x\\)", "M'x'"},
          {"mark", "==a==", "Span{.mark}['a']"},
          {"mark triple", "===a===", "'=',Span{.mark}['a'],'='"},
          {"emoji", ":smile: :nope:", "Span{.emoji data-emoji=smile}['\xF0\x9F\x98\x84'],_,':nope:'"},
          {"span", "[a]{.c}", "Span{.c}['a']"},
          {"empty attr", "[a]{}", "'[a]{}'"},
          {"link attrs", "[a](b){#i}{.c}", "Link{#i.c}(b)['a']"},
          {"code attrs", "`a`{.x}", "Code{.x}'a'"},
          {"raw attribute", "`<b>`{=html}", "Raw(html)'<b>'"},
          {"raw tex", "\\foo{bar} x", "Raw(tex)'\\foo{bar}',_,'x'"},
          {"raw tex spaces", "\\alpha  b", "Raw(tex)'\\alpha  ','b'"},
          {"raw tex env", "\\begin{x}\\begin{x}a\\end{x}\\end{x}!",
           "Raw(tex)'\\begin{x}\\begin{x}a\\end{x}\\end{x}','!'"},
          {"lone end", "\\end{x}", "'\\end{x}'"},
          {"native span", "<span id=\"i\" class=\"a b\">w</span>", "Span{#i.a.b}['w']"},
          {"native span unclosed", "<span class='a' id=i>w",
           "Raw(html)'<span id=\"i\" class=\"a\">','w'"},
          {"bare url", "see http://a.b/c.", "'see',_,Link(http://a.b/c)['http://a.b/c'],'.'"},
          {"www", "www.x.org", "Link(http://www.x.org)['www.x.org']"},
          {"bare email", "me@x.org.", "Link(mailto:me@x.org)['me@x.org'],'.'"},
          {"inline note", "a^[b *c*]", "'a',Note[P['b',_,Emph['c']]]"},
          {"inline note escaped", "^[a\\]b]", "Note[P['a]b']]"},
      },
      ext, false);
}

// The same marks read differently in this mode: ***a*** puts Strong outside Emph, four stars stay
// text, and code is trimmed fully, so a single space gives empty code where CommonMark keeps it.
// Characters such as a space or a bar are percent-encoded in the url, but an autolink's label
// keeps them. A backslash before a newline stays text and the break is soft.
TEST(MarkdownInlines, MarkdownMode) {
  Extensions ext = exts({Extension::raw_html, Extension::superscript, Extension::subscript,
                         Extension::strikeout, Extension::all_symbols_escapable});
  run_cases(
      {
          {"triple md", "***a***", "Strong[Emph['a']]"},
          {"two one", "**a*", "'**a*'"},
          {"four never opens", "****a****", "'****a****'"},
          {"intraword underscore md", "a_b_c", "'a',Emph['b'],'c'"},
          {"sup with space", "^a b^", "'^a',_,'b^'"},
          {"link dest spaces", "[a](b c)", "Link(b%20c)['a']"},
          {"link dest escaped", "[a](b|c)", "Link(b%7Cc)['a']"},
          {"nbsp escape", "a\\ b", "'a\xC2\xA0" "b'"},
          {"autolink class", "<http://a.b/|>", "Link{.uri}(http://a.b/%7C)['http://a.b/|']"},
          {"code trim", "`  a  `", "Code'a'"},
          {"code one space md", "` `", "Code''"},
          {"backslash lf md", "a\\\nb", "'a\\',SB,'b'"},
      },
      ext, true);
  // With no extensions at all, the backslash is dropped before > but kept before <, so the two
  // escapes of one input come out differently.
  run_cases({{"raw html off", "<b>x", "'<b>x'"}, {"escape lt md", "\\<\\>", "'\\<>'"}}, {}, true);
}

TEST(MarkdownInlines, NotesAndCitations) {
  Ctx ctx(exts({Extension::footnotes, Extension::citations}), false);
  // A reference needs its label listed here and its content in notes below. [^2] has neither and
  // stays text.
  ctx.note_labels = {"1"};
  ast::Blocks nb;
  nb.emplace_back(ast::Para{ast::Inlines{ast::Str{"n"}}});
  ctx.notes["1"] = nb;
  EXPECT_EQ(ctx.parse("a[^1]"), "'a',Note[P['n']]");
  // The exclamation mark doesn't make an image of a note reference; it stays text in front of the
  // note.
  EXPECT_EQ(ctx.parse("![^1]"), "'!',Note[P['n']]");
  EXPECT_EQ(ctx.parse("[^2]"), "'[^2]'");
  // Inside a note a known reference becomes an empty Str, neither a nested note nor its source
  // text, so a note that refers to itself can't expand without end.
  ctx.env.in_note = true;
  EXPECT_EQ(ctx.parse("[^1]"), "''");
  ctx.env.in_note = false;
  EXPECT_EQ(ctx.parse("@doe says"), "Cite(doe:0:1:/;)['@doe'],_,'says'");
  EXPECT_EQ(ctx.parse("a@b.c"), "'a@b.c'");
  // The modes differ: 0 for the bare key above, 2 for a key in brackets and 1 for one with a minus
  // sign. The suffix keeps its leading comma, and the content of the Cite is the bracket text as
  // written.
  EXPECT_EQ(ctx.parse("[see @doe, p. 3; -@roe]"),
            "Cite(doe:2:2:'see'/',',_,'p.',_,'3';roe:1:2:/;)['[see',_,'@doe,',_,'p.',_,'3;',_,"
            "'-@roe]']");
  EXPECT_EQ(ctx.parse("@a."), "Cite(a:0:3:/;)['@a'],'.'");
  EXPECT_EQ(ctx.parse("[no key]"), "'[no',_,'key]'");
}

TEST(MarkdownInlines, NoteCopiesAreCapped) {
  Ctx ctx(exts({Extension::footnotes}), false);
  ctx.note_labels = {"1"};
  ast::Blocks nb;
  nb.emplace_back(ast::Para{ast::Inlines{ast::Str{std::string(1000, 'x')}}});
  ctx.notes["1"] = nb;
  // The allowance is shared by both parses below and isn't refilled between them. The first must
  // still produce a note; by the second it is used up, so all three references stay text and merge
  // into one Str. The first check looks at the start alone, leaving open how many copies fit.
  ctx.copy_allowance = brenk_base::Allowance(2500);
  EXPECT_EQ(ctx.parse("[^1][^1][^1]").substr(0, 5), "Note[");
  std::string r = ctx.parse("[^1][^1][^1]");
  EXPECT_NE(r.find("'[^1][^1][^1]'"), std::string::npos) << r;
}

TEST(MarkdownInlines, Documents) {
  Extensions ext = exts({Extension::footnotes, Extension::citations, Extension::task_lists,
                         Extension::implicit_figures, Extension::implicit_header_references,
                         Extension::auto_identifiers});
  // The note's reference to itself turns into the empty Str between the two spaces. Both copies of
  // the note carry the same citation number, and the citation in the last paragraph is numbered 1
  // as well.
  EXPECT_EQ(read_doc("a[^n] b[^n]\n\n[^n]: note [^n] @k\n\n@k", ext, false),
            "P['a',Note[P['note',_,'',_,Cite(k:0:1:/;)['@k']]],_,'b',Note[P['note',_,'',_,"
            "Cite(k:0:1:/;)['@k']]]]P[Cite(k:0:1:/;)['@k']]");
  // The reference stands before its header, so it can resolve only once the whole document is
  // known. Its label matches the header text regardless of case, and the definition of b leaves no
  // block behind.
  EXPECT_EQ(read_doc("[a]\n\n[b]: /u\n\n# A\n", ext, false),
            "P[Link(#a)['a']]H1{#a}['A']");
  // The id moves from the image to the figure, so the inner image prints without attributes; its
  // text serves as the caption and also stays in the image.
  EXPECT_EQ(read_doc("![cap](/i.png){#f}", exts({Extension::implicit_figures, Extension::link_attributes}), false),
            "Fig{#f}[Plain['cap']|Plain[Img(/i.png)['cap']]]");
  // The boxes become characters in the item's text, an empty one for [ ] and a crossed one for
  // [x]. The item without a box ends up in a second list.
  EXPECT_EQ(read_doc("- [ ] a\n- [x] b\n- c\n", ext, false),
            "UL[(Plain['\xE2\x98\x90',_,'a'])(Plain['\xE2\x98\x92',_,'b'])]UL[(Plain['c'])]");
  // The explicit length 3 is needed because a plain literal would stop at the null. The null comes
  // out as U+FFFD. The expected literal is split before b, since b is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(read_doc(std::string("a\0b", 3), {}, false), "P['a\xEF\xBF\xBD" "b']");
}

TEST(MarkdownInlines, NoteReferencesCannotBlowUp) {
  // A few kilobytes referencing a long note thousands of times: the copies stop at the cap.
  auto make = [](std::size_t n) {
    // The references share one paragraph and the note has n words, so the text grows by 9
    // characters per step while full copies would hold n times n words. At 4000 that is about 36
    // KB of input against 16 million words.
    std::string doc;
    for (std::size_t i = 0; i < n; ++i) doc += "[^a]";
    doc += "\n\n[^a]: ";
    for (std::size_t i = 0; i < n; ++i) doc += "word ";
    return doc;
  };
  brenk_core::ReaderOptions opts;
  opts.extensions = exts({Extension::footnotes});
  ast::Document d = cm::CommonmarkReader().read(make(4000), opts);
  std::size_t notes = 0;
  // is<> gives a bool that adds 0 or 1. References past the cap remain as text in the same
  // paragraph and aren't counted, so the total lies strictly between a handful and all 4000.
  for (const auto& in : d.blocks.at(0).as<ast::Para>().content) notes += in.is<ast::Note>();
  EXPECT_GT(notes, 10u);
  EXPECT_LT(notes, 4000u);
  // Without the cap the copies grow with the square of the size.
  EXPECT_TRUE(growth::scales(make, [&](const std::string& doc) { cm::CommonmarkReader().read(doc, opts); }, 250));
}

// One hundred nested notes exceed the limit, so the openers past it must show up as the start of a
// plain Str, which is what the quote in the searched text stands for. The exact limit isn't fixed
// here.
TEST(MarkdownInlines, NestingLimits) {
  Ctx ctx(exts({Extension::inline_notes}), false);
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "^[";
  deep += "x";
  for (int i = 0; i < 100; ++i) deep += "]";
  std::string r = ctx.parse(deep);
  EXPECT_NE(r.find("'^[^[^["), std::string::npos);
}

TEST(MarkdownInlines, PathologicalInputsStayFast) {
  Extensions all = exts({Extension::smart, Extension::strikeout, Extension::superscript,
                         Extension::subscript, Extension::tex_math_dollars, Extension::mark,
                         Extension::bracketed_spans, Extension::link_attributes,
                         Extension::raw_tex, Extension::tex_math_single_backslash,
                         Extension::tex_math_double_backslash, Extension::native_spans,
                         Extension::autolink_bare_uris, Extension::inline_notes,
                         Extension::citations, Extension::footnotes, Extension::raw_html});
  // The inputs repeat an opener that has no closer, or one that comes late. A parser that searched
  // to the end again from each opener would need quadratic time.
  auto rep = [](std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  // Each input is built from n repetitions: 625 and 2500 (and 10000 for a second look).
  const std::function<std::string(std::size_t)> inputs[] = {
      [&](std::size_t n) { return rep("[", n); },
      [&](std::size_t n) { return rep("*a ", n); },
      [&](std::size_t n) { return rep("`", n) + "x"; },
      [&](std::size_t n) { return rep("` ``", n); },
      [&](std::size_t n) { return rep("<", n); },
      [&](std::size_t n) { return rep("<!-- ", n); },
      [&](std::size_t n) { return rep("\\(", n) + "\\\\)"; },
      [&](std::size_t n) { return rep("^[", n); },
      [&](std::size_t n) { return rep("\"a '", n); },
      [&](std::size_t n) { return rep("[@a ", n) + rep("]", n); },
      [&](std::size_t n) { return rep("\\a{", n) + "}"; },
      [&](std::size_t n) { return rep("\\begin{x}", n) + "\\end{x}"; },
      [&](std::size_t n) { return rep("[a]{.b ", n) + "}"; },
      [&](std::size_t n) { return rep("_a ", n) + rep("a_ ", n); },
      [&](std::size_t n) { return rep("**a ", n) + rep("a* ", n); },
      [&](std::size_t n) { return rep("http://", n); },
      [&](std::size_t n) { return rep("a@", n); },
      [&](std::size_t n) { return rep("<span>", n); },
      [&](std::size_t n) { return rep("[a](b (", n) + ")"; },
      [&](std::size_t n) { return rep("==a ", n); },
      [&](std::size_t n) { return rep("~~a ", n); },
      [&](std::size_t n) { return rep("![", n) + rep("](b)", n); },
  };
  for (bool md : {false, true}) {
    for (const auto& make : inputs) {
      // The parser gets a new Ctx on each run, so no used-up allowance from an earlier run can
      // shorten a later one. The result isn't rendered, which keeps the cost of show out of the
      // measurement.
      auto parse = [&](const std::string& in) {
        Ctx ctx(all, md);
        cm::parse_inlines(in, ctx.env);
      };
      // A short sample built from four repetitions names the failing input, as the full text would
      // be far too long for the message.
      EXPECT_TRUE(growth::scales(make, parse, 625)) << make(4).substr(0, 24) << " markdown=" << md;
    }
  }
}

// The scratch of a document remembers the stretch of its owner's stack that leaves room for
// the leaves' recursion: frames below the owner on that stack are in it, frames above the owner
// or on another stack are not, and a stack short of room has no such stretch.
[[gnu::noinline]] bool roomy_below(const cm::InlineScratch& scratch, int depth) {
  // The padding takes at least 512 bytes of a frame, and volatile forces its writes to happen. The
  // depth thus sets how far below the caller stack_roomy is asked; the answer depends on the frame
  // asking, not just on the scratch.
  volatile char pad[512] = {};
  (void)pad;
  if (depth > 0) return roomy_below(scratch, depth - 1);
  return scratch.stack_roomy();
}

[[gnu::noinline]] std::unique_ptr<cm::InlineScratch> scratch_made_below(int depth) {
  volatile char pad[512] = {};
  (void)pad;
  // The scratch is built in the deepest frame but lives on the heap, so it outlasts that frame and
  // can be asked from places above where it was made.
  if (depth > 0) return scratch_made_below(depth - 1);
  return std::make_unique<cm::InlineScratch>();
}

TEST(MarkdownInlines, ScratchKnowsTheRoomOfItsOwnersStack) {
  cm::InlineScratch scratch;
  EXPECT_TRUE(roomy_below(scratch, 0));
  EXPECT_TRUE(roomy_below(scratch, 40));
  // The callback is a plain function taking a void pointer, so it can't capture and gets its data
  // through this struct. roomy starts as true: the check for false then also proves that the
  // callback ran.
  struct Call {
    const cm::InlineScratch* scratch;
    bool roomy = true;
  } call{&scratch};
  brenk_base::stack::run_on_segment(brenk_base::stack::kGrowStep, [](void* p) {
    auto* c = static_cast<Call*>(p);
    c->roomy = roomy_below(*c->scratch, 4);
  }, &call);
  EXPECT_FALSE(call.roomy);  // a frame on another stack
  // Made deep below this frame: this frame and the first ones below it lie above the stretch.
  auto deep = scratch_made_below(60);
  // The scratch was made 60 frames down. This frame and a probe 2 frames down lie above that point
  // and get false, while a probe 120 frames down has passed it and gets true.
  EXPECT_FALSE(deep->stack_roomy());
  EXPECT_FALSE(roomy_below(*deep, 2));
  EXPECT_TRUE(roomy_below(*deep, 120));
}

TEST(MarkdownInlines, ScratchOnAShortStackHasNoRoomyStretch) {
  // A thread whose whole stack is below the low-water mark of stack growth.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // std::thread offers no way to choose a stack size, so the thread is made with pthreads. The
  // call fails for a size the system doesn't accept, and ASSERT stops the test before a thread
  // starts.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, brenk_base::stack::kLowWater / 2), 0);
  struct Seen {
    bool roomy = true;
  } seen;
  pthread_t t;
  // The scratch must be made inside the thread, since it records the stack of the frame that makes
  // it.
  ASSERT_EQ(pthread_create(&t, &attr, [](void* p) -> void* {
    auto* s = static_cast<Seen*>(p);
    cm::InlineScratch scratch;
    s->roomy = roomy_below(scratch, 0);
    return nullptr;
  }, &seen), 0);
  // seen lives in this frame and the thread writes to it, so the join must come before the check
  // below and before the frame ends.
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_FALSE(seen.roomy);
}

}  // namespace

}  // namespace test_markdown_inlines
