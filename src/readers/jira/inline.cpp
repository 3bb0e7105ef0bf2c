/*
 * Turns a range of Jira inline markup into a list of inlines. Scanner walks the range once from
 * left to right and gathers tokens: plain text, finished atoms such as links and spaces, and
 * delimiters whose meaning is still open. Then resolve pairs the delimiters with a stack, and
 * finalize writes the unpaired ones back as text. Spans with inner markup (citations, monospace,
 * colors) go back through inlines_with one depth further, which turns to raw text past kMaxDepth.
 * Searches for a closing mark draw on the Scanner's allowance, and a failed search leaves the
 * opening character as text.
 */
#include "readers/jira/inline.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <unicode/uchar.h>

#include "base/text/entities.hpp"
#include "readers/jira/links.hpp"
#include "readers/jira/shared.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::jira::inlines {

namespace ast = brenk_ast::ast;
using shared::is_space;
using shared::matches_at;
using Chars = std::u32string_view;

namespace {

struct Emoticon {
  std::u32string_view text;
  char32_t code_point;
};
// Searched in this order: rows 0 to 17 at "(", rows 18 to 22 at ":" and ";".
constexpr std::array<Emoticon, 23> kEmoticons{{
    {U"(flagoff)", 0x2690}, {U"(flag)", 0x2691}, {U"(off)", 0x1F319}, {U"(on)", 0x1F4A1},
    {U"(*r)", 0x2B50},      {U"(*g)", 0x2B50},   {U"(*b)", 0x2B50},   {U"(*y)", 0x2B50},
    {U"(*)", 0x2B50},       {U"(!)", 0x2757},    {U"(x)", 0x274C},    {U"(/)", 0x2714},
    {U"(i)", 0x2139},       {U"(?)", 0x2753},    {U"(y)", 0x1F44D},   {U"(n)", 0x1F44E},
    {U"(+)", 0x2795},       {U"(-)", 0x2796},    {U":)", 0x1F642},    {U":(", 0x1F641},
    {U":P", 0x1F61B},       {U":D", 0x1F603},    {U";)", 0x1F609},
}};

// The ASCII punctuation a backslash escapes (the backslash itself excepted).
bool escapable(char32_t c) {
  // Of the delimiter characters, '*', '_' and '-' are here but '+', '^' and '~' are not: a
  // backslash before one of those stays in the text and the delimiter is then scanned as usual.
  switch (c) {
    case '!': case '"': case '#': case '%': case '&': case '\'': case '(': case ')':
    case '*': case ',': case '-': case '.': case '/': case ':': case ';': case '?':
    case '@': case '[': case ']': case '_': case '{': case '}':
      return true;
    default:
      return false;
  }
}

bool is_delim_char(char32_t c) {
  return c == '*' || c == '_' || c == '+' || c == '-' || c == '^' || c == '~';
}

bool alnum_at(Chars chars, std::size_t i) { return i < chars.size() && brenk_base::smart_fold::is_alnum(chars[i]); }
bool alnum_before(Chars chars, std::size_t i) { return i > 0 && brenk_base::smart_fold::is_alnum(chars[i - 1]); }

// Which delimiter character a formatting node counts as, or 0.
char32_t marker_of(const ast::Inline& node) {
  return std::visit(ast::overloaded{
                        [](const ast::Strong&) -> char32_t { return '*'; },
                        [](const ast::Emph&) -> char32_t { return '_'; },
                        [](const ast::Underline&) -> char32_t { return '+'; },
                        [](const ast::Strikeout&) -> char32_t { return '-'; },
                        [](const ast::Superscript&) -> char32_t { return '^'; },
                        [](const ast::Subscript&) -> char32_t { return '~'; },
                        [](const auto&) -> char32_t { return 0; },
                    },
                    node.v);
}

// The six types here must stay the same as in marker_of: callers test marker_of for 0 and then
// dereference this result without a null check.
ast::Inlines* children_of(ast::Inline& node) {
  return std::visit(ast::overloaded{
                        [](ast::Strong& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Emph& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Underline& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Strikeout& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Superscript& x) -> ast::Inlines* { return &x.content; },
                        [](ast::Subscript& x) -> ast::Inlines* { return &x.content; },
                        [](auto&) -> ast::Inlines* { return nullptr; },
                    },
                    node.v);
}

std::size_t same_marker_depth(const ast::Inlines& list, char32_t ch);

// Counts how many nodes of marker ch lie on the deepest path through formatting nodes. A node
// without a marker, such as a link or a color span, ends the path with 0, so markup inside it does
// not count.
std::size_t node_marker_depth(const ast::Inline& node, char32_t ch) {
  char32_t own = marker_of(node);
  if (own == 0) return 0;
  // The cast lets the one children_of serve here too; the list is only read.
  const ast::Inlines* kids = children_of(const_cast<ast::Inline&>(node));
  return same_marker_depth(*kids, ch) + (own == ch ? 1 : 0);
}

std::size_t same_marker_depth(const ast::Inlines& list, char32_t ch) {
  std::size_t best = 0;
  for (const ast::Inline& x : list) best = std::max(best, node_marker_depth(x, ch));
  return best;
}

ast::Inline make_node(char32_t ch, ast::Inlines content) {
  switch (ch) {
    case '*': return ast::Strong{std::move(content)};
    case '_': return ast::Emph{std::move(content)};
    case '+': return ast::Underline{std::move(content)};
    case '-': return ast::Strikeout{std::move(content)};
    case '^': return ast::Superscript{std::move(content)};
    // Reached for '~', the one delimiter character left over.
    default: return ast::Subscript{std::move(content)};
  }
}

// A piece of the scanned range. A Delim may both open and close; resolve decides its role from
// what came before it. For a Delim the atom field is left at its default.
struct Tok {
  enum Kind : std::uint8_t { Atom, Text, Delim } kind = Text;
  ast::Inline atom;  // Atom: the inline; Text: the text as a Str
  char32_t ch = 0;   // Delim
  bool can_open = false;
  bool can_close = false;
  bool braced = false;   // written "{*}": markup inside a word
  bool refused = false;  // a pair with this opener was refused once: it always will be
};

// Joins x to the last inline where it can: two texts become one Str, and two neighbours with the
// same marker become one node. Strong[a] followed by Strong[b] gives Strong[a, b]; the moved
// children are not merged with each other.
void append_inline(ast::Inlines& out, ast::Inline x) {
  if (!out.empty()) {
    ast::Inline& last = out.back();
    if (auto* s = x.get_if<ast::Str>()) {
      if (auto* prev = last.get_if<ast::Str>()) {
        prev->text += s->text;
        return;
      }
    } else if (char32_t m = marker_of(x); m != 0 && marker_of(last) == m) {
      ast::Inlines& into = *children_of(last);
      for (ast::Inline& kid : *children_of(x)) into.push_back(std::move(kid));
      return;
    }
  }
  out.push_back(std::move(x));
}

// Moves the inlines out of the tokens from index `from` on, so the caller must drop those tokens
// afterwards. A delimiter still present found no partner and is written as it stood in the source,
// with its braces if it had them.
ast::Inlines finalize(std::vector<Tok>& tokens, std::size_t from) {
  ast::Inlines out;
  for (std::size_t k = from; k < tokens.size(); ++k) {
    Tok& t = tokens[k];
    switch (t.kind) {
      case Tok::Text: append_inline(out, std::move(t.atom)); break;
      case Tok::Delim: {
        std::string s;
        if (t.braced) s.push_back('{');
        brenk_base::utf8::append(s, t.ch);
        if (t.braced) s.push_back('}');
        append_inline(out, ast::Str{std::move(s)});
        break;
      }
      case Tok::Atom: append_inline(out, std::move(t.atom)); break;
    }
  }
  return out;
}

// Pairs the delimiters: each closer meets only the nearest opener (kept on a stack).
ast::Inlines resolve(std::vector<Tok>& tokens) {
  // Tokens move one by one into out, and openers holds the indexes in out of the delimiters that
  // may still be closed. In "*a _b*" the last '*' meets '_' on top of the stack, not the first
  // '*', so nothing pairs and all three delimiters stay text.
  std::vector<Tok> out;
  out.reserve(tokens.size());
  std::vector<std::size_t> openers;
  for (Tok& t : tokens) {
    if (t.kind == Tok::Delim && t.can_close && !openers.empty()) {
      std::size_t o = openers.back();
      Tok& opener = out[o];
      // An opener with nothing after it is no pair, so "**" stays text. The braced flag is not
      // compared: "{*}" and "*" can close each other.
      if (opener.ch == t.ch && o + 1 < out.size() && !opener.refused) {
        // Nothing above o is on the stack, so the delimiters after it are settled and can be
        // turned into text now.
        ast::Inlines content = finalize(out, o + 1);
        out.resize(o + 1);
        // Content that already holds two nested nodes of this marker would make a third level. The
        // pair is refused, the content goes back as atoms, and the closer falls through to be kept
        // as text or as an opener of its own. The refused opener stays on the stack.
        if (same_marker_depth(content, t.ch) >= 2) {
          out[o].refused = true;
          for (ast::Inline& x : content) {
            Tok back;
            back.kind = Tok::Atom;
            back.atom = std::move(x);
            out.push_back(std::move(back));
          }
        } else {
          out.pop_back();
          // The opener leaves both lists together; an index left in openers would point at the new
          // node or past the end of out.
          openers.pop_back();
          Tok node;
          node.kind = Tok::Atom;
          node.atom = make_node(t.ch, std::move(content));
          out.push_back(std::move(node));
          continue;
        }
      }
    }
    // Read before the move below. A delimiter that closed nothing may still open.
    bool opens = t.kind == Tok::Delim && t.can_open;
    out.push_back(std::move(t));
    if (opens) openers.push_back(out.size() - 1);
  }
  // Every token has moved to out: the list of them goes before the inlines are built.
  std::vector<Tok>().swap(tokens);
  return finalize(out, 0);
}

// The closing "}}" of a monospace span opened at `open`.
std::optional<std::size_t> monospace_close(Chars chars, std::size_t open, std::size_t end, Allowance& allowance,
                                           int depth) {
  // Skips inner spans by calling itself: in "{{a {{b}} c}}" the inner span closes at 7, the search
  // goes on at 9 and the result is 11. An inner "{{" that finds no close is passed over as text.
  if (depth > kMaxDepth) return std::nullopt;
  std::size_t p = open + 2;
  while (p < end) {
    // Failed inner searches read the same characters again, so the shared allowance, not the
    // length of the range, bounds the work.
    if (!allowance.take()) return std::nullopt;
    // The close must follow at least one character, must not follow white space and must not touch
    // a letter or digit after it. That last look may go past end, into the surrounding text.
    if (chars[p] == '}' && p + 1 < end && chars[p + 1] == '}' && p > open + 2 && !is_space(chars[p - 1]) &&
        !alnum_at(chars, p + 2))
      return p;
    if (chars[p] == '{' && p + 1 < chars.size() && chars[p + 1] == '{' && !alnum_before(chars, p) &&
        p + 2 < chars.size() && !is_space(chars[p + 2])) {
      if (auto inner = monospace_close(chars, p, end, allowance, depth + 1)) {
        p = *inner + 2;
        continue;
      }
    }
    ++p;
  }
  return std::nullopt;
}

// Reads [start, end) of chars. Tests on neighbours may look outside the range, so a nested range
// still knows what surrounds it. Each Scanner, nested ones included, gets an allowance sized to
// its own range.
class Scanner {
 public:
  Scanner(Chars chars, std::size_t start, std::size_t end, bool bare_urls, int depth)
      : chars_(chars), start_(start), end_(end), bare_urls_(bare_urls), depth_(depth),
        allowance_{allowance_for(end - start)} {}

