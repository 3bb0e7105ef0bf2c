// The block parser: paragraphs, comments, rules, fixed-width areas, drawers, headlines, greater
// blocks and keyword lines.
#include "base/stack/segment.hpp"
#include "readers/org/internal.hpp"
#include "readers/transliterate.hpp"

namespace brenk_readers::org {

namespace {

// Accepts ASCII letters and digits plus the extra characters. Bytes of multi-byte characters fail,
// since the callers' extra sets are plain ASCII.
bool name_char(char c, std::string_view extra) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         extra.find(c) != std::string_view::npos;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Splits "#+TITLE: My notes" into "TITLE" and "My notes", both views into the line. The key ends
// at the first colon and must be non-empty; one with a bracket or space in it makes the line no
// keyword at all.
std::optional<std::pair<std::string_view, std::string_view>> keyword_line(std::string_view line) {
  std::string_view t = trim_start(line);
  if (t.substr(0, 2) != "#+") return std::nullopt;
  std::size_t colon = t.find(':', 2);
  if (colon == std::string_view::npos || colon == 2) return std::nullopt;
  std::string_view key = t.substr(2, colon - 2);
  for (char c : key)
    if (!name_char(c, "_-")) return std::nullopt;
  // Block delimiters share the "#+" prefix and must not be taken for keywords, even with a colon
  // in them.
  if (istarts_with(key, "begin_") || istarts_with(key, "end_")) return std::nullopt;
  return std::pair{key, trim_start(t.substr(colon + 1))};
}

// Returns 0 for no headline, so the result doubles as the test. The stars must begin the line and
// be followed by a space: "** Plan" gives 2, "*bold*" and "***" give 0.
std::size_t headline_stars(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '*') ++n;
  return n > 0 && n < line.size() && line[n] == ' ' ? n : 0;
}

// Empty pieces between colons are skipped, so "a::b" gives two tags. They are joined by a no-break
// space in UTF-8.
ast::Inlines tag_inlines(std::string_view inner) {
  ast::Inlines out;
  std::size_t p = 0;
  while (p <= inner.size()) {
    std::size_t q = inner.find(':', p);
    if (q == std::string_view::npos) q = inner.size();
    if (q > p) {
      if (!out.empty()) out.emplace_back(ast::Str{"\xC2\xA0"});
      std::string tag(inner.substr(p, q - p));
      ast::Span span;
      span.attr.mut().classes.push_back("tag");
      span.attr.mut().attrs.emplace_back("tag-name", tag);
      ast::SmallCaps caps;
      caps.content.emplace_back(ast::Str{std::move(tag)});
      span.content.emplace_back(std::move(caps));
      out.emplace_back(std::move(span));
    }
    p = q + 1;
  }
  return out;
}

// The title without its tag group, and the tag spans.
std::pair<std::string_view, ast::Inlines> split_tags(std::string_view title) {
  // The tag group is the last word of the title, with a colon at both ends: "Plan :work:home:"
  // gives "Plan" and two tags. A title that is nothing but ":work:" has no white space before it
  // and stays text. Each failed test returns the title as it came.
  std::string_view t = trim_end(title);
  if (t.empty() || t.back() != ':') return {title, {}};
  // Keeps the last white space found. The loop steps by n, so is_ws_at has to set it for other
  // characters too.
  std::size_t ws = std::string_view::npos;
  for (std::size_t i = 0, n = 0; i < t.size(); i += n)
    if (is_ws_at(t, i, &n)) ws = i;
  if (ws == std::string_view::npos) return {title, {}};
  std::size_t n = 0;
  is_ws_at(t, ws, &n);
  std::string_view cand = t.substr(ws + n);
  if (cand.size() < 2 || cand.front() != ':') return {title, {}};
  std::string_view inner = cand.substr(1, cand.size() - 2);
  if (inner.empty()) return {title, {}};
  for (char c : inner)
    if (!name_char(c, "_@#%:")) return {title, {}};
  ast::Inlines tags = tag_inlines(inner);
  if (tags.empty()) return {title, {}};
  return {trim_end(t.substr(0, ws)), std::move(tags)};
}

// Spends the name and caption waiting for the next block. They are cleared even when the block has
// no use for them, so they cannot reach a later one.
void apply_affiliated(ast::Block& block, Affiliated& pending) {
  if (pending.empty()) return;
  Affiliated taken = std::move(pending);
  pending = {};
  // A paragraph that is a single image becomes a figure, with the name as its id. Without a
  // waiting name or caption the early return leaves it a paragraph.
  if (auto* para = block.get_if<ast::Para>(); para && para->content.size() == 1 && para->content[0].is<ast::Image>()) {
    ast::Figure fig;
    if (taken.name) fig.attr.mut().id = *taken.name;
    if (taken.caption) fig.caption.mut().long_caption.emplace_back(ast::Plain{std::move(*taken.caption)});
    fig.content.emplace_back(ast::Plain{std::move(para->content)});
    block = ast::Block(std::move(fig));
  } else if (auto* code = block.get_if<ast::CodeBlock>(); code && taken.name) {
    code->attr.mut().id = *taken.name;
  }
}

// Parses the lines up to end_ into out_, with pending_ carrying a name or caption from keyword
// lines to the block after them. An object serves one run, since run moves out_ away; nested
// bodies get a parser of their own and so do not see this pending_.
class BlockParser {
 public:
  BlockParser(const LineList& lines, std::size_t end, Scope& scope) : lines_(lines), end_(end), scope_(scope) {}

