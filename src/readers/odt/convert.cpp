// The reader entry: the package, the worker thread and the style index.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/container/zip.hpp"
#include "base/error.hpp"
#include "base/stack/deep_stack.hpp"
#include "base/stack/segment.hpp"
#include "base/unicode/utf8.hpp"
#include "readers/odt/converter.hpp"
#include "readers/odt/odt.hpp"

namespace brenk_readers::odt {

namespace {

using brenk_base::Error;

// Turns the bytes of an ODT package into a document and its media. OdtReader::read_media opens the
// archive and runs convert_once on a deep stack, which sets up a new Converter and calls its run.
// That indexes the styles of styles.xml, then streams content.xml, indexing the styles found there
// before each child of the text body goes to a BlockRun. The order matters: blocks look styles up
// by name, and a style of content.xml replaces one of the same name from styles.xml. The Converter
// only borrows the archive, the media bag and the parse allowance, so they must outlive run.
ast::Blocks convert_once(const Parts& parts, brenk_core::media::MediaBag& media, std::uint64_t archive_size) {
  brenk_core::container::ParseAllowance allowance(archive_size);
  Converter c;
  c.parts = &parts;
  c.media = &media;
  c.allowance = &allowance;
  // The minimum of 16 MiB holds for packages up to 1 MiB; above that the factor of 16 decides, so
  // a 3 MiB package gets 48 MiB.
  c.math_allowance = brenk_base::Allowance(std::max(kMinMathAllowance, archive_size * kMathBytesPerByte));
  return c.run();
}

LevelStyle read_number_level(const Element& e) {
  auto fmt = e.attr("num-format");
  // A number level without a format shows no number, so it becomes a bullet and its prefix, suffix
  // and start value are ignored.
  if (!fmt || fmt->empty()) return Bullet{};
  Numbered n;
  if (*fmt == "A") n.style = ast::ListNumberStyle::UpperAlpha;
  else if (*fmt == "I") n.style = ast::ListNumberStyle::UpperRoman;
  else if (*fmt == "a") n.style = ast::ListNumberStyle::LowerAlpha;
  else if (*fmt == "i") n.style = ast::ListNumberStyle::LowerRoman;
  else n.style = ast::ListNumberStyle::Decimal;
  auto suffix = e.attr("num-suffix");
  auto prefix = e.attr("num-prefix");
  // The prefix counts only together with a closing parenthesis: "(1)" gives TwoParens, "1)"
  // OneParen, and "(1." Period. With any other suffix, or none, DefaultDelim stays.
  if (suffix && *suffix == ")") {
    n.delimiter = prefix && *prefix == "(" ? ast::ListNumberDelimiter::TwoParens : ast::ListNumberDelimiter::OneParen;
  } else if (suffix && *suffix == ".") {
    n.delimiter = ast::ListNumberDelimiter::Period;
  }
  auto start = e.attr("start-value");
  n.start = (start ? parse_i32(*start) : std::nullopt).value_or(1);
  return n;
}

}  // namespace

xml::OwnedText Converter::part_text(const std::string& name) {
  // The lookup is dereferenced unchecked: parse_part tests for the name first, and run has already
  // thrown if content.xml is missing.
  const auto& entry = *parts->find(name);
  if (allowance) allowance->charge(entry.size);
  return parts->utf8_text(entry);
}

xml::Tree Converter::parse_part(const std::string& name) {
  // The empty tree tests false in the callers, so a package without styles.xml, or a formula whose
  // part is missing, is no error.
  if (!parts->contains(name)) return {};
  // Nearly every element of an ODT part is asked for its style name.
  xml::Options options{kXmlDepth};
  options.attributes = xml::Attributes::WithTag;
  return xml::parse(part_text(name), options);
}

void Converter::index_styles(const Element& root) {
  // The remembered lookups hold pointers into text_styles and results worked out from para_styles.
  // Indexing can replace those entries or add names that were missing before, so run's second call
  // would otherwise leave stale answers.
  for (auto& r : recent_para_) r.resolved = false;
  for (auto& r : recent_text_) r.resolved = false;
  // LibreOffice writes every list style with ten levels, and the levels of its thousands of list
  // styles mostly alike: a child whose tag text and name are those of the child at the same place
  // in an earlier list style of this part is a level (or not) with the level and style found
  // then. (The texts are the part's own, which outlives this call.)
  struct SeenLevel {
    bool known = false;
    bool is_level = false;
    std::string_view name, tag;
    std::int32_t level = 1;
    LevelStyle style;
  };
  std::array<SeenLevel, 10> seen_levels{};
  for (const auto& n : root.children) {
    const Element* group = n.element();
    if (!group) continue;
    auto gname = xml::local_name(group->name);
    if (!xml::same_name(gname, "styles") && !xml::same_name(gname, "automatic-styles")) continue;
    for (const auto& m : group->children) {
      const Element* e = m.element();
      if (!e) continue;
      auto local = xml::local_name(e->name);
      if (xml::same_name(local, "list-style")) {
        auto name = e->attr("name");
        if (!name) continue;
        ListStyle ls;
        std::size_t place = 0;
        for (const auto& k : e->children) {
          const Element* lv = k.element();
          if (!lv) continue;
          // The place counts every child element, level or not; from the eleventh on there is no
          // slot and the child is read in full.
          SeenLevel* seen = place < seen_levels.size() ? &seen_levels[place] : nullptr;
          ++place;
          auto tag = lv->unread_tag();
          if (seen && tag && seen->known && same_text(seen->name, lv->name) && same_text(seen->tag, *tag)) {
            if (seen->is_level) ls.set(seen->level, seen->style);
            continue;
          }
          auto lname = xml::local_name(lv->name);
          const bool number = xml::same_name(lname, "list-level-style-number");
          if (!number && !xml::same_name(lname, "list-level-style-bullet") &&
              !xml::same_name(lname, "list-level-style-image")) {
            // A child that is no level is remembered too, so its repeats are skipped early.
            // Without a tag text to compare, the slot is cleared rather than left describing an
            // earlier style.
            if (seen) *seen = tag ? SeenLevel{true, false, lv->name, *tag} : SeenLevel{};
            continue;
          }
          auto level_attr = lv->attr("level");
          // A missing or unreadable level counts as level 1, and may therefore share it with
          // another child; order() then keeps the later one.
          std::int32_t level = (level_attr ? parse_i32(*level_attr) : std::nullopt).value_or(1);
          LevelStyle style = number ? read_number_level(*lv) : LevelStyle{Bullet{}};
          if (seen) *seen = tag ? SeenLevel{true, true, lv->name, *tag, level, style} : SeenLevel{};
          ls.set(level, style);
        }
        // Needed once all levels are set, since set only appends: levels written 2, 1, 2 become 1,
        // 2, with the last style given for 2.
        ls.order();
        list_styles.insert_or_assign(std::string(*name), std::move(ls));
      } else if (xml::same_name(local, "style")) {
        auto name = e->attr("name");
        if (!name) continue;
        auto family = e->attr("family");
        if (!family) continue;
        const bool text = xml::same_name(*family, "text");
        // Text and paragraph styles go to separate maps, so one name may be used in both families;
        // other families are skipped.
        if (!text && !xml::same_name(*family, "paragraph")) continue;
        // Only a '_' starts an escape: most names (the automatic "P1", "T12") are their own
        // decoding.
        std::string decoded_copy;
        std::string_view decoded = *name;
        // decoded is only a view, so decoded_copy is declared outside this branch to keep its
        // bytes alive. The maps are keyed by the undecoded name, as that is what the style-name
        // attributes are looked up with.
        if (name->find('_') != std::string_view::npos) decoded = decoded_copy = decode_style_name(*name);
        if (text) {
          text_styles.insert_or_assign(std::string(*name), read_text_props(decoded, *e));
        } else {
          ParaStyle ps;
          if (const Element* pp = e->child("paragraph-properties"))
            if (auto m = pp->attr("margin-left")) ps.margin_left = parse_length(*m);
          ps.code = decoded == "Preformatted Text";
          // The parent is kept by name and not resolved here, because it may be declared later or
          // in the other part.
          if (auto parent = e->attr("parent-style-name")) ps.parent = std::string(*parent);
          para_styles.insert_or_assign(std::string(*name), std::move(ps));
        }
      }
    }
  }
}

ast::Blocks Converter::run() {
  if (xml::Tree styles = parse_part("styles.xml")) index_styles(*styles);
  const auto* content = parts->find("content.xml");
  if (!content) throw Error::container("could not find content.xml");
  fill.emplace(content->size);
  std::uint64_t size = content->size;
  // Content of up to 1 MiB gets the minimum of 1048576 spaces, larger content one per byte. The
  // division tests for overflow before multiplying, so a larger kSpacesPerByte would saturate
  // instead of wrapping round.
  space_allowance = brenk_base::Allowance(
      std::max(kMinSpaceAllowance, size > (~std::uint64_t{0}) / kSpacesPerByte ? ~std::uint64_t{0} : size * kSpacesPerByte),
      brenk_base::Allowance::Short::Keep);
  // The text's blocks are converted as the parse meets them, so the part's tree is never whole;
  // the styles declared before the body are indexed first.
  DepthGuard guard(depth);
  BlockRun blocks(*this, 1, std::nullopt, false);
  bool found = xml::for_each_child_of(
      part_text("content.xml"), kXmlDepth, xml::StreamPath{{"body", "text"}, false},
      [&](const Element& content) { index_styles(content); }, [&](const Element& n) { blocks.child(n); },
      xml::Attributes::WithTag);
  if (!found) throw Error::container("content.xml is not well-formed XML");
  return blocks.finish();
}

brenk_core::DocumentWithMedia OdtReader::read_media(brenk_core::Bytes input, const brenk_core::ReaderOptions&) const {
  const Parts parts(input);
  brenk_core::media::MediaBag media;
  // The job holds references to parts, media and input, all of which belong to this call or its
  // caller; the pictures it finds land directly in media.
  auto job = [&] { return convert_once(parts, media, input.size()); };
  auto outcome = brenk_base::stack::on_deep_stack(job);
  ast::Blocks blocks;
  switch (outcome.status) {
    case brenk_base::stack::DeepStackStatus::Done:
      blocks = outcome.take();
      break;
    case brenk_base::stack::DeepStackStatus::WorkerFailed:
      throw Error::container("worker thread failed");
    case brenk_base::stack::DeepStackStatus::SpawnFailed:
      // Failing to start a worker does not fail the document: the same job is run through
      // with_stack. A worker that failed is not retried, as it may have left media partly filled.
      blocks = brenk_base::stack::with_stack(brenk_base::stack::kWorkerStack, brenk_base::stack::kWorkerStack, job);
      break;
  }
  ast::Document doc;
  doc.blocks = std::move(blocks);
  return {std::move(doc), std::move(media)};
}

ast::Document OdtReader::read(brenk_core::Bytes input, const brenk_core::ReaderOptions& options) const {
  // Pictures are collected here as well and then dropped with the rest of the pair, so this costs
  // as much as read_media.
  return read_media(input, options).first;
}

}  // namespace brenk_readers::odt
