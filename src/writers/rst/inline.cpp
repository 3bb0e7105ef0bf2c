// Inline markup: tokens, escaping, and the escaped spaces that keep markup apart.
#include <algorithm>
#include <array>
#include <type_traits>
#include <unicode/uchar.h>

#include "base/stack/segment.hpp"
#include "writers/common/plain_text.hpp"
#include "writers/common/uri.hpp"
#include "writers/common/width.hpp"
#include "writers/rst/state.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::rst {

using common::fill::Piece;
using brenk_base::utf8::decode_at;

namespace inline_ {

// Tells whether markup may open directly after c. The brackets are opening ones only: after "(" a
// start-string is recognised, while after ")" or a letter it is not, and the callers then write an
// escape. escape uses it inside a word, pieces_of where two tokens meet.
bool is_safe_preceder(char32_t c) {
  if (brenk_base::utf8::is_white_space(c)) return true;
  switch (c) {
    case '"': case '\'': case '(': case '-': case '/': case ':': case '<': case '[': case '{':
      return true;
    default:
      return false;
  }
}

// The counterpart for the character after closing markup, with closing brackets and sentence
// punctuation. The backslash belongs here because an escape may directly follow an end-string.
bool is_safe_follower(char32_t c) {
  if (brenk_base::utf8::is_white_space(c)) return true;
  switch (c) {
    case '"': case '\'': case '\\': case '!': case ')': case ',': case '-': case '.': case '/':
    case ':': case ';': case '>': case '?': case ']': case '}':
      return true;
    default:
      return false;
  }
}

namespace {

// Used by escape alone, to see whether a character inside plain text could be read as an
// end-string. The backslash is missing from this list because escape tests for a following escape
// separately.
bool is_end_follower(char32_t c) {
  if (brenk_base::utf8::is_white_space(c)) return true;
  switch (c) {
    case '"': case '\'': case '!': case ')': case ',': case '-': case '.': case ':': case ';':
    case '>': case '?': case ']': case '}':
      return true;
    default:
      return false;
  }
}

// ASCII is settled by ranges, where `c | 0x20` folds capitals onto small letters ('A' 0x41 becomes
// 0x61). An underscore is not a word character here, which escape relies on for runs such as
// "a__b". Beyond ASCII, letters and characters with a numeric value count.
bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  return c > 0xB1 && u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE;
}

}  // namespace

// Empty text gives 0, so callers need no check of their own before decode_at reads the first byte.
char32_t first_char(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t len = 0;
  return decode_at(text, 0, &len);
}

char32_t last_char(std::string_view text) {
  if (text.empty()) return 0;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, at most three of them,
  // since a sequence has no more than four bytes. For "é" (C3 A9) it starts on A9 and stops on C3.
  // The bound keeps a malformed run of continuation bytes from being walked to its start.
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && text.size() - i < 4) --i;
  std::size_t len = 0;
  return decode_at(text, i, &len);
}

