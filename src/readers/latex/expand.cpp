// User macros: definitions and their expansion within the document's budget.
#include <algorithm>

#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::latex {

using brenk_core::extensions::Extension;

namespace {

// An argument count as written in "[n]": 0 unless a plain unsigned 32-bit number.
std::uint32_t parse_arg_count(const std::string& raw) {
  // Surrounding blanks and one leading plus are accepted, so " +3 " gives 3, while "-1", "2a" and
  // a lone "+" give 0.
  std::string s = support::trim(raw);
  std::size_t i = 0;
  if (i < s.size() && s[i] == '+') ++i;
  if (i == s.size()) return 0;
  std::uint64_t n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(s[i] - '0');
    // Testing after every digit keeps n below 2^32 before the next multiplication, so the 64-bit
    // sum cannot overflow however long the number is.
    if (n > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace

// Walks from the innermost scope outwards, so a definition made here hides one of the same name in
// a parent. The pointer refers into the table and is null when no scope has the name.
const Macro* Parser::find_macro(std::string_view name) const {
  for (const MacroScope* s = macros.get(); s; s = s->parent.get()) {
    auto it = s->table.find(name);
    if (it != s->table.end()) return &it->second;
  }
  return nullptr;
}

void Parser::define_macro(std::string name, Macro macro) {
  // A parser that still shares its parent's scope gets an empty one chained in front of it before
  // the first write. Writing straight into macros would leak the definition to the parent.
  if (!owns_scope) {
    auto scope = std::make_shared<MacroScope>();
    scope->parent = macros;
    macros = std::move(scope);
    owns_scope = true;
  }
  // Measuring has to come before the macro is stored, because try_expand_macro sizes a call from
  // these figures without building its text.
  support::measure_macro(macro);
  macros->table.insert_or_assign(std::move(name), std::move(macro));
}

// Accepts both "{\name}" and a bare "\name" and returns the name without backslashes. Nothing is
// returned when neither form follows, and the callers then define no macro.
std::optional<std::string> Parser::take_defined_name() {
  skip_blanks();
  char32_t c = peek();
  if (c == U'{') {
    std::string raw = support::trim(read_group_raw().value_or(std::string()));
    std::size_t i = 0;
    while (i < raw.size() && raw[i] == '\\') ++i;
    return raw.substr(i);
  }
  if (c == U'\\') return consume_control_word();
  return std::nullopt;
}

ast::Blocks Parser::parse_macro_definition(std::string_view name) {
  const std::size_t start_frame = frames.size() - 1;
  const std::size_t start_pos = frames.back().pos;
  consume_control_word();
  if (peek() == U'*') bump();
  if (name == "def") {
    if (auto defined = take_defined_name()) {
      std::uint32_t count = 0;
      // Parameter text is skipped up to the body's brace, counting "#" signs and stepping over the
      // character after each: "#1#2{" gives 2. Delimiters between parameters are dropped, not
      // matched later.
      while (!at_end() && peek() != U'{') {
        if (bump() == U'#') {
          ++count;
          if (!at_end()) bump();
        }
      }
      std::string body = read_group_raw().value_or(std::string());
      define_macro(std::move(*defined),
                   Macro{std::move(body), std::nullopt, std::min(count, kMaxMacroArgs)});
    }
  } else if (name == "let") {
    // Both names are read past so that they do not show up as text, but no macro is defined.
    take_defined_name();
    if (peek() == U'=') bump();
    if (peek_control_word()) consume_control_word();
  } else if (auto defined = take_defined_name()) {
    std::uint32_t count = 0;
    if (auto raw = read_optional_raw()) count = parse_arg_count(*raw);
    std::optional<std::string> default_arg = read_optional_raw();
    std::string body = read_group_raw().value_or(std::string());
    define_macro(std::move(*defined), Macro{std::move(body), std::move(default_arg),
                                            std::min(count, kMaxMacroArgs)});
  }
  ast::Blocks out;
  // With the extension on, the definition has taken effect and leaves no output; otherwise its
  // source is kept as a raw block.
  if (has(Extension::latex_macros)) return out;
  std::string text;
  // The source can be sliced out only while reading is still in the frame where it began. If that
  // frame has changed, the raw block stays empty.
  if (frames.size() - 1 == start_frame && frames.back().pos >= start_pos) {
    const Frame& f = frames.back();
    append_utf8(text, std::u32string_view(f.chars).substr(start_pos, f.pos - start_pos));
  }
  out.push_back(ast::RawBlock("latex", std::move(text)));
  return out;
}

// Replaces a macro call by its expansion, pushed as a new frame that the stream reads next. On
// false nothing has been consumed, since all reading goes through a cursor until commit, so the
// caller can treat the command in another way.
bool Parser::try_expand_macro() {
  if (!has(Extension::latex_macros) || macro_depth >= kMaxMacroFrames ||
      budget->expansions >= kMaxExpansions)
    return false;
  Cursor c = cursor();
  if (take(c) != U'\\') return false;
  std::string name = take_word(c);
  if (name.empty()) return false;
  const Macro* m = find_macro(name);
  if (!m) return false;
  take_word_blanks(c);

  // The arguments are read ahead; the call is consumed only when its expansion fits the budget.
  std::vector<std::string> args;
  std::uint32_t remaining = m->arg_count;
  // A default makes the first argument optional, and it counts towards arg_count. With count 2 and
  // default "a", the call "\x{b}" gets "a" and "b", and "\x[c]{b}" gets "c" and "b".
  if (m->default_arg) {
    if (at(c) == U'[') args.push_back(optional_raw_at(c).value_or(std::string()));
    else args.push_back(*m->default_arg);
    if (remaining) --remaining;
  }
  for (; remaining > 0; --remaining) {
    while (at(c) == U' ' || at(c) == U'\t' || at(c) == U'\n') take(c);
    char32_t ch = at(c);
    if (ch == U'{') {
      args.push_back(group_raw_at(c).value_or(std::string()));
    } else if (ch == U'\\') {
      take(c);
      std::string word = "\\" + take_word(c);
      take_word_blanks(c);
      args.push_back(std::move(word));
    } else if (ch == kEnd) {
      args.emplace_back();
    } else {
      std::string one;
      brenk_base::utf8::append(one, take(c));
      args.push_back(std::move(one));
    }
  }
  const std::uint64_t size = support::expansion_size(*m, args);
  // The size is checked before the text is built, so an oversized expansion costs no memory.
  // Because bytes grows here only by sizes that pass, it stays within the limit and the
  // subtraction does not wrap.
  if (size > budget->byte_limit - budget->bytes) return false;
  std::string text = support::substitute_macro(m->body, args);
  commit(c);
  budget->bytes += size;
  ++budget->expansions;
  // An empty expansion still counts against the budget but needs no frame.
  if (!text.empty()) {
    frames.push_back(Frame{decode(text)});
    ++macro_depth;
  }
  return true;
}

}  // namespace brenk_readers::latex
