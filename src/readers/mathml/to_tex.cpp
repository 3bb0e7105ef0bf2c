// The element access of the MathML converter over the XML tree, for each way of matching names.
#include "readers/mathml/mathml.hpp"

#include "readers/mathml/convert.hpp"
#include "readers/xml/xml.hpp"

namespace brenk_readers::mathml {

namespace {

// The static interface through which Converter reads the tree. The way of matching is a template
// argument, so it is fixed for each instantiation.
template <Names kNames>
struct XmlAdapter {
  using Element = xml::Element;
  // Applied to names from the document only; the name asked for is compared as given.
  static std::string_view match(std::string_view name) {
    return kNames == Names::Local ? xml::local_name(name) : name;
  }
  static std::string_view name(const Element& e) { return match(e.name); }
  static std::optional<std::string> attribute(const Element& e, std::string_view n) {
    // The first match in attribute order wins, even if a later attribute reduces to the same name.
    for (const auto& [k, v] : e.attributes())
      if (match(k) == n) return std::string(v);
    return std::nullopt;
  }
  static std::string inner_text(const Element& e) { return e.text(); }
  // Appends without clearing out, skips nodes that are not elements, and hands over pointers that
  // stay valid only as long as the tree.
  static void children(const Element& e, std::vector<const Element*>& out) {
    for (const auto& n : e.children)
      if (const Element* c = n.element()) out.push_back(c);
  }
};

}  // namespace

std::string to_tex(const xml::Element& math, Names names) {
  if (names == Names::Qualified) return Converter<XmlAdapter<Names::Qualified>>().to_tex(math);
  return Converter<XmlAdapter<Names::Local>>().to_tex(math);
}

}  // namespace brenk_readers::mathml
