// Typst show rules: selectors, the spans of text and patterns, and rewriting under the budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "readers/typst/eval_budget.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/show.hpp"

namespace test_typst_show {

namespace ast = brenk_ast::ast;
namespace typst = brenk_readers::typst;
namespace show = brenk_readers::typst::show;

namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Filters are pairs of field name and wanted value. With the default empty list the name alone
// decides, which is how most selector checks here call it.
show::Selector element(std::string name, std::vector<std::pair<std::string, typst::Value>> filters = {}) {
  return show::Selector{show::Selector::Element{std::move(name), std::move(filters)}};
}

// The whole string goes into one Str, even if it holds spaces, so tests can read it back as
// element 0 of the list.
ast::Inlines text(const std::string& s) {
  ast::Inlines out;
  out.push_back(ast::Str{s});
  return out;
}

// The heading text is fixed at "h" so that a literal selector for "h" has something to find.
// BlockSelectors uses that to show that the kind of selector, not the text, leads to the refusal.
ast::Block header(std::int64_t level) { return ast::Header{level, {}, text("h")}; }

ast::Block code_block() { return ast::CodeBlock{{}, "x"}; }

// The class "ref" is what tells this link from a plain one: InlineSelectors expects `ref` to pick
// it and `link` to pass it over.
ast::Inline ref_link() {
  ast::Attr a;
  a.classes.push_back("ref");
  return ast::Link(a, text("r"), ast::Target{"#r", ""});
}

}  // namespace

TEST(TypstShow, LiteralSpans) {
  // Spans are half-open byte ranges: "cat" takes offsets 3, 4 and 5 of "concatenate", which gives
  // {3, 6}.
  EXPECT_EQ(show::literal_spans("concatenate", "cat"), (Spans{{3, 6}}));
  // Matches do not overlap. After {0, 2} the search resumes at 2, so the occurrence starting at 1
  // is not reported.
  EXPECT_EQ(show::literal_spans("aaaa", "aa"), (Spans{{0, 2}, {2, 4}}));
  // An empty needle yields no span at all, unlike an empty regex match, which PatternSpans expects
  // to be reported.
  EXPECT_EQ(show::literal_spans("abc", ""), Spans{});
  EXPECT_EQ(show::literal_spans("", "a"), Spans{});
  // One match per character asks for 3,145,728 spans. The list has to stop at exactly kMaxSpans
  // instead of growing with the text.
  std::string many(3u << 20, 'a');
  EXPECT_EQ(show::literal_spans(many, "a").size(), show::kMaxSpans);
}

TEST(TypstShow, BlockSelectors) {
  using typst::Value;
  EXPECT_TRUE(show::block_selected(element("heading"), header(2)));
  // Level filters compare as numbers, so the integer 2 and the float 2 both fit a level 2 heading,
  // and `depth` reads the same field as `level`. The text "2" is not converted and refuses.
  EXPECT_TRUE(show::block_selected(element("heading", {{"level", Value::integer(2)}}), header(2)));
  EXPECT_TRUE(show::block_selected(element("heading", {{"depth", Value::number(2)}}), header(2)));
  EXPECT_FALSE(show::block_selected(element("heading", {{"level", Value::integer(1)}}), header(2)));
  // A filter on a field the heading lacks makes the selector refuse. It is not skipped, even
  // though its value 2 equals the level.
  EXPECT_FALSE(show::block_selected(element("heading", {{"size", Value::integer(2)}}), header(2)));
  EXPECT_FALSE(show::block_selected(element("heading", {{"level", Value::text("2")}}), header(2)));
  EXPECT_TRUE(show::block_selected(element("raw"), code_block()));
  // `raw` names code in both forms, and `block` tells them apart: a code block answers true here,
  // and inline code answers false in InlineSelectors.
  EXPECT_TRUE(show::block_selected(element("raw", {{"block", Value(true)}}), code_block()));
  EXPECT_FALSE(show::block_selected(element("raw", {{"block", Value(false)}}), code_block()));
  EXPECT_FALSE(show::block_selected(element("raw", {{"lang", Value(true)}}), code_block()));
  EXPECT_TRUE(show::block_selected(element("par"), ast::Para{text("x")}));
  EXPECT_FALSE(show::block_selected(element("par", {{"x", Value(true)}}), ast::Para{text("x")}));
  // `par` takes Para only. A Plain with the same content is left alone.
  EXPECT_FALSE(show::block_selected(element("par"), ast::Plain{text("x")}));
  // Default-built nodes are enough from here on, because these selectors carry no filters and go
  // by the kind of block alone.
  EXPECT_TRUE(show::block_selected(element("list"), ast::BulletList{}));
  EXPECT_TRUE(show::block_selected(element("enum"), ast::OrderedList{}));
  EXPECT_TRUE(show::block_selected(element("line"), ast::HorizontalRule{}));
  EXPECT_TRUE(show::block_selected(element("terms"), ast::DefinitionList{}));
  EXPECT_TRUE(show::block_selected(element("table"), ast::TableBlock{}));
  EXPECT_TRUE(show::block_selected(element("quote"), ast::BlockQuote{}));
  EXPECT_TRUE(show::block_selected(element("figure"), ast::Figure{}));
  EXPECT_FALSE(show::block_selected(element("strong"), ast::Para{text("x")}));
  // The heading's text is exactly "h", yet a literal selector does not pick the block. Literal
  // needles apply to text inside inlines, as RewriteText shows.
  show::Selector literal{show::Selector::Text{"h"}};
  EXPECT_FALSE(show::block_selected(literal, header(1)));
}

