// Destinations that put content into the text: fields, pictures, shapes, bookmarks, footnotes.
#include <span>

#include "core/media/media.hpp"
#include "readers/inline_text.hpp"
#include "readers/numeric.hpp"
#include "readers/rtf/parser.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rtf {
namespace ast = brenk_ast::ast;
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The text may have been cut at a backslash, so a lone opening quote is removed as well as a full
// pair: `"a` gives `a`. The second trim removes blanks that stood inside the quotes.
std::string strip_field_quotes(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  else if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  return std::string(trim(s));
}

// There are three outcomes: nullopt when the text holds no hyperlink, an empty string when it does
// but names no destination, otherwise the address or `#name`. The text before the first backslash
// is tried as the address, and the switches are searched only if that is empty. For ` \l "intro"`
// the address part is blank, the switch letters are `l`, and the result is `#intro`.
std::optional<std::string> parse_hyperlink(std::string_view text) {
  std::size_t at = text.find("HYPERLINK");
  if (at == std::string_view::npos) return std::nullopt;
  // 9 is the length of `HYPERLINK`.
  std::string_view rest = text.substr(at + 9);
  std::size_t slash = rest.find('\\');
  std::string url = strip_field_quotes(rest.substr(0, slash));
  if (!url.empty()) return url;
  while (slash != std::string_view::npos) {
    std::size_t i = slash + 1;
    std::size_t j = i;
    while (j < rest.size() && ((rest[j] >= 'a' && rest[j] <= 'z') || (rest[j] >= 'A' && rest[j] <= 'Z'))) ++j;
    // A switch's argument runs to the next backslash or to the end; switches other than `l` are
    // stepped over.
    std::size_t following = rest.find('\\', j);
    if (rest.substr(i, j - i) == "l") {
      std::string name = strip_field_quotes(rest.substr(j, following == std::string_view::npos ? std::string_view::npos : following - j));
      return name.empty() ? std::string() : "#" + name;
    }
    slash = following;
  }
  return std::string();
}

// The -1 for a character that is no hex digit lets read_picture pass over line breaks between the
// digits.
int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace

// The link is applied after the loop, so instruction and result may come in either order. If there
// are several results, the last one stands.
void Parser::read_field() {
  std::optional<std::string> target;
  ast::Inlines result;
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End || t.kind == TokenKind::GroupEnd) break;
    if (t.kind != TokenKind::GroupStart) continue;
    step_over_star();
    if (peek().kind != TokenKind::ControlWord) { skip_group(); continue; }
    Token word = next();
    if (word.data == "fldinst") {
      std::string text;
      // Starts at 1 because the brace that opened this group is already consumed. Text in nested
      // groups joins the same instruction.
      std::size_t open = 1;
      for (;;) {
        Token u = next();
        if (u.kind == TokenKind::End) break;
        if (u.kind == TokenKind::GroupStart) { ++open; continue; }
        if (u.kind == TokenKind::GroupEnd) { if (--open == 0) break; continue; }
        // A control word, control symbol or hex byte leaves just a backslash here, which
        // parse_hyperlink takes as the end of an address or the start of a switch.
        if (u.kind == TokenKind::Text && !u.raw_byte) brenk_base::utf8::append(text, u.ch);
        else if (u.kind == TokenKind::Space) text += ' ';
        else if (u.kind == TokenKind::ControlWord || u.kind == TokenKind::ControlSymbol || u.kind == TokenKind::HexByte) text += '\\';
      }
      if (auto found = parse_hyperlink(text)) target = std::move(found);
    } else if (word.data == "fldrslt") {
      // An emitter of its own lets the result be taken out as inlines and linked before it joins
      // the surrounding flow. The copied state makes it inherit the formatting in force, unlike
      // read_own_flow.
      emitters_.push_back(std::make_unique<Emitter>(&fill_));
      states_.push_back(states_.empty() ? GroupState{} : states_.back());
      process();
      states_.pop_back();
      result = emitters_.back()->finish_inlines();
      // finish_inlines leaves waiting frames in the emitter, so they are taken before it is popped
      // and handed to the enclosing paragraph.
      ast::Blocks floating = emitters_.back()->take_floating();
      emitters_.pop_back();
      if (Emitter* e = top()) e->push_floating(std::move(floating));
    } else {
      skip_group();
    }
  }
  if (target) result = linkify(ast::Target{*target, ""}, std::move(result));
  // These inlines already carry their wrappers, so they go in with a default style; the current
  // style would wrap them a second time.
  if (Emitter* e = top())
    for (auto& in : result) e->push_node(std::move(in), CharStyle{});
}

