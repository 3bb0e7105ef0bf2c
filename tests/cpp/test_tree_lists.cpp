// The tree's own containers, checked against the standard ones they stand in for: a List of
// nodes against std::vector, a Str's text against std::string, through long random runs of
// edits, including edits whose arguments point into the container itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "ast/ast.hpp"

namespace test_tree_lists {

namespace ast = brenk_ast::ast;

namespace {

ast::Inline word(const std::string& s) { return ast::Inline{ast::Str{s}}; }

// Flattens a list to one string per node so that it can be compared with the vector model. A node
// that is not a Str becomes "<space>", which cannot clash with a random word, as those hold just
// the letters a to z.
std::vector<std::string> model_of(const ast::Inlines& xs) {
  std::vector<std::string> out;
  for (const auto& x : xs) out.push_back(x.is<ast::Str>() ? x.as<ast::Str>().text.str() : std::string("<space>"));
  return out;
}

// Words of every length around the inline limit of a text, so that edits cross it both ways.
std::string random_word(std::mt19937& rng) {
  // Both bounds are included, so lengths run from 0 to 40 and the empty word turns up too.
  std::uniform_int_distribution<int> len(0, 40);
  std::uniform_int_distribution<int> ch('a', 'z');
  std::string s(static_cast<std::size_t>(len(rng)), ' ');
  for (auto& c : s) c = static_cast<char>(ch(rng));
  return s;
}

// The first two sizes must match exactly, while a node may be smaller than 32 bytes but not
// larger. A field added to one of these types that goes past its size fails here.
TEST(TreeLists, SizesOfTheNodes) {
  EXPECT_EQ(sizeof(ast::Inlines), 16u);
  EXPECT_EQ(sizeof(ast::StrText), 24u);
  EXPECT_LE(sizeof(ast::Inline), 32u);
}

TEST(TreeLists, SharedPartsAreCopiedOnChange) {
  const ast::Attr a{"", {"span1"}, {}};
  ast::SharedBox<ast::Attr> first(a);
  EXPECT_EQ(first.holders(), 1u);
  ast::SharedBox<ast::Attr> second = first;
  ast::SharedBox<ast::Attr> third;
  third = second;
  EXPECT_EQ(first.holders(), 3u);
  // Equal addresses show that the boxes share one part; equal values would also pass with separate
  // copies.
  EXPECT_EQ(&*first, &*third);
  // A change to one holder leaves the others as they were.
  second.mut().classes.push_back("more");
  // The change gave second a part of its own, so the holders of the old one drop from 3 to 2.
  EXPECT_EQ(first.holders(), 2u);
  EXPECT_EQ(second.holders(), 1u);
  EXPECT_EQ(*first, a);
  EXPECT_EQ(second->classes, (std::vector<std::string>{"span1", "more"}));
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(first == third);
  // A sole holder changes its part in place.
  const ast::Attr* before = &*second;
  second.mut().id = "x";
  EXPECT_EQ(&*second, before);
  // Moves hand the part over; assigning a box to itself or to a holder of the same part keeps it.
  ast::SharedBox<ast::Attr> moved = std::move(third);
  EXPECT_TRUE(third.is_default());
  EXPECT_EQ(first.holders(), 2u);
  // Both boxes already hold the same part, so this must neither add nor drop a holder.
  moved = first;
  const ast::SharedBox<ast::Attr>& same = moved;
  moved = same;
  EXPECT_EQ(first.holders(), 2u);
  // The default value is no part at all, and equal to an empty part made by a change.
  ast::SharedBox<ast::Attr> none(ast::Attr{});
  EXPECT_TRUE(none.is_default());
  // A box with no part counts 0 holders, which tells it apart from a sole holder with 1.
  EXPECT_EQ(none.holders(), 0u);
  ast::SharedBox<ast::Attr> touched;
  touched.mut();
  EXPECT_TRUE(none == touched);
}

TEST(TreeLists, SpansWithSharedAttributesCopyAndCompareAsValues) {
  ast::Span s{ast::Attr{"", {"c"}, {}}, ast::Inlines{word("w")}};
  ast::Inlines xs;
  for (int i = 0; i < 5; ++i) xs.push_back(s);
  // The span s is one holder and the five pushed copies make 6. Nodes left behind when xs grows
  // would raise the count.
  EXPECT_EQ(s.attr.holders(), 6u);
  ast::Inlines copy = xs;
  EXPECT_EQ(s.attr.holders(), 11u);
  EXPECT_EQ(copy, xs);
  copy[2].as<ast::Span>().attr.mut().id = "own";
  EXPECT_NE(copy, xs);
  EXPECT_EQ(xs[2].as<ast::Span>().attr->id, "");
  // Of the 11 holders, the changed node alone has left.
  EXPECT_EQ(s.attr.holders(), 10u);
  xs.clear();
  copy.clear();
  EXPECT_EQ(s.attr.holders(), 1u);
}

// Applies the same random edit to the list and to the model. The fixed seed repeats a run with the
// same standard library, so a reported step can be reached again.
TEST(TreeLists, ListFollowsVectorThroughRandomEdits) {
  std::mt19937 rng(7);
  ast::Inlines list;
  std::vector<std::string> model;
  // The argument is the largest result, not a count: pick(size) may give the end position,
  // pick(size - 1) an element. On an empty model size - 1 would wrap to a huge number, so the
  // cases that use it test for that first.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  for (int step = 0; step < 20000; ++step) {
    const std::string w = random_word(rng);
    switch (std::uniform_int_distribution<int>(0, 12)(rng)) {
      case 0:
      case 1:
        list.push_back(word(w));
        model.push_back(w);
        break;
      case 2: {  // an element of the list itself appended, at full capacity or not
        if (model.empty()) break;
        std::size_t i = pick(model.size() - 1);
        // The argument refers into the list's own storage, so a push_back that grows must finish
        // reading it before the old storage goes.
        list.push_back(list[i]);
        model.push_back(model[i]);
        break;
      }
      case 3: {
        if (model.empty()) break;
        std::size_t i = pick(model.size() - 1);
        list.emplace_back(list[i]);
        model.emplace_back(model[i]);
        break;
      }
      case 4: {
        std::size_t at = pick(model.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), word(w));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), w);
        break;
      }
      case 5: {  // an element of the list inserted into it
        if (model.empty()) break;
        std::size_t i = pick(model.size() - 1), at = pick(model.size());
        // Making room at `at` shifts the nodes from there on, so with i >= at the source itself
        // moves during the insert.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), list[i]);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), std::string(model[i]));
        break;
      }
      case 6: {  // a range of the list inserted into it
        if (model.empty()) break;
        // b lies between a and size - 1 and is the excluded end, so the range may be empty and
        // leaves out the last element. With size 5 and a = 2, b is 2, 3 or 4.
        std::size_t a = pick(model.size() - 1), b = a + pick(model.size() - 1 - a), at = pick(model.size());
        // std::vector does not allow a range insert from its own elements, so the model's part is
        // copied out first. The list is given its own iterators.
        std::vector<std::string> part(model.begin() + static_cast<std::ptrdiff_t>(a),
                                      model.begin() + static_cast<std::ptrdiff_t>(b));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), list.begin() + static_cast<std::ptrdiff_t>(a),
                    list.begin() + static_cast<std::ptrdiff_t>(b));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), part.begin(), part.end());
        break;
      }
      case 7: {
        // Here both ends can reach size(), so the range may be empty, the tail or the whole list.
        std::size_t a = pick(model.size()), b = a + pick(model.size() - a);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(a), list.begin() + static_cast<std::ptrdiff_t>(b));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(a), model.begin() + static_cast<std::ptrdiff_t>(b));
        break;
      }
      case 8:
        if (!model.empty()) {
          list.pop_back();
          model.pop_back();
        }
        break;
      case 9: {
        // From 0 to three past the size: mostly a cut for a long list, which keeps the run from
        // growing without bound.
        std::size_t n = pick(model.size() + 3);
        list.resize(n, ast::Inline{ast::Space{}});
        model.resize(n, "<space>");
        break;
      }
      case 10: {
        std::size_t at = pick(model.size()), n = pick(3);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), n, word(w));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), n, w);
        break;
      }
      case 11: {
        ast::Inlines copy = list;
        ast::Inlines other{word("x"), ast::Inline{ast::Space{}}};
        // After the swap other holds the list's nodes and copy the two short ones, so moving other
        // back must restore the list whole.
        swap(copy, other);
        ASSERT_EQ(model_of(other), model);
        list = std::move(other);
        break;
      }
      default:
        // pick(50) has 51 outcomes, so about one of these steps in 51 clears the list; the others
        // ask it to drop spare room, and a later append may have to grow again.
        if (pick(50) == 0) {
          list.clear();
          model.clear();
        } else {
          list.shrink_to_fit();
        }
        break;
    }
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    ASSERT_LE(list.size(), list.capacity());
    // The full comparison walks the whole list, so it runs at every 97th step; wrong content can
    // show up to 96 steps after its cause.
    if (step % 97 == 0) {
      ASSERT_EQ(model_of(list), model) << "step " << step;
    }
  }
  EXPECT_EQ(model_of(list), model);
  const ast::Inlines copy(list);
  EXPECT_TRUE(copy == list);
  // The expected count comes from the model, which the call leaves alone.
  EXPECT_EQ(erase_if(list, [](const ast::Inline& x) { return x.is<ast::Space>(); }),
            static_cast<std::size_t>(std::count(model.begin(), model.end(), "<space>")));
  for (const auto& x : list) {
    EXPECT_TRUE(x.is<ast::Str>());
  }
}

