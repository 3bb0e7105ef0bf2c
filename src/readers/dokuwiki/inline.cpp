// The DokuWiki inline scanner: one pass with nested scans for spans and quotes.
#include <algorithm>
#include <span>

#include "readers/dokuwiki/internal.hpp"
#include "base/text/entities.hpp"
#include "base/text/smart_fold.hpp"
#include "readers/url_schemes.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::dokuwiki {

namespace ast = brenk_ast::ast;

bool is_ws(char32_t c) { return brenk_base::utf8::is_white_space(c); }

std::string to_utf8(Chars chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) brenk_base::utf8::append(out, c);
  return out;
}

// decode_at reports through n how many bytes one character took, and that count is the loop's only
// step forward. The result is indexed by character, so the positions used by the scanner are not
// byte offsets.
std::u32string to_chars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    out.push_back(brenk_base::utf8::decode_at(text, i, &n));
    i += n;
  }
  return out;
}

namespace inlines {

namespace {

// Upper bound of the work allowance. allowance_for reaches it at 24992 characters, since 8 * 24992
// + 64 = 200000.
constexpr std::size_t kMaxAllowance = 200000;

enum class Stop { None, Quote, Doubled };

// What ends a scan: the end of the text for None, one closing mark ch for Quote, two ch in a row
// for Doubled.
struct Rule {
  Stop kind = Stop::None;
  char32_t ch = 0;
};

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_break_char(char32_t c) { return c == '\t' || c == '\n' || c == ' '; }

// Joins neighbouring Str nodes, drops empty ones and reduces a run of gaps to one node. The other
// node kinds pass through unchanged and keep the gaps on either side of them apart.
ast::Inlines coalesce(ast::Inlines in) {
  ast::Inlines out;
  out.reserve(in.size());
  for (ast::Inline& x : in) {
    if (auto* s = x.get_if<ast::Str>()) {
      if (!out.empty())
        if (auto* prev = out.back().get_if<ast::Str>()) {
          prev->text += s->text;
          continue;
        }
      if (s->text.empty()) continue;
    } else if (x.is<ast::Space>() || x.is<ast::SoftBreak>()) {
      if (!out.empty()) {
        ast::Inline& last = out.back();
        if (last.is<ast::Space>()) continue;
        if (last.is<ast::SoftBreak>()) {
          // A Space wins over a SoftBreak in either order: the line above drops a SoftBreak that
          // follows a Space, and here a Space replaces the SoftBreak before it.
          if (x.is<ast::Space>()) last = ast::Space{};
          continue;
        }
      }
    }
    out.push_back(std::move(x));
  }
  return out;
}

void push_mono_text(const ast::Inlines& inlines, std::string& out);

// Flattens one node into the text of a code span. Containers give the text of their content,
// quotes get their curly marks back, every kind of gap or break becomes one blank, and raw inlines
// and notes leave nothing.
void push_mono_one(const ast::Inline& x, std::string& out) {
  std::visit(ast::overloaded{
                 [&](const ast::Str& s) { out += s.text; },
                 [&](const ast::Code& c) { out += c.text(); },
                 [&](const ast::Math& m) { out += m.text(); },
                 [&](const ast::Quoted& q) {
                   bool dbl = q.quote_type == ast::QuoteType::DoubleQuote;
                   out += dbl ? "\u201C" : "\u2018";
                   push_mono_text(q.content, out);
                   out += dbl ? "\u201D" : "\u2019";
                 },
                 [&](const ast::Space&) { out.push_back(' '); },
                 [&](const ast::SoftBreak&) { out.push_back(' '); },
                 [&](const ast::LineBreak&) { out.push_back(' '); },
                 [&](const ast::RawInline&) {},
                 [&](const ast::Note&) {},
                 [&](const ast::Cite& c) { push_mono_text(c.content, out); },
                 [&](const ast::Link& l) { push_mono_text(l.content, out); },
                 [&](const ast::Image& i) { push_mono_text(i.content, out); },
                 [&](const ast::Span& s) { push_mono_text(s.content, out); },
                 [&](const ast::Emph& e) { push_mono_text(e.content, out); },
                 [&](const ast::Underline& e) { push_mono_text(e.content, out); },
                 [&](const ast::Strong& e) { push_mono_text(e.content, out); },
                 [&](const ast::Strikeout& e) { push_mono_text(e.content, out); },
                 [&](const ast::Superscript& e) { push_mono_text(e.content, out); },
                 [&](const ast::Subscript& e) { push_mono_text(e.content, out); },
                 [&](const ast::SmallCaps& e) { push_mono_text(e.content, out); },
             },
             x.v);
}

void push_mono_text(const ast::Inlines& inlines, std::string& out) {
  for (const ast::Inline& x : inlines) push_mono_one(x, out);
}

// Holds one text and the lookups built over it. Nested scans run on the same object with absolute
// positions, so the finder, the closer lists and the URL run found by one attempt serve the next.
// The flags are held by reference and must outlive the scanner.
class Scanner {
 public:
  Scanner(Chars chars, const Flags& flags) : chars_(chars), finder_(chars), flags_(flags) {}

