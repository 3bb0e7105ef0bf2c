// Metadata front matter: the three block forms, tried in order, and the conversion of YAML
// values into metadata values.
#include "readers/commonmark/metadata.hpp"

#include <algorithm>
#include <set>

#include <unicode/uchar.h>

#include "base/error.hpp"
#include "base/stack/segment.hpp"
#include "readers/commonmark/block.hpp"
#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/reader.hpp"
#include "readers/commonmark/resolve.hpp"
#include "readers/inline_text.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::commonmark::frontmatter {

using brenk_core::extensions::Extension;
using brenk_core::extensions::Extensions;

namespace meta_detail {

// Citation replay work a metadata string may use: at least this much, else 8 bytes per byte.

// The text split at every LF, with the byte offset where each line starts.
struct MetaLines {
  // Both vectors grow together, so starts[i] is the offset of lines[i], and the lines are slices
  // of text and own nothing.
  std::string_view text;
  std::vector<std::string_view> lines;
  std::vector<std::size_t> starts;

  // A text ending in LF yields a last empty line: "a\nb\n" gives "a", "b", "" at offsets 0, 2, 4.
  // Even an empty text gives one line, which is why title_block and key_value_block may read
  // lines[0] without a size check.
  explicit MetaLines(std::string_view t) : text(t) {
    std::size_t start = 0;
    while (true) {
      std::size_t nl = t.find('\n', start);
      starts.push_back(start);
      if (nl == std::string_view::npos) {
        lines.push_back(t.substr(start));
        break;
      }
      lines.push_back(t.substr(start, nl - start));
      start = nl + 1;
    }
  }
  // The lines from index i on, joined again with LF.
  std::string_view from(std::size_t i) const {
    // A block that ends on the last line asks for an index past the end and gets an empty body.
    return i < lines.size() ? text.substr(starts[i]) : std::string_view();
  }
};

// Callers test this before reading l.front(), since a line that is not blank is known not to be
// empty.
bool is_blank_meta(std::string_view s) { return postprocess::trim_ws(s).empty(); }

// Returning nullopt lets extract try the next form. Malformed YAML between proper markers throws
// instead, and no other form is tried.
std::optional<Extracted> yaml_block(const MetaLines& m, Extensions ext, bool markdown) {
  // Trailing white space is forgiven but nothing else is: "----" passes the quick test in extract
  // and is turned down here.
  if (m.lines.size() < 2 || postprocess::trim_ws_end(m.lines[0]) != "---") return std::nullopt;
  std::size_t close = 1;
  for (; close < m.lines.size(); ++close) {
    std::string_view t = postprocess::trim_ws_end(m.lines[close]);
    if (t == "---" || t == "...") break;
  }
  if (close == m.lines.size()) return std::nullopt;
  std::string_view inner;
  // With the closing line right after the opening one, starts[1] and starts[close] are the same
  // offset and b would fall before a, so inner stays empty. For "---\na: 1\n---" the starts are 0,
  // 4 and 9, a is 4, b is 8, and inner is "a: 1".
  if (close > 1) {
    std::size_t a = m.starts[1];
    std::size_t b = m.starts[close] - 1;  // the LF before the closing line
    inner = m.text.substr(a, b - a);
  }
  yaml::ParseResult parsed = yaml::parse(inner);
  if (parsed.status == yaml::ParseStatus::NotMapping) return std::nullopt;
  if (parsed.status == yaml::ParseStatus::Malformed)
    throw brenk_base::Error::invalid_metadata("could not parse YAML metadata block");
  Extracted out;
  for (auto& [key, value] : parsed.entries) out.meta[key] = yaml_to_meta(std::move(value), ext, markdown);
  out.rest = m.from(close + 1);
  return out;
}

// Fields are told apart by position alone, so a lone "%" keeps the place of a field left out: "%"
// followed by "% Ann" gives no title and the author Ann. The first line without a "%" ends the
// block and starts the body.
std::optional<Extracted> title_block(const MetaLines& m, Extensions ext, bool markdown) {
  if (m.lines[0].empty() || m.lines[0].front() != '%') return std::nullopt;
  static constexpr std::string_view kFields[] = {"title", "author", "date"};
  Extracted out;
  std::size_t i = 0;
  for (std::string_view field : kFields) {
    if (i >= m.lines.size() || m.lines[i].empty() || m.lines[i].front() != '%') break;
    std::string_view first = m.lines[i].substr(1);
    if (first.starts_with(" ")) first.remove_prefix(1);
    std::vector<std::string_view> texts{first};
    ++i;
    while (i < m.lines.size()) {
      std::string_view l = m.lines[i];
      // A field goes on over lines that begin with a space or tab. The blank test comes first
      // because front() must not be called on an empty line.
      if (is_blank_meta(l) || (l.front() != ' ' && l.front() != '\t')) break;
      texts.push_back(postprocess::trim_ws(l));
      ++i;
    }
    // Authors are split at semicolons and also at line ends, so "% Ann; Bob" continued by "  Cy"
    // gives a list of three.
    if (field == "author") {
      ast::MetaList authors;
      for (std::string_view t : texts) {
        std::size_t start = 0;
        while (true) {
          std::size_t semi = t.find(';', start);
          std::string_view piece = t.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
          authors.emplace_back(parse_meta_inlines(postprocess::trim_ws(piece), ext, markdown));
          if (semi == std::string_view::npos) break;
          start = semi + 1;
        }
      }
      out.meta["author"] = ast::MetaValue(std::move(authors));
      continue;
    }
    std::string joined;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      if (k > 0) joined.push_back('\n');
      joined.append(texts[k]);
    }
    // A blank title or date leaves its key out of the map rather than storing an empty value.
    if (!is_blank_meta(joined)) out.meta[std::string(field)] = ast::MetaValue(parse_meta_inlines(joined, ext, markdown));
  }
  out.rest = m.from(i);
  return out;
}