TEST(TreeLists, TextFollowsStringThroughRandomEdits) {
  std::mt19937 rng(11);
  ast::StrText t;
  std::string model;
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  for (int step = 0; step < 20000; ++step) {
    const std::string w = random_word(rng).substr(0, pick(12));
    switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
      case 0:
        t += w;
        model += w;
        break;
      case 1:
        t.push_back('q');
        model.push_back('q');
        break;
      case 2: {  // a part of the text appended to itself, across growth or not
        std::size_t a = pick(model.size()), n = pick(model.size() - a);
        // The view points into t's own buffer, and append must still read the right bytes when
        // growth replaces that buffer.
        t.append(std::string_view(t).substr(a, n));
        model.append(model.substr(a, n));
        break;
      }
      case 3: {
        std::size_t a = pick(model.size()), n = pick(model.size() - a);
        // When a equals size(), n is 0, and the erase must change nothing.
        t.erase(a, n);
        model.erase(a, n);
        break;
      }
      case 4: {
        std::size_t a = pick(model.size());
        t.insert(a, w);
        model.insert(a, w);
        break;
      }
      case 5:
        if (!model.empty()) {
          t.pop_back();
          model.pop_back();
        }
        break;
      case 6: {
        // Growth by up to 30 characters can exceed the 24 bytes of a StrText, so a short text may
        // have to leave its inline storage in one step.
        std::size_t n = pick(model.size() + 30);
        t.resize(n, 'z');
        model.resize(n, 'z');
        break;
      }
      case 7: {  // the text set to a part of itself
        std::size_t a = pick(model.size()), n = pick(model.size() - a);
        // Source and target overlap, so the bytes must be moved to the front without overwriting
        // what is still to be read.
        t.assign(std::string_view(t).substr(a, n));
        model = model.substr(a, n);
        break;
      }
      case 8: {
        // The text goes to moved, back by copy, to other by swap and back by move. t ends as it
        // began, so the model needs no edit.
        ast::StrText moved(std::move(t));
        t = moved;
        ast::StrText other("x");
        other.swap(t);
        t = std::move(other);
        break;
      }
      case 9: {
        std::size_t a = pick(model.size()), n = pick(model.size() - a);
        t.replace(a, n, w);
        model.replace(a, n, w);
        break;
      }
      case 10:
        t = w;
        model = w;
        break;
      default:
        if (pick(40) == 0) {
          t.clear();
          model.clear();
        }
        break;
    }
    ASSERT_EQ(t.view(), model) << "step " << step;
    ASSERT_EQ(t.size(), model.size());
    ASSERT_EQ(t.c_str()[t.size()], '\0');
    ASSERT_GE(t.capacity(), t.size());
  }
}

