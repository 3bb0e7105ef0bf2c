// The reader entry: line ends, U+0000, the footnote pre-pass and the document body.
#include "readers/org/org.hpp"

#include "base/stack/segment.hpp"
#include "readers/note_copies.hpp"
#include "readers/org/internal.hpp"

namespace brenk_readers::org {

namespace {

// "[fn:label] text" in the first column: the label and the first text.
std::optional<std::pair<std::string_view, std::string_view>> footnote_definition(std::string_view line) {
  if (line.substr(0, 4) != "[fn:") return std::nullopt;
  std::size_t close = line.find(']', 4);
  if (close == std::string_view::npos || close == 4) return std::nullopt;
  std::string_view label = line.substr(4, close - 4);
  for (char c : label)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return std::nullopt;
  return std::pair{label, trim_start(line.substr(close + 1))};
}

bool headline_line(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '*') ++n;
  return n > 0 && n < line.size() && line[n] == ' ';
}

heading_ids::IdRegistry new_id_registry() {
  heading_ids::IdRegistry ids;
  ids.reserve_native("section");
  return ids;
}

// The lines inside closed blocks whose contents are text (source, example, export, comment and
// verse blocks): a "[fn:...]" line there is the block's text, not a footnote definition.
std::vector<bool> verbatim_lines(const LineList& all) {
  std::vector<bool> inside(all.size(), false);
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto name = greater_block_open(all[i]);
    if (!name || !is_verbatim_block(*name)) continue;
    std::size_t end = all.block_end(i);
    if (end >= all.size()) continue;
    for (std::size_t j = i + 1; j < end; ++j) inside[j] = true;
    i = end;
  }
  return inside;
}

// Takes the footnote definitions out of the lines: `body` receives the other lines, `defs` each
// definition's label and text. A definition inside a block or drawer ends with it, so the end
// line stays with the block.
void lift_footnotes(const LineList& all, std::vector<std::string_view>& body,
                    std::vector<std::pair<std::string_view, std::string>>& defs) {
  const std::vector<bool> verbatim = verbatim_lines(all);
  const std::size_t n = all.size();
  std::vector<std::size_t> enclosing;  // end lines of the blocks and drawers around line i
  body.reserve(n);
  for (std::size_t i = 0; i < n;) {
    while (!enclosing.empty() && enclosing.back() < i) enclosing.pop_back();
    auto def = verbatim[i] ? std::nullopt : footnote_definition(all[i]);
    if (!def) {
      std::size_t end = n;
      if (auto name = greater_block_open(all[i]); name && !is_verbatim_block(*name)) {
        end = all.block_end(i);
      } else if (drawer_open(all[i])) {
        end = all.drawer_end(i + 1);
      }
      if (end < n && (enclosing.empty() || end < enclosing.back())) enclosing.push_back(end);
      body.push_back(all[i++]);
      continue;
    }
    const std::size_t limit = enclosing.empty() ? n : enclosing.back();
    std::string joined(def->second);
    std::size_t j = i + 1;
    for (; j < limit; ++j) {
      if ((!verbatim[j] && footnote_definition(all[j])) || headline_line(all[j])) break;
      if (is_blank(all[j]) && (j + 1 == n || is_blank(all[j + 1]))) break;
      joined += '\n';
      joined.append(all[j]);
    }
    defs.emplace_back(def->first, std::move(joined));
    i = j;
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

ast::Document OrgReader::read(std::string_view input, const brenk_core::ReaderOptions& options) const {
  std::string owned;
  std::string_view text = input;
  if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    owned.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\r') {
        owned += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else if (c == '\0') {
        owned += "\xEF\xBF\xBD";
      } else {
        owned += c;
      }
    }
    text = owned;
  }
  const LineList all(split_lines(text));

  Context ctx;
  ctx.extensions = options.extensions;
  ctx.note_allowance = note_copies::note_copy_allowance(input.size());
  ctx.fill = table_fill::FillAllowance(input.size());

  // Footnote definitions leave the body; each is parsed on its own.
  std::vector<std::string_view> body;
  std::vector<std::pair<std::string_view, std::string>> defs;
  lift_footnotes(all, body, defs);

  Footnotes footnotes;
  Footnotes none;
  ctx.footnotes = &none;
  for (auto& [label, body_text] : defs) {
    LineList lines(split_lines(body_text));
    auto ids = new_id_registry();
    ast::MetaMap scratch;
    Scope scope{ctx, ids, scratch, 0};
    ast::Blocks blocks = brenk_base::stack::grow([&] { return parse_blocks(lines, 0, lines.size(), scope); });
    footnotes.insert_or_assign(std::string(label), std::move(blocks));
  }
  ctx.footnotes = &footnotes;

  ast::Document doc;
  auto ids = new_id_registry();
  LineList lines(std::move(body));
  Scope scope{ctx, ids, doc.meta, 0};
  doc.blocks = brenk_base::stack::grow([&] { return parse_blocks(lines, 0, lines.size(), scope); });
  return doc;
}

}  // namespace brenk_readers::org
