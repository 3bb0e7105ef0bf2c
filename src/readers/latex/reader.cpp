/*
 * Turns LaTeX text into a document tree and supplies the character stream the rest of the parser
 * reads. LatexReader::read finds the document markers on the raw bytes, parses the preamble only
 * for the state it leaves behind, then parses the body with the same Parser. Input sits on a stack
 * of frames, read from the top, and bump and commit drop spent frames on the way down. Look-ahead
 * runs on a Cursor, which leaves the stack alone until commit applies it. Block parsing alternates
 * between constructs and paragraphs, and progress is measured through the consumed counter.
 */
#include "readers/latex/latex.hpp"

#include <algorithm>

#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::latex {

using brenk_core::extensions::Extension;

namespace {

bool is_ascii_letter_char(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first "}" at or after from in f, if any.
std::optional<std::size_t> next_close(const Frame& f, std::size_t from) {
  const Source& s = *f.source;
  // The index of closing braces is built on first use and kept in the source, so frames that view
  // the same source share it. The flag, not an empty list, marks it as built, so text without
  // braces is not scanned again.
  if (!s.closes_ready) {
    for (std::size_t i = 0; i < s.chars.size(); ++i)
      if (s.chars[i] == U'}') s.closes.push_back(static_cast<std::uint32_t>(i));
    s.closes_ready = true;
  }
  // The index holds positions in the whole source, while from and the result count from the
  // frame's start. With offset 10 and from 3 the search starts at 13, and a brace at 15 is
  // returned as 5.
  auto it = std::lower_bound(s.closes.begin(), s.closes.end(), f.offset + from);
  // A brace past the frame's end belongs to the text around the view and must not close anything
  // inside it.
  if (it == s.closes.end() || *it >= f.offset + f.chars.size()) return std::nullopt;
  return *it - f.offset;
}

// Environments whose text LaTeX does not read as commands: a document marker inside one is
// text of the example it shows.
bool verbatim_like(std::string_view env) {
  return env == "verbatim" || env == "verbatim*" || env == "Verbatim" || env == "lstlisting" || env == "minted" ||
         env == "comment";
}

// Where the document starts and ends: the "\begin{document}" and "\end{document}" that stand at
// the top level, outside comments, brace groups, other environments, \verb and verbatim-like
// environments. A manual that shows a whole document inside an example environment is read as it
// stands: when the first marker met is inside an environment, the text is not split there.
struct DocumentMarkers {
  std::size_t begin = std::string_view::npos;  // of the \begin marker
  std::size_t body = 0;                         // just after it
  std::size_t end = std::string_view::npos;    // of the \end marker
};

// A single pass over the bytes. That works on UTF-8 because the ASCII bytes tested here never
// occur inside a multi-byte character. The results are byte offsets into text, and begin stays
// npos when the text is not to be split.
DocumentMarkers find_document_markers(std::string_view text) {
  DocumentMarkers found;
  std::size_t braces = 0;
  std::size_t envs = 0;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '%') {
      // Stops on the newline itself, which the next round steps over. An escaped "\%" never gets
      // here, since the control symbol branch skips both characters.
      i = text.find('\n', i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (c == '{') {
      ++braces;
      ++i;
      continue;
    }
    if (c == '}') {
      // A stray "}" is ignored; the count is unsigned and would wrap round below zero.
      if (braces) --braces;
      ++i;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    // Keeps the backslash's position, because the preamble and the body are cut just before the
    // marker's backslash.
    const std::size_t at = i++;
    std::size_t word_end = i;
    while (word_end < n && ((text[word_end] >= 'a' && text[word_end] <= 'z') ||
                            (text[word_end] >= 'A' && text[word_end] <= 'Z')))
      ++word_end;
    if (word_end == i) {
      ++i;  // a control symbol: its character is never a brace or comment
      continue;
    }
    std::string_view word = text.substr(i, word_end - i);
    i = word_end;
    if (word == "verb") {
      if (i < n && text[i] == '*') ++i;
      if (i >= n) break;
      // The argument runs to the delimiter again, or to the line's end when it is missing.
      const char delim = text[i++];
      while (i < n && text[i] != delim && text[i] != '\n') ++i;
      if (i < n && text[i] == delim) ++i;
      continue;
    }
    if (word != "begin" && word != "end") continue;
    std::size_t j = i;
    while (j < n && text[j] == ' ') ++j;
    // i still stands just after the word here, so whatever follows is scanned as ordinary text.
    if (j >= n || text[j] != '{') continue;
    std::size_t close = text.find('}', j + 1);
    if (close == std::string_view::npos) break;
    std::string_view env = text.substr(j + 1, close - j - 1);
    i = close + 1;
    // Both the opening and the closing marker are jumped over, so envs is left unchanged and
    // braces or percent signs in the example text are not counted.
    if (word == "begin" && verbatim_like(env)) {
      const std::string terminator = "\\end{" + std::string(env) + "}";
      std::size_t stop = text.find(terminator, i);
      // Without a terminator the rest of the text belongs to the example, so no later marker can
      // count.
      if (stop == std::string_view::npos) break;
      i = stop + terminator.size();
      continue;
    }
    if (env == "document" && braces == 0) {
      // A nested marker met first means no split at all. Once the real beginning is known, a
      // nested one ends the scan with end unset, and the body then runs to the end of the text.
      if (envs > 0) return found.begin == std::string_view::npos ? DocumentMarkers{} : found;
      if (word == "begin" && found.begin == std::string_view::npos) {
        found.begin = at;
        found.body = i;
        continue;
      }
      if (word == "end" && found.begin != std::string_view::npos) {
        found.end = at;
        return found;
      }
    }
    // Environments inside braces are not counted: a macro body such as {\begin{center}} may hold
    // just one half of a pair and would leave envs off by one for the rest of the scan.
    if (braces > 0) continue;
    if (word == "begin") {
      ++envs;
    } else if (envs) {
      --envs;
    }
  }
  return found;
}

}  // namespace

std::u32string decode(std::string_view text) {
  std::u32string out;
  // The byte count is an upper bound on the number of characters, so the string does not grow
  // again.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    // A NUL is replaced, so decoded input never holds a zero character.
    out.push_back(c == 0 ? brenk_base::utf8::kReplacement : c);
    i += n;
  }
  return out;
}

void append_utf8(std::string& out, std::u32string_view s) {
  for (char32_t c : s) brenk_base::utf8::append(out, c);
}

// Sets up a root parser with a macro scope of its own. The budget is only pointed to, so it must
// outlive the parser.
Parser::Parser(brenk_core::extensions::Extensions ext, ExpansionBudget* b)
    : macros(std::make_shared<MacroScope>()),
      extensions(ext),
      smart(ext.has(Extension::smart)),
      budget(b) {}

Parser::Parser(const Parser& parent, std::string_view text, bool figure)
    : Parser(parent, Frame{decode(text)}, figure) {}

// Sets up a sub-parser that reads one frame. It shares the macro scope without owning it, and the
// budget and fill allowance by pointer, so work done in it counts against the same totals. The
// depth counters are copied, so nesting goes on from the parent's level instead of starting again.
// Identifiers, metadata and in_float are not handed over.
Parser::Parser(const Parser& parent, Frame frame, bool figure)
    : macros(parent.macros),
      owns_scope(false),
      extensions(parent.extensions),
      top_level(parent.top_level),
      macro_depth(parent.macro_depth),
      depth(parent.depth),
      smart(parent.smart),
      in_figure(figure),
      budget(parent.budget),
      fill(parent.fill) {
  frames.push_back(std::move(frame));
}

// ---- the stream ----------------------------------------------------------------------------

void Parser::set_source(std::string_view text) {
  // Replaces the whole input but keeps macros and metadata, which is how the body sees what the
  // preamble set. With the old frames gone no expansion is open, so macro_depth returns to zero.
  frames.clear();
  frames.push_back(Frame{decode(text)});
  macro_depth = 0;
}

char32_t Parser::bump() {
  if (frames.empty()) return kEnd;
  // The bottom frame is never popped, so at the end of input the stack still has a frame and
  // further calls keep returning kEnd.
  while (frames.back().pos >= frames.back().chars.size() && frames.size() > 1) {
    frames.pop_back();
    if (macro_depth) --macro_depth;
  }
  Frame& f = frames.back();
  if (f.pos < f.chars.size()) {
    // read_paragraph compares this counter before and after to tell whether anything was read.
    ++consumed;
    return f.chars[f.pos++];
  }
  return kEnd;
}

Cursor Parser::cursor() const {
  if (frames.empty()) return {};
  return {frames.size() - 1, frames.back().pos};
}

// Steps c down through spent frames to the one that holds the next character. Each lower frame is
// entered at its own pos, the place where reading will resume once the frames above are gone.
char32_t Parser::at(Cursor& c) const {
  if (frames.empty()) return kEnd;
  while (c.pos >= frames[c.frame].chars.size()) {
    if (c.frame == 0) return kEnd;
    --c.frame;
    c.pos = frames[c.frame].pos;
  }
  return frames[c.frame].chars[c.pos];
}

char32_t Parser::take(Cursor& c) const {
  char32_t ch = at(c);
  if (ch != kEnd) {
    // Records the place just after the last character taken, apart from frame and pos, because a
    // later at() may already have moved those to a lower frame. commit goes by this record, so
    // merely looking ahead never drops a frame.
    c.taken = c.frame;
    c.taken_pos = ++c.pos;
  }
  return ch;
}

void Parser::commit(Cursor c) {
  // A cursor that took nothing leaves the stream as it is.
  if (frames.empty() || c.taken == SIZE_MAX) return;
  // Counts one step per commit, however many characters it covers; the counter shows progress, not
  // length.
  ++consumed;
  while (frames.size() - 1 > c.taken) {
    frames.pop_back();
    if (macro_depth) --macro_depth;
  }
  frames.back().pos = c.taken_pos;
}

// peek(0) is the next character. Each call walks from the current position again, across frame
// ends if need be.
char32_t Parser::peek(std::size_t ahead) const {
  Cursor c = cursor();
  for (std::size_t i = 0; i < ahead; ++i)
    if (take(c) == kEnd) return kEnd;
  return at(c);
}

bool Parser::starts_with(std::u32string_view s) const {
  Cursor c = cursor();
  for (char32_t ch : s)
    if (take(c) != ch) return false;
  return true;
}

bool Parser::starts_with_ascii(std::string_view s) const {
  Cursor c = cursor();
  // The step through unsigned char keeps a byte above 127 from being sign-extended where char is
  // signed.
  for (char ch : s)
    if (take(c) != static_cast<char32_t>(static_cast<unsigned char>(ch))) return false;
  return true;
}

void Parser::skip_blanks() {
  while (peek() == U' ' || peek() == U'\t') bump();
}

// ---- look-ahead and consumption -------------------------------------------------------------

// A control word's letters, and the blanks after it, come from the text that holds its
// backslash: TeX reads a macro's body into tokens where it is defined, so an expansion ending in
// "\ss" followed by "x" is the two tokens, not "\ssx".
std::string Parser::take_word(Cursor& c) const {
  std::string name;
  // take leaves c in the frame it read the backslash from, and the test on pos keeps it from
  // stepping down, so this one view holds for the whole loop.
  const std::u32string_view chars = frames[c.frame].chars;
  while (c.pos < chars.size() && is_ascii_letter_char(chars[c.pos])) name.push_back(static_cast<char>(take(c)));
  return name;
}

void Parser::take_word_blanks(Cursor& c) const {
  const std::u32string_view chars = frames[c.frame].chars;
  while (c.pos < chars.size() && (chars[c.pos] == U' ' || chars[c.pos] == U'\t')) take(c);
}

bool Parser::at_control_word(std::string_view name) const {
  Cursor c = cursor();
  if (take(c) != U'\\') return false;
  // Compares the whole word, so "\itemize" does not pass for "item".
  return take_word(c) == name;
}

std::optional<std::string> Parser::peek_control_word() const {
  Cursor c = cursor();
  if (take(c) != U'\\') return std::nullopt;
  std::string name = take_word(c);
  // A control symbol such as "\%" has no letters and counts as no word.
  if (name.empty()) return std::nullopt;
  return name;
}

// Does not check for the backslash: the first character is taken whatever it is, so callers test
// for a control word first. On a control symbol only the backslash goes and the result is empty.
std::string Parser::consume_control_word() {
  Cursor c = cursor();
  if (take(c) == kEnd) return {};
  std::string name = take_word(c);
  if (!name.empty()) take_word_blanks(c);
  commit(c);
  return name;
}

// Finds the name in braces after marker without consuming it. At most limit characters are
// collected, so a long group costs no more than a short one; found is still set when the name was
// cut.
EnvPeek Parser::peek_env_after(std::string_view marker, std::size_t limit) const {
  Cursor c = cursor();
  for (char ch : marker)
    if (take(c) != static_cast<char32_t>(ch)) return {};
  while (at(c) == U' ') take(c);
  if (at(c) != U'{') return {};
  take(c);
  EnvPeek r;
  std::size_t count = 0;
  for (;;) {
    if (at(c) == kEnd) return {};
    const Frame& f = frames[c.frame];
    // Looks the brace up in the index instead of walking to it, which matters because this test
    // runs again for each block.
    auto close = next_close(f, c.pos);
    std::size_t stop = close ? *close : f.chars.size();
    for (std::size_t i = c.pos; i < stop && !r.truncated; ++i) {
      // Cuts only when there is one character too many: with limit 8, "document" fits whole and
      // "documents" is marked truncated.
      if (count == limit) {
        r.truncated = true;
        break;
      }
      brenk_base::utf8::append(r.name, f.chars[i]);
      ++count;
    }
    if (close) {
      r.found = true;
      return r;
    }
    // No brace in this frame: moving to its end makes the next at() step down, so a name may run
    // on from an expansion into the text below it.
    c.pos = f.chars.size();
  }
}

// Reads the marker if it is there, then the name up to the first "}". At the end of input it reads
// nothing and returns an empty name, so callers need not check why their loop ended.
std::string Parser::consume_env_marker(std::string_view marker) {
  if (starts_with_ascii(marker))
    for (std::size_t i = 0; i < marker.size(); ++i) bump();
  while (peek() == U' ') bump();
  std::string name;
  if (peek() == U'{') {
    bump();
    for (;;) {
      char32_t ch = bump();
      if (ch == kEnd || ch == U'}') break;
      brenk_base::utf8::append(name, ch);
    }
  }
  return name;
}

bool Parser::at_end_env(std::string_view name) const {
  // The limit is in characters and size() in bytes, which is never less, so a matching name is not
  // cut.
  return peek_env_after("\\end", name.size()).is(name);
}

void Parser::skip_block_ws() {
  for (;;) {
    char32_t c = peek();
    if (c == kEnd) return;
    if (brenk_base::utf8::is_white_space(c)) {
      bump();
    } else if (c == U'%') {
      while (peek() != U'\n' && peek() != kEnd) bump();
    } else {
      return;
    }
  }
}

// The last resort when nothing else can read the input: drops one unit, which is an environment
// end, a control word with its optional argument, or a single character. It returns false only at
// the end of input, so loops built on it finish.
bool Parser::advance_over_stray() {
  if (peek_env_after("\\end", 0).found) {
    consume_env_marker("\\end");
    return true;
  }
  if (Cursor c = cursor(); take(c) == U'\\' && !take_word(c).empty()) {
    commit(c);
    read_optional_raw();
    return true;
  }
  return bump() != kEnd;
}

// ---- raw arguments --------------------------------------------------------------------------

std::optional<bool> Parser::scan_group(Cursor& c, std::string* out) const {
  // There are three outcomes: nullopt when no group starts here, true when it was closed, false
  // when the input ran out first.
  if (at(c) != U'{') return std::nullopt;
  take(c);
  int level = 1;
  for (;;) {
    char32_t ch = take(c);
    if (ch == kEnd) return false;
    // The backslash and the character after it are copied as a pair, so "\{" and "\}" do not
    // change the level.
    if (ch == U'\\') {
      if (out) out->push_back('\\');
      char32_t next = take(c);
      if (next != kEnd && out) brenk_base::utf8::append(*out, next);
      continue;
    }
    if (ch == U'{') ++level;
    // The outer braces are left out and inner ones kept: "{a{b}c}" gives "a{b}c".
    if (ch == U'}' && --level == 0) return true;
    if (out) brenk_base::utf8::append(*out, ch);
  }
}

std::optional<std::string> Parser::group_raw_at(Cursor& c) const {
  std::string out;
  // Tests whether a group was there, not whether it was closed; an unclosed one yields its text up
  // to the end of input.
  if (!scan_group(c, &out)) return std::nullopt;
  return out;
}

Frame Parser::read_group_frame() {
  skip_blanks();
  Cursor c = cursor();
  if (at(c) != U'{') return Frame{std::u32string()};
  // at() steps out of spent frames: c now names the frame that holds the "{".
  const std::size_t frame = c.frame;
  const std::size_t start = c.pos + 1;
  Cursor end = c;
  const bool closed = *scan_group(end, nullptr);
  // A group that lies in one frame is a view of it; one that runs over the end of a macro's
  // expansion is decoded afresh.
  const Frame& f = frames[frame];
  std::optional<std::size_t> stop;
  // taken_pos is just after the "}". For "{ab}" at position 0, start is 1 and stop is 3, so the
  // view is the two characters between.
  if (closed && end.taken == frame) stop = end.taken_pos - 1;
  // An unclosed group in the bottom frame has nothing below to run into, so the view reaches to
  // the frame's end.
  if (!closed && frame == 0) stop = f.chars.size();
  if (!stop) return Frame{decode(read_group_raw().value_or(std::string()))};
  // Offsets add up, so a view taken from a view still counts from the start of the source.
  Frame view(f.source, f.offset + start, *stop - start);
  commit(end);
  return view;
}

std::optional<std::string> Parser::optional_raw_at(Cursor& c) const {
  if (at(c) != U'[') return std::nullopt;
  take(c);
  int level = 0;
  std::string out;
  for (;;) {
    char32_t ch = take(c);
    if (ch == kEnd) break;
    // A "]" inside braces does not end the argument: "[a{]}b]" gives "a{]}b".
    if (ch == U'{') ++level;
    if (ch == U'}' && level > 0) --level;
    if (ch == U']' && level == 0) break;
    brenk_base::utf8::append(out, ch);
  }
  return out;
}

// Blanks before the group are skipped and stay skipped even when no group follows.
// read_optional_raw skips none, so its "[" must come next.
std::optional<std::string> Parser::read_group_raw() {
  skip_blanks();
  Cursor c = cursor();
  auto r = group_raw_at(c);
  if (r) commit(c);
  return r;
}

std::optional<std::string> Parser::read_optional_raw() {
  Cursor c = cursor();
  auto r = optional_raw_at(c);
  if (r) commit(c);
  return r;
}

void Parser::skip_command_args(std::string_view name) {
  if (peek() == U'*') bump();  // \vspace*{...}: the starred form takes the same arguments
  while (peek() == U'[') read_optional_raw();
  // Optional arguments may stand before each required one. The first missing group ends the loop,
  // so text that follows is not taken for an argument.
  for (int i = support::command_arg_count(name); i > 0; --i) {
    while (peek() == U'[') read_optional_raw();
    if (!read_group_raw()) break;
  }
}

void Parser::skip_adjacent_arguments() {
  for (;;) {
    char32_t c = peek();
    if (c == U'[') {
      if (!read_optional_raw()) return;
    } else if (c == U'{') {
      if (!read_group_raw()) return;
    } else {
      return;
    }
  }
}

std::string Parser::read_environment_source(std::string_view name) {
  // Decoded to characters to match the stream. The terminator is left unread for the caller to
  // consume.
  std::u32string terminator = U"\\end{" + decode(name) + U"}";
  std::string out;
  for (;;) {
    char32_t c = peek();
    if (c == kEnd) break;
    if (c == U'\\' && starts_with(terminator)) break;
    brenk_base::utf8::append(out, bump());
  }
  return out;
}

// ---- blocks ---------------------------------------------------------------------------------

ast::Blocks Parser::parse_blocks_bounded(const BlockStop& stop) {
  ast::Blocks out;
  for (;;) {
    skip_block_ws();
    // The stop tests look at the very next character, so they must come after blanks and comments
    // have been skipped. The marker that stops the loop stays in the stream for the caller.
    if (at_end()) break;
    if (stop.kind != StopKind::ToEnd) {
      if (at_end_env(stop.name)) break;
      if (stop.kind == StopKind::EnvOrItem && at_control_word("item")) break;
    }
    // No value means that no block starts here and the text is read as a paragraph; an empty list
    // means that a construct was read but gave no blocks.
    if (auto blocks = parse_block_construct()) {
      for (auto& b : *blocks) out.push_back(std::move(b));
      continue;
    }
    if (!read_paragraph(out)) break;
  }
  return out;
}

bool Parser::read_paragraph(ast::Blocks& out) {
  const std::uint64_t before = consumed;
  ast::Inlines inlines = parse_inlines(InlineMode::Paragraph);
  support::trim_inlines(inlines);
  if (!inlines.empty()) {
    out.push_back(ast::Para{std::move(inlines)});
    return true;
  }
  // Commands that yield nothing (\vspace{1em}) still make a paragraph's worth of progress; only
  // when nothing could be read is one stray unit dropped.
  if (consumed != before) return true;
  return advance_over_stray();
}

ast::Blocks Parser::parse_blocks(const BlockStop& stop) {
  return guarded<ast::Blocks>([&] { return parse_blocks_bounded(stop); });
}

ast::Blocks Parser::parse_group_blocks() {
  if (peek() != U'{') return {};
  // The group is taken off this stream first, so the sub-parser cannot read past its closing
  // brace.
  Parser sub(*this, read_group_frame(), in_figure);
  return sub.guarded<ast::Blocks>([&] { return sub.parse_blocks_bounded(BlockStop{}); });
}

}  // namespace brenk_readers::latex

