// The state of one Typst read and its markup readers (blocks and inlines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <optional>
#include <type_traits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "base/stack/segment.hpp"
#include "base/files/read.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/value.hpp"
#include "readers/typst/variables.hpp"

namespace brenk_readers::typst {

namespace ast = brenk_ast::ast;

inline constexpr int kMaxDepth = 64;

enum class ListKind { Bullet, Term, Numbered };

namespace show {
struct Rule;
struct RunRule;
struct Transform;
}  // namespace show

// Where the scope of a show rule in markup begins: whether it is empty (the next line is indented
// less than the blocks being read), and the separator the space after the rule leaves.
struct ScopeStart {
  bool empty = false;
  std::optional<ast::Inline> separator;
};

// A pending `return`, `break` or `continue`.
struct Signal {
  enum class Kind : std::uint8_t { Return, Break, Continue };
  Kind kind = Kind::Return;
  Value value;
};

// A `#` expression the paragraph reader already evaluated while looking ahead.
struct PendingExpression {
  Value value;
  std::size_t start = 0;
  std::size_t end = 0;
};

// A file read by `include` or `import`, appended to the buffer.
struct Loaded {
  std::string path;                          // as resolved
  std::optional<std::string> directory;      // the file's directory, for what it reads in turn
  std::size_t start = 0;                     // its text in the buffer
  std::size_t end = 0;
  bool ends_with_newline = false;
};

// What an import binds: the whole module under its name, every binding (`*`), or listed items
// as (name, bound name) pairs, where an empty name binds the whole module under the bound name.
struct ImportList {
  enum class Kind : std::uint8_t { Module, Wildcard, Items };
  Kind kind = Kind::Module;
  std::vector<std::pair<std::string, std::string>> items;
};

// The name under which an import binds a module's binding `name`; none when it is not imported.
std::optional<std::string> adopted_name(const std::string& name, const ImportList& list, const std::string& module);

// Text as the parser reads it: a leading byte-order mark dropped, CR LF and lone CR made LF.
std::u32string normalize(std::string_view text);

// Where the bracket opened at a position closes (or that it does not), and the end limit the
// answer holds for: an open-addressing table, as these are looked up and added for every
// bracket of the document.
// Names a code block bound with `let`, with what each held before the block first bound it.
using Shadowed = std::map<std::string, std::optional<Value>>;

class BracketMemo {
 public:
  using Entry = std::pair<std::size_t, std::size_t>;
  const Entry* find(std::uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].key == key) return &slots_[i].entry;
      if (slots_[i].key == kFree) return nullptr;
    }
  }
  Entry& operator[](std::uint64_t key) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    std::size_t i = slot_of(key);
    while (slots_[i].key != key && slots_[i].key != kFree) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i].key == kFree) {
      slots_[i].key = key;
      ++used_;
    }
    return slots_[i].entry;
  }

 private:
  static constexpr std::uint64_t kFree = ~std::uint64_t{0};
  struct Slot {
    std::uint64_t key = kFree;
    Entry entry{};
  };
  std::size_t slot_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    used_ = 0;
    for (const auto& s : old)
      if (s.key != kFree) (*this)[s.key] = s.entry;
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

class Parser {
 public:
  Parser(std::u32string chars, std::optional<std::string> base_directory);

  ast::Blocks blocks(std::size_t indent);
  std::set<std::string> take_labels() { return std::move(labels_); }
  ast::MetaMap take_metadata() { return std::move(metadata_); }
  // The characters of [start, end) within the end limit; empty when the range is empty.
  std::string slice(std::size_t start, std::size_t end) const;
  eval_budget::State& evaluation_budget() { return eval_budget_; }

