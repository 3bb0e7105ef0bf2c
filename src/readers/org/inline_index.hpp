// The closers of the unbudgeted inline searches, found once per text: each opener then looks its
// closer up instead of scanning to the line's end.
#pragma once

#include <cstddef>
#include <vector>

#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::org {

class InlineIndex {
 public:
  static constexpr std::size_t kNo = static_cast<std::size_t>(-1);

  explicit InlineIndex(const std::vector<char32_t>& c) : n_(c.size()) {
    line_end_.assign(n_ + 1, n_);
    dollar_.assign(n_ + 1, kNo);
    dquote_.assign(n_ + 1, kNo);
    squote_.assign(n_ + 1, kNo);
    angle_stop_.assign(n_ + 1, kNo);
    gt_ws_.assign(n_ + 1, kNo);
    brace_.assign(n_, kNo);
    auto ws = [&](std::size_t k) { return k >= n_ || brenk_base::utf8::is_white_space(c[k]); };
    auto alnum = [&](std::size_t k) { return k < n_ && brenk_base::smart_fold::is_alnum(c[k]); };
    auto post_ok = [&](std::size_t k) {
      if (ws(k)) return true;
      switch (c[k]) {
        case '-': case '.': case ',': case ':': case '!': case '?': case ';': case '\'': case '"': case ')':
        case '}': case '[':
          return true;
        default:
          return false;
      }
    };
    for (std::size_t k = n_; k-- > 0;) {
      char32_t ch = c[k];
      line_end_[k] = ch == '\n' ? k : line_end_[k + 1];
      bool closes = k > 0 && !ws(k - 1);
      dollar_[k] = ch == '$' && closes && !alnum(k + 1) ? k : dollar_[k + 1];
      dquote_[k] = ch == '"' && closes && post_ok(k + 1) ? k : dquote_[k + 1];
      squote_[k] = ch == '\'' && closes && post_ok(k + 1) ? k : squote_[k + 1];
      angle_stop_[k] = ch == '\n' || ch == '<' || ch == '>' ? k : angle_stop_[k + 1];
      gt_ws_[k] = ch == '>' || ws(k) ? k : gt_ws_[k + 1];
    }
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < n_; ++k) {
      if (c[k] == '\n') open.clear();
      else if (c[k] == '{') open.push_back(k);
      else if (c[k] == '}' && !open.empty()) {
        brace_[open.back()] = k;
        open.pop_back();
      }
    }
  }

  // The first line feed at or after p (the text's length when none).
  std::size_t line_end(std::size_t p) const { return p < n_ ? line_end_[p] : n_; }
  std::size_t dollar_close(std::size_t p) const { return at(dollar_, p); }
  std::size_t dquote_close(std::size_t p) const { return at(dquote_, p); }
  std::size_t squote_close(std::size_t p) const { return at(squote_, p); }
  // The first line feed, "<" or ">" at or after p.
  std::size_t angle_stop(std::size_t p) const { return at(angle_stop_, p); }
  // The first ">" or white space (a line feed among them) at or after p.
  std::size_t gt_or_ws(std::size_t p) const { return at(gt_ws_, p); }
  // The "}" matching the "{" at p on its line.
  std::size_t brace_match(std::size_t p) const { return p < n_ ? brace_[p] : kNo; }

 private:
  std::size_t at(const std::vector<std::size_t>& v, std::size_t p) const { return p < n_ ? v[p] : kNo; }
  std::size_t n_;
  std::vector<std::size_t> line_end_, dollar_, dquote_, squote_, angle_stop_, gt_ws_, brace_;
};

}  // namespace brenk_readers::org