// Sees only its own text, so a missing neighbour counts as a place where markup could start or
// end: "*a" becomes "\*a", while "a*b" stays as it is. Blanks between tokens and the joints with
// other markup are left to pieces_of.
std::string escape(std::string_view text, bool smart) {
  // Characters with their byte positions; decisions are made right to left, because a
  // character followed by an escaped one may end markup (docutils lets an escape follow an
  // end-string).
  struct Ch {
    char32_t c;
    std::size_t at, len;
    // Set in the right-to-left pass and read by the character on the left, then used when the
    // output is written.
    bool esc;
  };
  // Most words are plain ASCII with nothing to escape: they need no decoding.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    // Control characters and bytes from 0x80 up stay false in the table, so line ends and
    // typographic characters take the slow path, where they may be replaced.
    for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '\\' && b != '*' && b != '`' && b != '|' && b != '_';
    return plain;
  }();
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  if (std::all_of(text.begin(), text.end(), [](char b) { return kPlain[static_cast<unsigned char>(b)]; }))
    return std::string(text);
  std::vector<Ch> chars;
  chars.reserve(text.size());
  bool special = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    char32_t c = decode_at(text, i, &len);
    chars.push_back(Ch{c, i, len, false});
    if (c < 0x80 ? (c == '\\' || c == '*' || c == '`' || c == '|' || c == '_' || c < 0x20) : true) special = true;
    i += len;
  }
  if (!special) return std::string(text);
  for (std::size_t k = chars.size(); k-- > 0;) {
    Ch& ch = chars[k];
    bool has_prev = k > 0, has_next = k + 1 < chars.size();
    char32_t prev = has_prev ? chars[k - 1].c : 0;
    char32_t next = has_next ? chars[k + 1].c : 0;
    // This needs the right neighbour to be decided already. In "a**" the last star is escaped
    // because it could end markup, and the first is then followed by an escape and needs one too,
    // which gives "a\*\*".
    bool next_escaped = has_next && (chars[k + 1].esc || next == '\\');
    switch (ch.c) {
      case '\\':
        ch.esc = true;
        break;
      case '*': case '`': case '|': {
        // A start-string must not be followed by white space and an end-string must not be
        // preceded by it, so the star in "2 * 3" fails both tests and stays bare.
        bool could_start = (!has_prev || is_safe_preceder(prev)) && (!has_next || !brenk_base::utf8::is_white_space(next));
        bool could_end = (has_prev && !brenk_base::utf8::is_white_space(prev)) &&
                         (!has_next || is_end_follower(next) || next_escaped);
        ch.esc = could_start || could_end;
        break;
      }
      case '_':
        // An underscore stays bare only inside a word: "snake_case" is unchanged, but "name_"
        // would be read as a reference and becomes "name\_". In "a__b" the first underscore is
        // followed by another one, not a word character, so it is escaped, while the second stays
        // bare.
        ch.esc = !(has_next && is_word_char(next) && has_prev && !is_safe_preceder(prev));
        break;
      default:
        break;
    }
  }
  std::string out;
  out.reserve(text.size() + 4);
  for (const Ch& ch : chars) {
    char32_t c = ch.c;
    if (ch.esc) out.push_back('\\');
    switch (c) {
      // A raw line end would break the line being built and could start a new block. Each such
      // character becomes one space, so a CR LF pair gives two. The continue goes on with the next
      // character of the outer loop.
      case 0x0A: case 0x0D: case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E: case 0x85:
      case 0x2028: case 0x2029:
        // Docutils ends a line at each of these.
        out.push_back(' ');
        continue;
      default:
        break;
    }
    // Smart output writes typographic characters in their ASCII spelling. Opening and closing
    // quotes share one spelling, so their direction is not kept. The outer comparison spares lower
    // characters the five tests.
    if (smart && c >= 0x2013) {
      if (c == 0x2013) { out += "--"; continue; }
      if (c == 0x2014) { out += "---"; continue; }
      if (c == 0x2018 || c == 0x2019) { out += "'"; continue; }
      if (c == 0x201C || c == 0x201D) { out += "\""; continue; }
      if (c == 0x2026) { out += "..."; continue; }
    }
    out.append(text.substr(ch.at, ch.len));
  }
  return out;
}

