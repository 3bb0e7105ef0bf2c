// Laying fragments into roff lines: words, sentence-per-line, request lines and blocks.
#include <algorithm>
#include <limits>

#include "base/stack/segment.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/man/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::man {

namespace fill_detail {

// Lays a list of fragments out as roff source lines. In fill_into, neighbouring text pieces gather
// in a Filler as one word, and flush_word decides whether a newline, a space or nothing goes
// before it. Line, Open, Close and Block fragments become request lines and reset the line state.
// For an Open fragment, request_text_into calls fill_into again on the fragments up to the
// matching Close and moves the caller's index there.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Whether a word read as roff text (escapes resolved) ends a sentence.
bool ends_sentence(std::string_view word) {
  // Only the character count, the first and the last character decide.
  std::size_t count = 0;
  char32_t first = 0, last = 0;
  auto put = [&](char32_t c) {
    if (count++ == 0) first = c;
    last = c;
  };
  for (std::size_t i = 0; i < word.size();) {
    if (word[i] != '\\') {
      put(brenk_base::utf8::decode(word, i));
      continue;
    }
    if (i + 1 >= word.size()) {
      put('\\');
      ++i;
      continue;
    }
    char n = word[i + 1];
    if (n == ' ') {
      put(' ');
      i += 2;
    } else if (n == '(') {
      i += 2;
      for (int k = 0; k < 2 && i < word.size(); ++k) brenk_base::utf8::decode(word, i);
      // Any two-letter escape counts as one character that is not an end mark, so "Stop.\(rq" does
      // not end a sentence.
      put(0xFFFC);
    } else if (n == 'f') {
      // Font changes print nothing and are skipped: "\f[B]Stop.\f[R]" is read as "Stop." and ends
      // a sentence.
      i += 2;
      if (i < word.size() && word[i] == '[') {
        std::size_t close = word.find(']', i);
        i = close == std::string_view::npos ? word.size() : close + 1;
      } else if (i < word.size()) {
        brenk_base::utf8::decode(word, i);
      }
    } else if (n == '&') {
      i += 2;
    } else {
      i += 1;
      put(brenk_base::utf8::decode(word, i));
    }
  }
  if (count == 0) return false;
  if (last != '.' && last != '!' && last != '?') return false;
  // A capital and one mark, such as "J.", is taken for an initial. "No." has three characters and
  // does end a sentence.
  return !(count == 2 && first >= 'A' && first <= 'Z');
}

struct Filler {
  explicit Filler(std::string& out) : out(out), start(out.size()) {}
  std::string& out;
  std::size_t start;  // where this fill's text begins in `out`
  // These point at the text of the fragments, which must stay in place until flush_word has copied
  // them.
  std::vector<const std::string*> word;
  std::size_t word_width = 0;
  std::size_t line_width = 0;
  std::size_t limit = kNoLimit;
  bool at_line_start = true;
  bool space_pending = false;
  bool sentence_end = false;
  bool after_continuation = false;

  void flush_word() {
    if (word.empty()) return;
    bool starts_line = false;
    // After a request ending in "\c" the next text joins the printed line. An ordinary blank at
    // the start of a source line would break that line, so the space is written as an escape.
    if (space_pending && after_continuation) {
      out += "\\ ";
      line_width = 2;
      starts_line = true;
    } else if (at_line_start) {
      starts_line = true;
    } else if (sentence_end) {
      out += '\n';
      line_width = 0;
      starts_line = true;
    } else if (space_pending) {
      // With a limit of 72 and 68 columns used, a word of 3 fits exactly (68 + 1 + 3) and a word
      // of 4 moves to the next line.
      if (brenk_base::saturating_add(brenk_base::saturating_add(line_width, 1), word_width) > limit) {
        out += '\n';
        line_width = 0;
        starts_line = true;
      } else {
        out += ' ';
        line_width += 1;
      }
    }
    const std::string& first = *word.front();
    // A leading "." or "'" would make roff read the line as a request. The check belongs here
    // because only now is it known that the word starts a line.
    if (starts_line && !first.empty() && (first[0] == '.' || first[0] == '\'')) out += "\\&";
    for (const std::string* piece : word) out += *piece;
    line_width = brenk_base::saturating_add(line_width, word_width);
    word.clear();
    word_width = 0;
    at_line_start = false;
    space_pending = false;
    sentence_end = false;
    after_continuation = false;
  }

  bool empty() const { return out.size() == start; }

