// Internals of the conversion core that convert() cannot reach directly.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <stdexcept>

#include "ast/ast.hpp"
#include "core/budget.hpp"
#include "base/error.hpp"
#include "core/extensions.hpp"
#include "base/stack/deep_stack.hpp"
#include "base/stack/segment.hpp"
#include "base/unicode/utf8.hpp"
#include "pipeline/format_spec.hpp"
#include "pipeline/registry.hpp"

namespace test_core {

using namespace brenk_ast::ast;
namespace ext = brenk_core::extensions;

namespace {

// A Space goes in only once the list has an item, so "a" and "b" become Str, Space, Str with none
// at either end.
Inlines words(std::initializer_list<const char*> ws) {
  Inlines out;
  for (const char* w : ws) {
    if (!out.empty()) out.emplace_back(Space{});
    out.emplace_back(Str{w});
  }
  return out;
}

// Only the project's own Error is turned into text. Any other exception passes through and fails
// the test that called this. The "(no error)" result lets a test assert success with the same
// helper.
std::string error_of(auto&& f) {
  try {
    f();
  } catch (const brenk_base::Error& e) {
    return e.message();
  }
  return "(no error)";
}

}  // namespace

// The expected text is a, the space, b out of the Emph, c, the link's t and the math source. The
// note's n and the raw HTML leave no trace.
TEST(PlainText, WalksInlinesAndSkipsNotesAndRaw) {
  Inlines in{Str{"a"}, Space{}, Emph{{Str{"b"}}}, Note{{Para{words({"n"})}}}, Str{"c"},
             RawInline{"html", "<b>"}, Link{Attr{}, {Str{"t"}}, Target{"http://x", ""}},
             Math{MathType::InlineMath, "x^2"}};
  EXPECT_EQ(to_plain_text(in), "a bctx^2");
}

// Strong and Emph are replaced by their content, even inside the quote that stays, and the soft
// break becomes a Str holding a space, not a Space.
TEST(PlainInlines, KeepsOnlyQuoted) {
  Inlines in{Strong{{Str{"x"}}}, SoftBreak{}, Quoted{QuoteType::DoubleQuote, {Emph{{Str{"y"}}}}}};
  Inlines want{Str{"x"}, Str{" "}, Quoted{QuoteType::DoubleQuote, {Str{"y"}}}};
  EXPECT_EQ(to_plain_inlines(in), want);
}

// Leading digits and punctuation go, so "123" leaves nothing, and a run of spaces becomes one
// hyphen. Dots and underscores after the first letter stay, while a combining accent is dropped.
TEST(Slug, AutoIdentifierStyle) {
  // Some literals are split after a hex escape because letters such as b and e are hex digits and
  // would be read as part of it.
  struct Case { const char* in; const char* out; };
  for (auto c : {Case{"1.2 Hello, World!", "hello-world"}, Case{"  \xC3\x9C" "ber   Stra\xC3\x9F" "e ", "\xC3\xBC" "ber-stra\xC3\x9F" "e"},
                 Case{"A+B & more", "ab-more"}, Case{"x1.0_beta", "x1.0_beta"}, Case{"123", ""},
                 Case{"", ""}, Case{"e\xCC\x81", "e"}}) {
    EXPECT_EQ(slug(c.in), c.out) << c.in;
  }
}

// Unlike slug, this style keeps leading digits and combining marks and turns each space into a
// hyphen, so two spaces give two hyphens and outer spaces count too.
TEST(Slug, GfmStyle) {
  struct Case { const char* in; const char* out; };
  for (auto c : {Case{"Hello, World!", "hello-world"}, Case{" 1.2 Intro ", "-12-intro-"},
                 Case{"a  b", "a--b"}, Case{"e\xCC\x81", "e\xCC\x81"}}) {
    EXPECT_EQ(slug_gfm(c.in), c.out) << c.in;
  }
}

TEST(Tree, ApiVersionDefault) {
  EXPECT_EQ(ApiVersion::default_version().numbers, (std::vector<std::uint32_t>{1, 23, 1, 2}));
}

// At this depth, one stack frame per level could overflow an ordinary stack. Blocks, inlines and
// metadata are each nested, and both documents are also destroyed at the end of the test, which
// exercises the drop.
TEST(Tree, DeepTreesCopyCompareWalkAndDrop) {
  constexpr int kDepth = 100000;
  Document doc;
  {
    // Built without initializer lists, whose elements would be copied at every level.
    Block b = Para{{Str{"leaf"}}};
    // Each round moves the tree built so far into a new parent, so a level costs the same however
    // deep the tree already is.
    for (int i = 0; i < kDepth; ++i) {
      BlockQuote q;
      q.content.push_back(std::move(b));
      b = std::move(q);
    }
    doc.blocks.push_back(std::move(b));
    Inline in = Str{"x"};
    for (int i = 0; i < kDepth; ++i) {
      Emph e;
      e.content.push_back(std::move(in));
      in = std::move(e);
    }
    Para p;
    p.content.push_back(std::move(in));
    doc.blocks.push_back(std::move(p));
    MetaValue m = MetaValue::string("v");
    for (int i = 0; i < kDepth; ++i) {
      MetaList l;
      l.push_back(std::move(m));
      m = MetaValue(std::move(l));
    }
    doc.meta["deep"] = std::move(m);
  }
  Document copy = doc;
  EXPECT_TRUE(copy == doc);
  // The change sits in the second block of the copy alone. Comparison must notice it, and the
  // original's text must still be just x.
  copy.blocks[1].as<Para>().content.push_back(Str{"y"});
  EXPECT_FALSE(copy == doc);
  EXPECT_EQ(to_plain_text(doc.blocks[1].as<Para>().content), "x");
  EXPECT_GT(brenk_core::budget::limit_for(doc), std::size_t{1} << 20);
}

// The limit starts at 1048576 and grows by 1024 per unit of weight. The paragraph weighs 1 and
// "abc" weighs 5, three bytes plus two, so the second limit is 1048576 + 6 * 1024 = 1054720.
TEST(Budget, Limits) {
  Document empty;
  EXPECT_EQ(brenk_core::budget::limit_for(empty), 1048576u);
  Document abc;
  abc.blocks.push_back(Para{{Str{"abc"}}});
  EXPECT_EQ(brenk_core::budget::limit_for(abc), 1054720u);
}

TEST(Budget, LimitsWeighEveryItemOnce) {
  // One per item and one per text byte plus one per text: Para 1, "ab" 4, Space 1, Emph 1,
  // "c" 3, SoftBreak 1, LineBreak 1 — twelve items of weight, at every depth alike.
  Document doc;
  doc.blocks.push_back(Para{{Str{"ab"}, Space{}, Emph{{Str{"c"}, SoftBreak{}}}, LineBreak{}}});
  EXPECT_EQ(brenk_core::budget::limit_for(doc), 1048576u + 12u * 1024u);
  Document deep;
  // Para, Emph, Strong, Space and SoftBreak weigh one each and "ab" weighs four, which makes nine.
  deep.blocks.push_back(Para{{Emph{{Strong{{Str{"ab"}, Space{}}}}}, SoftBreak{}}});
  EXPECT_EQ(brenk_core::budget::limit_for(deep), 1048576u + 9u * 1024u);
}

TEST(Budget, ScopeChargeAndRefund) {
  namespace b = brenk_core::budget;
  Document empty;
  EXPECT_FALSE(b::current());
  // With no scope running, a charge is not recorded and cannot exhaust anything.
  b::charge(10);
  EXPECT_FALSE(b::exhausted());
  // Charging only records. The body runs to its end and returns, and the error is raised as the
  // scope closes, in place of the result.
  auto run = [&] { return b::scope(empty, [] {
    // Exactly the limit of an empty document still fits; the single unit charged by the nested
    // scope is what exceeds it.
    b::charge(1048576);
    EXPECT_FALSE(b::exhausted());
    // A nested scope joins the running budget.
    b::scope(Document{}, [] { b::charge(1); return 0; });
    EXPECT_TRUE(b::exhausted());
    return std::string("out");
  }); };
  EXPECT_EQ(error_of(run), "rendering this document would produce output far larger than the document itself");
  EXPECT_FALSE(b::current());

  // A refunded pass (a measurement) gives back what it charged while it fits; one that runs the
  // budget out stays charged, since the output it measured could not fit either.
  auto refunds = [&] { return b::scope(empty, [] {
    // This leaves 1048576 - 1048000 = 576 units. The 500 charged next fits and is given back, so
    // 576 remain; the 5000 after it does not fit, and the budget stays exhausted.
    b::charge(1048000);
    b::refunded([] { b::charge(500); EXPECT_FALSE(b::exhausted()); return 0; });
    EXPECT_EQ(b::left(), std::optional<std::size_t>(576));
    b::refunded([] { b::charge(5000); EXPECT_TRUE(b::exhausted()); return 0; });
    EXPECT_TRUE(b::exhausted());
    return std::string("out");
  }); };
  EXPECT_EQ(error_of(refunds), "rendering this document would produce output far larger than the document itself");
  EXPECT_FALSE(b::current());
}

// Counts how often a limit is worked out, so that the test can tell a kept limit from a recomputed
// one. The test resets it before its run.
int settled_count = 0;
// The state carries its document as an untyped pointer, so whatever is paired with this function
// must point to a Document.
std::size_t counted_limit(const void* doc) {
  ++settled_count;
  return brenk_core::budget::limit_for(*static_cast<const Document*>(doc));
}

TEST(Budget, RewindKeepsTheWorkedOutLimit) {
  namespace b = brenk_base::budget;
  Document abc;
  abc.blocks.push_back(Para{{Str{"abc"}}});
  Document other;
  const std::size_t limit = 1054720;  // limit_for(abc)
  settled_count = 0;
  auto run = [&] {
    return b::scope_from(b::State{0, 0, &abc, &counted_limit}, [&] {
      // Taken before any limit is known, so this saved state is still waiting for one. That is
      // what lets rewind and restore differ below.
      auto saved = b::current();
      // Small totals need no limit; a larger one works it out once.
      b::charge(1000);
      EXPECT_FALSE(b::exhausted());
      EXPECT_EQ(settled_count, 0);
      // The total is now 1000 + 1048576 = 1049576, more than an empty document is allowed, so the
      // real limit must be known. It is 1054720, so the charge fits.
      b::charge(std::size_t{1} << 20);
      EXPECT_FALSE(b::exhausted());
      EXPECT_EQ(settled_count, 1);
      // Put back, the saved state keeps the limit worked out since and charges from zero.
      b::rewind(saved);
      EXPECT_EQ(b::left(), std::optional<std::size_t>(limit));
      // Charging the whole limit fits only if the earlier charges were dropped by the rewind.
      b::charge(limit);
      EXPECT_FALSE(b::exhausted());
      b::charge(1);
      EXPECT_TRUE(b::exhausted());
      EXPECT_EQ(settled_count, 1);
      // restore() puts back the state as it was: the limit is worked out again.
      b::restore(saved);
      EXPECT_EQ(b::left(), std::optional<std::size_t>(limit));
      EXPECT_EQ(settled_count, 2);
      // A state waiting for another document's limit keeps waiting.
      b::restore(b::State{0, 0, &abc, &counted_limit});
      EXPECT_EQ(b::left(), std::optional<std::size_t>(limit));
      // The rewind alone works nothing out, so the count stays at 3. Asking what is left then
      // gives the limit of the other, empty document and brings the count to 4.
      b::rewind(b::State{0, 0, &other, &counted_limit});
      EXPECT_EQ(settled_count, 3);
      EXPECT_EQ(b::left(), std::optional<std::size_t>(1048576));
      EXPECT_EQ(settled_count, 4);
      // Nor does a state with nothing to work out take one.
      b::restore(b::State{0, 0, &abc, &counted_limit});
      EXPECT_EQ(b::left(), std::optional<std::size_t>(limit));
      // This state has a fixed limit of 100 and no document, so it must keep its 100 rather than
      // take over the limit just worked out for abc.
      b::rewind(b::State{100, 0, nullptr, nullptr});
      EXPECT_EQ(b::left(), std::optional<std::size_t>(100));
      return std::string("out");
    });
  };
  // The run succeeds although the budget ran out midway, because later states replaced the
  // exhausted one before the scope closed.
  EXPECT_EQ(run(), "out");
  EXPECT_EQ(settled_count, 5);
  EXPECT_FALSE(b::current());
}

TEST(Budget, SpendEndsTheRenderAtOnce) {
  namespace b = brenk_core::budget;
  b::spend(std::size_t{1} << 40);  // no budget running: nothing happens
  int after = 0;
  // The first spend uses the limit exactly and returns. The second exceeds it and leaves the body
  // at once, so the counter stops at 1, whereas charge would have let the body go on.
  auto run = [&] { return b::scope(Document{}, [&] {
    b::spend(1048576);
    ++after;
    b::spend(1);
    ++after;
    return std::string("out");
  }); };
  EXPECT_EQ(error_of(run), "rendering this document would produce output far larger than the document itself");
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(b::current());
}

TEST(Budget, ExhaustedRenderFailsEvenWithItsOwnError) {
  namespace b = brenk_core::budget;
  Document empty;
  // The body overruns the limit, 2097152 against 1048576, and then throws its own error. The
  // budget's message must win over the template error.
  auto msg = error_of([&] {
    b::scope(empty, [&]() -> int {
      b::charge(2u << 20);
      throw brenk_base::Error::template_error("x");
    });
  });
  EXPECT_EQ(msg, "rendering this document would produce output far larger than the document itself");
  EXPECT_FALSE(b::current());
}

TEST(Stack, SegmentRunsDeepRecursionAndCarriesErrors) {
  // 64 MiB of frames would overflow the caller's stack; on a segment it is fine.
  std::function<int(int)> deep = [&](int n) -> int {
    // Volatile keeps the array from being optimized away, so each level really uses about 1 KiB of
    // stack.
    volatile char pad[1024];
    pad[0] = static_cast<char>(n);
    // Going through grow at each level lets the recursion continue on a new segment when needed.
    // The innermost call gives 0 and each level adds one, so the result equals the depth.
    return n == 0 ? pad[0] : brenk_base::stack::grow([&] { return deep(n - 1) + 1; });
  };
  EXPECT_EQ(deep(60000), 60000);
  auto msg = error_of([] {
    // The largest possible first argument makes the call take a new segment, so the exception has
    // to cross from that segment back to the caller.
    brenk_base::stack::with_stack(~std::size_t{0}, std::size_t{1} << 20,
                                  []() -> int { throw brenk_base::Error::container("inside"); });
  });
  EXPECT_EQ(msg, "container error: inside");
}

// A project Error counts as a finished outcome: it is kept and thrown again by take(). A foreign
// exception is reported as WorkerFailed instead, so callers must check the status.
TEST(DeepStack, Outcomes) {
  using brenk_base::stack::DeepStackStatus;
  auto done = brenk_base::stack::on_deep_stack([] { return 7; });
  EXPECT_EQ(done.status, DeepStackStatus::Done);
  EXPECT_EQ(done.take(), 7);
  auto failed = brenk_base::stack::on_deep_stack([]() -> int { throw std::logic_error("boom"); });
  EXPECT_EQ(failed.status, DeepStackStatus::WorkerFailed);
  auto err = brenk_base::stack::on_deep_stack([]() -> int { throw brenk_base::Error::container("e"); });
  EXPECT_EQ(err.status, DeepStackStatus::Done);
  EXPECT_EQ(error_of([&] { err.take(); }), "container error: e");
}

// An empty result means valid text. A sequence cut off by the end of the text is called
// incomplete; one broken by a wrong byte is invalid, with a length that covers only the bytes that
// could still begin a character.
TEST(Utf8, PositionReports) {
  using brenk_base::utf8::validate;
  EXPECT_FALSE(validate("abc \xC3\xA9"));
  // The explicit length keeps the zero byte, at which a plain literal would end.
  EXPECT_EQ(*validate(std::string_view("\xFF\x00", 2)), "invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(*validate("ab\xC3"), "incomplete utf-8 byte sequence from index 2");
  EXPECT_EQ(*validate("\xE0\x80"), "invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(*validate("\xF0\x90\x80" "A"), "invalid utf-8 sequence of 3 bytes from index 0");
  // These bytes would encode a surrogate, which UTF-8 forbids. The second byte is already out of
  // range after ED, so only one byte is reported.
  EXPECT_EQ(*validate("\xED\xA0\x80"), "invalid utf-8 sequence of 1 bytes from index 0");
}

// Long ASCII stretches are skipped in blocks: a fault is found at its exact index wherever it
// falls in or after a block, and sound sequences between blocks are passed.
TEST(Utf8, FaultsFoundAtEveryOffsetOfLongText) {
  using brenk_base::utf8::validate;
  // The offsets lie on and beside multiples of 8, 16 and 64, plus the first and last byte of the
  // text.
  for (std::size_t at : {0u, 1u, 7u, 8u, 15u, 16u, 31u, 63u, 64u, 65u, 127u, 128u, 200u, 255u}) {
    std::string text(256, 'a');
    text[at] = '\xFF';
    EXPECT_EQ(*validate(text), "invalid utf-8 sequence of 1 bytes from index " + std::to_string(at)) << at;
    std::string sound(256, 'a');
    // At offset 255 only one byte is left to replace, so the text grows to 257 by itself. At the
    // others it stays at 256, and the resize adds a zero byte, which is valid UTF-8.
    sound.replace(at, 2, "\xC3\xA9");
    sound.resize(257);
    EXPECT_FALSE(validate(sound)) << at;
  }
  std::string cut(130, 'b');
  cut += "\xE2\x82";
  EXPECT_EQ(*validate(cut), "incomplete utf-8 byte sequence from index 130");
}

// Names match by exact case, and one that is not known, the empty one included, maps to unknown.
// An unsupported format gives no set at all, which differs from the empty set of json.
TEST(Extensions, NamesAndSets) {
  EXPECT_EQ(ext::from_name("smart"), ext::Extension::smart);
  EXPECT_EQ(ext::from_name("Smart"), ext::Extension::unknown);
  EXPECT_EQ(ext::from_name(""), ext::Extension::unknown);
  EXPECT_EQ(ext::from_name("empty_paragraphs"), ext::Extension::empty_paragraphs);
  int count = 0;
  auto md = *ext::supported_extensions("markdown");
  // Each has() adds 0 or 1, so the expected total must be updated whenever markdown gains or loses
  // an extension.
  for (int i = 0; i < ext::kExtensionCount; ++i) count += md.has(static_cast<ext::Extension>(i));
  EXPECT_EQ(count, 74);
  EXPECT_FALSE(ext::supported_extensions("nope"));
  EXPECT_TRUE(ext::default_extensions("json").is_empty());
}

// Format and extension names are read without regard to case, and changes apply from left to
// right, so the last one for an extension wins. The reader variant turns on more by default than
// the general one, as gfm and markdown_strict show.
TEST(FormatSpec, ParsesChanges) {
  using brenk::format_spec::parse_format_spec;
  using brenk::format_spec::parse_reader_format_spec;
  auto [name, set] = parse_format_spec("Markdown+SMART");
  EXPECT_EQ(name, "markdown");
  EXPECT_TRUE(set.has(ext::Extension::smart));
  EXPECT_TRUE(parse_format_spec("markdown-smart+smart").second.has(ext::Extension::smart));
  EXPECT_FALSE(parse_format_spec("markdown+smart-smart").second.has(ext::Extension::smart));
  EXPECT_TRUE(parse_reader_format_spec("gfm").second.has(ext::Extension::yaml_metadata_block));
  EXPECT_FALSE(parse_format_spec("gfm").second.has(ext::Extension::yaml_metadata_block));
  auto strict = parse_reader_format_spec("markdown_strict").second;
  EXPECT_TRUE(strict.has(ext::Extension::spaced_reference_links));
  EXPECT_FALSE(parse_format_spec("markdown_strict").second.has(ext::Extension::spaced_reference_links));
  auto empty = parse_format_spec("");
  EXPECT_EQ(empty.first, "");
  EXPECT_TRUE(empty.second.is_empty());
  // The second line names what the format takes.
  EXPECT_TRUE(error_of([] { parse_format_spec("markdown+"); })
                  .starts_with("The extension '' is not supported for markdown.\nSupported extensions: smart, "));
  EXPECT_TRUE(error_of([] { parse_format_spec("markdown+"); }).ends_with(", wikilinks_title_before_pipe."));
  // An unknown format name passes here; only the extension name must exist. For a known format the
  // extension must also be one that it supports.
  EXPECT_EQ(error_of([] { parse_format_spec("unknown+foo"); }), "unknown extension: foo");
  EXPECT_EQ(error_of([] { parse_format_spec("unknown+smart"); }), "(no error)");
  EXPECT_EQ(error_of([] { parse_format_spec("odt-backtick_code_blocks"); }),
            "The extension 'backtick_code_blocks' is not supported for odt.\nSupported extensions: auto_identifiers, "
            "gfm_auto_identifiers, ascii_identifiers, east_asian_line_breaks, native_numbering, empty_paragraphs.");
  EXPECT_EQ(error_of([] { parse_format_spec("json+east_asian_line_breaks"); }), "(no error)");
}

// Lookup here is case-sensitive, so "Markdown" is refused although the format parser would lower
// it first. The names refused for reading are tested apart from those refused for writing.
TEST(Registry, NamesOnEachSide) {
  using brenk::registry::any_reader_for;
  using brenk::registry::any_writer_for;
  for (const char* n : {"docbook5", "html5", "epub3", "epub2", "html4", "plain", "beamer", "revealjs", "asciidoc", "Markdown", ""})
    EXPECT_EQ(error_of([&] { any_reader_for(n); }), std::string("unsupported format: ") + n);
  for (const char* n : {"csv", "tsv"})
    EXPECT_EQ(error_of([&] { any_writer_for(n); }), std::string("unsupported format: ") + n);
}

TEST(Stack, NoSegmentIsAnErrorNotAFallback) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  // Leave room for what is mapped already, but not for another 256 MiB segment.
  long pages = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    // A failed read leaves zero, and the assertion below then stops the test before any limit is
    // lowered.
    if (fscanf(f, "%ld", &pages) != 1) pages = 0;
    fclose(f);
  }
  ASSERT_GT(pages, 0);
  rlimit tight = saved;
  // The first number in statm is the process's mapped size in pages. Turned into bytes, with 64
  // MiB added, it leaves room for small allocations only.
  tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  bool ran = false;
  std::string msg = error_of([&] {
    brenk_base::stack::with_stack(~std::size_t{0}, brenk_base::stack::kRenderStack, [&] { ran = true; });
  });
  // The limit holds for the whole process, so it is put back before the checks and before later
  // tests allocate.
  setrlimit(RLIMIT_AS, &saved);
  // The body must not have run on the caller's own stack once the segment was refused.
  EXPECT_FALSE(ran);
  EXPECT_EQ(msg, "I/O error: cannot allocate a stack segment for rendering");
}

}  // namespace test_core
