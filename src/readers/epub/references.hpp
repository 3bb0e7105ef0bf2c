// Notes, links and images of one chapter: note divisions collected, links between chapters
// pointed at the chapter anchors, images joined to archive paths and stored in the media bag.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/container/zip.hpp"
#include "core/media/media_bag.hpp"
#include "readers/epub/transform.hpp"

namespace brenk_readers::epub {

using Archive = brenk_core::container::zip::Archive;
// Manifest href as written -> its media type (the first item in id order wins).
using MediaTypes = std::map<std::string, std::optional<std::string>, std::less<>>;
using SpineNames = std::set<std::string, std::less<>>;

ast::Blocks collect_notes(ast::Blocks blocks, NoteMap& notes, std::size_t depth = 0);
// Where a chapter's links and images are resolved, and where its images are stored.
struct ChapterTargets {
  std::string_view chapter_name;
  std::string_view chapter_dir;
  std::string_view package_dir;
  const SpineNames& spine_names;
  brenk_core::media::MediaBag& media;
  const Archive& archive;
  const MediaTypes& media_types;
};

// Links to other chapters pointed at their anchors; images joined to archive paths and stored.
void rewrite_targets(ast::Blocks& blocks, const ChapterTargets& chapter);

}  // namespace brenk_readers::epub