  ast::Blocks run(std::size_t i, bool first_is_text);

 private:
  std::size_t headline(std::size_t i, std::size_t stars);
  std::size_t greater_block(std::size_t i, std::string_view name);
  void keyword(std::string_view key, std::string_view value, std::string_view line);
  std::size_t paragraph(std::size_t i);
  bool ends_paragraph(std::size_t j) const;
  // A drawer or comment block counts only if its closing line lies before end_; otherwise its
  // first line is read as text.
  bool drawer_closed(std::size_t i) const { return lines_.drawer_end(i + 1) < end_; }
  bool comment_block_closed(std::size_t i) const { return lines_.block_end(i) < end_; }
  // The raised depth is what parse_blocks checks against its limit, which bounds this recursion.
  ast::Blocks nested(std::size_t begin, std::size_t end) {
    Scope inner{scope_.ctx, scope_.ids, scope_.meta, scope_.depth + 1};
    return brenk_base::stack::grow([&] { return parse_blocks(lines_, begin, end, inner); });
  }

  const LineList& lines_;
  std::size_t end_;
  Scope& scope_;
  ast::Blocks out_;
  Affiliated pending_;
};

// The order of the tests decides what a line is, and each branch must move i forward or the loop
// would not end. The last branch, paragraph, takes its first line untested, so a line that no
// other branch wants is still consumed.
ast::Blocks BlockParser::run(std::size_t i, bool first_is_text) {
  // Takes the first line as text even if it looks like a headline or another block.
  if (first_is_text && i < end_ && !is_blank(lines_[i])) i = paragraph(i);
  while (i < end_) {
    std::string_view line = lines_[i];
    // Blank lines and comment lines leave pending_ alone, so a name still reaches a block that
    // follows after a gap.
    if (is_blank(line)) {
      ++i;
    } else if (std::size_t stars = headline_stars(line)) {
      i = headline(i, stars);
      pending_ = {};
    } else if (auto name = greater_block_open(line);
               name && (!iequals(*name, "comment") || comment_block_closed(i))) {
      i = greater_block(i, *name);
    } else if (auto kw = keyword_line(line)) {
      keyword(kw->first, kw->second, line);
      ++i;
    } else if (is_comment_line(line)) {
      ++i;
    } else if (is_rule_line(line)) {
      out_.emplace_back(ast::HorizontalRule{});
      pending_ = {};
      ++i;
    } else if (is_fixed_width_line(line)) {
      std::string text;
      for (; i < end_ && is_fixed_width_line(lines_[i]); ++i) {
        std::string_view t = trim_start(lines_[i]);
        // Drops the colon and the one space after it; deeper indentation stays. The lines ": a"
        // and ":" give "a" and an empty line.
        if (t.size() > 1) text.append(t.substr(2));
        text += '\n';
      }
      out_.emplace_back(ast::CodeBlock{{}, std::move(text)});
      pending_ = {};
    } else if (auto drawer = drawer_open(line); drawer && drawer_closed(i)) {
      std::size_t close = lines_.drawer_end(i + 1);
      pending_ = {};
      // Logbook and property drawers are skipped whole; others become a Div that keeps the
      // drawer's name as written.
      if (!iequals(*drawer, "logbook") && !iequals(*drawer, "properties")) {
        ast::Div div;
        div.attr.mut().classes = {std::string(*drawer), "drawer"};
        div.content = nested(i + 1, close);
        out_.emplace_back(std::move(div));
      }
      i = close + 1;
    } else if (is_table_line(line)) {
      // parse_table and parse_list return the number of lines they used, which must be at least 1
      // for the loop to go on.
      i += parse_table(lines_, i, end_, scope_.ctx, pending_, out_);
    } else if (list_marker(line)) {
      Scope inner{scope_.ctx, scope_.ids, scope_.meta, scope_.depth + 1};
      i += brenk_base::stack::grow([&] { return parse_list(lines_, i, end_, inner, out_); });
      pending_ = {};
    } else {
      i = paragraph(i);
    }
  }
  return std::move(out_);
}

// Mirrors the tests in run, including the checks for a closing line. A block kind added there must
// be added here too, or it would be swallowed by a paragraph directly above it.
bool BlockParser::ends_paragraph(std::size_t j) const {
  std::string_view line = lines_[j];
  if (is_blank(line) || headline_stars(line)) return true;
  if (auto name = greater_block_open(line)) return !iequals(*name, "comment") || comment_block_closed(j);
  if (keyword_line(line) || is_comment_line(line) || is_rule_line(line) || is_fixed_width_line(line)) return true;
  if (drawer_open(line) && drawer_closed(j)) return true;
  return is_table_line(line) || list_marker(line).has_value();
}

// Line i is taken without a test, so the result is always past i. The trimmed lines are joined
// before inline parsing, which lets markup span a line break.
std::size_t BlockParser::paragraph(std::size_t i) {
  std::string text(trim(lines_[i]));
  std::size_t j = i + 1;
  for (; j < end_ && !ends_paragraph(j); ++j) {
    text += '\n';
    text.append(trim(lines_[j]));
  }
  ast::Block para(ast::Para{parse_inlines(text, scope_.ctx)});
  apply_affiliated(para, pending_);
  out_.push_back(std::move(para));
  return j;
}

// Returns the index after the headline and its property drawer, if it has one. Of the properties
// only custom_id is used; the last one wins.
std::size_t BlockParser::headline(std::size_t i, std::size_t stars) {
  std::size_t consumed = 1;
  std::optional<std::string> custom_id;
  // The drawer counts only on the very next line, and only if closed before end_. Otherwise
  // consumed stays 1 and the lines below are parsed as usual.
  if (i + 2 < end_ + 0 && i + 1 < end_ && iequals(trim(lines_[i + 1]), ":PROPERTIES:")) {
    std::size_t close = lines_.drawer_end(i + 2);
    if (close < end_) {
      for (std::size_t j = i + 2; j < close; ++j) {
        std::string_view t = trim(lines_[j]);
        // ":CUSTOM_ID:" is 11 characters, with colons at 0 and 10 and nine letters between them,
        // so the value starts at 11. A line without a value is too short to match.
        if (t.size() > 11 && t[0] == ':' && t[10] == ':' && iequals(t.substr(1, 9), "custom_id"))
          custom_id = std::string(trim(t.substr(11)));
      }
      consumed = close - i + 1;
    }
  }
  std::string_view title = trim(lines_[i].substr(stars));
  std::string_view todo;
  if ((title.substr(0, 4) == "TODO" || title.substr(0, 4) == "DONE") && (title.size() == 4 || title[4] == ' ')) {
    todo = title.substr(0, 4);
    title = trim_start(title.substr(4));
  }
  auto [text, tags] = split_tags(title);
  ast::Inlines title_inlines = parse_inlines(text, scope_.ctx);
  std::string id;
  const auto& ext = scope_.ctx.extensions;
  using brenk_core::extensions::Extension;
  if (custom_id) {
    id = *custom_id;
    scope_.ids.reserve_native(id);
  } else if (ext.has(Extension::auto_identifiers)) {
    std::string base = ast::to_plain_text(title_inlines);
    if (ext.has(Extension::ascii_identifiers)) base = transliterate::fold_to_ascii(base);
    base = ext.has(Extension::gfm_auto_identifiers) ? ast::slug_gfm(base) : ast::slug(base);
    id = scope_.ids.assign_with_separator(std::move(base), '-');
  }
  ast::Header h;
  // Deeper outlines are flattened to level 6: eight stars give 6.
  h.level = static_cast<std::int64_t>(std::min<std::size_t>(stars, 6));
  h.attr.mut().id = std::move(id);
  if (!todo.empty()) {
    ast::Span span;
    bool done = todo == "DONE";
    span.attr.mut().classes = {done ? "done" : "todo", std::string(todo)};
    span.content.emplace_back(ast::Str{std::string(todo)});
    h.content.emplace_back(std::move(span));
    h.content.emplace_back(ast::Space{});
  }
  for (auto& x : title_inlines) h.content.push_back(std::move(x));
  if (!tags.empty()) {
    h.content.emplace_back(ast::Space{});
    for (auto& x : tags) h.content.push_back(std::move(x));
  }
  out_.emplace_back(std::move(h));
  return i + consumed;
}

// Columns of a line's leading white space, a tab reaching the next multiple of 8 as in Emacs;
// `bytes` receives its length.
std::size_t indent_columns(std::string_view s, std::size_t* bytes) {
  // A space and then a tab give column 8 and 2 bytes, since the tab moves from column 1 to the
  // next stop.
  std::size_t i = 0, n = 0, col = 0;
  while (i < s.size() && is_ws_at(s, i, &n)) {
    col = s[i] == '\t' ? (col / 8 + 1) * 8 : col + 1;
    i += n;
  }
  *bytes = i;
  return col;
}

// Appends a verbatim line as Org gives it back: a comma that guards "*" or "#+" at the start of a
// line (after any further commas) is taken away, so written escapes do not pile up on round trips.
void append_unescaped(std::string& text, std::string_view line) {
  std::size_t k = line.find_first_not_of(" \t");
  if (k != std::string_view::npos && line[k] == ',') {
    // Just the last comma of the guard goes: ",* a" becomes "* a" and ",,* a" becomes ",* a". In
    // ", a" no star or "#+" follows, so the comma stays.
    std::size_t after = line.find_first_not_of(',', k);
    if (after != std::string_view::npos &&
        (line[after] == '*' || (line[after] == '#' && after + 1 < line.size() && line[after + 1] == '+'))) {
      text.append(line.substr(0, after - 1));
      text.append(line.substr(after));
      return;
    }
  }
  text.append(line);
}

// The lines with their common indentation removed, measured in columns so that tab-indented code
// keeps its shape. A line keeps the leading white space that fits in its indentation less the
// common part; a tab cut by that boundary becomes the spaces of its part that is kept.
std::string dedent_verbatim(const LineList& lines, std::size_t begin, std::size_t end) {
  // The largest value marks that no non-blank line was seen; the common part is then 0. Blank
  // lines do not count, or an empty one would cancel the dedent.
  std::size_t common = static_cast<std::size_t>(-1);
  std::size_t bytes = 0;
  for (std::size_t j = begin; j < end; ++j)
    if (!is_blank(lines[j])) common = std::min(common, indent_columns(lines[j], &bytes));
  if (common == static_cast<std::size_t>(-1)) common = 0;
  std::string text;
  for (std::size_t j = begin; j < end; ++j) {
    std::string_view line = lines[j];
    if (common > 0 && !is_blank(line)) {
      // This cannot go below zero, since common is the minimum over the same non-blank lines. With
      // common 2, a line indented by two tabs has 16 columns and keeps 14: the first tab stays
      // (8), the second would pass 14 and is replaced by 6 spaces.
      const std::size_t keep = indent_columns(line, &bytes) - common;
      std::size_t i = 0, n = 0, col = 0;
      while (i < bytes) {
        is_ws_at(line, i, &n);
        std::size_t next = line[i] == '\t' ? (col / 8 + 1) * 8 : col + 1;
        if (next > keep) break;
        col = next;
        i += n;
      }
      text.append(line.substr(0, i));
      text.append(keep - col, ' ');
      line.remove_prefix(bytes);
    }
    // Guard commas are removed after the dedent and also when there was nothing to dedent.
    append_unescaped(text, line);
    text += '\n';
  }
  return text;
}

std::string_view first_word(std::string_view params) {
  std::size_t i = 0, n = 0;
  while (i < params.size() && !is_ws_at(params, i, &n)) i += n;
  return params.substr(0, i);
}

// Builds the block opened at line i and returns the index after it. A block without a closing line
// runs to end_. Bodies of quote and unknown blocks are parsed as blocks again; the others are read
// line by line.
std::size_t BlockParser::greater_block(std::size_t i, std::string_view name) {
  // "#+begin_" has 8 characters, so for "#+begin_src python" this leaves "python".
  std::string_view params = trim(trim_start(lines_[i]).substr(8 + name.size()));
  std::size_t close = std::min(lines_.block_end(i), end_);
  std::size_t next = close < end_ ? close + 1 : end_;
  std::optional<ast::Block> block;
  if (iequals(name, "src")) {
    ast::CodeBlock code;
    if (auto w = first_word(params); !w.empty()) code.attr.mut().classes.emplace_back(w);
    code.text = dedent_verbatim(lines_, i + 1, close);
    block = std::move(code);
  } else if (iequals(name, "example")) {
    block = ast::CodeBlock{{}, dedent_verbatim(lines_, i + 1, close)};
  } else if (iequals(name, "quote")) {
    block = ast::BlockQuote{nested(i + 1, close)};
  } else if (iequals(name, "verse")) {
    ast::LineBlock lb;
    // Each line is parsed for inlines on its own, so markup cannot span two verses, and an empty
    // line keeps its place.
    for (std::size_t j = i + 1; j < close; ++j) lb.lines.push_back(parse_inlines(trim(lines_[j]), scope_.ctx));
    block = std::move(lb);
  } else if (iequals(name, "export")) {
    std::string text;
    // Export text loses its guard commas but keeps its indentation, unlike src and example.
    for (std::size_t j = i + 1; j < close; ++j) {
      append_unescaped(text, lines_[j]);
      text += '\n';
    }
    block = ast::RawBlock(std::string(first_word(params)), std::move(text));
  } else if (iequals(name, "comment")) {
    // Returns before apply_affiliated, so a waiting name or caption passes over a comment block to
    // the next one.
    return next;
  } else {
    ast::Div div;
    div.attr.mut().classes.emplace_back(name);
    div.content = nested(i + 1, close);
    block = std::move(div);
  }
  apply_affiliated(*block, pending_);
  out_.push_back(std::move(*block));
  return next;
}

// Writes metadata, fills pending_ for the next block or emits raw Org. A repeated title, caption
// or name replaces the earlier one, while header lines add up.
void BlockParser::keyword(std::string_view key, std::string_view value, std::string_view line) {
  std::string k = upper(key);
  auto& meta = scope_.meta;
  if (k == "TITLE" || k == "SUBTITLE" || k == "AUTHOR" || k == "DATE" || k == "KEYWORDS" || k == "DESCRIPTION") {
    std::string lower_key = k;
    // The subtraction is valid because the keys accepted above consist of capital letters only; a
    // key with '-' or '_' would need a test here.
    for (char& c : lower_key) c = static_cast<char>(c - 'A' + 'a');
    meta.insert_or_assign(lower_key, ast::MetaValue(parse_inlines(value, scope_.ctx)));
  } else if (k == "LANGUAGE") {
    meta.insert_or_assign("lang", ast::MetaValue::string(std::string(value)));
  } else if (k == "CAPTION") {
    pending_.caption = parse_inlines(value, scope_.ctx);
  } else if (k == "NAME" || k == "LABEL") {
    pending_.name = std::string(value);
  } else if (k == "TODO" || k == "SEQ_TODO" || k == "TYP_TODO" || k == "TAGS" || k == "PLOT" || k == "MACRO" ||
             k == "HEADER" || k == "OPTIONS" || k == "COLUMNS" || k == "DRAWERS" || k == "ARCHIVE" ||
             k == "RESULTS" || k == "SETUPFILE" || k == "CONSTANTS" || k == "PRIORITIES" || k.rfind("ATTR_", 0) == 0) {
  } else if (k.rfind("LATEX_HEADER", 0) == 0 || k.rfind("HTML_HEAD", 0) == 0) {
    // The keys are matched by prefix, so longer ones such as HTML_HEAD_EXTRA come here too, and
    // the first letter picks the format.
    ast::Inlines item;
    item.emplace_back(ast::RawInline(k[0] == 'L' ? "latex" : "html", std::string(value)));
    auto it = meta.find("header-includes");
    // A value that is not a list is replaced by an empty one, which makes the std::get below
    // valid.
    if (it == meta.end() || !it->second.list()) it = meta.insert_or_assign("header-includes", ast::MetaValue(ast::MetaList{})).first;
    std::get<ast::MetaList>(it->second.v).emplace_back(ast::MetaValue(std::move(item)));
  } else {
    // Unknown keywords are kept as raw Org, the whole line except its trailing white space.
    out_.emplace_back(ast::RawBlock("org", std::string(trim_end(line))));
  }
}

}  // namespace

