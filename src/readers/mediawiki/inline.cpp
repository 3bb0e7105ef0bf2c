// The inline lexer and the constructs of inline tags.
#include <algorithm>

#include "base/text/entities.hpp"
#include "readers/mediawiki/emphasis.hpp"
#include "readers/mediawiki/links.hpp"
#include "readers/mediawiki/parser.hpp"
#include "readers/mediawiki/tags.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki {

namespace {

// Called before another token is added, so that text and tokens keep their source order. The clear
// makes the moved-from string usable again.
void flush_word(std::string& word, Toks& toks) {
  if (word.empty()) return;
  toks.push_back(Tok::inline_tok(ast::Str{std::move(word)}));
  word.clear();
}

bool opens_tag_name(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Text with character references decoded; everything else as written.
std::string decode_references(Chars chars) {
  std::string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size();) {
    if (chars[i] == '&') {
      if (auto r = brenk_base::entities::read_reference(chars, i, chars.size(), true)) {
        out += r->first;
        i = r->second;
        continue;
      }
    }
    brenk_base::utf8::append(out, chars[i++]);
  }
  return out;
}

using Result = std::optional<std::pair<ast::Inlines, std::size_t>>;

// Wraps a single inline and the position where reading goes on.
Result one(ast::Inline i, std::size_t next) {
  ast::Inlines out;
  out.push_back(std::move(i));
  return std::make_pair(std::move(out), next);
}

}  // namespace

// Reads text with no markup at all: apostrophes, tags and brackets stay as written, and only
// whitespace and character references are interpreted. A run of whitespace gives one SoftBreak if
// it holds a line feed, otherwise one Space.
ast::Inlines plain_inlines(Chars chars) {
  ast::Inlines out;
  std::string word;
  std::size_t i = 0;
  const std::size_t n = chars.size();
  while (i < n) {
    char32_t c = chars[i];
    if (is_ws(c)) {
      if (!word.empty()) out.push_back(ast::Str{std::move(word)});
      word.clear();
      bool lf = false;
      while (i < n && is_ws(chars[i])) lf |= chars[i++] == '\n';
      if (lf) out.push_back(ast::SoftBreak{});
      else out.push_back(ast::Space{});
      continue;
    }
    if (c == '&') {
      if (auto r = brenk_base::entities::read_reference(chars, i, n, true)) {
        word += r->first;
        i = r->second;
        continue;
      }
    }
    brenk_base::utf8::append(word, c);
    ++i;
  }
  if (!word.empty()) out.push_back(ast::Str{std::move(word)});
  return out;
}

bool Parser::smart() const { return extensions.has(brenk_core::extensions::Extension::smart); }
bool Parser::east_asian() const {
  return extensions.has(brenk_core::extensions::Extension::east_asian_line_breaks);
}

// The order matters: the east-Asian pass looks just at the direct neighbours of a break, so runs
// of breaks must have been merged by then.
ast::Inlines Parser::resolve(Toks toks) {
  ast::Inlines out = emphasis::coalesce(emphasis::resolve_emphasis(std::move(toks)));
  if (east_asian()) out = emphasis::drop_east_asian_breaks(std::move(out));
  if (smart()) out = emphasis::apply_smart_quotes(std::move(out));
  return out;
}

ast::Inlines Parser::parse_inlines(Chars chars) { return resolve(lex(chars, false, BlockTags::None)); }

// Without a code block the item becomes one block, even when it is empty. With one, the text
// pieces around it are resolved separately, so emphasis opened before the block cannot close after
// it.
ast::Blocks Parser::item_blocks(Chars chars) {
  Toks toks = lex(chars, false, BlockTags::Code);
  ast::Blocks out;
  if (std::none_of(toks.begin(), toks.end(), [](const Tok& t) { return t.kind == Tok::Kind::Block; })) {
    out.push_back(links::plain_or_figure(resolve(std::move(toks))));
    return out;
  }
  // The text around a code block: what stands before it starts the item, what follows it goes on
  // as a plain block of its own.
  Toks pending;
  auto flush = [&] {
    // Whitespace next to a code block is removed, and a piece that held nothing else gives no
    // block.
    ast::Inlines inl = emphasis::strip_outer_whitespace(resolve(std::move(pending)));
    pending.clear();
    if (!inl.empty()) out.push_back(links::plain_or_figure(std::move(inl)));
  };
  for (Tok& t : toks) {
    if (t.kind != Tok::Kind::Block) {
      pending.push_back(std::move(t));
      continue;
    }
    flush();
    out.push_back(std::move(*std::get<std::unique_ptr<ast::Block>>(t.node)));
  }
  flush();
  return out;
}

// Limits recursion through nested tags. At the limit the contents are kept as plain text with
// their markup unread. The counter belongs to the parser, so each increment needs its decrement
// before returning.
ast::Inlines Parser::nested_inlines(Chars chars) {
  if (inline_depth >= kMaxInlineDepth) return plain_inlines(chars);
  ++inline_depth;
  ast::Inlines out = parse_inlines(chars);
  --inline_depth;
  return out;
}