  ast::Inlines run() {
    // Each step returns an index past the one it was given, which is what ends this loop.
    std::size_t i = start_;
    while (i < end_) i = step(i);
    flush();
    return resolve(tokens_);
  }

 private:
  // Closes the pending text into one token. It must run before any other token is added, or text
  // would land after what follows it in the source.
  void flush() {
    if (pending_.empty()) return;
    Tok t;
    t.kind = Tok::Text;
    t.atom = ast::Str{std::move(pending_)};
    // A moved-from string has no promised content, so it is emptied before it is used again.
    pending_.clear();
    tokens_.push_back(std::move(t));
  }
  void atom(ast::Inline x) {
    flush();
    Tok t;
    t.kind = Tok::Atom;
    t.atom = std::move(x);
    tokens_.push_back(std::move(t));
  }
  std::size_t text(std::size_t i) {
    brenk_base::utf8::append(pending_, chars_[i]);
    return i + 1;
  }

  // Reads the construct at i and returns the index after it. A construct that does not match adds
  // one character as text, and the scan goes on right behind it.
  std::size_t step(std::size_t i) {
    char32_t c = chars_[i];
    if (is_space(c)) {
      bool line_feed = false;
      std::size_t j = i;
      // A run of white space becomes one inline: a LineBreak if a line feed is anywhere in it,
      // else a Space.
      for (; j < end_ && is_space(chars_[j]); ++j) line_feed = line_feed || chars_[j] == '\n';
      if (line_feed) atom(ast::LineBreak{});
      else atom(ast::Space{});
      return j;
    }
    // The letter test is cheap and keeps match_bare_url from being tried at every character; the
    // look behind keeps a URL from starting in the middle of a word.
    if (bare_urls_ && !alnum_before(chars_, i) && (c == 'h' || c == 'f' || c == 'n' || c == 'i' || c == 'm')) {
      if (auto url_end = links::match_bare_url(chars_, i, end_)) {
        std::string url = shared::slice_to_string(chars_, i, *url_end);
        ast::Inlines content;
        // The shown text copies url here, before the target takes the string by move.
        content.emplace_back(ast::Str{url});
        atom(ast::Link{{}, std::move(content), ast::Target{std::move(url), {}}});
        return *url_end;
      }
    }
    switch (c) {
      case '*': case '_': case '+': case '^': case '~':
        return delimiter(i);
      case '-':
        return hyphen(i);
      case '!':
        if (auto found = links::parse_image(chars_, i, end_, allowance_)) {
          atom(std::move(found->node));
          return found->next;
        }
        return text(i);
      case '[':
        if (auto found = links::parse_link(chars_, i, end_, depth_, allowance_)) {
          atom(std::move(found->node));
          return found->next;
        }
        return text(i);
      case '{':
        return brace(i);
      case '&':
        if (auto ref = brenk_base::entities::read_reference(std::span<const char32_t>(chars_.data(), chars_.size()), i, end_,
                                                false)) {
          pending_ += ref->first;
          return ref->second;
        }
        return text(i);
      case '(': case ':': case ';':
        return emoticon(i);
      case '?':
        return citation(i);
      case '\\':
        return backslash(i);
      default:
        return text(i);
    }
  }

