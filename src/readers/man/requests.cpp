/*
 * Cuts roff text into logical lines and takes single lines apart into control name, arguments and
 * condition. Input is first joined across continued lines; control_parts() then separates the name
 * from the rest, and split_args() breaks the rest into arguments. For macros, a body line passes
 * through reduce_copy_mode() once when it is defined and through substitute_macro_args() at each
 * call. The functions keep no state between calls, and those that return a std::string_view point
 * into their argument, which must outlive the result.
 */
#include "readers/man/requests.hpp"

namespace brenk_readers::man::requests {

std::vector<std::string> logical_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string acc;
  std::size_t run = 0;  // backslashes ending acc, carried across joined pieces
  bool continued = false;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    bool last = nl == std::string_view::npos;
    std::string_view piece = text.substr(start, last ? std::string_view::npos : nl - start);
    // The carriage return goes before the backslashes are counted; otherwise a continued line with
    // a CR LF ending would not look continued.
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (!continued) {
      acc.clear();
      run = 0;
    }
    std::size_t tail = 0;
    while (tail < piece.size() && piece[piece.size() - 1 - tail] == '\\') ++tail;
    // A piece made only of backslashes extends the run already in acc. After "a" with three
    // backslashes, one is removed and two remain; a next piece of one backslash makes three again,
    // which is odd, so the line continues once more.
    run = tail == piece.size() ? run + tail : tail;
    acc.append(piece);
    if (run % 2 == 1) {
      acc.pop_back();
      --run;
      continued = true;
    } else {
      lines.push_back(std::move(acc));
      acc = std::string();
      continued = false;
    }
    if (last) break;
    start = nl + 1;
  }
  // Input that ends on a continuation still yields its last line, without the final backslash. A
  // text ending in a newline yields an empty last line, and an empty text yields one empty line.
  if (continued) lines.push_back(std::move(acc));
  return lines;
}

bool is_control(std::string_view line) { return !line.empty() && (line[0] == '.' || line[0] == '\''); }

bool is_comment(std::string_view line) {
  // The backslash must directly follow the control character; with a blank between them the line
  // does not count as a comment here.
  return line.size() >= 3 && is_control(line) && line[1] == '\\' && (line[2] == '"' || line[2] == '#');
}

// Blanks may stand between the control character and the name, and those after the name are
// dropped: ".  SH  A b" gives "SH" and "A b". A lone "." gives an empty name and an empty rest.
std::optional<Control> control_parts(std::string_view line) {
  if (!is_control(line)) return std::nullopt;
  std::size_t i = 1;
  while (i < line.size() && is_blank(line[i])) ++i;
  std::size_t n = i;
  while (n < line.size() && !is_blank(line[n])) ++n;
  std::size_t r = n;
  while (r < line.size() && is_blank(line[r])) ++r;
  return Control{line.substr(i, n - i), line.substr(r)};
}

// Inside quotes a doubled quote stands for one, so a "b ""c""" d gives three arguments: a, then b
// "c", then d. An empty pair of quotes gives an empty argument, and a missing closing quote lets
// the argument run to the end of the text.
std::vector<std::string> split_args(std::string_view text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string arg;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            arg.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        arg.push_back(text[i++]);
      }
    } else {
      while (i < text.size() && !is_blank(text[i])) {
        // An escape is copied as a pair, so an escaped blank does not end the argument. The
        // backslash stays in for later stages to interpret.
        if (text[i] == '\\' && i + 1 < text.size()) {
          arg.append(text.substr(i, 2));
          i += 2;
        } else {
          arg.push_back(text[i++]);
        }
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string join_args(std::string_view text) {
  std::string out;
  bool first = true;
  for (const auto& a : split_args(text)) {
    if (!first) out.push_back(' ');
    first = false;
    out += a;
  }
  return out;
}

std::pair<std::string_view, std::string_view> split_condition(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !is_blank(text[i])) ++i;
  if (i == text.size()) return {text, std::string_view()};
  // One blank is removed and no more, so the remainder keeps any further leading blanks.
  return {text.substr(0, i), text.substr(i + 1)};
}

std::string reduce_copy_mode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // The second backslash of a pair is skipped, so a doubled backslash before $1 in a body
    // becomes a single one and acts as an argument reference when the macro is called.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

std::string_view strip_comment(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] == '"') return text.substr(0, i);
    // Skipping the escaped character keeps a doubled backslash followed by a quote from being
    // taken for a comment.
    ++i;
  }
  return text;
}

namespace {

// One pass of the substitution; `emit` takes each piece of the result.
template <class Emit>
void substitute(std::string_view text, const std::vector<std::string>& args, Emit&& emit) {
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '\\') {
      std::size_t j = text.find('\\', i);
      if (j == std::string_view::npos) j = text.size();
      emit(text.substr(i, j - i));
      i = j;
      continue;
    }
    if (i + 1 >= text.size()) {
      emit(text.substr(i, 1));
      ++i;
    } else if (text[i + 1] == '$') {
      if (i + 2 >= text.size()) {
        i += 2;
      } else if (text[i + 2] >= '1' && text[i + 2] <= '9') {
        std::size_t k = static_cast<std::size_t>(text[i + 2] - '1');
        // A reference past the last argument gives nothing: with x and y as arguments, "\$2-\$3"
        // becomes "y-".
        if (k < args.size()) emit(std::string_view(args[k]));
        i += 3;
      } else if (text[i + 2] == '0') {
        i += 3;
      } else {
        i += 2;
      }
    } else if (text[i + 1] == '\\') {
      // The pair is passed on whole, so its second backslash cannot join a following $ and form an
      // argument reference.
      emit(text.substr(i, 2));
      i += 2;
    } else {
      emit(text.substr(i, 1));
      ++i;
    }
  }
}

bool has_arg_escape(std::string_view text) { return text.find("\\$") != std::string_view::npos; }

}  // namespace

// Runs the same pass as the real substitution with a counter in place of the output, so the size
// charged to the budget agrees with the size built.
std::size_t substituted_size(std::string_view text, const std::vector<std::string>& args) {
  if (!has_arg_escape(text)) return text.size();
  std::size_t n = 0;
  substitute(text, args, [&](std::string_view s) { n += s.size(); });
  return n;
}

std::string substitute_macro_args(std::string_view text, const std::vector<std::string>& args) {
  if (!has_arg_escape(text)) return std::string(text);
  std::string out;
  out.reserve(substituted_size(text, args));
  substitute(text, args, [&](std::string_view s) { out.append(s); });
  return out;
}

}  // namespace brenk_readers::man::requests
