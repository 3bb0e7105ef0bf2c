#include "readers/rtf/parser.hpp"

#include <utility>

#include "readers/rtf/words.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rtf {
namespace ast = brenk_ast::ast;

Parser::Parser(std::string_view input, bool utf8) : lex_(input, utf8), fill_(input.size()) {
  states_.emplace_back();
  emitters_.push_back(std::make_unique<Emitter>(&fill_));
}

Token Parser::next() {
  if (has_peeked_) {
    has_peeked_ = false;
    return peeked_;
  }
  return lex_.next();
}

const Token& Parser::peek() {
  if (!has_peeked_) {
    peeked_ = lex_.next();
    has_peeked_ = true;
  }
  return peeked_;
}

void Parser::step_over_star() {
  const Token& t = peek();
  if (t.kind == TokenKind::ControlSymbol && t.ch == '*') next();
}

// Skips to the end of the current group (its GroupEnd consumed), counting nesting without recursion.
void Parser::skip_group() {
  std::size_t open = 1;
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End) return;
    if (t.kind == TokenKind::GroupStart) ++open;
    else if (t.kind == TokenKind::GroupEnd && --open == 0) return;
  }
}

GroupState& Parser::state_mut() {
  if (states_.empty()) states_.emplace_back();
  return states_.back();
}

CharStyle Parser::current_style() const { return states_.empty() ? CharStyle{} : states_.back().style; }

int Parser::current_codepage() const {
  if (!states_.empty() && states_.back().font) {
    auto it = font_charsets_.find(*states_.back().font);
    if (it != font_charsets_.end()) {
      if (it->second == 2) return 1252;  // symbol fonts keep the default reading
      if (int cp = codepage_for_charset(it->second)) return cp;
    }
  }
  return ansi_codepage_;
}

void Parser::push_char(char32_t c) {
  if (Emitter* e = top()) e->push_char(c, current_style());
}

void Parser::push_byte(std::uint8_t byte) {
  decoded_.clear();
  decoder_.push(current_codepage(), byte, decoded_);
  for (char32_t c : decoded_) push_char(c);
}

void Parser::process() {
  for (;;) {
    if (skip_ > 0) {
      const Token& p = peek();
      if (p.kind == TokenKind::End) return;
      if (p.kind == TokenKind::GroupEnd) {
        skip_ = 0;
      } else {
        Token t = next();
        if (t.kind == TokenKind::GroupStart) skip_group();
        --skip_;
        continue;
      }
    }
    Token t = next();
    if (t.kind != TokenKind::HexByte && !(t.kind == TokenKind::Text && t.raw_byte)) decoder_.reset();
    switch (t.kind) {
      case TokenKind::End:
      case TokenKind::GroupEnd:
        return;
      case TokenKind::Binary:
        break;
      case TokenKind::Text:
        if (t.raw_byte) push_byte(static_cast<std::uint8_t>(t.ch));
        else push_char(t.ch);
        break;
      case TokenKind::HexByte:
        push_byte(static_cast<std::uint8_t>(t.ch));
        break;
      case TokenKind::Space:
        if (Emitter* e = top(); e && !current_style().hidden) e->push_space(current_style());
        break;
      case TokenKind::ControlSymbol:
        switch (t.ch) {
          case '\\': case '{': case '}': push_char(t.ch); break;
          case '~': push_char(0xA0); break;
          case '-': push_char(0xAD); break;
          case '_': push_char(0x2011); break;
          default: break;
        }
        break;
      case TokenKind::ControlWord:
        control_word(t);
        break;
      case TokenKind::GroupStart:
        group();
        break;
    }
  }
}

void Parser::group() {
  if (++depth_ > kMaxGroupDepth) {
    skip_group();
    --depth_;
    return;
  }
  bool star = false;
  if (peek().kind == TokenKind::ControlSymbol && peek().ch == '*') {
    next();
    star = true;
  }
  Destination dest = peek().kind == TokenKind::ControlWord ? destination_kind(peek().data) : Destination::None;
  switch (dest) {
    case Destination::Info: next(); read_info(); break;
    case Destination::FontTable: next(); read_font_table(); break;
    case Destination::Stylesheet: next(); read_stylesheet(); break;
    case Destination::ListTable: next(); read_list_table(); break;
    case Destination::ListOverrideTable: next(); read_list_override_table(); break;
    case Destination::Field: next(); read_field(); break;
    case Destination::Pict: next(); read_picture(); break;
    case Destination::ShpPict: next(); process(); break;
    case Destination::ShpInst: next(); read_shape_instructions(); break;
    case Destination::BookmarkStart: next(); read_bookmark(true); break;
    case Destination::BookmarkEnd: next(); read_bookmark(false); break;
    case Destination::Footnote: next(); read_footnote(); break;
    case Destination::NestTableProps:
      // The properties of a nested row, ended by its \nestrow: read like running text.
      next();
      states_.push_back(states_.empty() ? GroupState{} : states_.back());
      process();
      states_.pop_back();
      break;
    case Destination::DrawingObject: next(); read_drawing_object(); break;
    case Destination::Skip: skip_group(); break;
    case Destination::None:
      if (star) {
        skip_group();
      } else {
        states_.push_back(states_.empty() ? GroupState{} : states_.back());
        process();
        states_.pop_back();
      }
      break;
  }
  --depth_;
}