  std::size_t delimiter(std::size_t i) {
    // An opener stands at the start of a word and a closer at its end. In "2*3*4" both stars lie
    // between digits, so neither role fits and they stay text.
    bool can_open = !alnum_before(chars_, i) && i + 1 < chars_.size() && !is_space(chars_[i + 1]);
    bool can_close = i > 0 && !is_space(chars_[i - 1]) && !alnum_at(chars_, i + 1);
    if (!can_open && !can_close) return text(i);
    push_delimiter(chars_[i], can_open, can_close, false);
    return i + 1;
  }

  // "{*}" and its kin: the delimiter in braces, which may stand inside a word ("H{~}2{~}O"), so
  // only white space beside the braces keeps it from opening or closing.
  std::size_t braced_delimiter(std::size_t i) {
    // In "H{~}2{~}O" both delimiters may open and close. The first finds an empty stack and
    // becomes an opener; the second closes it around the "2".
    bool can_open = i + 3 < chars_.size() && !is_space(chars_[i + 3]);
    bool can_close = i > 0 && !is_space(chars_[i - 1]);
    if (!can_open && !can_close) {
      for (std::size_t k = i; k < i + 3; ++k) brenk_base::utf8::append(pending_, chars_[k]);
      return i + 3;
    }
    push_delimiter(chars_[i + 1], can_open, can_close, true);
    return i + 3;
  }

