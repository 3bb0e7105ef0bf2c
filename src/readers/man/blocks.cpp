// The reading loop and the block requests: sections, paragraphs, indented blocks, verbatim
// text, tables, links and the font and synopsis macros.
#include <algorithm>
#include <array>

#include "base/stack/segment.hpp"
#include "readers/man/parser.hpp"
#include "readers/man/requests.hpp"
#include "readers/man/tbl.hpp"
#include "readers/transliterate.hpp"

namespace brenk_readers::man {

namespace {

using inline_text::tokenize;

// The request names of the reading loop; they win over user macros of the same name.
constexpr std::array<std::string_view, 40> kRecognised{
    "B", "BI", "BR", "EE", "EX", "HP", "I", "IB", "IP", "IR", "LP", "ME", "MT", "OP", "P", "PP",
    "RB", "RE", "RI", "RS", "SH", "SS", "SY", "TH", "TP", "TQ", "TS", "UE", "UR", "YS", "br", "de",
    "de1", "ds", "el", "fi", "ie", "if", "nf", "sp"};

// The strict comparison also rejects a name listed twice.
constexpr bool recognised_sorted() {
  for (std::size_t i = 1; i < kRecognised.size(); ++i)
    if (!(kRecognised[i - 1] < kRecognised[i])) return false;
  return true;
}
// binary_search in is_recognised gives wrong answers on an unsorted table. The order is by byte,
// so capitals come before small letters: "YS" stands before "br", and "de" before "de1".
static_assert(recognised_sorted(), "request names must be sorted");

bool is_recognised(std::string_view name) {
  return std::binary_search(kRecognised.begin(), kRecognised.end(), name);
}

// The first font is for the first, third and later odd arguments, the second for the even ones;
// nullopt means the name is no alternating macro.
std::optional<std::pair<Font, Font>> alternating_fonts(std::string_view n) {
  if (n == "BR") return std::pair{Font::Bold, Font::Roman};
  if (n == "RB") return std::pair{Font::Roman, Font::Bold};
  if (n == "BI") return std::pair{Font::Bold, Font::Italic};
  if (n == "IB") return std::pair{Font::Italic, Font::Bold};
  if (n == "RI") return std::pair{Font::Roman, Font::Italic};
  if (n == "IR") return std::pair{Font::Italic, Font::Roman};
  return std::nullopt;
}

// An empty name passes too, because all_of holds for an empty range.
bool only_dots(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || c == '\''; });
}

void append_all(ast::Inlines& to, ast::Inlines from) {
  for (auto& in : from) to.push_back(std::move(in));
}

bool is_space_like(const ast::Inline& in) { return in.is<ast::Space>() || in.is<ast::SoftBreak>(); }

// Line breaks do not count as blanks, so a paragraph that holds nothing but a break is not empty
// after trimming.
ast::Inlines trimmed(ast::Inlines v) {
  std::size_t b = 0;
  while (b < v.size() && is_space_like(v[b])) ++b;
  std::size_t e = v.size();
  while (e > b && is_space_like(v[e - 1])) --e;
  if (b == 0 && e == v.size()) return v;
  ast::Inlines out;
  for (std::size_t k = b; k < e; ++k) out.push_back(std::move(v[k]));
  return out;
}

}  // namespace

// Joins the text of successive lines with one Space, except right after a LineBreak. An addition
// without inlines leaves para untouched, so it cannot cause a doubled or trailing Space.
void append_text(ast::Inlines& para, ast::Inlines add) {
  if (add.empty()) return;
  if (!para.empty() && !para.back().is<ast::LineBreak>()) para.push_back(ast::Space{});
  append_all(para, std::move(add));
}

// has_content records that text was read even if it produced no inlines: a line holding just \&
// still ends up as an empty Para. Without it and without content nothing is pushed, so repeated
// flushes are harmless.
void flush_para(ast::Blocks& blocks, ast::Inlines& para, bool& has_content) {
  ast::Inlines content = trimmed(std::move(para));
  para = ast::Inlines();
  if (!content.empty() || has_content) blocks.push_back(ast::Para{std::move(content)});
  has_content = false;
}

