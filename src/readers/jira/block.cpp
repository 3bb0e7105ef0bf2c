// The block parser: macros, color blocks, headings, rules, quote lines and paragraphs.
#include "readers/jira/block.hpp"

#include <algorithm>

#include "readers/jira/inline.hpp"
#include "readers/jira/shared.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::jira::block {

namespace ast = brenk_ast::ast;
using shared::is_space;
using shared::matches_at;
using shared::slice_to_string;
using Chars = std::u32string_view;

namespace {

// The largest size_t, so in a comparison "no such line" lies after every real line; color_block
// relies on this.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Memo slots of find_memo.
enum Slot : std::size_t { kBrace, kNoformat, kQuote, kPanel };

Chars trim_unicode(Chars s) {
  std::size_t a = 0, b = s.size();
  while (a < b && brenk_base::utf8::is_white_space(s[a])) ++a;
  while (b > a && brenk_base::utf8::is_white_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string str(Chars s) { return slice_to_string(s, 0, s.size()); }

// Pieces of a parameter text split at every "|", each trimmed of Unicode white space.
std::vector<Chars> pieces(Chars params) {
  // There is always at least one piece: empty text gives one empty piece, and "a||b" gives "a", ""
  // and "b". The pieces are views into the parameter text.
  std::vector<Chars> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t bar = params.find(U'|', from);
    out.push_back(trim_unicode(params.substr(from, bar == Chars::npos ? Chars::npos : bar - from)));
    if (bar == Chars::npos) return out;
    from = bar + 1;
  }
}

std::optional<std::pair<std::string, std::string>> pair_of(Chars piece) {
  // Splits at the first "=", so "a=b=c" gives the name "a" and the value "b=c".
  std::size_t eq = piece.find(U'=');
  if (eq == Chars::npos) return std::nullopt;
  return std::make_pair(str(trim_unicode(piece.substr(0, eq))), str(trim_unicode(piece.substr(eq + 1))));
}

void drop_trailing_breaks(ast::Inlines& inlines) {
  while (!inlines.empty() && inlines.back().is<ast::LineBreak>()) inlines.pop_back();
}

}  // namespace

// Only the first piece can name the language, and only for code: "python|title=x" gives the class
// "python" and the pair title=x. Later pieces without "=" are dropped. Code without a named
// language gets "java", and noformat gets no class.
std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>> verbatim_params(
    bool is_noformat, std::optional<Chars> parameters) {
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string language = "java";
  if (parameters && !parameters->empty()) {
    std::vector<Chars> ps = pieces(*parameters);
    for (std::size_t k = 0; k < ps.size(); ++k) {
      if (auto kv = pair_of(ps[k])) {
        pairs.push_back(std::move(*kv));
      } else if (k == 0 && !is_noformat && !ps[k].empty()) {
        language = str(ps[k]);
      }
    }
  }
  if (!is_noformat) classes.push_back(std::move(language));
  return {std::move(classes), std::move(pairs)};
}

ast::Blocks blocks_from_str(Chars text, bool color_blocks, bool heading_lines, Context& context, int nesting) {
  // Declared out here because text may become a view of it, and the parser reads that view until
  // the return.
  std::u32string own;
  if (text.find(U'\r') != Chars::npos) {
    own.reserve(text.size());
    for (char32_t c : text)
      if (c != '\r') own.push_back(c);
    text = own;
  }
  // Bounds the recursion through quotes and panels: beyond the limit the whole text becomes one
  // plain paragraph, or nothing when it is blank.
  if (nesting > kMaxNesting) {
    std::size_t a = 0, b = text.size();
    while (a < b && is_space(text[a])) ++a;
    while (b > a && is_space(text[b - 1])) --b;
    ast::Blocks out;
    if (a < b) out.emplace_back(ast::Para{inlines::plain_inlines(text.substr(a, b - a))});
    return out;
  }
  return BlockParser(text, color_blocks, heading_lines, context, nesting).parse_blocks();
}

// ---- lines ------------------------------------------------------------------------------------

std::size_t BlockParser::line_end(std::size_t p) const {
  std::size_t e = chars_.find(U'\n', p);
  return e == Chars::npos ? chars_.size() : e;
}

std::size_t BlockParser::next_line(std::size_t p) const {
  std::size_t e = line_end(p);
  return e < chars_.size() ? e + 1 : chars_.size();
}

// Also true at the end of the text, where next_line no longer advances, so a loop that skips blank
// lines must test the position as well.
bool BlockParser::blank_from(std::size_t p) const {
  for (; p < chars_.size() && chars_[p] != '\n'; ++p)
    if (!is_space(chars_[p])) return false;
  return true;
}

// Exactly four hyphens count; with five, the fifth is not white space and the line is no rule.
bool BlockParser::is_rule_line(std::size_t p) const { return matches_at(chars_, p, U"----") && blank_from(p + 4); }

bool BlockParser::heading_at(std::size_t p) const {
  return p + 2 < chars_.size() && chars_[p] == 'h' && chars_[p + 1] >= '1' && chars_[p + 1] <= '6' &&
         chars_[p + 2] == '.';
}

void BlockParser::build_lines() {
  if (!line_starts_.empty()) return;
  line_starts_.push_back(0);
  for (std::size_t p = 0; p < chars_.size(); ++p)
    if (chars_[p] == '\n' && p + 1 < chars_.size()) line_starts_.push_back(p + 1);
}

std::size_t BlockParser::line_index(std::size_t p) {
  build_lines();
  return static_cast<std::size_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), p) -
                                  line_starts_.begin()) - 1;
}