void Parser::read_picture() {
  std::string_view mime;
  std::optional<std::int32_t> width, height;
  std::vector<std::uint8_t> binary;
  std::vector<std::uint8_t> hex;  // decoded as the digits arrive
  int high = -1;
  std::string description;
  std::size_t open = 1;
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End) break;
    if (t.kind == TokenKind::GroupStart && open == 1) {
      step_over_star();
      if (peek().kind == TokenKind::ControlWord && peek().data == "picprop") {
        next();
        // This call consumes the closing brace of the group, so `open` is not raised. Other groups
        // fall through to the count below, and their contents are skipped while `open` is above 1.
        description = read_picture_description();
        continue;
      }
    }
    if (t.kind == TokenKind::GroupStart) { ++open; continue; }
    if (t.kind == TokenKind::GroupEnd) { if (--open == 0) break; continue; }
    if (open > 1) continue;
    if (t.kind == TokenKind::ControlWord) {
      // The first format word wins: once `mime` is set, later ones change nothing.
      if (mime.empty() && t.data == "pngblip") mime = "image/png";
      else if (mime.empty() && t.data == "jpegblip") mime = "image/jpeg";
      else if (mime.empty() && t.data == "emfblip") mime = "image/emf";
      else if (mime.empty() && t.data == "wmetafile") mime = "image/wmf";
      else if (t.data == "picwgoal") width = t.has_param ? std::optional<std::int32_t>(t.param) : std::nullopt;
      else if (t.data == "pichgoal") height = t.has_param ? std::optional<std::int32_t>(t.param) : std::nullopt;
    } else if (t.kind == TokenKind::Text) {
      int d = t.raw_byte ? -1 : hex_digit(t.ch);
      if (d < 0) continue;
      // Two digits make a byte: `8` then `9` gives 8 * 16 + 9 = 137. `high` is -1 while no first
      // digit waits, and an unpaired last digit adds no byte.
      if (high < 0) high = d;
      else { hex.push_back(static_cast<std::uint8_t>(high * 16 + d)); high = -1; }
    } else if (t.kind == TokenKind::Binary) {
      binary.insert(binary.end(), t.data.begin(), t.data.end());
    }
  }
  if (mime.empty()) return;
  std::vector<std::uint8_t>& bytes = binary.empty() ? hex : binary;
  if (bytes.empty()) return;
  // The name depends on the bytes, so it is computed before they are moved into the media store.
  std::string name = brenk_core::media::content_addressed_name(mime, std::span<const std::uint8_t>(bytes));
  ast::Attr attr;
  // The goal sizes are in twips, 1440 to the inch, so 2880 becomes 2 inches. Dividing by a
  // floating-point number keeps fractions of an inch.
  if (width) attr.attrs.emplace_back("width", numeric::general_decimal(*width / 1440.0) + "in");
  if (height) attr.attrs.emplace_back("height", numeric::general_decimal(*height / 1440.0) + "in");
  media_.insert(name, std::string(mime), std::move(bytes));
  // The bytes of a hidden picture are stored all the same; just its node is left out of the text.
  if (Emitter* e = top(); e && !current_style().hidden) {
    ast::Inlines desc = inline_text::words_to_inlines(description);
    if (desc.empty()) desc.push_back(ast::Str{"image"});
    e->push_node(ast::Image{std::move(attr), std::move(desc), ast::Target{std::move(name), ""}}, current_style());
  }
}

// The description (alternative text) among a picture's properties, read to the group's end.
std::string Parser::read_picture_description() {
  std::string description;
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End || t.kind == TokenKind::GroupEnd) return description;
    if (t.kind != TokenKind::GroupStart) continue;
    if (peek().kind != TokenKind::ControlWord || peek().data != "sp") {
      skip_group();
      continue;
    }
    next();
    std::string property;
    for (;;) {
      Token u = next();
      if (u.kind == TokenKind::End || u.kind == TokenKind::GroupEnd) break;
      if (u.kind != TokenKind::GroupStart) continue;
      // The name read from `sn` decides whether a following `sv` is read, so a value that comes
      // before its name is skipped.
      if (peek().kind == TokenKind::ControlWord && peek().data == "sn") {
        next();
        property = std::string(trim(collect_text()));
      } else if (peek().kind == TokenKind::ControlWord && peek().data == "sv" && property == "wzDescription") {
        next();
        description = std::string(trim(collect_text()));
      } else {
        skip_group();
      }
    }
  }
}