TEST(TreeLists, TextComparesAndHashesAsItsContent) {
  const std::string long_text(100, 'a');
  ast::StrText a("abc"), b(std::string("abc")), c(long_text);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(a, std::string("abc"));
  EXPECT_EQ(c, long_text);
  EXPECT_NE(a, c);
  EXPECT_LT(a, ast::StrText("abd"));
  EXPECT_EQ(a + "d", "abcd");
  EXPECT_EQ("x" + a, "xabc");
  EXPECT_EQ(std::string("x") + a, "xabc");
  std::string s = "<";
  s += a;
  EXPECT_EQ(s, "<abc");
  // The lookups below use newly built keys, so a hash that took in a pointer or unused bytes would
  // miss them.
  std::unordered_set<ast::StrText> set{a, c};
  EXPECT_EQ(set.count(ast::StrText("abc")), 1u);
  EXPECT_EQ(set.count(ast::StrText(long_text)), 1u);
  // The inline limit and one past it.
  for (std::size_t n : {ast::StrText::kInline, ast::StrText::kInline + 1}) {
    ast::StrText t(n, 'k');
    EXPECT_EQ(t.view(), std::string(n, 'k'));
    EXPECT_EQ(t.c_str()[n], '\0');
  }
}

}  // namespace

TEST(TreeLists, TextSetFromItsOwnBytesOnly) {
  // Each length up to sixteen, read from a buffer that ends with the text: nothing past it is
  // read, and the text is the bytes given.
  for (std::size_t n = 0; n <= 16; ++n) {
    // The buffer has exactly n bytes, so a read past it is out of bounds and an address sanitizer
    // can report it.
    std::vector<char> bytes(n);
    for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<char>('a' + k);
    ast::StrText t;
    // With n = 0 the vector's data() may be null, so a null pointer with length 0 must be
    // accepted.
    t.assign_small(bytes.data(), n);
    EXPECT_EQ(t.view(), std::string(bytes.begin(), bytes.end())) << n;
    EXPECT_EQ(t.c_str()[n], '\0');
  }
}

TEST(TreeLists, NodesMadeInReservedRoomAreCounted) {
  ast::Inlines xs;
  xs.emplace_back(ast::Str{"first"});
  xs.reserve(8);
  // Taken after reserve, which may move the nodes and would leave an earlier pointer dangling.
  ast::Inline* w = xs.end();
  ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Space>);
  ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Str>, ast::Str{"second"});
  // The list does not know of the new nodes yet, so end() still stands after the first one and the
  // difference is 2.
  xs.count_made(static_cast<std::size_t>(w - xs.end()));
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_EQ(xs[0], ast::Inline(ast::Str{"first"}));
  EXPECT_EQ(xs[1], ast::Inline(ast::Space{}));
  EXPECT_EQ(xs[2], ast::Inline(ast::Str{"second"}));
}

}  // namespace test_tree_lists