// The last answer holds while the new start lies between the old start and the hit, or anywhere
// after the old start when there was no hit. After a search from 10 that found 50, asking from 30
// returns 50 without a scan, but asking from 51 scans again. A slot must serve one token only,
// because the token is not compared.
std::optional<std::size_t> BlockParser::find_memo(std::size_t slot, Chars token, std::size_t from) {
  Memo& m = memo_[slot];
  if (m.valid && from >= m.from && (!m.at || *m.at >= from)) return m.at;
  m.valid = true;
  m.from = from;
  m.at = shared::find_token(chars_, from, token);
  return m.at;
}

// The first line at or after `line` whose text, trailing white space removed, ends in "{code}".
std::optional<std::size_t> BlockParser::code_close_line(std::size_t line) {
  build_lines();
  const std::size_t n = line_starts_.size();
  if (next_code_close_.empty()) {
    next_code_close_.assign(n + 1, kNone);
    for (std::size_t k = n; k-- > 0;) {
      std::size_t s = line_starts_[k];
      std::size_t e = line_end(s);
      while (e > s && is_space(chars_[e - 1])) --e;
      bool closes = e - s >= 6 && chars_.substr(e - 6, 6) == U"{code}";
      next_code_close_[k] = closes ? k : next_code_close_[k + 1];
    }
  }
  if (line >= n || next_code_close_[line] == kNone) return std::nullopt;
  return next_code_close_[line];
}

// ---- the block loop ---------------------------------------------------------------------------

ast::Blocks BlockParser::parse_blocks() {
  // Each pass tries the readings in order, and the first that succeeds wins. A macro, color,
  // heading or quote reader that returns false must leave pos_ and out untouched, since the next
  // reading starts from the same place; the paragraph is what remains when nothing else fits.
  ast::Blocks out;
  for (;;) {
    while (pos_ < chars_.size() && blank_from(pos_)) pos_ = next_line(pos_);
    if (pos_ >= chars_.size()) return out;
    const std::size_t before = pos_;
    if (auto kind = macro_here(); kind && handle_macro(*kind, out)) continue;
    if (color_blocks_ && matches_at(chars_, pos_, U"{color:") && color_block(out)) continue;
    if (heading_lines_) {
      if (heading_at(pos_) && heading_or_quote(out, false)) continue;
      if (is_rule_line(pos_)) {
        out.emplace_back(ast::HorizontalRule{});
        pos_ = next_line(pos_);
        continue;
      }
      if (matches_at(chars_, pos_, U"bq.") && heading_or_quote(out, true)) continue;
    }
    if (table_here(pos_)) {
      read_table(out);
    } else if (list_here(pos_)) {
      read_list(out);
    } else {
      out.push_back(parse_paragraph());
    }
    if (pos_ == before) {
      // Every step above moves on; should one ever not, its line is read as text.
      std::size_t e = line_end(pos_);
      out.emplace_back(ast::Para{inlines::inlines_with(chars_, pos_, e, true, 0)});
      pos_ = next_line(pos_);
    }
  }
}

