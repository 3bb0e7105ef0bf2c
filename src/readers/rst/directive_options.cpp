/*
 * Turns the raw lines of a directive into values and small AST shapes. split_directive cuts a body
 * into argument, options and content, and most other functions take the resulting option list and
 * derive classes, attributes, image sizes, counts or column widths from it. Malformed values raise
 * no error: they are dropped, kept as written or replaced by a neutral result, depending on the
 * function. The rest parse CSV text and build divs, cells and rows. No state is kept between
 * calls.
 */
#include "readers/rst/directive_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/unicode/case.hpp"
#include "readers/rst/markers.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rst::options {

namespace ast = brenk_ast::ast;

// An option is a field marker with a non-empty name. The marker's width is a character column,
// hence drop_chars and not substr.
std::optional<Option> option_line(std::string_view line) {
  auto f = markers::field_marker(line);
  if (!f || f->first.empty()) return std::nullopt;
  std::string_view rest = drop_chars(line, f->second);
  return Option{f->first, std::string(trim(rest))};
}

// At most one line becomes the argument. For "pic.png", ":alt: A", "", "Text" the argument is
// "pic.png", the option is alt with "A", and the content is "Text".
SplitDirective split_directive(const Lines& body) {
  SplitDirective out;
  std::size_t i = 0;
  if (!body.empty() && !body[0].empty() && !option_line(body[0])) {
    out.argument = std::string(body[0]);
    i = 1;
  }
  // The first line that is not an option ends the options for good; a field further down stays
  // content.
  while (i < body.size()) {
    auto o = option_line(body[i]);
    if (!o) break;
    out.options.push_back(std::move(*o));
    ++i;
  }
  while (i < body.size() && body[i].empty()) ++i;
  out.content.assign(body.begin() + static_cast<std::ptrdiff_t>(i), body.end());
  return out;
}

// Unlike split_directive, counts a first line of text as content. Leading blank lines are skipped
// only after an option.
Lines directive_content(const Lines& body) {
  std::size_t i = 0;
  while (i < body.size() && option_line(body[i])) ++i;
  if (i > 0)
    while (i < body.size() && body[i].empty()) ++i;
  return Lines(body.begin() + static_cast<std::ptrdiff_t>(i), body.end());
}

// Words of repeated options are gathered in order, duplicates included.
std::vector<std::string> class_list(const Options& options, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [k, v] : options)
    if (k == name)
      for (auto& w : split_words(v)) out.push_back(std::move(w));
  return out;
}

// A repeated name overwrites the id, while repeated classes add up. Other options become
// attributes with their value unchanged.
ast::Attr common_options(const Options& options) {
  ast::Attr a;
  for (const auto& [k, v] : options) {
    if (k == "name") a.id = v;
    else if (k == "class")
      for (auto& w : split_words(v)) a.classes.push_back(std::move(w));
    else a.attrs.emplace_back(k, v);
  }
  return a;
}

ast::Block options_div(std::string_view directive_name, const Options& options, ast::Blocks blocks) {
  ast::Attr a = common_options(options);
  // The directive's name goes in front of the classes the author gave.
  a.classes.insert(a.classes.begin(), std::string(directive_name));
  return ast::Div{std::move(a), std::move(blocks)};
}

ast::Block class_div(std::vector<std::string> classes, ast::Blocks blocks) {
  ast::Attr a;
  a.classes = std::move(classes);
  return ast::Div{std::move(a), std::move(blocks)};
}

// Each newline becomes one space, and inner runs of spaces are kept.
std::string normalize_inline_literal(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\n') c = ' ';
  return std::string(trim(s));
}

// Unwraps a span only when it is the sole inline and has no attributes, so no id or class is lost.
ast::Inlines splice_lone_span(ast::Inlines inlines) {
  if (inlines.size() == 1) {
    if (auto* sp = inlines[0].get_if<ast::Span>(); sp && sp->attr->empty()) {
      ast::Inlines inner = std::move(sp->content);
      return inner;
    }
  }
  return inlines;
}

