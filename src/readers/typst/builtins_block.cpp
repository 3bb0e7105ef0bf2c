// The block element functions and layout wrappers: headings, lists, quotes, figures, images,
// the bibliography and the containers that record a layout request as attributes.
#include <cmath>
#include <filesystem>

#include "ast/codec/shortest_double.hpp"
#include "base/unicode/utf8.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {

namespace builtins_detail {

// This is 180 / pi, so a magnitude in radians times this constant is the angle in degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr std::string_view kAttributionDash = "\u2014\u00A0";  // em dash, no-break space

// Removes at most one separator from each end. Emptiness is tested again before the back is read
// because the first erase may have taken the only item, as with a list holding a single separator.
void trim_edges(ast::Inlines& list) {
  if (!list.empty() && is_sep(list.front())) list.erase(list.begin());
  if (!list.empty() && is_sep(list.back())) list.pop_back();
}

// The shortest decimal text that reads back to x, in positional notation.
std::string positional(double x) {
  // NaN and the infinities have no decimal digits to lay out, so they are answered before
  // `shortest` is called.
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  auto d = brenk_ast::codec::number::shortest(x);
  std::string out = d.negative ? "-" : "";
  const auto n = static_cast<int>(d.digits.size());
  // The exponent is the power of ten of the first digit. When it reaches the last digit or beyond,
  // the number is whole and only needs zeros at the end: digits "15" with exponent 3 get 3 - 1 = 2
  // zeros, giving "1500".
  if (d.exponent >= n - 1) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent - (n - 1)), '0');
  } else if (d.exponent >= 0) {
    // Here the point falls inside the digits: "125" with exponent 1 keeps two digits before the
    // point and gives "12.5".
    out += d.digits.substr(0, static_cast<std::size_t>(d.exponent) + 1);
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.exponent) + 1);
  } else {
    // Values below 1 need zeros between the point and the first digit: "5" with exponent -2 gets
    // one zero and gives "0.05".
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  }
  return out;
}

// A length of an image as an attribute value: whole percents, or one of the absolute units.
std::optional<std::string> image_size(const Value* value) {
  // Only a number with a unit listed below gives a size. A missing argument, another kind of value
  // or a unit such as `fr` gives nothing, and `image` then leaves the attribute out.
  const auto* num = value ? value->get<Number>() : nullptr;
  if (!num) return std::nullopt;
  const std::string& u = num->unit;
  if (u == "%" || u == "pt" || u == "mm" || u == "cm" || u == "in" || u == "em")
    return format_number(num->magnitude, u);
  return std::nullopt;
}

}  // namespace builtins_detail

Value heading_call(Args arguments) {
  std::int64_t level = 1;
  // The clamp comes before the cast because converting an out-of-range double to an integer is
  // undefined. Level 0 becomes 1 and 2.7 becomes 2; a missing, non-numeric or NaN level leaves the
  // default of 1.
  if (auto n = named_number(arguments, "level"); n && !std::isnan(*n))
    level = static_cast<std::int64_t>(std::trunc(std::min(std::max(*n, 1.0), 2147483647.0)));
  ast::Header h;
  h.level = level;
  h.content = take_inlines(arguments, content_position(arguments));
  ast::Blocks out;
  out.push_back(std::move(h));
  return Value::blocks(std::move(out));
}

// Gives one item per positional argument, in call order; named arguments are options and are
// skipped.
std::vector<ast::Blocks> item_bodies(Args arguments) {
  std::vector<ast::Blocks> items;
  for (auto& a : arguments) {
    if (a.name) continue;
    ast::Blocks body = Value::into_blocks(std::move(a.value));
    // An item with no content still gets an empty paragraph, so no entry of the result is without
    // a block.
    if (body.empty()) body.push_back(ast::Para{});
    items.push_back(std::move(body));
  }
  return items;
}