// Looks at the opening characters only; handle_macro decides whether the macro is complete. Quote
// is the one kind without a parameter form.
std::optional<MacroKind> BlockParser::macro_here() const {
  if (pos_ >= chars_.size() || chars_[pos_] != '{') return std::nullopt;
  if (matches_at(chars_, pos_, U"{code}") || matches_at(chars_, pos_, U"{code:")) return MacroKind::Code;
  if (matches_at(chars_, pos_, U"{noformat}") || matches_at(chars_, pos_, U"{noformat:")) return MacroKind::Noformat;
  if (matches_at(chars_, pos_, U"{quote}")) return MacroKind::Quote;
  if (matches_at(chars_, pos_, U"{panel}") || matches_at(chars_, pos_, U"{panel:")) return MacroKind::Panel;
  return std::nullopt;
}

// Judges by how the line opens, not by whether the block can be read. A paragraph therefore also
// ends before an unclosed "{code:" line, which parse_blocks then reads as a paragraph of its own.
bool BlockParser::line_starts_block(std::size_t p) const {
  if (p >= chars_.size()) return false;
  char32_t c = chars_[p];
  if (c == '{') {
    if (bare_block_macro_at(p) || matches_at(chars_, p, U"{code:") || matches_at(chars_, p, U"{noformat:") ||
        matches_at(chars_, p, U"{panel:") || matches_at(chars_, p, U"{color:") || matches_at(chars_, p, U"{color}"))
      return true;
    return false;
  }
  if (heading_at(p) || is_rule_line(p) || matches_at(chars_, p, U"bq.")) return true;
  return table_here(p) || list_here(p);
}

bool BlockParser::bare_block_macro_at(std::size_t p) const { return shared::bare_block_macro_at(chars_, p); }