TEST(TypstShow, InlineSelectors) {
  using typst::Value;
  // The inline comes in by value, so whatever inline_selected moves out of it is lost only from
  // this copy. The value itself is dropped and just the yes or no is kept.
  auto pick = [](const show::Selector& s, ast::Inline i) { return show::inline_selected(s, i).has_value(); };
  // A picked text is copied and stays where it was; a picked element moves into the value whole.
  ast::Inline word(ast::Str{"abc"});
  auto t = show::inline_selected(element("text"), word);
  ASSERT_TRUE(t);
  ASSERT_NE(t->get<typst::Str>(), nullptr);
  EXPECT_EQ(t->get<typst::Str>()->text, "abc");
  ASSERT_TRUE(word.is<ast::Str>());
  EXPECT_EQ(word.get_if<ast::Str>()->text, "abc");
  ast::Inline strong(ast::Strong{text("x")});
  // The copy has to be made before the call: a picked element is moved into the returned value, so
  // `strong` can no longer serve for the comparison.
  const ast::Inline before = strong;
  auto s = show::inline_selected(element("strong"), strong);
  ASSERT_TRUE(s);
  ASSERT_NE(s->get<typst::InlinesV>(), nullptr);
  ASSERT_EQ(s->get<typst::InlinesV>()->inlines.size(), 1u);
  EXPECT_TRUE(s->get<typst::InlinesV>()->inlines[0] == before);
  ast::Inline plain(ast::Strong{text("y")});
  // Refusal must leave the argument as it was, since the caller goes on using an inline that was
  // not picked. Comparing with a copy catches a move made too early.
  const ast::Inline untouched = plain;
  EXPECT_FALSE(show::inline_selected(element("emph"), plain));
  EXPECT_TRUE(plain == untouched);
  EXPECT_TRUE(pick(element("emph"), ast::Emph{}));
  EXPECT_TRUE(pick(element("strike"), ast::Strikeout{}));
  EXPECT_TRUE(pick(element("underline"), ast::Underline{}));
  EXPECT_TRUE(pick(element("smallcaps"), ast::SmallCaps{}));
  EXPECT_TRUE(pick(element("super"), ast::Superscript{}));
  EXPECT_TRUE(pick(element("sub"), ast::Subscript{}));
  EXPECT_TRUE(pick(element("quote"), ast::Quoted{}));
  EXPECT_TRUE(pick(element("footnote"), ast::Note{}));
  EXPECT_TRUE(pick(element("image"), ast::Image{}));
  EXPECT_TRUE(pick(element("math.equation"), ast::Math{}));
  EXPECT_TRUE(pick(element("cite"), ast::Cite{}));
  // A Cite answers to two names, `cite` and `ref`, whereas a link answers to `ref` or to `link`
  // depending on its class.
  EXPECT_TRUE(pick(element("ref"), ast::Cite{}));
  EXPECT_TRUE(pick(element("ref"), ref_link()));
  EXPECT_FALSE(pick(element("link"), ref_link()));
  EXPECT_TRUE(pick(element("link"), ast::Link{}));
  EXPECT_FALSE(pick(element("ref"), ast::Link{}));
  EXPECT_TRUE(pick(element("raw"), ast::Code{}));
  EXPECT_TRUE(pick(element("raw", {{"block", Value(false)}}), ast::Code{}));
  EXPECT_FALSE(pick(element("raw", {{"block", Value(true)}}), ast::Code{}));
  // As with blocks, an unknown field refuses even when the element name fits.
  EXPECT_FALSE(pick(element("strong", {{"x", Value(true)}}), ast::Strong{}));
  EXPECT_FALSE(pick(element("heading"), ast::Str{"h"}));
  // The text equals the needle, but a literal selector does not pick a whole inline. Replacing
  // text goes through spans instead.
  EXPECT_FALSE(pick(show::Selector{show::Selector::Text{"h"}}, ast::Str{"h"}));
}