namespace brenk_readers::latex {

ast::Document LatexReader::read(std::string_view text,
                                const brenk_core::ReaderOptions& options) const {
  std::string_view preamble;
  std::string_view body = text;
  const DocumentMarkers markers = find_document_markers(text);
  const bool has_preamble = markers.begin != std::string_view::npos;
  if (has_preamble) {
    preamble = text.substr(0, markers.begin);
    // Text after the end marker is dropped; without one the body runs to the end of the text.
    body = text.substr(markers.body, markers.end == std::string_view::npos ? std::string_view::npos
                                                                           : markers.end - markers.body);
  }
  ExpansionBudget budget;
  // The limit on expansion grows with the input but has a floor, so short documents can still use
  // macros freely.
  budget.byte_limit = std::max<std::uint64_t>(
      kMinExpansionBytes, kExpansionBytesPerInputByte * static_cast<std::uint64_t>(text.size()));
  table_fill::FillAllowance fill(text.size());
  Parser p(options.extensions, &budget);
  p.fill = &fill;
  // The highest heading command used in the body becomes level 1. By the sum in parse_heading, an
  // intrinsic level of 1 gives 3 with parts, 2 with chapters and 1 otherwise. It is set before any
  // parsing because sub-parsers copy it.
  p.top_level = support::has_command(body, "part")      ? -1
                : support::has_command(body, "chapter") ? 0
                                                        : 1;
  if (has_preamble) {
    p.set_source(preamble);
    // The blocks are thrown away; the preamble is parsed for its effect on the parser, such as the
    // metadata it captures.
    p.guarded<ast::Blocks>([&] { return p.parse_blocks_bounded(BlockStop{}); });
  }
  p.set_source(body);
  ast::Document doc;
  doc.blocks = p.guarded<ast::Blocks>(
      [&] { return p.parse_blocks_bounded(BlockStop{StopKind::Env, "document"}); });
  doc.meta = std::move(p.meta);
  return doc;
}

}  // namespace brenk_readers::latex
