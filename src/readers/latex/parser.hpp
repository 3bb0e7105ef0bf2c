// The state one LaTeX read shares between its block side, inline side and macro expander.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "base/stack/segment.hpp"
#include "readers/heading_ids.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::latex {

namespace ast = brenk_ast::ast;

inline constexpr char32_t kEnd = 0x110000;  // past the input: no character has this value

inline constexpr std::uint32_t kMaxDepth = 256;          // block and inline nesting together
inline constexpr std::uint32_t kMaxMacroFrames = 200;    // live expansion frames
inline constexpr std::uint64_t kMaxExpansions = 100000;  // expansions in one document
inline constexpr std::uint64_t kMinExpansionBytes = std::uint64_t{8} << 20;  // small inputs
inline constexpr std::uint64_t kExpansionBytesPerInputByte = 16;
inline constexpr std::uint32_t kMaxMacroArgs = 9;  // TeX has #1 to #9 only

// Decoded text that frames read; a group read by a sub-parser is a view of its parent's source,
// so notes or groups nested k deep keep one copy of the text, not k.
struct Source {
  std::u32string chars;
  // Positions of every "}" in chars, found on first need: a look-ahead for the end of an
  // environment name then costs one search per source instead of a scan.
  mutable std::vector<std::uint32_t> closes;
  mutable bool closes_ready = false;
};

struct Frame {
  explicit Frame(std::u32string text)
      : source(std::make_shared<const Source>(Source{std::move(text), {}, false})), chars(source->chars) {}
  // The characters [offset, offset + size) of another frame's source.
  Frame(std::shared_ptr<const Source> from, std::size_t offset, std::size_t size)
      : source(std::move(from)), chars(std::u32string_view(source->chars).substr(offset, size)), offset(offset) {}

  std::shared_ptr<const Source> source;
  std::u32string_view chars;  // what this frame reads
  std::size_t offset = 0;     // where chars starts in source
  std::size_t pos = 0;
};

struct Macro {
  std::string body;
  std::optional<std::string> default_arg;
  std::uint32_t arg_count = 0;
  // The size of an expansion is fixed_bytes plus uses[k] times the size of argument k + 1,
  // known before the expansion is built.
  std::uint64_t fixed_bytes = 0;
  std::uint32_t uses[kMaxMacroArgs] = {};
};

using MacroTable = std::map<std::string, Macro, std::less<>>;

// Definitions visible to a parser. A sub-parser reads its parent's scope and writes into a scope
// of its own, made on its first definition, so its definitions never reach the parent.
struct MacroScope {
  MacroTable table;
  std::shared_ptr<const MacroScope> parent;
};

// Macro work allowed in one document, shared by the parser and every sub-parser.
struct ExpansionBudget {
  std::uint64_t expansions = 0;
  std::uint64_t bytes = 0;
  std::uint64_t byte_limit = kMinExpansionBytes;
};

enum class StopKind : std::uint8_t { ToEnd, Env, EnvOrItem };
struct BlockStop {
  StopKind kind = StopKind::ToEnd;
  std::string name;
};

enum class InlineMode : std::uint8_t { Group, Bracket, Paragraph, SingleQuoted, DoubleQuoted };

enum class Switch : std::uint8_t { Bold, Italic, SmallCaps, Mono };

// A place in the input stream: a frame (0 is the bottom) and a position in it.
// taken is the frame of the last character taken: committing pops only the frames above it,
// as consuming one character at a time would.
struct Cursor {
  std::size_t frame = 0;
  std::size_t pos = 0;
  std::size_t taken = SIZE_MAX;
  std::size_t taken_pos = 0;
};

// The environment name after "\begin" or "\end", as far as a caller asked to see it.
struct EnvPeek {
  bool found = false;
  bool truncated = false;  // the name is longer than the limit asked for
  std::string name;
  bool is(std::string_view n) const { return found && !truncated && name == n; }
};

// What a figure or table float holds.
struct FloatParts {
  ast::Blocks body;
  ast::Blocks caption;
  std::optional<std::string> label;
};

class Parser {
 public:
  Parser(brenk_core::extensions::Extensions extensions, ExpansionBudget* budget);
  // A sub-parser over text with the settings of parent.
  Parser(const Parser& parent, std::string_view text, bool in_figure);
  Parser(const Parser& parent, Frame frame, bool in_figure);

  // ---- stream (reader.cpp)
  void set_source(std::string_view text);
  char32_t bump();
  char32_t peek(std::size_t ahead = 0) const;
  bool at_end() const { return peek() == kEnd; }
  Cursor cursor() const;
  char32_t at(Cursor& c) const;  // the character at c, moving c down past exhausted frames
  char32_t take(Cursor& c) const;
  void commit(Cursor c);
  bool starts_with(std::u32string_view s) const;
  bool starts_with_ascii(std::string_view s) const;

  std::string take_word(Cursor& c) const;        // c just past a backslash
  void take_word_blanks(Cursor& c) const;
  bool at_control_word(std::string_view name) const;
  std::optional<std::string> peek_control_word() const;
  std::string consume_control_word();
  EnvPeek peek_env_after(std::string_view marker, std::size_t limit = SIZE_MAX) const;
  std::string consume_env_marker(std::string_view marker);
  bool at_end_env(std::string_view name) const;
  void skip_block_ws();
  bool advance_over_stray();
  void skip_blanks();  // spaces and tabs

