// Blocks: paragraphs, verse, source and example blocks, quotes, lists, headings, drawers.
#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/org/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::org {

namespace {

// Put in front of text that Org would otherwise read as markup. It shows as nothing, but the line
// no longer starts with the special character.
constexpr std::string_view kZeroWidthSpace = "\u200b";
// Past this much copying of nested text the render stops as too large.
constexpr std::size_t kMaxCopyWork = std::size_t{1} << 30;

// The text of a term line that no paragraph of the definition follows.
const ast::Inlines& no_inlines() {
  // The object also serves as a mark: paragraph compares addresses with it to learn that no text
  // follows the term. It has to be the same object on each call.
  static const ast::Inlines kNone;
  return kNone;
}

bool is_paragraph(const ast::Block& b) { return b.is<ast::Plain>() || b.is<ast::Para>(); }

// Call only when is_paragraph(b) holds: whatever is not Plain is read as Para.
const ast::Inlines& paragraph_inlines(const ast::Block& b) {
  return b.is<ast::Plain>() ? b.as<ast::Plain>().content : b.as<ast::Para>().content;
}

// Whether rendering the inlines could add a note: one rendered early would take the number of
// a note before it.
bool has_note(const ast::Inlines& inlines) {
  // A Cite counts as a note too. Other inlines are searched through their nested content.
  return brenk_base::stack::grow([&] {
    for (const ast::Inline& i : inlines) {
      if (i.is<ast::Note>() || i.is<ast::Cite>()) return true;
      bool found = std::visit(
          [&](const auto& x) {
            // Descends into any inline type whose member content is a list of inlines; the other
            // types hold nothing to search. A new inline type with such a member is covered
            // without a change here.
            if constexpr (requires { x.content; }) {
              if constexpr (std::is_same_v<std::decay_t<decltype(x.content)>, ast::Inlines>) return has_note(x.content);
            }
            return false;
          },
          i.v);
      if (found) return true;
    }
    return false;
  });
}

// The format is lowered before the comparison, so name must be given in lower case.
bool is_format(const ast::Block& b, std::string_view name) {
  const auto* r = b.get_if<ast::RawBlock>();
  return r && lower_format(r->format()) == name;
}

// True for the class "drawer" together with at least one other, which becomes the drawer's name:
// "drawer" and "logbook" give ":logbook:". "drawer" alone is not enough, as there would be no
// name.
bool named_drawer(const ast::Block& b) {
  const auto* d = b.get_if<ast::Div>();
  if (!d) return false;
  const auto& cls = d->attr->classes;
  bool drawer = std::find(cls.begin(), cls.end(), "drawer") != cls.end();
  bool other = std::any_of(cls.begin(), cls.end(), [](const std::string& c) { return c != "drawer"; });
  return drawer && other;
}

// The line breaks between two neighbours: "\n" puts c on the next line, "\n\n" leaves a blank line
// between them. emit_blocks writes this before c and takes it back if c renders to nothing.
std::string_view separator(const ast::Block& p, const ast::Block& c) {
  // Two lists next to each other would read as one; two blank lines end a list in Org.
  bool p_list = p.is<ast::BulletList>() || p.is<ast::OrderedList>() || p.is<ast::DefinitionList>();
  bool c_list = c.is<ast::BulletList>() || c.is<ast::OrderedList>() || c.is<ast::DefinitionList>();
  if (p_list && c_list) return "\n\n\n";
  bool c_spaced = c.is<ast::LineBlock>() || c.is<ast::BlockQuote>() || c.is<ast::HorizontalRule>() ||
                  c.is<ast::TableBlock>() || is_format(c, "html");
  // A plain text block keeps what follows close, so a nested list stays directly under its item's
  // text.
  if (p.is<ast::Plain>() || is_format(p, "org")) return c_spaced || c.is<ast::Div>() ? "\n\n" : "\n";
  if (p.is<ast::Header>()) {
    if (c_spaced) return "\n\n";
    // A drawer goes right under its heading; any other division gets a blank line.
    if (c.is<ast::Div>()) return named_drawer(c) ? "\n" : "\n\n";
    return "\n";
  }
  return "\n\n";
}

// Whether Org would take the line for something other than paragraph text. Only the start of the
// line is looked at; guard_lines uses the answer to protect it.
bool starts_org_markup(std::string_view line) {
  if (line.empty()) return false;
  char c = line[0];
  if (c == '*') {
    // Stars make a headline only before a space or at the end of the line: "** x" counts, "*bold*"
    // does not.
    std::size_t i = line.find_first_not_of('*');
    return i == std::string_view::npos || line[i] == ' ';
  }
  if (c == '#') return line.size() == 1 || line[1] == '+' || line[1] == ' ';
  if (c == '|') return true;
  if (c == ':') return line.size() == 1 || line[1] == ' ';
  // Five or more dashes and nothing else are a horizontal rule; "----" is still text.
  if (c == '-' && line.size() >= 5 && line.find_first_not_of('-') == std::string_view::npos) return true;
  if (line.compare(0, 4, "[fn:") == 0) return true;
  // List items would end the paragraph: "- ", "+ " and "1." or "1)" before a blank.
  if ((c == '-' || c == '+') && (line.size() == 1 || line[1] == ' ')) return true;
  // "12. x" has its first non-digit at 2, a dot followed by a space, and counts. "3.14" does not,
  // since a digit follows the dot, and a line of digits alone has no such position.
  std::size_t digits = line.find_first_not_of("0123456789");
  if (digits != std::string_view::npos && digits > 0 && (line[digits] == '.' || line[digits] == ')') &&
      (digits + 1 == line.size() || line[digits + 1] == ' '))
    return true;
  return false;
}

// Lines with text are indented by two spaces; empty ones stay empty, so they carry no trailing
// blanks. When nothing remains, the two delimiters stand directly under each other.
std::string line_block_text(State& st, const ast::LineBlock& lb) {
  std::vector<std::string> lines;
  for (const ast::Inlines& l : lb.lines) {
    std::string t = st.flat(l);
    lines.push_back(t.empty() ? t : "  " + t);
  }
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) joined.push_back('\n');
    joined += lines[i];
  }
  return joined.empty() ? "#+begin_verse\n#+end_verse" : "#+begin_verse\n" + joined + "\n#+end_verse";
}

}  // namespace

