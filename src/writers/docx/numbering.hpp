// The numbering registry of one DOCX render and the part word/numbering.xml.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/container/xml.hpp"

namespace brenk_writers::docx {

// The kind of an abstract numbering definition.
struct Shape {
  enum class Kind : std::uint8_t { Bullet, Task, Ordered };
  Kind kind = Kind::Bullet;
  bool ticked = false;  // Task
  brenk_ast::ast::ListNumberStyle style = brenk_ast::ast::ListNumberStyle::DefaultStyle;  // Ordered
  brenk_ast::ast::ListNumberDelimiter delim = brenk_ast::ast::ListNumberDelimiter::DefaultDelim;
  std::int64_t start = 1;
};

struct NumInstance {
  std::uint32_t abstract_id = 0;
  bool restart = false;
  std::int64_t start = 0;
};

inline constexpr std::uint32_t kContinuationAbstract = 990;
inline constexpr std::uint32_t kContinuationNum = 1000;
inline constexpr std::uint32_t kBulletAbstract = 991;
inline constexpr std::uint32_t kTaskAbstract = 992;         // not ticked
inline constexpr std::uint32_t kTickedTaskAbstract = 993;

struct ListPlan {
  std::vector<NumInstance> instances;                     // numId 1001 + index
  std::vector<std::pair<std::uint32_t, Shape>> abstracts;  // first registration order

  // Registers an ordered list and returns its numId.
  std::uint32_t ordered(const brenk_ast::ast::ListAttributes& attributes);
  // Adds the abstract unless present, then a new instance of it without restart; its numId.
  std::uint32_t instance_of(std::uint32_t abstract_id, const Shape& shape);
};

namespace numbering {
std::string numbering_xml(const ListPlan& plan);
brenk_core::container::xml::Element num(std::uint32_t num_id, std::uint32_t abstract_id, bool restart,
                                        std::int64_t start);
brenk_core::container::xml::Element indent(std::uint32_t level);
}  // namespace numbering

}  // namespace brenk_writers::docx
