// The element-access adapters of the MathML converter, one per element tree.
#include "readers/mathml/mathml.hpp"

#include "readers/docbook/tree.hpp"
#include "readers/html/tree.hpp"
#include "readers/mathml/convert.hpp"
#include "readers/xml/xml.hpp"

namespace brenk_readers::mathml {

namespace {

struct XmlAdapter {
  using Element = xml::Element;
  static std::string_view name(const Element& e) { return xml::local_name(e.name); }
  static std::optional<std::string> attribute(const Element& e, std::string_view n) {
    for (const auto& [k, v] : e.attributes)
      if (xml::local_name(k) == n) return std::string(v);
    return std::nullopt;
  }
  static std::string inner_text(const Element& e) { return e.text(); }
  static void children(const Element& e, std::vector<const Element*>& out) {
    for (const auto& n : e.children)
      if (const Element* c = n.element()) out.push_back(c);
  }
};

struct HtmlAdapter {
  using Element = html::tree::Element;
  static std::string_view name(const Element& e) { return e.name; }
  static std::optional<std::string> attribute(const Element& e, std::string_view n) {
    return html::tree::attr_value(e, n);
  }
  static std::string inner_text(const Element& e) {
    std::string out;
    html::tree::gather_text(e.children, out);
    return out;
  }
  static void children(const Element& e, std::vector<const Element*>& out) {
    for (const auto& n : e.children)
      if (const Element* c = n.element()) out.push_back(c);
  }
};

struct DocbookAdapter {
  using Element = docbook::Element;
  static std::string_view name(const Element& e) { return e.local(); }
  static std::optional<std::string> attribute(const Element& e, std::string_view n) { return e.attr(n); }
  static std::string inner_text(const Element& e) { return e.text(); }
  static void children(const Element& e, std::vector<const Element*>& out) {
    for (const auto& n : e.children)
      if (const Element* c = n.element()) out.push_back(c);
  }
};

}  // namespace

std::string to_tex(const docbook::Element& math) { return Converter<DocbookAdapter>().to_tex(math); }
std::string to_tex(const xml::Element& math) { return Converter<XmlAdapter>().to_tex(math); }
std::string to_tex(const html::tree::Element& math) { return Converter<HtmlAdapter>().to_tex(math); }

}  // namespace brenk_readers::mathml