TEST(TypstShow, Truth) {
  using typst::Value;
  EXPECT_FALSE(show::is_true(Value()));
  EXPECT_FALSE(show::is_true(Value(false)));
  EXPECT_TRUE(show::is_true(Value(true)));
  EXPECT_FALSE(show::is_true(Value::integer(0)));
  EXPECT_TRUE(show::is_true(Value::integer(-2)));
  EXPECT_FALSE(show::is_true(Value::number(0.0)));
  // NaN counts as true because it is not equal to zero, and zero is the number that counts as
  // false.
  EXPECT_TRUE(show::is_true(Value::number(std::nan(""))));
  EXPECT_FALSE(show::is_true(Value::text("")));
  EXPECT_TRUE(show::is_true(Value::text("x")));
}

TEST(TypstShow, PatternSpans) {
  auto spans = [](const char* regex, std::string_view text) {
    auto p = typst::Pattern::regex(regex);
    // EXPECT_TRUE records a failure without leaving the lambda, so the next line still has to test
    // `p` before dereferencing it.
    EXPECT_TRUE(p.has_value());
    return p ? show::pattern_spans(*p, text) : Spans{};
  };
  // "12" lies at offsets 1 and 2 and "3" at offset 4, hence {1, 3} and {4, 5}.
  EXPECT_EQ(spans("[0-9]+", "a12b3"), (Spans{{1, 3}, {4, 5}}));
  // After an empty match the search goes on one character later, a whole UTF-8 character.
  EXPECT_EQ(spans("x*", "ab"), (Spans{{0, 0}, {1, 1}, {2, 2}}));
  // The two bytes of the first character put the next empty match at 2, not at 1, and the end of
  // the text at 3. The literal is split in two because "a" is a hex digit and would otherwise be
  // read as part of the escape before it.
  EXPECT_EQ(spans("z*", "\xc3\xa9" "a"), (Spans{{0, 0}, {2, 2}, {3, 3}}));
  EXPECT_EQ(spans("a", ""), Spans{});
  // An empty expression matches an empty text once, at 0, while "a" finds nothing there. Reaching
  // the end of the text therefore must not stop the search before it has tried that position.
  EXPECT_EQ(spans("", "").size(), 1u);
  std::string many(3u << 20, 'a');
  EXPECT_EQ(spans("a", many).size(), show::kMaxSpans);
  EXPECT_FALSE(typst::Pattern::regex("(").has_value());
}

namespace {

// The source is empty because the tests call the rewriting methods directly and hand them trees
// they built themselves.
typst::Parser parser() { return typst::Parser(U"", std::nullopt); }

// The transform is a fixed value, so the replacement does not depend on what was matched.
show::Rule replace_text(const char* needle, const char* by) {
  return show::Rule{show::Selector{show::Selector::Text{needle}},
                    show::Transform{show::Transform::Value{typst::Value::text(by)}}};
}

// Only the top level is spelled out. Anything other than text and spaces shows as "<>", so a test
// can see that a nested element kept its place without looking into it.
std::string joined(const ast::Inlines& inlines) {
  std::string out;
  for (const auto& i : inlines) {
    if (const auto* s = i.get_if<ast::Str>()) out += s->text;
    else if (i.is<ast::Space>()) out += " ";
    else out += "<>";
  }
  return out;
}

}  // namespace

