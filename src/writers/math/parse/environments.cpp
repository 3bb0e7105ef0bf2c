/*
 * Turns the tokens of environments, \left ... \right pairs and braced row lists into atoms, by
 * recursive descent over a token span with one position that the parsers move forward.
 * parse_environment finds the name in a sorted table, reads the arguments that entry asks for,
 * then splits the body into cells and rows until the matching \end; parse_delimited gathers one
 * flat list up to \right. Tokens the loops have no branch for go to parse_atom_into with a raised
 * depth, which lets the depth checks stop deep nesting. On nullopt the position may already lie
 * inside the construct, so a caller that wants to retry must keep its own copy.
 */
#include "writers/math/parse/environments.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "writers/math/parse/memo.hpp"
#include "writers/math/parse/parse.hpp"
#include "writers/math/parse/scripts.hpp"
#include "writers/math/parse/text.hpp"

namespace brenk_writers::math::parse::environments {

namespace {

// Decides what parse_environment builds from the finished rows: a Matrix or Array atom, or for
// Equation the atoms of its one cell without a wrapper.
enum class EnvKind : std::uint8_t { Matrix, Array, Equation };

// One table row. The meaning of sub depends on kind, so the two must be changed together; Equation
// entries leave it at 0 and it is not read for them.
struct EnvInfo {
  std::string_view name;
  EnvKind kind;
  std::uint8_t sub;  // matrix kind or ArrayKind
  bool bracket;      // a starred form that may take [..] before its body
  std::uint8_t arg;  // 0 none, 1 column specification, 2 dropped column count
};

// Lets an ArrayKind share the sub byte with the plain matrix numbers; parse_environment casts it
// back, and only for entries of kind Array.
constexpr std::uint8_t A(ArrayKind k) { return static_cast<std::uint8_t>(k); }

// Kept in byte order for the binary search in find_env: capitals come before small letters, and
// '*' before letters, so "align*" stands between "align" and "alignat".
constexpr std::array<EnvInfo, 41> kEnvironments = {{
    {"Bmatrix", EnvKind::Matrix, 3, false, 0},
    {"Bmatrix*", EnvKind::Matrix, 3, true, 0},
    {"Vmatrix", EnvKind::Matrix, 5, false, 0},
    {"Vmatrix*", EnvKind::Matrix, 5, true, 0},
    {"align", EnvKind::Array, A(ArrayKind::Align), false, 0},
    {"align*", EnvKind::Array, A(ArrayKind::Align), false, 0},
    {"alignat", EnvKind::Array, A(ArrayKind::Align), false, 2},
    {"alignat*", EnvKind::Array, A(ArrayKind::Align), false, 2},
    {"aligned", EnvKind::Array, A(ArrayKind::Align), false, 0},
    {"aligned*", EnvKind::Array, A(ArrayKind::Align), false, 0},
    {"alignedat", EnvKind::Array, A(ArrayKind::Align), false, 2},
    {"alignedat*", EnvKind::Array, A(ArrayKind::Align), false, 2},
    {"array", EnvKind::Array, A(ArrayKind::Array), false, 1},
    {"bmatrix", EnvKind::Matrix, 2, false, 0},
    {"bmatrix*", EnvKind::Matrix, 2, true, 0},
    {"cases", EnvKind::Array, A(ArrayKind::Cases), false, 0},
    {"cases*", EnvKind::Array, A(ArrayKind::Cases), true, 0},
    {"eqnarray", EnvKind::Array, A(ArrayKind::Eqnarray), false, 0},
    {"eqnarray*", EnvKind::Array, A(ArrayKind::Eqnarray), false, 0},
    {"equation", EnvKind::Equation, 0, false, 0},
    {"equation*", EnvKind::Equation, 0, false, 0},
    {"flalign", EnvKind::Array, A(ArrayKind::Flalign), false, 0},
    {"flalign*", EnvKind::Array, A(ArrayKind::Flalign), false, 0},
    {"flaligned", EnvKind::Array, A(ArrayKind::Flalign), false, 0},
    {"flaligned*", EnvKind::Array, A(ArrayKind::Flalign), false, 0},
    {"gather", EnvKind::Array, A(ArrayKind::Gather), false, 0},
    {"gather*", EnvKind::Array, A(ArrayKind::Gather), false, 0},
    {"gathered", EnvKind::Array, A(ArrayKind::Gather), false, 0},
    {"matrix", EnvKind::Matrix, 0, false, 0},
    {"matrix*", EnvKind::Matrix, 0, true, 0},
    {"multline", EnvKind::Array, A(ArrayKind::Gather), false, 0},
    {"multline*", EnvKind::Array, A(ArrayKind::Gather), false, 0},
    {"multlined", EnvKind::Array, A(ArrayKind::Gather), false, 0},
    {"multlined*", EnvKind::Array, A(ArrayKind::Gather), false, 0},
    {"pmatrix", EnvKind::Matrix, 1, false, 0},
    {"pmatrix*", EnvKind::Matrix, 1, true, 0},
    {"smallmatrix", EnvKind::Array, A(ArrayKind::Gather), false, 0},
    {"smallmatrix*", EnvKind::Array, A(ArrayKind::Gather), true, 0},
    {"split", EnvKind::Array, A(ArrayKind::Align), false, 0},
    {"vmatrix", EnvKind::Matrix, 4, false, 0},
    {"vmatrix*", EnvKind::Matrix, 4, true, 0},
}};

constexpr std::size_t kEnvCount = kEnvironments.size();

// Strict comparison, so a duplicate name fails as well as a misplaced one. An array size larger
// than the list fails too, since the unfilled entries at the end have empty names.
constexpr bool envs_sorted() {
  for (std::size_t i = 1; i < kEnvCount; ++i) {
    if (!(kEnvironments[i - 1].name < kEnvironments[i].name)) return false;
  }
  return true;
}
static_assert(envs_sorted());

// Binary search, correct only while the table is sorted. lower_bound gives the first name not less
// than the wanted one, so the name must still be compared: "alig" lands on "align" and yields
// nullptr.
const EnvInfo* find_env(std::string_view name) {
  auto end = kEnvironments.begin() + kEnvCount;
  auto it = std::lower_bound(kEnvironments.begin(), end, name,
                             [](const EnvInfo& e, std::string_view n) { return e.name < n; });
  if (it == end || it->name != name) return nullptr;
  return &*it;
}

Atom make(Body b) { return Atom(std::move(b)); }

bool is_row_separator(const Token& t) { return t.is_command("\\"); }

// After a row separator: skips a spacing argument "[...]" when a "]" follows.
void skip_row_spacing(TokenSpan t, std::size_t& pos) {
  // Only a '[' directly after the separator counts; with a space between them the bracket stays
  // part of the next cell.
  if (pos >= t.size() || !t[pos].is_char('[')) return;
  std::size_t close = t.size();
  // The memo answers where the next ']' is; without one, each call scans forward itself, to the
  // end of the span when there is no ']'.
  if (ParseMemo* memo = ParseMemo::current()) {
    close = memo->next_close_bracket(t, pos);
  } else {
    for (std::size_t p = pos + 1; p < t.size() && close == t.size(); ++p) {
      if (t[p].is_char(']')) close = p;
    }
  }
  // For \\[2pt]x the position moves from '[' to x. With no ']' ahead it stays put, and the '[' is
  // read as content.
  if (close < t.size()) pos = close + 1;
}

// Reads a braced argument as plain text. It serves environment names after \begin and \end as well
// as column specifications, so all of them are compared or scanned as strings.
std::optional<std::string> read_name(TokenSpan t, std::size_t& pos, std::size_t depth) {
  auto pieces = text::parse_verbatim_group(t, pos, true, depth);
  if (!pieces) return std::nullopt;
  return text::text_pieces_to_string(*pieces);
}

// Atoms of a script placed simply into the empty slot of the last atom.
bool place_script(Atoms& cell, ScriptKind kind, Atoms script) {
  // A script needs an atom to sit on and a free slot: "^2" at the start of a cell fails, and so
  // does the second subscript in x_1_2.
  if (cell.empty() || cell.back().slot(kind)) return false;
  cell.back().slot(kind) = std::move(script);
  return true;
}

// The delimiter after \middle together with its side, which parse_delimiter does not report
// because \left and \right already imply it.
struct MiddleDelim {
  Delim delim;
  bool left_form;
};

// Symmetric signs such as '|' and the empty '.' have no side of their own and are given the left
// form.
std::optional<MiddleDelim> middle_delim(const Token& tok) {
  if (tok.is(TokenKind::Char)) {
    switch (tok.ch) {
      case '(': return MiddleDelim{Delim::Paren, true};
      case ')': return MiddleDelim{Delim::Paren, false};
      case '[': return MiddleDelim{Delim::Bracket, true};
      case ']': return MiddleDelim{Delim::Bracket, false};
      case '<': return MiddleDelim{Delim::Angle, true};
      case '>': return MiddleDelim{Delim::Angle, false};
      case '|': return MiddleDelim{Delim::Vert, true};
      case '.': return MiddleDelim{Delim::None, true};
      default: return std::nullopt;
    }
  }
  if (!tok.is(TokenKind::Command)) return std::nullopt;
  // Command names come without their backslash, so "{" here means \{ and "|" means \|. The lookup
  // is a linear scan and does not depend on the order of entries.
  static constexpr std::array<std::pair<std::string_view, MiddleDelim>, 19> kCommands = {{
      {"Vert", {Delim::DoubleVert, true}}, {"lVert", {Delim::Parallel, true}},
      {"langle", {Delim::Angle, true}},    {"lbrace", {Delim::Brace, true}},
      {"lceil", {Delim::Ceil, true}},      {"lfloor", {Delim::Floor, true}},
      {"lvert", {Delim::Vert, true}},      {"rVert", {Delim::Parallel, true}},
      {"rangle", {Delim::Angle, false}},   {"rbrace", {Delim::Brace, false}},
      {"rceil", {Delim::Ceil, false}},     {"rfloor", {Delim::Floor, false}},
      {"rvert", {Delim::Vert, false}},     {"ulcorner", {Delim::UlCorner, true}},
      {"urcorner", {Delim::UrCorner, false}}, {"vert", {Delim::Vert, true}},
      {"{", {Delim::Brace, true}},         {"|", {Delim::Parallel, true}},
      {"}", {Delim::Brace, false}},
  }};
  for (const auto& [name, d] : kCommands) {
    if (tok.text == name) return d;
  }
  return std::nullopt;
}

}  // namespace

// Reads one alignment per column letter outside braces and ignores other characters, such as
// rules. For "|c|p{2cm}r" the result is Center, Left, Right: the c and m of "2cm" are at depth 1
// and do not count.
std::vector<ColumnAlign> parse_column_aligns(std::string_view spec) {
  std::vector<ColumnAlign> out;
  int depth = 0;
  for (char c : spec) {
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // A stray '}' takes the depth below zero, which is why the test for column letters is depth
      // <= 0 and not == 0.
      --depth;
    } else if (depth <= 0) {
      if (c == 'l' || c == 'p' || c == 'm' || c == 'b') out.push_back(ColumnAlign::Left);
      else if (c == 'c') out.push_back(ColumnAlign::Center);
      else if (c == 'r') out.push_back(ColumnAlign::Right);
    }
  }
  return out;
}

