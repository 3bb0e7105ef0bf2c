// The block dispatcher, hyperlink targets, block quotes, section titles, paragraphs and
// literal blocks.
#include <algorithm>

#include "ast/ast.hpp"
#include "base/stack/segment.hpp"
#include "readers/rst/directive_options.hpp"
#include "readers/rst/markers.hpp"
#include "readers/rst/parser.hpp"
#include "readers/transliterate.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rst {

using brenk_core::extensions::Extension;

Parser::Parser(const definitions::Definitions& d, brenk_core::extensions::Extensions ext,
               unsigned depth, Allowances& a)
    : defs(d), extensions(ext), include_depth(depth), allowances(a) {}

// A list of nothing but spaces and soft breaks comes out empty. The list is rebuilt only when
// there is something to cut.
void trim_inlines(ast::Inlines& xs) {
  auto soft = [](const ast::Inline& x) { return x.is<ast::Space>() || x.is<ast::SoftBreak>(); };
  std::size_t b = 0;
  while (b < xs.size() && soft(xs[b])) ++b;
  std::size_t e = xs.size();
  while (e > b && soft(xs[e - 1])) --e;
  if (b == 0 && e == xs.size()) return;
  ast::Inlines kept;
  kept.reserve(e - b);
  for (std::size_t k = b; k < e; ++k) kept.push_back(std::move(xs[k]));
  xs = std::move(kept);
}

// Nested regions come back through here, as block_quote does, so block_depth counts the levels now
// open and must be lowered again after each one.
ast::Blocks Parser::blocks(const Lines& lines) {
  if (block_depth >= kMaxBlockDepth) {
    // Too deep: the region's lines become one paragraph.
    std::string text;
    for (auto l : lines) {
      if (is_blank(l)) continue;
      if (!text.empty()) text += '\n';
      text += trim(l);
    }
    ast::Blocks out;
    if (!text.empty()) out.push_back(ast::Para{inlines(text)});
    return out;
  }
  ++block_depth;
  ast::Blocks out = brenk_base::stack::grow([&] { return blocks_at_depth(lines); });
  --block_depth;
  return out;
}

ast::Blocks Parser::blocks_at_depth(const Lines& lines) {
  ast::Blocks out;
  dispatch(lines, out);
  return out;
}

namespace {

// The first class is the mark itself, and the classes after it are meant for the next block.
// dispatch takes such a Div out of the output again.
bool is_pending_marker(const ast::Block& b) {
  const auto* d = b.get_if<ast::Div>();
  return d && d->content.empty() && !d->attr->classes.empty() &&
         d->attr->classes[0] == kPendingClass;
}

// Reads three lines without a bounds check, so the caller must make sure that i + 2 is a valid
// index.
bool starts_grid(const Lines& lines, std::size_t i) {
  for (std::size_t k = i; k < i + 3; ++k)
    if (lines[k].empty() || (lines[k][0] != '+' && lines[k][0] != '|')) return false;
  return true;
}

bool starts_simple(std::string_view line) {
  std::string_view t = trim(line);
  return !t.empty() && t[0] == '=' && t.find_first_not_of("= ") == std::string_view::npos;
}

}  // namespace