TEST(TypstShow, RewriteText) {
  auto p = parser();
  ast::Inlines in;
  in.push_back(ast::Str{"concatenate"});
  in.push_back(ast::Space{});
  in.push_back(ast::Strong{text("cat")});
  auto out = p.rewrite_inlines(replace_text("cat", "dog"), std::move(in));
  // The word splits into "con", "dog" and "enate", and the space and the Strong follow, which
  // makes five inlines.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(joined(out), "condogenate <>");
  // The rule also reaches text nested in other inlines: the Strong survives as element 4 and its
  // content is replaced.
  EXPECT_EQ(out[4].as<ast::Strong>().content[0].as<ast::Str>().text, "dog");
  // Not searched again: a replacement holding the needle stays.
  ast::Inlines a = text("a");
  EXPECT_EQ(joined(p.rewrite_inlines(replace_text("a", "aa"), std::move(a))), "aa");
}

TEST(TypstShow, RewriteBlocks) {
  auto p = parser();
  // A default-built transform value is none, so a picked heading is removed and nothing takes its
  // place.
  show::Rule drop{element("heading", {{"level", typst::Value::integer(2)}}), show::Transform{show::Transform::Value{}}};
  ast::Blocks in;
  in.push_back(header(1));
  in.push_back(header(2));
  ast::Blocks quoted;
  quoted.push_back(header(2));
  in.push_back(ast::BlockQuote{std::move(quoted)});
  auto out = p.rewrite_blocks(drop, std::move(in));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].is<ast::Header>());
  // The level 2 heading inside the quote goes as well, which shows that the walk enters nested
  // blocks. The emptied quote itself stays, since the rule did not pick it.
  EXPECT_TRUE(out[1].as<ast::BlockQuote>().content.empty());
}

TEST(TypstShow, SpentBudgetLeavesElementsUnchanged) {
  auto p = parser();
  typst::eval_budget::State state;
  // Four steps end in the middle of the list: the first "a" takes one and its substitution
  // another, the space takes the third and the second "a" the fourth. The second substitution is
  // refused, giving "b a a a".
  state.steps = brenk_base::Allowance(4);
  typst::eval_budget::Scope scope(state);
  ast::Inlines in;
  for (int i = 0; i < 4; ++i) {
    if (i) in.push_back(ast::Space{});
    in.push_back(ast::Str{"a"});
  }
  // Steps go to each inline and each substitution; once they are spent the rest stays as it was.
  auto out = p.rewrite_inlines(replace_text("a", "b"), std::move(in));
  EXPECT_EQ(joined(out), "b a a a");
  // exhausted() takes no argument and reads the budget in force, so it has to be asked while
  // `scope` is alive.
  EXPECT_TRUE(typst::eval_budget::exhausted());
}