// Values become plain words here, not parsed Markdown, so no extensions are passed in. Setting a
// key again replaces its earlier value.
void insert_meta_field(ast::MetaMap& meta, const std::string& key, const std::vector<std::string_view>& lines) {
  ast::Inlines out;
  for (std::string_view line : lines) {
    ast::Inlines words = inline_text::words_to_inlines(line);
    // Skipping a line without words before the break is added keeps soft breaks strictly between
    // words: none leads, trails or doubles.
    if (words.empty()) continue;
    if (!out.empty()) out.emplace_back(ast::SoftBreak{});
    for (auto& w : words) out.push_back(std::move(w));
  }
  meta[key] = ast::MetaValue(std::move(out));
}

// The block is all or nothing: one line that is neither blank, a key line nor indented rejects
// everything gathered so far. That keeps an ordinary paragraph such as "Note: see below" followed
// by plain text in the body. The first key must have a value; later ones may be empty.
std::optional<Extracted> key_value_block(const MetaLines& m) {
  auto first = meta_key_line(m.lines[0]);
  if (!first || postprocess::trim_ws(first->second).empty()) return std::nullopt;
  Extracted out;
  std::string key = std::move(first->first);
  std::vector<std::string_view> values{postprocess::trim_ws(first->second)};
  for (std::size_t i = 1; i < m.lines.size(); ++i) {
    std::string_view l = m.lines[i];
    if (is_blank_meta(l)) {
      insert_meta_field(out.meta, key, values);
      out.rest = m.from(i + 1);
      return out;
    }
    // This is asked before the indentation is looked at, and meta_key_line ignores blanks, so an
    // indented "  a: b" starts the key "a" instead of continuing the value above it.
    if (auto kv = meta_key_line(l)) {
      insert_meta_field(out.meta, key, values);
      key = std::move(kv->first);
      values.assign(1, postprocess::trim_ws(kv->second));
      continue;
    }
    if (l.front() == ' ' || l.front() == '\t') {
      values.push_back(postprocess::trim_ws(l));
      continue;
    }
    return std::nullopt;
  }
  // The text ended without a blank line, so the last field is still pending and there is no body.
  insert_meta_field(out.meta, key, values);
  out.rest = std::string_view();
  return out;
}

// These spellings are matched exactly, so "tRUE" stays text. Quoted scalars do not come here,
// which lets a quoted "yes" stay text too.
bool true_word(std::string_view s) {
  static constexpr std::string_view kWords[] = {"true", "True", "TRUE", "yes", "Yes", "YES",
                                                "on", "On", "ON", "y", "Y"};
  return std::find(std::begin(kWords), std::end(kWords), s) != std::end(kWords);
}
bool false_word(std::string_view s) {
  static constexpr std::string_view kWords[] = {"false", "False", "FALSE", "no", "No", "NO",
                                                "off", "Off", "OFF", "n", "N"};
  return std::find(std::begin(kWords), std::end(kWords), s) != std::end(kWords);
}
bool null_word(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

}  // namespace meta_detail

using namespace meta_detail;