// The name runs to the first white space and keeps its case: "#+BEGIN_SRC python" gives "SRC".
// Callers compare it without regard to case.
std::optional<std::string_view> greater_block_open(std::string_view line) {
  std::string_view t = trim_start(line);
  if (!istarts_with(t, "#+begin_")) return std::nullopt;
  std::size_t i = 8, n = 0;
  while (i < t.size() && !is_ws_at(t, i, &n)) i += n;
  if (i == 8) return std::nullopt;
  return t.substr(8, i - 8);
}

// The whole trimmed line must be one name between colons, so ":a b:" is text. ":end:" is refused
// because it closes a drawer.
std::optional<std::string_view> drawer_open(std::string_view line) {
  std::string_view t = trim(line);
  if (t.size() <= 2 || t.front() != ':' || t.back() != ':') return std::nullopt;
  std::string_view name = t.substr(1, t.size() - 2);
  if (iequals(name, "end")) return std::nullopt;
  for (char c : name)
    if (!name_char(c, "_-#%@")) return std::nullopt;
  return name;
}

bool is_keyword_line(std::string_view line) { return keyword_line(line).has_value(); }

// Names the blocks whose bodies greater_block does not parse as blocks; the two must agree.
bool is_verbatim_block(std::string_view name) {
  return iequals(name, "src") || iequals(name, "example") || iequals(name, "export") || iequals(name, "comment") ||
         iequals(name, "verse");
}

