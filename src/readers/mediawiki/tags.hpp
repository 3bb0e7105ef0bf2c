// The tag toolkit: opening and closing tags, same-name matching, roles, verbatim regions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "readers/mediawiki/parser.hpp"

namespace brenk_readers::mediawiki {

enum class TagRole : std::uint8_t { InlineTag, BlockTag, ParagraphTag };

struct OpenTag {
  std::string name;
  std::size_t start = 0;  // the '<'
  std::size_t end = 0;    // just after '>'
  bool self_closing = false;
};
struct CloseTag {
  std::string name;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Per-text record: the last '>' and the last "</" reject impossible scans at once; the tables
// behind it are built on first use, once per text, so that no scan is repeated per '<'.
class TagBounds {
 public:
  explicit TagBounds(Chars chars);
  std::optional<std::size_t> last_gt;
  std::optional<std::size_t> last_close_open;

  // The first unquoted '>' at or after pos, quotes followed to their partner.
  std::optional<std::size_t> unquoted_gt(std::size_t pos);
  // The first '>' at or after pos.
  std::optional<std::size_t> next_gt(std::size_t pos);
  // The '<' of the closing tag that matches an opened `name` whose content starts at start.
  std::optional<std::size_t> match_close(std::size_t start, std::string_view name);
  // The position after the "}}" that closes the template whose "{{" starts at pos.
  std::optional<std::size_t> template_end(std::size_t pos);

 private:
  struct BraceEvent {
    std::uint32_t pos;     // start of an opening run, or end of a closing pair
    std::uint32_t run;     // length of an opening run; 0 for a closing pair
    std::int64_t before;   // pair depth before the event
  };
  std::vector<BraceEvent> braces_;
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> close_ends_by_after_;
  bool braces_built_ = false;
  struct NameIndex {
    std::vector<std::uint32_t> events;   // '<' of openers and closers, in order
    std::vector<std::int32_t> before;    // openers minus closers before each event
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> closers_by_after;
    std::int32_t total = 0;
  };
  const NameIndex& index_for(std::string_view name);
  Chars chars_;
  std::vector<std::uint32_t> lts_;  // every '<'
  std::vector<std::uint32_t> unquoted_gt_;
  std::vector<std::uint32_t> next_gt_;
  std::unordered_map<std::string, NameIndex> names_;
};

bool tag_name_matches(Chars chars, std::size_t pos, std::string_view name);
std::optional<OpenTag> open_tag_bounded(Chars chars, std::size_t pos, TagBounds& tb);
std::optional<CloseTag> close_tag_parse(Chars chars, std::size_t pos, TagBounds& tb);
// Start of the matching closing tag and the position after its '>'.
std::optional<std::pair<std::size_t, std::size_t>> close_tag_bounded(Chars chars, std::size_t start,
                                                                     std::string_view name,
                                                                     TagBounds& tb);
// Content bounds [start, content_end) and the position after the closing tag (len when none).
std::pair<std::size_t, std::size_t> enclosed(Chars chars, std::size_t start, std::string_view name,
                                             TagBounds& tb);
std::optional<std::size_t> verbatim_region_end(Chars chars, std::size_t pos, TagBounds& tb);
std::optional<TagRole> html_tag_role(std::string_view name);
bool starts_block_tag(Chars chars, std::size_t pos);
// A Tok::Html or Tok::ParaBreak for a block or paragraph tag at pos, with the position after it.
std::optional<std::pair<Tok, std::size_t>> block_tag_token(Chars chars, std::size_t pos, TagBounds& tb);
std::optional<std::string> tag_attribute(Chars tag_text, std::string_view name);
std::optional<std::size_t> skip_construct(Chars chars, std::size_t end, std::size_t pos);
std::pair<std::size_t, std::size_t> html_li_content_bounds(Chars chars, std::size_t from, TagBounds& tb);

// The ref elements still open while a paragraph grows line by line: one walk, carried forward.
class RefWalker {
 public:
  RefWalker(Chars chars, std::size_t from, TagBounds& tb) : chars_(chars), p_(from), tb_(tb) {}
  void advance_to(std::size_t to);
  std::size_t depth() const { return stack_.size(); }
  bool innermost_block_bodied() const { return !stack_.empty() && stack_.back(); }

 private:
  Chars chars_;
  std::size_t p_;
  TagBounds& tb_;
  std::vector<bool> stack_;
};

}  // namespace brenk_readers::mediawiki
