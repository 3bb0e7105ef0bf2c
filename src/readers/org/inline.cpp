// The inline parser: one left-to-right pass over the characters of a text.
#include "base/stack/segment.hpp"
#include "readers/note_copies.hpp"
#include "readers/org/citations.hpp"
#include "readers/org/entities.hpp"
#include "readers/inline_text.hpp"
#include "readers/org/inline_index.hpp"
#include "readers/org/internal.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::org {

namespace {

using brenk_core::extensions::Extension;
// Turns a text into inline nodes by decoding it to code points and letting run choose a handler by
// the current character. A handler either emits a node and returns the position after it, or
// returns kFail, and the character becomes plain text. Plain text gathers in pending_, which emit
// flushes first so that nodes keep their source order. Marked-up bodies go back through
// parse_inlines one level deeper, with a parser of their own. Closers are looked up in index_ or
// searched for at the cost of budget_, so openers without a closer cannot make the work quadratic.
constexpr char32_t kNone = 0xFFFFFFFF;

bool ws(char32_t c) { return c == kNone || brenk_base::utf8::is_white_space(c); }
bool alnum(char32_t c) { return c != kNone && brenk_base::smart_fold::is_alnum(c); }
bool pre_ok(char32_t c) { return ws(c) || c == '-' || c == '(' || c == '{' || c == '\'' || c == '"'; }
// What may follow a closing emphasis marker; the end of the text counts as white space.
// InlineIndex keeps the same set for closing quotes, so changing one alone would make emphasis and
// quotes close differently.
bool post_ok(char32_t c) {
  if (ws(c)) return true;
  switch (c) {
    case '-': case '.': case ',': case ':': case '!': case '?': case ';': case '\'': case '"': case ')': case '}':
    case '[':
      return true;
    default:
      return false;
  }
}

// Compares in ASCII lower case, so "a.PNG" counts as an image.
bool is_image_target(std::string_view t) {
  if (t.size() < 4) return false;
  std::string low(t);
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view ext : {".png", ".jpg", ".jpeg", ".gif", ".svg", ".bmp", ".webp", ".tiff"})
    if (low.size() >= ext.size() && low.compare(low.size() - ext.size(), ext.size(), ext) == 0) return true;
  return false;
}

// Drops a leading "file:", matched with case: "file:a.png" becomes "a.png".
std::string process_target(std::string_view t) {
  return std::string(t.substr(0, 5) == "file:" ? t.substr(5) : t);
}

ast::Inline make_link(std::string target, ast::Inlines content) {
  return ast::Link({}, std::move(content), ast::Target{std::move(target), {}});
}

class Parser {
 public:
  // The budget is eight steps per character plus 64, capped at 200000: ten characters get 144
  // steps, and the cap is reached at 24992 characters.
  Parser(std::string_view text, Context& ctx, int depth)
      : chars_(brenk_base::utf8::to_chars(text)), ctx_(ctx), depth_(depth), index_(chars_),
        budget_(static_cast<std::uint32_t>(std::min<std::size_t>(8 * chars_.size() + 64, 200000))) {}

  ast::Inlines run();

