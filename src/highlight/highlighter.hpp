// The per-call highlighter: loads syntax definitions on demand and tokenizes code.
#pragma once

namespace brenk_highlight::highlighter {

class Highlighter {
 public:
  Highlighter() = default;
};

}  // namespace brenk_highlight::highlighter