// An element rule over words, spaces, soft breaks, formulas, code and line breaks with picked
// elements among them, at every allowance from none to more than the whole walk needs: each
// inline takes a step and each replacement one more; the steps left and the output are those of
// that count, wherever in a run of words the budget ends.
TEST(TypstShow, ElementRuleAtEveryAllowance) {
  // w: a word, s: a space, b: a soft break, m: a formula, c: code, l: a line break, e: an
  // emphasis (picked and replaced by "X").
  const std::vector<std::string> shapes = {"wswbwesweebw", "e", "wwwwww", "ewsbswe", "sbsbsbsbse", "",
                                           "wmsclwemcw", "mcl", "emclmcle", "lsmbcwe"};
  show::Rule rule{element("emph"), show::Transform{show::Transform::Value{typst::Value::text("X")}}};
  auto make = [](const std::string& shape) {
    ast::Inlines in;
    for (char c : shape) {
      if (c == 'w') in.push_back(ast::Str{"w"});
      else if (c == 's') in.push_back(ast::Space{});
      else if (c == 'b') in.push_back(ast::SoftBreak{});
      else if (c == 'm') in.push_back(ast::Math(ast::MathType::InlineMath, "m"));
      else if (c == 'c') in.push_back(ast::Code(ast::Attr{}, "c"));
      else if (c == 'l') in.push_back(ast::LineBreak{});
      else in.push_back(ast::Emph{text("e")});
    }
    return in;
  };
  // Replacements are Str nodes and print their own text, "X", so a replaced emphasis cannot be
  // confused with an untouched one, printed as "e". A "?" would betray an inline that make() does
  // not build.
  auto show_of = [](const ast::Inlines& list) {
    std::string out;
    for (const auto& i : list) {
      if (const auto* s = i.get_if<ast::Str>()) out += s->text.str();
      else if (i.is<ast::Space>()) out += "s";
      else if (i.is<ast::SoftBreak>()) out += "b";
      else if (i.is<ast::Emph>()) out += "e";
      else if (i.is<ast::Math>()) out += "m";
      else if (i.is<ast::Code>()) out += "c";
      else if (i.is<ast::LineBreak>()) out += "l";
      else out += "?";
    }
    return out;
  };
  for (const auto& shape : shapes) {
    // An inline costs at most two steps, one for itself and one for its replacement. The upper
    // bound thus lies past the need of every shape, and the empty shape is still tried with 0, 1
    // and 2 steps.
    for (std::uint64_t allowance = 0; allowance <= 2 * shape.size() + 2; ++allowance) {
      SCOPED_TRACE(shape + " with " + std::to_string(allowance) + " steps");
      // What a walk one inline at a time gives.
      std::uint64_t left = allowance;
      bool spent = false;
      std::string expected;
      for (char c : shape) {
        const std::string as_is(1, c == 'e' ? 'e' : c);
        // `spent` stays set once a step is refused, so the rest of the shape is copied unchanged.
        if (spent || left < 1) {
          spent = true;
          expected += as_is;
          continue;
        }
        left -= 1;
        if (c != 'e') {
          expected += as_is;
          continue;
        }
        // The emphasis has paid for its visit but cannot pay for the replacement, so it comes back
        // as "e". The shape "e" with one step ends here.
        if (left < 1) {
          spent = true;
          expected += "e";
          continue;
        }
        left -= 1;
        expected += "X";
      }
      if (spent) left = 0;
      auto p = parser();
      typst::eval_budget::State state;
      state.steps = brenk_base::Allowance(allowance);
      typst::eval_budget::Scope scope(state);
      auto out = p.rewrite_inlines(rule, make(shape));
      EXPECT_EQ(show_of(out), expected);
      EXPECT_EQ(state.steps.left(), left);
      // Using up the allowance is not the same as being exhausted: "e" with two steps ends with
      // none left and an "X", and exhausted() is still false because nothing was refused.
      EXPECT_EQ(typst::eval_budget::exhausted(), spent);
    }
  }
}

TEST(TypstShow, ProducedBytesAreCharged) {
  auto p = parser();
  typst::eval_budget::State state;
  state.bytes = brenk_base::Allowance(1000);
  typst::eval_budget::Scope scope(state);
  ast::Inlines in = text(std::string(100, 'a'));
  auto out = p.rewrite_inlines(replace_text("a", "bb"), std::move(in));
  std::string all = joined(out);
  // Each replacement writes two letters, so half the count of "b" is the number of replacements.
  auto replaced = std::count(all.begin(), all.end(), 'b') / 2;
  EXPECT_GT(replaced, 0);
  // Two bytes per replacement would let all 100 fit into 1000 bytes. Staying under 30 means that a
  // replacement is charged for more than its letters.
  EXPECT_LT(replaced, 30);
  // Refused matches keep their "a", so replaced and remaining ones still add up to 100 and no text
  // is lost at the point where the budget ends.
  EXPECT_EQ(std::count(all.begin(), all.end(), 'a'), 100 - replaced);
  EXPECT_TRUE(typst::eval_budget::exhausted());
}