// Reads the tag at pos with its contents and returns the inlines and the position after them.
// nullopt means that nothing was consumed and lex may try its other readings of '<'.
std::optional<std::pair<ast::Inlines, std::size_t>> Parser::tag_construct(Chars chars, std::size_t pos,
                                                                          TagBounds& tb) {
  auto tag = open_tag_bounded(chars, pos, tb);
  if (!tag) return std::nullopt;
  const std::string& name = tag->name;
  auto source = [&] { return collect_range(chars, tag->start, tag->end); };
  // lt is the start of the closing tag. It must not lie before the end of the opening tag, or the
  // unsigned length would wrap around.
  auto content_of = [&](std::size_t lt) { return chars.subspan(tag->end, lt - tag->end); };
  // Unclosed or self-closing: the opening tag as raw HTML, the rest read on as text.
  auto closing = [&]() -> std::optional<std::pair<std::size_t, std::size_t>> {
    if (tag->self_closing) return std::nullopt;
    return close_tag_bounded(chars, tag->end, name, tb);
  };
  if (name == "br") return one(ast::LineBreak{}, tag->end);
  if (name == "code" || name == "tt" || name == "samp" || name == "var") {
    auto m = closing();
    if (!m) return one(raw_html(source()), tag->end);
    ast::Attr attr;
    if (name == "samp") attr.classes.push_back("sample");
    if (name == "var") attr.classes.push_back("variable");
    // Markup inside these tags is not interpreted; only character references are decoded.
    return one(ast::Code{std::move(attr), decode_references(content_of(m->first))}, m->second);
  }
  if (name == "kbd" || name == "mark") {
    auto m = closing();
    // Reading resumes right after the opening tag, so the contents of an unclosed tag are still
    // lexed as ordinary text.
    if (!m) return one(raw_html(source()), tag->end);
    ast::Attr attr;
    attr.classes.push_back(name);
    return one(ast::Span{std::move(attr), nested_inlines(content_of(m->first))}, m->second);
  }
  if (name == "del" || name == "strike" || name == "sub" || name == "sup") {
    auto m = closing();
    if (!m) return one(raw_html(source()), tag->end);
    ast::Inlines inner = nested_inlines(content_of(m->first));
    if (name == "sub") return one(ast::Subscript{std::move(inner)}, m->second);
    if (name == "sup") return one(ast::Superscript{std::move(inner)}, m->second);
    return one(ast::Strikeout{std::move(inner)}, m->second);
  }
  if (name == "math") {
    if (tag->self_closing) return std::make_pair(ast::Inlines{}, tag->end);
    auto m = close_tag_bounded(chars, tag->end, "math", tb);
    if (!m) return one(raw_html(source()), tag->end);
    // The formula is trimmed but otherwise copied as written, character references included.
    std::size_t a = tag->end, b = m->first;
    while (a < b && is_ws(chars[a])) ++a;
    while (b > a && is_ws(chars[b - 1])) --b;
    return one(ast::Math{ast::MathType::InlineMath, collect_range(chars, a, b)}, m->second);
  }
  if (name == "ref") {
    // A self-closing tag has no text of its own, so the note is empty.
    if (tag->self_closing) return one(ast::Note{}, tag->end);
    auto m = close_tag_bounded(chars, tag->end, "ref", tb);
    if (!m) return one(raw_html(source()), tag->end);
    return one(ast::Note{note_blocks(content_of(m->first))}, m->second);
  }
  if (name == "nowiki") {
    if (tag->self_closing) return std::make_pair(ast::Inlines{}, tag->end);
    auto [content_end, next] = enclosed(chars, tag->end, "nowiki", tb);
    // The max keeps the length passed to content_of from going below zero.
    return std::make_pair(plain_inlines(content_of(std::max(content_end, tag->end))), next);
  }
  auto role = html_tag_role(name);
  // Tags with another role are left to the block tag handling in lex.
  if (!role || *role != TagRole::InlineTag) return std::nullopt;
  auto m = closing();
  if (!m) return one(raw_html(source()), tag->end);
  // Other inline tags have no node of their own. The opening and closing tags become raw HTML
  // siblings around the parsed contents, so the contents keep their emphasis and links.
  ast::Inlines out;
  out.push_back(raw_html(source()));
  ast::Inlines inner = nested_inlines(content_of(m->first));
  for (auto& i : inner) out.push_back(std::move(i));
  out.push_back(raw_html(collect_range(chars, m->first, m->second)));
  return std::make_pair(std::move(out), m->second);
}

