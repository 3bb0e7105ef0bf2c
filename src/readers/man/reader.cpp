// The reader's spine: setup, the line source, strings, macros, conditionals and the title.
#include "readers/man/man.hpp"

#include <algorithm>
#include <set>

#include "readers/man/parser.hpp"
#include "readers/man/requests.hpp"

namespace brenk_readers::man {

using brenk_core::extensions::Extension;

namespace {

// These four names can be used before the page defines anything. A page may replace any of them,
// since define_string() assigns into the same table.
inline_text::Strings predefined_strings() {
  return {{"R", "\xC2\xAE"}, {"Tm", "\xE2\x84\xA2"}, {"lq", "\xE2\x80\x9C"}, {"rq", "\xE2\x80\x9D"}};
}

// U+0000 becomes U+FFFD, as in the other readers.
std::string replace_nul(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\0') out += "\xEF\xBF\xBD";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

Parser::Parser(std::vector<std::string> lines, std::size_t input_size)
    : lines_(std::move(lines)), fill_(input_size) {
  strings_.table = predefined_strings();
  // The allowance for strings grows with the page: 4194304 bytes up to an input of 262144 bytes,
  // and 16 times the input above that.
  strings_.bytes_left = std::max<std::size_t>(kMacroBytes, 16 * input_size);
}

// Lines in pending_ come before the rest of the page, so an expanded macro is read where it was
// called. The view points into the stored line and is only good until advance().
std::optional<std::string_view> Parser::peek() const {
  if (!pending_.empty()) return std::string_view(pending_.front()).substr(offset_);
  if (position_ < lines_.size()) return std::string_view(lines_[position_]).substr(offset_);
  return std::nullopt;
}

std::optional<std::string> Parser::take_line() {
  auto line = peek();
  if (!line) return std::nullopt;
  // The copy has to come before advance(), which may destroy the string that the view points into.
  std::string out(*line);
  advance();
  return out;
}

void Parser::advance() {
  if (!pending_.empty()) pending_.pop_front();
  else if (position_ < lines_.size()) ++position_;
  // The offset belongs to the line just left. Kept, it would cut the start of the next line, or
  // make substr() throw when that line is shorter.
  offset_ = 0;
}

// `text` lies inside the current line: the line is read again from there, without a copy.
void Parser::reprocess_as(std::string_view text) {
  std::size_t skip = 0;
  while (skip < text.size() && requests::is_blank(text[skip])) ++skip;
  // With nothing but blanks left the whole line is consumed, so that no empty line shows up in its
  // place.
  if (skip == text.size()) {
    advance();
    return;
  }
  std::string_view line = !pending_.empty() ? std::string_view(pending_.front())
                                            : std::string_view(lines_[position_]);
  // The offset is a difference of pointers, so `text` must be a view into the stored line; a view
  // into a copy would give a meaningless number.
  offset_ = static_cast<std::size_t>(text.data() + skip - line.data());
}

void Parser::define_string(std::string_view rest) {
  if (rest.empty() || requests::is_blank(rest[0])) return;
  std::size_t i = 0;
  while (i < rest.size() && !requests::is_blank(rest[i])) ++i;
  std::string name(rest.substr(0, i));
  // Just one blank is dropped after the name, so further blanks start the value: "X", two blanks
  // and "y" define X as " y". Blanks at the end go only after the comment is cut, which also
  // removes those in front of the comment.
  std::string_view value = i < rest.size() ? rest.substr(i + 1) : std::string_view();
  std::size_t comment = value.find("\\\"");
  if (comment != std::string_view::npos) value = value.substr(0, comment);
  while (!value.empty() && requests::is_blank(value.back())) value.remove_suffix(1);
  strings_.table[std::move(name)] = std::string(value);
}

void Parser::define_macro(std::string_view rest_view) {
  // A comment after the name is not an argument: taken as one, it would become the end
  // marker, and the definition would swallow the rest of the page.
  std::string rest(requests::strip_comment(rest_view));
  advance();
  auto args = requests::split_args(rest);
  // Without a second argument the end marker is ".", the name control_parts() finds in the line
  // "..". If the marker does not come, the body runs to the end of the input.
  std::string end = args.size() >= 2 ? args[1] : std::string(".");
  std::vector<std::string> body;
  while (auto line = peek()) {
    if (auto c = requests::control_parts(*line); c && !requests::is_comment(*line) && c->name == end) {
      advance();
      break;
    }
    body.push_back(requests::reduce_copy_mode(*line));
    advance();
  }
  // A definition without a name still consumes its body, which would otherwise be read as page
  // text.
  if (!args.empty()) macros_[args[0]] = std::move(body);
}

// Pays for one expanded line before it is built. An empty line costs one byte, so both budgets
// shrink with each success, and once either is zero every later call is refused.
bool Parser::charge(std::size_t bytes) {
  if (expansions_left_ == 0 || bytes_left_ == 0) return false;
  bytes = std::max<std::size_t>(bytes, 1);
  if (bytes > bytes_left_) {
    // Past the budget the line is not built at all.
    bytes_left_ = 0;
    return false;
  }
  --expansions_left_;
  bytes_left_ -= static_cast<std::uint32_t>(bytes);
  return true;
}

// Expands a macro call with an explicit stack of frames: nested calls of distinct macros are
// as deep as there are macros, which input decides.
void Parser::call_macro(const std::string& name, std::string_view rest) {
  // The pointers refer to entries of macros_, which does not change while the frames exist: a
  // definition inside a body is only emitted as lines here and takes effect when those are read.
  struct Frame {
    const std::string* name;
    const std::vector<std::string>* body;
    std::size_t next;
    std::vector<std::string> args;
  };
  std::vector<std::string> out;
  std::set<std::string_view> active;
  std::vector<Frame> stack;
  auto enter = [&](std::string_view macro, std::vector<std::string> args) {
    // A macro that is already open is not entered again, so one that calls itself directly adds
    // nothing at that point instead of looping.
    if (expansions_left_ == 0 || bytes_left_ == 0 || active.count(macro)) return;
    auto it = macros_.find(macro);
    if (it == macros_.end()) return;
    active.insert(it->first);
    stack.push_back(Frame{&it->first, &it->second, 0, std::move(args)});
  };
  enter(name, requests::split_args(rest));
  while (!stack.empty()) {
    Frame& f = stack.back();
    // An exhausted budget closes the frames through the same branch as a finished body, so the
    // lines made so far are still delivered.
    if (f.next >= f.body->size() || expansions_left_ == 0 || bytes_left_ == 0) {
      active.erase(*f.name);
      stack.pop_back();
      continue;
    }
    const std::string& line = (*f.body)[f.next++];
    if (requests::is_comment(line)) {
      if (charge(line.size())) out.push_back(line);
      continue;
    }
    auto c = requests::control_parts(line);
    if (c && macros_.find(c->name) != macros_.end()) {
      if (!charge(requests::substituted_size(c->rest, f.args))) continue;
      std::string sub = requests::substitute_macro_args(c->rest, f.args);
      enter(c->name, requests::split_args(sub));  // may move the frames: f is not used after
      continue;
    }
    if (!charge(requests::substituted_size(line, f.args))) continue;
    out.push_back(requests::substitute_macro_args(line, f.args));
  }
  // Pushing in reverse leaves the first line at the front, ahead of lines still pending from an
  // outer expansion. The call line must be consumed by then, because offset_ applies to whatever
  // line is in front.
  for (auto it = out.rbegin(); it != out.rend(); ++it) pending_.push_front(std::move(*it));
}

void Parser::parse_title(std::string_view rest) {
  static constexpr const char* kKeys[] = {"title", "section", "date", "footer", "header"};
  auto args = requests::split_args(rest);
  for (std::size_t k = 0; k < args.size() && k < 5; ++k) {
    // An empty argument holds its position without setting a key: with NAME, 1, "" and X, "date"
    // is left alone and "footer" becomes X. Arguments after the fifth are ignored.
    if (args[k].empty()) continue;
    meta[kKeys[k]] = ast::MetaValue(inline_text::tokenize(args[k], Font::Roman, strings_));
  }
}

ast::Document ManReader::read(std::string_view text, const brenk_core::ReaderOptions& options) const {
  std::vector<std::string> lines;
  // Only a text that contains a NUL is copied as a whole. The temporary may go away after the call
  // because the lines own their characters.
  if (text.find('\0') != std::string_view::npos) lines = requests::logical_lines(replace_nul(text));
  else lines = requests::logical_lines(text);
  Parser parser(std::move(lines), text.size());
  if (options.extensions.has(Extension::gfm_auto_identifiers)) parser.id_style = IdStyle::Gfm;
  else if (options.extensions.has(Extension::auto_identifiers)) parser.id_style = IdStyle::Plain;
  else parser.id_style = IdStyle::Off;
  parser.ascii_ids = options.extensions.has(Extension::ascii_identifiers);
  ast::Document doc;
  // Parsing has to come before the metadata is moved out, since title requests fill parser.meta on
  // the way.
  doc.blocks = parser.parse_blocks(false, false);
  doc.meta = std::move(parser.meta);
  return doc;
}

}  // namespace brenk_readers::man
