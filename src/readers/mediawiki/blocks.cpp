// The block parser: the line loop, paragraphs, preformatted runs, rules, templates, block tags.
#include <algorithm>

#include "readers/mediawiki/emphasis.hpp"
#include "readers/mediawiki/headings.hpp"
#include "readers/mediawiki/links.hpp"
#include "readers/mediawiki/lists.hpp"
#include "readers/mediawiki/parser.hpp"
#include "readers/mediawiki/tags.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki {

namespace blocks {

// Returns the index of the newline itself, or the size when the last line has none, so callers
// must check before stepping past it.
std::size_t line_end(Chars chars, std::size_t pos) {
  while (pos < chars.size() && chars[pos] != '\n') ++pos;
  return pos;
}

// An empty range counts as blank, which is how an empty line is recognised.
bool blank(Chars chars, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (!is_ws(chars[i])) return false;
  return true;
}

}  // namespace blocks

namespace {

using blocks::blank;
using blocks::line_end;

// After a construct that ended at p: the next line when only white space is left on this one,
// else p with the rest of the line read as a paragraph.
std::pair<std::size_t, bool> finish_inline_block(Chars chars, std::size_t p) {
  std::size_t eol = line_end(chars, p);
  // The flag becomes line_start in parse_blocks. The newline is stepped over only if there is one,
  // so the position never passes the end.
  if (blank(chars, p, eol)) return {eol < chars.size() ? eol + 1 : eol, true};
  return {p, false};
}

// Needs at least four dashes and then nothing but white space: "-----" is a rule, while "---" and
// "---- x" are not.
bool is_rule_line(Chars chars, std::size_t pos, std::size_t eol) {
  std::size_t i = pos;
  while (i < eol && chars[i] == '-') ++i;
  return i - pos >= 4 && blank(chars, i, eol);
}

// The fallback once blocks nest too deeply: the trimmed source becomes one plain string in one
// paragraph, with no markup read and so no further recursion. Blank input gives no block.
ast::Blocks degraded_blocks(Chars chars) {
  std::size_t a = 0, b = chars.size();
  while (a < b && is_ws(chars[a])) ++a;
  while (b > a && is_ws(chars[b - 1])) --b;
  ast::Blocks out;
  if (a == b) return out;
  ast::Inlines inl;
  inl.push_back(ast::Str{collect_range(chars, a, b)});
  out.push_back(ast::Para{std::move(inl)});
  return out;
}

// Removes at most one line break at each end, so further empty lines inside the code survive:
// "\n\nx\n" becomes "\nx".
std::string trim_code(std::string text) {
  if (text.starts_with("\r\n")) text.erase(0, 2);
  else if (text.starts_with("\n")) text.erase(0, 1);
  // The two-character ending must be tested first, since it also ends with "\n" and the shorter
  // test would leave a stray "\r".
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  else if (text.ends_with("\n")) text.resize(text.size() - 1);
  return text;
}

// Turns the collected tokens into one paragraph or figure and leaves pending empty for the next
// segment. Emphasis is resolved first, because the later steps work on inlines and not on tokens.
// A segment that comes out empty adds no block.
void flush_para_segment(Toks& pending, ast::Blocks& out, bool smart, bool east_asian) {
  if (pending.empty()) return;
  ast::Inlines inl = emphasis::coalesce(
      emphasis::strip_outer_whitespace(emphasis::resolve_emphasis(std::move(pending))));
  // A moved-from vector has an unspecified content, and the caller goes on filling this one.
  pending.clear();
  if (east_asian) inl = emphasis::drop_east_asian_breaks(std::move(inl));
  if (smart) inl = emphasis::apply_smart_quotes(std::move(inl));
  if (!inl.empty()) out.push_back(links::para_or_figure(std::move(inl)));
}

}  // namespace

