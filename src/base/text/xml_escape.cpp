/*
 * Turns flags known only at run time into a call of the scanner compiled for them, one case for
 * each of the sixteen combinations.
 */
#include "base/text/xml_escape.hpp"

namespace brenk_base::xml_escape {

void escape_into(std::string& out, std::string_view text, unsigned flags) {
  // A value past 15 matches no case and appends nothing, so a new flag needs cases here.
  switch (flags & ~static_cast<unsigned>(kStopMarkers)) {
#define ZZ_ESCAPE_CASE(n) \
  case n: escape_into<n>(out, text); return;
    ZZ_ESCAPE_CASE(0) ZZ_ESCAPE_CASE(1) ZZ_ESCAPE_CASE(2) ZZ_ESCAPE_CASE(3)
    ZZ_ESCAPE_CASE(4) ZZ_ESCAPE_CASE(5) ZZ_ESCAPE_CASE(6) ZZ_ESCAPE_CASE(7)
    ZZ_ESCAPE_CASE(8) ZZ_ESCAPE_CASE(9) ZZ_ESCAPE_CASE(10) ZZ_ESCAPE_CASE(11)
    ZZ_ESCAPE_CASE(12) ZZ_ESCAPE_CASE(13) ZZ_ESCAPE_CASE(14) ZZ_ESCAPE_CASE(15)
#undef ZZ_ESCAPE_CASE
    default: return;
  }
}

std::string escape(std::string_view text, unsigned flags) {
  std::string out;
  out.reserve(text.size());
  escape_into(out, text, flags);
  return out;
}

}  // namespace brenk_base::xml_escape
