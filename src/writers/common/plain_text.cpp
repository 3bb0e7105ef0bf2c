#include "writers/common/plain_text.hpp"

#include <type_traits>
#include <variant>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::common {

namespace ast = brenk_ast::ast;

namespace {

// Inlines a label may hold per byte of the text it is compared with (words, spaces and the
// emphasis, spans and links around them), and beyond that.
constexpr std::size_t kNodesPerByte = 4;
constexpr std::size_t kExtraNodes = 64;

// `nodes`: inlines the walk may still visit. A walk through wrappers holding no text would
// otherwise go to the bottom of a deep nest once for every level of it.
void walk(const ast::Inline* b, const ast::Inline* e, std::string& out, std::size_t limit, std::size_t& nodes) {
  for (; b != e && out.size() <= limit; ++b) {
    if (nodes == 0) {
      // Longer than the limit: read as a text that matches nothing the caller compares.
      out.resize(limit == std::string::npos ? out.size() : limit + 1, '\0');
      return;
    }
    --nodes;
    brenk_base::stack::grow([&] {
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Str>) {
              out += x.text;
            } else if constexpr (std::is_same_v<T, ast::Code> || std::is_same_v<T, ast::Math>) {
              out += x.text();
            } else if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak> ||
                                 std::is_same_v<T, ast::LineBreak>) {
              out.push_back(' ');
            } else if constexpr (std::is_same_v<T, ast::RawInline> || std::is_same_v<T, ast::Note>) {
            } else {
              walk(x.content.data(), x.content.data() + x.content.size(), out, limit, nodes);
            }
          },
          b->v);
    });
  }
}

}  // namespace

void plain_text_upto(const ast::Inline* b, const ast::Inline* e, std::string& out, std::size_t limit) {
  std::size_t nodes = limit == std::string::npos
                          ? std::string::npos
                          : brenk_base::saturating_add(brenk_base::saturating_mul(limit, kNodesPerByte), kExtraNodes);
  walk(b, e, out, limit, nodes);
}

std::string plain_text_upto(const ast::Inlines& inlines, std::size_t limit) {
  std::string out;
  plain_text_upto(inlines.data(), inlines.data() + inlines.size(), out, limit);
  return out;
}

}  // namespace brenk_writers::common