// The space matters: "#+title:" and "#tag" are no comments.
bool is_comment_line(std::string_view line) {
  std::string_view t = trim_start(line);
  return t == "#" || t.substr(0, 2) == "# ";
}

bool is_rule_line(std::string_view line) {
  std::string_view t = trim(line);
  return t.size() >= 5 && t.find_first_not_of('-') == std::string_view::npos;
}

// A colon followed by anything but a space is refused, which leaves lines such as ":name:" to the
// drawer test.
bool is_fixed_width_line(std::string_view line) {
  std::string_view t = trim_start(line);
  return t == ":" || t.substr(0, 2) == ": ";
}

bool is_table_line(std::string_view line) {
  std::string_view t = trim_start(line);
  return !t.empty() && t[0] == '|';
}

ast::Blocks parse_blocks(const LineList& lines, std::size_t begin, std::size_t end, Scope& scope,
                         bool first_is_text) {
  // This stops the recursion through nested. Blank lines are dropped here, so all the text left
  // becomes one paragraph, or none if there is no text.
  if (scope.depth >= kMaxBlockDepth) {
    // Too deep: the remaining lines read as paragraph text.
    ast::Blocks out;
    std::string text;
    for (std::size_t j = begin; j < end; ++j) {
      if (is_blank(lines[j])) continue;
      if (!text.empty()) text += '\n';
      text.append(trim(lines[j]));
    }
    if (!text.empty()) out.emplace_back(ast::Para{parse_inlines(text, scope.ctx)});
    return out;
  }
  BlockParser parser(lines, end, scope);
  return parser.run(begin, first_is_text);
}

}  // namespace brenk_readers::org