// The key is folded so that spellings meet: "Base Header Level: 2" gives "baseheaderlevel" and "
// 2". A character other than a letter, digit, "-", "_" or blank before the first colon means this
// is no key line, as in "a.b: c".
std::optional<std::pair<std::string, std::string_view>> meta_key_line(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string key;
  std::string_view part = line.substr(0, colon);
  for (std::size_t i = 0; i < part.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(part, i, &n);
    i += n;
    if (c == ' ' || c == '\t') continue;
    if (c == '-' || c == '_') {
      key.push_back(static_cast<char>(c));
      continue;
    }
    if (!u_isalnum(static_cast<UChar32>(c))) return std::nullopt;
    brenk_base::utf8::append(key, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  }
  if (key.empty()) return std::nullopt;
  return std::pair{std::move(key), line.substr(colon + 1)};
}

ast::Blocks parse_meta_blocks(std::string_view text, Extensions extensions, bool markdown) {
  return brenk_base::stack::grow([&] {
    // The body may be a view into storage, so storage has to live until resolve_document has
    // returned.
    std::string storage;
    std::string_view body = CommonmarkReader::normalize(text, storage);
    ParsedBlocks parsed = block::parse(body, extensions, markdown);
    return resolve::resolve_document(parsed.body, std::move(parsed.link_defs), parsed.notes,
                                     parsed.examples, extensions, markdown, body.size());
  });
}

// Calls nest as deep as the YAML does, hence the stack::grow around each level. The value is taken
// by copy or move so that children can be moved out on the way down.
ast::MetaValue yaml_to_meta(yaml::Yaml value, Extensions ext, bool markdown) {
  return brenk_base::stack::grow([&]() -> ast::MetaValue {
    return std::visit(
        ast::overloaded{
            [&](yaml::Mapping& m) -> ast::MetaValue {
              ast::MetaMap map;
              for (auto& [k, v] : m.entries) map[k] = yaml_to_meta(std::move(v), ext, markdown);
              return ast::MetaValue(std::move(map));
            },
            [&](yaml::Sequence& s) -> ast::MetaValue {
              ast::MetaList list;
              list.reserve(s.items.size());
              for (auto& v : s.items) list.push_back(yaml_to_meta(std::move(v), ext, markdown));
              return ast::MetaValue(std::move(list));
            },
            [&](yaml::QuotedScalar& q) -> ast::MetaValue {
              return ast::MetaValue(parse_meta_inlines(q.text, ext, markdown));
            },
            [&](yaml::BlockScalar& b) -> ast::MetaValue {
              // The final LF decides how a block scalar is read: text under "|" keeps it and
              // becomes blocks, while "|-" strips it and gives inlines.
              if (!b.text.empty() && b.text.back() == '\n')
                return ast::MetaValue(parse_meta_blocks(b.text, ext, markdown));
              return ast::MetaValue(parse_meta_inlines(b.text, ext, markdown));
            },
            [&](yaml::PlainScalar& p) -> ast::MetaValue {
              // The order matters: null words, then booleans, then numbers, then Markdown text. A
              // null gives an empty string, not a missing key, and a number is stored as inlines
              // of its canonical form.
              if (null_word(p.text)) return ast::MetaValue::string("");
              if (true_word(p.text)) return ast::MetaValue::boolean(true);
              if (false_word(p.text)) return ast::MetaValue::boolean(false);
              if (auto n = yaml::canonicalize_number(p.text))
                return ast::MetaValue(parse_meta_inlines(*n, ext, markdown));
              return ast::MetaValue(parse_meta_inlines(p.text, ext, markdown));
            },
        },
        value.v);
  });
}

std::optional<Extracted> extract(std::string_view text, Extensions extensions, bool markdown) {
  // Every form needs a first line of a particular shape; most documents fail here without the
  // text being split into lines.
  std::string_view first = text.substr(0, text.find('\n'));
  // These flags are necessary conditions, not proof. They decide whether the text is split at all;
  // each form below checks its own shape again.
  const bool maybe_yaml = extensions.has(Extension::yaml_metadata_block) && first.starts_with("---");
  const bool maybe_title = extensions.has(Extension::roruzu_title_block) && first.starts_with("%");
  const bool maybe_keys = extensions.has(Extension::mmd_title_block) &&
                          first.find(':') != std::string_view::npos;
  if (!maybe_yaml && !maybe_title && !maybe_keys) return std::nullopt;
  MetaLines lines(text);
  if (extensions.has(Extension::yaml_metadata_block))
    if (auto r = yaml_block(lines, extensions, markdown)) return r;
  if (extensions.has(Extension::roruzu_title_block))
    if (auto r = title_block(lines, extensions, markdown)) return r;
  if (extensions.has(Extension::mmd_title_block))
    if (auto r = key_value_block(lines)) return r;
  return std::nullopt;
}

}  // namespace brenk_readers::commonmark::frontmatter