  void push_delimiter(char32_t ch, bool can_open, bool can_close, bool braced) {
    flush();
    Tok t;
    t.kind = Tok::Delim;
    t.ch = ch;
    t.can_open = can_open;
    t.can_close = can_close;
    t.braced = braced;
    tokens_.push_back(std::move(t));
  }

  std::size_t hyphen(std::size_t i) {
    // Once a run is known to make no dash, its other hyphens go straight to delimiter, so a long
    // run is not measured again from each of its hyphens.
    if (i >= no_dash_until_) {
      std::size_t j = i;
      while (j < end_ && chars_[j] == '-') ++j;
      // A dash needs a blank or a tab right after the run; a line feed or the end of the text does
      // not count.
      if (j < chars_.size() && (chars_[j] == ' ' || chars_[j] == '\t')) {
        bool after_word = alnum_before(chars_, i);
        // After a letter or digit the first hyphen stays a hyphen and the rest are counted. "a---
        // " has a run of 3, so n is 2 and the result is "a-" and an en dash.
        std::size_t n = (j - i) - (after_word ? 1 : 0);
        if (n >= 2) {
          if (after_word) pending_.push_back('-');
          if (n == 2) {
            pending_ += "\u2013";
          } else {
            // The last three hyphens make the em dash and those before stay: five hyphens after a
            // blank give two hyphens and an em dash.
            pending_.append(n - 3, '-');
            pending_ += "\u2014";
          }
          return j;
        }
      }
      // No later hyphen of this run can make a dash either.
      no_dash_until_ = j;
    }
    return delimiter(i);
  }

