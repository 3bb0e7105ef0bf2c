// The text form of floating-point numbers that readers put into documents.
#pragma once

#include <string>

namespace brenk_readers::numeric {

// Shortest round-trip digits; fixed notation for 0.1 <= |x| < 10^7, else "d.ddde±n".
std::string general_decimal(double x);

}  // namespace brenk_readers::numeric
