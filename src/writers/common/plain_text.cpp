#include "writers/common/plain_text.hpp"

#include <type_traits>
#include <variant>

#include "core/stack/segment.hpp"

namespace brenk_writers::common {

namespace ast = brenk_ast::ast;

void plain_text_upto(const ast::Inline* b, const ast::Inline* e, std::string& out, std::size_t limit) {
  for (; b != e && out.size() <= limit; ++b) {
    brenk_core::stack::grow([&] {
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
              plain_text_upto(x.content.data(), x.content.data() + x.content.size(), out, limit);
            }
          },
          b->v);
    });
  }
}

std::string plain_text_upto(const ast::Inlines& inlines, std::size_t limit) {
  std::string out;
  plain_text_upto(inlines.data(), inlines.data() + inlines.size(), out, limit);
  return out;
}

}  // namespace brenk_writers::common
