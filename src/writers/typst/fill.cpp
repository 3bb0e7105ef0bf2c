// The Typst writer: paragraphs filled into lines.
#include "writers/typst/state.hpp"

#include <string>

#include "writers/common/width.hpp"

namespace brenk_writers::typst::detail {

// A paragraph's inlines, filled into lines when wrap is auto; soft breaks kept with preserve.
void State::paragraph(const ast::Inlines& xs) {
  if (markup_depth_ > 0) {
    inlines(xs, true);
    return;
  }
  std::vector<Break> breaks;
  std::vector<Break>* saved = breaks_;
  breaks_ = &breaks;
  std::size_t start = out_.size();
  inlines(xs, true);
  breaks_ = saved;
  if (wrap_ != brenk_core::WrapMode::Auto || breaks.empty()) return;
  std::string text = out_.substr(start);
  out_.resize(start);
  std::size_t prev = 0;
  std::size_t col = 0;
  bool first = true;
  for (std::size_t k = 0; k <= breaks.size(); ++k) {
    std::size_t end = k < breaks.size() ? breaks[k].pos - start : text.size();
    std::string_view word(text.data() + prev, end - prev);
    std::size_t w = common::width::measure(word, true);
    if (first) {
      out_ += word;
      col = w;
      first = false;
    } else if (col + 1 + w <= columns_) {
      out_ += ' ';
      out_ += word;
      col += 1 + w;
    } else {
      out_ += '\n';
      if (breaks[k - 1].text_follows && !word.empty() &&
          (word[0] == '+' || word[0] == '-' || word[0] == '/' || word[0] == '='))
        out_ += '\\';
      out_ += word;
      col = w;
    }
    prev = end + 1;
  }
}

}  // namespace brenk_writers::typst::detail
