// The DokuWiki block parser: headings, raw regions, tables, lists, preformatted text, rules,
// quotes and paragraphs, over lines of the normalised text.
#include <algorithm>

#include "readers/dokuwiki/internal.hpp"
#include "readers/tabs.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::dokuwiki::blocks {

namespace ast = brenk_ast::ast;
using ByteFinder = helpers::Finder<char>;

namespace {

// Decodes whole characters, so Unicode whitespace counts as well as ASCII. An empty string is
// blank.
bool blank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n;
    if (!is_ws(brenk_base::utf8::decode_at(s, i, &n))) return false;
    i += n;
  }
  return true;
}

// The back scan steps by whole characters and stops at a, so text made only of whitespace gives an
// empty view. The result points into s.
std::string_view trim(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size()) {
    std::size_t n;
    if (!is_ws(brenk_base::utf8::decode_at(s, a, &n))) break;
    a += n;
  }
  std::size_t b = s.size();
  while (b > a) {
    std::size_t p = brenk_base::utf8::prev_start(s, b);
    if (!is_ws(brenk_base::utf8::decode_at(s, p))) break;
    b = p;
  }
  return s.substr(a, b - a);
}

// Whether the character at byte i is Unicode whitespace.
bool ws_at(std::string_view s, std::size_t i) { return i < s.size() && is_ws(brenk_base::utf8::decode_at(s, i)); }

struct Heading {
  std::string_view title;
  int level;
  std::string_view rest;
};

// The opening run of 2 to 6 signs sets the level as 7 minus its length, and the next run of two or
// more closes the title, whatever its length. "==== Big ==x" gives level 3, title "Big" and rest
// "x". A single sign inside the title is kept, as in "== a=b ==", and a line without a closing run
// is no heading.
std::optional<Heading> header_split(std::string_view line) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return std::nullopt;
  std::size_t i = 0;
  while (i < line.size() && line[i] == '=') ++i;
  if (i < 2 || i > 6 || i >= line.size()) return std::nullopt;
  std::size_t p = i;
  while (p < line.size()) {
    if (line[p] != '=') {
      ++p;
      continue;
    }
    std::size_t run = p;
    while (run < line.size() && line[run] == '=') ++run;
    if (run - p >= 2) return Heading{trim(line.substr(i, p - i)), static_cast<int>(7 - i), line.substr(run)};
    p = run;
  }
  return std::nullopt;
}

// The name must be four bytes long, as "code" and "file" are, because it is compared with bytes 1
// to 4. Byte 5 must end the name, so "<codex>" does not match.
bool starts_named_tag(std::string_view line, std::string_view name) {
  return line.size() > 5 && line[0] == '<' && line.substr(1, 4) == name && (line[5] == '>' || ws_at(line, 5));
}

// Looks at the opening only. Whether the region is ever closed is found out by parse_raw_region.
bool opens_raw_line(std::string_view line) {
  return starts_named_tag(line, "code") || starts_named_tag(line, "file") || line.starts_with("<HTML>") ||
         line.starts_with("<PHP>");
}

// Counts columns, not bytes: a tab moves to the next multiple of 4, so a space followed by a tab
// gives 4.
std::size_t indentation(std::string_view line) {
  std::size_t col = 0;
  for (char c : line) {
    if (c == ' ') ++col;
    else if (c == '\t') col = (col / 4 + 1) * 4;
    else break;
  }
  return col;
}

bool is_rule(std::string_view line) {
  return line.size() >= 4 && std::all_of(line.begin(), line.end(), [](char c) { return c == '-'; });
}

// A quote line: its level, or 0.
std::size_t quote_level(std::string_view line) {
  // The level is the number of leading signs, so ">> a" gives 2. A line with nothing after the
  // signs, or just one space, is no quote line.
  std::size_t k = 0;
  while (k < line.size() && line[k] == '>') ++k;
  if (k == 0 || k >= line.size() || line.substr(k) == " ") return 0;
  return k;
}

// A parsed region; end is the offset in the searched text just past the closing tag, where the
// caller goes on.
struct Raw {
  ast::Block block;
  std::size_t end;
};