std::string literal_role(std::string_view text) {
  // Every backquote is escaped: an unescaped one ends the role wherever docutils may end it.
  std::string out = ":literal:`";
  for (char c : text) {
    // The backslash is doubled as well, because within a role it would escape the character after
    // it. The text a`b comes out as :literal:`a\`b`.
    if (c == '\\' || c == '`') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('`');
  return out;
}

Token text_token(std::string text, bool opens, bool closes) {
  Token t;
  t.kind = Token::Kind::Text;
  // Must be read before the text is moved away below. Callers that pass escaped text overwrite it
  // afterwards with the first character of the unescaped source.
  t.first = first_char(text);
  // opens and closes say that the text begins or ends with markup, which is what makes pieces_of
  // look at the neighbour on that side.
  t.opens = opens;
  t.closes = closes;
  t.text = std::move(text);
  return t;
}

namespace {

// The pieces of the tokens, with the escaped blanks that keep markup apart. `Toks` is const
// when the tokens are kept; otherwise their texts are moved into the pieces.
template <class Toks>
std::vector<Piece> pieces_of(Toks& tokens) {
  std::vector<Piece> out;
  out.reserve(tokens.size() + 4);
  // These three describe the token just before the current one: whether one touches it without a
  // blank between, its last character, and whether it ended with markup. With has_last false, as
  // at the start, no escape is needed.
  bool has_last = false;
  char32_t last = 0;
  bool closed = false;
  for (auto& t : tokens) {
    switch (t.kind) {
      case Token::Kind::Text: {
        // An empty text leaves the state alone, so its neighbours are judged as if they touched.
        if (t.text.empty()) break;
        if (has_last) {
          if (closed) {
            if (is_safe_follower(t.first)) {
              if (t.opens && !is_safe_preceder(last)) out.push_back(Piece::text("\\ "));
            } else {
              out.push_back(Piece::text("\\ "));
            }
          } else if (t.opens && !is_safe_preceder(last)) {
            out.push_back(Piece::text("\\ "));
          }
        }
        has_last = true;
        // Taken before the text may be moved into the piece below.
        last = last_char(t.text);
        Piece& piece = out.emplace_back();
        piece.kind = Piece::Kind::Text;
        if constexpr (std::is_const_v<Toks>)
          piece.content = t.text;
        else
          piece.content = std::move(t.text);
        closed = t.closes;
        break;
      }
      case Token::Kind::Invisible:
        // Output that shows nothing still parts its neighbours. The escaped blank after closing
        // markup is written here and closed is cleared, so plain text that follows does not get a
        // second one.
        if (has_last && closed) out.push_back(Piece::text("\\ "));
        has_last = true;
        last = 0;
        closed = false;
        break;
      case Token::Kind::Space:
        out.push_back(Piece::space());
        // A real blank or break separates markup by itself, so the next token starts afresh.
        has_last = false;
        break;
      case Token::Kind::SoftBreak:
        out.push_back(Piece::soft_break());
        has_last = false;
        break;
      case Token::Kind::LineBreak:
        out.push_back(Piece::line_break());
        has_last = false;
        break;
    }
  }
  return out;
}

}  // namespace

std::vector<Piece> to_pieces(const Tokens& tokens) { return pieces_of(tokens); }

// Inside the function the parameter is a non-const lvalue, so the template takes its moving
// branch. The tokens are spent afterwards, unlike in the const overload, which copies the texts.
std::vector<Piece> to_pieces(Tokens&& tokens) { return pieces_of(tokens); }

// Gives the tokens as one string with their escaped blanks in place. Spaces, soft breaks and line
// breaks all become one space each, so breaks between tokens do not survive.
std::string flatten(const Tokens& tokens) {
  std::string out;
  for (const Piece& p : to_pieces(tokens)) {
    if (p.kind == Piece::Kind::Text)
      out += p.content;
    else
      out.push_back(' ');
  }
  return out;
}

// Containers listed here are visible when something inside them is, so an Emph holding just a
// space is not. Types without a case of their own, such as LineBreak or Quoted, count as visible
// without a look inside. The recursion runs under stack::grow because markup can be nested deeply.
bool renders_visible(const ast::Inline& in) {
  auto any = [](const ast::Inlines& xs) {
    for (const ast::Inline& x : xs)
      if (renders_visible(x)) return true;
    return false;
  };
  return brenk_base::stack::grow([&] {
    return std::visit(
        ast::overloaded{
            [](const ast::Str& s) { return !s.text.empty(); },
            [&](const ast::Emph& x) { return any(x.content); },
            [&](const ast::Underline& x) { return any(x.content); },
            [&](const ast::Strong& x) { return any(x.content); },
            [&](const ast::SmallCaps& x) { return any(x.content); },
            [&](const ast::Cite& x) { return any(x.content); },
            [&](const ast::Span& x) { return any(x.content); },
            [](const ast::Space&) { return false; },
            [](const ast::SoftBreak&) { return false; },
            [](const auto&) { return true; },
        },
        in.v);
  });
}

// Accepts text made wholly of URI characters after a known scheme. One other byte, such as a
// blank, an angle bracket or part of a non-ASCII character, makes it fail.
bool is_standalone_uri(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto scheme = text.substr(0, colon);
  if (!common::uri::is_uri_scheme(scheme) || !common::uri::is_known_scheme(scheme)) return false;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z')) continue;
    if (std::string_view("-._~:/?#@!$&'()*+,;=%").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool is_blank_inline(const ast::Inline& i) {
  return i.is<ast::Space>() || i.is<ast::SoftBreak>() || i.is<ast::LineBreak>();
}

std::string plain_text_upto(const ast::Inlines& inlines, std::size_t limit) {
  return common::plain_text_upto(inlines, limit);
}

// Divides a stretch of a phrase into leading blanks, a core and trailing blanks, and returns
// nothing if it is all blank. The result points into the caller's inlines and must not outlive
// them. Its text is filled only when asked for or when an edge needs testing, so empty text does
// not prove that the core is empty.
std::optional<SplitRun> split_run(const ast::Inline* begin, const ast::Inline* end, bool after_split,
                                  bool more, bool want_text) {
  const ast::Inline* core_begin = begin;
  while (core_begin != end && is_blank_inline(*core_begin)) ++core_begin;
  if (core_begin == end) return std::nullopt;
  const ast::Inline* core_end = end;
  while (core_end != core_begin && is_blank_inline(*(core_end - 1))) --core_end;
  SplitRun r;
  // An edge needs testing only where the core directly touches a split inline. A blank between
  // them already keeps the two apart.
  bool lead = after_split && core_begin == begin;
  bool trail = more && core_end == end;
  // The text is needed only for an escape at an edge or for a name: deep phrases skip it.
  if (want_text || lead || trail) common::plain_text_upto(core_begin, core_end, r.text, std::string::npos);
  r.lead_begin = begin;
  r.core_begin = core_begin;
  r.core_end = core_end;
  r.trail_end = end;
  // A core "y" right after a link gets an escaped blank because a letter may not follow an
  // end-string, while "." needs none.
  r.lead_escape = (lead && !r.text.empty() && !is_safe_follower(first_char(r.text))) ? "\\ " : "";
  r.trail_escape = (trail && !r.text.empty() && !is_safe_preceder(last_char(r.text))) ? "\\ " : "";
  return r;
}

// Puts the markers into the first and last text tokens from start onwards and leaves earlier
// tokens alone. Blanks outside those two stay outside the markers: space, "a", space with "*"
// becomes space, "*a*", space.
void wrap_run(Tokens& out, std::size_t start, std::string_view open, std::string_view close, bool flag) {
  // Found from both ends, so that wrapping deep markup level by level stays linear.
  std::size_t first = out.size(), last = out.size();
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i].kind == Token::Kind::Text) {
      first = i;
      break;
    }
  // With no text to carry the markers, the whole run is replaced by a single token. A lone space
  // in a strikeout gives "[STRIKEOUT: ]".
  if (first == out.size()) {
    Tokens run(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(start)),
               std::make_move_iterator(out.end()));
    out.resize(start);
    std::string text(open);
    text += flatten(run);
    text += close;
    out.push_back(text_token(std::move(text), flag, flag));
    return;
  }
  for (std::size_t i = out.size(); i-- > first;)
    if (out[i].kind == Token::Kind::Text) {
      last = i;
      break;
    }
  Token& f = out[first];
  // With an empty open marker, first must keep its value: it may hold the unescaped character,
  // which differs from the start of the escaped text.
  if (!open.empty()) {
    f.text.insert(0, open);
    f.first = first_char(f.text);
  }
  Token& l = out[last];
  l.text += close;
  // When one token holds the whole run, f and l are the same object and it gets the flag on both
  // sides. Otherwise the inner sides are cleared, since no marker stands there.
  f.opens = flag;
  if (first != last) {
    f.closes = false;
    l.opens = false;
  }
  l.closes = flag;
}