  std::optional<std::string> read_group_raw();
  std::optional<std::string> read_optional_raw();
  std::optional<std::string> group_raw_at(Cursor& c) const;
  // Moves c over the brace group at it, appending its text to out when out is given: whether
  // the group closes before the end of the text, nothing when no group starts at c.
  std::optional<bool> scan_group(Cursor& c, std::string* out) const;
  // The brace group at the current position (after blanks) as a frame for a sub-parser, read
  // past; an empty frame when there is none.
  Frame read_group_frame();
  std::optional<std::string> optional_raw_at(Cursor& c) const;
  void skip_command_args(std::string_view name);
  void skip_adjacent_arguments();
  std::string read_environment_source(std::string_view name);

  // ---- blocks (reader.cpp, blocks.cpp)
  ast::Blocks parse_blocks(const BlockStop& stop);
  ast::Blocks parse_blocks_bounded(const BlockStop& stop);
  // A paragraph at the current position appended to out; false at the end of what can be read.
  bool read_paragraph(ast::Blocks& out);
  ast::Blocks parse_group_blocks();
  std::optional<ast::Blocks> parse_block_construct();
  template <class R, class F>
  R guarded(F&& f);

  // ---- block constructs (structure.cpp)
  ast::Block parse_heading(int intrinsic);
  ast::Block parse_list(const std::string& env);
  ast::Block parse_description();
  FloatParts collect_float(const std::string& env);
  ast::Block parse_figure(const std::string& env);
  ast::Blocks parse_table_float(const std::string& env);
  ast::Blocks parse_verbatim_env(const std::string& env);
  ast::Block parse_tabular(const std::string& env);
  ast::Blocks parse_cell_blocks(std::string_view text);
  void capture_meta(const std::string& key);
  std::string assign_id(std::string_view text);
  ast::Inlines parse_group_inlines_capturing_label(std::optional<std::string>& label);
  ast::Inlines parse_cell_inlines(std::string_view text);

  // ---- references, citations, links and images (references.cpp)
  bool exec_reference(const std::string& name, ast::Inlines& out, std::string& pending);

  // ---- macros (expand.cpp)
  ast::Blocks parse_macro_definition(std::string_view name);
  std::optional<std::string> take_defined_name();
  bool try_expand_macro();

  // ---- inlines (inline.cpp, commands.cpp)
  ast::Inlines parse_inlines(InlineMode mode) { return parse_inlines_within(mode, mode); }
  ast::Inlines parse_inlines_within(InlineMode mode, InlineMode outer);
  ast::Inlines parse_group_inlines();
  void exec_named(const std::string& name, ast::Inlines& out, std::string& pending);
  std::string reconstruct_command(const std::string& name);
  std::optional<std::string> read_verb();
  std::string read_math_body(std::u32string_view terminator);
  void read_accent_symbol(int index, std::string& pending);
  void apply_switch(InlineMode mode, InlineMode outer, ast::Inlines& out, std::string& pending,
                    Switch kind);

  // ---- state
  std::vector<Frame> frames;
  std::shared_ptr<MacroScope> macros;
  bool owns_scope = true;
  brenk_core::extensions::Extensions extensions;
  ast::MetaMap meta;
  heading_ids::IdRegistry ids;
  std::int32_t top_level = 1;
  std::uint32_t macro_depth = 0;
  std::uint32_t depth = 0;
  bool smart = false;
  bool in_figure = false;
  bool in_float = false;
  bool newline_seen = false;
  ExpansionBudget* budget;
  table_fill::FillAllowance* fill = nullptr;  // empty cells that rows may still be padded with
  // Rises with every consumption: a paragraph that read something but made nothing does not
  // also take the next unit as stray.
  std::uint64_t consumed = 0;

  bool has(brenk_core::extensions::Extension e) const { return extensions.has(e); }
  const Macro* find_macro(std::string_view name) const;
  void define_macro(std::string name, Macro macro);

 private:
  bool paragraph_ends_here() const;
  ast::Inlines scan_inlines(InlineMode mode, InlineMode outer);
  std::optional<ast::Blocks> parse_environment(const std::string& name);
  bool group_holds_block_env() const;
  ast::Blocks parse_block_group();
  void control_symbol(char32_t s, ast::Inlines& out, std::string& pending);
  void math_environment(const std::string& name, ast::Inlines& out, std::string& pending);
  void inline_backslash(InlineMode mode, InlineMode outer, ast::Inlines& out,
                        std::string& pending, bool& stop);
};

// Runs f one nesting level deeper, on a grown stack; past the limit f is not run and the
// result is empty.
template <class R, class F>
R Parser::guarded(F&& f) {
  if (depth >= kMaxDepth) return R{};
  ++depth;
  struct Restore {
    std::uint32_t& d;
    ~Restore() { if (d) --d; }
  } restore{depth};
  return brenk_base::stack::grow(f);
}

// Decodes UTF-8 into code points; U+0000 becomes U+FFFD so that it never reaches the tree.
std::u32string decode(std::string_view text);
void append_utf8(std::string& out, std::u32string_view s);

}  // namespace brenk_readers::latex
