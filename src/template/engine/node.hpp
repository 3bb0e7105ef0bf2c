// The parsed form of a template and its three operations: parse, render and slot.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/options.hpp"
#include "template/engine/value.hpp"

namespace brenk_template::node {

using brenk_core::Slot;

enum class Align : std::uint8_t { Left, Right, Center };

// A "left", "right" or "center" pipe.
struct BlockPipe {
  std::string left_border;
  std::string right_border;
  std::uint32_t width = 0;
  Align align = Align::Left;
  bool operator==(const BlockPipe&) const = default;
};

enum class PlainPipe : std::uint8_t {
  Uppercase, Lowercase, Length, Reverse, First, Last, Rest, AllButLast, Pairs, Alpha, Roman,
  Chomp, NoWrap
};

using Pipe = std::variant<PlainPipe, BlockPipe>;

// A variable expression: a dotted path (possibly empty) and the pipes applied in order.
struct Expr {
  std::vector<std::string> path;
  std::vector<Pipe> pipes;
  bool operator==(const Expr&) const = default;
};

struct Node;
using Nodes = std::vector<Node>;

struct TextNode { std::string text; };
struct VarNode { Expr expr; };
struct IfNode {
  std::vector<std::pair<Expr, Nodes>> branches;  // the `if` first, then each `elseif`
  Nodes otherwise;
};
struct ForNode {
  Expr expr;
  Nodes body;
  Nodes separator;
  std::optional<std::string> binding;  // the path's only segment, when it has one segment
};
struct PartialNode {
  std::string name;
  std::optional<Expr> expr;  // the value whose items the partial is applied to
  std::optional<std::string> separator;
};

struct Node {
  std::variant<TextNode, VarNode, IfNode, ForNode, PartialNode> v;
};

// Reads a partial template by name; nullopt when there is none.
using Loader = std::function<std::optional<std::string>(std::string_view name)>;

class Template {
 public:
  static Result<Template> parse(std::string_view text);

  Result<std::string> render(const Value& context, const Loader& loader) const;

  // Where the first plain use of the variable `name` stands, when that can be known without
  // rendering.
  std::optional<Slot> slot(std::string_view name) const;
  // The slot of every variable that has one, in one walk.
  std::map<std::string, Slot, std::less<>> slots() const;

  Nodes nodes;
};

}  // namespace brenk_template::node

namespace brenk_template {
using node::Template;
}  // namespace brenk_template