 private:
  // blocks
  std::optional<ast::Blocks> block_construct(std::size_t column, std::size_t indent);
  // The blocks a `#` expression's value gives where it opens a construct (the text after it on
  // its line joins it).
  ast::Blocks expression_blocks(Value value, std::size_t indent);
  // A label opening `got` names the heading at `header` in `result` (and leaves `got`).
  void attach_label(ast::Blocks& result, std::optional<std::size_t> header, ast::Blocks& got);
  ast::Blocks paragraph_from(ast::Inlines leading, std::size_t indent);
  // The room a paragraph's list is given for the line at `from` before it is read.
  std::size_t line_room(std::size_t from) const;
  std::vector<std::pair<ast::Inlines, ast::Blocks>> list_items(std::size_t column, ListKind kind);
  std::pair<bool, std::size_t> item_marker(ListKind kind) const;
  ast::Blocks sub_blocks(std::size_t start, std::size_t end);
  ast::Blocks content_block();
  bool line_starts_block();
  // inlines
  std::optional<ast::Inlines> inline_run_from(ast::Inlines leading, std::optional<char32_t> stop,
                                              bool blocks_allowed);
  // The same run read onto the end of `result`, as if what it holds past `base` were all it
  // held; false where inline_run_from gives none (what is past `base` is then to be dropped).
  bool inline_run_into(ast::Inlines& result, std::size_t base, std::optional<char32_t> stop, bool blocks_allowed);
  bool toggles_emphasis() const;
  std::pair<std::string, std::string> raw_span();
  std::pair<bool, std::size_t> label_end(std::size_t start) const;
  std::optional<std::size_t> balanced(std::size_t open) const;
  std::size_t skip_comment(std::size_t at) const;

  // ---- code: expressions, operators and statements ----
 public:
  Value code_expression_value();  // at `#`: the value of the expression after it
  Value parenthesized();
  Value identifier_expression();
  Value argument_value();
  Value primary_expression();
  Value number_literal();
  std::string string_literal();
  std::string read_identifier();
  std::pair<bool, std::size_t> balanced(char32_t open, char32_t close);
  void skip_operand_space();
  void skip_argument_space();
  bool eat_keyword(std::string_view word);
  Value disjunction();
  Value conjunction();
  Value comparison();
  Value sum();
  Value product();
  Value negation();
  Value code_block();
  Value code_range(std::size_t start, std::size_t end);
  Value let_statement();
  Value set_statement();
  Value conditional();
  Value while_loop();
  Value for_loop();
  Value context_expression();
  Value run_padded_body(std::pair<std::size_t, std::size_t> body, bool code_body);
  void skip_body();
  std::string read_path();
  bool ends_statement();
 private:
  // (code state)
  // Just after the `;` that ended a `let` statement: no operator is read from here.
  std::size_t statement_end_ = static_cast<std::size_t>(-1);
  // A closure whose body is one code block joins that block's last value to the rest only once
  // its parameters are gone, so content it was given and gives back (a template's `body`) is
  // moved into the result instead of copied. The body's code block takes `tail_armed_`; its
  // last statement starts at `tail_statement_`, and its value waits in `closure_tail_`.
  bool tail_armed_ = false;
  std::size_t tail_statement_ = static_cast<std::size_t>(-1);
  std::optional<Value> closure_tail_;
  bool whole_code_block(std::size_t from);  // a `{` whose block runs to the end
  bool ends_range_after_statement();          // only spaces and `;` are left
  std::pair<std::size_t, std::size_t> condition_span();
  std::optional<std::size_t> matching(std::size_t open, char32_t open_char, char32_t close_char);
  std::optional<std::size_t> body_close(std::size_t open);
  Value raw_value();
  Value label_value();
  Value keyword_value(const std::string& word, bool& is_keyword);
  Value name_value(const std::string& name);
  bool mark_nesting();  // false past the nesting limit (then nothing was counted)
  Value run_body(char32_t open, std::size_t open_pos, std::size_t close_pos);
  Value condition_value(std::size_t start, std::size_t end);
  // The variables a code block bound with `let`, put back as they were before.
  void restore_bindings(Shadowed shadowed);
  void set_document(const Args& arguments);
  // (open bracket position, bracket kind) -> (matching close or none, the limit it was looked for under)
  BracketMemo code_brackets_;