// A picked element whose replacement the byte budget refuses comes back exactly as it was, even
// when the transform took its content apart to build the replacement: links under `underline`,
// headings under `strong`, with the budget refusing at once and after the first replacement.
TEST(TypstShow, RefusedReplacementGivesTheElementBack) {
  ast::Attr attr;
  attr.id = "l";
  attr.classes.push_back("c");
  auto link = [&](const std::string& words) { return ast::Inline(ast::Link(attr, text(words), ast::Target{"https://e.org", "t"})); };
  // The list is built anew for every use, because rewriting consumes its input and the comparison
  // needs an untouched twin.
  auto inlines = [&] {
    ast::Inlines in;
    in.push_back(link("one"));
    in.push_back(ast::Space{});
    in.push_back(ast::Emph{text("two")});
    in.push_back(link("three"));
    // This link has the class "ref", so the `link` rule must pass over it. It is the element at
    // index 4 in the checks below.
    in.push_back(ref_link());
    return in;
  };
  auto blocks = [&] {
    ast::Blocks in;
    in.push_back(ast::Header{2, attr, text("one")});
    in.push_back(ast::Para{inlines()});
    in.push_back(ast::Header{1, {}, text("three")});
    return in;
  };
  const show::Rule underline{element("link"), show::Transform{show::Transform::Name{"underline"}}};
  const show::Rule strong{element("heading"), show::Transform{show::Transform::Name{"strong"}}};
  // Zero bytes refuse the first replacement and 1 << 20 leaves room for all of them. The two small
  // values lie between these ends.
  for (std::uint64_t bytes : {0u, 1u, 4u, 1u << 20}) {
    SCOPED_TRACE("bytes " + std::to_string(bytes));
    const bool roomy = bytes == (1u << 20);
    // A rewrite by a parser of its own under this byte allowance.
    auto under_budget = [&](auto&& rewrite) {
      auto p = parser();
      typst::eval_budget::State state;
      state.bytes = brenk_base::Allowance(bytes);
      typst::eval_budget::Scope scope(state);
      // The budget ends with this call, so the comparisons that follow run outside it.
      return rewrite(p);
    };
    {
      const ast::Inlines before = inlines();
      auto out = under_budget([&](auto& p) { return p.rewrite_inlines(underline, inlines()); });
      ASSERT_EQ(out.size(), before.size());
      // The space, the emphasis and the "ref" link are not picked, so they must come through
      // unchanged under every allowance.
      for (std::size_t i : {1u, 2u, 4u}) EXPECT_TRUE(out[i] == before[i]) << i;
      for (std::size_t i : {0u, 3u}) {
        if (roomy) {
          ASSERT_TRUE(out[i].is<ast::Underline>()) << i;
          ASSERT_EQ(out[i].as<ast::Underline>().content.size(), 1u);
          EXPECT_TRUE(out[i].as<ast::Underline>().content[0] == before[i]) << i;
        } else if (!out[i].is<ast::Underline>()) {
          // With little room the first link may be either wrapped or refused. If it is not an
          // Underline it has to equal the original in full, attributes and target included.
          EXPECT_TRUE(out[i] == before[i]) << i;
        }
      }
      if (!roomy) EXPECT_TRUE(out[3] == before[3]);
    }
    {
      const ast::Blocks before = blocks();
      auto out = under_budget([&](auto& p) { return p.rewrite_blocks(strong, blocks()); });
      ASSERT_EQ(out.size(), before.size());
      // The paragraph holds links and an emphasis but no heading, so the `strong` rule leaves it
      // equal at every allowance.
      EXPECT_TRUE(out[1] == before[1]);
      if (!roomy) {
        EXPECT_TRUE(out[2] == before[2]);
        // Only with no bytes at all is the first heading sure to be refused. For 1 and 4 bytes the
        // test leaves its fate open and checks the last one.
        if (bytes == 0) EXPECT_TRUE(out[0] == before[0]);
      } else {
        EXPECT_FALSE(out[0] == before[0]);
        EXPECT_FALSE(out[2] == before[2]);
      }
    }
  }
}

TEST(TypstShow, DeepTreesOnTheCallersStack) {
  // One stack frame per level would be too much at this depth, so the rewrite must not recurse,
  // and neither must the destruction of the tree when the test ends.
  constexpr int kDepth = 200000;
  ast::Inlines inner = text("cat");
  for (int i = 0; i < kDepth; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Emph{std::move(inner)});
    // The tree grows from the inside out by moves, so adding a level does not copy the levels
    // below it.
    inner = std::move(outer);
  }
  auto p = parser();
  auto out = p.rewrite_inlines(replace_text("cat", "dog"), std::move(inner));
  const ast::Inlines* at = &out;
  for (int i = 0; i < kDepth; ++i) {
    // ASSERT stops the test before the next line indexes a list that lost its only element.
    ASSERT_EQ(at->size(), 1u);
    at = &(*at)[0].as<ast::Emph>().content;
  }
  EXPECT_EQ(joined(*at), "dog");
}

}  // namespace test_typst_show