  std::string joined_word() const {
    std::string w;
    for (const std::string* piece : word) w += *piece;
    return w;
  }
};

}  // namespace fill_detail

using namespace fill_detail;

namespace {

void fill_into(std::string& out, std::span<const Fragment> fragments, std::uint32_t columns, bool sentence_breaks,
               brenk_core::WrapMode wrap) {
  Filler f(out);
  // In the other wrap modes nothing is broken for length, and only sentence ends and requests
  // start new lines.
  f.limit = wrap == brenk_core::WrapMode::Auto ? columns : kNoLimit;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    const Fragment& fragment = fragments[i];
    switch (fragment.kind) {
      case Fragment::Kind::Text:
        f.word.push_back(&fragment.text);
        f.word_width = brenk_base::saturating_add(f.word_width, fragment.width);
        break;
      case Fragment::Kind::Space: {
        bool decision = false;
        // This has to be settled before flush_word, which empties the word and clears
        // sentence_end.
        if (sentence_breaks && !f.word.empty()) decision = ends_sentence(f.joined_word());
        // A further space with no word in between is written at once, and the last one stays
        // pending, so a run of spaces keeps its length.
        if (f.word.empty() && f.space_pending && !f.at_line_start) {
          f.out += ' ';
          f.line_width = brenk_base::saturating_add(f.line_width, 1);
        }
        f.flush_word();
        f.space_pending = true;
        f.sentence_end = decision;
        break;
      }
      case Fragment::Kind::Line:
      case Fragment::Kind::Open:
      case Fragment::Kind::Close: {
        const std::string& t = fragment.text;
        // Read before flush_word, which clears space_pending. It is false when a space comes
        // directly before the request.
        const bool keep = !(f.space_pending && f.word.empty());
        f.flush_word();
        if (!f.empty() && f.out.back() != '\n') {
          // A link opening starts with "\c" and stays on the current line. "see", a space and a
          // link give "see \c", so the space survives ahead of the continuation.
          if (t.compare(0, 2, "\\c") == 0) {
            if (!keep && f.out.back() != ' ') f.out += ' ';
          } else {
            f.out += '\n';
          }
        }
        std::string_view last = request_text_into(f.out, fragments, i);
        f.out += '\n';
        f.line_width = 0;
        f.at_line_start = true;
        f.space_pending = false;
        f.sentence_end = false;
        // A link's closing request ends in "\c", so the text after it continues the same printed
        // line.
        f.after_continuation = ends_with(last, "\\c");
        break;
      }
      case Fragment::Kind::Block:
        f.flush_word();
        if (!f.empty() && f.out.back() != '\n') f.out += '\n';
        f.out += ".RS\n";
        if (!fragment.text.empty()) f.out += escape_line_start(fragment.text) + "\n";
        // The ".RE" line ends here: text after it would be read as an argument of the request.
        f.out += ".RE\n";
        f.line_width = 0;
        f.at_line_start = true;
        f.space_pending = false;
        f.sentence_end = false;
        f.after_continuation = false;
        break;
    }
  }
  // Trailing spaces are still only pending at this point and are never written. The trimming below
  // stops at start, so newlines that were in out before this fill are kept.
  f.flush_word();
  while (!f.empty() && f.out.back() == '\n') f.out.pop_back();
}

}  // namespace

// Writes the request at i and returns the last text written, which callers test for a closing
// "\c". For an Open fragment, i is left on its Close, so a caller's loop goes on after the whole
// group.
std::string_view request_text_into(std::string& out, std::span<const Fragment> fragments, std::size_t& i) {
  const Fragment& request = fragments[i];
  out += request.text;
  if (request.kind != Fragment::Kind::Open) return request.text;
  // The width of an Open fragment is its distance to the Close. An Open at 4 with width 3 closes
  // at 7, and fragments 5 and 6 are filled between them. The minimum keeps the index inside the
  // span.
  const std::size_t close = std::min(i + request.width, fragments.size() - 1);
  out += '\n';
  brenk_base::stack::grow(
      [&] { fill_into(out, fragments.subspan(i + 1, close - i - 1), request.columns, true, request.wrap); });
  out += '\n';
  out += fragments[close].text;
  i = close;
  return fragments[close].text;
}

std::string fill(std::span<const Fragment> fragments, std::uint32_t columns, bool sentence_breaks,
                 brenk_core::WrapMode wrap) {
  std::string out;
  fill_into(out, fragments, columns, sentence_breaks, wrap);
  return out;
}

}  // namespace brenk_writers::man
