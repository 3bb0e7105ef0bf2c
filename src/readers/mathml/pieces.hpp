// The records of the MathML converter and the operations on them that do not look at elements:
// pieces and their joining, faces, characters and text escaping, token pieces, spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/mathml/symbols.hpp"

namespace brenk_readers::mathml {

struct Faces {
  std::uint8_t bits = 0;
  static Faces bit(std::string_view command);
  bool has(Faces f) const { return f.bits != 0 && (bits & f.bits) == f.bits; }
  Faces with(Faces f) const { return Faces{static_cast<std::uint8_t>(bits | f.bits)}; }
};

struct MathContext {
  std::optional<std::string> variant;
  std::string face = "normal";
  Faces faces;
  bool in_script = false;
};

struct Piece {
  std::string text;
  std::optional<std::string> bare;
  bool braced = false;
  bool simple = false;
  bool spaced = false;
  bool compound = false;
  bool large = false;
  bool needs_nucleus = false;
  std::uint8_t kind = 0;
};

// The end of a growing text: enough to answer the control-word tests in constant time.
struct Tail {
  std::size_t bs_run = 0;         // backslashes at the very end
  std::size_t letters = 0;        // ASCII letters at the very end
  bool bs_before_letters = false; // odd backslashes directly before that run of letters
  bool bs_before_last = false;    // odd backslashes directly before the last character
  void feed(std::string_view text);
  bool control_word() const { return letters > 0 && bs_before_letters; }
};

struct Tokens {
  std::string out;
  std::uint8_t last_kind = 0;
  Tail tail;
  void push(std::string_view text, std::uint8_t kind);
  void ensure_space();
};

struct Fence {
  char32_t ch = 0;
  std::string tex;
  SymbolClass cls = SymbolClass::Ordinary;
};

void flatten(const std::vector<Piece>& pieces, Tokens& tokens);
void flatten_one(const Piece& piece, Tokens& tokens);
std::string trim_row(std::string_view text);
std::string brace_base(const Piece& piece);
Piece render_group(const std::optional<Fence>& opener, const std::vector<Piece>& pieces,
                   const std::optional<Fence>& closer);

std::pair<std::string, std::string> selected_face(std::string_view variant);
std::optional<char32_t> within_face(std::string_view tex, Faces faces);
std::string in_text_face(const std::optional<std::string>& face, std::string text);

std::string_view trim_token(std::string_view text);
std::string_view trim_unicode(std::string_view text);
char32_t single_char(std::string_view text);  // 0 unless exactly one character
std::pair<std::string, SymbolClass> character_tex(char32_t c, Faces faces);
std::string map_characters(std::string_view text, Faces faces);
std::string escape_text(std::string_view text, Faces faces);

Piece render_identifier(std::string_view raw, const std::optional<std::string>& command, Faces faces);
Piece render_number(std::string_view raw, Faces faces);
Piece render_operator(std::string_view raw, Faces faces);
Piece render_text(std::string_view raw, const std::optional<std::string>& face, Faces faces);

std::optional<std::string> enclose_command(std::string_view notation);
std::optional<long long> space_mu(std::string_view width);
std::string space_command(long long mu);
std::string join_cells(const std::vector<std::string>& cells);

}  // namespace brenk_readers::mathml