CharStyle Parser::apply_style_format(const StyleFormat& f, CharStyle s) const {
  bool* flags[9] = {&s.bold, &s.italic, &s.underline, &s.strikeout, &s.superscript,
                    &s.subscript, &s.small_caps, &s.all_caps, &s.hidden};
  for (std::size_t i = 0; i < 9; ++i)
    if (f.flags[i]) *flags[i] = *f.flags[i];
  if (f.font) s.monospace = mono_fonts_.count(*f.font) > 0;
  return s;
}

void Parser::control_word(const Token& t) {
  char32_t special = 0;
  Word w = word_kind(t.data, &special);
  bool on = !(t.has_param && t.param == 0);
  std::int32_t param = t.has_param ? t.param : 0;
  Emitter* e = top();
  switch (w) {
    case Word::None: break;
    case Word::Bold: state_mut().style.bold = on; break;
    case Word::Italic: state_mut().style.italic = on; break;
    case Word::Underline: state_mut().style.underline = on; break;
    case Word::UnderlineOn: state_mut().style.underline = true; break;
    case Word::UnderlineOff: state_mut().style.underline = false; break;
    case Word::Strike: state_mut().style.strikeout = on; break;
    case Word::Super: state_mut().style.superscript = on; break;
    case Word::Sub: state_mut().style.subscript = on; break;
    case Word::NoSuperSub: state_mut().style.superscript = state_mut().style.subscript = false; break;
    case Word::SmallCaps: state_mut().style.small_caps = on; break;
    case Word::Caps: state_mut().style.all_caps = on; break;
    case Word::Hidden: state_mut().style.hidden = on; break;
    case Word::Plain: state_mut().style = CharStyle{}; break;
    case Word::Font: {
      GroupState& s = state_mut();
      s.style.monospace = mono_fonts_.count(param) > 0;
      s.font = param;
      break;
    }
    case Word::AnsiCpg:
      if (t.has_param && t.param > 0) ansi_codepage_ = t.param;
      break;
    case Word::Style: {
      if (auto it = styles_.find(param); it != styles_.end())
        state_mut().style = apply_style_format(it->second, current_style());
      if (auto it = outline_levels_.find(param); it != outline_levels_.end() && e) e->outline_level = it->second;
      break;
    }
    case Word::Pard: {
      auto it = styles_.find(0);
      state_mut().style = it != styles_.end() ? apply_style_format(it->second, CharStyle{}) : CharStyle{};
      if (e) {
        auto ol = outline_levels_.find(0);
        e->outline_level = ol != outline_levels_.end() ? std::optional<std::int32_t>(ol->second) : std::nullopt;
        e->in_table = false;
        e->table_depth = 1;
        e->in_list = false;
        e->list_override = 0;
        e->list_level = 0;
        e->list_levels.clear();
      }
      break;
    }
    case Word::Par: if (e) e->end_paragraph(); break;
    case Word::Line: if (e) e->push_break(current_style()); break;
    case Word::Tab: if (e && !current_style().hidden) e->push_space(current_style()); break;
    case Word::OutlineLevel: if (e) e->outline_level = param; break;
    case Word::Ls:
      if (e) {
        std::int32_t id = param;
        if (auto it = list_overrides_.find(param); it != list_overrides_.end()) id = it->second;
        auto lt = list_table_.find(id);
        if (t.has_param && lt != list_table_.end()) e->list_levels = lt->second;
        else e->list_levels.clear();
        e->in_list = true;
        e->list_override = param;
      }
      break;
    case Word::Ilvl: if (e) e->list_level = param; break;
    case Word::Intbl: if (e) e->in_table = true; break;
    case Word::Itap: if (e) e->table_depth = t.has_param ? t.param : 1; break;
    case Word::Trowd: if (e) e->row_definition(); break;
    case Word::Cellx: if (e) e->cell_definition(); break;
    // The words of nested tables end the cell and row of the paragraph's own table.
    case Word::Cell: if (e) e->end_cell(1); break;
    case Word::Row: if (e) e->end_row(1); break;
    case Word::NestCell: if (e) e->end_cell(std::max<std::size_t>(e->paragraph_table_level(), 1)); break;
    case Word::NestRow: if (e) e->end_row(std::max<std::size_t>(e->paragraph_table_level(), 1)); break;
    case Word::Uc: state_mut().uc = t.has_param ? std::max<std::int32_t>(t.param, 0) : 1; break;
    case Word::U: handle_unicode(t.has_param, t.param); break;
    case Word::Special: push_char(special); break;
  }
}