// A raw region opening at `start` of `text`, closed anywhere later in it.
std::optional<Raw> parse_raw_region(std::string_view text, std::size_t start, ByteFinder& finder, const Flags& flags) {
  // The finder must have been built over this same text, since its offsets are used to slice it.
  // Any nullopt here means the tag is to be read as ordinary text.
  std::string_view at = text.substr(start);
  enum { Code, File, Html, Php } kind;
  if (at.starts_with("<code") && at.size() > 5 && (at[5] == '>' || ws_at(at, 5))) kind = Code;
  else if (at.starts_with("<file") && at.size() > 5 && (at[5] == '>' || ws_at(at, 5))) kind = File;
  else if (at.starts_with("<HTML>")) kind = Html;
  else if (at.starts_with("<PHP>")) kind = Php;
  else return std::nullopt;
  // The search is not bound to one line, so the tag itself may run over several.
  auto gt = finder.find(">", start);
  if (!gt) return std::nullopt;
  std::string_view closing = kind == Code ? "</code>" : kind == File ? "</file>" : kind == Html ? "</HTML>" : "</PHP>";
  auto close = finder.find(closing, *gt + 1);
  if (!close) return std::nullopt;
  std::string_view body = text.substr(*gt + 1, *close - *gt - 1);
  // Only the one newline right after the opening tag is dropped; further empty lines belong to the
  // body.
  if (body.starts_with('\n')) body.remove_prefix(1);
  const std::size_t end = *close + closing.size();
  if (kind == Html || kind == Php) {
    const char* cls = kind == Html ? "html" : "php";
    // Without raw_html both kinds become code blocks with a class. With it, PHP is also put out as
    // raw "html", wrapped in its own delimiters.
    if (!flags.raw_html) return Raw{ast::CodeBlock{ast::Attr{"", {cls}, {}}, std::string(body)}, end};
    if (kind == Html) return Raw{ast::RawBlock{"html", std::string(body)}, end};
    return Raw{ast::RawBlock{"html", "<?php " + std::string(body) + " ?>"}, end};
  }
  // The words of the tag text: the name, then the language unless it is "-".
  std::string_view tag = text.substr(start + 1, *gt - start - 1);
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < tag.size();) {
    std::size_t n;
    if (is_ws(brenk_base::utf8::decode_at(tag, i, &n))) {
      i += n;
      continue;
    }
    std::size_t j = i;
    while (j < tag.size()) {
      std::size_t m;
      if (is_ws(brenk_base::utf8::decode_at(tag, j, &m))) break;
      j += m;
    }
    words.push_back(tag.substr(i, j - i));
    i = j;
  }
  ast::Attr attr;
  // "<code cpp main.cpp>" gives the class "cpp"; words after the second are not used.
  if (words.size() >= 2 && words[1] != "-") attr.classes.emplace_back(words[1]);
  return Raw{ast::CodeBlock{std::move(attr), std::string(body)}, end};
}

void paragraph_into(std::string_view text, const Flags& flags, std::size_t depth, ast::Blocks& out) {
  if (blank(text)) return;
  out.emplace_back(ast::Para{inlines::inline_content(trim(text), flags, depth)});
}

// A paragraph's text, split around the code and file regions inside it.
void split_on_embedded_code(std::string_view text, const Flags& flags, std::size_t depth, ast::Blocks& out) {
  // In "a <code>x</code> b" the tag is found at 2 and the region ends at 16, which gives a
  // paragraph "a", the code block, and a paragraph "b".
  ByteFinder finder(text);
  std::size_t from = 0;
  for (;;) {
    // Each region taken out raises depth by one, so this also limits how many are split from one
    // paragraph. Past that the remaining text goes to the inline parser whole.
    if (depth >= kMaxDepth) break;
    std::optional<std::pair<std::size_t, Raw>> hit;
    for (std::size_t p : finder.occurrences("<")) {
      if (p < from) continue;
      std::string_view at = text.substr(p);
      // HTML and PHP regions are not split out here; their tags stay in the paragraph's text. A
      // tag with no closing partner is passed over and the search moves on to the next one.
      if (!(at.starts_with("<code") || at.starts_with("<file"))) continue;
      if (auto raw = parse_raw_region(text, p, finder, flags)) {
        hit.emplace(p, std::move(*raw));
        break;
      }
    }
    if (!hit) break;
    paragraph_into(text.substr(from, hit->first - from), flags, depth, out);
    out.push_back(std::move(hit->second.block));
    from = hit->second.end;
    ++depth;
  }
  std::string_view rest = text.substr(from);
  if (from == 0) {
    if (!blank(rest)) out.emplace_back(ast::Para{inlines::inline_content(trim(rest), flags, depth)});
  } else {
    paragraph_into(rest, flags, depth, out);
  }
}