  struct Result {
    ast::Inlines inlines;
    bool closed = false;
  };

  // Reads from pos until the rule is met or the text ends, and moves pos past what it read.
  // Callers that may have to back out pass a copy of their position. After a failure that copy
  // stands at the end of the text, so its distance from the opener is the work to be charged.
  Result scan(std::size_t& pos, Rule rule, bool in_single, bool in_double, std::size_t depth, Allowance& allow) {
    const std::size_t start = pos;
    ast::Inlines out;
    std::string text;
    // Text gathers in one string and must be flushed before another node is appended, or the order
    // in the output would change. The clear() matters because a moved-from string has no specified
    // content.
    auto flush = [&] {
      if (!text.empty()) {
        out.emplace_back(ast::Str{std::move(text)});
        text.clear();
      }
    };
    // Copies n characters from pos without a bounds check, so a caller passing 2 must already have
    // seen that the second one exists.
    auto literal = [&](std::size_t n) {
      for (std::size_t k = 0; k < n; ++k) brenk_base::utf8::append(text, chars_[pos + k]);
      pos += n;
    };
    const std::size_t n = chars_.size();
    while (pos < n) {
      const std::size_t p = pos;
      const char32_t ch = chars_[p];
      // 1. The stop rule.
      if (rule.kind == Stop::Quote && ch == rule.ch &&
          brenk_base::smart_fold::can_close_quote(std::span<const char32_t>(chars_.data(), n), p, rule.ch)) {
        pos = p + 1;
        flush();
        return {coalesce(std::move(out)), true};
      }
      // The closer must lie past the start and follow a non-blank, so an empty span cannot close.
      // In "****" the inner scan starts at 2, finds a pair there but no content, and all four
      // stars end up as text.
      if (rule.kind == Stop::Doubled && ch == rule.ch && p + 1 < n && chars_[p + 1] == rule.ch && p > start &&
          !is_ws(chars_[p - 1])) {
        pos = p + 2;
        flush();
        return {coalesce(std::move(out)), true};
      }
      // 2. Bare URLs.
      if (is_ascii_letter(ch)) {
        if (auto u = bare_url(p)) {
          flush();
          std::string url = to_utf8(chars_.substr(p, *u - p));
          ast::Inlines content;
          content.emplace_back(ast::Str{url});
          out.emplace_back(ast::Link{{}, std::move(content), ast::Target{std::move(url), {}}});
          pos = *u;
          continue;
        }
      }
      // 3. The character rules.
      const char32_t next = p + 1 < n ? chars_[p + 1] : 0;
      switch (ch) {
        case '\t': case '\n': case ' ': {
          flush();
          bool lf = false;
          // The whole run becomes one node, and a single line feed anywhere in it is enough for a
          // SoftBreak. Other Unicode white space does not come here and stays in the text.
          for (; pos < n && is_break_char(chars_[pos]); ++pos) lf = lf || chars_[pos] == '\n';
          if (lf) out.emplace_back(ast::SoftBreak{});
          else out.emplace_back(ast::Space{});
          continue;
        }
        case '*': case '/': case '_': {
          if (next != ch) {
            literal(1);
            continue;
          }
          // An opener must have a non-blank right after it; "** a**" does not open at its first
          // pair.
          bool third = p + 2 < n && !is_ws(chars_[p + 2]);
          if (depth > kMaxDepth - 1) {
            literal(1);
            continue;
          }
          // Once the allowance is used up, markers turn into plain text. This bounds the rereading
          // that many unclosed openers would otherwise cause.
          if (!third || allow.left == 0) {
            literal(2);
            continue;
          }
          allow.charge(1);
          if (cannot_close(Stop::Doubled, ch, p + 2, p, allow)) {
            literal(2);
            continue;
          }
          std::size_t inner = p + 2;
          // The quote state goes along, so a quote mark inside the span still knows that a quote
          // of its kind is open further out.
          Result r = scan(inner, Rule{Stop::Doubled, ch}, in_single, in_double, depth + 1, allow);
          if (r.closed) {
            flush();
            if (ch == '*') out.emplace_back(ast::Strong{std::move(r.inlines)});
            else if (ch == '/') out.emplace_back(ast::Emph{std::move(r.inlines)});
            else out.emplace_back(ast::Underline{std::move(r.inlines)});
            pos = inner;
          } else {
            // The failed scan's nodes are dropped and pos has not moved, so the text after the two
            // markers is read again by this scan. The charge covers that repeated reading.
            allow.charge(inner - p);
            literal(2);
          }
          continue;
        }
        case '\'': {
          // Monospace is tried before quotes, as two apostrophes would otherwise be taken one by
          // one. When it returns false it has changed neither pos, out nor text, and the first
          // apostrophe goes on to the quote rule.
          if (next == '\'' && depth < kMaxDepth && p + 2 < n && !is_ws(chars_[p + 2]) && monospace(pos, p, out, text, depth, allow))
            continue;
          if (flags_.smart) handle_quote(pos, p, '\'', in_single, in_double, depth, allow, out, text);
          else literal(1);
          continue;
        }
        case '"':
          if (flags_.smart) {
            handle_quote(pos, p, '"', in_single, in_double, depth, allow, out, text);
            continue;
          }
          literal(1);
          continue;
        case '-':
          if (flags_.smart) {
            std::size_t e = p;
            while (e < n && chars_[e] == '-') ++e;
            // The run is folded as a whole; advancing one dash at a time would fold its tail again
            // as a shorter run.
            text += brenk_base::smart_fold::fold_dash_run_greedy(e - p);
            pos = e;
            continue;
          }
          literal(1);
          continue;
        case '.':
          if (flags_.smart) {
            std::size_t e = p;
            while (e < n && chars_[e] == '.') ++e;
            text += brenk_base::smart_fold::fold_ellipsis_run(e - p);
            pos = e;
            continue;
          }
          literal(1);
          continue;
        case '$':
          if (flags_.math) {
            math(pos, p, out, text);
            continue;
          }
          literal(1);
          continue;
        case '\\':
          // Two backslashes break the line at the end of the text or before white space, of which
          // one character is swallowed. In "a\\b" they stay as text.
          if (next == '\\') {
            if (p + 2 >= n) {
              flush();
              out.emplace_back(ast::LineBreak{});
              pos = p + 2;
            } else if (is_ws(chars_[p + 2])) {
              flush();
              out.emplace_back(ast::LineBreak{});
              pos = p + 3;
            } else {
              literal(2);
            }
            continue;
          }
          // Both characters are kept, the backslash included. Taking them together keeps the
          // dollar from opening math.
          if (next == '$' && flags_.math) {
            literal(2);
            continue;
          }
          literal(1);
          continue;
        case '&':
          if (auto ref = brenk_base::entities::read_reference(std::span<const char32_t>(chars_.data(), n), p, n, true)) {
            text += ref->first;
            pos = ref->second;
            continue;
          }
          literal(1);
          continue;
        case '[': case '{': case '(': case '<': case '%': case '~':
          // On failure one character is taken as text, so the second of a doubled bracket can
          // still open a construct with the one after it.
          if (construct(pos, p, ch, next, depth, allow, out, text)) continue;
          literal(1);
          continue;
        default:
          literal(1);
          continue;
      }
    }
    flush();
    // Running out of text counts as closed for the None rule alone; a quote or a doubled marker
    // has then failed.
    return {coalesce(std::move(out)), rule.kind == Stop::None};
  }