 private:
  // Past the end this gives kNone, which ws accepts and alnum refuses, so handlers can look
  // several characters ahead without a bounds check.
  char32_t at(std::size_t i) const { return i < chars_.size() ? chars_[i] : kNone; }
  std::string str(std::size_t a, std::size_t b) const {
    std::string s;
    s.reserve(b - a);
    for (std::size_t k = a; k < b; ++k) brenk_base::utf8::append(s, chars_[k]);
    return s;
  }
  void flush() {
    if (!pending_.empty()) {
      out_.emplace_back(ast::Str{std::move(pending_)});
      // A moved-from string has unspecified content, and pending_ must be empty before the next
      // text is appended.
      pending_.clear();
    }
  }
  void emit(ast::Inline x) {
    flush();
    out_.push_back(std::move(x));
  }
  // With the limit at 32, a parser at depth 30 may still nest and one at depth 31 may not. Callers
  // check this before they re-enter at depth_ + 1; nested itself does not.
  bool can_nest() const { return depth_ + 1 < kMaxInlineDepth; }
  ast::Inlines nested(std::size_t a, std::size_t b) {
    std::string text = str(a, b);
    return brenk_base::stack::grow([&] { return parse_inlines(text, ctx_, depth_ + 1); });
  }
  // Takes one step from the budget that emphasis, find_pair and match_bracket share. Once it is
  // used up, those searches fail for the rest of this text, while lookups in index_ go on working.
  bool spend() {
    if (budget_ == 0) return false;
    --budget_;
    return true;
  }
  std::size_t plain_link(std::size_t i);
  std::size_t emphasis(std::size_t i, char32_t marker);
  std::size_t subsup(std::size_t i, bool sup);
  std::size_t backslash(std::size_t i);
  std::size_t dollar(std::size_t i);
  std::size_t angle(std::size_t i);
  bool uri_between(std::size_t a, std::size_t k);
  std::size_t snippet(std::size_t i);
  std::size_t bracket(std::size_t i);
  std::size_t quote(std::size_t i);
  std::size_t citation(std::size_t i);
  std::size_t find_pair(std::size_t from, char32_t a, char32_t b);  // budgeted
  std::size_t match_bracket(std::size_t open);                       // budgeted

  std::vector<char32_t> chars_;
  Context& ctx_;
  int depth_;
  // index_ is built from chars_, and budget_ from its size, so both must stay declared after it:
  // members are initialised in declaration order.
  InlineIndex index_;
  std::uint32_t budget_;
  // The ">" last asked about by uri_between, from where its text was looked over, and the last
  // "://" there (kFail: none).
  std::size_t sep_for_ = static_cast<std::size_t>(-1);
  std::size_t sep_from_ = 0;
  std::size_t sep_at_ = static_cast<std::size_t>(-1);
  // UTF-8 text not yet in out_. Entities, dashes and apostrophes are appended here too, so they
  // share one Str with the letters around them.
  std::string pending_;
  ast::Inlines out_;
};

constexpr std::size_t kFail = static_cast<std::size_t>(-1);

// Finds the first place at or after from where b directly follows a; the search crosses line ends.
std::size_t Parser::find_pair(std::size_t from, char32_t a, char32_t b) {
  for (std::size_t j = from; j + 1 < chars_.size(); ++j) {
    if (!spend()) return kFail;
    if (chars_[j] == a && chars_[j + 1] == b) return j;
  }
  return kFail;
}

// open must be the index of a "[", which brings the depth to 1; the "]" that brings it back to 0
// is the match. In "[fn:a:see [b] c]" the inner pair goes to 2 and back, so the last "]" is
// returned.
std::size_t Parser::match_bracket(std::size_t open) {
  int d = 0;
  for (std::size_t j = open; j < chars_.size(); ++j) {
    if (!spend()) return kFail;
    if (chars_[j] == '[') ++d;
    if (chars_[j] == ']' && --d == 0) return j;
  }
  return kFail;
}