// The heading text is slugged first, then optionally folded to ASCII, and last registered with
// ids_, so ids_ sees the final spelling.
std::string Parser::assign_id(const ast::Inlines& inlines) {
  if (id_style == IdStyle::Off) return std::string();
  std::string text = ast::to_plain_text(inlines);
  std::string base = id_style == IdStyle::Gfm ? ast::slug_gfm(text) : ast::slug(text);
  if (ascii_ids) {
    base = transliterate::fold_to_ascii(base);
    if (id_style == IdStyle::Plain) {
      // In the Plain style the folded id must begin with an ASCII letter: "2-b" becomes "b", and a
      // base without letters becomes empty.
      std::size_t k = 0;
      while (k < base.size() && !((base[k] >= 'a' && base[k] <= 'z') || (base[k] >= 'A' && base[k] <= 'Z'))) ++k;
      base.erase(0, k);
    }
  }
  return ids_.assign_with_separator(std::move(base), '-');
}

// Callers advance past the request first, so that take_line yields the line after it. That line is
// used as it stands, and the end of the input gives an empty string.
std::string Parser::rest_or_next(std::string_view rest, bool join) {
  if (!rest.empty()) return join ? requests::join_args(rest) : std::string(rest);
  return take_line().value_or(std::string());
}

// Reads blocks until the input ends or a request closes this level. stop_at_re is set for the
// contents of RS, in_list for the body of a list item. Requests that end an item or section are
// left unread on return, so that the caller finds them with peek; a closing RE is consumed.
ast::Blocks Parser::parse_blocks(bool stop_at_re, bool in_list) {
  ast::Blocks blocks;
  ast::Inlines para;
  bool has = false;
  auto flush = [&] { flush_para(blocks, para, has); };
  while (true) {
    auto line = peek();
    if (!line) break;
    if (line->empty()) {
      flush();
      advance();
      continue;
    }
    if (!requests::is_control(*line)) {
      ast::Inlines in = tokenize(*line, Font::Roman, strings_);
      advance();
      append_text(para, std::move(in));
      has = true;
      continue;
    }
    if (requests::is_comment(*line)) {
      advance();
      continue;
    }
    // control_parts returns an optional that is dereferenced unchecked. It must hold a value for
    // every line that passed the control and comment tests above.
    auto parts = *requests::control_parts(*line);
    std::string name(parts.name);
    std::string_view rest = parts.rest;

    if (name == "if" || name == "ie") {
      // A condition is true just for the single characters "1" and "n"; any other text counts as
      // false. For ie the opposite is kept in else_pending_, so after ".ie n" the matching el is
      // skipped.
      auto [cond, body] = requests::split_condition(rest);
      bool one = cond.size() == 1;
      bool truth = one && (cond[0] == '1' || cond[0] == 'n');
      if (name == "ie") else_pending_ = !truth;
      // A true body is handed to reprocess_as and the loop starts over, which lets the body itself
      // be a request.
      if (truth) reprocess_as(body);
      else advance();
      continue;
    }
    if (name == "el") {
      if (else_pending_) {
        // Cleared before the body is processed, so one ie feeds at most one el.
        else_pending_ = false;
        reprocess_as(rest);
      } else {
        advance();
      }
      continue;
    }
    if (!is_recognised(name)) {
      if (macros_.find(name) != macros_.end()) {
        // rest is a view that does not own its characters, so it is copied before the line is left
        // behind. The branches below do the same.
        std::string r(rest);
        advance();
        call_macro(name, r);
      } else if (only_dots(name)) {
        advance();
      } else {
        // An unknown request is dropped with its arguments, but it still ends the paragraph,
        // unlike a user macro or a line of dots.
        flush();
        advance();
      }
      continue;
    }

    if (name == "SH" || name == "SS") {
      flush();
      // The heading stays unread, so each enclosing level meets it in turn and returns as well,
      // until a loop with neither flag set builds the Header. An RS without its RE therefore
      // cannot swallow the next section.
      if (stop_at_re || in_list) return blocks;
      std::string r(rest);
      advance();
      std::string text = r.empty() ? take_line().value_or(std::string()) : requests::join_args(r);
      ast::Inlines in = tokenize(text, Font::Roman, strings_);
      ast::Header h;
      h.level = name == "SH" ? 1 : 2;
      // The id has to be derived before the inlines are moved into the header.
      h.attr.mut().id = assign_id(in);
      h.content = std::move(in);
      blocks.push_back(std::move(h));
    } else if (name == "PP" || name == "LP" || name == "HP" || name == "P" || name == "TQ") {
      flush();
      // Left unread: parse_list stops at these requests too, and the loop that called it then
      // consumes them.
      if (in_list) return blocks;
      advance();
    } else if (name == "TP" || name == "IP") {
      flush();
      // The request starts the next item of the list whose body is being read, so it goes back to
      // the parse_list that is already running.
      if (in_list) return blocks;
      for (auto& b : parse_list()) blocks.push_back(std::move(b));
    } else if (name == "RS") {
      flush();
      advance();
      if (depth_ >= kNestLimit) {
        // Past the limit the contents join the current level. Counting the ignored RS lets the
        // matching RE be ignored too, instead of closing a level that is still open.
        ++excess_rs_;
        continue;
      }
      ++depth_;
      ast::Blocks inner = brenk_base::stack::grow([&] { return parse_blocks(true, false); });
      --depth_;
      // In a list item the inner blocks already belong to the item, so they get no BlockQuote of
      // their own.
      if (in_list) {
        for (auto& b : inner) blocks.push_back(std::move(b));
      } else {
        blocks.push_back(ast::BlockQuote{std::move(inner)});
      }
    } else if (name == "RE") {
      flush();
      advance();
      if (excess_rs_ > 0) {
        --excess_rs_;
        continue;
      }
      // RE was consumed above, so the caller goes on with the line after it.
      if (stop_at_re) return blocks;
    } else if (name == "nf" || name == "EX") {
      flush();
      advance();
      blocks.push_back(parse_verbatim());
    } else if (name == "fi" || name == "EE" || name == "UE" || name == "ME" || name == "sp") {
      // Met outside the construct they close, these requests do no more than end the paragraph.
      flush();
      advance();
    } else if (name == "TS") {
      flush();
      advance();
      parse_tbl(blocks);
    } else if (name == "br") {
      advance();
      // has need not be set, since the break itself keeps the paragraph from being empty.
      para.push_back(ast::LineBreak{});
    } else if (name == "B" || name == "I") {
      std::string r(rest);
      advance();
      std::string text = rest_or_next(r, true);
      append_text(para, inline_text::font_macro(name == "B" ? Font::Bold : Font::Italic, text, strings_));
      has = true;
    } else if (auto fonts = alternating_fonts(name)) {
      std::string r(rest);
      advance();
      // Not joined, because alternating has to split the raw arguments itself to give each one its
      // font.
      std::string text = rest_or_next(r, false);
      append_text(para, inline_text::alternating(text, *fonts, strings_));
      has = true;
    } else if (name == "SY") {
      std::string r(rest);
      advance();
      std::string text = rest_or_next(r, true);
      append_text(para, inline_text::font_macro(Font::Bold, text, strings_));
      has = true;
    } else if (name == "OP") {
      std::string r(rest);
      advance();
      append_text(para, inline_text::option_synopsis(r, strings_));
      has = true;
    } else if (name == "YS") {
      advance();
    } else if (name == "UR" || name == "MT") {
      auto args = requests::split_args(rest);
      // Must come before link_label_is_plain, which would otherwise judge this UR or MT line
      // itself and answer false.
      advance();
      std::string address = args.empty() ? std::string() : args[0];
      // The prefix goes into the target alone; the bare address may have to serve as the visible
      // label.
      std::string target = name == "MT" ? "mailto:" + address : address;
      if (link_label_is_plain()) {
        parse_link(target, address, para);
        has = true;
      } else {
        // Text before the link becomes its own paragraph first, which keeps the document order.
        // The address is not used on this path.
        flush();
        if (auto b = parse_aborted_link()) blocks.push_back(std::move(*b));
      }
    } else if (name == "TH") {
      std::string r(rest);
      advance();
      parse_title(r);
    } else if (name == "ds") {
      std::string r(rest);
      advance();
      define_string(r);
    } else if (name == "de" || name == "de1") {
      // There is no advance here, so define_macro has to move past the request line; otherwise the
      // loop would read it again.
      define_macro(rest);
    }
    continue;
  }
  flush();
  return blocks;
}