bool ascii_ieq(std::string_view a, std::string_view b) {
  // Equal lengths let the loop index both strings with one counter. Only ASCII letters are folded,
  // independent of the locale.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view trim_white(std::string_view s) { return brenk_base::utf8::trim(s); }

}  // namespace inline_

using namespace inline_;

void State::tokens_of(const ast::Inlines& inlines, bool nested, Tokens& out) {
  for (const ast::Inline& i : inlines) token(i, nested, out);
}

void State::tokens_of(const ast::Inline* begin, const ast::Inline* end, bool nested, Tokens& out) {
  for (; begin != end; ++begin) token(*begin, nested, out);
}

// Renders at top level, so markup keeps its markers, and flatten turns the breaks into spaces
// before block::one_line_text gets the text.
std::string State::one_line(const ast::Inlines& inlines) {
  Tokens t;
  tokens_of(inlines, false, t);
  return block::one_line_text(flatten(t));
}

// Kind 0 makes one token of the whole content. The other kinds cut it at links, and kind 1 also at
// Strong, because inline markup cannot contain other markup: emphasis over "a ", a link and " b"
// becomes *a*, the link and *b*, each with its own markers.
void State::phrase(const ast::Inlines& inlines, bool nested, std::string_view open,
                   std::string_view close, int kind, Tokens& out) {
  if (kind == 0) {
    Tokens inner;
    // The content is rendered as nested, so inner phrases drop their markers and a role holds text
    // without them. The token is flagged on both sides even when this phrase is nested and writes
    // no markers itself.
    tokens_of(inlines, true, inner);
    std::string text = flatten(inner);
    if (!nested) text = std::string(open) + text + std::string(close);
    out.push_back(text_token(std::move(text), true, true));
    return;
  }
  // A nested phrase loses its markers but is still split and flushed the same way.
  if (nested) open = close = {};
  const ast::Inline* b = inlines.data();
  const ast::Inline* e = b + inlines.size();
  const ast::Inline* run = b;
  bool first_run = true;
  for (const ast::Inline* p = b; p != e; ++p) {
    bool split = p->is<ast::Link>() || (kind == 1 && p->is<ast::Strong>());
    if (!split) continue;
    flush_phrase(run, p, open, close, !first_run, true, out);
    // Passes on the phrase's own nested value instead of true, so at top level a Strong inside
    // emphasis still gets its "**".
    token(*p, nested, out);
    first_run = false;
    run = p + 1;
  }
  // Writes what follows the last split inline, or the whole content if there was none.
  flush_phrase(run, e, open, close, !first_run, false, out);
}