namespace blocks {

// Tells parse_paragraph whether a following line would interrupt it. It only looks at the line;
// for "{{" and "{|" two characters are enough, even if parse_blocks later reads that line as a
// paragraph.
bool line_starts_block_scan(Chars chars, std::size_t p, HeaderScan& hs, TagBounds& tb) {
  if (p >= chars.size()) return false;
  switch (chars[p]) {
    case ' ': case '#': case '*': case ':': case ';': return true;
    case '-': return is_rule_line(chars, p, line_end(chars, p));
    case '<': return starts_block_tag(chars, p);
    case '=': return is_header_line(chars, p, hs, tb);
    case '{': return p + 1 < chars.size() && (chars[p + 1] == '{' || chars[p + 1] == '|');
    default: return false;
  }
}

}  // namespace blocks

// Reads a heading whose level is the length j of its opening run. For "== Title ==" j is 2; with
// the closer at 9 the content is 2 to 9, trimmed to 3 to 8, and the returned position is 11, just
// after the closing run. Nothing is returned without an opening run or a closer, and parse_blocks
// then reads the line as a paragraph.
std::optional<std::pair<ast::Block, std::size_t>> Parser::parse_heading(Chars chars, std::size_t s,
                                                                        TagBounds& tb,
                                                                        blocks::HeaderScan& hs) {
  std::size_t j = blocks::opening_run(chars, s);
  if (j == 0) return std::nullopt;
  std::size_t e = blocks::header_region_end_scan(chars, s, hs, tb);
  auto closer = blocks::header_closer(chars, s + j, e, j, tb);
  if (!closer) return std::nullopt;
  std::size_t a = s + j, b = *closer;
  while (a < b && is_ws(chars[a])) ++a;
  while (b > a && is_ws(chars[b - 1])) --b;
  ast::Header h;
  h.level = static_cast<std::int64_t>(j);
  h.content = parse_inlines(chars.subspan(a, b - a));
  std::string id = heading_identifier(h.content);
  if (!id.empty()) h.attr = ast::Attr{std::move(id), {}, {}};
  return std::make_pair(ast::Block(std::move(h)), *closer + j);
}

// A body that is a single paragraph becomes Plain; several blocks, or one of another type, stay as
// they are.
ast::Blocks Parser::note_blocks(Chars chars) {
  ast::Blocks blocks = parse_blocks(chars);
  if (blocks.size() == 1 && blocks[0].is<ast::Para>())
    blocks[0] = ast::Plain{std::move(blocks[0].as<ast::Para>().content)};
  return blocks;
}

std::optional<std::pair<ast::Block, std::size_t>> Parser::parse_block_tag(Chars chars, std::size_t pos,
                                                                          TagBounds& tb) {
  auto tag = open_tag_bounded(chars, pos, tb);
  // The limits are the lengths of the shortest and longest names handled below, "ul" with 2 and
  // "syntaxhighlight" with 15. A longer name added below needs a higher limit.
  if (!tag || tag->name.size() < 2 || tag->name.size() > 15) return std::nullopt;
  const std::string& name = tag->name;
  if (name == "pre" || name == "source" || name == "syntaxhighlight") {
    auto [content_end, next] = enclosed(chars, tag->end, name, tb);
    ast::CodeBlock code;
    code.text = trim_code(collect_range(chars, tag->end, content_end));
    if (name != "pre") {
      // The attribute is read again from the source of the opening tag, and its value becomes a
      // class of the code block.
      auto lang = tag_attribute(chars.subspan(tag->start, tag->end - tag->start), "lang");
      if (lang && !lang->empty()) code.attr = ast::Attr{{}, {std::move(*lang)}, {}};
    }
    return std::make_pair(ast::Block(std::move(code)), next);
  }
  if (name == "blockquote") {
    // A self-closing tag has no content, so the text after it must not be searched for an end tag.
    if (tag->self_closing) return std::make_pair(ast::Block(ast::BlockQuote{}), tag->end);
    auto [content_end, next] = enclosed(chars, tag->end, name, tb);
    // Keeps from at or below content_end, as the unsigned length would otherwise wrap to a huge
    // value.
    std::size_t from = std::min(tag->end, content_end);
    return std::make_pair(ast::Block(ast::BlockQuote{parse_blocks(chars.subspan(from, content_end - from))}),
                          next);
  }
  if (name == "ul" || name == "ol") {
    return parse_html_list(chars, tag->end, name == "ol", chars.subspan(tag->start, tag->end - tag->start),
                           tag->self_closing, tb);
  }
  return std::nullopt;
}

