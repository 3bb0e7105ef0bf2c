// The notebook writer: top-level blocks cut into cells, printed as one nbformat 4.5 notebook.
#include "writers/ipynb/ipynb.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <unordered_set>

#include "core/walk.hpp"
#include "writers/ipynb/cells.hpp"
#include "writers/markdown/markdown.hpp"

namespace brenk_writers::ipynb {

namespace ast = brenk_ast::ast;
using brenk_core::Extension;
using brenk_core::Extensions;

Json source_lines(std::string_view text) { return Json::lines(std::string(text)); }

// set removes repeated keys before the sort, so b=1, a=x, b=2 ends as a "x" and b 2. Values pass
// through parse_metadata_value, which turns "2" into a number.
Json attribute_metadata(const std::vector<std::pair<ast::Text, ast::Text>>& pairs, std::string_view excluded) {
  Json obj = Json::object();
  for (const auto& [k, v] : pairs) {
    // An empty excluded means no exclusion, so a pair with an empty key is not dropped by
    // accident.
    if (!excluded.empty() && k == excluded) continue;
    obj.set(std::string(k), parse_metadata_value(v));
  }
  std::stable_sort(obj.members.begin(), obj.members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return obj;
}

// Only the first execution_count pair counts, even if its value is bad. "+7" and "007" give 7 and
// "-0" gives 0, while "-3", "1.5" and an empty value give none.
std::optional<long long> execution_count(const ast::Attr& attr) {
  for (const auto& [k, v] : attr.attrs) {
    if (k != "execution_count") continue;
    std::string_view s = v;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no leading plus.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
      negative = s[0] == '-';
      s.remove_prefix(1);
    }
    // Checking for digits first keeps a second sign out: for "+-5", from_chars would otherwise
    // accept the remaining "-5".
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    long long n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // All characters are digits by now, so what can still fail is a value too large for long long.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    // nbformat allows no negative count: such a value is written as null.
    if (negative && n != 0) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

namespace {

bool has_class(const ast::Attr& attr, std::string_view c) {
  return std::any_of(attr.classes.begin(), attr.classes.end(), [&](const ast::Text& x) { return x == c; });
}

// The characters nbformat 4.5 allows in a cell id.
bool valid_id(std::string_view id) {
  // The empty case needs its own test, since all_of is true for an empty range.
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Takes the running hash as an argument, so chained calls give the hash of the joined text without
// joining it.
std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
  for (char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // change the ids between platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// What the cells of one render share: the id counter, the ids in use and the finished cells in
// order. It holds a reference to the options, which must outlive it, and options.media must point
// to a bag, as the cell builders dereference it.
struct State {
  const brenk_core::WriterOptions& options;
  std::size_t counter = 0;
  std::unordered_set<std::string> used;
  Json cells = Json::array();

  // The cell id: the identifier when nbformat accepts it and no earlier cell has it, else a hash.
  std::string next_id(std::string_view identifier, std::string_view source) {
    // Counts cells that keep their own identifier too, so a hashed id depends on the cell's
    // position among all cells. Equal sources at different positions thus hash different input,
    // and the same document gives the same ids again.
    std::size_t k = counter++;
    std::string id;
    if (valid_id(identifier) && used.find(std::string(identifier)) == used.end()) {
      id = std::string(identifier);
    } else {
      // Hashed over the counter, a NUL and the source, taken in place rather than joined.
      std::string head = std::to_string(k);
      // The NUL separates number and source: cell 1 with source "2x" and cell 12 with source "x"
      // would otherwise hash the same text.
      head += '\0';
      std::uint64_t h1 = fnv1a(fnv1a(0xcbf29ce484222325ULL, head), source);
      // The second half starts from the first hash, mixed with a constant, to fill 16 bytes out of
      // a 64-bit hash.
      std::uint64_t h2 = fnv1a(fnv1a(h1 ^ 0x9e3779b97f4a7c15ULL, head), source);
      std::uint8_t bytes[16];
      for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(h1 >> (56 - 8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(h2 >> (56 - 8 * i));
      }
      // Sets the version digit to 4 and, on the next line, the top two bits of byte 8 to 10, which
      // gives the hash the form of a version 4 UUID although nothing in it is random.
      bytes[6] = static_cast<std::uint8_t>(0x40 | (bytes[6] & 0x0F));
      bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3F));
      static constexpr char kHex[] = "0123456789abcdef";
      for (int i = 0; i < 16; ++i) {
        id += kHex[bytes[i] >> 4];
        id += kHex[bytes[i] & 15];
        // Hyphens after bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 36 characters, all
        // allowed by valid_id.
        if (i == 3 || i == 5 || i == 7 || i == 9) id += '-';
      }
    }
    used.insert(id);
    return id;
  }

  // Serves both runs of loose blocks, which come with an empty Attr, and "cell" Divs that are
  // neither code nor raw.
  void markdown_cell(std::span<const ast::Block> blocks, const ast::Attr& attr) {
    const auto& bag = *options.media;
    std::vector<std::string> names;
    // Images found in the media bag point at the cell's attachments: only then are the blocks
    // copied to be changed; without media they are written as they are.
    ast::Blocks changed;
    std::span<const ast::Block> written = blocks;
    if (!bag.empty()) {
      changed = ast::Blocks(blocks.begin(), blocks.end());
      // The span points into changed, so from here on changed may have its targets edited but must
      // not gain or lose blocks.
      written = changed;
      brenk_core::walk::for_each_image_target(changed, [&](ast::Target& t) {
        if (bag.get(t.url) == nullptr) return;
        std::string url(t.url);
        // An image used twice is listed once and so attached once. The name is the URL from before
        // the rewrite, which is also the key into the bag.
        if (std::find(names.begin(), names.end(), url) == names.end()) names.push_back(url);
        t.url = ast::Text("attachment:" + url);
      });
    }
    // Sorted, so the attachments do not depend on the order in which the images appear.
    std::sort(names.begin(), names.end());
    Json attachments = Json::object();
    for (const auto& name : names) {
      auto [mime, value] = image_entry(name, bag);
      Json entry = Json::object();
      entry.members.emplace_back(std::move(mime), std::move(value));
      attachments.members.emplace_back(name, std::move(entry));
    }
    brenk_core::WriterOptions md = options;
    // Applies only when the caller has set no extensions; a given set is used as it is. md is a
    // copy, so the options seen by later cells do not change.
    if (md.extensions.is_empty()) {
      for (Extension e : {Extension::strikeout, Extension::pipe_tables, Extension::task_lists,
                          Extension::autolink_bare_uris, Extension::tex_math_dollars, Extension::raw_html,
                          Extension::auto_identifiers, Extension::gfm_auto_identifiers,
                          Extension::fenced_code_blocks, Extension::backtick_code_blocks,
                          Extension::intraword_underscores}) {
        md.extensions.set(e);
      }
      md.extensions_given = true;
    }
    // What the Markdown writer renders for a document of these blocks; this render's budget
    // (the notebook's) is the one charged.
    std::string source = markdown::render_dialect(written, md, md.extensions, false);
    while (!source.empty() && source.back() == '\n') source.pop_back();
    Json cell = Json::object();
    cell.members.emplace_back("cell_type", Json::string("markdown"));
    cell.members.emplace_back("metadata", attribute_metadata(attr.attrs, {}));
    // The id is worked out first so that the text can move into the cell rather than be copied.
    std::string id = next_id(attr.id, source);
    cell.members.emplace_back("source", Json::lines(std::move(source)));
    if (!attachments.members.empty()) cell.members.emplace_back("attachments", std::move(attachments));
    cell.members.emplace_back("id", Json::string(std::move(id)));
    cells.items.push_back(std::move(cell));
  }

  // The first code block is the source and "output" Divs become outputs in document order; further
  // code blocks and other content are not written.
  void code_cell(const ast::Div& div) {
    const ast::Attr& attr = *div.attr;
    const ast::CodeBlock* code = nullptr;
    Json outputs = Json::array();
    for (const auto& b : div.content) {
      if (const auto* c = b.get_if<ast::CodeBlock>()) {
        if (code == nullptr) code = c;
      } else if (const auto* d = b.get_if<ast::Div>()) {
        if (has_class(*d->attr, "output")) outputs.items.push_back(output_object(*d, *options.media));
      }
    }
    std::string_view source = code ? std::string_view(code->text) : std::string_view();
    auto count = execution_count(attr);
    Json cell = Json::object();
    cell.members.emplace_back("cell_type", Json::string("code"));
    cell.members.emplace_back("execution_count", count ? Json::number(std::to_string(*count)) : Json::null());
    // The count has its own member above, so it is kept out of the metadata.
    cell.members.emplace_back("metadata", attribute_metadata(attr.attrs, "execution_count"));
    cell.members.emplace_back("outputs", std::move(outputs));
    cell.members.emplace_back("source", source_lines(source));
    // source is a view into the document, not into the cell, so it can still be hashed after the
    // line above has copied it.
    cell.members.emplace_back("id", Json::string(next_id(attr.id, source)));
    cells.items.push_back(std::move(cell));
  }

  void raw_cell(const ast::Div& div) {
    const ast::RawBlock* raw = nullptr;
    for (const auto& b : div.content) {
      // The assignment runs for each block, so raw ends as the first raw block or as null when
      // there is none; the cell then has an empty source and no raw_mimetype.
      if ((raw = b.get_if<ast::RawBlock>()) != nullptr) break;
    }
    std::string_view source = raw ? std::string_view(raw->text()) : std::string_view();
    Json meta = Json::object();
    if (raw) meta.members.emplace_back("raw_mimetype", Json::string(format_to_mime(raw->format())));
    Json cell = Json::object();
    cell.members.emplace_back("cell_type", Json::string("raw"));
    cell.members.emplace_back("metadata", std::move(meta));
    cell.members.emplace_back("source", source_lines(source));
    cell.members.emplace_back("id", Json::string(next_id(div.attr->id, source)));
    cells.items.push_back(std::move(cell));
  }
};

// Gives an empty object when "jupyter" is missing or is not a map, so the notebook has its
// metadata member in either case.
Json notebook_metadata(const ast::MetaMap& meta) {
  Json obj = Json::object();
  auto it = meta.find(ast::Text("jupyter"));
  if (it == meta.end()) return obj;
  const ast::MetaMap* m = it->second.map();
  if (m == nullptr) return obj;
  for (const auto& [k, v] : *m) {
    // render_document writes these two at the top level itself, with the version it produces.
    if (k == "nbformat" || k == "nbformat_minor") continue;
    obj.members.emplace_back(std::string(k), meta_to_json(v));
  }
  return obj;
}

}  // namespace

// Walks the top-level blocks once, closing the pending run before each "cell" Div so that cells
// keep document order. With two paragraphs, a cell and a paragraph, the runs are [0, 2) and [3,
// 4), with the cell between them. A cell Div nested in another block is not looked for.
std::string IpynbWriter::render_document(const ast::Document& doc, const brenk_core::WriterOptions& options) const {
  State st{options};
  // Blocks outside cells make one Markdown cell per run, written from the document in place.
  const ast::Blocks& all = doc.blocks;
  std::size_t run_start = 0;
  // An empty run writes nothing, so neighbouring cells get no blank Markdown cell between them and
  // an empty document gives an empty cells array.
  auto end_run = [&](std::size_t end) {
    if (end > run_start)
      st.markdown_cell(std::span<const ast::Block>(all.data() + run_start, end - run_start), ast::Attr{});
  };
  for (std::size_t k = 0; k < all.size(); ++k) {
    const auto* div = all[k].get_if<ast::Div>();
    if (div == nullptr || !has_class(*div->attr, "cell")) continue;
    end_run(k);
    run_start = k + 1;
    // Code is tested first, so a Div with both classes becomes a code cell.
    if (has_class(*div->attr, "code")) st.code_cell(*div);
    else if (has_class(*div->attr, "raw")) st.raw_cell(*div);
    else st.markdown_cell(div->content, *div->attr);
  }
  // Writes the blocks after the last cell, or the whole document when it has no cells.
  end_run(all.size());

  Json nb = Json::object();
  // Moves the cells out, so st must not build any more cells after this.
  nb.members.emplace_back("cells", std::move(st.cells));
  nb.members.emplace_back("nbformat", Json::number("4"));
  nb.members.emplace_back("nbformat_minor", Json::number("5"));
  nb.members.emplace_back("metadata", notebook_metadata(doc.meta));
  // A notebook of lightweight markup runs about 1.3 times the input.
  std::string out;
  out.reserve(options.output_room(3));
  Json::write_to(out, nb, 0);
  return out;
}

}  // namespace brenk_writers::ipynb