// Names are given in source order, and the last one sits closest to the blocks.
ast::Blocks attach_targets(ast::Blocks blocks, const std::vector<std::string>& names) {
  if (names.empty()) return blocks;
  if (blocks.size() == 1 && blocks[0].is<ast::Header>()) {
    auto& h = blocks[0].as<ast::Header>();
    // A header can hold one id, so the last name takes it, replacing an id set before. The others
    // become empty spans after the heading text: for a, b, c the id is c and the spans are b, then
    // a.
    h.attr.mut().id = names.back();
    for (std::size_t k = names.size() - 1; k-- > 0;) {
      ast::Span sp;
      sp.attr = ast::Attr{names[k], {}, {}};
      h.content.push_back(std::move(sp));
    }
    return blocks;
  }
  // Wrapping runs from the last name to the first, so for a, b the div of a encloses the div of b.
  for (std::size_t k = names.size(); k-- > 0;) {
    ast::Blocks wrapped;
    wrapped.push_back(ast::Div{ast::Attr{names[k], {}, {}}, std::move(blocks)});
    blocks = std::move(wrapped);
  }
  return blocks;
}

// The language comes first among the classes. "python" with ":number-lines: 5" gives the classes
// python and numberLines and the attribute startFrom=5; without a value startFrom is left out.
ast::Attr code_attr(std::string_view argument, const Options& options) {
  ast::Attr a;
  std::string_view lang = trim(argument);
  if (!lang.empty()) a.classes.emplace_back(lang);
  for (const auto& [k, v] : options) {
    if (k == "name") {
      a.id = v;
    } else if (k == "class") {
      for (auto& w : split_words(v)) a.classes.push_back(std::move(w));
    } else if (k == "number-lines") {
      a.classes.emplace_back("numberLines");
      std::string_view t = trim(v);
      if (!t.empty()) a.attrs.emplace_back("startFrom", std::string(t));
    } else {
      a.attrs.emplace_back(k, v);
    }
  }
  return a;
}

std::string capitalize(std::string_view text) {
  if (text.empty()) return {};
  std::size_t n;
  // n receives the byte length of the first character, so a multi-byte letter is replaced whole.
  char32_t c = brenk_base::utf8::decode_at(text, 0, &n);
  std::string out;
  brenk_base::unicode::append_upper(out, c);
  out.append(text.substr(n));
  return out;
}