// Reads one block per round by trying the block kinds in a fixed order. Ids from hyperlink targets
// and classes from pending markers wait in local variables until a later round produces a block to
// carry them.
void Parser::dispatch(const Lines& lines, ast::Blocks& out) {
  const std::size_t n = lines.size();
  std::vector<std::string> pending_ids;
  std::optional<std::vector<std::string>> pending_classes;
  std::size_t i = 0;
  while (i < n) {
    if (is_blank(lines[i])) {
      ++i;
      continue;
    }
    std::string_view line = lines[i];
    auto kind = markers::classify_explicit(line);
    if (kind && kind->kind == markers::ExplicitKind::HyperlinkTarget) {
      // A target that turns out malformed is not consumed here and falls through to the tests
      // below. A good one skips the end of the round, so classes already pending survive it.
      if (auto next = hyperlink_target(lines, i, pending_ids)) {
        i = *next;
        continue;
      }
    }
    // Everything in `out` from k on was made in this round, which is how the wrapping steps below
    // know what to take.
    const std::size_t k = out.size();
    std::size_t next = i + 1;
    if (indent_of(line) > 0) {
      next = block_quote(lines, i, out);
    } else {
      bool done = false;
      std::string_view nextline = i + 1 < n ? lines[i + 1] : std::string_view{};
      if (auto c = markers::adornment_char(line)) {
        // Title with overline, then transition.
        std::string_view t = nextline;
        std::string_view u = i + 2 < n ? lines[i + 2] : std::string_view{};
        std::size_t len_i = char_count(trim(line));
        // Both lines must use the same character and have equal length, and the title may not be
        // longer: "=====" around "Title" fits, "====" does not.
        if (!is_blank(t) && !markers::adornment_char(t) && markers::adornment_char(u) == c &&
            char_count(trim(u)) == len_i && len_i >= char_count(trim(t))) {
          out.push_back(header(trim(t), static_cast<unsigned char>(*c), true));
          next = i + 3;
          done = true;
        } else if (len_i >= 4 && (i + 1 >= n || is_blank(nextline))) {
          out.push_back(ast::HorizontalRule{});
          next = i + 1;
          done = true;
        }
      }
      if (!done) {
        // The underline test runs before the list and table tests, so a line that looks like a
        // list item is still a title if the next line underlines it at full width. The table
        // readers may decline by returning nothing, and the later tests then get their turn.
        if (auto u = markers::adornment_char(nextline);
            u && char_count(trim(nextline)) >= char_count(trim(line))) {
          out.push_back(header(trim(line), static_cast<unsigned char>(*u), false));
          next = i + 2;
        } else if (auto grid = line[0] == '+' && i + 2 < n && starts_grid(lines, i)
                                   ? grid_table(lines, i, out)
                                   : std::nullopt) {
          next = *grid;
        } else if (auto simple = i + 1 < n && starts_simple(line) ? simple_table(lines, i, out)
                                                                  : std::nullopt) {
          next = *simple;
        } else if (markers::bullet_content_col(line)) {
          next = bullet_list(lines, i, out);
        } else if (auto e = markers::enumerator(line);
                   e && markers::item_well_formed(lines, i, e->content_col, e->style, e->delim)) {
          next = enumerated_list(lines, i, out);
        } else if (markers::field_marker(line)) {
          next = field_list(lines, i, out);
        } else if (kind) {
          next = explicit_markup(lines, i, out);
        } else if (std::string_view t = trim_start(line);
                   !t.empty() && t[0] == '|' && (t.size() == 1 || t[1] == ' ')) {
          next = line_block(lines, i, out);
        } else if (markers::option_marker(line)) {
          // A line above an indented one could begin many of the kinds tested earlier, so the
          // definition list comes this late, with the paragraph taking what remains.
          next = option_list(lines, i, out);
        } else if (i + 1 < n && !is_blank(nextline) && indent_of(nextline) > 0) {
          next = definition_list(lines, i, out);
        } else {
          next = paragraph(lines, i, out);
        }
      }
    }
    // Moves on by at least one line whatever the block reader returned, so the loop must end.
    i = std::max(next, i + 1);

    // End of the iteration. The pending-class marker comes out first, so that neither the
    // classes already pending nor the pending targets wrap it.
    std::optional<std::vector<std::string>> marker_classes;
    if (out.size() > k && is_pending_marker(out.back())) {
      const auto& cls = out.back().as<ast::Div>().attr->classes;
      marker_classes.emplace(cls.begin() + 1, cls.end());
      out.pop_back();
    }
    // Classes wrap all that this round made in one Div. If the round made nothing, they are
    // dropped, unless it brought another marker, in which case both sets are joined below.
    if (pending_classes) {
      if (out.size() > k) {
        ast::Blocks made(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(k)),
                         std::make_move_iterator(out.end()));
        out.resize(k);
        out.push_back(options::class_div(std::move(*pending_classes), std::move(made)));
        pending_classes.reset();
      } else if (!marker_classes) {
        pending_classes.reset();
      }
    }
    // Runs after the class wrapping, so attach_targets is given the finished Div. Without new
    // output the ids keep waiting.
    if (!pending_ids.empty() && out.size() > k) {
      ast::Blocks made(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(k)),
                       std::make_move_iterator(out.end()));
      out.resize(k);
      for (auto& b : options::attach_targets(std::move(made), pending_ids))
        out.push_back(std::move(b));
      pending_ids.clear();
    }
    // Stored last, so that the classes first apply in the next round. Markers for "a" and then "b"
    // before a paragraph give one Div with both.
    if (marker_classes) {
      if (pending_classes) {
        for (auto& c : *marker_classes) pending_classes->push_back(std::move(c));
      } else {
        pending_classes = std::move(marker_classes);
      }
    }
  }
}