// Gathers lines from start until a blank line or a line that starts a block, then lexes them as
// one text. An open reference can carry the paragraph over such lines. Returns the blocks made and
// the position where parse_blocks goes on.
std::pair<ast::Blocks, std::size_t> Parser::parse_paragraph(Chars chars, std::size_t start, TagBounds& tb,
                                                            blocks::HeaderScan& hs) {
  const std::size_t len = chars.size();
  RefWalker refs(chars, start, tb);
  // The first line is taken without asking whether it starts a block. This lets a failed heading
  // or tag become text, and guarantees that parse_blocks moves forward.
  std::size_t taken_end = line_end(chars, start);
  std::size_t next = taken_end;
  for (;;) {
    if (taken_end >= len) { next = len; break; }
    std::size_t q = taken_end + 1;
    if (q >= len) { next = len; break; }
    // The walker must reach the start of the new line before its depth says whether a reference is
    // still open there.
    refs.advance_to(q);
    bool ref_open = refs.depth() > 0;
    std::size_t eol = line_end(chars, q);
    // A blank line ends the paragraph and is consumed with it, unless it lies inside an open
    // reference.
    if (blank(chars, q, eol)) {
      if (!ref_open) { next = eol < len ? eol + 1 : eol; break; }
    } else if (blocks::line_starts_block_scan(chars, q, hs, tb) && !(ref_open && refs.innermost_block_bodied())) {
      // The interrupting line is not consumed; parse_blocks reads it next as a block.
      next = q;
      break;
    }
    taken_end = eol;
  }
  ast::Blocks out;
  std::size_t a = start, b = taken_end;
  while (a < b && is_ws(chars[a])) ++a;
  while (b > a && is_ws(chars[b - 1])) --b;
  // Only white space was gathered, so there is no block, yet the position still advances.
  if (a == b) return {std::move(out), next};
  Toks toks = lex(chars.subspan(a, b - a), false, BlockTags::All);
  // A paragraph of inlines alone (the usual case) is read as it is, not moved token by token.
  if (std::all_of(toks.begin(), toks.end(), [](const Tok& t) {
        return t.kind == Tok::Kind::Inline || t.kind == Tok::Kind::Apostrophes;
      })) {
    flush_para_segment(toks, out, smart(), east_asian());
    return {std::move(out), next};
  }
  // Block-level tokens cut the paragraph into segments. Each one flushes the inlines before it
  // first, which keeps the output in source order.
  Toks pending;
  for (Tok& t : toks) {
    switch (t.kind) {
      case Tok::Kind::Inline:
      case Tok::Kind::Apostrophes: pending.push_back(std::move(t)); break;
      case Tok::Kind::Html:
        flush_para_segment(pending, out, smart(), east_asian());
        out.push_back(ast::RawBlock{"html", std::move(std::get<std::string>(t.node))});
        break;
      case Tok::Kind::ParaBreak: flush_para_segment(pending, out, smart(), east_asian()); break;
      case Tok::Kind::Block:
        flush_para_segment(pending, out, smart(), east_asian());
        out.push_back(std::move(*std::get<std::unique_ptr<ast::Block>>(t.node)));
        break;
    }
  }
  // The inlines after the last cut have no token of their own to flush them.
  flush_para_segment(pending, out, smart(), east_asian());
  return {std::move(out), next};
}