// Returns false with pos_ and out unchanged when the macro is incomplete. Each case checks for its
// closing tag before it appends anything.
bool BlockParser::handle_macro(MacroKind kind, ast::Blocks& out) {
  auto close = find_memo(kBrace, U"}", pos_);
  if (!close) return false;
  Chars header = chars_.substr(pos_ + 1, *close - pos_ - 1);
  std::optional<Chars> params;
  if (std::size_t colon = header.find(U':'); colon != Chars::npos) params = header.substr(colon + 1);
  const bool rest_blank = blank_from(*close + 1);
  // The next line, looked up only when the rest of the tag's line is blank (then cheaply).
  const std::size_t after_line = rest_blank ? next_line(*close + 1) : chars_.size();

  switch (kind) {
    case MacroKind::Code: {
      // Text after the tag makes it no macro, with or without parameters.
      if (!rest_blank || after_line >= chars_.size()) return false;
      auto line = code_close_line(line_index(after_line));
      if (!line) return false;  // never closed: the tag line is text
      std::size_t s = line_starts_[*line];
      std::size_t e = line_end(s);
      while (e > s && is_space(chars_[e - 1])) --e;
      auto [classes, pairs] = verbatim_params(false, params);
      ast::Attr attr{"", std::move(classes), std::move(pairs)};
      // e stands just after "{code}", so taking off 6 leaves the tag out but keeps text before it
      // on the closing line.
      out.emplace_back(ast::CodeBlock{std::move(attr), slice_to_string(chars_, after_line, e - 6)});
      pos_ = next_line(s);
      return true;
    }
    case MacroKind::Noformat: {
      // When only white space follows the tag, the content starts on the next line, so no empty
      // first line gets in; otherwise it starts right after the brace.
      std::size_t content = rest_blank ? after_line : *close + 1;
      auto token = find_memo(kNoformat, U"{noformat}", content);
      if (!token) return false;
      auto [classes, pairs] = verbatim_params(true, params);
      ast::Attr attr{"", std::move(classes), std::move(pairs)};
      out.emplace_back(ast::CodeBlock{std::move(attr), slice_to_string(chars_, content, *token)});
      // Steps over the ten characters of the closing tag only; the rest of its line is read as the
      // next block.
      pos_ = *token + 10;
      return true;
    }
    case MacroKind::Quote: {
      auto token = find_memo(kQuote, U"{quote}", *close + 1);
      if (!token) return false;
      // The body runs to the first "{quote}" after the opening one and is parsed anew, one nesting
      // level deeper.
      Chars body = chars_.substr(*close + 1, *token - *close - 1);
      out.emplace_back(ast::BlockQuote{blocks_from_str(body, true, true, context_, nesting_ + 1)});
      pos_ = *token + 7;
      return true;
    }
    case MacroKind::Panel: {
      if (!rest_blank) return false;
      auto token = find_memo(kPanel, U"{panel}", *close + 1);
      if (!token) return false;
      Chars body = chars_.substr(*close + 1, *token - *close - 1);
      ast::Attr attr;
      attr.classes.emplace_back("panel");
      std::optional<std::string> title;
      if (params && !params->empty()) {
        // The title becomes the panel's header and the other pairs become attributes. Of several
        // titles the last one counts, and pieces without "=" are ignored.
        for (Chars piece : pieces(*params)) {
          auto kv = pair_of(piece);
          if (!kv) continue;
          if (kv->first == "title") title = std::move(kv->second);
          else attr.attrs.push_back(std::move(*kv));
        }
      }
      ast::Div panel{std::move(attr), {}};
      if (title) {
        // pair_of returned UTF-8 while plain_inlines takes code points, so the title is decoded
        // again; n is the byte length of the character just read.
        std::u32string title_chars;
        for (std::size_t i = 0; i < title->size();) {
          std::size_t n;
          title_chars.push_back(brenk_base::utf8::decode_at(*title, i, &n));
          i += n;
        }
        ast::Inlines strong;
        strong.emplace_back(ast::Strong{inlines::plain_inlines(title_chars)});
        ast::Div header_div{ast::Attr{"", {"panelheader"}, {}}, {}};
        header_div.content.emplace_back(ast::Plain{std::move(strong)});
        panel.content.emplace_back(std::move(header_div));
      }
      for (ast::Block& b : blocks_from_str(body, true, true, context_, nesting_ + 1)) panel.content.push_back(std::move(b));
      out.emplace_back(std::move(panel));
      pos_ = *token + 7;
      return true;
    }
  }
  return false;
}

// Succeeds only if the closing "{color}" stands alone on a later line and nothing but paragraphs
// lies between. Otherwise it returns false, and the text is read in other ways.
bool BlockParser::color_block(ast::Blocks& out) {
  std::size_t brace = pos_ + 7;
  while (brace < chars_.size() && chars_[brace] != '}' && chars_[brace] != '\n') ++brace;
  if (brace >= chars_.size() || chars_[brace] != '}') return false;
  auto value = inlines::color_value(chars_.substr(pos_ + 7, brace - pos_ - 7));
  if (!value) return false;

  // Per line, once: the next closing "{color}" line and the next line that opens a block.
  build_lines();
  const std::size_t n = line_starts_.size();
  if (next_color_close_.empty()) {
    next_color_close_.assign(n + 1, kNone);
    next_block_line_.assign(n + 1, kNone);
    for (std::size_t k = n; k-- > 0;) {
      std::size_t s = line_starts_[k];
      bool closes = matches_at(chars_, s, U"{color}") && blank_from(s + 7);
      bool opens = !closes && !blank_from(s) && line_starts_block(s);
      next_color_close_[k] = closes ? k : next_color_close_[k + 1];
      next_block_line_[k] = opens ? k : next_block_line_[k + 1];
    }
  }
  // The search starts on the line after the tag, so an opening and closing color on one line is
  // left to the paragraph reader.
  const std::size_t first = line_index(pos_) + 1;
  if (first >= n) return false;
  const std::size_t closing = next_color_close_[first];
  if (closing == kNone || next_block_line_[first] < closing) return false;

  const std::size_t body_end = line_starts_[closing];
  Chars body = chars_.substr(brace + 1, body_end - brace - 1);
  // Its positions count from the start of body, not of chars_. Only its paragraph reader is used,
  // because block lines were ruled out above.
  BlockParser inner(body, true, true, context_, nesting_ + 1);
  ast::Blocks paras;
  for (;;) {
    while (inner.pos_ < body.size() && inner.blank_from(inner.pos_)) inner.pos_ = inner.next_line(inner.pos_);
    if (inner.pos_ >= body.size()) break;
    const std::size_t before = inner.pos_;
    paras.push_back(inner.parse_paragraph());
    if (inner.pos_ == before) inner.pos_ = inner.next_line(inner.pos_);  // never taken: paragraphs move on
  }
  // Checked before value is moved or out is touched, so a color block without text can still be
  // refused.
  if (paras.empty() || paras.front().as<ast::Para>().content.empty()) return false;
  ast::Attr attr;
  attr.attrs.emplace_back("color", std::move(*value));
  out.emplace_back(ast::Div{std::move(attr), std::move(paras)});
  pos_ = next_line(body_end);
  return true;
}