// Lowers ASCII letters only and leaves all other bytes alone.
std::string lower_format(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Empty items are skipped together with their separator: "a", "" and "b" joined by a newline give
// two lines, not three.
std::string join_items(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  bool any = false;
  for (const std::string& i : items) {
    if (i.empty()) continue;
    if (any) out += separator;
    out += i;
    any = true;
  }
  return out;
}

// A list is tight when each block in its items is Plain or a tight list itself; a Para or any
// other block makes it loose. A list without blocks is tight. Answers are cached by the block's
// address, so the document must stay in place while it is rendered.
bool State::tight(const ast::Block& b) {
  if (b.is<ast::Plain>()) return true;
  const std::vector<ast::Blocks>* items = nullptr;
  if (const auto* l = b.get_if<ast::BulletList>()) items = &l->items;
  if (const auto* l = b.get_if<ast::OrderedList>()) items = &l->items;
  if (!items) return false;
  // Each list is judged once: the lists nested in it are asked again as they are rendered.
  auto [at, fresh] = tight_lists_.try_emplace(&b, true);
  if (!fresh) return at->second;
  bool all = brenk_base::stack::grow([&] {
    for (const auto& item : *items)
      for (const ast::Block& x : item)
        if (!tight(x)) return false;
    return true;
  });
  // Stored through a new lookup: the nested calls insert into the same map, which can invalidate
  // the iterator from above if it is a hash map.
  tight_lists_[&b] = all;
  return all;
}

// Puts a comma before lines that Org would read as a headline or keyword inside a block. "* a"
// becomes ",* a", ",#+x" becomes ",,#+x", and "a * b" stays as it is. The comma goes after the
// indentation: "  * x" becomes "  ,* x".
std::string escape_code(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::size_t lead = line.find_first_not_of(" \t");
    // A line of blanks only is all indentation, which leaves rest empty and needs no comma.
    if (lead == std::string_view::npos) lead = line.size();
    std::string_view rest = line.substr(lead);
    // Org takes one comma away from a line of commas before "*" or "#+": one more keeps them.
    std::size_t commas = rest.find_first_not_of(',');
    std::string_view after = commas == std::string_view::npos ? std::string_view() : rest.substr(commas);
    bool protect = !after.empty() && (after[0] == '*' || after.compare(0, 2, "#+") == 0);
    out += line.substr(0, lead);
    if (protect) out.push_back(',');
    out += rest;
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    start = nl + 1;
  }
  return out;
}