// Looks at the direct subgroups of the shape: a text group becomes a floating flow, and a property
// group is searched for a picture or shown text. Other groups are skipped whole.
void Parser::read_shape_instructions() {
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End || t.kind == TokenKind::GroupEnd) return;
    if (t.kind != TokenKind::GroupStart) continue;
    step_over_star();
    if (peek().kind != TokenKind::ControlWord) { skip_group(); continue; }
    Token word = next();
    if (word.data == "shptxt") {
      read_frame_text();
    } else if (word.data == "sp") {
      std::string property;
      for (;;) {
        Token u = next();
        if (u.kind == TokenKind::End || u.kind == TokenKind::GroupEnd) break;
        if (u.kind != TokenKind::GroupStart) continue;
        step_over_star();
        if (peek().kind == TokenKind::ControlWord && peek().data == "sn") {
          next();
          property = std::string(trim(collect_text()));
        } else if (peek().kind == TokenKind::ControlWord && peek().data == "sv" && property == "pib") {
          next();
          // No new emitter or state is pushed, so what the value holds lands in the flow around
          // the shape.
          process();
        } else if (peek().kind == TokenKind::ControlWord && peek().data == "sv" && property == "gtextUNICODE") {
          // The text a shape shows (LibreOffice writes a shape's text, Word its WordArt, here).
          next();
          push_frame_paragraph(collect_text());
        } else {
          skip_group();
        }
      }
    } else {
      skip_group();
    }
  }
}

// The rest of the group as a flow of its own, with formatting starting afresh.
ast::Blocks Parser::read_own_flow() {
  // Nested flows are given the same `fill_`, so their tables draw on one filler allowance together
  // with the surrounding text.
  emitters_.push_back(std::make_unique<Emitter>(&fill_));
  states_.emplace_back();
  process();
  states_.pop_back();
  // finish_blocks also ends a last paragraph that had no paragraph mark. It has to run before the
  // emitter is popped.
  ast::Blocks blocks = emitters_.back()->finish_blocks();
  emitters_.pop_back();
  return blocks;
}

// The group is read to its end even when the surrounding text is hidden and the blocks are then
// dropped, so reading resumes after it.
void Parser::read_frame_text() {
  ast::Blocks blocks = read_own_flow();
  if (Emitter* e = top(); e && !current_style().hidden) e->push_floating(std::move(blocks));
}

void Parser::push_frame_paragraph(std::string_view text) {
  ast::Inlines inlines = inline_text::words_to_inlines(text);
  if (inlines.empty()) return;
  ast::Blocks blocks;
  blocks.push_back(ast::Para{std::move(inlines)});
  if (Emitter* e = top(); e && !current_style().hidden) e->push_floating(std::move(blocks));
}

// A drawing object of the older format: the text of its text boxes.
void Parser::read_drawing_object() {
  std::size_t open = 1;
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End) return;
    if (t.kind == TokenKind::GroupEnd) {
      if (--open == 0) return;
      continue;
    }
    if (t.kind != TokenKind::GroupStart) continue;
    step_over_star();
    // read_frame_text consumes this group's closing brace, so it is not counted. Other groups are
    // entered rather than skipped, which finds text boxes at any depth.
    if (peek().kind == TokenKind::ControlWord && peek().data == "dptxbxtext") {
      next();
      read_frame_text();
    } else {
      ++open;
    }
  }
}

// The name is collected for an end too, which moves past its tokens, but an end closes the
// innermost open bookmark without comparing names.
void Parser::read_bookmark(bool start) {
  std::string name(trim(collect_text()));
  Emitter* e = top();
  if (!e) return;
  if (start) e->open_bookmark(std::move(name));
  else e->close_bookmark();
}

// The note's text starts with fresh formatting, while the note itself takes the style at the place
// where it is anchored.
void Parser::read_footnote() {
  ast::Blocks blocks = read_own_flow();
  if (Emitter* e = top(); e && !current_style().hidden) e->push_node(ast::Note{std::move(blocks)}, current_style());
}

}  // namespace brenk_readers::rtf
