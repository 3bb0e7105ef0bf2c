// A package XML node and everything below it as one line of text, for comparing trees in tests.
#pragma once

#include <string>

#include "readers/xml/xml.hpp"

namespace xml_dump {

inline std::string dump(const brenk_readers::xml::Element& e) {
  if (e.is_text) return "'" + std::string(e.name) + "'";
  std::string out = "<" + std::string(e.name);
  for (const auto& [k, v] : e.attributes()) out += " " + std::string(k) + "=" + std::string(v);
  out += ">";
  for (const auto& c : e.children) out += dump(c);
  return out + "</>";
}

}  // namespace xml_dump