// For values that must stay on a single Org line, such as keywords, headings and properties, where
// a break would end the value early. Each break character becomes one space, so the length stays
// the same.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

// Protects each line that starts like Org markup by a zero width space. skip_first leaves out the
// first line, for text that follows a list marker or is guarded already. Most paragraphs need
// nothing, so text is only copied once a line to guard turns up.
void guard_lines(std::string& text, bool skip_first) {
  std::string out;
  std::size_t start = 0;
  bool changed = false;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line =
        std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    bool guard = !(skip_first && start == 0) && starts_org_markup(line);
    if (guard && !changed) {
      // The lines before the first guarded one are taken over in one piece; from here on each line
      // is copied.
      out.assign(text, 0, start);
      changed = true;
    }
    if (changed) {
      if (guard) out += kZeroWidthSpace;
      out += line;
      if (nl != std::string::npos) out.push_back('\n');
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (changed) text.swap(out);
}

// Charges the budget for the added prefixes before building the text: three lines with a
// two-character first and rest cost 2 + 2 * 2 = 6. The result is empty when the budget is used up,
// either before or by this charge.
std::string State::indent(std::string_view text, std::string_view first, std::string_view rest) {
  if (brenk_base::budget::exhausted()) return {};
  std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  brenk_base::budget::charge(brenk_base::saturating_add(first.size(), brenk_base::saturating_mul(lines - 1, rest.size())));
  if (brenk_base::budget::exhausted()) return {};
  return common::fill::indent_block(text, first, rest);
}

// Turns the inlines into pieces, fills them to the width and guards the lines that would read as
// markup. after_marker says that the text starts behind a list marker, where its first line is not
// at the start of a line. lead can put a definition's term in front or replace the first inline.
std::string State::paragraph(const ast::Inlines& inlines, std::size_t width, bool after_marker,
                             const ItemLead* lead) {
  bool has_term = lead && lead->term;
  if (inlines.empty() && !has_term) return {};
  Pieces p;
  p.reserve(inlines.size());
  // The inline the paragraph starts with.
  const ast::Inline* first = nullptr;
  if (has_term) {
    // "term :: " before the definition's own text.
    static const ast::Inline kSpace{ast::Space{}};
    static const ast::Inline kColons{ast::Str{"::"}};
    for (const ast::Inline& i : *lead->term) piece(i, p);
    piece(kSpace, p);
    piece(kColons, p);
    // Remembers the inline that the output begins with, for the check after filling. An empty term
    // makes that the space before "::".
    first = lead->term->empty() ? &kSpace : &(*lead->term)[0];
    // A definition that starts with a paragraph continues on the term's line.
    if (&inlines != &no_inlines()) piece(kSpace, p);
  }
  for (std::size_t k = 0; k < inlines.size(); ++k) {
    // Lets a list item show a checkbox in place of its first inline without copying the item.
    const ast::Inline& i = k == 0 && lead && lead->first ? *lead->first : inlines[k];
    if (!first) first = &i;
    piece(i, p);
  }
  // Text outside ASCII is measured character by character.
  auto non_ascii = [](const Piece& x) {
    return x.kind == Piece::Kind::Text &&
           std::any_of(x.content.begin(), x.content.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  bool wide = std::any_of(p.begin(), p.end(), non_ascii);
  if (wide) {
    Pieces split;
    for (Piece& x : p) {
      if (!non_ascii(x)) {
        split.push_back(std::move(x));
        continue;
      }
      // Cuts the text into UTF-8 characters by their first byte: 0xC3 starts two bytes, 0xE2
      // three, 0xF0 four. A stray continuation byte stands alone.
      for (std::size_t i = 0; i < x.content.size();) {
        std::size_t len = 1;
        unsigned char b = static_cast<unsigned char>(x.content[i]);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        // A sequence cut off at the end of the text takes only the bytes that are left.
        len = std::min(len, x.content.size() - i);
        split.push_back(Piece::text(x.content.substr(i, len)));
        i += len;
      }
    }
    p.swap(split);
  }
  // The width can arrive as 0, because nested lists subtract their markers from it; at least 1
  // goes to the filler. The other wrap modes set no limit.
  std::size_t w = wrap == brenk_core::WrapMode::Auto ? std::max<std::size_t>(width, 1) : common::fill::kUnlimited;
  std::string out;
  common::fill::LineSink sink(out);
  common::fill::fill_pieces(p, sink, w, 0, wrap == brenk_core::WrapMode::Preserve, after_marker);
  // Looks at the first inline, not just the first character: a "*" that comes from a literal
  // string is guarded, while one written as the opening mark of bold text has to stay bare.
  if (!after_marker && !out.empty()) {
    const auto* s = first ? first->get_if<ast::Str>() : nullptr;
    if (s && !s->text.empty() && (out[0] == '#' || out[0] == '|' || out[0] == '*'))
      out.insert(0, kZeroWidthSpace);
  }
  // Later lines (and a first line the rule above leaves) that would read as Org markup.
  guard_lines(out, after_marker || out.compare(0, kZeroWidthSpace.size(), kZeroWidthSpace) == 0);
  return out;
}

// The levels of quotes a quote holds, as its rendering finds them: quotes in its lists,
// divisions, figures and definitions count, quotes in notes do not. Each quote is judged once.
// Tables are left to the rendering, which may leave cells out.
std::optional<std::int64_t> State::quote_height(const ast::BlockQuote& q) {
  // Also finds cached failures: a quote holding a table has an empty height stored and is not
  // walked again.
  if (auto at = quote_heights_.find(&q); at != quote_heights_.end()) return at->second;
  std::optional<std::int64_t> height = brenk_base::stack::grow([&]() -> std::optional<std::int64_t> {
    // Starts at -1, so a quote without inner quotes ends at height 0, and one around it at 1.
    std::int64_t highest = -1;
    bool known = true;
    // A lambda cannot name itself, so it receives itself as the second argument. Once a table
    // makes the height unknown, the rest of the walk is cut short.
    auto walk = [&](const ast::Blocks& bs, auto& self) -> void {
      for (const ast::Block& b : bs) {
        if (!known) return;
        brenk_base::stack::grow([&] {
          if (const auto* inner = b.get_if<ast::BlockQuote>()) {
            auto h = quote_height(*inner);
            if (h) highest = std::max(highest, *h);
            else known = false;
          } else if (const auto* l = b.get_if<ast::BulletList>()) {
            for (const auto& item : l->items) self(item, self);
          } else if (const auto* l = b.get_if<ast::OrderedList>()) {
            for (const auto& item : l->items) self(item, self);
          } else if (const auto* d = b.get_if<ast::DefinitionList>()) {
            for (const auto& item : d->items)
              for (const auto& def : item.definitions) self(def, self);
          } else if (const auto* d = b.get_if<ast::Div>()) {
            self(d->content, self);
          } else if (const auto* f = b.get_if<ast::Figure>()) {
            self(f->content, self);
          } else if (b.is<ast::TableBlock>()) {
            known = false;
          }
        });
      }
    };
    walk(q.content, walk);
    if (!known) return std::nullopt;
    return highest + 1;
  });
  quote_heights_.emplace(&q, height);
  return height;
}

// Renders blocks into a string of their own by pointing sink_ at a temporary Sink. Used where the
// text must exist before the lines above it can be written, as for captions with notes and quotes
// of unknown height.
std::string State::blocks(const ast::Blocks& bs, std::size_t width, bool after_marker) {
  Sink own;
  Sink* outer = std::exchange(sink_, &own);
  // Puts the outer sink back on each way out, exceptions included. It is declared after own and so
  // destroyed first, which keeps sink_ from pointing at a dead Sink.
  struct Restore {
    State& st;
    Sink* outer;
    ~Restore() { st.sink_ = outer; }
  } restore{*this, outer};
  emit_list(bs, width, after_marker);
  // Text rendered on its own is copied into its place once more.
  copy_work_ = brenk_base::saturating_add(copy_work_, own.text.size());
  // Spending the maximum uses up the budget, and the exhausted checks throughout the render then
  // end it.
  if (copy_work_ > kMaxCopyWork) brenk_base::budget::spend(std::numeric_limits<std::size_t>::max());
  if (brenk_base::budget::exhausted()) return {};
  return std::move(own.text);
}

// Works on pointers so that emit_blocks can also take the blocks of several definitions as one
// run, without copying them.
void State::emit_list(const ast::Blocks& bs, std::size_t width, bool after_marker, const ItemLead* lead) {
  std::vector<const ast::Block*> list;
  list.reserve(bs.size());
  for (const ast::Block& b : bs) list.push_back(&b);
  emit_blocks(list, width, after_marker, lead);
}

// Adds the sink's prefix late: a newline only notes that a line has begun, and the prefix is
// written when text follows. With the prefix "  ", "a\n\nb" becomes "a\n\n  b", so blank lines
// carry no trailing spaces.
void State::write(std::string_view text) {
  Sink& k = *sink_;
  while (!text.empty()) {
    if (text[0] == '\n') {
      k.text.push_back('\n');
      k.line_pending = true;
      text.remove_prefix(1);
      continue;
    }
    if (k.line_pending) {
      k.line_pending = false;
      if (!k.prefix.empty()) {
        brenk_base::budget::spend(k.prefix.size());
        k.text += k.prefix;
      }
    }
    std::string_view part = text.substr(0, text.find('\n'));
    k.text += part;
    text.remove_prefix(part.size());
  }
}

// Writes blocks one after another with the separator each pair needs. A block that renders to
// nothing is undone together with its separator, and prev stays at the last block that wrote
// something, so the next separator fits what is really there.
void State::emit_blocks(std::span<const ast::Block* const> bs, std::size_t width, bool after_marker,
                        const ItemLead* lead) {
  brenk_base::stack::grow([&] {
    // Stands for the line of a definition's term when no paragraph of its own carries it.
    static const ast::Block kTermLine{ast::Plain{}};
    const ast::Block* prev = nullptr;
    bool marker = after_marker;
    // The definition starts with a code block, a list or the like, so the term gets a line of its
    // own. kTermLine then stands in as a Plain predecessor, and lead is cleared because the term
    // must not be written twice.
    if (lead && lead->term && (bs.empty() || !is_paragraph(*bs[0]))) {
      write(paragraph(no_inlines(), width, marker, lead));
      prev = &kTermLine;
      marker = false;
      lead = nullptr;
    }
    for (std::size_t i = 0; i < bs.size(); ++i) {
      if (brenk_base::budget::exhausted()) return;
      const ast::Block& b = *bs[i];
      // Two marks: before lies ahead of the separator and is where a rollback returns to; start
      // lies behind it and shows whether the block itself wrote anything.
      Mark before = mark();
      if (prev) write(separator(*prev, b));
      // Only text may share a list marker's line: a block starts on the next one.
      if (marker && !is_paragraph(b)) write("\n");
      Mark start = mark();
      emit_block(b, width, marker, i == 0 ? lead : nullptr);
      if (!wrote_since(start)) {
        rollback(before);
        continue;
      }
      // Cleared only after a block has written something. If the first block is empty, the next
      // one still stands behind the list marker.
      marker = false;
      prev = &b;
    }
  });
}

// The visitor's result is written after it returns, so a branch that streams its content may still
// return its closing line, such as "\n#+end_quote".
void State::emit_block(const ast::Block& b, std::size_t width, bool after_marker, const ItemLead* lead) {
  if (brenk_base::budget::exhausted()) return;
  brenk_base::stack::grow([&] {
    // Text blocks are rendered whole; blocks holding blocks stream their content and give "".
    write(std::visit(
        ast::overloaded{
            [&](const ast::Plain& p) { return paragraph(p.content, width, after_marker, lead); },
            [&](const ast::Para& p) { return paragraph(p.content, width, after_marker, lead); },
            [&](const ast::LineBlock& lb) { return line_block_text(*this, lb); },
            [&](const ast::CodeBlock& c) {
              // Trailing newlines go, since one is added before the closing line anyway.
              std::string_view text = c.text;
              while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
              std::string body = escape_code(text);
              const auto& cls = c.attr->classes;
              std::string head, tail;
              // The first class is taken as the language. Classes "python" and "numberLines" with
              // startFrom=10 give "#+begin_src python -n 10". Without classes the text becomes an
              // example block.
              if (!cls.empty()) {
                std::string lang = one_line(cls[0]);
                // The names under which Org knows these languages.
                if (lang == "commonlisp") lang = "lisp";
                else if (lang == "bash") lang = "sh";
                else if (lang == "c") lang = "C";
                else if (lang == "r") lang = "R";
                head = "#+begin_src " + lang;
                bool numbered = std::any_of(cls.begin(), cls.end(), [](const std::string& x) {
                  return x == "number-lines" || x == "numberLines" || x == "numberlines";
                });
                if (numbered) {
                  head += " -n";
                  for (const auto& [k, v] : c.attr->attrs)
                    if (k == "startFrom") {
                      head += " " + one_line(v);
                      break;
                    }
                }
                tail = "#+end_src";
              } else {
                head = "#+begin_example";
                tail = "#+end_example";
              }
              // An empty body adds no line of its own, so no blank line appears in the block.
              std::string out = body.empty() ? head + "\n" + tail : head + "\n" + body + "\n" + tail;
              if (!c.attr->id.empty()) out = "#+name: " + one_line(c.attr->id) + "\n" + out;
              return out;
            },
            [&](const ast::RawBlock& r) {
              // A format other than Org, LaTeX, TeX or HTML yields nothing, and emit_blocks then
              // takes the separator back.
              std::string f = lower_format(r.format());
              std::string_view text = r.text();
              while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
              if (f == "org" || f == "latex" || f == "tex") return std::string(text);
              // Org 9 exports raw HTML from an export block; lines that Org would read as
              // headlines or keywords get the comma Org takes away again.
              if (f == "html") return "#+begin_export html\n" + escape_code(text) + "\n#+end_export";
              return std::string();
            },
            [&](const ast::BlockQuote& q) {
              // Org ends a quote block at the first "#+end_quote" line, an inner quote's too: a
              // quote that holds quotes is a special block named after how many levels of
              // quotes it holds, so that no two blocks nested in each other share a name.
              auto block_name = [](std::int64_t height) {
                // Height 0 is "quote", 1 is "blockquote", 2 is "blockquote2". A quote is at least
                // one level higher than those inside it, so the names differ.
                return height == 0 ? std::string("quote")
                                   : height == 1 ? std::string("blockquote") : "blockquote" + std::to_string(height);
              };
              // quote_height_seen reports the highest quote met while rendering. It is reset for
              // this quote's content and afterwards raised to this quote's own height, so that an
              // enclosing quote of unknown height can still count it.
              std::int64_t saved = quote_height_seen;
              quote_height_seen = -1;
              if (auto known = quote_height(q)) {
                // Named before its content is rendered: the content goes straight after the head.
                std::string name = block_name(*known);
                write("#+begin_" + name);
                Mark before = mark();
                write("\n");
                Mark start = mark();
                emit_list(q.content, width, false);
                // With no content the newline is taken back too, which leaves the opening line
                // directly above the closing one.
                if (!wrote_since(start)) rollback(before);
                quote_height_seen = std::max(saved, *known);
                return "\n#+end_" + name;
              }
              // The height is unknown because of a table, so the content is rendered first and the
              // name chosen from what was seen.
              std::string inner = blocks(q.content, width, false);
              std::int64_t height = quote_height_seen + 1;
              quote_height_seen = std::max(saved, height);
              std::string name = block_name(height);
              return inner.empty() ? "#+begin_" + name + "\n#+end_" + name
                                   : "#+begin_" + name + "\n" + inner + "\n#+end_" + name;
            },
            [&](const ast::BulletList& l) {
              bool loose = !tight(b);
              for (std::size_t k = 0; k < l.items.size(); ++k) {
                const ast::Blocks& item = l.items[k];
                std::optional<ast::Inline> box;
                // A first string starting with U+2610 becomes "[ ]" and one starting with U+2612
                // "[X]". Both characters take three bytes in UTF-8, hence the 3. The change is
                // made in a copy held by box, and the document stays untouched.
                if (task_lists && !item.empty() && is_paragraph(item[0])) {
                  const ast::Inlines& inl = paragraph_inlines(item[0]);
                  const ast::Str* s = !inl.empty() ? inl[0].get_if<ast::Str>() : nullptr;
                  if (s && (s->text.view().substr(0, 3) == "\u2610" || s->text.view().substr(0, 3) == "\u2612")) {
                    ast::StrText t = s->text;
                    t = (t.view().substr(0, 3) == "\u2610" ? "[ ]" : "[X]") + t.substr(3);
                    box.emplace(ast::Str{std::move(t)});
                  }
                }
                ItemLead with_box{nullptr, box ? &*box : nullptr};
                // Two columns go to the marker. The test keeps the unsigned width from wrapping
                // round below zero.
                item_into(k, loose, "- ", "  ", [&] { emit_list(item, width > 2 ? width - 2 : 0, true, box ? &with_box : nullptr); });
              }
              return std::string();
            },
            [&](const ast::OrderedList& l) {
              bool loose = !tight(b);
              const auto& la = l.list_attrs;
              // Both parenthesis styles become "1)"; any other delimiter becomes "1.".
              char delim = la.delim == ast::ListNumberDelimiter::OneParen || la.delim == ast::ListNumberDelimiter::TwoParens ? ')' : '.';
              for (std::size_t k = 0; k < l.items.size(); ++k) {
                std::int64_t n = la.start;
                auto step = static_cast<std::int64_t>(std::min<std::size_t>(k, std::numeric_limits<std::int64_t>::max()));
                // Item k gets start + k: a list starting at 3 counts 3, 4, 5. Near the 64-bit
                // maximum the number stays there instead of overflowing.
                n = n > std::numeric_limits<std::int64_t>::max() - step ? std::numeric_limits<std::int64_t>::max() : n + step;
                std::string label = std::to_string(n);
                label.push_back(delim);
                // Later lines align with the text after the label: "10." has length 3, so they get
                // 4 spaces. The counter added below is not part of this indent.
                std::size_t len = label.size();
                std::string marker = label + " ";
                // Org numbers a list from 1 whatever the label says; "[@3]" on the first item sets
                // another start.
                if (k == 0 && la.start != 1) marker += "[@" + std::to_string(la.start) + "] ";
                item_into(k, loose, marker, std::string(len + 1, ' '),
                          [&] { emit_list(l.items[k], width > len + 1 ? width - (len + 1) : 0, true); });
              }
              return std::string();
            },
            [&](const ast::DefinitionList& dl) {
              // One definition that begins with a Para makes the whole list loose.
              bool loose = false;
              for (const auto& item : dl.items)
                for (const auto& d : item.definitions)
                  if (!d.empty() && d[0].is<ast::Para>()) loose = true;
              std::vector<const ast::Block*> list;
              for (std::size_t k = 0; k < dl.items.size(); ++k) {
                const auto& item = dl.items[k];
                // The definitions read as one item, the term and "::" before them.
                list.clear();
                for (const auto& d : item.definitions)
                  for (const ast::Block& x : d) list.push_back(&x);
                if (list.empty()) {
                  item_into(k, loose, "- ", "  ", [&] { write(one_line(flat(item.term)) + " :: "); });
                  continue;
                }
                // Passed down through emit_blocks: a first paragraph continues the term's line,
                // any other first block leaves the term on a line of its own.
                ItemLead term{&item.term, nullptr};
                std::size_t inner = width > 2 ? width - 2 : 0;
                item_into(k, loose, "- ", "  ", [&] { emit_blocks(list, inner, true, &term); });
              }
              return std::string();
            },
            [&](const ast::Header& h) {
              // At least one star is needed for a headline, so level 0 or below becomes 1; 32 is
              // the upper limit.
              std::int64_t level = std::clamp<std::int64_t>(h.level, 1, 32);
              std::string out(static_cast<std::size_t>(level), '*');
              out += " " + one_line(flat(h.content));
              const ast::Attr& a = *h.attr;
              // The property drawer has to follow the headline directly for Org to attach it, so
              // it is part of the same text. Without attributes no drawer is written.
              if (!a.id.empty() || !a.classes.empty() || !a.attrs.empty()) {
                out += "\n:PROPERTIES:";
                if (!a.id.empty()) out += "\n:CUSTOM_ID: " + one_line(a.id);
                if (!a.classes.empty()) {
                  out += "\n:CLASS:";
                  for (std::size_t i = 0; i < a.classes.size(); ++i) out += (i ? " " : " ") + one_line(a.classes[i]);
                }
                for (const auto& [k, v] : a.attrs) out += "\n:" + one_line(k) + ": " + one_line(v);
                out += "\n:END:";
              }
              return out;
            },
            [&](const ast::HorizontalRule&) { return std::string("--------------"); },
            [&](const ast::TableBlock& t) { return table(*t.table); },
            [&](const ast::Figure& f) {
              // Org wants the caption above the content. If the caption holds a note, writing it
              // first would give that note the lower number, so the content is then rendered to a
              // string first and the caption placed before it.
              bool caption_first = true;
              for (const ast::Block& c : f.caption->long_caption)
                if (is_paragraph(c) && has_note(paragraph_inlines(c))) caption_first = false;
              if (caption_first) {
                std::string cap = one_line(caption_line(f.caption->long_caption));
                if (!cap.empty()) write("#+caption: " + cap + "\n");
                if (!f.attr->id.empty()) write("<<" + one_line(f.attr->id) + ">>\n");
                emit_list(f.content, width, false);
                return std::string();
              }
              // Notes are numbered in the order they are rendered: the content's come first.
              std::string content = blocks(f.content, width, false);
              if (!f.attr->id.empty()) content = "<<" + one_line(f.attr->id) + ">>\n" + content;
              std::string cap = one_line(caption_line(f.caption->long_caption));
              return cap.empty() ? content : "#+caption: " + cap + "\n" + content;
            },
            [&](const ast::Div& d) {
              const ast::Attr& a = *d.attr;
              // The content on the lines after a head, if it renders to anything.
              auto content_after = [&] {
                Mark before = mark();
                write("\n");
                Mark start = mark();
                emit_list(d.content, width, false);
                if (!wrote_since(start)) rollback(before);
              };
              if (named_drawer(b)) {
                std::string name;
                // The first class other than "drawer" names the drawer; further classes are not
                // written.
                for (const auto& c : a.classes)
                  if (c != "drawer") {
                    name = c;
                    break;
                  }
                write(":" + one_line(name) + ":");
                content_after();
                return std::string("\n:END:");
              }
              static constexpr std::string_view kSpecial[] = {"tip", "note", "quote", "center", "warning", "caution", "important"};
              // The class count stands for "none found". The first matching class wins; the
              // comparison ignores case, but the name is written as spelled.
              std::size_t chosen = a.classes.size();
              for (std::size_t i = 0; i < a.classes.size() && chosen == a.classes.size(); ++i)
                for (std::string_view sp : kSpecial)
                  if (lower_format(a.classes[i]) == sp) chosen = i;
              if (chosen < a.classes.size()) {
                std::string name = one_line(a.classes[chosen]);
                std::vector<std::string> lines;
                if (!a.id.empty()) lines.push_back("#+name: " + one_line(a.id));
                // Keeps what the block name cannot carry: classes "box" and "note" with the
                // attribute k=v give "#+attr_html: :class box :k v" above "#+begin_note".
                if (a.classes.size() > 1 || !a.attrs.empty()) {
                  std::string attr = "#+attr_html:";
                  if (a.classes.size() > 1) {
                    attr += " :class";
                    for (std::size_t i = 0; i < a.classes.size(); ++i)
                      if (i != chosen) attr += " " + one_line(a.classes[i]);
                  }
                  for (const auto& [k, v] : a.attrs) attr += " :" + one_line(k) + " " + one_line(v);
                  lines.push_back(attr);
                }
                lines.push_back("#+begin_" + name);
                write(join_items(lines, "\n"));
                content_after();
                return "\n#+end_" + name;
              }
              // With neither a special class nor an id the division leaves no trace, and its
              // content is written as if it stood alone.
              if (a.id.empty()) {
                emit_list(d.content, width, false);
                return std::string();
              }
              write("<<" + one_line(a.id) + ">>");
              content_after();
              return std::string();
            },
        },
        b.v));
  });
}

}  // namespace brenk_writers::org