// Writes one stretch between split inlines. after_split says that a split inline came before it,
// more that one comes after it.
void State::flush_phrase(const ast::Inline* begin, const ast::Inline* end, std::string_view open,
                         std::string_view close, bool after_split, bool more, Tokens& out) {
  auto split = split_run(begin, end, after_split, more, false);
  if (!split) {
    if (begin == end && after_split && more) {
      // Markers around an escaped blank alone are no markup to docutils: between two split
      // inlines only the escape is needed, and to_pieces puts it there.
      if (!open.empty()) return;
      std::string text(open);
      text += "\\ ";
      text += close;
      out.push_back(text_token(std::move(text), true, true));
    } else {
      // A stretch of blanks alone is written without markers, since markup around white space
      // would not be recognised.
      tokens_of(begin, end, true, out);
    }
    return;
  }
  // The outer blanks are written before the opening marker, because a start-string followed by
  // white space does not open markup.
  for (const ast::Inline* p = split->lead_begin; p != split->core_begin; ++p) {
    if (after_split && (p->is<ast::SoftBreak>() || p->is<ast::LineBreak>())) continue;
    token(*p, true, out);
  }
  std::string opening(open);
  opening += split->lead_escape;
  // Docutils ends markup only after a character that is not white space, and an escaped space
  // counts as one: behind a marker the escape is left to to_pieces, which puts it outside.
  std::string closing(close.empty() ? split->trail_escape : std::string_view());
  closing += close;
  // Remembered before the core is written, so that wrap_run marks this stretch and nothing earlier
  // in out.
  std::size_t start = out.size();
  tokens_of(split->core_begin, split->core_end, true, out);
  wrap_run(out, start, opening, closing, true);
  for (const ast::Inline* p = split->core_end; p != split->trail_end; ++p) {
    if (more && (p->is<ast::SoftBreak>() || p->is<ast::LineBreak>())) continue;
    token(*p, true, out);
  }
}