// Expects the \begin token to be consumed already, and on success leaves the position just past
// the closing \end{name}. Nested environments come back here with depth + 1.
std::optional<Atoms> parse_environment(TokenSpan t, std::size_t& pos, std::size_t depth) {
  if (depth > kMaxDepth) return std::nullopt;
  auto name = read_name(t, pos, depth);
  if (!name) return std::nullopt;
  const EnvInfo* env = find_env(*name);
  if (!env) return std::nullopt;
  std::vector<ColumnAlign> columns;
  if (env->arg != 0) {
    auto spec = read_name(t, pos, depth);
    if (!spec) return std::nullopt;
    // An argument of kind 2, as in alignat, must be present and readable, but its text is dropped
    // and the columns stay empty.
    if (env->arg == 1) columns = parse_column_aligns(*spec);
  }
  Atoms bracket;
  if (env->bracket && pos < t.size() && t[pos].is_char('[')) {
    Atoms made;
    // Scans ahead on a separate position, so a bracket that does not close, or that holds anything
    // but characters, numbers and spaces, consumes nothing and its '[' is read as body content
    // instead.
    std::size_t p = pos;
    bool closed = false;
    for (; p < t.size(); ++p) {
      const Token& tok = t[p];
      if (tok.is(TokenKind::Char)) {
        made.push_back(make(body::Char{tok.ch}));
        if (tok.ch == ']' ) {
          closed = true;
          break;
        }
      } else if (tok.is(TokenKind::Number)) {
        made.push_back(make(body::Number{std::string(tok.text)}));
      } else if (tok.is(TokenKind::Space)) {
        made.push_back(make(body::Char{' '}));
      } else {
        break;
      }
    }
    if (closed) {
      pos = p + 1;
      // The atoms include both bracket characters: for [r] they are '[', 'r' and ']'.
      bracket = std::move(made);
    }
  }
  if (depth >= kMaxDepth) return std::nullopt;

  Rows rows;
  Cells row;
  Atoms cell;
  while (true) {
    // Running out of tokens means the \end is missing, so the whole environment is refused.
    if (pos >= t.size()) return std::nullopt;
    const Token& tok = t[pos];
    if (tok.is(TokenKind::Space)) {
      ++pos;
      continue;
    }
    if (tok.is_char('&')) {
      ++pos;
      row.push_back(std::move(cell));
      // A moved-from vector has an unspecified content, so the clear is needed before the cell is
      // filled again.
      cell.clear();
      continue;
    }
    if (is_row_separator(tok)) {
      ++pos;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      skip_row_spacing(t, pos);
      continue;
    }
    if (tok.is_command("end")) {
      ++pos;
      auto end_name = read_name(t, pos, depth);
      // The names must match exactly, star included: \begin{align*} closed by \end{align} is
      // refused.
      if (!end_name || *end_name != *name) return std::nullopt;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      break;
    }
    if (tok.is_command("hline") || tok.is_command("hdashline") || tok.is_command("nonumber")) {
      ++pos;
      continue;
    }
    // Both commands must have a readable argument, but only a label leaves an atom in the cell;
    // the argument of \tag is consumed and dropped.
    if (tok.is_command("tag") || tok.is_command("label")) {
      bool label = tok.is_command("label");
      ++pos;
      LabelArg arg = read_label_arg(t, pos);
      if (arg.kind == LabelArg::Kind::Malformed) return std::nullopt;
      if (label && arg.kind == LabelArg::Kind::Text) cell.push_back(make(body::Label{std::move(arg.text)}));
      continue;
    }
    if (tok.is_command("begin")) {
      ++pos;
      auto inner = parse_environment(t, pos, depth + 1);
      if (!inner) return std::nullopt;
      // The inner result is spliced into the cell atom by atom, so a script that follows \end
      // attaches to the last of these atoms.
      for (Atom& a : *inner) cell.push_back(std::move(a));
      continue;
    }
    if (tok.is_char('\'')) {
      ++pos;
      // A prime modifies the atom before it, so it cannot open a cell.
      if (cell.empty()) return std::nullopt;
      scripts::push_prime(cell.back());
      continue;
    }
    if (tok.is(TokenKind::Subscript) || tok.is(TokenKind::Superscript)) {
      ScriptKind kind = tok.is(TokenKind::Subscript) ? ScriptKind::Sub : ScriptKind::Sup;
      ++pos;
      auto script = parse_script(t, pos, depth + 2);
      if (!script || !place_script(cell, kind, std::move(*script))) return std::nullopt;
      continue;
    }
    if (tok.is(TokenKind::Open)) {
      ++pos;
      auto group = parse_atoms(t, pos, depth + 2, true);
      if (!group) return std::nullopt;
      // Braces leave no atom of their own here: in {ab}^2 the script lands on b, and an empty
      // group adds nothing that could carry one.
      for (Atom& a : *group) cell.push_back(std::move(a));
      continue;
    }
    if (!parse_atom_into(t, pos, depth + 1, cell)) return std::nullopt;
  }

  // The optional bracket is shown as text at the start of the first cell, ahead of the atoms
  // already read there.
  if (!bracket.empty() && !rows.empty() && !rows[0].empty()) {
    Atoms& first = rows[0][0];
    bracket.insert(bracket.end(), std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
    first = std::move(bracket);
  }
  Atoms out;
  switch (env->kind) {
    case EnvKind::Equation:
      if (rows.size() != 1 || rows[0].size() != 1) return std::nullopt;
      // The explicit move is needed because an element of a local container is not moved
      // implicitly on return; without it the atoms would be copied.
      return std::move(rows[0][0]);
    case EnvKind::Matrix:
      out.push_back(make(body::Matrix{std::move(rows), env->sub}));
      return out;
    case EnvKind::Array:
      out.push_back(make(body::Array{std::move(columns), std::move(rows), static_cast<ArrayKind>(env->sub)}));
      return out;
  }
  return std::nullopt;
}

// Opening and closing forms give the same Delim, since the place in the Delimited atom tells the
// side. The token is consumed even when it is no delimiter, so the position is not restored on
// nullopt.
std::optional<Delim> parse_delimiter(TokenSpan t, std::size_t& pos) {
  skip_spaces(t, pos);
  if (pos >= t.size()) return std::nullopt;
  const Token& tok = t[pos];
  ++pos;
  if (tok.is(TokenKind::Char)) {
    switch (tok.ch) {
      case '(': case ')': return Delim::Paren;
      case '[': case ']': return Delim::Bracket;
      case '|': return Delim::Vert;
      case '<': case '>': return Delim::Angle;
      case '.': return Delim::None;
      default: return std::nullopt;
    }
  }
  if (!tok.is(TokenKind::Command)) return std::nullopt;
  std::string_view n = tok.text;
  if (n == "{" || n == "}" || n == "lbrace" || n == "rbrace") return Delim::Brace;
  if (n == "lvert" || n == "rvert") return Delim::Vert;
  if (n == "|" || n == "lVert" || n == "rVert") return Delim::Parallel;
  if (n == "Vert") return Delim::DoubleVert;
  if (n == "langle" || n == "rangle") return Delim::Angle;
  if (n == "lfloor" || n == "rfloor") return Delim::Floor;
  if (n == "lceil" || n == "rceil") return Delim::Ceil;
  if (n == "ulcorner") return Delim::UlCorner;
  if (n == "urcorner") return Delim::UrCorner;
  return std::nullopt;
}

// Expects \left to be consumed already. The two delimiters need not pair up, so \left( ... \right]
// is accepted, and '.' gives an empty side.
std::optional<Atom> parse_delimited(TokenSpan t, std::size_t& pos, std::size_t depth) {
  if (depth > kMaxDepth) return std::nullopt;
  auto open = parse_delimiter(t, pos);
  if (!open) return std::nullopt;
  Atoms list;
  while (true) {
    if (pos >= t.size()) return std::nullopt;
    const Token& tok = t[pos];
    if (tok.is_command("right")) {
      ++pos;
      auto close = parse_delimiter(t, pos);
      if (!close) return std::nullopt;
      return make(body::Delimited{std::move(list), *open, *close});
    }
    if (tok.is_command("middle")) {
      ++pos;
      skip_spaces(t, pos);
      if (pos >= t.size()) return std::nullopt;
      auto m = middle_delim(t[pos]);
      if (!m) return std::nullopt;
      ++pos;
      list.push_back(make(body::Middle{m->left_form, m->delim}));
      continue;
    }
    switch (tok.kind) {
      case TokenKind::Space:
        ++pos;
        continue;
      case TokenKind::Subscript:
      case TokenKind::Superscript: {
        ScriptKind kind = tok.is(TokenKind::Subscript) ? ScriptKind::Sub : ScriptKind::Sup;
        ++pos;
        auto script = parse_script(t, pos, depth + 1);
        if (!script || !place_script(list, kind, std::move(*script))) return std::nullopt;
        continue;
      }
      case TokenKind::Open: {
        ++pos;
        auto group = parse_atoms(t, pos, depth + 1, true);
        if (!group) return std::nullopt;
        if (group->empty()) {
          // An explicit atom stands for {} so that a following script has a base: \left( {}^2
          // \right) parses, because place_script finds this atom.
          list.push_back(make(body::EmptyGroup{}));
        } else {
          for (Atom& a : *group) list.push_back(std::move(a));
        }
        continue;
      }
      case TokenKind::Close:
        // Groups opened inside the pair are consumed by parse_atoms above, so a Close seen here
        // belongs to a brace opened before \left and cannot end the pair.
        return std::nullopt;
      default:
        break;
    }
    if (tok.is_char('\'')) {
      ++pos;
      if (list.empty()) return std::nullopt;
      scripts::push_prime(list.back());
      continue;
    }
    if (!parse_atom_into(t, pos, depth + 1, list)) return std::nullopt;
  }
}

std::optional<Rows> parse_grid_rows_braced(TokenSpan t, std::size_t& pos, std::size_t depth) {
  if (depth >= kMaxDepth + 1) return std::nullopt;
  Rows rows;
  Atoms cell;
  while (true) {
    if (pos >= t.size()) return std::nullopt;
    const Token& tok = t[pos];
    if (tok.is(TokenKind::Space)) {
      ++pos;
      continue;
    }
    if (is_row_separator(tok)) {
      ++pos;
      rows.emplace_back();
      rows.back().push_back(std::move(cell));
      cell.clear();
      skip_row_spacing(t, pos);
      continue;
    }
    if (tok.is(TokenKind::Close)) {
      ++pos;
      rows.emplace_back();
      rows.back().push_back(std::move(cell));
      return rows;
    }
    if (!parse_atom_into(t, pos, depth + 1, cell)) return std::nullopt;
  }
}

}  // namespace brenk_writers::math::parse::environments
