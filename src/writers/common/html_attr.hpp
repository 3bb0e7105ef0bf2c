// Escaping for XML and HTML text, the attribute names HTML knows, and an Attr as HTML attribute
// text for the writers that fall back on HTML markup.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_writers::common::html_attr {

// "&", "<", ">" and, with escape_quotes, the double quote; the apostrophe stays.
std::string escape_xml(std::string_view text, bool escape_quotes);
void escape_xml_into(std::string& out, std::string_view text, bool escape_quotes);
// escape_xml with quotes escaped: the escaper writers hand to render_attr_tokens.
std::string escape_attr(std::string_view text);
// Like escape_attr, and the apostrophe as "&#39;".
std::string escape_html_attr(std::string_view text);

// A name HTML knows: "data-" and "aria-" names, xmlns, xml:lang, epub:type and the table below.
bool is_known_attribute(std::string_view name);

// Whether a key from a document may be written as an attribute name at all: non-empty, and no
// white space, control character, quote, apostrophe, "<", ">", "/", "=" or "&". A key failing
// this could end the tag it stands in, so callers drop it.
bool is_valid_attribute_name(std::string_view name);

// A set of attribute names as HTML compares them (ASCII case ignored), for keeping an element
// from repeating one. Cheap for the few names of most elements, hashed past a handful.
class AttributeNames {
 public:
  bool has(std::string_view name) const;
  void add(std::string_view name);

 private:
  static constexpr std::size_t kLinear = 16;  // names searched one by one up to this many
  std::vector<std::string> few_;               // lower-cased
  std::unordered_set<std::string> many_;       // lower-cased, once past kLinear
};

// The attribute text of an Attr, each token after one space: id, joined classes, then each
// key-value pair, unknown keys prefixed "data-". Values go through `escape`; pairs whose key is
// not a valid attribute name are left out, and so are pairs that would repeat an attribute
// (ASCII case ignored): the id, the class, one in `taken` (those the caller writes itself) or an
// earlier pair.
std::string render_attr_tokens(const brenk_ast::ast::Attr& attr, std::string (*escape)(std::string_view),
                               std::initializer_list<std::string_view> taken = {});

}  // namespace brenk_writers::common::html_attr