std::size_t Parser::plain_link(std::size_t i) {
  if (alnum(i > 0 ? chars_[i - 1] : kNone)) return kFail;
  std::size_t plen = 0;
  for (std::u32string_view p : {U"https://", U"http://", U"ftp://"}) {
    if (chars_.size() - i >= p.size() && std::equal(p.begin(), p.end(), chars_.begin() + static_cast<std::ptrdiff_t>(i))) {
      plen = p.size();
      break;
    }
  }
  if (plen == 0) return kFail;
  std::size_t e = i + plen;
  while (e < chars_.size()) {
    char32_t c = chars_[e];
    if (brenk_base::utf8::is_white_space(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']') break;
    ++e;
  }
  while (e > i + plen) {
    char32_t c = chars_[e - 1];
    if (c != '!' && c != '"' && c != '\'' && c != ',' && c != '.' && c != ':' && c != ';' && c != '?') break;
    --e;
  }
  std::string url = str(i, e);
  ast::Inlines text;
  text.emplace_back(ast::Str{url});
  emit(make_link(std::move(url), std::move(text)));
  return e;
}

// Both markers must touch the body, the opener must follow what pre_ok allows, and the closer must
// precede what post_ok allows. In "*a*b c*" the second star is followed by "b", so the search goes
// on and the body is "a*b c".
std::size_t Parser::emphasis(std::size_t i, char32_t marker) {
  if (!pre_ok(i > 0 ? chars_[i - 1] : kNone)) return kFail;
  if (ws(at(i + 1))) return kFail;
  bool lf = false;
  std::size_t k = i + 1;
  for (;; ++k) {
    if (k >= chars_.size() || !spend()) return kFail;
    // A body may hold one line feed; the second ends the search.
    if (chars_[k] == '\n') {
      if (lf) return kFail;
      lf = true;
    }
    if (chars_[k] == marker && k > i + 1 && !ws(chars_[k - 1]) && post_ok(at(k + 1))) break;
  }
  // These bodies are not parsed again, so they need no can_nest and still work at the depth limit.
  if (marker == '=' || marker == '~') {
    std::string text = str(i + 1, k);
    for (char& c : text)
      if (c == '\n') c = ' ';
    ast::Attr attr;
    if (marker == '=') attr.classes.push_back("verbatim");
    emit(ast::Code(std::move(attr), std::move(text)));
    return k + 1;
  }
  if (!can_nest()) return kFail;
  ast::Inlines body = nested(i + 1, k);
  switch (marker) {
    case '*': emit(ast::Strong{std::move(body)}); break;
    case '/': emit(ast::Emph{std::move(body)}); break;
    case '_': emit(ast::Underline{std::move(body)}); break;
    default: emit(ast::Strikeout{std::move(body)}); break;
  }
  return k + 1;
}

// Takes a brace group, whose content is parsed as inlines, or a bare run with an optional sign,
// which becomes plain text. There must be something in front to attach to, so white space or the
// start of the text refuses it.
std::size_t Parser::subsup(std::size_t i, bool sup) {
  char32_t prev = i > 0 ? chars_[i - 1] : kNone;
  if (ws(prev) || prev == '_') return kFail;
  auto wrap = [&](ast::Inlines body) {
    if (sup) emit(ast::Superscript{std::move(body)});
    else emit(ast::Subscript{std::move(body)});
  };
  if (at(i + 1) == '{') {
    std::size_t k = index_.brace_match(i + 1);
    if (k == InlineIndex::kNo || !can_nest()) return kFail;
    wrap(nested(i + 2, k));
    return k + 1;
  }
  std::size_t s = i + 1;
  if (at(s) == '+' || at(s) == '-') ++s;
  if (s >= chars_.size()) return kFail;
  std::size_t e = s;
  while (e < chars_.size() && (alnum(chars_[e]) || chars_[e] == ',' || chars_[e] == '\\' || chars_[e] == '.')) ++e;
  if (e == s) return kFail;
  // Gives trailing commas, full stops and backslashes back to the text: in "x^-1." the run is
  // "1.", m stops after "1", the body is "-1" and the full stop is read next.
  std::size_t m = e;
  while (m > s && !alnum(chars_[m - 1])) --m;
  if (m == s) return kFail;
  ast::Inlines body;
  body.emplace_back(ast::Str{str(i + 1, m)});
  wrap(std::move(body));
  return m;
}

std::size_t Parser::backslash(std::size_t i) {
  char32_t c = at(i + 1);
  if (c == '\\') {
    emit(ast::LineBreak{});
    // Blanks and one line feed after the break are consumed with it, or a Space or SoftBreak would
    // follow the LineBreak.
    std::size_t j = i + 2;
    while (at(j) == ' ' || at(j) == '\t') ++j;
    if (at(j) == '\n') ++j;
    return j;
  }
  if (c == '(' || c == '[') {
    char32_t close = c == '(' ? ')' : ']';
    std::size_t j = find_pair(i + 2, '\\', close);
    if (j == kFail) return kFail;
    emit(ast::Math(c == '(' ? ast::MathType::InlineMath : ast::MathType::DisplayMath, str(i + 2, j)));
    return j + 2;
  }
  std::size_t e = i + 1;
  while (e < chars_.size() && chars_[e] < 128 && ((chars_[e] | 0x20) >= 'a' && (chars_[e] | 0x20) <= 'z')) ++e;
  if (e == i + 1) return kFail;
  std::string name = str(i + 1, e);
  // A "{}" after the name only marks its end and is consumed: in "\alpha{}s" the name is "alpha"
  // and the "s" follows directly.
  std::size_t next = at(e) == '{' && at(e + 1) == '}' ? e + 2 : e;
  if (auto text = entities::entity(name)) {
    pending_.append(*text);
  } else {
    emit(ast::RawInline("latex", "\\" + name));
  }
  return next;
}

std::size_t Parser::dollar(std::size_t i) {
  if (at(i + 1) == '$') {
    std::size_t j = find_pair(i + 2, '$', '$');
    if (j == kFail) return kFail;
    emit(ast::Math(ast::MathType::DisplayMath, str(i + 2, j)));
    return j + 2;
  }
  char32_t prev = i > 0 ? chars_[i - 1] : kNone;
  // When "$$" finds no closer, run moves on by one character; refusing a dollar in front keeps the
  // second one from opening inline math.
  if (alnum(prev) || prev == '$') return kFail;
  char32_t next = at(i + 1);
  if (next == kNone || ws(next) || next == '$') return kFail;
  // The index takes a closer only without white space before it and without a letter or digit
  // after it, so "$5 and $6" stays text. The closer it finds may lie on a later line, hence the
  // check against line_end.
  std::size_t k = index_.dollar_close(i + 1);
  if (k == InlineIndex::kNo || index_.line_end(i) < k) return kFail;
  emit(ast::Math(ast::MathType::InlineMath, str(i + 1, k)));
  return k + 1;
}

std::size_t Parser::angle(std::size_t i) {
  if (at(i + 1) == '<') {
    std::size_t k = index_.angle_stop(i + 2);
    // angle_stop also stops at a line feed or "<", which fails here, and k <= i + 2 refuses an
    // empty id. "<<a>>" gives the id "a".
    if (k == InlineIndex::kNo || chars_[k] != '>' || k <= i + 2 || at(k + 1) != '>') return kFail;
    ast::Span span;
    span.attr.mut().id = str(i + 2, k);
    emit(std::move(span));
    std::size_t j = k + 2;
    while (at(j) == ' ' || at(j) == '\t') ++j;
    return j;
  }
  // A link's text holds no white space: the search stops at the first.
  std::size_t k = index_.gt_or_ws(i + 1);
  if (k == InlineIndex::kNo || chars_[k] != '>' || !uri_between(i + 1, k)) return kFail;
  std::string u = str(i + 1, k);
  ast::Inlines text;
  text.emplace_back(ast::Str{u});
  emit(make_link(std::move(u), std::move(text)));
  return k + 1;
}

// Whether the text from a to the ">" at k, which holds no white space, is a URI: it holds "://",
// or it starts with a scheme (ASCII letters, digits, "+", "-", ".") and a colon that neither
// starts nor ends it. Many "<" before one far ">" each ask, so no answer copies the text or
// reads all of it: the last "://" before k is found once per ">" (the first "<" to ask is the
// furthest back), and the scheme is read up to its first character that no scheme holds, which
// for each "<" comes at the latest at the next "<".
bool Parser::uri_between(std::size_t a, std::size_t k) {
  if (k != sep_for_ || a < sep_from_) {
    sep_for_ = k;
    sep_from_ = a;
    sep_at_ = kFail;
    // p starts at k and stays at or above a + 3, so p - 3 never falls before a and the unsigned
    // count cannot wrap.
    for (std::size_t p = k; p >= a + 3; --p) {
      if (chars_[p - 3] == ':' && chars_[p - 2] == '/' && chars_[p - 1] == '/') {
        sep_at_ = p - 3;
        break;
      }
    }
  }
  // The "://" may have been found for an earlier "<" and lie before a. As it is the last one
  // before k, there is then none from a on, and only the scheme test is left.
  if (sep_at_ != kFail && sep_at_ >= a) return true;
  std::size_t j = a;
  for (; j < k; ++j) {
    const char32_t c = chars_[j];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
          c == '.'))
      break;
  }
  return j < k && chars_[j] == ':' && j != a && j + 1 != k;
}

