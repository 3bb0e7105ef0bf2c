// The JSON reader's top level: the document object, its version and the metadata.
#include "ast/codec/de.hpp"
#include "base/error.hpp"
#include "base/unicode/utf8.hpp"

namespace brenk_ast::codec::de {

using namespace brenk_ast::ast;

namespace {

enum class MetaTag : std::uint8_t { Map, List, Bool, String, Inlines, Blocks };

constexpr TagTable<MetaTag, 6> kMetaTags{{
    {"MetaBlocks", MetaTag::Blocks},
    {"MetaBool", MetaTag::Bool},
    {"MetaInlines", MetaTag::Inlines},
    {"MetaList", MetaTag::List},
    {"MetaMap", MetaTag::Map},
    {"MetaString", MetaTag::String},
}};
// find_tag does a binary search, so a row out of byte order could be missed at run time; this
// stops the build instead.
static_assert(tags_sorted(kMetaTags));

// An unknown tag is reported ahead of missing content, since the tag is looked up before `present`
// is tested.
MetaValue decode_meta(std::string_view tag, bool present, Reader& r) {
  auto kind = find_tag(kMetaTags, tag);
  if (!kind) r.fail_named("unknown variant `", tag);
  r.require_present(present);
  switch (*kind) {
    case MetaTag::Map: {
      MetaMap map;
      r.parse_object(map, parse_meta_value);
      return MetaValue(std::move(map));
    }
    case MetaTag::List:
      return MetaValue(MetaList(r.parse_array<MetaValue>(parse_meta_value)));
    case MetaTag::Bool:
      // eat_word compares only the word's own length: for `truex` it takes `true`, and the `x`
      // then fails at the next separator.
      if (r.eat_word("true")) return MetaValue::boolean(true);
      if (r.eat_word("false")) return MetaValue::boolean(false);
      r.fail("expected a boolean");
    case MetaTag::String:
      return MetaValue::string(r.parse_text());
    case MetaTag::Inlines:
      return MetaValue(parse_inlines(r));
    case MetaTag::Blocks:
      return MetaValue(parse_blocks(r));
  }
  return MetaValue();
}

ApiVersion parse_version(Reader& r) {
  ApiVersion v;
  r.open_array();
  if (r.eat(']')) return v;
  do v.numbers.push_back(r.parse_u32());
  while (r.next_element());
  return v;
}

// Members may come in any order, but unlike in a node an unknown name is an error. `meta` is
// optional; `{}` gets as far as the checks after the loop and fails on the version first.
Document read_document(Reader& r) {
  Document doc;
  bool have_version = false, have_meta = false, have_blocks = false;
  r.open_object();
  if (!r.eat('}')) {
    do {
      std::string key = r.parse_text();
      r.colon();
      if (key == "roruzu-api-version") {
        if (have_version) r.fail("duplicate field `roruzu-api-version`");
        have_version = true;
        doc.api_version = parse_version(r);
      } else if (key == "meta") {
        if (have_meta) r.fail("duplicate field `meta`");
        have_meta = true;
        r.parse_object(doc.meta, parse_meta_value);
      } else if (key == "blocks") {
        if (have_blocks) r.fail("duplicate field `blocks`");
        have_blocks = true;
        doc.blocks = parse_blocks(r);
      } else {
        r.fail_named("unknown field `", key);
      }
    } while (r.next_member());
  }
  if (!have_version) r.fail("missing field `roruzu-api-version`");
  if (!have_blocks) r.fail("missing field `blocks`");
  r.skip_ws();
  if (!r.at_end()) r.fail("trailing characters");
  return doc;
}

}  // namespace

// The lambda must read from `rr`, not `r`: for `{"c":[],"t":"MetaList"}` the content is skipped
// first, then decoded by a second Reader placed at `[`, while `r` already stands past the closing
// brace. Nested maps and lists come back through here, so each level runs under the stack guard.
MetaValue parse_meta_value(Reader& r) {
  return r.parse_tagged([](std::string_view tag, bool present, Reader& rr) {
    return decode_meta(tag, present, rr);
  });
}

Document from_json_bytes(std::string_view bytes) {
  // The string scanner copies bytes from 0x80 up unchecked, so encoding faults have to be caught
  // here.
  if (auto fault = brenk_base::utf8::validate(bytes))
    throw brenk_base::Error::json("invalid UTF-8: " + *fault);
  return from_json(bytes);
}

}  // namespace brenk_ast::codec::de

namespace brenk_ast::codec {

ast::Document from_json(std::string_view text) {
  // The Reader, and any second one made for deferred content, keeps a plain pointer to this memo,
  // so it must outlive them.
  de::SkipMemo memo;
  de::Reader r(text, 0, &memo);
  return de::read_document(r);
}

}  // namespace brenk_ast::codec
