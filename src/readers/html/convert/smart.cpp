// Text of running inline content under smart punctuation and TeX math, and the re-assembly of
// a converted `code` element into Code inlines.
#include <algorithm>
#include <utility>
#include <vector>

#include "base/stack/segment.hpp"
#include "readers/html/convert/converter.hpp"
#include "readers/html/convert/helpers.hpp"
#include "readers/inline_scan.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::html::convert {

namespace {

using brenk_core::extensions::Extension;

inline constexpr char32_t kLeftDouble = 0x201C, kRightDouble = 0x201D;
inline constexpr char32_t kLeftSingle = 0x2018, kRightSingle = 0x2019;

// One position of the scanned text: either a single code point, or a whole formula with c left at
// 0. A quote lookup therefore steps over a formula and never sees a quote inside its TeX.
struct Item {
  char32_t c = 0;    // the character, when not math
  bool math = false;
  bool display = false;
  std::string tex;
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The items of one text node, with the next closing quote of each kind precomputed so that
// pairing looks each closer up once.
struct Items {
  std::vector<Item> v;
  std::vector<std::size_t> next_double;  // first '"' after i
  std::vector<std::size_t> next_single;  // first "'" after i not followed by a letter or digit

  std::size_t count() const { return v.size(); }
  bool is_char(std::size_t i, char32_t c) const { return !v[i].math && v[i].c == c; }

  // Needs v complete and has to run before closer(). Walking from the right, it stores d and s
  // before looking at item i itself, so a quote's entry points past that quote: for `"a"`
  // next_double is 2, 2, kNone.
  void index() {
    const std::size_t n = v.size();
    next_double.assign(n, kNone);
    next_single.assign(n, kNone);
    std::size_t d = kNone, s = kNone;
    for (std::size_t i = n; i-- > 0;) {
      next_double[i] = d;
      next_single[i] = s;
      if (is_char(i, '"')) d = i;
      // An apostrophe before a letter or digit closes nothing: in `'it's'` the one at 3 is skipped
      // and the quote at 0 closes at 5.
      if (is_char(i, '\'') && (i + 1 >= n || v[i + 1].math || !brenk_base::smart_fold::is_alnum(v[i + 1].c))) s = i;
    }
  }

  // The closer of the quote at i before `end`, or kNone.
  std::size_t closer(std::size_t i, std::size_t end) const {
    std::size_t j = v[i].c == '"' ? next_double[i] : next_single[i];
    // A closer at or after `end` lies outside the enclosing quote, and taking it would make the
    // two pairs overlap. kNone, the largest size_t, fails this test as well.
    return j < end ? j : kNone;
  }