// Reads "@@html:<b>@@" as raw inline text with the format "html" and the content "<b>", which is
// not parsed.
std::size_t Parser::snippet(std::size_t i) {
  if (at(i + 1) != '@') return kFail;
  std::size_t e = i + 2;
  // The test against 128 must come first, since std::isalnum is undefined for values that do not
  // fit an unsigned char.
  while (e < chars_.size() && chars_[e] < 128 &&
         (std::isalnum(static_cast<int>(chars_[e])) != 0 || chars_[e] == '-'))
    ++e;
  if (e == i + 2 || at(e) != ':') return kFail;
  std::size_t j = find_pair(e + 1, '@', '@');
  if (j == kFail) return kFail;
  emit(ast::RawInline(str(i + 2, e), str(e + 1, j)));
  return j + 2;
}

std::size_t Parser::bracket(std::size_t i) {
  if (at(i + 1) == '[') {
    std::size_t j = find_pair(i + 2, ']', ']');
    if (j == kFail) return kFail;
    std::string inner = str(i + 2, j);
    // For "[[a][b]]" inner is "a][b", which gives the target "a" and the description "b".
    std::size_t sep = inner.find("][");
    if (sep != std::string::npos) {
      if (!can_nest()) return kFail;
      std::string target = process_target(std::string_view(inner).substr(0, sep));
      std::string desc = inner.substr(sep + 2);
      ast::Inlines content = brenk_base::stack::grow([&] { return parse_inlines(desc, ctx_, depth_ + 1); });
      emit(make_link(std::move(target), std::move(content)));
    } else {
      std::string target = process_target(inner);
      if (is_image_target(target)) {
        emit(ast::Image({}, {}, ast::Target{std::move(target), {}}));
      } else {
        ast::Inlines text;
        // Without a description the link shows inner in full, with any "file:" that process_target
        // cut from the target.
        text.emplace_back(ast::Str{std::move(inner)});
        emit(make_link(std::move(target), std::move(text)));
      }
    }
    return j + 2;
  }
  if (at(i + 1) == 'f' && at(i + 2) == 'n' && at(i + 3) == ':') {
    std::size_t j = match_bracket(i);
    if (j == kFail) return kFail;
    std::string rest = str(i + 4, j);
    // A second colon makes the note inline: "[fn::x]" and "[fn:1:x]" both have the body "x". In
    // "[fn:1]" the label "1" is looked up instead.
    std::size_t colon = rest.find(':');
    if (colon != std::string::npos) {
      if (!can_nest()) return kFail;
      std::string body(trim(std::string_view(rest).substr(colon + 1)));
      ast::Inlines inl = brenk_base::stack::grow([&] { return parse_inlines(body, ctx_, depth_ + 1); });
      ast::Note note;
      note.content.emplace_back(ast::Para{std::move(inl)});
      emit(std::move(note));
      return j + 1;
    }
    ast::Note note;
    // ctx_.footnotes must be set before parsing. A label that is not in the map still gives a
    // note, with no content.
    auto it = ctx_.footnotes->find(rest);
    if (it != ctx_.footnotes->end()) {
      // Every reference holds its own copy; past the allowance the reference stays text.
      if (!note_copies::charge_copy(ctx_.note_allowance, it->second)) return kFail;
      note.content = it->second;
    }
    emit(std::move(note));
    return j + 1;
  }
  return kFail;
}