struct QuoteLine {
  std::size_t level;
  std::string_view text;
};

ast::Inlines quote_line_inlines(std::string_view text, const Flags& flags, std::size_t depth) {
  return inlines::inline_content(text, flags, depth);
}

// Consumes lines through the shared cursor until one is shallower than level, which is left for
// the caller. Neighbouring lines of one level join into a single Plain with line breaks. Levels 1,
// 2, 1 give a Plain, a nested quote and another Plain; a jump from 1 to 3 opens two quotes, one
// inside the other.
ast::Blocks build_quote(const std::vector<QuoteLine>& lines, std::size_t& cursor, std::size_t level, const Flags& flags,
                        std::size_t depth) {
  ast::Blocks out;
  // Past the depth limit deeper lines stay at this level, so their text is kept.
  auto here = [&](const QuoteLine& q) { return q.level == level || (depth >= kMaxDepth && q.level > level); };
  while (cursor < lines.size()) {
    const QuoteLine& q = lines[cursor];
    if (q.level < level) break;
    if (here(q)) {
      ast::Inlines run;
      bool first = true;
      while (cursor < lines.size() && here(lines[cursor])) {
        if (!first) run.emplace_back(ast::LineBreak{});
        first = false;
        for (ast::Inline& x : quote_line_inlines(lines[cursor].text, flags, depth)) run.push_back(std::move(x));
        ++cursor;
      }
      out.emplace_back(ast::Plain{std::move(run)});
    } else {
      out.emplace_back(ast::BlockQuote{build_quote(lines, cursor, level + 1, flags, depth + 1)});
    }
  }
  return out;
}

struct ListLine {
  std::size_t level;
  char kind;
  std::string_view text;
};

// One list at `level`, from the item at the cursor, read as DokuWiki reads it: a deeper item
// opens a list inside the item before it, however much deeper it is; an item that climbs out of
// that list to a depth between the two belongs to this list; an item of the other kind at this
// level ends the list (the next list starts with it).
ast::Block build_list(std::vector<ListLine>& lines, std::size_t& cursor, std::size_t level, const Flags& flags,
                      std::size_t depth) {
  // The cursor must be on a line. That first line sets the kind and is always taken, which the
  // items.empty() tests below ensure, so each call moves the cursor forward.
  const char kind = lines[cursor].kind;
  std::vector<ast::Blocks> items;
  while (cursor < lines.size()) {
    const ListLine& l = lines[cursor];
    if (l.level < level || (l.level == level && l.kind != kind && !items.empty())) break;
    // Past the depth limit a deeper line is the next item here, so its text is kept.
    if (l.level == level || depth >= kMaxDepth || items.empty()) {
      ast::Blocks item;
      item.emplace_back(ast::Plain{inlines::inline_content(l.text, flags, depth)});
      items.push_back(std::move(item));
      ++cursor;
      continue;
    }
    const std::size_t nested = l.level;
    items.back().push_back(build_list(lines, cursor, nested, flags, depth + 1));
    // With levels 1, 3, 2 the inner list stops at the third line, whose level is then rewritten
    // from 2 to 1. The loop sees it as an item of this list, or as the end of it if its kind
    // differs.
    if (cursor < lines.size() && lines[cursor].level > level && lines[cursor].level < nested)
      lines[cursor].level = level;
  }
  if (kind == '-') return ast::OrderedList{{}, std::move(items)};
  return ast::BulletList{std::move(items)};
}