// Records the target under its normalized name and returns the line after it, or nothing, with no
// change to `targets` or `pending_ids`, when the syntax does not fit.
std::optional<std::size_t> Parser::hyperlink_target(const Lines& lines, std::size_t i,
                                                    std::vector<std::string>& pending_ids) {
  std::size_t end = markers::indented_block_end(lines, i, indent_of(lines[i]));
  std::string_view u = trim_start(lines[i]);
  if (u.substr(0, 2) == "..") u = trim_start(u.substr(2));
  if (u.size() < 2 || u[0] != '_') return std::nullopt;
  std::string name;
  std::string_view link;
  // Between backquotes a colon is part of the name: "_`a: b`: x" has the name "a: b" and the link
  // "x".
  if (u[1] == '`') {
    std::size_t close = u.find('`', 2);
    if (close == std::string_view::npos) return std::nullopt;
    name = std::string(u.substr(2, close - 2));
    std::string_view rest = trim_start(u.substr(close + 1));
    if (rest.empty() || rest[0] != ':') return std::nullopt;
    link = rest.substr(1);
  } else {
    std::size_t p = 1;
    bool found = false;
    while (p < u.size()) {
      // An escaped character is skipped so that its colon cannot end the name. An unescaped colon
      // ends it only before a blank or at the end of the line, so "_a:b: x" has the name "a:b".
      if (u[p] == '\\') {
        p += 2;
        continue;
      }
      if (u[p] == ':' && (p + 1 == u.size() || u[p + 1] == ' ')) {
        found = true;
        break;
      }
      ++p;
    }
    if (!found) return std::nullopt;
    std::string_view raw = u.substr(1, p - 1);
    // Only an escaped colon loses its backslash; other backslashes stay in the name.
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '\\' && k + 1 < raw.size() && raw[k + 1] == ':') {
        name += ':';
        ++k;
      } else {
        name += raw[k];
      }
    }
    link = u.substr(p + 1);
  }
  std::string url(trim(link));
  // Continuation lines are joined without a blank, so a long link may be split over several lines.
  for (std::size_t k = i + 1; k < end; ++k)
    if (!is_blank(lines[k])) url += trim(lines[k]);
  std::string key = normalize_name(name);
  // No link means that the target marks a place in this document: the name leads to "#" plus the
  // id, and dispatch puts the id on the next block made.
  if (url.empty()) {
    std::string id(trim(name));
    targets[key] = "#" + id;
    pending_ids.push_back(std::move(id));
  } else if (indirect_referent(url)) {
    // Kept unescaped, because the text refers to something else rather than being a link itself.
    targets[key] = url;
  } else {
    targets[key] = escape_uri(url);
  }
  return end;
}

// The first line sets the indentation, and the quote runs until a line with less. `end` moves only
// on lines with text, so blank lines after the quote stay outside.
std::size_t Parser::block_quote(const Lines& lines, std::size_t i, ast::Blocks& out) {
  std::size_t q = indent_of(lines[i]);
  std::size_t end = i + 1;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    if (is_blank(lines[k])) continue;
    if (indent_of(lines[k]) < q) break;
    end = k + 1;
  }
  Lines region;
  region.reserve(end - i);
  for (std::size_t k = i; k < end; ++k)
    region.push_back(is_blank(lines[k]) ? std::string_view{} : dedent(lines[k], q));
  out.push_back(ast::BlockQuote{blocks(region)});
  return end;
}

std::size_t Parser::explicit_markup(const Lines& lines, std::size_t i, ast::Blocks& out) {
  std::size_t end = markers::explicit_extent(lines, i);
  auto kind = markers::classify_explicit(lines[i]);
  // Kinds other than a directive are consumed without output.
  if (kind && kind->kind == markers::ExplicitKind::Directive) directive(kind->label, lines, i, end, out);
  return end;
}