  // ---- code: method chains, arguments, calls, closures and the copy budget ----
 public:
  // `string_keys`: a string followed by `:` names the value, as in a dictionary `("a b": 1)`.
  Args arguments(std::size_t start, std::size_t end, bool string_keys = false);
  Value method_chain(Value value, std::optional<std::string> root);
  Value call_method(Value receiver, const std::string& name, Args arguments);
  Value named_call(const std::string& name, Args arguments);
  Value invoke(const Callee& callee, Args bound, Args arguments);
  Value apply(const Value& function, std::vector<Value> values);
  std::optional<Value> receiver(const std::string& head, const std::string& tail);
  std::vector<Parameter> parameters(std::size_t start, std::size_t end);
  std::optional<std::vector<Parameter>> closure_parameters();
  std::optional<Function> closure_argument();
  Value call_bound(const Function& function, Args arguments);
  std::optional<Value> bound_copy(const std::string& name);
  // Charges a copy of `value` to the copy budget; false (and nothing charged) when it does not fit.
  bool charge_copy(const Value& value);
  // True once evaluation was cut short: the evaluation budget spent or a copy refused. What was
  // read from then on is not what the document means.
  bool evaluation_cut() const { return eval_budget_.exhausted() || copy_refused_; }
  // At `(` after `head.name`: a method that changes the variable `head` (push, pop, insert,
  // remove) applied to the variable itself, or one that reads one thing out of it (len, at,
  // first, last) answered without copying it. Nothing, and the position unmoved, for any other
  // method or when `head` is no array or dictionary variable.
  std::optional<Value> variable_link(const std::string& head, const std::string& name);
 private:
  // (call state)
  void write_back(const std::string& name, Value value);  // a mutated chain root back to its variable
  Value default_value(std::pair<std::size_t, std::size_t> range);
  Value run_closure(const Function& function, Args arguments);


  // ---- built-in functions ----
 public:
  Value call(const std::string& name, Args arguments);
  Args expand_alignment(Args arguments);
 private:
  // (built-in state)


  // ---- show rules ----
 public:
  Value show_statement();
  // At `#show` opening a construct of a block run: the rule read and kept in `rules` for the run,
  // its scope starting at block `from` of the run (nothing then), or the blocks it gave when it
  // is no rule or has nothing to govern. None, and nothing read, anywhere else.
  std::optional<ast::Blocks> run_show_rule(std::vector<show::RunRule>& rules, std::size_t from, std::size_t indent);
  // Applies the last rule a block run kept to the blocks of `result` it governs, and drops it.
  void apply_last_rule(std::vector<show::RunRule>& rules, ast::Blocks& result, std::size_t indent);
  ast::Blocks rewrite_blocks(const show::Rule& rule, ast::Blocks blocks);
  ast::Inlines rewrite_inlines(const show::Rule& rule, ast::Inlines inlines);
  // The same, on a list where it lies: a list the rule leaves alone is not moved at all.
  void rewrite_blocks_in(const show::Rule& rule, ast::Blocks& blocks);
  void rewrite_inlines_in(const show::Rule& rule, ast::Inlines& inlines);
  Value substitute(const show::Transform& transform, Value value);
 private:
  // (show state)
  Value apply_rule(const show::Rule& rule, Value scope);  // a rule applied to what it governs
  std::optional<show::Rule> show_rule();                 // after `show`; none when it is no rule
  ScopeStart markup_scope_start();                       // past the space after a rule in markup
  static void open_scope(ast::Block& first, const ScopeStart& start);  // the space after the rule
  static bool leaves_scope(const show::Rule& rule);      // gives every scope back unchanged
  bool code_scope_ = false;  // the innermost reading is a code block, not markup
  int rewrite_depth_ = 0;    // nesting of the rewrites in progress