// Two or more spaces push the text away from that side: "  x" is right, "x  " is left, "  x  " is
// centred. Callers must pass the cell untrimmed.
ast::Alignment cell_align(std::string_view text) {
  if (text.empty()) return ast::Alignment::AlignDefault;
  std::size_t lead = 0, trail = 0;
  while (lead < text.size() && text[lead] == ' ') ++lead;
  while (trail < text.size() && text[text.size() - 1 - trail] == ' ') ++trail;
  if (lead >= 2 && trail >= 2) return ast::Alignment::AlignCenter;
  if (lead >= 2) return ast::Alignment::AlignRight;
  if (trail >= 2) return ast::Alignment::AlignLeft;
  return ast::Alignment::AlignDefault;
}

// Walks the lines with one cursor, and each call of step consumes at least one line, or run would
// not end. It keeps views into the text and a reference to the flags, so both must outlive it.
class Parser {
 public:
  Parser(std::string_view text, const Flags& flags, std::size_t depth)
      : text_(text), flags_(flags), depth_(depth), finder_(text) {
    // Fills lines_ and starts_ in step: "a\nb" gives starts 0 and 2. Empty text gives one empty
    // line, and a newline at the end adds an empty last line.
    std::size_t s = 0;
    for (;;) {
      std::size_t e = text.find('\n', s);
      starts_.push_back(s);
      lines_.push_back(text.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s));
      if (e == std::string_view::npos) break;
      s = e + 1;
    }
  }

  ast::Blocks run() {
    ast::Blocks out;
    while (cursor_ < lines_.size()) step(out);
    return out;
  }

 private:
  std::string_view line() const { return lines_[cursor_]; }

  // Asks split_row for at least one cell, so a lone "|" is ordinary text. parse_table stops on the
  // same test, which is why it always has a first row when step calls it.
  bool table_line(std::string_view l) const {
    return !l.empty() && (l[0] == '|' || l[0] == '^') && !split_row(l).empty();
  }

  // The order of the tests matters. The blank test comes first, so l[0] exists later on, and lists
  // come before indented code, because a list line is indented as well and would otherwise be
  // taken for code.
  void step(ast::Blocks& out) {
    std::string_view l = line();
    if (blank(l)) {
      ++cursor_;
      return;
    }
    if (auto h = header_split(l)) {
      out.emplace_back(ast::Header{h->level, {}, inlines::inline_content(h->title, flags_, depth_)});
      ++cursor_;
      // The rest of the line is parsed as blocks one level deeper, so "== A ==----" gives a
      // heading and a rule. It cannot begin with another '=', since the closing run took them all.
      if (depth_ <= kMaxDepth - 1 && !blank(h->rest))
        for (ast::Block& b : parse_blocks(h->rest, flags_, depth_ + 1)) out.push_back(std::move(b));
      return;
    }
    if (opens_raw_line(l)) {
      // If the region is not closed, control falls through and the line ends up starting a
      // paragraph.
      if (auto raw = parse_raw_region(text_, starts_[cursor_], finder_, flags_)) {
        out.push_back(std::move(raw->block));
        // The line holding the end of the closing tag; text after the tag there is a paragraph.
        std::size_t last = static_cast<std::size_t>(
            std::upper_bound(starts_.begin(), starts_.end(), raw->end - 1) - starts_.begin() - 1);
        // For "<code>\nab\n</code> z" the lines start at 0, 7 and 10 and the region ends at 17, so
        // last is 2 and the tail is " z".
        std::string_view tail = text_.substr(raw->end, starts_[last] + lines_[last].size() - raw->end);
        cursor_ = last + 1;
        if (!blank(tail)) split_on_embedded_code(tail, flags_, std::min(depth_ + 1, kMaxDepth), out);
        return;
      }
    }
    if (table_line(l)) {
      parse_table(out);
      return;
    }
    if (list_marker(l)) {
      parse_list(out);
      return;
    }
    if (indentation(l) >= 2) {
      std::string code;
      // Only the indentation is tested here, so a line that looks like a list item stays in the
      // block once code has begun.
      while (cursor_ < lines_.size() && !line().empty() && indentation(line()) >= 2 && !blank(line())) {
        std::string expanded = tabs::expand_tabs(line(), 4);
        // Tabs are expanded before two columns are cut, so a line indented by one tab keeps the
        // other two columns of its indent.
        if (expanded.size() > 2) code.append(expanded, 2, std::string::npos);
        code.push_back('\n');
        ++cursor_;
      }
      out.emplace_back(ast::CodeBlock{{}, std::move(code)});
      return;
    }
    if (is_rule(l)) {
      out.emplace_back(ast::HorizontalRule{});
      ++cursor_;
      return;
    }
    if (l[0] == '>' && quote_level(l)) {
      std::vector<QuoteLine> qs;
      while (cursor_ < lines_.size() && !line().empty() && line()[0] == '>' && quote_level(line())) {
        std::size_t k = quote_level(line());
        std::string_view t = line().substr(k);
        if (t.starts_with(' ')) t.remove_prefix(1);
        qs.push_back(QuoteLine{k, t});
        ++cursor_;
      }
      std::size_t c = 0;
      // The collected lines all have level 1 or more, so one call at level 1 consumes them all.
      out.emplace_back(ast::BlockQuote{build_quote(qs, c, 1, flags_, depth_)});
      return;
    }
    // A paragraph: the following lines join until one that would start something else.
    const std::size_t first = cursor_;
    // The first line is taken without a test. It may be an unclosed "<code>" line, which the loop
    // below would stop at, and the cursor would never move.
    ++cursor_;
    while (cursor_ < lines_.size()) {
      std::string_view n = line();
      // An indented line (a list item among them) ends the paragraph too.
      if (blank(n) || header_split(n) || opens_raw_line(n) || table_line(n) || indentation(n) >= 2 || is_rule(n) ||
          (!n.empty() && n[0] == '>' && quote_level(n)))
        break;
      ++cursor_;
    }
    // Cut from the whole text and not joined from lines, so the newlines between the lines are
    // kept for the inline parser.
    std::string_view para = text_.substr(starts_[first], starts_[cursor_ - 1] + lines_[cursor_ - 1].size() - starts_[first]);
    split_on_embedded_code(para, flags_, depth_, out);
  }

  // Every list line from the cursor on; items shallower than the first count at its depth.
  void parse_list(ast::Blocks& out) {
    std::vector<ListLine> ls;
    for (; cursor_ < lines_.size(); ++cursor_) {
      auto m = list_marker(line());
      if (!m) break;
      ls.push_back(ListLine{ls.empty() ? m->depth : std::max(m->depth, ls.front().level), m->kind,
                            line().substr(m->text)});
    }
    // A change of kind at the top level ends one list and starts the next: "  * a" followed by "
    // - b" gives a bullet list and an ordered list.
    std::size_t c = 0;
    while (c < ls.size()) out.push_back(build_list(ls, c, ls[c].level, flags_, depth_));
  }

  void parse_table(ast::Blocks& out) {
    std::vector<std::pair<bool, std::vector<std::string_view>>> rows;
    while (cursor_ < lines_.size()) {
      std::string_view l = line();
      if (l.empty() || (l[0] != '|' && l[0] != '^')) break;
      std::vector<std::string_view> cells = split_row(l);
      if (cells.empty()) break;
      rows.emplace_back(l[0] == '^', std::move(cells));
      ++cursor_;
    }
    // The widest row sets the columns (DokuWiki's renderer pads the shorter rows); the first
    // row's spacing aligns the columns it has.
    std::size_t columns = 0;
    for (const auto& r : rows) columns = std::max(columns, r.second.size());
    ast::Table table;
    table.col_specs.reserve(columns);
    for (std::string_view c : rows.front().second) table.col_specs.push_back(ast::ColSpec{cell_align(c), {}});
    // Columns beyond the first row's cells get the default alignment.
    table.col_specs.resize(columns);
    ast::TableBody body;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      auto& cells = rows[r].second;
      ast::Row row;
      const std::size_t width = flags_.fill->row_width(cells.size(), columns);
      row.cells.reserve(width);
      for (std::string_view text : cells) {
        ast::Cell cell;
        // A blank cell keeps its place in the row but has no content.
        if (!blank(text))
          cell.content.emplace_back(ast::Plain{inlines::inline_content(trim(text), flags_, depth_)});
        row.cells.push_back(std::move(cell));
      }
      row.cells.resize(width);
      // Only the first row can be the head, and only if it opens with '^'. Later rows that open
      // with it go to the body.
      if (r == 0 && rows[0].first) table.head.rows.push_back(std::move(row));
      else body.body.push_back(std::move(row));
    }
    table.bodies.push_back(std::move(body));
    out.emplace_back(ast::TableBlock{std::move(table)});
  }

  std::string_view text_;
  const Flags& flags_;
  std::size_t depth_;
  ByteFinder finder_;
  std::vector<std::string_view> lines_;
  // starts_[i] is the byte offset of lines_[i] in text_. It turns region offsets back into lines
  // and lets several lines be sliced as one piece.
  std::vector<std::size_t> starts_;
  std::size_t cursor_ = 0;
};

}  // namespace

