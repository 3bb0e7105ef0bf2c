// Block starts: every construct that can open at the cursor, tried in a fixed order, with the
// list, definition, fence, raw HTML and raw TeX machinery they need.
#include <algorithm>
#include <array>

#include "readers/commonmark/attr.hpp"
#include "readers/commonmark/block.hpp"
#include "readers/commonmark/html_scan.hpp"
#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/scan.hpp"
#include "readers/commonmark/tables.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::commonmark::block {

using brenk_core::extensions::Extension;
using cursor::Cursor;
using cursor::ListMarker;
using ast::ListNumberDelimiter;
using ast::ListNumberStyle;

namespace opener_detail {

// Empty text counts as blank, so callers can ask about the rest of a line without testing for its
// end.
bool op_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Unlike op_blank this decodes UTF-8 and knows white space beyond ASCII, stepping by the length of
// each decoded character.
bool op_has_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n;
    if (brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, i, &n))) return true;
    i += n;
  }
  return false;
}

// Kept in alphabetical order, as is_math_environment searches it by halves; a name out of place
// could be missed.
constexpr std::array<std::string_view, 10> kMathEnvironments{{
    "align", "alignat", "displaymath", "dmath", "eqnarray", "equation", "flalign", "gather",
    "math", "multline",
}};

bool is_math_environment(std::string_view name) {
  // One star is dropped, so "align*" is found as "align" while "align**" is not.
  if (!name.empty() && name.back() == '*') name.remove_suffix(1);
  return std::binary_search(kMathEnvironments.begin(), kMathEnvironments.end(), name);
}

// A close of a fence of c after fewer than 4 columns, only spaces before the run.
std::optional<std::size_t> op_fence_close(std::string_view s, char c) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i >= 4) return std::nullopt;
  std::size_t start = i;
  while (i < s.size() && s[i] == c) ++i;
  // The length goes back to the caller, which compares it with the opening run: "  ````  " gives 4
  // and can close a fence of 3 or 4.
  if (i - start < 3 || !op_blank(s.substr(i))) return std::nullopt;
  return i - start;
}

// The nesting balance of one element name through a text: final balance and the lowest
// balance reached (opens count up, closes down), the same tokens scan_depth reads.
std::pair<std::int64_t, std::int64_t> op_tag_balance(std::string_view text, std::string_view name) {
  // The lowest point is needed besides the sum: "</div><div>" ends at 0 but dipped to -1, which is
  // enough to close an element opened earlier.
  std::int64_t bal = 0;
  std::int64_t low = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    // An opening tag is skipped as a whole whatever its name, so a "<" inside an attribute value
    // is not read as a tag.
    if (auto tag = html_element::parse_open_tag(text.substr(lt))) {
      if (tag->name == name && !tag->self_closing) ++bal;
      i = lt + tag->end;
      continue;
    }
    auto [found, end] = html_element::close_tag_at(text, lt, name);
    if (found) {
      --bal;
      low = std::min(low, bal);
      i = end;
      continue;
    }
    i = lt + 1;
  }
  return {bal, low};
}

}  // namespace opener_detail

using namespace opener_detail;

