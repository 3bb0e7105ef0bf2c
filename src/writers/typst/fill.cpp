// The Typst writer: paragraphs and table cells filled into lines.
#include "writers/typst/state.hpp"

#include <limits>
#include <string>

#include "writers/common/output_bound.hpp"
#include "writers/common/width.hpp"
#include "writers/typst/markup.hpp"
#include "base/saturating.hpp"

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
  if (wrap_ == brenk_core::WrapMode::None || breaks.empty()) return;
  std::string text = out_.substr(start);
  out_.resize(start);
  fill_words(text, breaks, start, {fill_width(), 0, 0, 0});
}

std::size_t State::fill_width() const {
  return wrap_ == brenk_core::WrapMode::Auto ? columns_ : std::numeric_limits<std::size_t>::max();
}

void State::fill_words(std::string_view text, const std::vector<Break>& breaks, std::size_t base,
                       const Filling& f) {
  // The column after `word` placed at `col`: a line feed inside it (a line break, a soft
  // break kept under preserve) starts a continuation line.
  auto after = [&](std::string_view word, std::size_t col) {
    std::size_t nl = word.rfind('\n');
    if (nl == std::string_view::npos) return col + common::width::measure(word, true);
    return f.continuation_column + common::width::measure(word.substr(nl + 1), true);
  };
  auto first_line = [](std::string_view word) { return word.substr(0, word.find('\n')); };
  std::size_t prev = 0;
  std::size_t col = f.start_column;
  for (std::size_t k = 0; k <= breaks.size(); ++k) {
    std::size_t end = k < breaks.size() ? breaks[k].pos - base : text.size();
    std::string_view word(text.data() + prev, end - prev);
    if (k == 0) {
      out_ += word;
      col = after(word, col);
    } else {
      std::size_t reserve = k == breaks.size() ? f.reserve : 0;
      std::size_t w = common::width::measure(first_line(word), true);
      bool kept_line = text[prev - 1] == '\n';  // a soft break kept under preserve
      if (!kept_line && brenk_base::saturating_add(brenk_base::saturating_add(col, 1 + w), reserve) <= f.width) {
        out_ += ' ';
        out_ += word;
        col = after(word, col + 1);
      } else {
        out_ += '\n';
        std::size_t at = breaks[k - 1].text_follows ? line_start_escape(word) : std::string_view::npos;
        if (at == std::string_view::npos) {
          out_ += word;
        } else {
          out_ += word.substr(0, at);
          out_ += '\\';
          out_ += word.substr(at);
        }
        col = after(word, f.continuation_column);
      }
    }
    prev = end + 1;
  }
}

}  // namespace brenk_writers::typst::detail