std::size_t Parser::citation(std::size_t i) {
  static constexpr std::u32string_view kCite = U"[cite";
  if (chars_.size() - i < 6 || !std::equal(kCite.begin(), kCite.end(), chars_.begin() + static_cast<std::ptrdiff_t>(i)))
    return kFail;
  if (chars_[i + 5] != ':' && chars_[i + 5] != '/') return kFail;
  std::size_t j = match_bracket(i);
  if (j == kFail || !can_nest()) return kFail;
  std::string inner = str(i + 5, j);  // ":body" or "/style:body"
  std::optional<std::string_view> style;
  std::string_view body(inner);
  if (inner[0] == '/') {
    std::size_t colon = inner.find(':');
    if (colon == std::string::npos) return kFail;
    // style and body are views into inner, so inner must outlive the parse below, and style must
    // be cut before body is shortened. "[cite/t:@a]" gives the style "t" and the body "@a".
    style = body.substr(1, colon - 1);
    body = body.substr(colon + 1);
  } else {
    body = body.substr(1);
  }
  auto items = brenk_base::stack::grow([&] { return parse_citation_items(body, style, ctx_, depth_ + 1); });
  if (!items) return kFail;
  // The citation's source text, brackets included, becomes the content of the Cite.
  emit(ast::Cite(std::move(*items), inline_text::words_to_inlines(str(i, j + 1))));
  return j + 1;
}

