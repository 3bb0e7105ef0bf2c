#include "highlight/firstbytes.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "highlight/text.hpp"

namespace brenk_highlight::firstbytes {

namespace detail_firstbytes {

constexpr int kMaxGroupDepth = 24;  // deeper patterns are left unfiltered
constexpr std::size_t kMaxForkedWords = 32;  // a larger group of words is not tested word by word
// Characters the steps of a failing look-ahead may have taken and could give back, beyond which
// its match is left to the engine: it tries each of them again, and its search must end under
// the first match limit wherever the steps decide.
constexpr std::size_t kMaxGivenBack = 4;
constexpr std::size_t kMaxLeads = 4096;  // numbers given to distinct leads; later ones share nothing

unsigned char lead_byte(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  if (c < 0x800) return static_cast<unsigned char>(0xC0 | (c >> 6));
  if (c < 0x10000) return static_cast<unsigned char>(0xE0 | (c >> 12));
  return static_cast<unsigned char>(0xF0 | (c >> 18));
}

void add_high(FirstBytes& s) { s.insert_range(128, 255); }

// Two non-ASCII letters fold to ASCII ones: LATIN SMALL LETTER LONG S to "s" and KELVIN SIGN
// to "k"; a case-insensitive set that may hold them must hold those letters too.
void add_ascii_fold_targets(FirstBytes& s) {
  for (char c : {'s', 'S', 'k', 'K'}) s.insert(static_cast<unsigned char>(c));
}

void add_ascii_cases(FirstBytes& s, char32_t c) {
  if (c >= 'a' && c <= 'z') s.insert(static_cast<unsigned char>(c - 32));
  if (c >= 'A' && c <= 'Z') s.insert(static_cast<unsigned char>(c + 32));
}

enum class Status { Consumes, MayBeEmpty, GiveUp };

struct Result {
  FirstBytes set;
  Status status = Status::Consumes;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  Parser(std::string_view p, bool ci) : pattern_(p), case_insensitive_(ci) {}
  std::size_t pos() const { return pos_; }

  // A "may be empty" alternation is reported through a full set.
  Result alternation(int depth) {
    if (depth > kMaxGroupDepth) return {FirstBytes::full(), Status::GiveUp};
    FirstBytes total;
    for (;;) {
      FirstBytes branch;
      bool all_empty = true;
      while (pos_ < pattern_.size() && pattern_[pos_] != '|' && pattern_[pos_] != ')') {
        Result e = element(depth);
        if (e.status == Status::GiveUp) return e;
        if (all_empty) {
          branch.merge(e.set);
          if (e.status == Status::Consumes) all_empty = false;
        }
      }
      if (all_empty) branch = FirstBytes::full();
      total.merge(branch);
      if (pos_ < pattern_.size() && pattern_[pos_] == '|') {
        ++pos_;
        continue;
      }
      break;
    }
    return {total, Status::Consumes};
  }

 private:
  std::string_view pattern_;
  std::size_t pos_ = 0;
  bool case_insensitive_;
  // Cleared when a set is made larger than the element on ASCII bytes (the set of a run must be
  // exact there, or the run would end elsewhere than the engine's).
  bool ascii_exact_ = true;
  // Set by a positive look-ahead whose body consumes: the bytes that body can begin with.
  std::optional<FirstBytes> lookahead_;
  // A group of words met in the leading steps of the alternative being read: each word's steps
  // stand at `at` in a branch of their own.
  struct Fork {
    std::size_t at = 0;
    std::vector<std::vector<Prefix::Step>> words;
    std::vector<std::vector<bool>> possessive;  // per word, per step: a run that gives nothing back
  };
  std::optional<Fork> fork_;

  bool at(std::string_view s) const { return pattern_.substr(pos_).starts_with(s); }

  char32_t literal_char() {
    text::Decoded d = text::decode_at(pattern_, pos_);
    pos_ += d.len;
    return d.cp;
  }