  // ---- files: include, import, eval and data ----
 public:
  std::optional<Loaded> open_source(const std::string& path);
  ast::Blocks file_blocks(const Loaded& loaded);
  Value include_statement();
  Value import_statement();
  Value eval_call(const Args& arguments);
  Value data_call(const std::string& function, const Args& arguments);
 private:
  // (file state)
  brenk_base::files::DocumentFiles& document_files();
  std::optional<brenk_base::files::DocumentFiles> files_;  // rooted at the first file a document names


  // helpers
  char32_t at(std::size_t i) const { return i < limit() ? chars_[i] : 0; }
  std::size_t limit() const { return end_ < chars_.size() ? end_ : chars_.size(); }
  bool at_end() const { return pos_ >= limit(); }
  std::size_t indent_width(std::size_t from, std::size_t* after) const;
  void skip_blanks();
  bool skip_blank_lines();

  std::u32string chars_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  int depth_ = 0;
  std::size_t block_indent_ = 0;
  std::set<std::string> labels_;
  std::set<std::pair<std::size_t, std::size_t>> unclosed_;  // (delimiter, end limit) left unclosed
  ast::MetaMap metadata_;                                    // recorded by `set document(...)`
  std::set<std::string> include_stack_;                      // files being included
  std::optional<std::string> base_directory_;                // where relative file names resolve
  std::map<std::string, std::string> aliases_;               // imported names -> dotted names
  std::vector<std::string> wildcard_modules_;                // built-in modules imported with *
  ast::ListAttributes enumeration_;                          // changed by `set enum(...)`
  std::optional<ast::Blocks> pending_blocks_;                // block content met inside a paragraph
  std::uint32_t copy_budget_ = 0;                            // what copying values may still spend
  bool copy_refused_ = false;                                // a copy did not fit the copy budget
  bool newline_stops_ = false;                               // a line feed ends an expression
  std::optional<std::size_t> include_end_;                   // after an include whose text ended a line
  // `[` position -> (matching `]` or none, the limit it was looked for under)
  mutable BracketMemo brackets_;
  bool typographic_ = false;

  // evaluation state
  Variables variables_;
  // What the names bound by `let` in the innermost code block held before (absent: unbound);
  // none outside code blocks, where a binding lasts.
  std::optional<Shadowed> block_shadowed_;
  std::map<std::string, Function> functions_;                // user functions bound with `let`
  std::optional<Signal> signal_;                             // pending return, break or continue
  std::optional<PendingExpression> pending_expression_;
  eval_budget::State eval_budget_;                           // steps and produced bytes of this read
  std::size_t nesting_ = 0;                                  // nested expression readings (a native-stack guard)
};

// Runs f a level deeper in a recursion over the tree, on a grown stack only every eighth level:
// asking how much stack is left costs more than a level of the walks that use this, and eight
// levels always fit in what is left.
template <class F>
auto grow_every(int& depth, F&& f) -> std::invoke_result_t<F&> {
  struct Level {
    int& d;
    ~Level() { --d; }
  } level{++depth};
  if ((depth & 7) == 0) return brenk_base::stack::grow(f);
  return f();
}

// Nested expression readings allowed at once; past it an operand reads as none.
inline constexpr std::size_t kMaxNesting = 1000;

// Shared helpers of the markup readers and the passes.
inline bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }
inline bool is_sep(const ast::Inline& i) { return i.is<ast::Space>() || i.is<ast::SoftBreak>(); }
bool is_word_char(char32_t c);
bool is_white(char32_t c);
namespace expr_detail {
bool is_ident_start(char32_t c);  // what a name in code starts with
bool is_ident_char(char32_t c);   // what a name in code goes on with
}  // namespace expr_detail
ast::Inlines text_inlines(std::u32string_view text);
ast::Inlines blocks_to_inlines(ast::Blocks blocks);
void trim_trailing_space(ast::Inlines& list);
ast::Inline reference(const std::string& name, ast::Inlines supplement);
ast::Block code_block(const std::string& language, std::string text);

// The passes run after reading, over every inline list of the tree.
void run_passes(ast::Blocks& blocks, std::set<std::string> labels, bool east_asian_line_breaks);

}  // namespace brenk_readers::typst