 private:
  // Picks a parser by the opening characters and splices its nodes into out. Returning false
  // leaves pos, out and text as they were. The %% and ~~ forms have no depth test, so they work at
  // any nesting level. A macro yields an end position without nodes and so vanishes from the
  // output.
  bool construct(std::size_t& pos, std::size_t p, char32_t ch, char32_t next, std::size_t depth, Allowance& allow, ast::Inlines& out,
                 std::string& text) {
    const bool deep_ok = depth <= kMaxDepth - 1;
    if (allow.left == 0) return false;
    std::optional<links::Found> found;
    if (ch == '[' && next == '[' && deep_ok) found = links::parse_link(chars_, p, finder_);
    else if (ch == '{' && next == '{' && deep_ok) found = links::parse_media(chars_, p, finder_);
    else if (ch == '(' && next == '(' && deep_ok) found = links::parse_footnote(chars_, p, flags_, depth, finder_);
    else if (ch == '<' && depth < kMaxDepth) found = links::parse_angle(chars_, p, flags_, depth, finder_);
    else if (ch == '%' && next == '%') found = links::parse_nowiki_pct(chars_, p, finder_);
    else if (ch == '~' && next == '~') {
      if (auto e = links::parse_macro(chars_, p)) found = links::Found{{}, *e};
    }
    if (!found) return false;
    // A success costs the length it covers, and at least 1.
    allow.charge(std::max<std::size_t>(1, found->next - p));
    if (!text.empty()) {
      out.emplace_back(ast::Str{std::move(text)});
      text.clear();
    }
    for (ast::Inline& x : found->inlines) out.push_back(std::move(x));
    pos = found->next;
    return true;
  }