// Two spaces or one tab make a level, and an odd space is ignored, so three spaces give depth 1.
// The indent must be all of one character: a space followed by a tab gives no marker. One space
// alone gives depth 0 and is refused.
std::optional<ListMarker> list_marker(std::string_view line) {
  if (line.empty() || (line[0] != ' ' && line[0] != '\t')) return std::nullopt;
  const char step = line[0];
  std::size_t n = 0;
  while (n < line.size() && line[n] == step) ++n;
  if (n >= line.size() || (line[n] != '*' && line[n] != '-')) return std::nullopt;
  const std::size_t depth = step == ' ' ? n / 2 : n;
  if (depth == 0) return std::nullopt;
  return ListMarker{depth, line[n], n + 1};
}

std::vector<std::string_view> split_row(std::string_view line) {
  // Separators inside these pairs do not split a cell: "| [[a|b]] | c |" has two cells, not three.
  static constexpr std::pair<std::string_view, std::string_view> kProtected[] = {
      {"[[", "]]"}, {"{{", "}}"}, {"''", "''"}, {"%%", "%%"}, {"<nowiki>", "</nowiki>"}};
  ByteFinder finder(line);
  // Cells are the slices between separators; the text before the first one is no cell.
  std::vector<std::string_view> cells;
  // No more cells than separators: reserved once, a row of a million cells is not copied as
  // its list grows.
  cells.reserve(static_cast<std::size_t>(
      std::count_if(line.begin(), line.end(), [](char c) { return c == '|' || c == '^'; })));
  std::size_t start = 0;
  bool opened = false;
  std::size_t i = 0;
  while (i < line.size()) {
    bool protected_span = false;
    for (auto [open, close] : kProtected) {
      if (!line.substr(i).starts_with(open)) continue;
      auto at = finder.find(close, i + open.size());
      // An opener with no partner protects the rest of the line, so "| [[a | b" is a single cell.
      i = at ? *at + close.size() : line.size();
      protected_span = true;
      break;
    }
    if (protected_span) continue;
    if (line[i] == '^' || line[i] == '|') {
      // The first separator only opens a cell; each later one closes a cell and opens the next.
      // Two in a row give an empty cell.
      if (opened) cells.push_back(line.substr(start, i - start));
      opened = true;
      start = i + 1;
    }
    ++i;
  }
  // Text after the last separator is a cell as well, so "| a | b" has two. A line that ends in a
  // separator adds none.
  if (opened && start < line.size()) cells.push_back(line.substr(start));
  return cells;
}

ast::Blocks parse_blocks(std::string_view text, const Flags& flags, std::size_t depth) {
  return Parser(text, flags, depth).run();
}

ast::Blocks parse_blocks_str(Chars text, const Flags& flags, std::size_t depth) {
  // The parser keeps only views of its text, so bytes has to live until parse_blocks returns.
  std::string bytes = to_utf8(text);
  return parse_blocks(bytes, flags, depth);
}

}  // namespace brenk_readers::dokuwiki::blocks