  std::size_t emoticon(std::size_t i) {
    // The 18 is the index of the first row that does not start with "("; it must move along when
    // rows are added to or removed from the first group.
    std::size_t from = chars_[i] == '(' ? 0 : 18;
    std::size_t to = chars_[i] == '(' ? 18 : kEmoticons.size();
    for (std::size_t r = from; r < to; ++r) {
      const Emoticon& e = kEmoticons[r];
      // matches_at looks at the whole text, so the size test keeps a match from running past the
      // end of the range.
      if (e.text.size() > end_ - i || !matches_at(chars_, i, e.text)) continue;
      // ":D" in ":Dave" is no emoticon. What stands before it is not tested.
      if (alnum_at(chars_, i + e.text.size())) continue;
      brenk_base::utf8::append(pending_, e.code_point);
      return i + e.text.size();
    }
    return text(i);
  }

  // Whether "??" at j closes a citation.
  bool closes_citation(std::size_t j) const {
    // Reads chars_[j - 1], so j must not be 0; the table in citation asks only for positions after
    // start_.
    return chars_[j] == '?' && j + 1 < end_ && chars_[j + 1] == '?' && !is_space(chars_[j - 1]) &&
           !alnum_at(chars_, j + 2);
  }

  std::size_t citation(std::size_t i) {
    if (!(i + 1 < end_ && chars_[i + 1] == '?' && !alnum_before(chars_, i) && i + 2 < end_ &&
          !is_space(chars_[i + 2])))
      return text(i);
    // The next closer from each position, built once from the right: whether a position
    // closes does not depend on the opener.
    if (next_closer_.empty()) {
      // Slots are relative to start_. The extra last slot holds end_, which means "no closer" and
      // gives the loop from the right its first value.
      next_closer_.assign(end_ - start_ + 1, end_);
      for (std::size_t k = end_; k-- > start_;)
        next_closer_[k - start_] = (k > start_ && closes_citation(k)) ? k : next_closer_[k - start_ + 1];
    }
    std::size_t j = next_closer_[i + 3 - start_ <= end_ - start_ ? i + 3 - start_ : end_ - start_];
    if (j >= end_) return text(i);
    pending_ += "\u2014";
    flush();
    atom(ast::Space{});
    atom(ast::Emph{inlines_with(chars_, i + 2, j, bare_urls_, depth_ + 1)});
    return j + 2;
  }