// Reads the text once from left to right. Plain characters collect in word, which is flushed
// before a token is added. Each branch either consumes input and continues or leaves pos alone, so
// a failed construct falls through to the next reading and at last to literal text. blocks selects
// which block tags may become Block tokens.
Toks Parser::lex(Chars chars, bool preformatted, BlockTags blocks) {
  Toks toks;
  TagBounds tb(chars, *index);
  std::string word;
  const std::size_t n = chars.size();
  std::size_t pos = 0;
  while (pos < n) {
    char32_t c = chars[pos];
    if (c == ' ' || (c != '\'' && is_ws(c))) {
      // Whitespace stays in the word here, with its exact count and line feeds, instead of
      // shrinking to one break.
      if (preformatted) {
        brenk_base::utf8::append(word, c);
        ++pos;
        continue;
      }
      flush_word(word, toks);
      bool lf = false;
      while (pos < n && is_ws(chars[pos])) lf |= chars[pos++] == '\n';
      toks.push_back(Tok::inline_tok(lf ? ast::Inline(ast::SoftBreak{}) : ast::Inline(ast::Space{})));
      continue;
    }
    if (c == '\'') {
      std::size_t e = pos;
      while (e < n && chars[e] == '\'') ++e;
      // A lone apostrophe is text, so "don't" stays one word and the emphasis matcher gets runs of
      // at least two.
      if (e - pos == 1) {
        word.push_back('\'');
      } else {
        flush_word(word, toks);
        Tok t;
        t.kind = Tok::Kind::Apostrophes;
        t.count = e - pos;
        toks.push_back(std::move(t));
      }
      pos = e;
      continue;
    }
    if (c == '&') {
      if (auto r = brenk_base::entities::read_reference(chars, pos, n, true)) {
        // The decoded text goes straight into the word and is not read again, so an "&lt;" cannot
        // open a tag, nor can encoded apostrophes start emphasis.
        word += r->first;
        pos = r->second;
      } else {
        word.push_back('&');
        ++pos;
      }
      continue;
    }
    if (c == '<') {
      if (pos + 1 < n) {
        char32_t next = chars[pos + 1];
        if (next == '/') {
          // A closing tag met here was not taken by an opening one. Inline tags are kept as raw
          // HTML; others fall through to the block tag readings below.
          if (auto t = close_tag_parse(chars, pos, tb)) {
            auto role = html_tag_role(t->name);
            if (role && *role == TagRole::InlineTag) {
              flush_word(word, toks);
              toks.push_back(Tok::inline_tok(raw_html(collect_range(chars, t->start, t->end))));
              pos = t->end;
              continue;
            }
          }
        } else if (opens_tag_name(next)) {
          if (auto r = tag_construct(chars, pos, tb)) {
            flush_word(word, toks);
            for (auto& i : r->first) toks.push_back(Tok::inline_tok(std::move(i)));
            pos = r->second;
            continue;
          }
        }
      }
      // With BlockTags::None this test fails, and block tags are left to block_tag_token.
      if (blocks == BlockTags::All ? starts_block_tag(chars, pos)
                                   : blocks == BlockTags::Code && starts_code_tag(chars, pos)) {
        if (auto b = parse_block_tag(chars, pos, tb)) {
          flush_word(word, toks);
          Tok t;
          t.kind = Tok::Kind::Block;
          t.node = std::make_unique<ast::Block>(std::move(b->first));
          toks.push_back(std::move(t));
          pos = b->second;
          continue;
        }
      }
      if (auto t = block_tag_token(chars, pos, tb)) {
        flush_word(word, toks);
        toks.push_back(std::move(t->first));
        pos = t->second;
        continue;
      }
      // No reading fitted. Just the '<' becomes text, and the characters after it are lexed as
      // usual.
      word.push_back('<');
      ++pos;
      continue;
    }
    if (c == '[') {
      BracketResult r = bracket(chars, pos, tb);
      if (r.kind == BracketResult::Literal) {
        word.push_back('[');
      } else {
        // The bracket has to join the word before the flush, so that it stands ahead of the link.
        if (r.kind == BracketResult::BracketThenUrl) word.push_back('[');
        flush_word(word, toks);
        for (auto& i : r.inlines) toks.push_back(Tok::inline_tok(std::move(i)));
      }
      pos = r.next;
      continue;
    }
    // For "{{{x" the test fails at the first brace, which becomes text, and the template is tried
    // from the second.
    if (c == '{' && pos + 2 < n && chars[pos + 1] == '{' &&
        (chars[pos + 2] == ':' || brenk_base::smart_fold::is_alnum(chars[pos + 2]))) {
      if (auto end = tb.template_end(pos)) {
        flush_word(word, toks);
        // The template is kept unexpanded, exactly as written in the source.
        toks.push_back(Tok::inline_tok(ast::RawInline{"mediawiki", collect_range(chars, pos, *end)}));
        pos = *end;
        continue;
      }
      word.push_back('{');
      ++pos;
      continue;
    }
    // A bare address is recognised only where a word begins; directly after other characters it
    // stays part of that word.
    if (word.empty()) {
      if (auto url = links::bare_url(*this, chars, pos)) {
        toks.push_back(Tok::inline_tok(std::move(url->first)));
        pos = url->second;
        continue;
      }
    }
    brenk_base::utf8::append(word, c);
    ++pos;
  }
  // Text that runs up to the end of the input has met no token that would flush it.
  flush_word(word, toks);
  return toks;
}

}  // namespace brenk_readers::mediawiki