ast::ListAttributes enumeration_from(const Args& arguments, const ast::ListAttributes& current) {
  using Style = ast::ListNumberStyle;
  using Delim = ast::ListNumberDelimiter;
  // Starting from the settings in force means that an argument which is not given leaves its field
  // as it was.
  ast::ListAttributes out = current;
  if (const Value* numbering = named(arguments, "numbering")) {
    std::string p = Value::as_text(*numbering);
    // A `numbering` argument discards the current style and delimiter even when its pattern is not
    // recognised below; the old values do not come back.
    out.style = Style::DefaultStyle;
    out.delim = Delim::DefaultDelim;
    std::string_view core;
    Delim delim = Delim::DefaultDelim;
    // The empty pattern needs its own branch, since `front` and `back` must not be called on an
    // empty string.
    if (p.empty()) {
    } else if (p.front() == '(') {
      // "(a)" gives the core "a" with two parentheses. An opening parenthesis without a closing
      // one leaves the core empty, which ends in the default style.
      if (p.size() > 1 && p.back() == ')') {
        delim = Delim::TwoParens;
        core = std::string_view(p).substr(1, p.size() - 2);
      }
    } else if (p.back() == '.' || p.back() == ')') {
      // "1." gives the core "1" with a period, and "i)" the core "i" with one parenthesis. A bare
      // "1" matches no branch, so its core stays empty and the defaults apply.
      delim = p.back() == '.' ? Delim::Period : Delim::OneParen;
      core = std::string_view(p).substr(0, p.size() - 1);
    }
    Style style = Style::DefaultStyle;
    if (core == "1") style = Style::Decimal;
    else if (core == "a") style = Style::LowerAlpha;
    else if (core == "A") style = Style::UpperAlpha;
    else if (core == "i") style = Style::LowerRoman;
    else if (core == "I") style = Style::UpperRoman;
    // The delimiter counts only together with a recognised style: "1.1." has the core "1.1", so
    // both fields stay at their defaults.
    if (style != Style::DefaultStyle) {
      out.style = style;
      out.delim = delim;
    }
  }
  if (auto start = named_number(arguments, "start")) {
    double s = *start;
    // Out-of-range values are saturated before the cast, which would otherwise be undefined. The
    // upper test uses >= because the literal rounds to 2^63 as a double, one more than the largest
    // 64-bit integer. Fractions are cut, so 3.9 starts at 3.
    if (std::isnan(s)) out.start = 0;
    else if (s >= 9223372036854775807.0) out.start = INT64_MAX;
    else if (s <= -9223372036854775808.0) out.start = INT64_MIN;
    else out.start = static_cast<std::int64_t>(s);
  }
  return out;
}

std::vector<std::pair<ast::Inlines, std::vector<ast::Blocks>>> term_entries(Args arguments) {
  std::vector<std::pair<ast::Inlines, std::vector<ast::Blocks>>> entries;
  for (auto& a : arguments) {
    if (a.name) continue;
    auto* pair = a.value.get<Array>();
    // Only positional arrays of exactly two items, the term and its description, make an entry;
    // anything else is dropped.
    if (!pair || pair->items.size() != 2) continue;
    ast::Inlines term = Value::into_inlines(std::move(pair->items[0]));
    std::vector<ast::Blocks> definitions;
    definitions.push_back(Value::into_blocks(std::move(pair->items[1])));
    entries.emplace_back(std::move(term), std::move(definitions));
  }
  return entries;
}

Value quote_call(Args arguments) {
  const Value* block = named(arguments, "block");
  // Only a boolean true selects the block form. Any other value gives an inline quotation, which
  // returns before the attribution is looked at.
  if (!(block && block->get<bool>() && *block->get<bool>())) {
    ast::Inlines text = take_inlines(arguments, content_position(arguments));
    builtins_detail::trim_edges(text);
    ast::Inlines out;
    out.push_back(ast::Quoted{ast::QuoteType::DoubleQuote, std::move(text)});
    return Value::inlines(std::move(out));
  }
  // Taking the body moves a value out but leaves the argument list at its full length, so the
  // search for the named attribution below still works.
  ast::Blocks body = take_blocks(arguments, content_position(arguments));
  Value* attribution = nullptr;
  for (auto& a : arguments)
    if (a.name && *a.name == "attribution") {
      attribution = &a.value;
      break;
    }
  if (attribution && !attribution->is_none()) {
    const auto* b = attribution->get<BlocksV>();
    // An attribution of `none` or of empty block content adds no line, which avoids a paragraph
    // holding nothing but the dash.
    if (!b || !b->blocks.empty()) {
      ast::Inlines line;
      line.push_back(ast::Str{std::string(builtins_detail::kAttributionDash)});
      for (auto& in : Value::into_inlines(std::move(*attribution))) line.push_back(std::move(in));
      body.push_back(ast::Para{std::move(line)});
    }
  }
  ast::Blocks out;
  out.push_back(ast::BlockQuote{std::move(body)});
  return Value::blocks(std::move(out));
}