  std::size_t backslash(std::size_t i) {
    // Two backslashes are a line break. With a third behind them, the first is text and the scan
    // goes on at the third, so four give one backslash and then a break.
    if (i + 1 < end_ && chars_[i + 1] == '\\') {
      if (i + 2 < end_ && chars_[i + 2] == '\\') {
        pending_.push_back('\\');
        return i + 2;
      }
      // Pending text must become a token first, or the test below could remove a space that does
      // not stand right before the break. White space on both sides is dropped, so the break
      // stands alone.
      flush();
      if (!tokens_.empty() && tokens_.back().kind == Tok::Atom && tokens_.back().atom.is<ast::Space>())
        tokens_.pop_back();
      atom(ast::LineBreak{});
      std::size_t j = i + 2;
      while (j < end_ && is_space(chars_[j])) ++j;
      return j;
    }
    if (i + 1 < end_ && escapable(chars_[i + 1])) {
      brenk_base::utf8::append(pending_, chars_[i + 1]);
      return i + 2;
    }
    return text(i);
  }

  // The order of the tests matters: "{{" is settled first, as monospace or as a plain brace. The
  // color and anchor tests also ask for a character inside the range after the token.
  std::size_t brace(std::size_t i) {
    if (i + 1 < chars_.size() && chars_[i + 1] == '{') {
      if (alnum_before(chars_, i) || i + 2 >= chars_.size() || is_space(chars_[i + 2])) return text(i);
      auto close = monospace_close(chars_, i, end_, allowance_, 0);
      if (!close) return text(i);
      ast::Inlines content = inlines_with(chars_, i + 2, *close, bare_urls_, depth_ + 1);
      // The content is read as markup and then flattened, so an escape such as "\*" is already
      // resolved in the code text.
      atom(ast::Code{{}, ast::to_plain_text(content)});
      return *close + 2;
    }
    if (i + 2 < end_ && chars_[i + 2] == '}' && is_delim_char(chars_[i + 1])) return braced_delimiter(i);
    if (matches_at(chars_, i, U"{color:") && i + 7 < end_) return color_span(i);
    if (matches_at(chars_, i, U"{anchor:") && i + 8 < end_) return anchor(i);
    return text(i);
  }

  // Empty when there is no brace before end_ or when the allowance runs out; callers treat both
  // alike.
  std::optional<std::size_t> find_close_brace(std::size_t from) {
    for (std::size_t p = from; p < end_; ++p) {
      if (!allowance_.take()) return std::nullopt;
      if (chars_[p] == '}') return p;
    }
    return std::nullopt;
  }

  // Needs a valid color and a matching "{color}"; without either the brace is text.
  std::size_t color_span(std::size_t i) {
    auto brace_end = find_close_brace(i + 7);
    if (!brace_end) return text(i);
    auto value = color_value(chars_.substr(i + 7, *brace_end - (i + 7)));
    std::size_t content = *brace_end + 1;
    if (!value || content >= end_) return text(i);
    // Counts nested color spans so that the right close is taken: in
    // "{color:red}a{color:blue}b{color}c{color}" the count goes 1, 2, 1, 0 and the last close ends
    // the outer span. Nested openers count whether or not their color is valid.
    int open = 1;
    std::size_t p = content;
    while (p < end_) {
      if (!allowance_.take()) return text(i);
      if (matches_at(chars_, p, U"{color:")) {
        ++open;
        p += 7;
      } else if (matches_at(chars_, p, U"{color}")) {
        if (--open == 0) break;
        p += 7;
      } else {
        ++p;
      }
    }
    // A step of 7 can carry p past end_, and matches_at can accept a close that reaches beyond the
    // range; both leave the brace as text.
    if (p >= end_ || p + 7 > end_) return text(i);
    ast::Attr attr;
    attr.attrs.emplace_back("color", std::move(*value));
    atom(ast::Span{std::move(attr), inlines_with(chars_, content, p, bare_urls_, depth_ + 1)});
    return p + 7;
  }