  // Both branches yield a Code node of flattened text but find the closer differently. With smart
  // on, a nested scan looks for it, so constructs inside are passed over whole; the quote state
  // restarts because the content is set apart. With smart off, the next '' in the raw text is the
  // closer.
  bool monospace(std::size_t& pos, std::size_t p, ast::Inlines& out, std::string& text, std::size_t depth, Allowance& allow) {
    if (flags_.smart) {
      if (allow.left == 0) return false;
      allow.charge(1);
      if (cannot_close(Stop::Doubled, '\'', p + 2, p, allow)) return false;
      std::size_t inner = p + 2;
      Result r = scan(inner, Rule{Stop::Doubled, '\''}, false, false, depth + 1, allow);
      if (!r.closed) {
        allow.charge(inner - p);  // a failed attempt pays for what it read
        return false;
      }
      if (!text.empty()) {
        out.emplace_back(ast::Str{std::move(text)});
        text.clear();
      }
      std::string code;
      push_mono_text(r.inlines, code);
      out.emplace_back(ast::Code{{}, std::move(code)});
      pos = inner;
      return true;
    }
    auto close = finder_.find(U"''", p + 2);
    // The first '' after the opener decides: if it stands directly there or follows white space,
    // the attempt fails and later ones are not tried. In "''a ''b''" the pair at 4 follows a
    // blank, so the opener at 0 fails.
    if (!close || *close <= p + 2 || brenk_base::smart_fold::is_ws_opt(chars_[*close - 1])) return false;
    // The slice gets its own scanner and allowance, while depth + 1 keeps the nesting limit in
    // force.
    ast::Inlines inner = scan_all(chars_.substr(p + 2, *close - p - 2), flags_, depth + 1);
    if (!text.empty()) {
      out.emplace_back(ast::Str{std::move(text)});
      text.clear();
    }
    out.emplace_back(ast::Code{{}, ast::to_plain_text(inner)});
    pos = *close + 2;
    return true;
  }

  // Turns a mark into a Quoted node if a closer is found, otherwise into a curly character. Each
  // path moves pos past the mark, so the scan cannot stall here.
  void handle_quote(std::size_t& pos, std::size_t p, char32_t ch, bool in_single, bool in_double, std::size_t depth, Allowance& allow,
                    ast::Inlines& out, std::string& text) {
    std::span<const char32_t> span(chars_.data(), chars_.size());
    auto emitted = [&] {
      if (ch == '\'') text += "\u2019";
      else text += brenk_base::smart_fold::left_flanking(span, p) ? "\u201C" : "\u201D";
      pos = p + 1;
    };
    // Quotes of one kind do not nest. Inside a nested ** scan such a mark does not end the outer
    // quote either, because that scan obeys its own stop rule.
    if ((ch == '\'' && in_single) || (ch == '"' && in_double)) {
      emitted();
      return;
    }
    if (depth < kMaxDepth && brenk_base::smart_fold::left_flanking(span, p) && allow.left > 0) {
      allow.charge(1);
      if (cannot_close(Stop::Quote, ch, p + 1, p, allow)) {
        emitted();
        return;
      }
      std::size_t inner = p + 1;
      Result r = scan(inner, Rule{Stop::Quote, ch}, ch == '\'' ? true : in_single, ch == '"' ? true : in_double,
                      depth + 1, allow);
      // Empty content is accepted for double quotes but not for single ones; that case is charged
      // below like a failure.
      if (r.closed && (ch == '"' || !r.inlines.empty())) {
        if (!text.empty()) {
          out.emplace_back(ast::Str{std::move(text)});
          text.clear();
        }
        out.emplace_back(ast::Quoted{ch == '\'' ? ast::QuoteType::SingleQuote : ast::QuoteType::DoubleQuote,
                                     std::move(r.inlines)});
        pos = inner;
        return;
      }
      allow.charge(inner - p);
    }
    emitted();
  }

