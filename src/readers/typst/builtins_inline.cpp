// The inline element functions: text styling, links, citations, raw text, placeholder text,
// dates and horizontal space.
#include <array>
#include <cmath>
#include <cstdio>

#include "base/unicode/case.hpp"
#include "base/unicode/utf8.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/parser.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace builtins_detail {

// `lorem_words` splits this text at every single space, so each piece of the literal but the last
// must end in exactly one space. A missing space would join two words and a doubled one would
// produce an empty word.
constexpr std::string_view kLoremIpsum =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
    "labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco "
    "laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in "
    "voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat "
    "non proident, sunt in culpa qui officia deserunt mollit anim id est laborum.";
// Stops the build when an edit adds or loses a character, for example at the joins between the
// pieces.
static_assert(kLoremIpsum.size() == 445);

constexpr double kMaxLoremWords = 10000;  // placeholder text beyond this is never meant
constexpr double kMaxEmQuads = 256;       // wider space adds nothing a reader can see

// Space characters for the fraction of an em left after whole ems: (eighteenths, character).
struct SpaceStep {
  double threshold;
  std::string_view glyph;
};
// The thresholds must stay in ascending order, because `spacing` takes the first one that is not
// below the remaining width. Anything above the last threshold becomes an en quad.
constexpr std::array<SpaceStep, 5> kSpacing{{
    {2, "\u200A"},  // hair space
    {3, "\u2006"},  // six-per-em space
    {4, "\u00A0"},  // no-break space
    {5, "\u2005"},  // four-per-em space
    {7, "\u2004"},  // three-per-em space
}};
constexpr std::string_view kEnQuad = "\u2000";
constexpr std::string_view kEmQuad = "\u2001";
constexpr std::string_view kZeroWidthSpace = "\u200B";

// The views point into the constant text, which lives as long as the program, so they may be kept
// after the function returns.
std::vector<std::string_view> lorem_words() {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (true) {
    std::size_t sp = kLoremIpsum.find(' ', start);
    // For the last word `sp` is npos and the length wraps to a huge number, which `substr` cuts to
    // the end of the text.
    words.push_back(kLoremIpsum.substr(start, sp - start));
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  return words;
}

// A number clamped to [low, high] and truncated toward zero; NaN gives `nan`.
double clamp_truncate(double x, double low, double high, double nan) {
  // NaN would pass through both the maximum and the minimum unchanged, and the callers' casts to
  // integer types would then be undefined.
  if (std::isnan(x)) return nan;
  return std::trunc(std::min(std::max(x, low), high));
}

// The width is a minimum: 7 with width 2 gives "07", while a longer number keeps all its digits.
// The value must fit in a long long, which the callers ensure by clamping it first.
std::string padded(double x, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(x));
  return buf;
}

}  // namespace builtins_detail

std::string upper_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // ASCII bytes are mapped directly and advance by one. For other characters the loop relies on
    // `decode` to move `i` past the whole sequence, since the loop header has no increment.
    if (b < 0x80) {
      out += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
      ++i;
      continue;
    }
    brenk_base::unicode::append_upper(out, brenk_base::utf8::decode(text, i));
  }
  return out;
}

std::string lower_text(std::string_view text) { return brenk_base::unicode::lower(text); }

Value text_call(Args arguments) {
  ast::Inlines content = take_inlines(arguments, content_position(arguments));
  // `content_position` passes over values such as numbers, so when it yields nothing the text form
  // of the first positional argument is used instead.
  if (content.empty()) {
    const Value* first = first_positional(arguments);
    if (first) {
      auto chars = brenk_base::utf8::to_chars(Value::as_text(*first));
      content = text_inlines(std::u32string_view(chars.data(), chars.size()));
    }
  }
  const Value* weight = named(arguments, "weight");
  // Only the word "bold" adds emphasis; other weights leave the content unwrapped.
  if (weight && Value::as_text(*weight) == "bold") {
    ast::Inlines strong;
    strong.push_back(ast::Strong{std::move(content)});
    return Value::inlines(std::move(strong));
  }
  return Value::inlines(std::move(content));
}

Value link_call(Args arguments) {
  auto first = first_position(arguments);
  std::string destination;
  if (first) {
    const Value& v = arguments[*first].value;
    // A label is a target inside the document, so its name becomes a fragment: the label `intro`
    // links to "#intro".
    if (const auto* label = v.get<Label>()) destination = "#" + label->text;
    else destination = Value::as_text(v);
  }
  ast::Inlines body;
  bool has_body = false;
  if (first) {
    // Searches backwards for the last text or content and stops before the destination, which must
    // not serve as its own body. With the destination at 0 and three arguments, positions 2 and 1
    // are tried.
    for (std::size_t i = arguments.size(); i-- > *first + 1;) {
      Arg& a = arguments[i];
      if (a.name || !is_text_or_content(a.value)) continue;
      // An empty content block ends the search rather than passing it on to an earlier argument,
      // and the link then shows its destination.
      if (const auto* b = a.value.get<BlocksV>(); b && b->blocks.empty()) break;
      body = Value::into_inlines(std::move(a.value));
      has_body = true;
      break;
    }
  }
  // The destination is copied here and must still be intact; it is moved into the target only
  // afterwards.
  if (!has_body) body.push_back(ast::Str{destination});
  ast::Inlines out;
  out.push_back(ast::Link(ast::Attr{}, std::move(body), ast::Target{std::move(destination), ""}));
  return Value::inlines(std::move(out));
}