namespace {

// The character of a "u" word, given the pending high surrogate (updated); nothing when the
// unit is held back or dropped.
std::optional<char32_t> unicode_char(bool has_param, std::int32_t param, std::optional<char32_t>& pending) {
  char32_t unit = 0;
  if (has_param && param >= 0) unit = static_cast<char32_t>(param);
  else if (has_param && param >= -65535) unit = static_cast<char32_t>(param + 65536);
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    std::optional<char32_t> out;
    if (pending) out = 0x10000 + ((*pending - 0xD800) << 10) + (unit - 0xDC00);
    pending.reset();
    return out;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    pending = unit;
    return std::nullopt;
  }
  pending.reset();
  if (unit > 0x10FFFF) return std::nullopt;
  return unit;
}

}  // namespace

void Parser::handle_unicode(bool has_param, std::int32_t param) {
  if (auto c = unicode_char(has_param, param, pending_high_)) push_char(*c);
  skip_ = states_.empty() ? 1 : static_cast<std::uint64_t>(std::max<std::int32_t>(states_.back().uc, 0));
}

std::string Parser::collect_text() {
  std::string out;
  std::uint64_t skip = 0;
  std::int32_t uc = states_.empty() ? 1 : states_.back().uc;
  std::optional<char32_t> pending;
  std::size_t open = 1;
  std::u32string chars;
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End) break;
    if (t.kind == TokenKind::GroupEnd) {
      skip = 0;
      if (--open == 0) break;
      continue;
    }
    if (skip > 0) {
      if (t.kind == TokenKind::GroupStart) skip_group();
      --skip;
      continue;
    }
    if (t.kind != TokenKind::HexByte && !(t.kind == TokenKind::Text && t.raw_byte)) decoder_.reset();
    switch (t.kind) {
      case TokenKind::GroupStart: ++open; break;
      case TokenKind::Text:
        if (t.raw_byte) {
          chars.clear();
          decoder_.push(current_codepage(), static_cast<std::uint8_t>(t.ch), chars);
          for (char32_t c : chars) brenk_base::utf8::append(out, c);
        } else {
          brenk_base::utf8::append(out, t.ch);
        }
        break;
      case TokenKind::Space: out += ' '; break;
      case TokenKind::HexByte:
        chars.clear();
        decoder_.push(current_codepage(), static_cast<std::uint8_t>(t.ch), chars);
        for (char32_t c : chars) brenk_base::utf8::append(out, c);
        break;
      case TokenKind::ControlSymbol:
        switch (t.ch) {
          case '\\': case '{': case '}': brenk_base::utf8::append(out, t.ch); break;
          case '~': brenk_base::utf8::append(out, 0xA0); break;
          case '-': brenk_base::utf8::append(out, 0xAD); break;
          case '_': brenk_base::utf8::append(out, 0x2011); break;
          default: break;
        }
        break;
      case TokenKind::ControlWord:
        if (t.data == "u") {
          if (auto c = unicode_char(t.has_param, t.param, pending)) brenk_base::utf8::append(out, *c);
          skip = static_cast<std::uint64_t>(std::max<std::int32_t>(uc, 0));
        } else if (t.data == "uc") {
          uc = t.has_param ? std::max<std::int32_t>(t.param, 0) : 1;
        } else {
          char32_t special = 0;
          if (word_kind(t.data, &special) == Word::Special) brenk_base::utf8::append(out, special);
        }
        break;
      default: break;
    }
  }
  // U+0000 and the other C0 controls never reach the tree.
  std::string clean;
  clean.reserve(out.size());
  for (char c : out)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') clean += c;
  return clean;
}

brenk_core::DocumentWithMedia Parser::finish() {
  // Emitters above the body were closed by their destinations as the input ran out.
  ast::Document doc;
  doc.meta = std::move(meta_);
  doc.blocks = emitters_.front()->finish_blocks();
  return {std::move(doc), std::move(media_)};
}

}  // namespace brenk_readers::rtf
