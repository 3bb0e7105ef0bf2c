/*
 * Takes the note divisions out of a chapter and resolves its links and images. collect_notes moves
 * note contents into a map that the transform later copies from; rewrite_targets runs after that,
 * turning links between chapters into fragments and images into media keys. The fragments must
 * match the identifiers that normalize and the chapter anchors produce, and the media bag is
 * shared by all chapters.
 */
#include "readers/epub/references.hpp"

#include "core/walk.hpp"
#include "readers/epub/paths.hpp"
#include "readers/html/convert/helpers.hpp"

namespace brenk_readers::epub {

// Recurses through the block containers, filling notes under raw identifiers. A note's content is
// moved out without being searched, so a note division nested in another stays inside it.
ast::Blocks collect_notes(ast::Blocks blocks, NoteMap& notes, std::size_t depth) {
  if (depth > kMaxNesting) return blocks;
  // Blocks stay in their list; only a note's div leaves it, and the blocks after it move up.
  std::size_t kept = 0;
  auto nested = [&](ast::Blocks& xs) { xs = collect_notes(std::move(xs), notes, depth + 1); };
  auto rows = [&](std::vector<ast::Row>& rs) {
    for (auto& r : rs)
      for (auto& cell : r.cells) nested(cell.content);
  };
  for (ast::Block& b : blocks) {
    if (auto* d = b.get_if<ast::Div>()) {
      const ast::Attr& attr = *d->attr;
      if (has_any_role(attr.attrs, {"footnote", "rearnote"})) {
        // The first note with an identifier wins. A repeated or unnamed one is not stored, yet it
        // leaves the text all the same.
        if (!attr.id.empty() && notes.find(attr.id) == notes.end())
          notes.emplace(attr.id, std::move(d->content));
        continue;
      }
      nested(d->content);
    } else if (auto* q = b.get_if<ast::BlockQuote>()) {
      nested(q->content);
    } else if (auto* ol = b.get_if<ast::OrderedList>()) {
      for (auto& i : ol->items) nested(i);
    } else if (auto* ul = b.get_if<ast::BulletList>()) {
      for (auto& i : ul->items) nested(i);
    } else if (auto* dl = b.get_if<ast::DefinitionList>()) {
      for (auto& item : dl->items)
        for (auto& def : item.definitions) nested(def);
    } else if (auto* t = b.get_if<ast::TableBlock>()) {
      if (!t->table.is_default()) {
        ast::Table& table = t->table.mut();
        rows(table.head.rows);
        for (auto& body : table.bodies) {
          rows(body.head);
          rows(body.body);
        }
        rows(table.foot.rows);
      }
    } else if (auto* f = b.get_if<ast::Figure>()) {
      nested(f->content);
    }
    // Skips the move of a block onto itself. With paragraph, note, paragraph, the third block
    // moves to slot 1 and the erase below starts at 2.
    if (&b != &blocks[kept]) blocks[kept] = std::move(b);
    ++kept;
  }
  blocks.erase(blocks.begin() + kept, blocks.end());
  return blocks;
}

namespace {

void rewrite_link(ast::Target& target, const ChapterTargets& c) {
  const std::string& url = target.url;
  if (url.empty() || has_scheme(url)) return;
  std::size_t hash = url.find('#');
  std::string_view before = std::string_view(url).substr(0, hash);
  std::string key;
  // A bare fragment points into the chapter itself, so "#s1" in "ch1.xhtml" becomes
  // "#ch1.xhtml_s1".
  if (before.empty()) {
    key = c.chapter_name;
  } else {
    std::string joined = join_norm(c.chapter_dir, before);
    std::size_t slash = joined.rfind('/');
    key = slash == std::string::npos ? joined : joined.substr(slash + 1);
  }
  // Not a chapter of this book, so the link stays as written.
  if (c.spine_names.find(key) == c.spine_names.end()) return;
  // Same form as normalize gives identifiers: "ch2.xhtml#s1" becomes "#ch2.xhtml_s1", and without
  // a fragment the link goes to the chapter's anchor, "#ch2.xhtml".
  std::string out = "#" + key;
  if (hash != std::string::npos) {
    out += '_';
    out.append(std::string_view(url).substr(hash + 1));
  }
  target.url = std::move(out);
}

void rewrite_image(ast::Target& target, const ChapterTargets& c) {
  const std::string& url = target.url;
  if (url.empty() || has_scheme(url)) return;
  std::string path = join_norm(c.chapter_dir, percent_decode(url));
  std::string_view key = path;
  // Makes the key relative to the package: "OEBPS/images/a.png" with "OEBPS" gives "images/a.png".
  // The slash test keeps "OEBPS2/a.png" whole.
  if (!c.package_dir.empty() && path.size() > c.package_dir.size() &&
      key.substr(0, c.package_dir.size()) == c.package_dir && path[c.package_dir.size()] == '/')
    key.remove_prefix(c.package_dir.size() + 1);
  // An image shown many times is read and stored once. One that the archive lacks is not stored,
  // but its target is still rewritten.
  if (!c.media.contains(key)) {
    if (const auto* entry = c.archive.find(path)) {
      std::optional<std::string> type;
      auto mt = c.media_types.find(key);
      if (mt != c.media_types.end()) type = mt->second;
      c.media.insert(std::string(key), std::move(type), c.archive.bytes(*entry));
    }
  }
  target.url = html::convert::helpers::escape_uri(key);
}

}  // namespace

void rewrite_targets(ast::Blocks& blocks, const ChapterTargets& chapter) {
  // One walk for both kinds: a link's rewriting never looks at an image, nor the other way.
  brenk_core::walk::for_each_target(blocks, [&](ast::Target& target, brenk_core::walk::TargetKind kind) {
    if (kind == brenk_core::walk::TargetKind::Link) rewrite_link(target, chapter);
    else rewrite_image(target, chapter);
  });
}

}  // namespace brenk_readers::epub
