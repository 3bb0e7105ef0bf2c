/*
 * Answers name lookups for the LaTeX reader from constant tables and supplies the small string and
 * inline-list steps used while parsing. Name tables are binary searched, so their order is checked
 * at compile time, while accents go by index through two linked tables. Text gathered in a pending
 * string enters an inline list through flush_buf, which emit and emit_all run first to keep source
 * order. Macro measuring and macro expansion share one walk over the body, so that the predicted
 * size and the real text agree. The functions keep no changing state of their own; what they
 * modify is passed in by the caller.
 */
#include "readers/latex/support.hpp"

#include <algorithm>
#include <array>

#include "base/text/utf8.hpp"

namespace brenk_readers::latex::support {

namespace {

struct SymbolRow {
  std::string_view name;
  std::string_view text;
};
struct ArgRow {
  std::string_view name;
  int count;
};
// The mark is not stored with the pair; it follows from the AccentRow whose run contains the pair.
struct AccentPair {
  char32_t base;
  char32_t composed;
};
// A slice of kAccentPairs: entries first to first + count - 1 belong to mark. The row {0x0300, 22,
// 10} covers pairs 22 to 31.
struct AccentRow {
  char32_t mark;
  int first;
  int count;
};
// Shared by three tables, so the meaning of value depends on the table: a level in kSections, an
// enum number in kSwitches and kWrappers.
struct NameRow {
  std::string_view name;
  int value;
};

// Order is by byte value, so capitals come before small letters. An array size larger than the
// list would add rows with empty names at the end, which the order check below rejects.
constexpr std::array<SymbolRow, 45> kSymbols{{
    {"AA", "\u00C5"},
    {"AE", "\u00C6"},
    {"L", "\u0141"},
    {"LaTeX", "LaTeX"},
    {"O", "\u00D8"},
    {"OE", "\u0152"},
    {"P", "\u00B6"},
    {"S", "\u00A7"},
    {"TeX", "TeX"},
    {"aa", "\u00E5"},
    {"ae", "\u00E6"},
    {"copyright", "\u00A9"},
    {"dots", "\u2026"},
    {"euro", "\u20AC"},
    {"guillemotleft", "\u00AB"},
    {"guillemotright", "\u00BB"},
    {"i", "\u0131"},
    {"j", "\u0237"},
    {"l", "\u0142"},
    {"ldots", "\u2026"},
    {"o", "\u00F8"},
    {"oe", "\u0153"},
    {"pounds", "\u00A3"},
    {"slash", "/"},
    {"ss", "\u00DF"},
    {"textasciicircum", "^"},
    {"textasciitilde", "~"},
    {"textbackslash", "\\"},
    {"textbullet", "\u2022"},
    {"textcopyright", "\u00A9"},
    {"textdagger", "\u2020"},
    {"textdegree", "\u00B0"},
    {"textgreater", ">"},
    {"textless", "<"},
    {"textparagraph", "\u00B6"},
    {"textquotedbl", "\""},
    {"textquotedblleft", "\u201C"},
    {"textquotedblright", "\u201D"},
    {"textquoteleft", "\u2018"},
    {"textquoteright", "\u2019"},
    {"textquotesingle", "'"},
    {"textregistered", "\u00AE"},
    {"textsection", "\u00A7"},
    {"textsterling", "\u00A3"},
    {"textyen", "\u00A5"},
}};

// Counts here are at least 1, so a 0 from command_arg_count means that the name is not listed.
constexpr std::array<ArgRow, 31> kArgCounts{{
    {"RequirePackage", 1},
    {"addtocounter", 2},
    {"addtolength", 2},
    {"bibliography", 1},
    {"bibliographystyle", 1},
    {"captionsetup", 1},
    {"definecolor", 3},
    {"documentclass", 1},
    {"geometry", 1},
    {"graphicspath", 1},
    {"hphantom", 1},
    {"hskip", 1},
    {"hspace", 1},
    {"hypersetup", 1},
    {"include", 1},
    {"input", 1},
    {"newtheorem", 2},
    {"pagenumbering", 1},
    {"pagestyle", 1},
    {"phantom", 1},
    {"raisebox", 1},
    {"rule", 2},
    {"setcounter", 2},
    {"setlength", 2},
    {"settowidth", 2},
    {"theoremstyle", 1},
    {"thispagestyle", 1},
    {"usepackage", 1},
    {"vphantom", 1},
    {"vskip", 1},
    {"vspace", 1},
}};

// The same base recurs under several marks: U'a' stands at 0 for 0x00E1 and again at 22 for
// 0x00E0. Pairs must stay grouped by mark, and adding or removing one shifts the runs that follow,
// so kAccents has to change with it. The static_asserts below cover only the name tables.
constexpr std::array<AccentPair, 117> kAccentPairs{{
    {U'a', 0x00E1},
    {U'e', 0x00E9},
    {U'i', 0x00ED},
    {U'o', 0x00F3},
    {U'u', 0x00FA},
    {U'y', 0x00FD},
    {U'c', 0x0107},
    {U'n', 0x0144},
    {U's', 0x015B},
    {U'z', 0x017A},
    {U'r', 0x0155},
    {U'l', 0x013A},
    {U'A', 0x00C1},
    {U'E', 0x00C9},
    {U'I', 0x00CD},
    {U'O', 0x00D3},
    {U'U', 0x00DA},
    {U'Y', 0x00DD},
    {U'C', 0x0106},
    {U'N', 0x0143},
    {U'S', 0x015A},
    {U'Z', 0x0179},
    {U'a', 0x00E0},
    {U'e', 0x00E8},
    {U'i', 0x00EC},
    {U'o', 0x00F2},
    {U'u', 0x00F9},
    {U'A', 0x00C0},
    {U'E', 0x00C8},
    {U'I', 0x00CC},
    {U'O', 0x00D2},
    {U'U', 0x00D9},
    {U'a', 0x00E2},
    {U'e', 0x00EA},
    {U'i', 0x00EE},
    {U'o', 0x00F4},
    {U'u', 0x00FB},
    {U'A', 0x00C2},
    {U'E', 0x00CA},
    {U'I', 0x00CE},
    {U'O', 0x00D4},
    {U'U', 0x00DB},
    {U'a', 0x00E3},
    {U'o', 0x00F5},
    {U'n', 0x00F1},
    {U'A', 0x00C3},
    {U'O', 0x00D5},
    {U'N', 0x00D1},
    {U'a', 0x00E4},
    {U'e', 0x00EB},
    {U'i', 0x00EF},
    {U'o', 0x00F6},
    {U'u', 0x00FC},
    {U'y', 0x00FF},
    {U'A', 0x00C4},
    {U'E', 0x00CB},
    {U'I', 0x00CF},
    {U'O', 0x00D6},
    {U'U', 0x00DC},
    {U'a', 0x0101},
    {U'e', 0x0113},
    {U'i', 0x012B},
    {U'o', 0x014D},
    {U'u', 0x016B},
    {U'A', 0x0100},
    {U'E', 0x0112},
    {U'I', 0x012A},
    {U'O', 0x014C},
    {U'U', 0x016A},
    {U'e', 0x0117},
    {U'z', 0x017C},
    {U'E', 0x0116},
    {U'Z', 0x017B},
    {U'c', 0x00E7},
    {U's', 0x015F},
    {U't', 0x0163},
    {U'g', 0x0123},
    {U'C', 0x00C7},
    {U'S', 0x015E},
    {U'T', 0x0162},
    {U'c', 0x010D},
    {U's', 0x0161},
    {U'z', 0x017E},
    {U'r', 0x0159},
    {U'e', 0x011B},
    {U'n', 0x0148},
    {U'd', 0x010F},
    {U't', 0x0165},
    {U'l', 0x013E},
    {U'C', 0x010C},
    {U'S', 0x0160},
    {U'Z', 0x017D},
    {U'R', 0x0158},
    {U'E', 0x011A},
    {U'N', 0x0147},
    {U'a', 0x0103},
    {U'e', 0x0115},
    {U'g', 0x011F},
    {U'i', 0x012D},
    {U'o', 0x014F},
    {U'u', 0x016D},
    {U'A', 0x0102},
    {U'G', 0x011E},
    {U'o', 0x0151},
    {U'u', 0x0171},
    {U'O', 0x0150},
    {U'U', 0x0170},
    {U'a', 0x00E5},
    {U'u', 0x016F},
    {U'A', 0x00C5},
    {U'U', 0x016E},
    {U'a', 0x0105},
    {U'e', 0x0119},
    {U'i', 0x012F},
    {U'u', 0x0173},
    {U'A', 0x0104},
    {U'E', 0x0118},
}};

// The position of a row is the accent index that callers pass, so rows cannot be reordered freely.
// Each first is the previous first plus the previous count (0 + 22 = 22, 22 + 10 = 32), and the
// last run ends at 111 + 6 = 117, the size of kAccentPairs. The number of rows must equal
// kAccentCount.
constexpr std::array<AccentRow, 13> kAccents{{
    {0x0301, 0, 22},
    {0x0300, 22, 10},
    {0x0302, 32, 10},
    {0x0303, 42, 6},
    {0x0308, 48, 11},
    {0x0304, 59, 10},
    {0x0307, 69, 4},
    {0x0327, 73, 7},
    {0x030C, 80, 15},
    {0x0306, 95, 8},
    {0x030B, 103, 4},
    {0x030A, 107, 4},
    {0x0328, 111, 6},
}};

// A star sorts before letters, so "align*" belongs between "align" and "alignat".
constexpr std::array<std::string_view, 18> kMathEnvs{
    "align",    "align*",    "alignat",   "alignat*",  "cases",     "displaymath",
    "eqnarray", "eqnarray*", "equation",  "equation*", "flalign",   "flalign*",
    "gather",   "gather*",   "math",      "multline",  "multline*", "split",
};

// Smaller numbers are higher levels, from -1 for part down to 5 for subparagraph.
constexpr std::array<NameRow, 7> kSections{{
    {"chapter", 0}, {"paragraph", 4}, {"part", -1}, {"section", 1},
    {"subparagraph", 5}, {"subsection", 2}, {"subsubsection", 3},
}};

// The numbers are cast straight to Switch, so they must match the enumerator values of that type.
constexpr std::array<NameRow, 9> kSwitches{{
    {"bf", 0}, {"bfseries", 0}, {"em", 1}, {"it", 1}, {"itshape", 1},
    {"scshape", 2}, {"sl", 1}, {"slshape", 1}, {"tt", 3},
}};

// The numbers follow the declared order of Wrapper, from Emph as 0 to Underline as 4. Reordering
// the enum without this table would silently change which node a command produces.
constexpr std::array<NameRow, 12> kWrappers{{
    {"emph", 0}, {"emphasize", 0}, {"italic", 0}, {"sout", 3}, {"st", 3}, {"strong", 1},
    {"textbf", 1}, {"textit", 0}, {"textsc", 2}, {"textsl", 0}, {"uline", 4}, {"underline", 4},
}};

// The strict comparison of neighbours also rejects duplicate names. Being constexpr, it can run in
// a static_assert, so a misplaced row stops the build instead of making a lookup miss.
template <class A, class Key>
constexpr bool sorted_by(const A& rows, Key key) {
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (!(key(rows[i - 1]) < key(rows[i]))) return false;
  return true;
}
constexpr auto row_name = [](const auto& r) { return r.name; };
constexpr auto self_name = [](std::string_view s) { return s; };
static_assert(sorted_by(kSymbols, row_name), "symbols must stay sorted");
static_assert(sorted_by(kArgCounts, row_name), "argument counts must stay sorted");
static_assert(sorted_by(kMathEnvs, self_name), "math environments must stay sorted");
static_assert(sorted_by(kSections, row_name), "sections must stay sorted");
static_assert(sorted_by(kSwitches, row_name), "switches must stay sorted");
static_assert(sorted_by(kWrappers, row_name), "wrappers must stay sorted");

// lower_bound gives the first row whose name is not less than the one sought; the equality test
// then tells a hit from a mere insertion point. The result points into the table itself, so it
// stays valid for the whole run with the constexpr tables used here. Null means that the name is
// absent.
template <class A>
const typename A::value_type* find_row(const A& rows, std::string_view name) {
  auto it = std::lower_bound(rows.begin(), rows.end(), name,
                             [](const auto& r, std::string_view n) { return r.name < n; });
  return it != rows.end() && it->name == name ? &*it : nullptr;
}

// LineBreak does not count as space, so trim_inlines leaves explicit line breaks in place.
bool is_space_node(const ast::Inline& x) { return x.is<ast::Space>() || x.is<ast::SoftBreak>(); }

}  // namespace

int command_arg_count(std::string_view name) {
  const ArgRow* r = find_row(kArgCounts, name);
  return r ? r->count : 0;
}

// The view refers to a string literal in kSymbols and so outlives the call. Matching is exact, and
// case matters: "AE" and "ae" give different characters.
std::optional<std::string_view> symbol_text(std::string_view name) {
  const SymbolRow* r = find_row(kSymbols, name);
  if (!r) return std::nullopt;
  return r->text;
}

bool math_env(std::string_view name) {
  return std::binary_search(kMathEnvs.begin(), kMathEnvs.end(), name);
}

// The result is optional because -1 and 0 are real levels and could not stand for an unknown name.
std::optional<int> section_intrinsic(std::string_view name) {
  const NameRow* r = find_row(kSections, name);
  if (!r) return std::nullopt;
  return r->value;
}

std::optional<Switch> switch_kind(std::string_view name) {
  const NameRow* r = find_row(kSwitches, name);
  if (!r) return std::nullopt;
  return static_cast<Switch>(r->value);
}

std::optional<Wrapper> inline_wrapper(std::string_view name) {
  const NameRow* r = find_row(kWrappers, name);
  if (!r) return std::nullopt;
  return static_cast<Wrapper>(r->value);
}

// Content is moved into the new node. Underline leaves the switch and is built after it, so that
// each path returns a node.
ast::Inline wrap(Wrapper w, ast::Inlines content) {
  switch (w) {
    case Wrapper::Emph: return ast::Emph{std::move(content)};
    case Wrapper::Strong: return ast::Strong{std::move(content)};
    case Wrapper::SmallCaps: return ast::SmallCaps{std::move(content)};
    case Wrapper::Strikeout: return ast::Strikeout{std::move(content)};
    case Wrapper::Underline: break;
  }
  return ast::Underline{std::move(content)};
}

// Mono differs from the other kinds: Code is given text and not inlines, so the content is
// flattened first and its nodes are not kept.
ast::Inline wrap_switch(Switch kind, ast::Inlines content) {
  switch (kind) {
    case Switch::Bold: return ast::Strong{std::move(content)};
    case Switch::Italic: return ast::Emph{std::move(content)};
    case Switch::SmallCaps: return ast::SmallCaps{std::move(content)};
    case Switch::Mono: break;
  }
  return ast::Code(ast::Attr{}, ast::to_plain_text(content));
}

// The index is not checked and must lie in 0 to kAccentCount - 1, here as in accent_pair and
// apply_accent.
char32_t accent_mark(int index) { return kAccents[static_cast<std::size_t>(index)].mark; }

// Scans only the run of this accent, because the same base letter appears in several runs. Index 1
// with U'e' searches pairs 22 to 31 and returns 0x00E8 from pair 23. 0 can signal a miss since no
// pair composes to it.
char32_t accent_pair(int index, char32_t base) {
  const AccentRow& row = kAccents[static_cast<std::size_t>(index)];
  for (int i = 0; i < row.count; ++i) {
    const AccentPair& p = kAccentPairs[static_cast<std::size_t>(row.first + i)];
    if (p.base == base) return p.composed;
  }
  return 0;
}

// Accents the first character only and copies the rest. Index 0 with "et" gives U+00E9 and "t";
// with "b", which has no pair in that run, it gives "b" and the mark U+0301.
std::string apply_accent(int index, std::string_view base) {
  std::string out;
  if (base.empty()) return out;
  // Receives the byte length of the first character, which can exceed 1 in UTF-8, so that the copy
  // below starts at the next character.
  std::size_t n = 0;
  char32_t first = brenk_base::utf8::decode_at(base, 0, &n);
  if (char32_t composed = accent_pair(index, first)) {
    brenk_base::utf8::append(out, composed);
  } else {
    // Unicode puts a combining mark after its base, so the order of these two appends matters.
    brenk_base::utf8::append(out, first);
    brenk_base::utf8::append(out, accent_mark(index));
  }
  out.append(base.substr(n));
  return out;
}

// Lets a command serve as the base of an accent. Plain text, and a backslash with no letter after
// it, come back unchanged. A symbol command becomes its text, as "\ae" becomes U+00E6, and an
// unknown command becomes its bare name.
std::string resolve_accent_base(std::string_view text) {
  if (text.empty() || text[0] != '\\') return std::string(text);
  std::size_t i = 1;
  while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
    ++i;
  std::string_view name = text.substr(1, i - 1);
  if (name.empty()) return std::string(text);
  if (auto s = symbol_text(name)) return std::string(*s);
  return std::string(name);
}

// An empty buffer adds no node, so repeated calls do no harm. The clear() is needed because a
// moved-from std::string has unspecified content.
void flush_buf(std::string& pending, ast::Inlines& out) {
  if (pending.empty()) return;
  out.push_back(ast::Str{std::move(pending)});
  pending.clear();
}

// The buffered text came before node in the source, so it has to enter out first.
void emit(ast::Inlines& out, std::string& pending, ast::Inline node) {
  flush_buf(pending, out);
  out.push_back(std::move(node));
}

// The buffer is flushed even when nodes is empty, so text added later starts a new Str.
void emit_all(ast::Inlines& out, std::string& pending, ast::Inlines nodes) {
  flush_buf(pending, out);
  for (auto& x : nodes) out.push_back(std::move(x));
}

// Keeps a run of white space down to one node. A soft break replaces a Space before it, while
// nothing is added after a SoftBreak or LineBreak. An empty list still receives the node;
// trim_inlines can remove it later.
void push_whitespace(ast::Inlines& out, bool soft_break) {
  if (!out.empty()) {
    ast::Inline& last = out.back();
    if (last.is<ast::SoftBreak>() || last.is<ast::LineBreak>()) return;
    if (last.is<ast::Space>()) {
      if (soft_break) last = ast::SoftBreak{};
      return;
    }
  }
  if (soft_break) out.push_back(ast::SoftBreak{});
  else out.push_back(ast::Space{});
}

// Finds the range [b, e) to keep before erasing. In a list of space nodes only, b runs up to e,
// and the front erase then empties the list.
void trim_inlines(ast::Inlines& list) {
  std::size_t b = 0, e = list.size();
  while (b < e && is_space_node(list[b])) ++b;
  while (e > b && is_space_node(list[e - 1])) --e;
  // The tail goes first, because erasing the front would shift the elements and make e wrong.
  if (e < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(e), list.end());
  if (b > 0) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(b));
}