  std::size_t anchor(std::size_t i) {
    auto brace_end = find_close_brace(i + 8);
    if (!brace_end) return text(i);
    std::string name;
    // White space is left out of the id: "{anchor:my top}" gives "mytop". The span itself has no
    // content.
    for (std::size_t p = i + 8; p < *brace_end; ++p)
      if (!is_space(chars_[p])) brenk_base::utf8::append(name, chars_[p]);
    ast::Attr attr;
    attr.id = std::move(name);
    atom(ast::Span{std::move(attr), {}});
    return *brace_end + 1;
  }

  Chars chars_;
  std::size_t start_;
  std::size_t end_;
  bool bare_urls_;
  int depth_;
  Allowance allowance_;
  // Text read but not yet a token; flush moves it to tokens_.
  std::string pending_;
  std::vector<Tok> tokens_;
  // Empty until the first possible citation, then filled once for the whole range.
  std::vector<std::size_t> next_closer_;
  std::size_t no_dash_until_ = 0;
};

}  // namespace

std::size_t allowance_for(std::size_t length) {
  // Tested by division first, so that 8 * length cannot overflow below. A length of 10 gives 144,
  // if the cap is not lower.
  if (length > (kMaxAllowance - 64) / 8) return kMaxAllowance;
  return std::min(kMaxAllowance, 8 * length + 64);
}

ast::Inlines inlines_with(Chars chars, std::size_t start, std::size_t end, bool bare_urls, int depth) {
  // An end past the text is cut to its size, and an empty or reversed range gives no inlines.
  end = std::min(end, chars.size());
  if (start >= end) return {};
  // The depth limit bounds the recursion. The whole range becomes a single Str, with its markup
  // and white space unread.
  if (depth > kMaxDepth) {
    ast::Inlines out;
    out.emplace_back(ast::Str{shared::slice_to_string(chars, start, end)});
    return out;
  }
  return Scanner(chars, start, end, bare_urls, depth).run();
}

// Reads no markup at all: runs of white space become one Space each, line feeds included, and the
// runs between them one Str each.
ast::Inlines plain_inlines(Chars text) {
  ast::Inlines out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    if (is_space(text[i])) {
      while (j < text.size() && is_space(text[j])) ++j;
      out.emplace_back(ast::Space{});
    } else {
      while (j < text.size() && !is_space(text[j])) ++j;
      out.emplace_back(ast::Str{shared::slice_to_string(text, i, j)});
    }
    i = j;
  }
  return out;
}

// Accepts "#" with six hex digits, a word of letters, or six hex digits that start with 0 to 9,
// which get the "#" added: "12ab34" gives "#12ab34".
std::optional<std::string> color_value(Chars text) {
  if (text.empty()) return std::nullopt;
  auto hex = [](char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  if (text[0] == '#') {
    if (text.size() == 7 && std::all_of(text.begin() + 1, text.end(), hex))
      return shared::slice_to_string(text, 0, text.size());
    return std::nullopt;
  }
  // Tested before the bare hex form, so "abcdef" counts as a name and is returned without "#".
  // "a12345" fits neither form and gives nothing.
  if (std::all_of(text.begin(), text.end(), [](char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)) != 0; }))
    return shared::slice_to_string(text, 0, text.size());
  if (text.size() == 6 && std::all_of(text.begin(), text.end(), hex) && text[0] >= '0' && text[0] <= '9')
    return "#" + shared::slice_to_string(text, 0, text.size());
  return std::nullopt;
}

}  // namespace brenk_readers::jira::inlines