  std::optional<char32_t> hex_escape(std::size_t digits) {
    std::uint64_t v = 0;
    if (pos_ < pattern_.size() && pattern_[pos_] == '{') {
      std::size_t close = pattern_.find('}', pos_);
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view h = pattern_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      if (h.empty()) return std::nullopt;
      for (char c : h) {
        int x = hex_value(c);
        if (x < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(x);
        if (v > 0x10FFFF) return std::nullopt;
      }
    } else {
      std::size_t n = std::min(digits, pattern_.size() - pos_);
      std::string_view h = pattern_.substr(pos_, n);
      pos_ += n;
      if (!h.empty() && h[0] == '+') h.remove_prefix(1);
      if (h.empty()) return std::nullopt;
      for (char c : h) {
        int x = hex_value(c);
        if (x < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(x);
      }
      if (v > 0x10FFFF) return std::nullopt;
    }
    if (v >= 0xD800 && v <= 0xDFFF) return std::nullopt;
    return static_cast<char32_t>(v);
  }

  // After a backslash.
  std::optional<char32_t> escape_char() {
    if (pos_ >= pattern_.size()) return std::nullopt;
    unsigned char c = static_cast<unsigned char>(pattern_[pos_]);
    if (c >= 0x80) return literal_char();
    ++pos_;
    switch (c) {
      case '0': return U'\0';
      case 'a': return 7;
      case 'e': return 27;
      case 'f': return 12;
      case 'n': return 10;
      case 'r': return 13;
      case 't': return 9;
      case 'x': return hex_escape(2);
      case 'u': return hex_escape(4);
      case 'U': return hex_escape(8);
      default: break;
    }
    if ((c >= '1' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return std::nullopt;
    return c;
  }

  void add_char(FirstBytes& s, char32_t c) { insert_char(s, c, case_insensitive_); }

  static std::optional<FirstBytes> posix_class(std::string_view name) {
    FirstBytes s;
    auto digits = [&] { s.insert_range('0', '9'); };
    auto lower = [&] { s.insert_range('a', 'z'); };
    auto upper = [&] { s.insert_range('A', 'Z'); };
    if (name == "word") { digits(); lower(); upper(); s.insert('_'); }
    else if (name == "alnum") { digits(); lower(); upper(); }
    else if (name == "alpha") { lower(); upper(); }
    else if (name == "ascii") s.insert_range(0, 127);
    else if (name == "blank") { s.insert('\t'); s.insert(' '); }
    else if (name == "cntrl") { s.insert_range(0, 31); s.insert(127); }
    else if (name == "digit") digits();
    else if (name == "graph") s.insert_range(33, 126);
    else if (name == "lower") lower();
    else if (name == "print") s.insert_range(32, 126);
    else if (name == "punct") { s.insert_range(33, 47); s.insert_range(58, 64); s.insert_range(91, 96); s.insert_range(123, 126); }
    else if (name == "space") { s.insert_range(9, 13); s.insert(' '); }
    else if (name == "upper") upper();
    else if (name == "xdigit") { digits(); s.insert_range('a', 'f'); s.insert_range('A', 'F'); }
    else return std::nullopt;
    add_high(s);  // with Unicode properties on, every class reaches beyond ASCII
    return s;
  }

  Result char_class() {
    ++pos_;  // "["
    bool negated = false;
    if (pos_ < pattern_.size() && pattern_[pos_] == '^') {
      negated = true;
      ++pos_;
    }
    FirstBytes set;
    bool first = true;
    const Result give_up{FirstBytes::full(), Status::GiveUp};
    for (;;) {
      if (pos_ >= pattern_.size()) return give_up;
      char c = pattern_[pos_];
      if (c == ']' && !first) {
        ++pos_;
        break;
      }
      first = false;
      // One item: a POSIX class, a class escape, or a character (maybe starting a range).
      if (at("[:")) {
        std::size_t close = pattern_.find(":]", pos_ + 2);
        if (close == std::string_view::npos) return give_up;
        std::string_view name = pattern_.substr(pos_ + 2, close - pos_ - 2);
        bool neg = !name.empty() && name[0] == '^';
        if (neg) name.remove_prefix(1);
        auto cls = posix_class(name);
        if (!cls) return give_up;
        if (case_insensitive_ && (name == "lower" || name == "upper")) ascii_exact_ = false;
        if (neg) {
          FirstBytes inv;
          for (unsigned b = 0; b < 256; ++b)
            if (!cls->contains(static_cast<unsigned char>(b))) inv.insert(static_cast<unsigned char>(b));
          add_high(inv);
          cls = inv;
        }
        set.merge(*cls);
        pos_ = close + 2;
        continue;
      }
      std::optional<char32_t> lo;
      std::optional<FirstBytes> lo_class;
      if (c == '\\') {
        ++pos_;
        if (pos_ >= pattern_.size()) return give_up;
        if (auto ec = escape_class(pattern_[pos_])) {
          ++pos_;
          lo_class = ec;
        } else {
          lo = escape_char();
          if (!lo) return give_up;
        }
      } else {
        lo = literal_char();
      }
      // A range?
      if (pos_ + 1 < pattern_.size() && pattern_[pos_] == '-' && pattern_[pos_ + 1] != ']') {
        ++pos_;
        std::optional<char32_t> hi;
        bool hi_class = false;
        if (pattern_[pos_] == '\\') {
          ++pos_;
          if (pos_ >= pattern_.size()) return give_up;
          if (escape_class(pattern_[pos_])) {
            ++pos_;
            hi_class = true;
          } else {
            hi = escape_char();
            if (!hi) return give_up;
          }
        } else if (at("[:")) {
          return give_up;
        } else {
          hi = literal_char();
        }
        if (lo_class || hi_class) {
          ascii_exact_ = false;
          return {FirstBytes::full(), Status::Consumes};
        }
        if (*lo < 128 && *hi < 128) {
          for (char32_t b = *lo; b <= *hi; ++b) {
            set.insert(static_cast<unsigned char>(b));
            if (case_insensitive_) add_ascii_cases(set, b);
          }
          if (case_insensitive_) add_high(set);
        } else if (*lo < 128) {
          set.insert_range(*lo, 127);
          add_high(set);
          if (case_insensitive_) {
            add_ascii_fold_targets(set);
            ascii_exact_ = false;
          }
        } else {
          add_high(set);
          if (case_insensitive_) {
            add_ascii_fold_targets(set);
            ascii_exact_ = false;
          }
        }
        continue;
      }
      if (lo_class) set.merge(*lo_class);
      else add_char(set, *lo);
    }
    if (case_insensitive_) {
      for (char32_t b = 'A'; b <= 'z'; ++b)
        if (set.contains(static_cast<unsigned char>(b))) add_ascii_cases(set, b);
      add_high(set);
    }
    if (negated) {
      FirstBytes inv;
      for (unsigned b = 0; b < 256; ++b)
        if (!set.contains(static_cast<unsigned char>(b))) inv.insert(static_cast<unsigned char>(b));
      add_high(inv);
      set = inv;
    }
    return {set, Status::Consumes};
  }

  Result group(int depth) {
    const Result give_up{FirstBytes::full(), Status::GiveUp};
    ++pos_;  // "("
    bool look_around = false;
    bool saved_ci = case_insensitive_;
    if (at("?:")) {
      pos_ += 2;
    } else if (at("?<=") || at("?<!")) {
      pos_ += 3;
      look_around = true;
    } else if (at("?=") || at("?!")) {
      pos_ += 2;
      look_around = true;
    } else if (at("?<")) {
      std::size_t close = pattern_.find('>', pos_);
      if (close == std::string_view::npos) return give_up;
      pos_ = close + 1;
    } else if (at("?")) {
      ++pos_;
      bool clear = false;
      bool ci = case_insensitive_;
      for (;;) {
        if (pos_ >= pattern_.size()) return give_up;
        char f = pattern_[pos_++];
        if (f == 'i') ci = !clear;
        else if (f == '-') clear = true;
        else if (f == 'R' || f == 'U' || f == 'm' || f == 's') continue;
        // Extended mode makes white space insignificant, which the analysis does not model.
        else if (f == ')') {
          // Holds for the rest of the enclosing group.
          case_insensitive_ = ci;
          return {FirstBytes{}, Status::MayBeEmpty};
        } else if (f == ':') {
          case_insensitive_ = ci;
          break;
        } else {
          return give_up;
        }
      }
    }
    const bool positive_ahead = look_around && pattern_[pos_ - 2] == '?' && pattern_[pos_ - 1] == '=';
    Result inner = alternation(depth + 1);
    case_insensitive_ = saved_ci;
    if (inner.status == Status::GiveUp) return inner;
    if (pos_ >= pattern_.size() || pattern_[pos_] != ')') return give_up;
    ++pos_;
    if (positive_ahead) {
      // What the look-ahead's own body begins with, not what a look-ahead nested in it does.
      if (inner.set.is_full()) lookahead_.reset();
      else lookahead_ = inner.set;
    }
    if (look_around) return {FirstBytes{}, Status::MayBeEmpty};
    if (inner.set.is_full()) return {inner.set, Status::MayBeEmpty};
    return {inner.set, Status::Consumes};
  }

 public:
  Result element(int depth) {
    const Result give_up{FirstBytes::full(), Status::GiveUp};
    char c = pattern_[pos_];
    Result r;
    if (c == '^' || c == '$') {
      ++pos_;
      return {FirstBytes{}, Status::MayBeEmpty};
    }
    if (c == '.') {
      ++pos_;
      r = {FirstBytes::full(), Status::Consumes};
    } else if (c == '*' || c == '+' || c == '?') {
      return give_up;
    } else if (c == '(') {
      r = group(depth);
      if (r.status == Status::GiveUp) return r;
    } else if (c == '[') {
      r = char_class();
      if (r.status == Status::GiveUp) return r;
    } else if (c == '\\') {
      ++pos_;
      if (pos_ >= pattern_.size()) return give_up;
      char e = pattern_[pos_];
      if (e == '<' || e == '>' || e == 'A' || e == 'B' || e == 'Z' || e == 'b' || e == 'z') {
        ++pos_;
        return {FirstBytes{}, Status::MayBeEmpty};
      }
      if (auto ec = escape_class(e)) {
        ++pos_;
        r = {*ec, Status::Consumes};
      } else if ((e >= '0' && e <= '9') || e == 'g' || e == 'k') {
        return give_up;
      } else {
        auto ch = escape_char();
        if (!ch) return give_up;
        FirstBytes s;
        add_char(s, *ch);
        r = {s, Status::Consumes};
      }
    } else {
      char32_t ch = literal_char();
      FirstBytes s;
      add_char(s, ch);
      r = {s, Status::Consumes};
    }
    // Quantifier.
    if (pos_ < pattern_.size()) {
      char q = pattern_[pos_];
      bool quantified = false;
      if (q == '*' || q == '?') {
        r.status = Status::MayBeEmpty;
        ++pos_;
        quantified = true;
      } else if (q == '+') {
        ++pos_;
        quantified = true;
      } else if (q == '{') {
        std::size_t j = pos_ + 1;
        std::size_t d1 = j;
        while (j < pattern_.size() && pattern_[j] >= '0' && pattern_[j] <= '9') ++j;
        std::string_view first = pattern_.substr(d1, j - d1);
        if (j < pattern_.size() && pattern_[j] == ',') {
          ++j;
          while (j < pattern_.size() && pattern_[j] >= '0' && pattern_[j] <= '9') ++j;
        }
        if (j >= pattern_.size() || pattern_[j] != '}') return give_up;
        pos_ = j + 1;
        bool zero = first.find_first_not_of('0') == std::string_view::npos;
        if (zero) r.status = Status::MayBeEmpty;
        quantified = true;
      }
      if (quantified && pos_ < pattern_.size() && (pattern_[pos_] == '?' || pattern_[pos_] == '+')) ++pos_;
    }
    return r;
  }

  // One element that matches exactly one character whose set is known on ASCII bytes: a
  // character, an escape, a class, "." or a group of such alternatives. Nothing else moves.
  std::optional<FirstBytes> single_char(int depth) {
    if (pos_ >= pattern_.size() || depth > kMaxGroupDepth) return std::nullopt;
    const std::size_t start = pos_;
    char c = pattern_[pos_];
    auto fail = [&]() -> std::optional<FirstBytes> {
      pos_ = start;
      return std::nullopt;
    };
    if (c == '.') {
      ++pos_;
      return FirstBytes::full();  // lines hold no line feed, the one byte "." refuses
    }
    if (c == '[') {
      Result r = char_class();
      if (r.status == Status::GiveUp) return fail();
      return r.set;
    }
    if (c == '\\') {
      ++pos_;
      if (pos_ >= pattern_.size()) return fail();
      if (auto ec = escape_class(pattern_[pos_])) {
        ++pos_;
        return ec;
      }
      char e = pattern_[pos_];
      if ((e >= '0' && e <= '9') || (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z')) {
        auto ch = escape_char();
        if (!ch || *ch >= 0x80) return fail();
        FirstBytes s;
        add_char(s, *ch);
        return s;
      }
      if (static_cast<unsigned char>(e) >= 0x80) return fail();
      ++pos_;
      FirstBytes s;
      add_char(s, static_cast<unsigned char>(e));
      return s;
    }
    if (c == '(') {
      ++pos_;
      if (at("?:")) {
        pos_ += 2;
      } else if (at("?<") && !at("?<=") && !at("?<!")) {
        std::size_t close = pattern_.find('>', pos_);
        if (close == std::string_view::npos) return fail();
        pos_ = close + 1;
      } else if (at("?")) {
        return fail();
      }
      FirstBytes all;
      for (;;) {
        auto branch = single_char(depth + 1);
        if (!branch) return fail();
        all.merge(*branch);
        if (pos_ < pattern_.size() && pattern_[pos_] == '|') {
          ++pos_;
          continue;
        }
        if (pos_ < pattern_.size() && pattern_[pos_] == ')') {
          ++pos_;
          return all;
        }
        return fail();
      }
    }
    if (c == ')' || c == '|' || c == '*' || c == '+' || c == '?' || c == '{' || c == '^' || c == '$' ||
        static_cast<unsigned char>(c) >= 0x80)
      return std::nullopt;
    ++pos_;
    FirstBytes s;
    add_char(s, static_cast<unsigned char>(c));
    return s;
  }

  // A quantifier after an element: '*' or '+' with an optional lazy or possessive mark gives
  // the least count and whether it is possessive; none gives nothing and moves nothing.
  struct Repeat {
    std::uint8_t min;
    bool possessive;
    bool lazy;
  };
  // '*', '+' or "{n,}" (no upper bound), maybe lazy or possessive. Moves nothing when the
  // element is not followed by one of these.
  std::optional<Repeat> repeat() {
    if (pos_ >= pattern_.size()) return std::nullopt;
    Repeat r{0, false, false};
    if (pattern_[pos_] == '*' || pattern_[pos_] == '+') {
      r.min = pattern_[pos_] == '+' ? 1 : 0;
      ++pos_;
    } else if (pattern_[pos_] == '{') {
      // A least count the step can hold, then ",}"; a bounded count ends where a run would not.
      std::size_t j = pos_ + 1;
      unsigned n = 0;
      while (j < pattern_.size() && pattern_[j] >= '0' && pattern_[j] <= '9' && n <= 255) n = n * 10 + (pattern_[j++] - '0');
      if (j == pos_ + 1 || n > 255 || !pattern_.substr(j).starts_with(",}")) return std::nullopt;
      r.min = static_cast<std::uint8_t>(n);
      pos_ = j + 2;
    } else {
      return std::nullopt;
    }
    if (pos_ < pattern_.size() && pattern_[pos_] == '+') {
      r.possessive = true;
      ++pos_;
    } else if (pos_ < pattern_.size() && pattern_[pos_] == '?') {
      r.lazy = true;
      ++pos_;
    }
    return r;
  }

  bool quantifier_follows() const {
    if (pos_ >= pattern_.size()) return false;
    char q = pattern_[pos_];
    return q == '*' || q == '+' || q == '?' || q == '{';
  }

  // After a group's '(': its kind, which must be plain, non-capturing or named.
  bool group_opening() {
    if (at("?:")) {
      pos_ += 2;
    } else if (at("?<")) {
      std::size_t close = pattern_.find('>', pos_);
      if (close == std::string_view::npos) return false;
      pos_ = close + 1;
    } else if (at("?")) {
      return false;
    }
    return true;
  }

  // A group whose alternatives are each a few single characters, with no quantifier after
  // it: the alternatives' steps go to `fork_`. Moves nothing when the group is not one.
  bool word_group(int depth) {
    const std::size_t start = pos_;
    ++pos_;  // the '('
    Fork fork;
    if (group_opening()) {
      const bool saved_ci = case_insensitive_;
      std::vector<Prefix::Step> word;
      std::vector<bool> possessive;
      for (;;) {
        if (pos_ >= pattern_.size()) break;
        char c = pattern_[pos_];
        if (c == '|' || c == ')') {
          if (word.empty() || fork.words.size() >= kMaxForkedWords) break;
          fork.words.push_back(std::move(word));
          fork.possessive.push_back(std::move(possessive));
          word.clear();
          possessive.clear();
          ++pos_;
          if (c == '|') continue;
          case_insensitive_ = saved_ci;
          if (quantifier_follows()) break;
          fork_ = std::move(fork);
          return true;
        }
        ascii_exact_ = true;
        auto set = single_char(depth + 1);
        if (!set) break;
        // A run in a word (as in (`{3,}|~{3,})): its set must be exact on ASCII, as in steps().
        if (auto rep = repeat()) {
          if (!ascii_exact_ || quantifier_follows()) break;
          word.push_back({*set, rep->min, true});
          possessive.push_back(rep->possessive);
          continue;
        }
        if (quantifier_follows()) break;
        word.push_back({*set, 1, false});
        possessive.push_back(false);
      }
      case_insensitive_ = saved_ci;
    }
    pos_ = start;
    return false;
  }

  // The leading single-character steps from `pos_` on, appended to `out`; stops before the
  // first element that is not one (a plain group of steps counts as its steps).
  void steps(Prefix::Branch& out, std::vector<bool>& possessive, int depth) {
    for (;;) {
      if (pos_ >= pattern_.size()) return;
      char c = pattern_[pos_];
      if (c == '|' || c == ')') return;
      if (c == '^') {  // the subject's start, where every search begins
        ++pos_;
        continue;
      }
      if (c == '\\' && pos_ + 1 < pattern_.size()) {
        char e = pattern_[pos_ + 1];
        if (e == 'A' || e == 'b' || e == 'B' || e == 'G') {
          pos_ += 2;  // a test the engine makes; leaving it out only admits more
          continue;
        }
      }
      if (at("(?") && pos_ + 2 < pattern_.size()) {
        // An inline flag setting holds on for the rest: let element() apply it.
        std::size_t j = pos_ + 2;
        while (j < pattern_.size() && std::string_view("imsxRU-").find(pattern_[j]) != std::string_view::npos) ++j;
        if (j > pos_ + 2 && j < pattern_.size() && pattern_[j] == ')') {
          if (element(depth).status == Status::GiveUp) return;
          continue;
        }
      }
      const std::size_t start = pos_;
      ascii_exact_ = true;
      auto set = single_char(depth);
      if (!set) {
        // A group (capturing or not) of steps without alternatives stands for its steps.
        if (c != '(' || at("(?=") || at("(?!") || at("(?<=") || at("(?<!") || depth >= kMaxGroupDepth) return;
        ++pos_;
        if (!group_opening()) {
          pos_ = start;
          return;
        }
        const std::size_t kept = out.steps.size();
        const bool saved_ci = case_insensitive_;
        steps(out, possessive, depth + 1);
        case_insensitive_ = saved_ci;
        if (pos_ < pattern_.size() && pattern_[pos_] == ')') {
          ++pos_;
          if (!quantifier_follows()) continue;
        }
        out.steps.resize(kept);
        possessive.resize(kept);
        pos_ = start;
        // At the top of an alternative, a group of words (as in \b(?:string|number)): the branch
        // is tested once per word, with the steps after the group.
        if (depth == 0 && !fork_ && word_group(depth)) {
          fork_->at = out.steps.size();
          continue;
        }
        pos_ = start;
        return;
      }
      if (auto rep = repeat()) {
        if (!ascii_exact_ || quantifier_follows()) {
          pos_ = start;
          return;
        }
        out.steps.push_back({*set, rep->min, true});
        possessive.push_back(rep->possessive);
        continue;
      }
      if (quantifier_follows()) {
        pos_ = start;
        return;
      }
      out.steps.push_back({*set, 1, false});
      possessive.push_back(false);
    }
  }

  // One alternative of a pattern or of a positive look-ahead's body, from `pos_` to the '|',
  // ')' or end that ends it: its leading single-character steps are appended to `out`, and the
  // bytes the rest can begin with become `out.next`. A look-ahead right after the steps goes
  // on with its own body's steps: they start where the look-ahead stands. False when the
  // alternative cannot be read.
  bool branch(Prefix::Branch& out, std::vector<bool>& possessive, int depth) {
    if (depth > kMaxGroupDepth) return false;
    steps(out, possessive, depth);
    if (at("(?=")) {
      // The body's steps go on from here; what follows the look-ahead starts here too, so
      // nothing after it is looked at.
      const std::size_t start = pos_;
      const std::size_t kept = out.steps.size();
      pos_ += 3;
      const bool saved_ci = case_insensitive_;
      bool ok = branch(out, possessive, depth + 1) && pos_ < pattern_.size() && pattern_[pos_] == ')';
      case_insensitive_ = saved_ci;
      if (ok) {
        ++pos_;
        return skip_rest(depth);
      }
      out.steps.resize(kept);
      possessive.resize(kept);
      out.next = FirstBytes::full();
      out.at_end = false;
      pos_ = start;
    }
    // The rest: the bytes its first character can begin with, narrowed by a look-ahead that
    // must hold there.
    FirstBytes rest;
    bool consumed = false;
    bool zero_width = true;  // nothing before this element of the rest can consume
    std::optional<FirstBytes> ahead;
    while (pos_ < pattern_.size() && pattern_[pos_] != '|' && pattern_[pos_] != ')') {
      const bool is_ahead = at("(?=");
      // The end of the subject, before anything could consume: the steps must reach it.
      if (!consumed && zero_width && (pattern_[pos_] == '$' || at("\\z") || at("\\Z"))) out.at_end = true;
      lookahead_.reset();
      Result e = element(depth);
      if (e.status == Status::GiveUp) return false;
      if (consumed) continue;
      if (zero_width && is_ahead && lookahead_ && !ahead) ahead = lookahead_;
      rest.merge(e.set);
      if (e.status == Status::Consumes) consumed = true;
      if (!(e.set == FirstBytes{})) zero_width = false;
    }
    out.next = consumed ? rest : FirstBytes::full();
    if (out.at_end) out.next = FirstBytes::full();
    if (ahead) {
      for (std::size_t w = 0; w < out.next.bits.size(); ++w) out.next.bits[w] &= ahead->bits[w];
    }
    return true;
  }

  // Reads the elements up to the '|', ')' or end that ends the current alternative.
  bool skip_rest(int depth) {
    while (pos_ < pattern_.size() && pattern_[pos_] != '|' && pattern_[pos_] != ')')
      if (element(depth).status == Status::GiveUp) return false;
    return true;
  }

  // A run that could give characters back ends where the engine's does only when what follows
  // cannot begin with one of them; past a run that could, nothing is tested.
  static void settle_runs(Prefix::Branch& b, const std::vector<bool>& possessive) {
    for (std::size_t k = 0; k < b.steps.size(); ++k) {
      if (!b.steps[k].run || possessive[k]) continue;
      FirstBytes follow;
      bool bounded = false;
      for (std::size_t j = k + 1; j < b.steps.size(); ++j) {
        follow.merge(b.steps[j].set);
        if (b.steps[j].min > 0) {
          bounded = true;
          break;
        }
      }
      if (!bounded && !b.at_end) follow.merge(b.next);
      bool disjoint = true;
      for (unsigned x = 0; x < 128 && disjoint; ++x)
        if (b.steps[k].set.contains(static_cast<unsigned char>(x)) && follow.contains(static_cast<unsigned char>(x)))
          disjoint = false;
      if (!disjoint) {
        b.steps.resize(k + 1);
        b.next = FirstBytes::full();
        b.at_end = false;
        return;
      }
    }
  }

  // The pattern is one element whose set is exact on ASCII, then '*', '+' or "{n,}" (maybe
  // possessive, not lazy), then its end.
  bool is_one_run() {
    pos_ = 0;
    ascii_exact_ = true;
    if (pattern_.empty() || pattern_[0] == '^') return false;
    auto set = single_char(0);
    if (!set || !ascii_exact_ || pos_ >= pattern_.size()) return false;
    std::optional<Repeat> r = repeat();
    return r && !r->lazy && pos_ == pattern_.size();
  }

  // The pattern is single characters whose sets are exact on ASCII, the last of them maybe
  // repeated by '*', '+' or "{n,}" (maybe possessive, not lazy), and nothing else: the count
  // of them, or nothing.
  std::optional<std::size_t> steps_then_run() {
    pos_ = 0;
    if (pattern_.empty() || pattern_[0] == '^' || has_capturing_group()) return std::nullopt;
    std::size_t count = 0;
    while (pos_ < pattern_.size()) {
      ascii_exact_ = true;
      auto set = single_char(0);
      if (!set || !ascii_exact_) return std::nullopt;
      ++count;
      if (pos_ == pattern_.size()) break;
      if (std::optional<Repeat> r = repeat()) {
        if (r->lazy || pos_ != pattern_.size()) return std::nullopt;
        break;
      }
      if (quantifier_follows()) return std::nullopt;
    }
    return count;
  }

  // Single characters whose sets are exact on ASCII, the last of them maybe a run that gives
  // nothing back, then a look-ahead of single characters, each maybe optional or repeated, that
  // ends the pattern: its steps, when greedy steps decide it (see `Prefix::Ahead`).
  std::optional<Prefix::Ahead> steps_then_ahead() {
    pos_ = 0;
    if (pattern_.empty() || pattern_[0] == '^') return std::nullopt;
    Prefix::Ahead out;
    // The characters before the look-ahead may stand in a group that captures them all.
    out.captured_lead = pattern_.size() > 1 && pattern_[0] == '(' && pattern_[1] != '?';
    if (out.captured_lead) ++pos_;
    const std::string_view lead_end = out.captured_lead ? ")(?=" : "(?=";
    auto step_of = [](const FirstBytes& set, std::uint8_t min, bool run) {
      Prefix::Step step{set, min, run};
      for (unsigned c = 0; c < 128; ++c) step.ascii[c] = set.contains(static_cast<unsigned char>(c));
      return step;
    };
    while (!at(lead_end)) {
      ascii_exact_ = true;
      auto set = single_char(1);
      if (!set || !ascii_exact_) return std::nullopt;
      if (std::optional<Repeat> r = repeat()) {
        if (!r->possessive || !at(lead_end)) return std::nullopt;
        out.lead.push_back(step_of(*set, r->min, true));
        break;
      }
      if (quantifier_follows()) return std::nullopt;
      out.lead.push_back(step_of(*set, 1, false));
    }
    if (out.lead.empty()) return std::nullopt;
    // Nothing else captures: with the lead's group, the engine's captures are the match twice.
    const std::size_t lead_from = out.captured_lead ? 1 : 0;
    if (Parser(pattern_.substr(lead_from, pos_ - lead_from), case_insensitive_).has_capturing_group()) return std::nullopt;
    pos_ += lead_end.size();
    if (Parser(pattern_.substr(pos_), case_insensitive_).has_capturing_group()) return std::nullopt;
    std::vector<FirstBytes> sets;
    while (pos_ < pattern_.size() && pattern_[pos_] != ')') {
      if (at("(?:")) {
        // A group that may take nothing: decided only where it cannot begin, so it takes
        // nothing there.
        lookahead_.reset();
        Result e = element(1);
        if (e.status != Status::MayBeEmpty || e.set.is_full()) return std::nullopt;
        Prefix::AheadStep step;
        step.min = 0;
        step.skipped = true;
        for (unsigned c = 0; c < 128; ++c) step.ascii[c] = e.set.contains(static_cast<unsigned char>(c));
        out.body.push_back(step);
        continue;
      }
      ascii_exact_ = true;
      auto set = single_char(1);
      if (!set || !ascii_exact_) return std::nullopt;
      Prefix::AheadStep step;
      if (pattern_[pos_] == '?' && pos_ + 1 < pattern_.size() && pattern_[pos_ + 1] != '?') {
        ++pos_;
        step.min = 0;
        step.gives_back = true;
        if (pattern_[pos_] == '+') {
          step.gives_back = false;
          ++pos_;
        }
      } else if (std::optional<Repeat> r = repeat()) {
        if (r->lazy) return std::nullopt;
        step.min = r->min;
        step.many = true;
        step.gives_back = !r->possessive;
      }
      if (quantifier_follows()) return std::nullopt;
      for (unsigned c = 0; c < 128; ++c) step.ascii[c] = set->contains(static_cast<unsigned char>(c));
      out.body.push_back(step);
      sets.push_back(*set);
    }
    if (out.body.empty() || pos_ + 1 != pattern_.size()) return std::nullopt;
    // Greedy steps decide the look-ahead when what a step could give back cannot be taken by
    // the steps after it, up to one that must take a character.
    for (std::size_t k = 0; k < out.body.size(); ++k) {
      if (!out.body[k].gives_back) continue;
      for (std::size_t j = k + 1; j < out.body.size(); ++j) {
        for (unsigned c = 0; c < 128; ++c)
          if (out.body[k].ascii[c] && out.body[j].ascii[c]) return std::nullopt;
        if (out.body[j].min > 0) break;
      }
    }
    return out;
  }

  // Whether a group of the pattern captures (a search of the engine fills captures then).
  bool has_capturing_group() const {
    bool in_class = false;
    for (std::size_t i = 0; i < pattern_.size(); ++i) {
      char c = pattern_[i];
      if (c == '\\') {
        ++i;
        continue;
      }
      if (in_class) {
        if (c == ']') in_class = false;
        continue;
      }
      if (c == '[') {
        in_class = true;
        if (i + 1 < pattern_.size() && pattern_[i + 1] == '^') ++i;
        if (i + 1 < pattern_.size() && pattern_[i + 1] == ']') ++i;  // a ']' first is a character
        continue;
      }
      if (c != '(') continue;
      std::string_view after = pattern_.substr(i + 1);
      if (!after.starts_with("?")) return true;
      if (after.starts_with("?<") && !after.starts_with("?<=") && !after.starts_with("?<!")) return true;
      if (after.starts_with("?'") || after.starts_with("?P<")) return true;
    }
    return false;
  }

  std::optional<Prefix> prefix() {
    Prefix out;
    for (;;) {
      Prefix::Branch b;
      std::vector<bool> possessive;
      fork_.reset();
      if (!branch(b, possessive, 0)) return std::nullopt;
      std::vector<Prefix::Branch> forked;
      if (fork_ && fork_->at <= b.steps.size()) {
        for (std::size_t k = 0; k < fork_->words.size(); ++k) {
          const std::vector<Prefix::Step>& word = fork_->words[k];
          Prefix::Branch w = b;
          std::vector<bool> wp = possessive;
          const auto at = static_cast<std::ptrdiff_t>(fork_->at);
          w.steps.insert(w.steps.begin() + at, word.begin(), word.end());
          wp.insert(wp.begin() + at, fork_->possessive[k].begin(), fork_->possessive[k].end());
          settle_runs(w, wp);
          forked.push_back(std::move(w));
        }
      } else {
        settle_runs(b, possessive);
        forked.push_back(std::move(b));
      }
      for (Prefix::Branch& f : forked) {
        // A branch that tests nothing the first-byte set does not admits everything, and so
        // does the whole pattern.
        bool useful = f.steps.size() > 1 || (!f.steps.empty() && f.steps[0].run) || !f.next.is_full() || f.at_end;
        if (!useful) return std::nullopt;
        out.branches.push_back(std::move(f));
      }
      if (pos_ >= pattern_.size()) break;
      if (pattern_[pos_] != '|') return std::nullopt;  // an unbalanced ')'
      ++pos_;
    }
    return out;
  }
};

}  // namespace detail_firstbytes

namespace detail_firstbytes {

// Per lead number: whether more than one pattern begins with it. The lead of one pattern alone
// is read as its other steps are: a memo that other leads keep taking over only costs.
std::array<std::atomic<bool>, kMaxLeads + 1> lead_shared{};

}  // namespace detail_firstbytes

bool Prefix::Branch::admits(std::string_view text, LeadMemo* memo) const {
  std::size_t i = 0;
  const std::size_t n = text.size();
  std::size_t first_step = 0;
  if (memo && lead != 0 && detail_firstbytes::lead_shared[lead].load(std::memory_order_relaxed)) {
    if (memo->at != text.data() || memo->lead != lead) {
      // The character, then the run.
      memo->at = text.data();
      memo->lead = lead;
      memo->outcome = LeadMemo::Outcome::Refused;
      if (n == 0) return false;
      auto b = static_cast<unsigned char>(text[0]);
      if (b >= 0x80) {
        memo->outcome = LeadMemo::Outcome::Admitted;
        return true;
      }
      if (!steps[0].ascii[b]) return false;
      std::size_t j = 1;
      const Step& run = steps[1];
      while (j < n) {
        b = static_cast<unsigned char>(text[j]);
        if (b >= 0x80) {
          memo->outcome = LeadMemo::Outcome::Admitted;
          return true;
        }
        if (!run.ascii[b]) break;
        ++j;
      }
      if (j - 1 < run.min) return false;
      memo->outcome = LeadMemo::Outcome::Steps;
      memo->end = j;
    }
    if (memo->outcome != LeadMemo::Outcome::Steps) return memo->outcome == LeadMemo::Outcome::Admitted;
    i = memo->end;
    first_step = 2;
  }
  for (std::size_t k = first_step; k < steps.size(); ++k) {
    const Step& step = steps[k];
    if (!step.run) {
      if (i >= n) return false;
      auto b = static_cast<unsigned char>(text[i]);
      if (b >= 0x80) return true;
      if (!step.ascii[b]) return false;
      ++i;
      continue;
    }
    const std::size_t from = i;
    while (i < n) {
      auto b = static_cast<unsigned char>(text[i]);
      if (b >= 0x80) return true;
      if (!step.ascii[b]) break;
      ++i;
    }
    if (i - from < step.min) return false;
  }
  if (at_end) {
    // The end of the subject, or (for "$") a line break before it.
    if (i == n) return true;
    auto b = static_cast<unsigned char>(text[i]);
    return b == '\r' || b == '\n' || b == 0x0B || b == 0x0C || b >= 0x80;
  }
  if (next.is_full()) return true;
  if (i >= n) return false;
  return next.contains(static_cast<unsigned char>(text[i]));
}

bool Prefix::admits_steps(std::string_view text, LeadMemo* memo) const {
  for (const Branch& b : branches)
    if (b.admits(text, memo)) return true;
  return false;
}

FirstBytes Prefix::first_bytes() const {
  FirstBytes high;
  high.insert_range(0x80, 0xFF);
  FirstBytes out;
  for (const Branch& b : branches) {
    FirstBytes first = high;
    bool open = true;  // every step so far may take no byte
    for (const Step& step : b.steps) {
      first.merge(step.set);
      if (!step.run || step.min > 0) {
        open = false;
        break;
      }
    }
    if (open) {
      if (b.at_end) {
        for (unsigned char c : {'\r', '\n', '\x0B', '\x0C'}) first.insert(c);
      } else {
        first.merge(b.next);
      }
    }
    out.merge(first);
  }
  return out;
}

namespace {

// Single characters from the start of `text`, the last step maybe a run that takes all it can:
// matched with the length taken, missed, or not decided at a byte beyond ASCII.
inline RunMatch match_steps(const std::vector<Prefix::Step>& steps, std::string_view text) {
  std::size_t i = 0;
  for (const Prefix::Step& step : steps) {
    if (!step.run) {
      if (i >= text.size()) return {true, false, 0};
      auto b = static_cast<unsigned char>(text[i]);
      if (b >= 0x80) return {};
      if (!step.ascii[b]) return {true, false, 0};
      ++i;
      continue;
    }
    // Only the last step is a run: the longest run is the match.
    const std::size_t from = i;
    for (; i < text.size(); ++i) {
      auto b = static_cast<unsigned char>(text[i]);
      if (b >= 0x80) return {};
      if (!step.ascii[b]) break;
    }
    if (i - from < step.min) return {true, false, 0};
  }
  return {true, true, i};
}

}  // namespace

RunMatch whole_run_match(const Prefix& prefix, std::string_view text) {
  return match_steps(prefix.branches[0].steps, text);
}

RunMatch whole_ahead_match(const Prefix& prefix, std::string_view text) {
  const Prefix::Ahead& ahead = *prefix.ahead;
  const std::size_t n = text.size();
  const RunMatch lead = match_steps(ahead.lead, text);
  if (!lead.matched) return lead;
  const std::size_t i = lead.length;
  std::size_t j = i;
  std::size_t given = 0;  // characters the steps took and could give back
  auto failed = [&]() -> RunMatch {
    if (given > detail_firstbytes::kMaxGivenBack) return {};
    return {true, false, 0};
  };
  for (const Prefix::AheadStep& step : ahead.body) {
    if (step.skipped) {
      if (j < n && (static_cast<unsigned char>(text[j]) >= 0x80 || step.ascii[static_cast<unsigned char>(text[j])]))
        return {};
      continue;
    }
    const std::size_t from = j;
    const std::size_t most = step.many ? n : std::min(n, j + 1);
    for (; j < most; ++j) {
      auto b = static_cast<unsigned char>(text[j]);
      if (b >= 0x80) return {};
      if (!step.ascii[b]) break;
    }
    if (j - from < step.min) return failed();
    if (step.gives_back) given += j - from - step.min;
  }
  return {true, true, i};
}

namespace detail_firstbytes {

// The bytes a text can hold where step `j` of the branch begins: the sets of the steps from `j`
// on up to one that must take a byte, then what the branch tests after its steps.
FirstBytes follow_from(const Prefix::Branch& b, std::size_t j) {
  FirstBytes f;
  for (; j < b.steps.size(); ++j) {
    f.merge(b.steps[j].set);
    if (!b.steps[j].run || b.steps[j].min > 0) return f;
  }
  if (b.at_end) {
    for (unsigned char c : {'\r', '\n', '\x0B', '\x0C'}) f.insert(c);
  } else {
    f.merge(b.next);
  }
  return f;
}

// The bytes that can stand second in a text the branch admits whose first byte is taken by one
// of its steps; `open` gains the first bytes that the test after the steps may read instead
// (every step taking nothing), after which the second byte is not looked at.
FirstBytes second_bytes(const Prefix::Branch& b, FirstBytes& open) {
  FirstBytes out;
  add_high(out);  // the test admits at any byte beyond ASCII
  std::size_t k = 0;
  for (; k < b.steps.size(); ++k) {
    // Step k takes the first byte: a run may take the second too, or the steps after it do.
    const Prefix::Step& step = b.steps[k];
    if (step.run) out.merge(step.set);
    out.merge(follow_from(b, k + 1));
    if (!step.run || step.min > 0) break;  // a later step cannot take the first byte
  }
  if (k == b.steps.size()) open.merge(follow_from(b, k));
  return out;
}

}  // namespace detail_firstbytes

namespace detail_firstbytes {

// The number of a branch's character and run, the same for the same two steps.
std::uint32_t lead_number(const Prefix::Step& first, const Prefix::Step& run) {
  struct Lead {
    FirstBytes first;
    FirstBytes run;
    std::uint8_t min;
  };
  static std::mutex mutex;
  static std::vector<Lead> leads;
  std::lock_guard<std::mutex> lock(mutex);
  for (std::size_t k = 0; k < leads.size(); ++k)
    if (leads[k].first == first.set && leads[k].run == run.set && leads[k].min == run.min) {
      lead_shared[k + 1].store(true, std::memory_order_relaxed);
      return static_cast<std::uint32_t>(k + 1);
    }
  if (leads.size() >= kMaxLeads) return 0;
  leads.push_back({first.set, run.set, run.min});
  return static_cast<std::uint32_t>(leads.size());
}

}  // namespace detail_firstbytes

NumberPattern number_pattern(std::string_view pattern, bool case_insensitive) {
  if (case_insensitive) return NumberPattern::None;
  if (pattern == R"(\b0*+([1-9][0-9]*+(_[0-9]++)*+)?)") return NumberPattern::DecimalLiteral;
  if (pattern ==
      R"(\b(0|[1-9][0-9]*+(_[0-9]++)*+)(\.([0-9]++(_[0-9]++)*+)?([eE][+-]?([0-9]++(_[0-9]++)*+))?|([eE][+-]?)"
      R"(([0-9]++(_[0-9]++)*+)))|\.([0-9]++(_[0-9]++)*+)([eE][+-]?([0-9]++(_[0-9]++)*+))?)")
    return NumberPattern::FloatLiteral;
  return NumberPattern::None;
}

NumberMatch number_match(NumberPattern pattern, std::string_view text) {
  if (pattern == NumberPattern::None || text.empty() || text[0] < '1' || text[0] > '9') return {};
  std::size_t n = 1;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n < text.size()) {
    const char next = text[n];
    if (next == '_') return {};
    if (pattern == NumberPattern::FloatLiteral && (next == '.' || next == 'e' || next == 'E')) return {};
  }
  if (pattern == NumberPattern::FloatLiteral) return {true, false, 0};
  return {true, true, n};
}

std::optional<Prefix> prefix_of_pattern(std::string_view pattern, bool case_insensitive) {
  detail_firstbytes::Parser p(pattern, case_insensitive);
  std::optional<Prefix> out = p.prefix();
  if (out) {
    for (Prefix::Branch& b : out->branches) {
      for (Prefix::Step& step : b.steps)
        for (unsigned c = 0; c < 128; ++c) step.ascii[c] = step.set.contains(static_cast<unsigned char>(c));
      if (b.steps.size() >= 2 && !b.steps[0].run && b.steps[1].run)
        b.lead = detail_firstbytes::lead_number(b.steps[0], b.steps[1]);
    }
    FirstBytes second;
    FirstBytes open;
    detail_firstbytes::add_high(open);  // the test admits a text that begins beyond ASCII
    for (const Prefix::Branch& b : out->branches) second.merge(detail_firstbytes::second_bytes(b, open));
    for (unsigned c = 0; c < 256; ++c) {
      out->second[c] = second.contains(static_cast<unsigned char>(c));
      out->open_first[c] = open.contains(static_cast<unsigned char>(c));
    }
  }
  if (out && out->branches.size() == 1) {
    const Prefix::Branch& b = out->branches[0];
    if (b.next.is_full() && !b.at_end && !b.steps.empty()) {
      out->whole_run = b.steps.size() == 1 && b.steps[0].run &&
                       detail_firstbytes::Parser(pattern, case_insensitive).is_one_run();
      if (!out->whole_run) {
        // Single characters, the last maybe a run: the steps are the whole pattern when they
        // are as many and only the last is a run.
        std::optional<std::size_t> count = detail_firstbytes::Parser(pattern, case_insensitive).steps_then_run();
        bool shaped = count && *count == b.steps.size();
        for (std::size_t k = 0; shaped && k + 1 < b.steps.size(); ++k) shaped = !b.steps[k].run;
        out->whole_run = shaped;
      }
    }
  }
  if (out && !out->whole_run) out->ahead = detail_firstbytes::Parser(pattern, case_insensitive).steps_then_ahead();
  if (out) {
    out->number = number_pattern(pattern, case_insensitive);
    out->decided_alone = out->whole_run || out->ahead || out->number != NumberPattern::None;
  }
  return out;
}

void insert_char(FirstBytes& set, char32_t c, bool case_insensitive) {
  set.insert(detail_firstbytes::lead_byte(c));
  if (case_insensitive) {
    if (c < 128) detail_firstbytes::add_ascii_cases(set, c);
    if (c == 0x17F || c == 0x212A) detail_firstbytes::add_ascii_fold_targets(set);
    detail_firstbytes::add_high(set);
  }
}

std::optional<FirstBytes> escape_class(char letter) {
  FirstBytes s;
  char lower = letter;
  bool negate = false;
  if (letter == 'D' || letter == 'S' || letter == 'W') {
    lower = static_cast<char>(letter + 32);
    negate = true;
  }
  if (lower == 'd') {
    s.insert_range('0', '9');
  } else if (lower == 's') {
    s.insert_range(9, 13);
    s.insert(' ');
  } else if (lower == 'w') {
    s.insert_range('0', '9');
    s.insert_range('a', 'z');
    s.insert_range('A', 'Z');
    s.insert('_');
  } else {
    return std::nullopt;
  }
  detail_firstbytes::add_high(s);
  if (negate) {
    FirstBytes inv;
    for (unsigned b = 0; b < 128; ++b)
      if (!s.contains(static_cast<unsigned char>(b))) inv.insert(static_cast<unsigned char>(b));
    detail_firstbytes::add_high(inv);
    return inv;
  }
  return s;
}

FirstBytes of_pattern(std::string_view pattern, bool case_insensitive) {
  detail_firstbytes::Parser p(pattern, case_insensitive);
  detail_firstbytes::Result r = p.alternation(0);
  if (r.status == detail_firstbytes::Status::GiveUp || p.pos() != pattern.size()) return FirstBytes::full();
  return r.set;
}

FirstBytes of_matcher(const grammar::Matcher& m, const grammar::KeywordSettings& settings, bool dynamic) {
  using grammar::MatcherKind;
  if (dynamic) return FirstBytes::full();
  FirstBytes s;
  switch (m.kind) {
    case MatcherKind::DetectChar:
    case MatcherKind::Detect2Chars:
    case MatcherKind::RangeDetect:
    case MatcherKind::LineContinue:
      s.insert(detail_firstbytes::lead_byte(m.char0));
      return s;
    case MatcherKind::AnyChar:
      for (std::size_t i = 0; i < m.text.size();) {
        text::Decoded d = text::decode_at(m.text, i);
        s.insert(detail_firstbytes::lead_byte(d.cp));
        i += d.len;
      }
      return s;
    case MatcherKind::StringDetect:
    case MatcherKind::WordDetect:
      if (m.text.empty()) return s;
      insert_char(s, text::decode_at(m.text, 0).cp, m.case_insensitive);
      return s;
    case MatcherKind::RegExpr:
      return of_pattern(m.text, m.case_insensitive);
    case MatcherKind::Keyword:
      for (char32_t b = 0; b < 128; ++b)
        if (!settings.is_delimiter(b)) s.insert(static_cast<unsigned char>(b));
      detail_firstbytes::add_high(s);
      return s;
    case MatcherKind::Int:
      s.insert('-');
      s.insert_range('0', '9');
      return s;
    case MatcherKind::Float:
      s.insert('+');
      s.insert('-');
      s.insert('.');
      s.insert_range('0', '9');
      return s;
    case MatcherKind::HlCOct:
    case MatcherKind::HlCHex:
      s.insert('-');
      s.insert('0');
      return s;
    case MatcherKind::HlCStringChar:
      s.insert('\\');
      return s;
    case MatcherKind::HlCChar:
      s.insert('\'');
      return s;
    case MatcherKind::DetectSpaces:
      s.insert_range(9, 13);
      s.insert(' ');
      return s;
    case MatcherKind::DetectIdentifier:
      s.insert_range('a', 'z');
      s.insert_range('A', 'Z');
      s.insert('_');
      return s;
    case MatcherKind::IncludeRules:
      return FirstBytes::full();
  }
  return FirstBytes::full();
}

}  // namespace brenk_highlight::firstbytes
