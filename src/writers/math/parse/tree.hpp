// The math tree: one formula as a list of atoms, read by every math translator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace brenk_writers::math::parse {

struct Atom;
using Atoms = std::vector<Atom>;
using Cells = std::vector<Atoms>;
using Rows = std::vector<Cells>;

// The kind of a fence; kNoDelim stands for the empty delimiter ".".
enum class Delim : std::uint8_t {
  Paren = 0, Bracket, Brace, Vert, Parallel, DoubleVert, Angle, Floor, Ceil, UlCorner, UrCorner,
  None = 255,
};

enum class ColumnAlign : std::uint8_t { Left = 0, Center, Right };

enum class ArrayKind : std::uint8_t { Align = 0, Array, Cases, Substack, Gather, Eqnarray, Flalign };

enum class ScriptKind : std::uint8_t { Sub = 0, Sup };

struct Sibling {
  Atoms atoms;
  ScriptKind kind = ScriptKind::Sub;
  bool after_group = false;  // the script followed a spliced braced group
};

// Text of a text command: a run of text, an explicit space, or an embedded formula.
struct TextPiece {
  enum class Kind : std::uint8_t { Text, Space, Math };
  Kind kind = Kind::Text;
  std::string text;         // Text
  std::uint8_t space = 0;   // Space: 0 six-per-em, 2 no-break, 3 hair, other four-per-em
  Atoms math;               // Math
};

namespace body {
struct Command { std::string name; };
struct Char { char32_t ch = 0; };
struct ColonEquals {};
struct Number { std::string digits; };
struct EmptyBase {};
struct Prime { std::uint8_t count = 1; };
struct EmptyGroup {};
struct Group { Atoms atoms; };
struct Accent { std::string command; Atoms body; };
struct Styled { std::string command; Atoms body; };
struct Frac { Atoms num; Atoms den; bool text_style = false; };
struct Sqrt { Atoms radicand; std::optional<Atoms> index; };
struct Text { std::string command; std::vector<TextPiece> pieces; };
struct Binom { Atoms top; Atoms bottom; std::uint8_t fence = 0; };
struct Matrix { Rows rows; std::uint8_t kind = 0; };
struct Delimited { Atoms body; Delim open = Delim::None; Delim close = Delim::None; };
struct Middle { bool left_form = true; Delim delim = Delim::None; };
struct Mod { std::optional<Atoms> arg; std::uint8_t kind = 0; };
struct Not { std::string target; };
struct NotGroup { Atoms atoms; };
struct BigDelim { std::unique_ptr<Atom> delim; std::uint16_t size = 120; };
struct Brace { Atoms body; bool under = false; };
struct Stack { Atoms script; Atoms base; bool under = false; };
struct Array { std::vector<ColumnAlign> columns; Rows rows; ArrayKind kind = ArrayKind::Align; };
struct ExtensibleArrow { Atoms over; std::optional<Atoms> under; const char* arrow = "arrow.r"; };
struct Label { std::string text; };
}  // namespace body

// The nucleus of an atom; the alternatives keep the order of their indexes.
using Body = std::variant<body::Command, body::Char, body::ColonEquals, body::Number,
                          body::EmptyBase, body::Prime, body::EmptyGroup, body::Group,
                          body::Accent, body::Styled, body::Frac, body::Sqrt, body::Text,
                          body::Binom, body::Matrix, body::Delimited, body::Middle, body::Mod,
                          body::Not, body::NotGroup, body::BigDelim, body::Brace, body::Stack,
                          body::Array, body::ExtensibleArrow, body::Label>;

// An optional script list kept out of line: most atoms have no scripts, and a pointer keeps
// every atom small.
class ScriptSlot {
 public:
  ScriptSlot() = default;
  ScriptSlot(std::nullopt_t) {}  // NOLINT
  ScriptSlot(Atoms atoms) : p_(std::make_unique<Atoms>(std::move(atoms))) {}  // NOLINT
  ScriptSlot(ScriptSlot&&) noexcept = default;
  ScriptSlot& operator=(ScriptSlot&&) noexcept = default;
  ScriptSlot& operator=(Atoms atoms) {
    p_ = std::make_unique<Atoms>(std::move(atoms));
    return *this;
  }
  ScriptSlot& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }

  explicit operator bool() const { return p_ != nullptr; }
  bool has_value() const { return p_ != nullptr; }
  Atoms& operator*() { return *p_; }
  const Atoms& operator*() const { return *p_; }
  Atoms* operator->() { return p_.get(); }
  const Atoms* operator->() const { return p_.get(); }
  Atoms& emplace() {
    p_ = std::make_unique<Atoms>();
    return *p_;
  }
  void reset() { p_.reset(); }

 private:
  std::unique_ptr<Atoms> p_;
};

// A view of one script of an atom, in layering order.
struct RunScript {
  std::span<const Atom> atoms;
  ScriptKind kind = ScriptKind::Sub;
};

struct ScriptRun {
  std::vector<RunScript> scripts;
  bool alternate = false;
};

struct Atom {
  std::vector<Sibling> siblings;  // scripts that did not fit into sub and sup
  ScriptSlot sub;
  ScriptSlot sup;
  Body body;
  std::optional<bool> limits;  // true after \limits, false after \nolimits

  Atom() = default;
  explicit Atom(Body b) : body(std::move(b)) {}

  template <class T> bool is() const { return std::holds_alternative<T>(body); }
  template <class T> const T* get_if() const { return std::get_if<T>(&body); }
  template <class T> T* get_if() { return std::get_if<T>(&body); }
  // No sub, sup or siblings.
  bool unscripted() const { return !sub && !sup && siblings.empty(); }
  ScriptSlot& slot(ScriptKind k) { return k == ScriptKind::Sub ? sub : sup; }
  const ScriptSlot& slot(ScriptKind k) const { return k == ScriptKind::Sub ? sub : sup; }

  // The scripts as layers, for translators that stack scripts.
  std::vector<ScriptRun> script_runs() const;
};

}  // namespace brenk_writers::math::parse