ast::Block figure(Args arguments) {
  ast::Blocks caption_blocks;
  for (auto& a : arguments)
    if (a.name && *a.name == "caption") {
      ast::Inlines text = Value::into_inlines(std::move(a.value));
      builtins_detail::trim_edges(text);
      // A caption that is empty after trimming adds no paragraph, so it ends up the same as a
      // missing caption.
      if (!text.empty()) caption_blocks.push_back(ast::Para{std::move(text)});
      break;
    }
  // The body is the first positional argument whatever its kind, unlike in the wrappers that use
  // `content_position`, which pick the last text or content.
  ast::Blocks body = take_blocks(arguments, first_position(arguments));
  ast::Caption caption{std::nullopt, std::move(caption_blocks)};
  // A body that is exactly one table takes the caption itself, replacing the one it had, and is
  // returned without a surrounding figure. A table next to other blocks stays inside the figure.
  if (body.size() == 1) {
    if (auto* t = body[0].get_if<ast::TableBlock>()) {
      t->table.mut().caption = std::move(caption);
      return std::move(body[0]);
    }
  }
  ast::Figure f;
  f.caption = std::move(caption);
  f.content = std::move(body);
  return f;
}

ast::Inline image(Args arguments, const std::optional<std::string>& base_directory) {
  const Value* first = first_positional(arguments);
  std::string path = first ? Value::as_text(*first) : std::string();
  // An empty path is not joined, as the result would name the base directory itself. With base
  // "docs", "a.png" becomes "docs/a.png" on POSIX systems, while an absolute path replaces the
  // base under the rules of `std::filesystem`.
  if (base_directory && !path.empty()) {
    std::string joined = (std::filesystem::path(*base_directory) / std::filesystem::path(path)).string();
    if (!brenk_base::utf8::validate(joined)) path = std::move(joined);
  }
  ast::Inlines description;
  for (auto& a : arguments)
    if (a.name && *a.name == "alt") {
      description = Value::into_inlines(std::move(a.value));
      break;
    }
  ast::Attr attr;
  for (const char* key : {"width", "height"})
    if (auto size = builtins_detail::image_size(named(arguments, key))) attr.attrs.emplace_back(key, std::move(*size));
  return ast::Image(std::move(attr), std::move(description), ast::Target{std::move(path), ""});
}

std::optional<ast::Inlines> bibliography_title(const Args& arguments) {
  const Value* title = named(arguments, "title");
  // The result has three cases: `none` means no title at all, a missing or `auto` title means the
  // default heading, and any other value is converted to inlines.
  if (title && title->is_none()) return std::nullopt;
  const auto* name = title ? title->get<Name>() : nullptr;
  if (!title || (name && name->text == "auto")) {
    ast::Inlines out;
    out.push_back(ast::Str{"References"});
    return out;
  }
  return Value::into_inlines(*title);
}

Value wrap_body(Args arguments, ast::Attr attr, std::optional<std::size_t> inline_source) {
  auto body = content_position(arguments);
  // The choice between `Div` and `Span` depends on the last positional text or content, even when
  // `inline_source` points at another argument. Without an `inline_source` the span is empty.
  if (body && is_block_level(arguments[*body].value)) {
    ast::Blocks out;
    out.push_back(ast::Div{std::move(attr), take_blocks(arguments, body)});
    return Value::blocks(std::move(out));
  }
  ast::Inlines out;
  out.push_back(ast::Span{std::move(attr), take_inlines(arguments, inline_source)});
  return Value::inlines(std::move(out));
}

std::vector<std::pair<std::string, std::string>> rotation_angle(const Args& arguments) {
  const Value* angle = named(arguments, "angle");
  // The positional argument is tried only when `angle` is absent; a named value that is not an
  // angle gives an empty list.
  if (!angle) angle = first_positional(arguments);
  const auto* num = angle ? angle->get<Number>() : nullptr;
  if (!num || (num->unit != "deg" && num->unit != "rad")) return {};
  double degrees = num->unit == "deg" ? num->magnitude : num->magnitude * builtins_detail::kDegreesPerRadian;
  std::string text = builtins_detail::positional(degrees);
  // Whole angles get a fraction so that the attribute reads as a float: 90deg is laid out as "90"
  // and becomes "90.0", while 12.5deg stays "12.5".
  if (text.find('.') == std::string::npos && text.find('e') == std::string::npos) text += ".0";
  return {{"angle", std::move(text)}};
}

std::string stack_direction(const Args& arguments) {
  const Value* dir = named(arguments, "dir");
  return dir ? Value::as_text(*dir) : std::string("ltr");
}

}  // namespace brenk_readers::typst