// Collects lines as plain text, joined by newlines, up to fi or EE, which are consumed. A section
// heading also ends the block but stays unread for parse_blocks. Font macros contribute their
// arguments without the font, and other requests are skipped.
ast::Block Parser::parse_verbatim() {
  std::string text;
  bool first = true;
  auto add = [&](const std::string& l) {
    // A flag and not a test for empty text, because the first line may itself be empty: "" and "x"
    // must give "\nx".
    if (!first) text.push_back('\n');
    first = false;
    text += l;
  };
  while (auto line = peek()) {
    if (!requests::is_control(*line)) {
      std::string l = inline_text::flatten(*line, strings_);
      advance();
      add(l);
      continue;
    }
    if (requests::is_comment(*line)) {
      advance();
      continue;
    }
    auto c = *requests::control_parts(*line);
    std::string_view n = c.name;
    if (n == "SH" || n == "SS") break;
    if (n == "fi" || n == "EE") {
      advance();
      break;
    }
    if (n == "I" || n == "B" || alternating_fonts(n)) {
      std::string l = inline_text::flatten(requests::join_args(c.rest), strings_);
      advance();
      add(l);
      continue;
    }
    advance();
  }
  ast::CodeBlock cb;
  cb.text = std::move(text);
  return cb;
}

// Gathers the lines up to TE for build_tbl. Requests other than TE, SH and SS are kept, as part of
// the table source. A heading ends the table unread, and nothing is pushed if build_tbl yields no
// block.
void Parser::parse_tbl(ast::Blocks& blocks) {
  std::vector<std::string> collected;
  while (auto line = peek()) {
    if (requests::is_comment(*line)) {
      advance();
      continue;
    }
    if (auto c = requests::control_parts(*line)) {
      if (c->name == "TE") {
        advance();
        break;
      }
      if (c->name == "SH" || c->name == "SS") break;
    }
    collected.emplace_back(*line);
    advance();
  }
  if (auto b = tbl::build_tbl(collected, fill_)) blocks.push_back(std::move(*b));
}