std::size_t Parser::quote(std::size_t i) {
  char32_t q = chars_[i];
  char32_t prev = i > 0 ? chars_[i - 1] : kNone;
  // After a letter or digit a single quote is an apostrophe, as in "don't", and does not open a
  // quotation.
  if (q == '\'' && alnum(prev)) {
    pending_.append("\xE2\x80\x99");
    return i + 1;
  }
  if (ws(at(i + 1))) return kFail;
  std::size_t k = q == '"' ? index_.dquote_close(i + 1) : index_.squote_close(i + 1);
  // The closer looked up may lie beyond this line, and a quotation must end on the line it starts
  // on.
  if (k == InlineIndex::kNo || index_.line_end(i) < k || !can_nest()) return kFail;
  ast::Quoted quoted;
  quoted.quote_type = q == '"' ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote;
  quoted.content = nested(i + 1, k);
  emit(std::move(quoted));
  return k + 1;
}

// A handler must leave out_ and pending_ untouched when it returns kFail, because its opening
// character is then added as text and the scan goes on one character later.
ast::Inlines Parser::run() {
  const bool smart = ctx_.extensions.has(Extension::smart);
  const bool cites = ctx_.extensions.has(Extension::citations);
  std::size_t i = 0;
  const std::size_t n = chars_.size();
  while (i < n) {
    char32_t c = chars_[i];
    std::size_t next = kFail;
    // Links are tried before the switch, which has no case for letters; on failure the letter
    // falls through to the plain text below.
    if ((c == 'h' || c == 'f') && (next = plain_link(i)) != kFail) {
      i = next;
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
        // One Space stands for the whole run of blanks.
        emit(ast::Space{});
        while (i < n && (chars_[i] == ' ' || chars_[i] == '\t')) ++i;
        continue;
      case '\n':
        emit(ast::SoftBreak{});
        ++i;
        continue;
      case '*': case '/': case '+': case '=': case '~':
        next = emphasis(i, c);
        break;
      case '_':
        next = emphasis(i, c);
        // An underscore that opens no underline may still be a subscript, as in "a_1".
        if (next == kFail) next = subsup(i, false);
        break;
      case '^':
        next = subsup(i, true);
        break;
      case '-':
        if (at(i + 1) == '-') {
          // Three hyphens give an em dash and two an en dash, with or without the smart extension.
          // In "----" the first three are taken and the last stays a hyphen.
          bool three = at(i + 2) == '-';
          pending_.append(three ? "\xE2\x80\x94" : "\xE2\x80\x93");
          next = i + (three ? 3 : 2);
        }
        break;
      case '.':
        if (at(i + 1) == '.' && at(i + 2) == '.') {
          pending_.append("\xE2\x80\xA6");
          next = i + 3;
        }
        break;
      case '\'': case '"':
        if (smart) next = quote(i);
        break;
      case '\\': next = backslash(i); break;
      case '$': next = dollar(i); break;
      case '<': next = angle(i); break;
      case '@': next = snippet(i); break;
      case '[':
        next = bracket(i);
        if (next == kFail && cites) next = citation(i);
        break;
      default: break;
    }
    if (next == kFail) {
      brenk_base::utf8::append(pending_, c);
      ++i;
    } else {
      i = next;
    }
  }
  flush();
  // Being a member, out_ would be copied without the move. It leaves the parser spent, so run is
  // called once per Parser.
  return std::move(out_);
}

}  // namespace

ast::Inlines parse_inlines(std::string_view text, Context& ctx, int depth) {
  Parser parser(text, ctx, depth);
  return parser.run();
}

}  // namespace brenk_readers::org
