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

// Tables over the whole text of one read, built on first use: every nested text the parser
// reads is a slice of it, so no scan is repeated per '<' nor per nesting level.
class TextIndex {
 public:
  explicit TextIndex(Chars root) : root_(root) {}
  Chars root() const { return root_; }

 private:
  friend class TagBounds;
  struct NameIndex {
    std::vector<std::uint32_t> events;   // '<' of openers and closers, in order
    std::vector<std::int32_t> before;    // openers minus closers before each event
    // (depth after, position) of every closer, sorted: the closers that reach one depth in order.
    std::vector<std::pair<std::int64_t, std::uint32_t>> closers_by_after;
  };
  struct BraceEvent {
    std::uint32_t pos;     // start of an opening run, or end of a closing pair
    std::uint32_t run;     // length of an opening run; 0 for a closing pair
    std::int64_t before;   // pair depth before the event
  };
  // Doubled open and close characters counted as pairs, a lone one as a step.
  struct PairIndex {
    bool built = false;
    std::vector<BraceEvent> events;
    std::vector<std::pair<std::int64_t, std::uint32_t>> close_ends_by_after;
  };
  void build_pairs(char32_t open, char32_t close, PairIndex& index);
  const std::vector<std::uint32_t>& next_pipe();
  const std::vector<std::uint32_t>& lts();
  const std::vector<std::uint32_t>& close_opens();
  const std::vector<std::uint32_t>& unquoted_gt();
  const std::vector<std::uint32_t>& next_gt();
  const std::vector<std::uint32_t>& next_rbracket();
  const std::vector<std::uint32_t>& next_double_rbracket();
  const NameIndex& index_for(std::string_view name);

  Chars root_;
  bool scanned_ = false;
  std::vector<std::uint32_t> lts_;          // every '<'
  std::vector<std::uint32_t> close_opens_;  // every '<' directly followed by '/'
  std::vector<std::uint32_t> unquoted_gt_;
  std::vector<std::uint32_t> next_gt_;
  std::vector<std::uint32_t> next_rbracket_;
  std::vector<std::uint32_t> next_double_rbracket_;
  std::unordered_map<std::string, NameIndex> names_;
  PairIndex braces_;
  PairIndex brackets_;
  std::vector<std::uint32_t> next_pipe_;
};

// The tag scans of one text (a slice of the indexed text): whether a '>' or a "</" still follows
// a position rejects impossible scans at once; answers never reach past the slice.
class TagBounds {
 public:
  TagBounds(Chars chars, TextIndex& index);
  // A '>' at or after pos.
  bool has_gt_from(std::size_t pos);
  // A "</" at or after pos.
  bool has_close_open_from(std::size_t pos);
  // The first unquoted '>' at or after pos, quotes followed to their partner.
  std::optional<std::size_t> unquoted_gt(std::size_t pos);
  // The first '>' at or after pos.
  std::optional<std::size_t> next_gt(std::size_t pos);
  // The '<' of the closing tag that matches an opened `name` whose content starts at start.
  std::optional<std::size_t> match_close(std::size_t start, std::string_view name);
  // The position after the "}}" that closes the template whose "{{" starts at pos.
  std::optional<std::size_t> template_end(std::size_t pos);
  // skip_construct over the whole text, answered from the tables.
  std::optional<std::size_t> skip_construct(std::size_t pos);
  // The first "]]" or '|' at or after pos.
  std::optional<std::size_t> next_target_end(std::size_t pos);
  // The first ']' at or after pos.
  std::optional<std::size_t> next_rbracket(std::size_t pos);
  // The start of the "]]" that closes a label starting at pos: "[[" and "]]" nest.
  std::optional<std::size_t> label_end(std::size_t pos);

 private:
  std::optional<std::size_t> local(std::uint32_t root_pos, bool end_inclusive = false) const;
  TextIndex& index_;
  std::size_t offset_;
  std::size_t size_;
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
// A pre, source or syntaxhighlight opening tag at pos: the elements that read as code blocks.
bool starts_code_tag(Chars chars, std::size_t pos);
// Where a line that starts at `from` and ends at `eol` ends once a code element opened on it runs
// on to its closing tag on a later line: MediaWiki takes such elements out before it reads lines.
std::size_t line_end_past_code(Chars chars, std::size_t from, std::size_t eol, TagBounds& tb);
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