// A list that is already a single Span without attributes is returned as it is, so nested groups
// do not pile up Spans. An empty list gives no node.
std::optional<ast::Inline> group_span(ast::Inlines list) {
  if (list.empty()) return std::nullopt;
  if (list.size() == 1) {
    if (const auto* s = list[0].get_if<ast::Span>(); s && s->attr->empty())
      return std::move(list[0]);
  }
  return ast::Inline(ast::Span{{}, std::move(list)});
}

namespace {
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// Cuts at the command outside braces and drops the command itself. There is one piece more than
// there are cuts, so empty text gives one empty piece. With the name "and", "a\and b" gives "a"
// and " b", while "{a\and b}" stays whole.
std::vector<std::string> split_on_command(std::string_view text, std::string_view name) {
  std::vector<std::string> pieces(1);
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '{') ++depth;
    // A closing brace without a partner is ignored; a negative depth would block the cuts after
    // it.
    if (c == '}' && depth > 0) --depth;
    // The name must be followed by a non-letter or the end of the text, or "and" would match the
    // start of a longer command such as "\andy".
    if (c == '\\' && depth == 0 && text.substr(i + 1, name.size()) == name &&
        (i + 1 + name.size() >= text.size() || !ascii_letter(text[i + 1 + name.size()]))) {
      pieces.emplace_back();
      i += 1 + name.size();
      continue;
    }
    pieces.back().push_back(c);
    ++i;
  }
  return pieces;
}

