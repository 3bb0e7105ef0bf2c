// The one door from the block side of the Markdown reader into the inline parser: the resolver
// hands every leaf's raw text, with the document-wide context below, to parse_inlines.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/commonmark/ir.hpp"
#include "readers/heading_ids.hpp"
#include "readers/note_copies.hpp"

namespace brenk_readers::commonmark {

// Room of the inline scan that one parse hands on to the next, so that the leaves of a document
// do not each grow their own; owned by whoever parses a document's leaves, as a variable of a
// frame on the parsing thread that outlives the parses (the room remembers that frame's stack).
class InlineScratch {
 public:
  InlineScratch();
  ~InlineScratch();
  InlineScratch(const InlineScratch&) = delete;
  InlineScratch& operator=(const InlineScratch&) = delete;
  struct Room;
  Room& room() { return *room_; }
  // True when the caller's frame lies in the stretch of the owner's stack below the owner's
  // frame that leaves at least the low-water mark of stack growth, measured once when the
  // scratch is made: recursion starting there needs no look-up of the stack left. The owner's
  // frame lives on that stack as long as the scratch, so no other stack can lie there
  // meanwhile; a caller on another stack (a segment) falls outside and looks the stack up.
  bool stack_roomy() const {
    char here;
    const auto sp = reinterpret_cast<std::uintptr_t>(&here);
    return sp >= roomy_lo_ && sp <= roomy_hi_;
  }

 private:
  std::unique_ptr<Room> room_;
  std::uintptr_t roomy_lo_ = 0;  // both 0 when the owner was short of stack
  std::uintptr_t roomy_hi_ = 0;
};

// Headings as link targets: the text of each heading and its identifier, in document order. A
// heading takes a label that no definition and no earlier heading has. Their labels are indexed
// when a reference is first looked up past the definitions (most texts look none up).
class HeadingTargets {
 public:
  // The next heading: its text (the label before normalizing) and its identifier, which must
  // stay where it is while references are looked up.
  void add(std::string_view text, const std::string* id);
  bool empty() const { return ids_.empty(); }
  // The identifier of the first heading added so far whose label is `label` (normalized), or
  // null.
  const std::string* find(std::string_view label);

 private:
  std::string texts_;                  // the texts end to end
  std::vector<std::size_t> text_ends_;
  std::vector<const std::string*> ids_;
  std::size_t indexed_ = 0;             // headings whose labels are in labels_
  heading_ids::StringIndex labels_;     // each label once, at its first heading
  std::vector<const std::string*> label_ids_;
  std::string label_;                   // room for the label being made
};

// The target of a reference to a heading by its identifier.
ast::Target heading_target(const std::string& id);

// What the resolver gives the inline parser for every leaf of one document.
struct InlineEnv {
  // Link reference definitions given in the text.
  const LinkDefs* link_defs = nullptr;
  // Headings as targets after those definitions; null when headings are no targets.
  HeadingTargets* heading_targets = nullptr;
  // Whether any reference could be found.
  bool has_link_targets() const {
    return (link_defs && !link_defs->empty()) || (heading_targets && !heading_targets->empty());
  }
  // The definition of a normalized label, or null; a label without one may name a heading.
  const LinkDef* find_link_def(const std::string& label) const {
    if (!link_defs) return nullptr;
    auto it = link_defs->find(label);
    return it == link_defs->end() ? nullptr : &it->second;
  }
  // The identifier of the first heading with a normalized label, or null.
  const std::string* find_heading_target(const std::string& label) const {
    return heading_targets ? heading_targets->find(label) : nullptr;
  }
  brenk_core::extensions::Extensions extensions;
  // Labels of every note definition (known before any note is resolved).
  const std::set<std::string>* note_labels = nullptr;
  // Note label -> resolved note blocks; empty while the notes themselves are being resolved.
  const std::map<std::string, ast::Blocks>* notes = nullptr;
  const ExampleLabels* examples = nullptr;
  // Running citation note number, shared by every parse of one pass; saturates at INT32_MAX.
  std::int32_t* citation_count = nullptr;
  // Bytes of citation replay work still allowed in this pass.
  std::uint32_t* citation_allowance = nullptr;
  // Nodes plus text bytes that note references may still copy in this pass (each reference
  // holds its own copy of the note); null means no cap.
  brenk_base::Allowance* note_copy_allowance = nullptr;
  bool in_note = false;
  bool markdown = false;  // markdown mode (greedy paragraphs)
  // Scan room shared by the parses of this document; null: each parse has its own.
  InlineScratch* scratch = nullptr;
};

using note_copies::note_copy_allowance;

// The inlines of one leaf's raw Markdown text. Never fails.
ast::Inlines parse_inlines(std::string_view text, InlineEnv& env);

// The inlines of a metadata string: no link definitions, notes or examples, and a citation
// numbering and allowance of its own.
ast::Inlines parse_meta_inlines(std::string_view text, brenk_core::extensions::Extensions extensions,
                                bool markdown);

}  // namespace brenk_readers::commonmark