// Levels follow the order in which styles first appear, and a style is the character together with
// the overline. If "=" underlines come first, then "-", then "=" with an overline, they get levels
// 1, 2 and 3.
ast::Block Parser::header(std::string_view title, char32_t c, bool overline) {
  std::int64_t level;
  auto style = std::make_pair(c, overline);
  auto it = std::find(title_styles.begin(), title_styles.end(), style);
  if (it != title_styles.end()) {
    level = (it - title_styles.begin()) + 1;
  } else {
    title_styles.push_back(style);
    level = static_cast<std::int64_t>(title_styles.size());
  }
  ast::Inlines xs = inlines(title);
  std::string plain = ast::to_plain_text(xs);
  std::string id;
  bool gfm = extensions.has(Extension::gfm_auto_identifiers);
  if (gfm || extensions.has(Extension::auto_identifiers)) {
    std::string base = extensions.has(Extension::ascii_identifiers)
                           ? transliterate::rst_asciify(plain)
                           : plain;
    if (gfm) {
      // A title that leaves no usable characters still needs an identifier, hence the fixed word.
      if (ast::slug_gfm(base).empty()) base = "section";
      id = ids.assign(true, base);
    } else {
      id = ids.assign(false, base);
    }
  }
  // The title becomes a target by its own text, in the same map that hyperlink_target fills, so a
  // later entry of the same name replaces an earlier one.
  if (!trim(plain).empty()) targets[normalize_name(plain)] = "#" + id;
  ast::Header h;
  h.level = level;
  h.attr = ast::Attr{id, {}, {}};
  h.content = std::move(xs);
  return h;
}

namespace {

// "Code::" becomes "Code:", "Code ::" becomes "Code", and "::" alone becomes empty, which tells
// paragraph to write no text before the literal block.
std::string minimize_colons(std::string_view text) {
  std::string_view t = trim_end(text);
  if (t.size() >= 2 && t.substr(t.size() - 2) == "::") t.remove_suffix(2);
  if (trim(t).empty()) return {};
  std::string_view te = trim_end(t);
  if (te.size() != t.size()) return std::string(te);
  return std::string(t) + ":";
}

}  // namespace

std::size_t Parser::paragraph(const Lines& lines, std::size_t i, ast::Blocks& out) {
  const std::size_t n = lines.size();
  std::size_t j = i + 1;
  while (j < n && !is_blank(lines[j])) {
    // An adornment at least as wide as the line above it ends the paragraph and is left for
    // dispatch to read.
    if (markers::adornment_char(lines[j]) &&
        char_count(trim(lines[j])) >= char_count(trim(lines[j - 1])))
      break;
    ++j;
  }
  std::string text;
  for (std::size_t k = i; k < j; ++k) {
    if (k > i) text += '\n';
    text += trim(lines[k]);
  }
  text = std::string(trim_end(text));
  auto para_of = [&](std::string_view t) {
    ast::Inlines xs = inlines_no_trim(t);
    trim_inlines(xs);
    return ast::Para{options::splice_lone_span(std::move(xs))};
  };
  // The closing "::" announces a literal block, but only if the next line with text is indented or
  // begins with adornment punctuation. Otherwise the paragraph is written with its colons
  // unchanged.
  if (text.size() >= 2 && text.substr(text.size() - 2) == "::" && j < n) {
    std::size_t s = j;
    while (s < n && is_blank(lines[s])) ++s;
    if (s < n) {
      std::size_t q = indent_of(lines[s]);
      std::optional<std::string> code;
      std::size_t end = s;
      if (q > 0) {
        // Every indented line belongs to the block, however its indentation varies (a diagram
        // may start deeper than it goes on); the block loses the indentation its lines share.
        end = markers::indented_block_end(lines, s, 0);
        // Lines indented by 4 and 2 share 2, so the first keeps two blanks and the shape of the
        // text survives.
        for (std::size_t k = s; k < end; ++k)
          if (!is_blank(lines[k])) q = std::min(q, indent_of(lines[k]));
        std::string t;
        for (std::size_t k = s; k < end; ++k) {
          if (k > s) t += '\n';
          if (!is_blank(lines[k])) t += dedent(lines[k], q);
        }
        code = std::move(t);
      } else if (markers::is_adornment_punct(static_cast<unsigned char>(lines[s][0]))) {
        char c = lines[s][0];
        end = s;
        std::string t;
        while (end < n && !is_blank(lines[end]) && lines[end][0] == c) {
          if (end > s) t += '\n';
          t += lines[end];
          ++end;
        }
        code = std::move(t);
      }
      if (code) {
        std::string before = minimize_colons(text);
        if (!before.empty()) out.push_back(para_of(before));
        ast::CodeBlock cb;
        cb.text = std::move(*code);
        out.push_back(std::move(cb));
        // Returns the end of the literal block rather than j, so that its lines are not read again
        // as ordinary blocks.
        return end;
      }
    }
  }
  out.push_back(para_of(text));
  return j;
}

}  // namespace brenk_readers::rst