// Unlike split_on_command, this also finds the command inside braces.
bool has_command(std::string_view text, std::string_view name) {
  std::size_t from = 0;
  for (;;) {
    std::size_t i = text.find('\\', from);
    if (i == std::string_view::npos) return false;
    if (text.substr(i + 1, name.size()) == name &&
        (i + 1 + name.size() >= text.size() || !ascii_letter(text[i + 1 + name.size()])))
      return true;
    from = i + 1;
  }
}

std::string trim(std::string_view s) { return std::string(brenk_base::utf8::trim(s)); }

namespace {
// Walks a macro body: text(piece) for body text, arg(k) for each #1..#9 (k from 0).
template <class Text, class Arg>
void walk_body(std::string_view body, Text&& text, Arg&& arg) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    // A '#' at the end of the body, or before a character such as '0', is passed on as ordinary
    // text.
    if (body[i] == '#' && i + 1 < body.size() && body[i + 1] >= '1' && body[i + 1] <= '9') {
      // The digit '1' maps to 0, so k lies in 0 to 8.
      arg(static_cast<std::size_t>(body[i + 1] - '1'));
      ++i;
      continue;
    }
    text(body.substr(i, 1));
  }
}
}  // namespace

// A parameter without an argument adds nothing. Arguments are appended as they are and not walked
// again, so a "#1" inside one stays literal. The body "a#1b#1" with the argument "xy" gives
// "axybxy".
std::string substitute_macro(std::string_view body, const std::vector<std::string>& args) {
  std::string out;
  walk_body(body, [&](std::string_view s) { out.append(s); },
            [&](std::size_t k) {
              if (k < args.size()) out.append(args[k]);
            });
  return out;
}

// Counts literal bytes in fixed_bytes and the occurrences of each parameter in uses, which needs
// room for index 8. The counters are reset first so that measuring twice does not add up. The body
// "a#1b#1" gives fixed_bytes 2 and uses[0] 2.
void measure_macro(Macro& m) {
  m.fixed_bytes = 0;
  for (auto& u : m.uses) u = 0;
  walk_body(m.body, [&](std::string_view s) { m.fixed_bytes += s.size(); },
            [&](std::size_t k) { ++m.uses[k]; });
}

// Computes the length substitute_macro would produce without building the text, so measure_macro
// must have run on the current body. For "a#1b#1" and the argument "xy" this is 2 + 2 * 2 = 6.
// Unused arguments add 0.
std::uint64_t expansion_size(const Macro& m, const std::vector<std::string>& args) {
  std::uint64_t n = m.fixed_bytes;
  for (std::size_t k = 0; k < args.size() && k < kMaxMacroArgs; ++k)
    n += static_cast<std::uint64_t>(m.uses[k]) * args[k].size();
  return n;
}

}  // namespace brenk_readers::latex::support
