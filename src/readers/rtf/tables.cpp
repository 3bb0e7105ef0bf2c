// The document tables: information group, font table, stylesheet and list tables.
#include <algorithm>
#include <array>

#include "readers/inline_text.hpp"
#include "readers/rtf/parser.hpp"

namespace brenk_readers::rtf {
namespace ast = brenk_ast::ast;

void StyleFormat::apply_control(std::string_view w, bool has_param, std::int32_t param) {
  std::optional<bool> on = !(has_param && param == 0);
  auto set = [&](std::size_t i, bool v) { flags[i] = v; };
  if (w == "b") set(0, *on);
  else if (w == "i") set(1, *on);
  else if (w == "v") set(8, *on);
  else if (w == "f") font = has_param ? std::optional<std::int32_t>(param) : std::nullopt;
  else if (w == "ul") set(2, *on);
  else if (w == "uld" || w == "ulw" || w == "uldb" || w == "ulth" || w == "ulthd" || w == "uldash" ||
           w == "ulwave" || w == "uldashd" || w == "ulhwave" || w == "uldashdd")
    set(2, true);
  else if (w == "ulnone") set(2, false);
  else if (w == "strike" || w == "striked") set(3, *on);
  else if (w == "super" || w == "superscript") set(4, *on);
  else if (w == "sub" || w == "subscript") set(5, *on);
  else if (w == "nosupersub") { set(4, false); set(5, false); }
  else if (w == "scaps") set(6, *on);
  else if (w == "caps") set(7, *on);
  else if (w == "plain") for (auto& f : flags) f = false;
}

void Parser::read_info() {
  static constexpr std::array<std::string_view, 10> kKeys = {
      "author", "category", "comment", "company", "doccomm", "keywords", "manager", "operator", "subject", "title"};
  static_assert(std::is_sorted(kKeys.begin(), kKeys.end()));
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End || t.kind == TokenKind::GroupEnd) return;
    if (t.kind != TokenKind::GroupStart) continue;
    step_over_star();
    std::string_view name;
    if (peek().kind == TokenKind::ControlWord) name = next().data;
    std::string text = collect_text();
    if (!std::binary_search(kKeys.begin(), kKeys.end(), name)) continue;
    ast::Inlines inlines = inline_text::words_to_inlines(text);
    if (!inlines.empty()) meta_[std::string(name)] = std::move(inlines);
  }
}

void Parser::read_font_table() {
  std::size_t open = 1;
  std::optional<std::int32_t> font;
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End) return;
    if (t.kind == TokenKind::GroupStart) { ++open; continue; }
    if (t.kind == TokenKind::GroupEnd) {
      if (--open == 0) return;
      font.reset();
      continue;
    }
    if (t.kind == TokenKind::Text && t.ch == ';') font.reset();
    if (t.kind != TokenKind::ControlWord) continue;
    if (t.data == "f") font = t.has_param ? std::optional<std::int32_t>(t.param) : std::nullopt;
    else if (t.data == "fmodern" && font) mono_fonts_.insert(*font);
    else if (t.data == "fcharset" && font && t.has_param) font_charsets_[*font] = t.param;
  }
}

void Parser::read_stylesheet() {
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End || t.kind == TokenKind::GroupEnd) return;
    if (t.kind != TokenKind::GroupStart) continue;
    step_over_star();
    StyleFormat format;
    std::optional<std::int32_t> number, outline;
    for (;;) {
      Token u = next();
      if (u.kind == TokenKind::End || u.kind == TokenKind::GroupEnd) break;
      if (u.kind == TokenKind::GroupStart) { skip_group(); continue; }
      if (u.kind != TokenKind::ControlWord) continue;
      std::int32_t p = u.has_param ? u.param : 0;
      if (u.data == "s" && !number) number = p;
      else if (u.data == "outlinelevel") outline = p;
      else format.apply_control(u.data, u.has_param, u.param);
    }
    if (!number) continue;
    if (outline) outline_levels_[*number] = *outline;
    styles_[*number] = format;
  }
}

namespace {

std::optional<ast::ListNumberStyle> number_style(std::optional<std::int32_t> nfc) {
  if (!nfc) return std::nullopt;
  switch (*nfc) {
    case 0: return ast::ListNumberStyle::Decimal;
    case 1: return ast::ListNumberStyle::UpperRoman;
    case 2: return ast::ListNumberStyle::LowerRoman;
    case 3: return ast::ListNumberStyle::UpperAlpha;
    case 4: return ast::ListNumberStyle::LowerAlpha;
    case 23: case 255: return std::nullopt;
    default: return ast::ListNumberStyle::DefaultStyle;
  }
}

}  // namespace

void Parser::read_list_table() {
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End || t.kind == TokenKind::GroupEnd) return;
    if (t.kind != TokenKind::GroupStart) continue;
    step_over_star();
    if (!(peek().kind == TokenKind::ControlWord && peek().data == "list")) { skip_group(); continue; }
    next();
    std::optional<std::int32_t> id;
    std::vector<LevelDef> levels;
    for (;;) {
      Token u = next();
      if (u.kind == TokenKind::End || u.kind == TokenKind::GroupEnd) break;
      if (u.kind == TokenKind::ControlWord && u.data == "listid") {
        id = u.has_param ? std::optional<std::int32_t>(u.param) : std::nullopt;
        continue;
      }
      if (u.kind != TokenKind::GroupStart) continue;
      step_over_star();
      if (!(peek().kind == TokenKind::ControlWord && peek().data == "listlevel")) { skip_group(); continue; }
      next();
      LevelDef level;
      std::optional<std::int32_t> nfc;
      for (;;) {
        Token v = next();
        if (v.kind == TokenKind::End || v.kind == TokenKind::GroupEnd) break;
        if (v.kind == TokenKind::GroupStart) { skip_group(); continue; }
        if (v.kind != TokenKind::ControlWord) continue;
        if (v.data == "levelnfc") nfc = v.has_param ? std::optional<std::int32_t>(v.param) : std::nullopt;
        else if (v.data == "levelnfcn" && !nfc) nfc = v.has_param ? std::optional<std::int32_t>(v.param) : std::nullopt;
        else if (v.data == "levelstartat" && v.has_param) level.start = v.param;
      }
      level.style = number_style(nfc);
      levels.push_back(level);
    }
    if (id) list_table_[*id] = std::move(levels);
  }
}

void Parser::read_list_override_table() {
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::End || t.kind == TokenKind::GroupEnd) return;
    if (t.kind != TokenKind::GroupStart) continue;
    step_over_star();
    if (!(peek().kind == TokenKind::ControlWord && peek().data == "listoverride")) { skip_group(); continue; }
    next();
    std::optional<std::int32_t> id, ls;
    for (;;) {
      Token u = next();
      if (u.kind == TokenKind::End || u.kind == TokenKind::GroupEnd) break;
      if (u.kind == TokenKind::GroupStart) { skip_group(); continue; }
      if (u.kind != TokenKind::ControlWord) continue;
      if (u.data == "listid") id = u.has_param ? std::optional<std::int32_t>(u.param) : std::nullopt;
      else if (u.data == "ls") ls = u.has_param ? std::optional<std::int32_t>(u.param) : std::nullopt;
    }
    if (id && ls) list_overrides_[*ls] = *id;
  }
}

}  // namespace brenk_readers::rtf