ast::CitationMode citation_mode(const Value* value) {
  // Only the form "year" hides the author; a missing value or any other form is a normal citation.
  if (value && Value::as_text(*value) == "year") return ast::CitationMode::SuppressAuthor;
  return ast::CitationMode::NormalCitation;
}

ast::Inline citation(const std::string& key, ast::CitationMode mode) {
  ast::Citation c;
  c.id = key;
  c.mode = mode;
  ast::Inlines content;
  // The bracketed key is the visible content of the citation, so key "k" shows as "[k]", while the
  // identifier stays without brackets.
  content.push_back(ast::Str{"[" + key + "]"});
  return ast::Cite({std::move(c)}, std::move(content));
}

Value raw_call(const Args& arguments) {
  const Value* first = first_positional(arguments);
  std::string text = first ? Value::as_text(*first) : std::string();
  const Value* block = named(arguments, "block");
  // As with quotations, only a boolean true selects the block form. The language is read for
  // blocks only; inline code carries no attributes.
  if (block && block->get<bool>() && *block->get<bool>()) {
    const Value* lang = named(arguments, "lang");
    ast::Blocks out;
    out.push_back(code_block(lang ? Value::as_text(*lang) : std::string(), std::move(text)));
    return Value::blocks(std::move(out));
  }
  ast::Inlines out;
  out.push_back(ast::Code(ast::Attr{}, std::move(text)));
  return Value::inlines(std::move(out));
}

std::string lorem(const Args& arguments) {
  const Value* first = first_positional(arguments);
  double n = 0;
  if (first && (first->kind() == Value::Kind::Number || first->kind() == Value::Kind::Int))
    n = Value::as_number(*first).value_or(0);
  // A missing or non-numeric count has left `n` at 0, which gives empty text. Negative counts and
  // NaN also become 0, and 2.9 gives two words.
  auto count = static_cast<std::size_t>(builtins_detail::clamp_truncate(n, 0, builtins_detail::kMaxLoremWords, 0));
  static const std::vector<std::string_view> words = builtins_detail::lorem_words();
  std::string text;
  // The 69 words average about 6.5 bytes with their space, so eight per word is usually enough to
  // avoid growing the string.
  text.reserve(count * 8);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    // The index wraps around, so word 70 is "Lorem" again.
    text += words[i % words.size()];
  }
  return text;
}

Value datetime(const Args& arguments) {
  using builtins_detail::clamp_truncate;
  using builtins_detail::padded;
  constexpr double kMax = 2147483647;
  auto year = named_number(arguments, "year");
  auto month = named_number(arguments, "month");
  auto day = named_number(arguments, "day");
  // All three date parts must be numeric; a time without a date also gives `none`.
  if (!year || !month || !day) return Value::none();
  // Year 2024, month 3 and day 7 give "2024-03-07". Clamping turns negative parts into 0 and keeps
  // the cast in `padded` in range.
  std::string text = padded(clamp_truncate(*year, 0, kMax, 0), 4) + "-" + padded(clamp_truncate(*month, 0, kMax, 0), 2) +
                     "-" + padded(clamp_truncate(*day, 0, kMax, 0), 2);
  auto hour = named_number(arguments, "hour");
  auto minute = named_number(arguments, "minute");
  auto second = named_number(arguments, "second");
  // The time is added only when all three of its parts are given; otherwise the result is the date
  // alone.
  if (hour && minute && second)
    text += " " + padded(clamp_truncate(*hour, 0, kMax, 0), 2) + ":" + padded(clamp_truncate(*minute, 0, kMax, 0), 2) +
            ":" + padded(clamp_truncate(*second, 0, kMax, 0), 2);
  return Value::text(std::move(text));
}

Value spacing(const Args& arguments) {
  using namespace builtins_detail;
  const Value* first = first_positional(arguments);
  // This third of an em also stands when the argument has a unit not handled below.
  double w = 1.0 / 3;
  bool signed_width = false;  // an em or point width may ask for negative space
  if (first) {
    if (const auto* num = first->get<Number>()) {
      // Plain numbers and fractions count as one em. A width in points is divided by 12, so 6pt is
      // half an em.
      if (num->unit.empty() || num->unit == "fr") w = 1;
      else if (num->unit == "em") w = num->magnitude, signed_width = true;
      else if (num->unit == "pt") w = num->magnitude / 12, signed_width = true;
    } else if (first->kind() == Value::Kind::Int) {
      w = 1;
    }
  }
  std::string text;
  if (signed_width && w < 0) {
    text = kZeroWidthSpace;
  } else {
    double n = std::floor(w);
    double f = w - n;
    // The fraction is below 1, so this runs at most once. 0.75em takes an en quad and leaves 0.25,
    // which is 4.5 eighteenths and selects the four-per-em space. Exactly 0.5 skips the loop, but
    // at 9 eighteenths exceeds every threshold and becomes an en quad too.
    while (f > 0.5) {
      text += kEnQuad;
      f -= 0.5;
    }
    double m = 18 * f;
    std::string_view glyph = kEnQuad;
    for (const auto& step : kSpacing)
      if (step.threshold >= m) {
        glyph = step.glyph;
        break;
      }
    text += glyph;
    // The clamp bounds the length of the output and also keeps the cast to int defined for huge or
    // infinite widths.
    auto quads = static_cast<int>(clamp_truncate(n, 0, kMaxEmQuads, 0));
    for (int i = 0; i < quads; ++i) text += kEmQuad;
  }
  ast::Inlines out;
  out.push_back(ast::Str{std::move(text)});
  return Value::inlines(std::move(out));
}

}  // namespace brenk_readers::typst
