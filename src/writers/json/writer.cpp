// The `json` writer: the document tree's own JSON form.
#include "writers/json/json.hpp"

#include "ast/codec/ser.hpp"
#include "ast/own_ranges.hpp"
#include "ast/tree_memory.hpp"

namespace brenk_writers::json {

namespace {
// Room reserved from the tree's size only up to this much; past it the text grows as it is written.
constexpr std::size_t kMostTreeRoom = std::size_t{256} << 20;
}  // namespace

std::string JsonWriter::render_document(const brenk_ast::ast::Document& doc,
                                        const brenk_core::WriterOptions& options) const {
  // The JSON of a document read from lightweight markup runs about four times the input. That of
  // a package runs ten to twenty times its compressed bytes: there the tree built for the
  // conversion, which has been larger than its JSON for every kind of document measured, gives
  // the room, so that the text is not copied to a larger buffer two or three times on the way.
  // Room never written costs address space, not memory.
  std::size_t room = options.output_room(9);
  const std::size_t tree = brenk_ast::ast::tree_memory::bytes_in_use();
  if (tree > room && tree <= kMostTreeRoom) room = tree;
  std::string out;
  out.reserve(room);
  brenk_ast::ast::own_ranges::advise_large_pages(out.data(), out.capacity());
  brenk_ast::codec::ser::write_document(doc, out);
  return out;
}

}  // namespace brenk_writers::json