  // Whether an attempt whose inner scan starts at `from` must fail and leave no allowance: no
  // position from there on can meet its stop rule, so the scan would read to the end and be
  // charged at least what is left. Its outcome is then known without reading.
  bool cannot_close(Stop kind, char32_t ch, std::size_t from, std::size_t p, Allowance& allow) {
    const std::size_t n = chars_.size();
    // With more left than the rest of the text, a failed scan would not use it all up, so the
    // attempt has to run. With 10 left and 12 characters to go, the shortcut may apply.
    if (allow.left > n - p) return false;
    // Slots 0 to 3 are the doubled * / _ and ', slots 4 and 5 the double and single quote. A new
    // marker needs a slot of its own and larger arrays.
    std::size_t slot = kind == Stop::Quote ? (ch == '"' ? 4 : 5) : (ch == '*' ? 0 : ch == '/' ? 1 : ch == '_' ? 2 : 3);
    if (!last_close_built_[slot]) {
      last_close_built_[slot] = true;
      last_close_[slot] = std::nullopt;
      std::span<const char32_t> span(chars_.data(), n);
      // Going backwards, the first hit is the last possible closer, and one comparison with it
      // answers later calls. The separate built flag is needed because an empty slot may also mean
      // that no closer exists. The tests repeat the stop rules in scan and must change together
      // with them.
      for (std::size_t j = n; j-- > 0;) {
        bool closes = kind == Stop::Quote
                          ? chars_[j] == ch && brenk_base::smart_fold::can_close_quote(span, j, ch)
                          : j > 0 && j + 1 < n && chars_[j] == ch && chars_[j + 1] == ch && !is_ws(chars_[j - 1]);
        if (closes) {
          last_close_[slot] = j;
          break;
        }
      }
    }
    // A doubled closer must lie past the start of the inner scan, while a quote may close right at
    // it.
    const std::size_t first_possible = kind == Stop::Quote ? from : from + 1;
    if (last_close_[slot] && *last_close_[slot] >= first_possible) return false;
    allow.charge(n - p);
    return true;
  }

  // Tries $$...$$ or $...$ and otherwise emits one dollar as text. The next dollar then gets its
  // own try: in "$$x$" no second $$ exists, so the first dollar is text and the one at 1 opens
  // inline math holding x.
  void math(std::size_t& pos, std::size_t p, ast::Inlines& out, std::string& text) {
    const std::size_t n = chars_.size();
    auto emit = [&](ast::MathType type, std::size_t a, std::size_t b, std::size_t next) {
      if (!text.empty()) {
        out.emplace_back(ast::Str{std::move(text)});
        text.clear();
      }
      out.emplace_back(ast::Math{type, to_utf8(chars_.substr(a, b - a))});
      pos = next;
    };
    if (p + 1 < n && chars_[p + 1] == '$') {
      auto close = finder_.find(U"$$", p + 2);
      if (close && *close > p + 2) return emit(ast::MathType::DisplayMath, p + 2, *close, *close + 2);
    } else if (p + 1 < n && !is_ws(chars_[p + 1])) {
      // The closers of inline math, listed once: a '$' not after white space nor before a digit.
      if (!dollar_closers_built_) {
        dollar_closers_built_ = true;
        // Positions are added in ascending order, which the binary search below relies on. In
        // "$a$5" the dollar at 2 stands before a digit and is not listed.
        for (std::size_t q = 1; q < n; ++q)
          if (chars_[q] == '$' && !is_ws(chars_[q - 1]) && !(q + 1 < n && is_ascii_digit(chars_[q + 1])))
            dollar_closers_.push_back(q);
      }
      // Starting at p + 2 leaves at least one character between the dollars.
      auto it = std::lower_bound(dollar_closers_.begin(), dollar_closers_.end(), p + 2);
      if (it != dollar_closers_.end()) return emit(ast::MathType::InlineMath, p + 1, *it, *it + 1);
    }
    brenk_base::utf8::append(text, '$');
    pos = p + 1;
  }