bool BlockParser::heading_or_quote(ast::Blocks& out, bool quote) {
  // One pass finds both a bare macro and the line end, so a macro early in a long line costs
  // only the characters before it.
  const std::size_t s = pos_ + 3;
  std::size_t e = s;
  for (; e < chars_.size() && chars_[e] != '\n'; ++e) {
    // Skips the escaped character, so an escaped macro does not count. A backslash before the line
    // feed skips nothing, which keeps the scan on this line.
    if (chars_[e] == '\\') {
      if (e + 1 < chars_.size() && chars_[e + 1] != '\n') ++e;
      continue;
    }
    if (bare_block_macro_at(e)) return false;
  }
  std::size_t a = s, b = e;
  while (a < b && is_space(chars_[a])) ++a;
  while (b > a && is_space(chars_[b - 1])) --b;
  ast::Inlines inl = inlines::inlines_with(chars_, a, b, true, 0);
  drop_trailing_breaks(inl);
  if (quote) {
    ast::Blocks inner;
    inner.emplace_back(ast::Para{std::move(inl)});
    out.emplace_back(ast::BlockQuote{std::move(inner)});
  } else {
    // heading_at has already made sure of a digit from 1 to 6, so "h3." gives 3. It is read before
    // pos_ moves on.
    out.emplace_back(ast::Header{chars_[pos_ + 1] - '0', {}, std::move(inl)});
  }
  pos_ = next_line(pos_);
  return true;
}

// Gathers lines until a blank line, a line that opens a block, a bare block macro or the end of
// the text, and leaves pos_ where the next block starts. With a start of 0 and a macro at 4, the
// text is 0 to 4 before trimming and pos_ becomes 4, in the middle of the line.
ast::Block BlockParser::parse_paragraph() {
  const std::size_t start = pos_;
  std::size_t end = chars_.size();
  std::size_t q = start;
  bool skip = false;
  for (;;) {
    // The current line, scanned for a bare block macro after the paragraph's first character.
    std::size_t e = q;
    bool cut = false;
    for (; e < chars_.size() && chars_[e] != '\n'; ++e) {
      if (skip) {
        skip = false;
      } else if (chars_[e] == '\\') {
        skip = true;
      } else if (e > start && bare_block_macro_at(e)) {
        // The paragraph's first character is exempt, so a tag that handle_macro refused is read as
        // text here and pos_ still moves forward.
        cut = true;
        break;
      }
    }
    if (cut) {
      end = e;
      pos_ = e;
      break;
    }
    if (e >= chars_.size()) {
      end = e;
      pos_ = e;
      break;
    }
    skip = false;  // a backslash at the line end took the line feed with it
    const std::size_t next = e + 1;
    // The line feed is left out of the paragraph, and pos_ goes to the following line, which
    // parse_blocks then skips or reads as a block.
    if (next >= chars_.size() || blank_from(next) || line_starts_block(next)) {
      end = e;
      pos_ = next >= chars_.size() ? chars_.size() : next;
      break;
    }
    q = next;
  }
  while (end > start && is_space(chars_[end - 1])) --end;
  ast::Inlines inl = inlines::inlines_with(chars_, start, end, true, 0);
  // Trimming removed only white space from the source; a break written as markup shows up after
  // the inline reading and is taken off here.
  drop_trailing_breaks(inl);
  return ast::Para{std::move(inl)};
}

}  // namespace brenk_readers::jira::block