namespace {

// A decimal number made of digits and at most one "."; none for anything else.
std::optional<double> decimal(std::string_view t) {
  // Signs, exponents and spaces are refused here, before from_chars sees the text.
  if (t.empty() || t.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  if (std::count(t.begin(), t.end(), '.') > 1 || t == ".") return std::nullopt;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    // from_chars reports out-of-range for huge numbers: they read as infinity.
    if (r.ec == std::errc::result_out_of_range) return HUGE_VAL;
    return std::nullopt;
  }
  return v;
}

// May return something like "1.2.3", which decimal then refuses.
std::string_view leading_number(std::string_view t) {
  std::size_t k = 0;
  while (k < t.size() && ((t[k] >= '0' && t[k] <= '9') || t[k] == '.')) ++k;
  return t.substr(0, k);
}

// Shortest decimal form without exponent; integral values without a decimal point.
std::string shortest(double x) {
  // The largest double has 309 digits before the point, so the buffer holds any finite value in
  // fixed notation.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

struct Scale {
  double value;
  bool percent;
};

// No result tells the caller to keep the original text. A width of "2em" at a scale of 150% gives
// "3em".
std::optional<std::string> scaled_size(std::string_view value, const std::optional<Scale>& scale) {
  std::string_view v = trim(value);
  std::string_view num = leading_number(v);
  std::string unit(trim(v.substr(num.size())));
  auto n = decimal(num);
  if (!n) return std::nullopt;
  double x = *n;
  // A scale with a percent sign is divided by 100, one without is a plain factor: "50%" and "0.5"
  // both halve.
  auto apply = [&](double y) {
    if (!scale) return y;
    return scale->percent ? y * scale->value / 100 : y * scale->value;
  };
  // A size that is not finite or beyond exact integers keeps its value as written.
  auto sound = [](double y) { return std::isfinite(y) && std::fabs(y) <= kMaxExactInteger; };
  if (unit.empty() || unit == "px") {
    // Pixels lose their fraction before scaling and are rounded after it. "33.9" at 50% is cut to
    // 33, scaled to 16.5 and, with the default rounding to even, written as "16px".
    double y = apply(std::trunc(x));
    if (!sound(y)) return std::nullopt;
    return shortest(std::nearbyint(y)) + "px";
  }
  double y = apply(x);
  if (!sound(y)) return std::nullopt;
  std::string s = shortest(y);
  if (unit == "%") {
    // Whole percentages are written with a decimal place, so "50%" becomes "50.0%".
    if (s.find('.') == std::string::npos) s += ".0";
    return s + "%";
  }
  return s + unit;
}

}  // namespace

// Reads the options twice, because a scale may be written after the width or height it applies to.
ImageParts image_parts(std::string_view argument, const Options& options) {
  ImageParts out;
  // Blanks inside the argument are dropped, which rejoins a URL that was split.
  for (const auto& w : split_words(argument)) out.url += w;
  std::optional<Scale> scale;
  bool scale_seen = false;
  for (const auto& [k, v] : options) {
    if (k == "alt") {
      ast::Inlines alt;
      alt.push_back(ast::Str{v});
      out.alt = std::move(alt);
    } else if (k == "name") {
      out.attr.id = v;
    } else if (k == "scale" && !scale_seen) {
      // Set before parsing, so the first scale counts even when it is not a number.
      scale_seen = true;
      std::string_view t = trim(v);
      if (auto n = decimal(leading_number(t)))
        scale = Scale{*n, t.find('%') != std::string_view::npos};
    }
  }
  out.attr.classes = class_list(options, "class");
  for (const auto& [k, v] : options) {
    if (k != "width" && k != "height") continue;
    auto size = scaled_size(v, scale);
    out.attr.attrs.emplace_back(k, size ? *size : v);
  }
  return out;
}

// The order is fixed: first, then second, then the alignment if there is one. Duplicates are not
// removed.
std::vector<std::string> aligned_classes(std::vector<std::string> first,
                                         const std::vector<std::string>& second,
                                         std::string_view align) {
  first.insert(first.end(), second.begin(), second.end());
  if (!align.empty()) first.emplace_back(align);
  return first;
}

namespace {

// The first align option decides, even when its value is blank and gives no class.
std::string align_class(const Options& options) {
  for (const auto& [k, v] : options)
    if (k == "align") {
      std::string_view t = trim(v);
      return t.empty() ? std::string() : "align-" + std::string(t);
    }
  return {};
}

}  // namespace

std::vector<std::string> image_classes(const Options& options) {
  return aligned_classes({}, class_list(options, "class"), align_class(options));
}

// Sets classes only; an option called name does not reach the figure through here.
ast::Attr figure_attr(const Options& options) {
  ast::Attr a;
  a.classes = aligned_classes(class_list(options, "figclass"), class_list(options, "class"),
                              align_class(options));
  return a;
}

// Returns the runs of non-blank lines, each joined with newlines and trimmed. Several blank lines
// in a row act as one separator.
std::vector<std::string> blank_separated(const Lines& lines) {
  std::vector<std::string> out;
  std::string cur;
  bool open = false;
  auto close = [&] {
    if (open) out.emplace_back(trim(cur));
    cur.clear();
    open = false;
  };
  for (auto l : lines) {
    if (is_blank(l)) {
      close();
      continue;
    }
    if (open) cur += '\n';
    cur += l;
    open = true;
  }
  close();
  return out;
}

// Returns 0 for a missing option, for text that is not a number and for values above 32 bits. One
// leading plus sign is accepted, so "+3" gives 3.
std::uint32_t directive_count(const Options& options, std::string_view name) {
  for (const auto& [k, v] : options) {
    if (k != name) continue;
    std::string_view t = trim(v);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::uint64_t n = 0;
    for (char c : t) {
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      // Checking after each digit keeps n far below the 64-bit limit, however long the text is.
      if (n > 0xFFFFFFFFu) return 0;
    }
    return static_cast<std::uint32_t>(n);
  }
  return 0;
}

// Widths become shares of their sum: "20, 30 50" gives 0.2, 0.3 and 0.5. Pieces that are not
// numbers are skipped. No result covers a missing option, a blank one and "auto".
std::optional<std::vector<double>> directive_widths(const Options& options) {
  for (const auto& [k, v] : options) {
    if (k != "widths") continue;
    std::string_view t = trim(v);
    if (t.empty() || t == "auto") return std::nullopt;
    std::vector<double> nums;
    std::string piece;
    auto take = [&] {
      if (piece.empty()) return;
      double x = 0;
      auto r = std::from_chars(piece.data(), piece.data() + piece.size(), x);
      if (r.ec == std::errc() && r.ptr == piece.data() + piece.size()) nums.push_back(x);
      else if (r.ec == std::errc::result_out_of_range) nums.push_back(HUGE_VAL);
      piece.clear();
    };
    for (std::size_t i = 0; i < t.size();) {
      std::size_t n;
      // Advances by whole characters, so is_ws judges a code point and not a single byte.
      char32_t c = brenk_base::utf8::decode_at(t, i, &n);
      if (is_ws(c) || c == ',') take();
      else piece.append(t.substr(i, n));
      i += n;
    }
    // The last number has no separator after it.
    take();
    double sum = 0;
    for (double x : nums) sum += x;
    // A sum that is not finite gives no widths, as a sum that is not positive does.
    if (nums.empty() || !(sum > 0) || !std::isfinite(sum)) return std::nullopt;
    for (double& x : nums) x /= sum;
    return nums;
  }
  return std::nullopt;
}

// Splits on commas and newlines. A quoted field may contain both, and a doubled quote in it stands
// for one: "a ""b""" reads as a "b".
std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n) {
    while (p < n && (text[p] == ' ' || text[p] == '\t')) ++p;
    // Blanks after the last comma still make an empty field.
    if (p >= n) {
      row.emplace_back();
      break;
    }
    std::string field;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            field += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        field += text[p++];
      }
      while (p < n && text[p] != ',' && text[p] != '\n') ++p;
    } else {
      std::size_t s = p;
      while (p < n && text[p] != ',' && text[p] != '\n') ++p;
      field = std::string(text.substr(s, p - s));
    }
    // Quoted fields are trimmed too; text between a closing quote and the next separator has been
    // skipped.
    row.emplace_back(trim(field));
    // The test also consumes the separator. A comma leaves the row open, a newline stores it.
    if (p < n && text[p++] == '\n') {
      rows.push_back(std::move(row));
      row.clear();
    }
  }
  if (!row.empty()) rows.push_back(std::move(row));
  // A blank line parses as a row with one empty field, and such rows are removed.
  std::erase_if(rows, [](const std::vector<std::string>& r) { return r.size() == 1 && r[0].empty(); });
  return rows;
}