  // Returns the position after a URL starting at p, or nothing. A letter or digit before p rules
  // it out, so a scheme name is not recognised in the middle of a word.
  std::optional<std::size_t> bare_url(std::size_t p) {
    const std::size_t n = chars_.size();
    if (p > 0 && brenk_base::smart_fold::is_alnum(chars_[p - 1])) return std::nullopt;
    // Every position of a run of scheme characters shares the run's end: remember the last run,
    // so that "a.a.a..." is walked once and not once per letter.
    std::size_t e;
    if (p >= scheme_run_from_ && p < scheme_run_end_) {
      e = scheme_run_end_;
    } else {
      e = p;
      while (e < n && (is_ascii_letter(chars_[e]) || is_ascii_digit(chars_[e]) || chars_[e] == '+' ||
                       chars_[e] == '-' || chars_[e] == '.'))
        ++e;
      scheme_run_from_ = p;
      scheme_run_end_ = e;
    }
    if (e + 2 >= n || chars_[e] != ':' || chars_[e + 1] != '/' || chars_[e + 2] != '/') return std::nullopt;
    std::string scheme;
    for (std::size_t k = p; k < e; ++k) scheme.push_back(static_cast<char>(std::tolower(static_cast<int>(chars_[k]))));
    if (!url_schemes::is_scheme(scheme)) return std::nullopt;
    std::size_t u = p;
    int open = 0;
    // Brackets are counted so that a link in parentheses ends before the outer one: "/x_(y)" is
    // kept whole, but in "/x)" the bracket is left out. A ']' ends the URL unless a '(' is open.
    for (; u < n; ++u) {
      char32_t c = chars_[u];
      if (is_ws(c) || c == '<') break;
      if (c == '(') ++open;
      else if (c == ')') {
        if (open == 0) break;
        --open;
      } else if (c == ']' && open == 0) break;
    }
    // Trailing punctuation is taken as part of the sentence and given back to the text. The bound
    // keeps the trimming from reaching into "://".
    while (u > e + 3) {
      char32_t last = chars_[u - 1];
      if (last == '!' || last == '"' || last == '\'' || last == '*' || last == ',' || last == '.' || last == ':' ||
          last == '?' || last == '_' || last == '~') {
        --u;
        continue;
      }
      // A character reference at the end is cut off whole: for "x&amp;" b walks back over the name
      // to just after '&', and u then ends after x. Without a name or an '&', just the semicolon
      // goes.
      if (last == ';') {
        std::size_t b = u - 1;
        while (b > e + 3 && (is_ascii_letter(chars_[b - 1]) || is_ascii_digit(chars_[b - 1]) || chars_[b - 1] == '#')) --b;
        if (b > e + 3 && b < u - 1 && chars_[b - 1] == '&') u = b - 1;
        else --u;
        continue;
      }
      break;
    }
    // Nothing is left after "://", so the letters are ordinary text.
    if (u <= e + 3) return std::nullopt;
    return u;
  }

  Chars chars_;
  links::CharFinder finder_;
  const Flags& flags_;
  std::vector<std::size_t> dollar_closers_;
  std::optional<std::size_t> last_close_[6];
  // From 1 to 0 is an empty range, so the first lookup measures its run.
  std::size_t scheme_run_from_ = 1;
  std::size_t scheme_run_end_ = 0;
  bool last_close_built_[6] = {};
  bool dollar_closers_built_ = false;

};

}  // namespace

// Grows with the text, for example 144 for 10 characters. Testing the length first keeps 8 *
// length from overflowing.
std::size_t allowance_for(std::size_t length) {
  if (length > (kMaxAllowance - 64) / 8) return kMaxAllowance;
  return std::min(kMaxAllowance, 8 * length + 64);
}

// Each call starts with fresh lookups and a full allowance; depth is what carries over from an
// enclosing scan.
ast::Inlines scan_all(Chars chars, const Flags& flags, std::size_t depth) {
  Scanner scanner(chars, flags);
  Allowance allow{allowance_for(chars.size())};
  std::size_t pos = 0;
  return scanner.scan(pos, Rule{}, false, false, depth, allow).inlines;
}

ast::Inlines inline_content(std::string_view text, const Flags& flags, std::size_t depth) {
  std::u32string chars = to_chars(text);
  ast::Inlines out = scan_all(chars, flags, depth);
  auto gap = [](const ast::Inline& x) { return x.is<ast::Space>() || x.is<ast::SoftBreak>(); };
  while (!out.empty() && gap(out.back())) out.pop_back();
  std::size_t lead = 0;
  while (lead < out.size() && gap(out[lead])) ++lead;
  // Leading gaps are counted first and erased in one go. If the text was all gaps, the loop above
  // has already emptied out and lead stays 0.
  if (lead) out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead));
  return out;
}

}  // namespace inlines
}  // namespace brenk_readers::dokuwiki