void State::token(const ast::Inline& in, bool nested, Tokens& out) {
  // Words and blanks, most of the inlines, hold nothing nested: they are written here, without
  // the check of the stack left and the visit.
  if (const auto* s = in.get_if<ast::Str>()) {
    Token& t = out.emplace_back();
    t.text = escape(s->text, smart);
    // The unescaped character is kept: for "*a", written "\*a", pieces_of sees the star and not
    // the backslash.
    t.first = first_char(s->text);
    return;
  }
  if (in.is<ast::Space>()) {
    out.push_back(Token{Token::Kind::Space});
    return;
  }
  if (in.is<ast::SoftBreak>()) {
    out.push_back(Token{Token::Kind::SoftBreak});
    return;
  }
  // Every inline that can hold others passes through here again for its content, so the stack is
  // checked at each level of nesting.
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Str& s) {
              Token t = text_token(escape(s.text, smart), false, false);
              t.first = first_char(s.text);
              out.push_back(std::move(t));
            },
            [&](const ast::Emph& x) { phrase(x.content, nested, "*", "*", 1, out); },
            [&](const ast::Underline& x) { phrase(x.content, nested, "*", "*", 1, out); },
            [&](const ast::Strong& x) { phrase(x.content, nested, "**", "**", 2, out); },
            [&](const ast::Superscript& x) { phrase(x.content, nested, ":sup:`", "`", 0, out); },
            [&](const ast::Subscript& x) { phrase(x.content, nested, ":sub:`", "`", 0, out); },
            [&](const ast::Strikeout& x) {
              // The content is rendered as nested in both cases. Without markers wrap_run still
              // flags both ends, so the text is kept apart from the words around it.
              std::size_t start = out.size();
              tokens_of(x.content, true, out);
              if (nested)
                wrap_run(out, start, "", "", true);
              else
                wrap_run(out, start, "[STRIKEOUT:", "]", true);
            },
            [&](const ast::SmallCaps& x) {
              if (nested) {
                tokens_of(x.content, true, out);
              } else {
                // At top level the content keeps its own markup but is joined into one token,
                // flagged on both sides.
                Tokens inner;
                tokens_of(x.content, false, inner);
                out.push_back(text_token(flatten(inner), true, true));
              }
            },
            [&](const ast::Quoted& x) {
              // The quotes go into the outer text tokens, leaving markup between them intact. They
              // are plain characters, hence the false flag: for quoted emphasis the token now
              // begins with the quote, no longer with a marker.
              std::size_t start = out.size();
              tokens_of(x.content, nested, out);
              bool single = x.quote_type == ast::QuoteType::SingleQuote;
              std::string_view open, close;
              if (smart) {
                open = close = single ? "'" : "\"";
              } else {
                // Quotes are written as curly characters here, while smart output uses the same
                // straight ones as escape.
                open = single ? "\u2018" : "\u201C";
                close = single ? "\u2019" : "\u201D";
              }
              wrap_run(out, start, open, close, false);
            },
            [&](const ast::Cite& x) { tokens_of(x.content, nested, out); },
            [&](const ast::Span& x) { tokens_of(x.content, nested, out); },
            [&](const ast::Code& c) {
              // Inline markup does not nest: inside a link or another phrase the code is text.
              if (nested) {
                Token t = text_token(escape(c.text(), smart), false, false);
                t.first = first_char(c.text());
                out.push_back(std::move(t));
                return;
              }
              // An inline literal may not begin or end with white space, so blanks at the edges
              // are dropped.
              std::string_view text = trim_white(c.text());
              // Double backquotes take the text unescaped. A backquote inside or a backslash at
              // the end calls for literal_role, which escapes them. Emptiness is tested first
              // because back() needs a character.
              std::string s;
              // Docutils refuses an empty inline literal; the role holds an escaped blank.
              if (text.empty())
                s = ":literal:`\\ `";
              else if (text.find('`') != std::string_view::npos || text.back() == '\\')
                s = literal_role(text);
              else
                s = "``" + std::string(text) + "``";
              out.push_back(text_token(std::move(s), true, true));
            },
            [&](const ast::Space&) { out.push_back(Token{Token::Kind::Space}); },
            [&](const ast::SoftBreak&) { out.push_back(Token{Token::Kind::SoftBreak}); },
            [&](const ast::LineBreak&) { out.push_back(Token{Token::Kind::LineBreak}); },
            [&](const ast::Math& m) {
              // Role content may not start or end with white space; TeX does not need it.
              std::string_view tex = trim_white(m.text());
              if (tex.empty()) {
                // Leaves a placeholder and not nothing, so that markup before it is still closed
                // off from the text after it.
                out.push_back(Token{Token::Kind::Invisible});
                return;
              }
              if (nested) {
                Token t = text_token(escape(tex, smart), false, false);
                t.first = first_char(tex);
                out.push_back(std::move(t));
                return;
              }
              // The TeX goes in unescaped, because the math role reads its content raw and
              // backslashes belong to the formulas.
              out.push_back(text_token(":math:`" + std::string(tex) + "`", true, true));
            },
            [&](const ast::RawInline& r) {
              if (ascii_ieq(r.format(), "rst")) {
                // Raw reStructuredText is passed through unescaped. With both flags false it gets
                // no escaped blank on its own account, though markup just before it can still
                // cause one.
                Token t = text_token(r.text(), false, false);
                out.push_back(std::move(t));
              } else if (ascii_ieq(r.format(), "latex") || ascii_ieq(r.format(), "tex")) {
                std::string_view tex = trim_white(r.text());
                // A title line has no place for the role's declaration.
                if (tex.empty() || in_title) {
                  out.push_back(Token{Token::Kind::Invisible});
                  return;
                }
                // Set only when the role is really written, so empty or title-line TeX does not
                // ask for its declaration.
                uses_raw_latex = true;
                out.push_back(text_token(":raw-latex:`" + std::string(tex) + "`", true, true));
              } else {
                out.push_back(Token{Token::Kind::Invisible});
              }
            },
            [&](const ast::Link& l) { link(l, nested, out); },
            [&](const ast::Image& im) {
              // Inside a phrase or a title the image is replaced by its description, written as
              // nested text.
              if (nested || in_title)
                tokens_of(im.content, true, out);
              else
                image(im.attr(), im.content, im.target(), nullptr, out);
            },
            [&](const ast::Note& n) {
              // In a title the note is dropped without even a placeholder, so its neighbours
              // touch.
              if (!in_title) note(n, out);
            },
        },
        in.v);
  });
}

}  // namespace brenk_writers::rst