// Looks ahead without consuming anything. The first control line that is not a comment decides: UE
// or ME means the label is text alone, any other request or the end of the input means it is not.
// pending_ is searched before lines_, so its lines take precedence.
bool Parser::link_label_is_plain() const {
  auto verdict = [](std::string_view line) -> std::optional<bool> {
    if (!requests::is_control(line) || requests::is_comment(line)) return std::nullopt;
    auto c = requests::control_parts(line);
    return c->name == "UE" || c->name == "ME";
  };
  // Only the current line can carry an offset, and the request line was consumed already.
  for (const auto& l : pending_)
    if (auto v = verdict(l)) return *v;
  for (std::size_t k = position_; k < lines_.size(); ++k)
    if (auto v = verdict(lines_[k])) return *v;
  return false;
}

// Call it only after link_label_is_plain returned true: the first request met is taken as the end
// of the link without checking its name.
void Parser::parse_link(const std::string& target, const std::string& address, ast::Inlines& para) {
  std::string label;
  bool first = true;
  std::string trailing;
  while (auto line = peek()) {
    if (requests::is_comment(*line)) {
      advance();
      continue;
    }
    if (requests::is_control(*line)) {
      trailing = requests::join_args(requests::control_parts(*line)->rest);
      advance();
      break;
    }
    if (!first) label.push_back(' ');
    first = false;
    label.append(*line);
    advance();
  }
  // Without text of its own the link shows its address, as groff and mandoc print it.
  ast::Inlines shown = tokenize(label, Font::Roman, strings_);
  // all_of also holds for an empty list, so a missing label and a blank one both fall back to the
  // address.
  if (std::all_of(shown.begin(), shown.end(), [](const ast::Inline& i) { return i.is<ast::Space>(); }))
    shown = tokenize(address, Font::Roman, strings_);
  ast::Inlines link;
  link.push_back(ast::Link(ast::Attr{}, std::move(shown), ast::Target{target, ""}));
  append_text(para, std::move(link));
  // Appended without a Space, so that the argument of ".UE ." puts the full stop right behind the
  // link.
  append_all(para, tokenize(trailing, Font::Roman, strings_));
}

// Reads what should have been a link as an ordinary paragraph, with fonts and breaks, and returns
// nullopt if nothing is left after trimming.
std::optional<ast::Block> Parser::parse_aborted_link() {
  ast::Inlines para;
  while (auto line = peek()) {
    if (requests::is_comment(*line)) {
      advance();
      continue;
    }
    if (!requests::is_control(*line)) {
      ast::Inlines in = tokenize(*line, Font::Roman, strings_);
      advance();
      append_text(para, std::move(in));
      continue;
    }
    auto c = *requests::control_parts(*line);
    std::string name(c.name);
    std::string rest(c.rest);
    if (name == "B" || name == "I") {
      advance();
      std::string text = rest_or_next(rest, true);
      append_text(para, inline_text::font_macro(name == "B" ? Font::Bold : Font::Italic, text, strings_));
    } else if (name == "br") {
      advance();
      para.push_back(ast::LineBreak{});
    } else if (auto fonts = alternating_fonts(name)) {
      advance();
      std::string text = rest_or_next(rest, false);
      append_text(para, inline_text::alternating(text, *fonts, strings_));
    } else if (name == "UE" || name == "ME") {
      advance();
      break;
    } else {
      // Any other request stays unread and is handled by parse_blocks, which has already consumed
      // the UR or MT.
      break;
    }
  }
  ast::Inlines content = trimmed(std::move(para));
  if (content.empty()) return std::nullopt;
  return ast::Block(ast::Para{std::move(content)});
}

}  // namespace brenk_readers::man