  bool can_open(std::size_t i) const {
    if (i > 0 && !v[i - 1].math) {
      char32_t p = v[i - 1].c;
      bool ok = brenk_base::utf8::is_white_space(p) || p == '"' || p == '\'' || p == '-' || p == '.' || p == '\\' ||
                p == kLeftSingle || p == kRightSingle || p == kLeftDouble || p == kRightDouble;
      if (!ok) return false;
    }
    return i + 1 < count() && (v[i + 1].math || !brenk_base::utf8::is_white_space(v[i + 1].c));
  }
};

// Works on bytes, which suits UTF-8 because a byte of a longer sequence is never '-' or '.'. A run
// is folded by its whole length, so callers must not cut one in two before calling.
std::string fold_smart_punct(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '-' || c == '.') {
      std::size_t j = i;
      while (j < text.size() && text[j] == c) ++j;
      out += c == '-' ? brenk_base::smart_fold::fold_dash_run_greedy(j - i) : brenk_base::smart_fold::fold_ellipsis_run(j - i);
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Needs index() to have run. A matched pair becomes one Quoted whose content comes from a
// recursive call on the items strictly between the quotes. In `"a 'b' c"` the outer call finds the
// closer at 8 and recurses on the items from 1 up to 8, where the quote at 3 closes at 5.
ast::Inlines resolve_smart(const Items& items, std::size_t start, std::size_t end) {
  ast::Inlines out;
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    helpers::push_text(out, fold_smart_punct(pending));
    pending.clear();
  };
  end = std::min(end, items.count());
  for (std::size_t i = start; i < end;) {
    const Item& it = items.v[i];
    if (it.math) {
      flush();
      out.push_back(ast::Math{it.display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, it.tex});
      ++i;
      continue;
    }
    if (it.c == '"' || it.c == '\'') {
      bool open = items.can_open(i);
      std::size_t j = open && i + 1 < end ? items.closer(i, end) : kNone;
      if (j != kNone) {
        flush();
        ast::Inlines inner = resolve_smart(items, i + 1, j);
        out.push_back(ast::Quoted{it.c == '"' ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote,
                                  std::move(inner)});
        i = j + 1;
        continue;
      }
      // A quote without a partner stays a character. A single one becomes an apostrophe even where
      // it could open; a double one gets its direction from can_open, so `"abc` starts with a left
      // quote and `5"` ends with a right one.
      brenk_base::utf8::append(pending, it.c == '\'' ? kRightSingle : open ? kLeftDouble : kRightDouble);
      ++i;
      continue;
    }
    brenk_base::utf8::append(pending, it.c);
    ++i;
  }
  flush();
  return out;
}

void emit_math_only(const Items& items, ast::Inlines& out) {
  std::string pending;
  for (const Item& it : items.v) {
    if (!it.math) {
      brenk_base::utf8::append(pending, it.c);
      continue;
    }
    if (!pending.empty()) helpers::push_text(out, pending);
    pending.clear();
    out.push_back(ast::Math{it.display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, it.tex});
  }
  if (!pending.empty()) helpers::push_text(out, pending);
}

bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

void finalize_run(std::string& text, std::string& run, bool smart) {
  if (run.empty()) return;
  std::string r = smart ? fold_smart_punct(run) : std::move(run);
  // Needed after the move too, which leaves the string in an unspecified state; callers go on
  // filling run.
  run.clear();
  for (std::size_t i = 0; i < r.size();) {
    if (is_ascii_space(r[i])) {
      while (i < r.size() && is_ascii_space(r[i])) ++i;
      // Collapsing also holds across calls: text `a ` and run ` b` give `a b`. An empty text still
      // takes the space, so emit_code keeps one that follows a formula.
      if (text.empty() || text.back() != ' ') text += ' ';
    } else {
      text += r[i++];
    }
  }
}

std::string code_build(const Items& items, std::size_t start, std::size_t end);

// One quote inside code: a matched pair becomes curly quotes around its flattened content.
bool code_quote(const Items& items, std::size_t& i, std::size_t end, std::string& text, std::string& run) {
  const Item& it = items.v[i];
  bool open = items.can_open(i);
  std::size_t j = open && i + 1 < items.count() ? items.closer(i, end) : kNone;
  if (j == kNone) {
    // Goes to run, not text, so it stays in order with the characters still waiting there. i moves
    // on in both outcomes, which the loops of the callers depend on.
    brenk_base::utf8::append(run, it.c == '\'' ? kRightSingle : open ? kLeftDouble : kRightDouble);
    ++i;
    return false;
  }
  finalize_run(text, run, true);
  brenk_base::utf8::append(text, it.c == '"' ? kLeftDouble : kLeftSingle);
  text += code_build(items, i + 1, j);
  brenk_base::utf8::append(text, it.c == '"' ? kRightDouble : kRightSingle);
  i = j + 1;
  return true;
}

std::string code_build(const Items& items, std::size_t start, std::size_t end) {
  std::string text, run;
  end = std::min(end, items.count());
  for (std::size_t i = start; i < end;) {
    const Item& it = items.v[i];
    if (it.math) {
      finalize_run(text, run, true);
      // Inside a quote pair the result is one string, so a formula is reduced to its bare TeX. At
      // the top level emit_code keeps it as Math instead.
      text += it.tex;
      ++i;
    } else if (it.c == '"' || it.c == '\'') {
      code_quote(items, i, end, text, run);
    } else {
      brenk_base::utf8::append(run, it.c);
      ++i;
    }
  }
  finalize_run(text, run, true);
  return text;
}

// Writes strings and Math but no Quoted, as matched quotes turn into characters here. With smart
// off, quotes take the last branch and only white space is collapsed.
void emit_code(const Items& items, bool smart, ast::Inlines& out) {
  std::string text, run;
  for (std::size_t i = 0; i < items.count();) {
    const Item& it = items.v[i];
    if (it.math) {
      finalize_run(text, run, smart);
      if (!text.empty()) helpers::push_str(out, text);
      text.clear();
      out.push_back(ast::Math{it.display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, it.tex});
      ++i;
    } else if (smart && (it.c == '"' || it.c == '\'')) {
      code_quote(items, i, items.count(), text, run);
    } else {
      brenk_base::utf8::append(run, it.c);
      ++i;
    }
  }
  finalize_run(text, run, smart);
  if (!text.empty()) helpers::push_str(out, text);
}

template <class T>
bool codify_container(ast::Inline& in, ast::Inlines& out, const ast::Attr& attr);

}  // namespace

// Stretches of text become Code inlines carrying attr; formatting, links and spans stay.
void codify(ast::Inlines& out, ast::Inlines inlines, const ast::Attr& attr) {
  // Joins neighbours: Str `a`, a break and Str `b` make a single Code `a b`.
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out.push_back(ast::Code{attr, std::move(pending)});
    pending.clear();
  };
  for (ast::Inline& in : inlines) {
    if (const ast::Str* s = in.get_if<ast::Str>()) {
      pending += s->text;
    } else if (helpers::is_break(in)) {
      pending += ' ';
    } else {
      flush();
      // The first type that matches moves the inline to out and ends the chain; a mismatch leaves
      // it untouched for the next test. What matches none, such as Math, is passed on unchanged.
      if (codify_container<ast::Emph>(in, out, attr) || codify_container<ast::Underline>(in, out, attr) ||
          codify_container<ast::Strong>(in, out, attr) || codify_container<ast::Strikeout>(in, out, attr) ||
          codify_container<ast::Superscript>(in, out, attr) ||
          codify_container<ast::Subscript>(in, out, attr) ||
          codify_container<ast::SmallCaps>(in, out, attr) || codify_container<ast::Link>(in, out, attr) ||
          codify_container<ast::Span>(in, out, attr))
        continue;
      out.push_back(std::move(in));
    }
  }
  flush();
}

