// The flat collector of one paragraph's inlines: leaves with their formatting, white space
// collapsed as it comes, nesting rebuilt at the end.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_readers::docx {

namespace ast = brenk_ast::ast;

struct RunFmt {
  std::vector<std::string> styles;
  // bold, italic, underline, strike, superscript, subscript, small caps, highlight
  std::array<bool, 8> flags{};
  // Runs are compared with the formats before them run after run: the flags as one word first.
  bool operator==(const RunFmt& o) const {
    static_assert(sizeof(flags) == sizeof(std::uint64_t));
    std::uint64_t a, b;
    std::memcpy(&a, flags.data(), sizeof a);
    std::memcpy(&b, o.flags.data(), sizeof b);
    return a == b && styles == o.styles;
  }
};

struct Wrapper {
  enum Kind : std::uint8_t { Custom, Emph, Strong, Mark, SmallCaps, Strikeout, Superscript, Subscript, Underline };
  Kind kind;
  std::string name;  // Custom only
  bool operator==(const Wrapper&) const = default;
};

std::vector<Wrapper> wrappers(const RunFmt& fmt);
// The address a field's instruction links to: HYPERLINK, or REF and PAGEREF with "\h".
std::optional<std::string> field_link_target(std::string_view instruction);

struct FieldFrame {
  bool separated = false;
  std::size_t result_start = 0;
  std::string instruction;
};

// A leaf and the index of its formatting in the builder's list of formats. Every leaf of a
// paragraph is moved out into the paragraph's inlines and then dropped: the end of a word (a
// moved-out word holds nothing) or a blank is decided here, without a call to the node's own
// destructor.
struct Leaf {
  std::uint32_t first;
  union {
    ast::Inline second;
  };

  template <class T>
  Leaf(std::uint32_t id, T&& node) : first(id) {
    ::new (static_cast<void*>(&second)) ast::Inline(std::forward<T>(node));
  }
  // The node made where the leaf lies.
  template <class T, class... A>
  Leaf(std::uint32_t id, std::in_place_type_t<T> kind, A&&... args) : first(id) {
    ::new (static_cast<void*>(&second)) ast::Inline(kind, std::forward<A>(args)...);
  }
  Leaf(Leaf&& o) noexcept : first(o.first) { ::new (static_cast<void*>(&second)) ast::Inline(std::move(o.second)); }
  Leaf& operator=(Leaf&& o) noexcept {
    first = o.first;
    second = std::move(o.second);
    return *this;
  }
  ~Leaf() {
    if (auto* str = std::get_if<ast::Str>(&second.v)) std::destroy_at(str);
    else if (!std::holds_alternative<ast::Space>(second.v)) std::destroy_at(&second);
  }
};

// The leaves with their wrappers, grouped.
ast::Inlines build_nested(const std::vector<RunFmt>& formats, std::vector<Leaf>& leaves);

// The lists of a builder, handed from one to the next: paragraph after paragraph reuses one list
// of leaves and one of formats instead of growing new ones.
struct InlineStorage {
  std::vector<Leaf> leaves;
  std::vector<RunFmt> formats;
};

class InlineBuilder {
 public:
  InlineBuilder() = default;
  // Starts with the (emptied) storage of an earlier builder.
  explicit InlineBuilder(InlineStorage storage)
      : formats_(std::move(storage.formats)), leaves_(std::move(storage.leaves)) {
    formats_.clear();
    leaves_.clear();
  }

  // Field marks: instruction text goes to the innermost open field; content is dropped while
  // that field is not yet separated; at the end a field whose instruction names a target makes
  // its result a link.
  void field_begin() { fields_.emplace_back(); }
  void field_separate();
  void field_end();
  void field_instruction(std::string_view text) {
    if (!fields_.empty()) fields_.back().instruction += text;
  }
  void push_text(const RunFmt& fmt, std::string_view text);
  void push_space(const RunFmt& fmt);
  void push_break(const RunFmt& fmt);
  void push_node(const RunFmt& fmt, ast::Inline node);
  // The inlines; with `spare`, the emptied lists are handed there.
  ast::Inlines finish(InlineStorage* spare = nullptr) &&;

 private:
  // The gathered word as a leaf (nothing when none is gathered: checked inline, as it is asked
  // at every blank).
  void flush_text() {
    if (!text_.empty()) flush_gathered();
  }
  void flush_gathered();
  void resolve_space();
  bool in_instruction() const { return !fields_.empty() && !fields_.back().separated; }
  // The index of a formatting; runs in a row mostly share one, so the last is tried first.
  std::uint32_t format_id(const RunFmt& fmt) {
    if (!formats_.empty() && formats_.back() == fmt) return static_cast<std::uint32_t>(formats_.size() - 1);
    return format_id_of_older(fmt);
  }
  std::uint32_t format_id_of_older(const RunFmt& fmt);  // not the last one

  std::vector<RunFmt> formats_;
  std::vector<Leaf> leaves_;
  std::string text_;
  std::uint32_t text_fmt_ = 0;
  std::vector<FieldFrame> fields_;
  std::optional<std::uint32_t> pending_space_;
  bool has_content_ = false;
};

}  // namespace brenk_readers::docx