// The path runs from the document, node 0, down to the given node, the order in which a line's
// container markers must be taken off.
std::vector<NodeId> Parser::container_path(NodeId node) const {
  std::vector<NodeId> path;
  path.reserve(nodes[node].depth + 1u);  // once, not grown node by node
  for (NodeId n = node;; n = nodes[n].parent) {
    path.push_back(n);
    if (n == 0) break;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// Serves as the key of the look-ahead caches. It holds just what strip_container_path reads from a
// node, its kind and indentation, so two paths of equal shape strip every line alike and can share
// a scan.
std::string Parser::path_shape(const std::vector<NodeId>& path) const {
  std::string shape;
  for (NodeId id : path) {
    const Node& n = nodes[id];
    shape.push_back(static_cast<char>(n.kind));
    std::size_t v = n.kind == Kind::FencedDiv ? n.fence_indent : n.content_indent;
    // The columns are written 7 bits at a time, lowest first, with the high bit set: 200 becomes
    // the bytes C8 81. Zero still writes one byte.
    do {
      shape.push_back(static_cast<char>(0x80 | (v & 0x7F)));
      v >>= 7;
    } while (v);
  }
  return shape;
}

// Takes off a line what the containers on the path require, root first, and returns false once the
// line falls outside one of them. The cursor may have moved by then, so callers pass one made for
// that line. Lazy continuation of a paragraph does not count as staying inside.
bool Parser::strip_container_path(const std::vector<NodeId>& path, Cursor& cur) const {
  for (NodeId id : path) {
    const Node& n = nodes[id];
    switch (n.kind) {
      // These put nothing in front of the lines they hold.
      case Kind::Document: case Kind::List: case Kind::DefinitionList: case Kind::DefinitionItem:
      case Kind::HtmlElement:
        break;
      case Kind::BlockQuote: {
        if (cur.measure_indent() > 3) return false;
        cur.skip_blanks();
        if (cur.peek() != '>') return false;
        cur.advance();
        if (cur.peek() == ' ' || cur.peek() == '\t') cur.advance();
        break;
      }
      case Kind::ListItem: case Kind::Definition:
        // A blank line stays in the item however little it is indented; any other line must reach
        // the content column.
        if (cur.rest_blank()) break;
        if (cur.measure_indent() < n.content_indent) return false;
        cur.consume_columns(n.content_indent);
        break;
      case Kind::NoteDefinition:
        if (cur.rest_blank()) break;
        if (cur.measure_indent() < 4) return false;
        cur.consume_columns(4);
        break;
      // A div does not demand its indentation from later lines, so this step cannot reject one.
      case Kind::FencedDiv:
        cur.consume_columns(n.fence_indent);
        break;
      default:
        return false;
    }
  }
  return true;
}

// Outside markdown mode every fence is taken. In markdown mode the character's own extension must
// be on, and without an attribute extension the info string must be a single word free of braces:
// "```cpp" passes, "``` a b" does not.
bool Parser::fence_opener_accepted(const Fence& fence) const {
  if (!markdown_) return true;
  if (fence.fence_char == '`' && !has(Extension::backtick_code_blocks)) return false;
  if (fence.fence_char == '~' && !has(Extension::fenced_code_blocks)) return false;
  if (has(Extension::raw_attribute) || has(Extension::fenced_code_attributes) ||
      has(Extension::attributes))
    return true;
  std::string_view info = postprocess::trim_ws(fence.info);
  return !op_has_white_space(info) && info.find_first_of("{}") == std::string_view::npos;
}

// Outside markdown mode an unclosed fence runs to the end of its container, so no look-ahead is
// needed. In markdown mode a fence opens only if a closing run at least as long follows inside the
// same container.
bool Parser::fence_reaches_close(NodeId container, std::size_t fence_length, char fence_char,
                                 Lines following, bool top_level, std::size_t line_index) {
  if (!markdown_) return true;
  if (top_level) {
    // Under containers that take every line as it is (the document, HTML elements, lists and
    // definition lists), the lines read are the body's own: the closing fences noted for the
    // whole body answer.
    bool as_is = true;
    for (NodeId n = container; n != 0 && as_is; n = nodes[n].parent) {
      const Kind k = nodes[n].kind;
      as_is = k == Kind::HtmlElement || k == Kind::List || k == Kind::DefinitionList || k == Kind::DefinitionItem;
    }
    if (as_is) {
      const CloseStaircase& s = fence_char == '`' ? fence_candidates_.backticks : fence_candidates_.tildes;
      return s.any_after(line_index, fence_length);
    }
  }
  std::vector<NodeId> path = container_path(container);
  // These lines are not addressed by body line number, so the caches below cannot serve and the
  // lines are read directly.
  if (!top_level) {
    for (std::string_view line : following) {
      Cursor c(line);
      if (!strip_container_path(path, c)) return false;
      auto run = op_fence_close(c.remaining(), fence_char);
      if (run && *run >= fence_length) return true;
    }
    return false;
  }
  // The following lines of a container shape are looked at once, however many openers ask.
  ContainerFenceScan& scan = fence_scans_[{path_shape(path), fence_char}];
  // The scan broke at or before the opener's own line, so it describes an earlier container of the
  // same shape. A break further down still holds for this opener and is kept.
  if (scan.broken && scan.next_line <= line_index + 1) scan = ContainerFenceScan{};
  if (scan.closes.any_after(line_index, fence_length)) return true;
  // Lines up to the opener itself cannot close it. Moving the start forward also means the scan
  // never goes back.
  if (scan.next_line <= line_index) scan.next_line = line_index + 1;
  while (!scan.broken && scan.next_line < body_lines_.size()) {
    std::size_t k = scan.next_line++;
    Cursor c(body_lines_[k]);
    if (!strip_container_path(path, c)) {
      scan.broken = true;
      break;
    }
    if (auto run = op_fence_close(c.remaining(), fence_char)) {
      scan.closes.add(k, *run);
      if (*run >= fence_length) return true;
    }
  }
  return false;
}

// Tells whether an element with depth levels still open after line line_index is closed by a later
// line of the same container.
bool Parser::raw_html_span_closes(NodeId container, std::size_t depth, const std::string& tag,
                                  Lines following, bool top_level, std::size_t line_index) {
  std::vector<NodeId> path = container_path(container);
  // Read line by line, with the depth left by one line carried into the next.
  if (!top_level) {
    for (std::string_view line : following) {
      Cursor c(line);
      if (!strip_container_path(path, c)) return false;
      auto s = html_element::scan_depth(c.remaining(), tag, depth);
      if (s.closed) return true;
      depth = s.depth;
    }
    return false;
  }
  // The balance of every following line inside the container is computed once; a span opened
  // at depth d closes where the running balance first reaches -d.
  auto [it, fresh] = html_scans_.try_emplace({path_shape(path), tag});
  ContainerHtmlScan& scan = it->second;
  // The scan covers low.size() lines from first_line on. An opener whose next line lies beyond
  // them belongs to a later container of this shape.
  if (!fresh && line_index + 1 >= scan.first_line + scan.low.size()) {
    scan = ContainerHtmlScan{};  // past the lines known for this shape: start again from here
    fresh = true;
  }
  if (fresh) {
    // before[k] is the balance ahead of a line and low[k] the lowest balance reached within it,
    // both counted from first_line. The lines stop at the first one outside the container.
    scan.first_line = line_index + 1;
    std::int64_t bal = 0;
    for (std::size_t k = scan.first_line; k < body_lines_.size(); ++k) {
      Cursor c(body_lines_[k]);
      if (!strip_container_path(path, c)) break;
      auto [net, low] = op_tag_balance(c.remaining(), tag);
      scan.before.push_back(bal);
      scan.low.push_back(bal + low);
      bal += net;
    }
    // Running from the end, this turns low[k] into the lowest balance from line k to the end of
    // the container, so one lookup answers for all following lines.
    for (std::size_t k = scan.low.size(); k-- > 1;) scan.low[k - 1] = std::min(scan.low[k - 1], scan.low[k]);
  }
  // The stored balances start after this opener's next line and say nothing about the lines
  // between, so the direct reading is used.
  if (line_index + 1 < scan.first_line) {
    return raw_html_span_closes(container, depth, tag, following, false, line_index);
  }
  std::size_t idx = line_index + 1 - scan.first_line;
  if (idx >= scan.low.size()) return false;
  // Subtracting before[idx] makes the balance relative to the opener. After depth 1, the lines
  // "<div>", "</div>", "</div>" have before 0, 1, 0 and low -1 throughout: -1 - 0 <= -1, so the
  // element closes.
  return scan.low[idx] - scan.before[idx] <= -static_cast<std::int64_t>(depth);
}

// The first end bytes of text become a closed leaf, and whatever follows on the line is processed
// as a fragment of its own. The leaf's id is returned even if that fragment opened further blocks.
NodeId Parser::emit_raw_html_leaf(NodeId container, std::string_view text, std::size_t end) {
  Node n;
  n.kind = Kind::RawHtml;
  n.set_text(std::string(text.substr(0, end)));
  n.open = false;
  NodeId id = append_child(place(container, Kind::RawHtml), std::move(n));
  std::string_view after = text.substr(end);
  if (!op_blank(after)) process_fragment(after);
  return id;
}

namespace opener_detail {

// "\keyword{name}" at text[bs] == '\\', with the first "}" at or after a position found
// through a cache that only moves forward, so a run of unclosed names stays linear.
std::optional<std::string_view> op_env_name_at(std::string_view text, std::size_t bs,
                                               std::string_view keyword, std::size_t& next_brace) {
  // The position next_brace is shared by successive calls on one text, and bs must not go
  // backwards between them. In "\begin{foo}" the brace is at 6 and the close at 10, which gives
  // the 3 bytes from 7.
  std::size_t i = bs + 1;
  if (text.substr(i, keyword.size()) != keyword) return std::nullopt;
  i += keyword.size();
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  // A new search is made only when the known brace lies behind this name. Once npos is stored no
  // "}" is left in the text, and later calls give up at once.
  if (next_brace != std::string_view::npos && next_brace <= i) next_brace = text.find('}', i + 1);
  if (next_brace == std::string_view::npos) return std::nullopt;
  return text.substr(i + 1, next_brace - i - 1);
}

}  // namespace opener_detail

// Takes one line of an open environment, the opening line included, so the first "\begin" raises
// tag_depth to 1. Only environments of the same name are counted; others nested inside pass as
// text.
void Parser::feed_raw_tex(NodeId id, std::string_view text) {
  const std::string env = nodes[id].ex().tag;
  std::size_t next_brace = 0;  // 0 forces the first search
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t bs = text.find('\\', i);
    if (bs == std::string_view::npos) break;
    // An escaped backslash is stepped over as a pair, so the second one cannot be taken for the
    // start of "\begin" or "\end".
    if (bs + 1 < text.size() && text[bs + 1] == '\\') {
      i = bs + 2;
      continue;
    }
    auto begin = op_env_name_at(text, bs, "begin", next_brace);
    if (begin && *begin == env) {
      ++nodes[id].tag_depth;
      i = bs + 1;
      continue;
    }
    auto end = op_env_name_at(text, bs, "end", next_brace);
    if (end && *end == env) {
      std::size_t close = text.find('}', bs);
      std::size_t cand = close == std::string_view::npos ? text.size() : close + 1;
      // At depth 1 this "\end" closes the block itself: the text up to its brace is kept, the node
      // is closed before the rest is processed, and that rest becomes a fragment of its own. At
      // depth 2 or more it merely closes an inner environment.
      if (nodes[id].tag_depth < 2) {
        nodes[id].text_own().append(text.substr(0, cand));
        nodes[id].tag_depth = 0;
        nodes[id].open = false;
        std::string_view after = text.substr(cand);
        if (!op_blank(after)) process_fragment(after);
        return;
      }
      --nodes[id].tag_depth;
      i = cand;
      continue;
    }
    i = bs + 1;
  }
  // The outermost end was not on this line, so the line is kept whole and the node stays open for
  // the next.
  nodes[id].text_own().append(text);
  nodes[id].text_own().push_back('\n');
}

namespace opener_detail {

// ASCII white space other than space and tab, and the lead bytes that white space read by
// postprocess::trim_ws can begin with (C0, E0 and F0 only in malformed UTF-8): a table's dash
// line may begin with any of them.
constexpr bool op_other_space_lead(unsigned char c) {
  return c == '\v' || c == '\f' || c == '\r' || c == 0xC0 || c == 0xC2 || c == 0xE0 ||
         c == 0xE1 || c == 0xE2 || c == 0xE3 || c == 0xF0;
}

// The bytes a block can start with after the indentation, or that need the full look.
constexpr std::array<bool, 256> make_opener_bytes() {
  // Every first byte that try_open tests for must be in this table. A byte left out makes
  // may_open_at answer no, and its block would silently stop opening.
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\\>[:#`~<-*_+|(@ \t"))
    t[c] = true;
  for (unsigned char c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 0; c < 256; ++c)
    if (op_other_space_lead(static_cast<unsigned char>(c))) t[static_cast<std::size_t>(c)] = true;
  t[0] = true;
  return t;
}
constexpr std::array<bool, 256> kOpenerBytes = make_opener_bytes();

bool op_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool op_roman(char c) {
  // Setting bit 0x20 folds capitals onto small letters, so one set of cases serves both.
  switch (c | 0x20) {
    case 'i': case 'v': case 'x': case 'l': case 'c': case 'd': case 'm':
      return true;
    default:
      return false;
  }
}

// Four of the opener bytes open nothing in most company, and text often starts with them: a
// fence wants three backticks; a list item a blank (or the end) right after its "*"; a break
// nothing but its marker and blanks, so a run of "*" or "_" followed by anything else is none;
// a note "[^". For every other opener byte the full look decides.
bool opens_in_company(std::string_view line, std::size_t pos) {
  // The position must lie inside the line. "**bold**" is turned down, while "* item", "***" and "*
  // * *" go on to the full look.
  const char c = line[pos];
  switch (c) {
    case '`': {
      std::size_t j = pos;
      while (j < line.size() && line[j] == '`') ++j;
      return j - pos >= 3;
    }
    case '*': case '_': {
      std::size_t j = pos + 1;
      while (j < line.size() && line[j] == c) ++j;
      return j == line.size() || line[j] == ' ' || line[j] == '\t';
    }
    case '[':
      return pos + 1 == line.size() || line[pos + 1] == '^';
    default:
      return true;
  }
}

}  // namespace opener_detail

// A false answer is final, since try_open then returns without trying anything; a true one only
// means that the full look is worthwhile.
bool Parser::may_open_at(const Cursor& cur) const {
  if (cur.pos >= cur.line.size()) return true;
  const std::string_view line = cur.line;
  const unsigned char c = static_cast<unsigned char>(line[cur.pos]);
  if (kOpenerBytes[c]) return opens_in_company(line, cur.pos);
  // Letters matter under lists_without_preceding_blankline as well, because the end of try_open
  // looks for fancy markers even when fancy_lists is off.
  if (!op_letter(static_cast<char>(c))) return false;
  // Letters only start enumerators: a run of letters, then "." or ")". A run of more than one
  // letter is a Roman numeral.
  if (!has(Extension::fancy_lists) && !has(Extension::lists_without_preceding_blankline)) return false;
  // So "a)", "iv." and "xiv)" pass, while "ab." stops at its second letter and "mild" fails for
  // want of the closing mark.
  std::size_t i = cur.pos + 1;
  for (bool roman = op_roman(static_cast<char>(c)); i < line.size() && op_letter(line[i]); ++i) {
    roman = roman && op_roman(line[i]);
    if (!roman) return false;
  }
  return i < line.size() && (line[i] == '.' || line[i] == ')');
}

// Tries to open one block at the cursor and returns its node, or nullopt when the line goes on as
// text. The order of the attempts settles lines that fit several blocks. With nullopt the cursor
// has at most skipped blanks, but a refused fence may have been left in pending_fence_. The last
// three parameters serve the look-ahead for closing fences and tags.
std::optional<NodeId> Parser::try_open(Cursor& cur, NodeId container, Lines following,
                                       bool top_level, std::size_t line_index) {
  const std::size_t indent = cur.measure_indent();
  if (indent < 4) {
    cur.skip_blanks();
    if (!may_open_at(cur)) return std::nullopt;
  }
  // The paragraph may lie several levels below container, in which case this line could still
  // continue it.
  const NodeId deepest = deepest_open(container);
  const bool in_paragraph = nodes[deepest].kind == Kind::Paragraph;
  // Each flag holds back blocks that may not interrupt a paragraph, and all stay false outside
  // markdown mode. P stops notes, divs and thematic breaks, L lists, Q block quotes and H
  // headings.
  bool P = false, L = false, Q = false, H = false;
  if (markdown_) {
    Kind ck = nodes[container].kind;
    P = in_paragraph;
    // L looks at a paragraph directly in the container, and not inside list items, notes or
    // definitions, where a list may follow text without a blank line.
    L = has_open_last_child(container, Kind::Paragraph) &&
        !has(Extension::lists_without_preceding_blankline) && ck != Kind::ListItem &&
        ck != Kind::NoteDefinition && ck != Kind::Definition;
    Q = P && has(Extension::blank_before_blockquote);
    H = P && has(Extension::blank_before_header);
  }

  // Indented code.
  if (indent >= 4) {
    // An indented line under a paragraph continues it and cannot start code.
    if (in_paragraph) return std::nullopt;
    cur.consume_columns(4);
    Node n;
    n.kind = Kind::IndentedCode;
    const std::string_view first = cur.remaining();
    const char* end = first.data() + first.size();
    std::size_t room = first.size() + 1;
    // The byte at end lies just past the view, so stable_at must vouch for it before it is read.
    // The room asked for is a reservation and does not affect the text stored.
    if (stable_at(first.data()) && stable_at(end) && *end == '\n')
      room = std::max(room, room_ahead(n, first));
    std::string text;
    text.reserve(room);
    text.append(first);
    text.push_back('\n');
    n.set_text(std::move(text));
    cur.pos = cur.line.size();
    return append_child(place(container, Kind::IndentedCode), std::move(n));
  }
  cur.skip_blanks();
  auto consume_rest = [&] { cur.to_end(); };
  // Each block start below is tried only when the first byte can begin it.
  const char c0 = cur.peek();

  // Raw TeX environments.
  if (c0 == '\\' && has(Extension::raw_tex)) {
    std::string_view text = cur.remaining();
    auto name = postprocess::raw_tex_env_name(text, "begin");
    // Math environments are left in the text and do not become raw blocks.
    if (name && !is_math_environment(*name)) {
      consume_rest();
      Node n;
      n.kind = Kind::RawTex;
      // The tag has to be set before feed_raw_tex runs, as that is the name it looks for. The call
      // gets the whole opening line and may already close the block on it.
      n.ex().tag = *name;
      NodeId id = append_child(place(container, Kind::RawTex), std::move(n));
      feed_raw_tex(id, text);
      return id;
    }
  }

  // Block quotes.
  if (!Q && cur.peek() == '>') {
    // One blank after the marker belongs to the marker; further ones are left as indentation of
    // the content.
    cur.advance();
    if (cur.peek() == ' ' || cur.peek() == '\t') cur.advance();
    return append_child(place(container, Kind::BlockQuote), Kind::BlockQuote);
  }

  // Note definitions.
  if (c0 == '[' && has(Extension::footnotes)) {
    bool allowed = true;
    if (markdown_ && P) {
      // Under an open paragraph a note may start only if that paragraph is itself inside a note
      // below container. This lets notes follow one another without blank lines but not interrupt
      // ordinary text.
      allowed = false;
      for (NodeId n = deepest; n != container && n != 0; n = nodes[n].parent)
        if (nodes[n].kind == Kind::NoteDefinition) allowed = true;
    }
    std::string_view text = cur.remaining();
    if (allowed && text.size() >= 2 && text[0] == '[' && text[1] == '^') {
      std::size_t close = text.find(']', 2);
      // The label must not be empty or hold a "[", and a ":" must follow. For "[^1]: x" close is
      // 3, and the 5 bytes of "[^1]:" are passed over below.
      if (close != std::string_view::npos && close > 2 && close + 1 < text.size() &&
          text[close + 1] == ':' && text.substr(2, close - 2).find('[') == std::string_view::npos) {
        std::string label = scan::normalize_label(text.substr(2, close - 2));
        for (std::size_t k = 0; k < close + 2; ++k) cur.advance();
        Node n;
        n.kind = Kind::NoteDefinition;
        note_definitions_ = true;
        n.ex().label = std::move(label);
        return append_child(place(container, Kind::NoteDefinition), std::move(n));
      }
    }
  }

  // Fenced divs.
  if (c0 == ':' && has(Extension::fenced_divs) && !(markdown_ && P)) {
    std::string_view text = cur.remaining();
    std::size_t colons = 0;
    while (colons < text.size() && text[colons] == ':') ++colons;
    // A run of colons with nothing after it opens no div.
    std::string_view rest = colons >= 3 ? postprocess::trim_ws(text.substr(colons)) : std::string_view();
    if (colons >= 3 && !rest.empty()) {
      std::optional<ast::Attr> attr;
      // Braces count only when they parse to a non-empty set of attributes and nothing follows
      // them.
      if (rest[0] == '{') {
        auto parsed = attr::parse_attributes_bytes_with(rest, 0, false);
        if (parsed && !parsed->first.empty() && postprocess::trim_ws(rest.substr(parsed->second)).empty())
          attr = std::move(parsed->first);
      }
      // A single bare word becomes the class, as in "::: warning". Several words open nothing.
      if (!attr && !op_has_white_space(rest)) {
        ast::Attr a;
        a.classes.emplace_back(rest);
        attr = std::move(a);
      }
      if (attr) {
        consume_rest();
        Node n;
        n.kind = Kind::FencedDiv;
        n.ex().attr() = std::move(*attr);
        n.fence_length = colons;
        // This is the indentation that strip_container_path later takes off the lines inside the
        // div.
        n.fence_indent = indent;
        return append_child(place(container, Kind::FencedDiv), std::move(n));
      }
    }
  }

  // ATX headings.
  if (!H && cur.peek() == '#' && !(markdown_ && indent > 0)) {
    std::string_view text = cur.remaining();
    std::size_t n = 0;
    while (n < text.size() && text[n] == '#') ++n;
    // The limit of six applies outside markdown mode. A blank or the line's end must follow the
    // run, except in markdown mode without space_in_atx_header, where "#a" is a heading too.
    bool ok = markdown_ || n <= 6;
    bool after_ok = n >= text.size() || text[n] == ' ' || text[n] == '\t' ||
                    (markdown_ && !has(Extension::space_in_atx_header));
    if (ok && after_ok) {
      std::string_view body = n < text.size() && (text[n] == ' ' || text[n] == '\t')
                                  ? text.substr(n + 1) : text.substr(n);
      auto strip = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
      };
      body = strip(body);
      std::size_t k = body.size();
      while (k > 0 && body[k - 1] == '#') --k;
      // A closing run goes away when a blank precedes it or nothing else is left: "# a ##" gives
      // "a", "# a#" keeps "a#", and "## ##" is an empty heading. Without space_in_atx_header in
      // markdown mode the blank is not needed.
      if (k < body.size()) {
        bool remove = (markdown_ && !has(Extension::space_in_atx_header)) || k == 0 ||
                      body[k - 1] == ' ' || body[k - 1] == '\t';
        if (remove) body = strip(body.substr(0, k));
      }
      consume_rest();
      Node h;
      h.kind = Kind::Heading;
      h.level = static_cast<std::int64_t>(n);
      // The block copies the text once: a view of the input serves until then.
      if (stable_at(body.data()) && stable_at(body.data() + body.size())) {
        h.spanned = true;
        h.span = body.data();
        h.span_size = body.size();
      } else {
        h.set_text(std::string(body));
      }
      // A heading is one line long, so it is closed from the start.
      h.open = false;
      return append_child(place(container, Kind::Heading), std::move(h));
    }
  }

  // Fenced code.
  if (cur.peek() == '`' || cur.peek() == '~') {
    char fc = cur.peek();
    std::string_view text = cur.remaining();
    std::size_t run = 0;
    while (run < text.size() && text[run] == fc) ++run;
    std::string_view rest = text.substr(run);
    // An info string after backticks may not contain a backtick, so "```a```" remains available as
    // inline code. Tildes have no such limit.
    if (run >= 3 && !(fc == '`' && rest.find('`') != std::string_view::npos)) {
      Fence fence;
      fence.info = scan::unescape_string(postprocess::trim_ws(rest));
      fence.fence_length = run;
      fence.indent = indent;
      fence.fence_char = fc;
      bool blocked = markdown_ && fc == '~' && in_paragraph;
      // The look-ahead stands last because it may read many lines; the cheap refusals come before
      // it.
      if (!blocked && fence_opener_accepted(fence) &&
          fence_reaches_close(container, run, fc, following, top_level, line_index)) {
        consume_rest();
        Node n;
        n.kind = Kind::FencedCode;
        n.ex().info = std::move(fence.info);
        n.fence_length = run;
        n.fence_indent = indent;
        n.fence_char = fc;
        return append_child(place(container, Kind::FencedCode), std::move(n));
      }
      // Reached when the fence was refused, so its info is still intact: it is moved out only on
      // the path that returns.
      if (markdown_) pending_fence_ = std::move(fence);
    }
  }

  // HTML elements holding Markdown.
  bool element_blocks = has(Extension::native_divs) || has(Extension::markdown_in_html_blocks);
  if (c0 == '<' && element_blocks) {
    std::string_view text = cur.remaining();
    if (auto tag = html_element::parse_open_tag(text)) {
      bool div = tag->name == "div";
      // With native_divs alone just "div" qualifies; markdown_in_html_blocks admits every element
      // name.
      if (div || has(Extension::markdown_in_html_blocks)) {
        bool native = div && has(Extension::native_divs);
        // In effect this asks for markdown_in_html_blocks, since other names got here only through
        // it. The paragraph before the element is then marked plain.
        if (!(div && !has(Extension::markdown_in_html_blocks))) {
          NodeId d = deepest_open(container);
          if (nodes[d].kind == Kind::Paragraph) nodes[d].plain = true;
        }
        Node n;
        n.kind = Kind::HtmlElement;
        html_elements_ = true;
        n.ex().tag = tag->name;
        n.ex().attr() = std::move(tag->attributes);
        // The tag is also kept as written, its indentation restored as spaces, alongside the
        // parsed attributes.
        n.ex().html().open_text = std::string(indent, ' ');
        n.ex().html().open_text.append(text.substr(0, tag->end));
        n.native = native;
        consume_rest();
        NodeId id = append_child(place(container, Kind::HtmlElement), std::move(n));
        // The rest of the line is processed only after the element has been appended, so it finds
        // the element in the tree.
        std::string_view after = text.substr(tag->end);
        if (!op_blank(after)) process_fragment(after);
        return id;
      }
    }
  }

  // Raw HTML elements of markdown mode.
  if (c0 == '<' && markdown_ && !element_blocks &&
      (has(Extension::markdown_attribute) || !in_paragraph) &&
      (has(Extension::markdown_attribute) || indent == 0)) {
    std::string_view text = cur.remaining();
    // There are three outcomes: the raw piece ends on this line at end, it spans to a later line,
    // or no tag was found and both stay unset.
    std::optional<std::size_t> end;
    bool spanning = false;
    std::size_t span_depth = 0;
    std::string span_tag;
    if (auto tag = html_element::parse_open_tag(text)) {
      if (tag->self_closing) {
        end = tag->end;
      } else {
        // Each tag of a line of many would otherwise scan the rest of the line again.
        auto s = depth_indexes_.scan(text.substr(tag->end), tag->name, 1);
        if (s.closed) {
          end = tag->end + s.end;
        } else if (raw_html_span_closes(container, s.depth, tag->name, following, top_level, line_index)) {
          spanning = true;
          span_depth = s.depth;
          span_tag = tag->name;
        } else {
          // No close exists inside the container, so the tag alone becomes raw and the text after
          // it is read as Markdown.
          end = tag->end;
        }
      }
    } else {
      auto [found, close_end] = html_element::parse_close_tag(text);
      if (found) end = close_end;
    }
    if (end || spanning) {
      // Done only now that a raw block is certain, so a "<" that turns out to be no tag leaves the
      // paragraph open.
      NodeId d = deepest_open(container);
      if (nodes[d].kind == Kind::Paragraph) {
        nodes[d].open = false;
        nodes[d].plain = true;
      }
      consume_rest();
      if (spanning) {
        Node n;
        n.kind = Kind::RawHtml;
        n.ex().tag = std::move(span_tag);
        // The node stays open and carries the tag name and the depth reached at the end of this
        // line, from which the following lines go on counting.
        n.tag_depth = span_depth;
        n.set_text(std::string(text));
        n.text_own().push_back('\n');
        return append_child(place(container, Kind::RawHtml), std::move(n));
      }
      return emit_raw_html_leaf(container, text, *end);
    }
  }

  // HTML blocks.
  if (c0 == '<') {
    std::string_view text = cur.remaining();
    // The second argument tells whether the line is free of an open paragraph, because some HTML
    // block kinds may not interrupt one.
    if (auto kind = html_block::classify(text, !in_paragraph)) {
      if (!markdown_ || element_blocks || *kind <= 5) {
        Node n;
        n.kind = Kind::HtmlBlock;
        n.html_kind = *kind;
        const char* end = text.data() + text.size();
        // The view takes in the LF after the line, hence the + 1, and so matches the copied form,
        // which ends in LF too. Indented lines are copied because their spaces have to be put
        // back.
        if (indent == 0 && stable_at(text.data()) && stable_at(end) && *end == '\n') {
          // Kept as a view while the lines that follow go on in the input (see append_line).
          n.spanned = true;
          n.span = text.data();
          n.span_size = text.size() + 1;
        } else {
          n.set_text(std::string(indent, ' '));
          n.text_own().append(text);
          n.text_own().push_back('\n');
        }
        // A block whose end condition is met on its first line is closed at once.
        n.open = !html_block::closes(*kind, text);
        consume_rest();
        return append_child(place(container, Kind::HtmlBlock), std::move(n));
      }
    }
  }

  // Simple and multiline tables.
  const bool maybe_dash = c0 == '-' || op_other_space_lead(static_cast<unsigned char>(c0));
  if (maybe_dash && (has(Extension::simple_tables) || has(Extension::multiline_tables)) && !in_paragraph &&
      texttable::opens_dash_table(cur.remaining())) {
    Node n;
    n.kind = Kind::TextTable;
    // This dash line is both the first and the last line so far. The indentation goes back in as
    // spaces to keep the dashes in their columns.
    n.first_line_dash = n.last_line_dash = true;
    std::string text(indent, ' ');
    text.append(cur.remaining());
    text.push_back('\n');
    start_table_lines(n, std::move(text));
    consume_rest();
    return append_child(place(container, Kind::TextTable), std::move(n));
  }

  // Thematic breaks.
  if ((c0 == '*' || c0 == '-' || c0 == '_') && !(markdown_ && P) && cur.thematic_break()) {
    // Tried before list markers, so "* * *" is a break and not a list item, and after dash tables,
    // which can begin with the same dashes.
    consume_rest();
    Node n;
    n.kind = Kind::ThematicBreak;
    n.open = false;
    return append_child(place(container, Kind::ThematicBreak), std::move(n));
  }

  // Line blocks.
  if (c0 == '|' && has(Extension::line_blocks) && indent == 0 && !in_paragraph) {
    std::string_view text = cur.remaining();
    // The blank after the bar is required, which leaves a pipe table row such as "|a|b|" alone.
    if (text.starts_with("| ") || text == "|") {
      Node n;
      n.kind = Kind::LineBlock;
      n.set_text(std::string(text));
      n.text_own().push_back('\n');
      consume_rest();
      return append_child(place(container, Kind::LineBlock), std::move(n));
    }
  }

  // A definition marker is a ':' or '~': other lines go on without a call.
  if ((cur.peek() == ':' || cur.peek() == '~') && has(Extension::definition_lists)) {
    if (auto id = open_definition(container, indent, cur)) return id;
  }
  if (!L) {
    if (auto id = list_marker(container, indent, cur)) return id;
  }

  // A marker that opened nothing still ends the paragraph before it.
  if (has(Extension::lists_without_preceding_blankline) && in_paragraph) {
    // The markers are read here with fancy forms allowed and whatever definition_lists and
    // example_lists say, since the point is that nothing opened.
    bool def = cur.definition_marker_at() != cursor::DefinitionMarker::None;
    auto ex = cur.list_marker_at(true, true, false);
    bool example = ex && ex->style == ListNumberStyle::Example;
    auto lm = cur.list_marker_at(true, false, false);
    bool fire;
    if (lm) {
      bool decimal_paren = lm->style == ListNumberStyle::Decimal && lm->delimiter == ListNumberDelimiter::OneParen;
      // A definition or example marker ends the paragraph in any case. Another list marker does so
      // if it has content and is not a number with one parenthesis, so "2) x" stays in the
      // paragraph.
      fire = def || example || (!lm->empty && !decimal_paren);
    } else {
      fire = example || def;
    }
    if (fire) {
      if (has_open_last_child(container, Kind::Paragraph)) nodes[last_child(container)].open = false;
      // The new paragraph is empty and the cursor still stands at the marker, so the line's text
      // remains to be read.
      Node p;
      p.kind = Kind::Paragraph;
      p.first_indent = static_cast<std::uint32_t>(indent);
      return append_child(place(container, Kind::Paragraph), std::move(p));
    }
  }
  return std::nullopt;
}

namespace {

// Bullets must use the same character, so "*" after "-" begins a new list. A hash marker continues
// an ordered list of whatever style and delimiter; others must match the delimiter and carry on
// the style.
bool list_fits(const Node& list, const ListMarker& m) {
  if (list.bullet && m.bullet) return list.marker == m.marker;
  if (list.bullet || m.bullet) return false;
  if (m.hash) return true;
  return list.delimiter == m.delimiter && postprocess::continues_ordered(list.style, m);
}

}  // namespace

std::optional<NodeId> Parser::list_marker(NodeId container, std::size_t indent, Cursor& cur) {
  bool fancy = has(Extension::fancy_lists);
  auto m = cur.list_marker_at(fancy, has(Extension::example_lists), markdown_ && !fancy);
  if (!m) return std::nullopt;
  // Plain markdown mode knows ordered markers with a period, or with the default delimiter,
  // besides bullets and examples.
  if (markdown_ && !fancy && !m->bullet && m->style != ListNumberStyle::Example &&
      m->delimiter != ListNumberDelimiter::DefaultDelim && m->delimiter != ListNumberDelimiter::Period)
    return std::nullopt;
  if (has_open_last_child(container, Kind::Paragraph) && nodes[container].kind != Kind::List) {
    // Under an open paragraph an empty marker is text. Outside markdown mode a numbered list must
    // also start at 1 there, so a line that happens to begin with "14." does not break the
    // paragraph.
    if (m->empty) return std::nullopt;
    if (!m->bullet && !markdown_ && !(m->style == ListNumberStyle::Decimal && m->start == 1))
      return std::nullopt;
  }
  for (std::size_t k = 0; k < m->width; ++k) cur.advance();
  std::size_t content_indent;
  if (!m->empty) {
    // Up to four columns after the marker belong to it. With more, one is taken and the rest is
    // left to make indented code: "- a" has its content at column 2, and so has "-" followed by
    // six spaces, which leaves five.
    std::size_t w = cur.measure_indent();
    std::size_t step = w < 5 ? w : 1;
    cur.consume_columns(step);
    content_indent = indent + m->width + step;
  } else {
    content_indent = indent + m->width + 1;
  }

  std::optional<NodeId> list;
  std::optional<NodeId> candidate;
  if (nodes[container].kind == Kind::List) candidate = container;
  else if (has_open_last_child(container, Kind::List)) candidate = last_child(container);
  // A list that does not fit is closed here, so that the new one is added beside it and not
  // inside.
  if (candidate) {
    if (list_fits(nodes[*candidate], *m)) list = candidate;
    else close_node(*candidate);
  }
  if (!list) {
    NodeId at = container;
    // Climbs out of nodes that cannot hold a list, closing each on the way. The document, node 0,
    // ends the climb.
    while (!is_block_container(nodes[at].kind) && at != 0) {
      close_node(at);
      at = nodes[at].parent;
    }
    if (has_open_last_child(at, Kind::List)) {
      NodeId l = last_child(at);
      if (list_fits(nodes[l], *m)) list = l;
      else close_node(l);
    }
    if (!list) {
      // A lone "i" or "I" right after a list of letters is the letter after "h": after any
      // other list it is the roman one, as it is with no list before it.
      const bool roman = m->style == ListNumberStyle::LowerRoman || m->style == ListNumberStyle::UpperRoman;
      const ListNumberStyle letters =
          m->style == ListNumberStyle::LowerRoman ? ListNumberStyle::LowerAlpha : ListNumberStyle::UpperAlpha;
      // The earlier list may be closed already; what counts is that it is the last block, is
      // ordered and has letters of the same case.
      bool after_letters = roman && !nodes[at].children.empty() && nodes[last_child(at)].kind == Kind::List &&
                           !nodes[last_child(at)].bullet && nodes[last_child(at)].style == letters;
      Node n;
      n.kind = Kind::List;
      n.start = m->start;
      n.marker = m->marker;
      n.style = m->style;
      if (m->style == ListNumberStyle::Example) example_lists_ = true;
      n.delimiter = m->delimiter;
      n.bullet = m->bullet;
      // Just a single "i" reads as roman 1. It becomes letter 9 of the alphabet, while "ii", which
      // starts at 2, stays roman.
      if (after_letters && m->start == 1) {
        n.start = 9;
        n.style = letters;
      }
      list = append_child(at, std::move(n));
    }
  }
  NodeId item = append_child(*list, Kind::ListItem);
  if (m->label) nodes[item].ex().label = m->label;
  // Later lines must be indented this far to stay in the item, as strip_container_path checks.
  nodes[item].content_indent = content_indent;
  return item;
}

// Opens a definition at ":" or "~". The term is the paragraph just before it, which is turned into
// a definition item; when container is already an item, the definition is added to the same term.
// Until the cursor is advanced, a refusal leaves cursor and tree as they were.
std::optional<NodeId> Parser::open_definition(NodeId container, std::size_t indent, Cursor& cur) {
  auto marker = cur.definition_marker_at();
  if (marker == cursor::DefinitionMarker::None) return std::nullopt;
  NodeId item;
  if (nodes[container].kind == Kind::DefinitionItem) {
    item = container;
  } else {
    auto& ch = nodes[container].children;
    if (ch.empty() || nodes[ch.back()].kind != Kind::Paragraph) return std::nullopt;
    NodeId para = ch.back();
    std::string_view term = postprocess::trim_ws(nodes[para].text_view());
    if (term.empty()) return std::nullopt;
    // A paragraph that reads as a grid or pipe table is not a term, and its text is left to become
    // that table.
    if (has(Extension::grid_tables) && grid::parse(nodes[para].text_view())) return std::nullopt;
    if (has(Extension::pipe_tables) && table::try_parse(nodes[para].text_view(), markdown_)) return std::nullopt;
    // The term is a view of the paragraph's text, so it is copied before the tree is changed.
    std::string term_text(term);
    bool tight = !nodes[para].ends_blank;
    nodes[para].open = false;
    // The paragraph leaves the tree, as its text now lives in the item. This must come before the
    // next test, which looks for a definition list in the place just uncovered.
    ch.pop_back();
    NodeId list;
    if (!ch.empty() && nodes[ch.back()].kind == Kind::DefinitionList) {
      list = ch.back();
      // Terms in a row share one list: the earlier one is opened again and its last item closed,
      // so that the new item goes in after it.
      nodes[list].open = true;
      ++reopens_;
      if (!nodes[list].children.empty()) close_node(nodes[list].children.back());
    } else {
      Node dl;
      dl.kind = Kind::DefinitionList;
      list = append_child(container, std::move(dl));
    }
    Node di;
    di.kind = Kind::DefinitionItem;
    di.ex().term = std::move(term_text);
    di.tight = tight;
    item = append_child(list, std::move(di));
  }
  cur.advance();
  std::size_t step = 0;
  if (marker == cursor::DefinitionMarker::WithContent) {
    std::size_t w = cur.measure_indent();
    // The same rule as for list items: ":   x" has three columns after the marker and its content
    // at column 4. A marker without content puts it one column past itself.
    step = w < 5 ? w : 1;
    cur.consume_columns(step);
  }
  Node def;
  def.kind = Kind::Definition;
  def.content_indent = indent + step + 1;
  return append_child(item, std::move(def));
}

}  // namespace brenk_readers::commonmark::block