namespace {

template <class T>
bool codify_container(ast::Inline& in, ast::Inlines& out, const ast::Attr& attr) {
  T* node = in.get_if<T>();
  if (!node) return false;
  ast::Inlines inner;
  // Nesting depth comes from the page, hence the stack check on each level. node points into `in`,
  // so the new content has to be in place before `in` is moved to out.
  brenk_base::stack::grow([&] { codify(inner, std::move(node->content), attr); });
  node->content = std::move(inner);
  out.push_back(std::move(in));
  return true;
}

}  // namespace

// Works in stages: the text is cut into items with formulas recognised first, then the quotes are
// indexed, then one of three writers runs: for code, for math without smart, or for smart text.
// The items live for one call, so quotes pair only within the text passed in.
void Converter::append_text(ast::Inlines& out, std::string_view text) {
  const bool smart = has(Extension::smart);
  const bool dollars = has(Extension::tex_math_dollars);
  const bool single = has(Extension::tex_math_single_backslash);
  const bool dbl = has(Extension::tex_math_double_backslash);
  if (!smart && !dollars && !single && !dbl) {
    helpers::push_text(out, text);
    return;
  }
  std::vector<char32_t> chars = brenk_base::utf8::to_chars(text);
  Items items;
  items.v.reserve(chars.size());
  const bool any_math = dollars || single || dbl;
  // Where a backslash form could close, computed once from the right, so that openers
  // without a closer are not scanned again to the end. With one backslash a scan from p skips
  // escaped pairs: single_close[k][p] is the closer it would reach, or kNone. With two, any
  // later "\\)" or "\\]" closes.
  std::vector<std::size_t> single_close[2];
  std::size_t last_double[2] = {kNone, kNone};
  if (single || dbl) {
    const std::size_t n = chars.size();
    for (int k = 0; k < 2; ++k) {
      const char32_t closer = k == 0 ? ')' : ']';
      // The two spare entries hold kNone, so a backslash in the last place can read p + 2, which
      // is n + 1.
      single_close[k].assign(n + 2, kNone);
      for (std::size_t p = n; p-- > 0;) {
        // In `\(a\\)` the two backslashes at 3 are skipped as an escaped pair, so the entry for 2
        // is kNone and the opener at 0 is not tried.
        if (chars[p] != '\\') single_close[k][p] = single_close[k][p + 1];
        else if (p + 1 < n && chars[p + 1] == closer) single_close[k][p] = p;
        else single_close[k][p] = single_close[k][p + 2];
      }
      for (std::size_t p = 0; p + 2 < n; ++p)
        if (chars[p] == '\\' && chars[p + 1] == '\\' && chars[p + 2] == closer) last_double[k] = p;
    }
  }
  auto may_close = [&](std::size_t i, std::size_t backslashes) {
    std::size_t opener = i + backslashes;
    if (opener >= chars.size() || (chars[opener] != '(' && chars[opener] != '[')) return false;
    int k = chars[opener] == '(' ? 0 : 1;
    if (backslashes == 1) return single_close[k][opener + 1] != kNone;
    return last_double[k] != kNone && last_double[k] > opener;
  };
  for (std::size_t i = 0; i < chars.size();) {
    char32_t c = chars[i];
    if (any_math && c == '$' && dollars) {
      // When the display scan fails, the first dollar becomes plain text and the second is tried
      // on its own in the next round.
      if (i + 1 < chars.size() && chars[i + 1] == '$') {
        if (auto m = inline_scan::scan_display_math(chars, i)) {
          items.v.push_back(Item{0, true, true, std::move(m->first)});
          i = m->second;
          continue;
        }
      } else if (auto m = inline_scan::scan_inline_math(chars, i)) {
        items.v.push_back(Item{0, true, false, std::move(m->first)});
        i = m->second;
        continue;
      }
    } else if (any_math && c == '\\' && (single || dbl)) {
      std::optional<inline_scan::BackslashMath> m;
      // The double form goes first. With both forms on, `\\(x\)` has no double closer, and the
      // single form fails at 0 because a backslash follows; that backslash becomes text and the
      // single form is tried from 1.
      if (dbl && i + 1 < chars.size() && chars[i + 1] == '\\' && may_close(i, 2))
        m = inline_scan::scan_backslash_math(chars, i, 2);
      if (!m && single && may_close(i, 1)) m = inline_scan::scan_backslash_math(chars, i, 1);
      if (m) {
        items.v.push_back(Item{0, true, m->display, std::move(m->content)});
        i = m->end;
        continue;
      }
    }
    items.v.push_back(Item{c});
    ++i;
  }
  items.index();
  if (in_code_) {
    emit_code(items, smart, out);
    return;
  }
  if (!smart) {
    emit_math_only(items, out);
    return;
  }
  for (ast::Inline& i : resolve_smart(items, 0, items.count())) helpers::absorb(out, std::move(i));
}

}  // namespace brenk_readers::html::convert