ast::Blocks Parser::parse_blocks(Chars chars) {
  // The depth counts nested calls on this parser, so each return path has to lower it again.
  if (++depth > kMaxBlockDepth) {
    --depth;
    return degraded_blocks(chars);
  }
  ast::Blocks out;
  TagBounds tb(chars, *index);
  blocks::HeaderScan hs;
  const std::size_t len = chars.size();
  std::size_t pos = 0;
  // False only when a construct left text on its line. That rest goes straight to the paragraph
  // reader, so a marker in the middle of a line starts no block.
  bool line_start = true;
  auto paragraph = [&](std::size_t at) {
    auto [para, next] = parse_paragraph(chars, at, tb, hs);
    for (auto& b : para) out.push_back(std::move(b));
    pos = next;
    line_start = true;
  };
  auto resume = [&](std::size_t p) { std::tie(pos, line_start) = finish_inline_block(chars, p); };
  while (pos < len) {
    if (!line_start) {
      paragraph(pos);
      continue;
    }
    std::size_t eol = line_end(chars, pos);
    if (blank(chars, pos, eol)) {
      pos = eol < len ? eol + 1 : eol;
      continue;
    }
    char32_t c = chars[pos];
    // Consecutive lines that begin with a space form one paragraph, joined by line breaks, with
    // that one space dropped from each. Inside the run only the first character counts, so a line
    // holding a lone space stays in it and does not end it as a blank line would.
    if (c == ' ') {
      ast::Inlines inl;
      std::size_t p = pos;
      bool first = true;
      while (p < len && chars[p] == ' ') {
        std::size_t e = line_end(chars, p);
        if (!first) inl.push_back(ast::LineBreak{});
        first = false;
        ast::Inlines line = emphasis::preformat_transform(
            emphasis::resolve_emphasis(lex(chars.subspan(p + 1, e - p - 1), true, BlockTags::None)));
        for (auto& i : line) inl.push_back(std::move(i));
        p = e < len ? e + 1 : e;
      }
      out.push_back(ast::Para{std::move(inl)});
      pos = p;
      continue;
    }
    if (lists::is_marker(c)) {
      std::size_t run = pos;
      while (run < eol && lists::is_marker(chars[run])) ++run;
      // Only the first line must repeat a single marker: "**" opens a list, "*#" does not. Later
      // lines may mix markers, so "*#" is accepted below a "*" line.
      bool repeated = true;
      for (std::size_t k = pos; k < run; ++k) repeated &= chars[k] == c;
      if (repeated) {
        std::vector<lists::ListItem> items;
        std::size_t p = pos;
        while (p < len && lists::is_marker(chars[p])) {
          std::size_t e = line_end(chars, p), m = p;
          lists::ListItem item;
          while (m < e && lists::is_marker(chars[m])) item.markers.push_back(static_cast<char>(chars[m++]));
          // The item may now end beyond its own line, so the next line is found from this new end.
          e = line_end_past_code(chars, m, e, tb);
          std::size_t a = m, b = e;
          while (a < b && is_ws(chars[a])) ++a;
          while (b > a && is_ws(chars[b - 1])) --b;
          item.text = chars.subspan(a, b - a);
          items.push_back(std::move(item));
          p = e < len ? e + 1 : e;
        }
        for (auto& b : build_lists(items, 0, items.size(), 0)) out.push_back(std::move(b));
        pos = p;
        continue;
      }
    }
    if (c == '-' && is_rule_line(chars, pos, eol)) {
      out.push_back(ast::HorizontalRule{});
      pos = eol < len ? eol + 1 : eol;
      continue;
    }
    if (c == '=') {
      // A failed attempt falls through to the later tests and finally to the paragraph.
      if (auto h = parse_heading(chars, pos, tb, hs)) {
        out.push_back(std::move(h->first));
        resume(h->second);
        continue;
      }
    }
    if (c == '<') {
      if (auto b = parse_block_tag(chars, pos, tb)) {
        out.push_back(std::move(b->first));
        resume(b->second);
        continue;
      }
    }
    if (c == '{' && pos + 1 < len && chars[pos + 1] == '|') {
      auto [table, end] = parse_table(chars, pos);
      out.push_back(std::move(table));
      resume(end);
      continue;
    }
    // The third character must be a colon or alphanumeric, so "{{{" is not taken here. A template
    // with an end is kept as raw source; one without falls through to a paragraph.
    if (c == '{' && pos + 2 < len && chars[pos + 1] == '{' &&
        (chars[pos + 2] == ':' || brenk_base::smart_fold::is_alnum(chars[pos + 2]))) {
      if (auto end = tb.template_end(pos)) {
        out.push_back(ast::RawBlock{"mediawiki", collect_range(chars, pos, *end)});
        resume(*end);
        continue;
      }
    }
    paragraph(pos);
  }
  --depth;
  return out;
}

}  // namespace brenk_readers::mediawiki
