// The RTF parser: walks the tokens once, keeping group states and emitters.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/media/media_bag.hpp"
#include "core/reader.hpp"
#include "readers/rtf/codepage.hpp"
#include "readers/rtf/emitter.hpp"
#include "readers/rtf/lexer.hpp"

namespace brenk_readers::rtf {

inline constexpr int kMaxGroupDepth = 512;

struct GroupState {
  std::int32_t uc = 1;
  CharStyle style;
  std::optional<std::int32_t> font;
};

// Character formatting recorded for one stylesheet entry: nine flags, each unset, off or on.
struct StyleFormat {
  std::optional<std::int32_t> font;
  std::array<std::optional<bool>, 9> flags{};  // bold italic underline strikeout super sub scaps caps hidden
  void apply_control(std::string_view word, bool has_param, std::int32_t param);
};

class Parser {
 public:
  Parser(std::string_view input, bool utf8);
  void process();
  brenk_core::DocumentWithMedia finish();

 private:
  Token next();
  const Token& peek();
  void step_over_star();
  void skip_group();
  void group();
  void control_word(const Token& t);
  void handle_unicode(bool has_param, std::int32_t param);
  void push_byte(std::uint8_t byte);
  void push_char(char32_t c);
  int current_codepage() const;
  GroupState& state_mut();
  CharStyle current_style() const;
  Emitter* top() { return emitters_.empty() ? nullptr : emitters_.back().get(); }
  CharStyle apply_style_format(const StyleFormat& f, CharStyle style) const;
  std::string collect_text();

  void read_info();
  void read_font_table();
  void read_stylesheet();
  void read_list_table();
  void read_list_override_table();
  void read_field();
  void read_picture();
  std::string read_picture_description();
  void read_shape_instructions();
  void read_drawing_object();
  // The blocks of a text frame, shape or drawing object: the rest of the group read as a flow of
  // its own, handed to the current flow to follow the paragraph it is anchored in.
  void read_frame_text();
  void push_frame_paragraph(std::string_view text);
  void read_bookmark(bool start);
  void read_footnote();
  brenk_ast::ast::Blocks read_own_flow();

  Lexer lex_;
  Token peeked_;
  bool has_peeked_ = false;
  std::optional<char32_t> pending_high_;
  std::vector<GroupState> states_;
  std::vector<std::unique_ptr<Emitter>> emitters_;
  brenk_ast::ast::MetaMap meta_;
  brenk_core::MediaBag media_;
  std::uint64_t skip_ = 0;
  int depth_ = 0;
  std::map<std::int32_t, std::vector<LevelDef>> list_table_;
  std::map<std::int32_t, std::int32_t> list_overrides_;
  std::map<std::int32_t, std::int32_t> outline_levels_;
  std::map<std::int32_t, StyleFormat> styles_;
  std::set<std::int32_t> mono_fonts_;
  std::map<std::int32_t, std::int32_t> font_charsets_;
  int ansi_codepage_ = 1252;
  ByteDecoder decoder_;
  std::u32string decoded_;
  table_fill::FillAllowance fill_;
};

}  // namespace brenk_readers::rtf