ast::Cell plain_cell(ast::Blocks blocks, std::int64_t row_span, std::int64_t col_span) {
  ast::Cell c;
  c.row_span = row_span;
  c.col_span = col_span;
  // A lone paragraph becomes Plain, so a simple cell holds its text without paragraph markup.
  if (blocks.size() == 1 && blocks[0].is<ast::Para>())
    blocks[0] = ast::Plain{std::move(blocks[0].as<ast::Para>().content)};
  c.content = std::move(blocks);
  return c;
}

// With pad, short rows are filled with empty cells up to column_count; longer rows are not cut.
std::vector<ast::Cell> list_row(std::vector<ast::Blocks> cells, std::size_t column_count, bool pad) {
  std::vector<ast::Cell> out;
  out.reserve(cells.size());
  for (auto& b : cells) out.push_back(plain_cell(std::move(b)));
  if (pad)
    while (out.size() < column_count) out.push_back(ast::Cell{});
  return out;
}

// Rows get empty attributes, and the cells are moved in unchanged.
std::vector<ast::Row> cells_to_rows(std::vector<std::vector<ast::Cell>> rows) {
  std::vector<ast::Row> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(ast::Row{ast::Attr{}, std::move(r)});
  return out;
}

}  // namespace brenk_readers::rst::options
