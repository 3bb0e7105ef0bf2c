// The inline scanner: one left-to-right pass over the characters of a text. Closers that do not
// depend on the opener (the next "]", the next closing quote, the end of an address or URI run)
// come from indexes built once per scanned text, so every text is scanned in linear time.
#include <algorithm>
#include <limits>

#include "base/stack/segment.hpp"
#include "readers/note_copies.hpp"
#include "readers/rst/directive_options.hpp"
#include "readers/rst/inline_helpers.hpp"
#include "readers/rst/parser.hpp"
#include "base/text/smart_fold.hpp"
#include "readers/url_schemes.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rst {

using namespace inline_helpers;
using brenk_core::extensions::Extension;
namespace u8 = brenk_base::utf8;

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

bool ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_alnum(char32_t c) { return ascii_letter(c) || (c >= '0' && c <= '9'); }
// Non-ASCII letters and characters such as ":" or "(" end the part of an address before the "@".
bool local_part_char(char32_t c) {
  if (ascii_alnum(c)) return true;
  switch (c) {
    case '`': case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '/': case '=': case '?': case '^': case '_': case '{': case '|':
    case '}': case '~':
      return true;
    default:
      return false;
  }
}

// Holds the state of one scan: plain characters gather in pending_, finished nodes go to out_, and
// index tables are filled when first needed. Footnote counters, allowances and expansion stacks
// must outlast a scan, so they live in the Parser behind p_. A handler that returns true has moved
// i past what it consumed; one that returns false leaves i alone, and run tries the next rule.
class Scanner {
 public:
  Scanner(Parser& p, std::string_view text) : p_(p), cs_(u8::to_chars(text)), n_(cs_.size()) {}

  ast::Inlines run();

 private:
  std::optional<char32_t> at(std::size_t k) const {
    return k < n_ ? std::optional<char32_t>(cs_[k]) : std::nullopt;
  }
  std::string slice(std::size_t a, std::size_t b) const { return to_utf8(cs_, a, b); }
  void flush() {
    if (!pending_.empty()) push_text(out_, pending_);
    pending_.clear();
  }
  // Pending text stands before x in the source, so it has to go out first.
  void emit(ast::Inline x) {
    flush();
    out_.push_back(std::move(x));
  }
  // True when markup sits directly between matching quotes or angle brackets, as in <*x*>; callers
  // then leave it as text. Parentheses do not count, so (*x*) is still emphasis.
  bool quote_pair_rejects(std::optional<char32_t> before, std::optional<char32_t> after) const {
    if (!before || !after) return false;
    return (*before == '<' && *after == '>') || (*before == '\'' && *after == '\'') ||
           (*before == '"' && *after == '"');
  }
  // The next index >= from holding c, or kNone; built once per character kind.
  std::uint32_t next_of(char32_t c, std::size_t from);
  std::uint32_t next_closing_quote(char32_t q, std::size_t from);

  std::string next_anonymous();
  bool inline_target(std::size_t& i);
  bool simple_reference(std::size_t& i);
  bool emphasis(std::size_t& i);
  bool prefix_role(std::size_t& i);
  bool note_reference(std::size_t& i);
  bool substitution(std::size_t& i);
  bool backquote(std::size_t& i);
  bool autolink(std::size_t& i);
  bool smart(std::size_t& i);
  std::optional<std::size_t> domain_end(std::size_t at);

  Parser& p_;
  std::vector<char32_t> cs_;
  std::size_t n_;
  std::string pending_;
  ast::Inlines out_;
  std::vector<std::pair<char32_t, std::vector<std::uint32_t>>> next_index_;
  std::vector<std::uint32_t> close_single_, close_double_;
  std::vector<std::uint32_t> local_end_, uri_end_;
  std::vector<std::uint32_t> domain_memo_;  // per '@': end + 1, 0 = unknown, kNone = none
};

// Fills the table from the end. For "a]b]" and "]" the entries are 1, 1, 3, 3 and kNone, so a
// search from 2 gives 3. The extra last entry lets the loop read idx[k + 1] at the final
// character.
std::uint32_t Scanner::next_of(char32_t c, std::size_t from) {
  if (from >= n_) return kNone;
  auto it = std::find_if(next_index_.begin(), next_index_.end(),
                         [&](const auto& e) { return e.first == c; });
  if (it == next_index_.end()) {
    std::vector<std::uint32_t> idx(n_ + 1, kNone);
    for (std::size_t k = n_; k-- > 0;) idx[k] = cs_[k] == c ? static_cast<std::uint32_t>(k) : idx[k + 1];
    next_index_.emplace_back(c, std::move(idx));
    it = next_index_.end() - 1;
  }
  return it->second[from];
}

// Unlike next_of, this steps over backslash pairs. In a\"b" the backslash at 1 copies the entry of
// 3, so a search from 0 passes the escaped quote at 2 and finds the one at 4, if it can close. A
// backslash as the last character reads idx[n_ + 1], hence two spare entries.
std::uint32_t Scanner::next_closing_quote(char32_t q, std::size_t from) {
  auto& idx = q == '"' ? close_double_ : close_single_;
  if (idx.empty()) {
    idx.assign(n_ + 2, kNone);
    for (std::size_t k = n_; k-- > 0;) {
      if (cs_[k] == '\\') idx[k] = idx[k + 2];
      else if (cs_[k] == q && brenk_base::smart_fold::can_close_quote(cs_, k, q)) idx[k] = static_cast<std::uint32_t>(k);
      else idx[k] = idx[k + 1];
    }
  }
  return from <= n_ ? idx[from] : kNone;
}

// Tries the rules in a fixed order and adds the character to pending_ when none applies. The
// result is moved out of out_, so a Scanner is good for one run.
ast::Inlines Scanner::run() {
  std::size_t i = 0;
  while (i < n_) {
    char32_t c = cs_[i];
    std::optional<char32_t> prev = i > 0 ? std::optional<char32_t>(cs_[i - 1]) : std::nullopt;
    if (c == '\\') {
      if (i + 1 >= n_) {
        pending_ += '\\';
        ++i;
      } else {
        if (!is_ws(cs_[i + 1])) u8::append(pending_, cs_[i + 1]);
        i += 2;
      }
      continue;
    }
    if (c == '_' && (inline_target(i) || simple_reference(i))) continue;
    if (c == '*' && inline_start_ok(prev) && emphasis(i)) continue;
    if (c == ':' && inline_start_ok(prev) && prefix_role(i)) continue;
    if (c == '[' && inline_start_ok(prev) && note_reference(i)) continue;
    if (c == '|' && substitution(i)) continue;
    if (c == '`' && backquote(i)) continue;
    // Links are tried only at the start of the text, after whitespace or after an opening bracket,
    // not at letters inside a word.
    if ((!prev || is_ws(*prev) || *prev == '(' || *prev == '[' || *prev == '{') && autolink(i))
      continue;
    if (p_.extensions.has(Extension::smart) && smart(i)) continue;
    u8::append(pending_, c);
    ++i;
  }
  flush();
  return std::move(out_);
}

// The next anonymous target. One that names another target ("Other_") is a reference to it,
// resolved with the named references after parsing.
std::string Scanner::next_anonymous() {
  const auto& anon = p_.defs.anonymous_targets;
  // The counter sits in the parser, so nested scans draw from the same sequence. It advances even
  // when the targets have run out, and the link then gets an empty URL.
  std::size_t k = p_.anonymous_index++;
  if (k >= anon.size()) return {};
  if (auto ref = indirect_referent(anon[k])) return defer_reference(*ref);
  return anon[k];
}

bool Scanner::inline_target(std::size_t& i) {
  if (at(i + 1) != U'`' || !inline_start_ok(i > 0 ? at(i - 1) : std::nullopt)) return false;
  std::uint32_t close = next_of('`', i + 2);
  if (close == kNone) return false;
  std::string content = slice(i + 2, close);
  if (trim(content).empty()) return false;
  ast::Inlines xs = p_.inlines_no_trim(content);
  trim_inlines(xs);
  ast::Span sp;
  sp.attr = ast::Attr{ast::slug(ast::to_plain_text(xs)), {}, {}};
  sp.content = std::move(xs);
  emit(std::move(sp));
  i = close + 1;
  return true;
}

// The name is already in pending_ when its underscore is met, so it is taken back from there. In
// "foo_bar_" the first underscore is followed by "b" and stays text; at the second, all of
// "foo_bar" is recovered. A name cannot reach back over an emitted node, because emit empties
// pending_.
bool Scanner::simple_reference(std::size_t& i) {
  bool anonymous = at(i + 1) == U'_';
  std::size_t after = i + (anonymous ? 2 : 1);
  if (!inline_end_ok(at(after))) return false;
  auto name = trailing_reference_name(pending_);
  if (!name || !inline_start_ok(name->second)) return false;
  if (quote_pair_rejects(name->second, at(after))) return false;
  pending_.resize(pending_.size() - name->first.size());
  std::string url;
  if (anonymous) {
    url = next_anonymous();
  } else {
    url = defer_reference(name->first);
  }
  ast::Inlines text;
  text.push_back(ast::Str{name->first});
  emit(ast::Link{ast::Attr{}, std::move(text), ast::Target{std::move(url), ""}});
  i = after;
  return true;
}

// The body goes to literal_text, which resolves escapes but scans no nested markup. A star
// followed by whitespace does not open, so "2 * 3" stays text.
bool Scanner::emphasis(std::size_t& i) {
  std::optional<char32_t> before = i > 0 ? at(i - 1) : std::nullopt;
  if (at(i + 1) == U'*') {
    if (i + 2 >= n_ || is_ws(cs_[i + 2])) return false;
    std::string buf;
    for (std::size_t k = i + 2; k < n_;) {
      // The backslash stays in buf because literal_text resolves it later; taking both characters
      // at once keeps an escaped star from closing the body.
      if (cs_[k] == '\\') {
        buf += '\\';
        if (k + 1 < n_) u8::append(buf, cs_[k + 1]);
        k += 2;
        continue;
      }
      if (cs_[k] == '*' && k + 1 < n_ && cs_[k + 1] == '*') {
        if (quote_pair_rejects(before, at(k + 2))) return false;
        emit(ast::Strong{literal_text(buf)});
        i = k + 2;
        return true;
      }
      u8::append(buf, cs_[k]);
      ++k;
    }
    return false;
  }
  if (i + 1 >= n_ || is_ws(cs_[i + 1])) return false;
  ast::Inlines body;
  std::string buf;
  for (std::size_t k = i + 1; k < n_;) {
    if (cs_[k] == '\\') {
      buf += '\\';
      if (k + 1 < n_) u8::append(buf, cs_[k + 1]);
      k += 2;
      continue;
    }
    if (cs_[k] == '*') {
      std::size_t r = k;
      while (r < n_ && cs_[r] == '*') ++r;
      // A run of two or more stars with a non-space after it does not close the emphasis: its
      // stars are dropped and the body goes on. In "*a**b*" the pair at 2 is passed over and the
      // star at 5 closes.
      if (r - k >= 2 && r < n_ && !is_ws(cs_[r])) {
        for (auto& x : literal_text(buf)) body.push_back(std::move(x));
        buf.clear();
        k = r;
        continue;
      }
      for (auto& x : literal_text(buf)) body.push_back(std::move(x));
      if (quote_pair_rejects(before, at(k + 1))) return false;
      emit(ast::Emph{std::move(body)});
      i = k + 1;
      return true;
    }
    u8::append(buf, cs_[k]);
    ++k;
  }
  return false;
}

// Handles a role written before its text, such as :sup:`x`. parse_role gives the index just past
// the second colon, here 5, where the backquote must stand without a gap.
bool Scanner::prefix_role(std::size_t& i) {
  auto role = parse_role(cs_, i);
  if (!role || at(role->second) != U'`') return false;
  std::uint32_t close = next_of('`', role->second + 1);
  if (close == kNone) return false;
  std::string content = slice(role->second + 1, close);
  emit(p_.apply_role(role->first, content));
  i = close + 1;
  return true;
}

// The label picks the body: "*" and "#" take the next unnamed footnote in order, digits and
// "#name" are looked up, and other labels become a citation link. When no footnote body is found,
// the reference stays text.
bool Scanner::note_reference(std::size_t& i) {
  std::uint32_t close = next_of(']', i + 1);
  if (close == kNone || at(close + 1) != U'_' || !inline_end_ok(at(close + 2))) return false;
  std::string label = slice(i + 1, close);
  if (label.empty()) return false;
  const Lines* body = nullptr;
  const auto& d = p_.defs;
  bool digits = std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (label == "*") {
    if (p_.next_symbol_footnote >= d.symbol_footnotes.size()) return false;
    body = &d.symbol_footnotes[p_.next_symbol_footnote++];
  } else if (label == "#") {
    if (p_.next_auto_footnote >= d.numbered_footnotes.size()) return false;
    body = &d.numbered_footnotes[p_.next_auto_footnote++];
  } else if (digits || (label.size() > 1 && label[0] == '#')) {
    auto it = d.footnotes.find(label);
    if (it == d.footnotes.end()) return false;
    body = &it->second;
  } else {
    ast::Attr a;
    a.classes.push_back("citation");
    ast::Inlines text;
    text.push_back(ast::Str{"[" + label + "]"});
    emit(ast::Link{std::move(a), std::move(text), ast::Target{"#" + label, ""}});
    i = close + 2;
    return true;
  }
  // A body that is being expanded into this very reference stays text (a footnote that refers
  // to itself), and all copies together stay within the document's allowance.
  if (std::find(p_.notes_expanding.begin(), p_.notes_expanding.end(), body) != p_.notes_expanding.end())
    return false;
  // The source size is charged before the body is parsed, so a note refused here costs no parsing;
  // charge_copy then deals with the finished blocks.
  std::uint64_t source = 0;
  for (auto l : *body) source += l.size() + note_copies::kNodeCost;
  if (!p_.allowances.notes.take(source)) return false;
  // Bodies are compared by address, so the footnote containers in defs must not move during
  // expansion. The entry has to come off again, or a later reference to the same note would be
  // taken for a self-reference.
  p_.notes_expanding.push_back(body);
  ast::Blocks blocks = p_.blocks(*body);
  p_.notes_expanding.pop_back();
  if (!note_copies::charge_copy(p_.allowances.notes, blocks)) return false;
  // The flush turns a trailing blank in pending_ into a Space node, which is then removed, so in
  // "word [1]_" the note follows the word directly.
  flush();
  if (!out_.empty() && out_.back().is<ast::Space>()) out_.pop_back();
  out_.push_back(ast::Note{std::move(blocks)});
  i = close + 2;
  return true;
}

bool Scanner::substitution(std::size_t& i) {
  if (i + 1 >= n_ || is_ws(cs_[i + 1])) return false;
  std::uint32_t close = next_of('|', i + 1);
  if (close == kNone) return false;
  std::string text = slice(i + 1, close);
  bool link = at(close + 1) == U'_';
  std::string key = normalize_name(text);
  i = close + 1 + (link ? 1 : 0);
  auto it = p_.defs.substitutions.find(key);
  // A key already in expanding would substitute itself without end, so it is treated like an
  // undefined one and shown with its bars.
  bool usable = it != p_.defs.substitutions.end() &&
                std::find(p_.expanding.begin(), p_.expanding.end(), key) == p_.expanding.end();
  if (usable && !it->second.is_image) {
    // The text scanned for substitutions stays within the document's allowance, so that
    // definitions referring to each other cannot grow the document exponentially.
    std::uint64_t cost = it->second.text.size() + note_copies::kNodeCost;
    if (!p_.allowances.substitutions.take(cost)) usable = false;
  }
  if (!usable) {
    ast::Inlines shown;
    push_text(shown, "|" + text + "|");
    emit(ast::Link{ast::Attr{}, std::move(shown), ast::Target{"##SUBST##|" + text + "|", ""}});
    return true;
  }
  const auto& sub = it->second;
  ast::Inline made;
  if (sub.is_image) {
    made = ast::Image{sub.attr, sub.alt, ast::Target{sub.url, ""}};
  } else {
    p_.expanding.push_back(key);
    ast::Inlines xs = p_.inlines_no_trim(sub.text);
    p_.expanding.pop_back();
    trim_inlines(xs);
    // A single node is used as it is; none or several are wrapped in a Span, because made holds
    // exactly one node.
    if (xs.size() == 1) {
      made = std::move(xs[0]);
    } else {
      ast::Span sp;
      sp.content = std::move(xs);
      made = std::move(sp);
    }
  }
  if (link) {
    ast::Inlines inner;
    inner.push_back(std::move(made));
    made = ast::Link{ast::Attr{}, std::move(inner), ast::Target{defer_reference(text), ""}};
  }
  emit(std::move(made));
  return true;
}

// Handles literals, roles, references and default-role text. An opening pair without a closing
// pair stays text: its second backquote is then refused too, as inline_start_ok does not accept a
// backquote before it.
bool Scanner::backquote(std::size_t& i) {
  if (at(i + 1) == U'`') {
    for (std::uint32_t j = next_of('`', i + 2); j != kNone; j = next_of('`', j + 1)) {
      if (at(j + 1) == U'`') {
        emit(ast::Code{ast::Attr{}, options::normalize_inline_literal(slice(i + 2, j))});
        i = j + 2;
        return true;
      }
    }
    return false;
  }
  std::optional<char32_t> before = i > 0 ? at(i - 1) : std::nullopt;
  if (!inline_start_ok(before)) return false;
  std::uint32_t close = next_of('`', i + 1);
  if (close == kNone) return false;
  std::string content = slice(i + 1, close);
  std::size_t after = close + 1;
  // If no role follows the colon, as in "`x`: y", the default role at the end applies and the
  // colon is left for run.
  if (at(after) == U':') {
    if (auto role = parse_role(cs_, after)) {
      if (quote_pair_rejects(before, at(role->second))) return false;
      emit(p_.apply_role(role->first, content));
      i = role->second;
      return true;
    }
  }
  if (at(after) == U'_') {
    bool anonymous = at(after + 1) == U'_';
    std::size_t end = after + (anonymous ? 2 : 1);
    if (quote_pair_rejects(before, at(end))) return false;
    auto [label, uri] = split_embedded_uri(content);
    bool blank_label = trim(label).empty();
    std::string text = blank_label ? (uri ? *uri : std::string()) : label;
    std::string url;
    // An embedded URI uses up no anonymous target, even with two underscores. The URL is settled
    // before the text is scanned below, since nested anonymous references draw from the same
    // counter and would otherwise take this link's target.
    if (uri) {
      auto ref = indirect_referent(*uri);
      url = ref ? defer_reference(*ref) : *uri;
    } else if (anonymous) {
      url = next_anonymous();
    } else {
      url = defer_reference(label);
    }
    // A named link with its own URI also defines its label as a target: `Docs <a.html>`_ maps the
    // normalized "Docs" to a.html. URLs that start with the defer marker are not recorded.
    if (!anonymous && !blank_label && url.compare(0, kDeferMarker.size(), kDeferMarker) != 0)
      p_.targets[normalize_name(label)] = url;
    ast::Inlines xs = p_.inlines_no_trim(text);
    trim_inlines(xs);
    emit(ast::Link{ast::Attr{}, std::move(xs), ast::Target{std::move(url), ""}});
    i = end;
    return true;
  }
  if (quote_pair_rejects(before, at(after))) return false;
  emit(p_.apply_role(p_.default_role, content));
  i = after;
  return true;
}

// Returns the end of the domain after the "@" at at_pos; it needs at least one dot. A trailing
// hyphen is cut off and ends the domain: "@b.c-" gives 4, stored as 5. The result is kept because
// several starting points can lead to the same "@".
std::optional<std::size_t> Scanner::domain_end(std::size_t at_pos) {
  if (domain_memo_.empty()) domain_memo_.assign(n_, 0);
  std::uint32_t& memo = domain_memo_[at_pos];
  if (memo == kNone) return std::nullopt;
  if (memo != 0) return memo - 1;
  std::size_t k = at_pos + 1;
  std::optional<std::size_t> result;
  if (k < n_ && ascii_alnum(cs_[k])) {
    int dots = 0;
    std::size_t end = k;
    while (true) {
      std::size_t s = k;
      while (k < n_ && (ascii_alnum(cs_[k]) || cs_[k] == '-')) ++k;
      std::size_t e = k;
      while (e > s && cs_[e - 1] == '-') --e;
      end = e;
      if (e != k || k >= n_ || cs_[k] != '.') break;
      ++dots;
      if (k + 1 < n_ && ascii_alnum(cs_[k + 1])) {
        ++k;
        continue;
      }
      break;
    }
    if (dots > 0 && end > at_pos + 1) result = end;
  }
  memo = result ? static_cast<std::uint32_t>(*result + 1) : kNone;
  return result;
}

bool Scanner::autolink(std::size_t& i) {
  if (ascii_letter(cs_[i])) {
    std::size_t k = i;
    while (k < n_ && (ascii_alnum(cs_[k]) || cs_[k] == '+' || cs_[k] == '-' || cs_[k] == '.')) ++k;
    if (k + 2 < n_ && cs_[k] == ':' && cs_[k + 1] == '/' && cs_[k + 2] == '/') {
      std::string scheme;
      for (std::size_t s = i; s < k; ++s)
        scheme += static_cast<char>(cs_[s] >= 'A' && cs_[s] <= 'Z' ? cs_[s] + 32 : cs_[s]);
      if (url_schemes::is_scheme(scheme)) {
        if (uri_end_.empty()) {
          uri_end_.assign(n_ + 1, static_cast<std::uint32_t>(n_));
          for (std::size_t q = n_; q-- > 0;)
            uri_end_[q] = (is_ws(cs_[q]) || cs_[q] == '<' || cs_[q] == '>') ? static_cast<std::uint32_t>(q)
                                                                         : uri_end_[q + 1];
        }
        std::size_t body = k + 3;
        std::size_t e = uri_end_[i];
        if (e < body) e = body;
        // Bracket counts of the URI body, kept as trailing characters are removed.
        long open[3] = {0, 0, 0}, shut[3] = {0, 0, 0};
        static constexpr char32_t kOpen[3] = {'(', '[', '{'}, kShut[3] = {')', ']', '}'};
        for (std::size_t q = body; q < e; ++q)
          for (int b = 0; b < 3; ++b) {
            open[b] += cs_[q] == kOpen[b];
            shut[b] += cs_[q] == kShut[b];
          }
        // Trailing punctuation is peeled off the URI. For a body of "x/(b))." the full stop goes,
        // then one ")" because two close and one opens; with one of each left, the bracket is kept
        // and the loop stops.
        while (e > body) {
          char32_t last = cs_[e - 1];
          if (last == '!' || last == '"' || last == '\'' || last == '*' || last == ',' ||
              last == '.' || last == ':' || last == '?' || last == '_' || last == '~') {
            --e;
            continue;
          }
          int b = last == ')' ? 0 : last == ']' ? 1 : last == '}' ? 2 : -1;
          if (b >= 0) {
            if (shut[b] > open[b]) {
              --shut[b];
              --e;
              continue;
            }
            break;
          }
          // A semicolon may end a character reference: in "a&lt;" the search back over "lt" meets
          // the ampersand and the whole reference goes, leaving "a". Without an ampersand only the
          // semicolon goes.
          if (last == ';') {
            --e;
            std::size_t q = e;
            while (q > body && (ascii_alnum(cs_[q - 1]) || cs_[q - 1] == '#')) --q;
            if (q > body && cs_[q - 1] == '&') e = q - 1;
            continue;
          }
          break;
        }
        // The shown text keeps the URI as written, while the target passes through escape_uri. If
        // nothing is left after the slashes, the address rule below is tried.
        if (e > body) {
          std::string uri = slice(i, e);
          ast::Inlines text;
          text.push_back(ast::Str{uri});
          emit(ast::Link{ast::Attr{}, std::move(text), ast::Target{escape_uri(uri), ""}});
          i = e;
          return true;
        }
      }
    }
  }
  if (local_end_.empty()) {
    local_end_.assign(n_ + 1, static_cast<std::uint32_t>(n_));
    for (std::size_t q = n_; q-- > 0;)
      local_end_[q] = local_part_char(cs_[q]) ? local_end_[q + 1] : static_cast<std::uint32_t>(q);
  }
  // An address needs a non-empty run of local-part characters that stops exactly at an "@".
  std::size_t le = local_end_[i];
  if (le == i || le >= n_ || cs_[le] != '@') return false;
  auto end = domain_end(le);
  if (!end) return false;
  std::string addr = slice(i, *end);
  ast::Inlines text;
  text.push_back(ast::Str{addr});
  emit(ast::Link{ast::Attr{}, std::move(text), ast::Target{"mailto:" + addr, ""}});
  i = *end;
  return true;
}

bool Scanner::smart(std::size_t& i) {
  char32_t c = cs_[i];
  if (c == '.' || c == '-') {
    std::size_t k = i;
    while (k < n_ && cs_[k] == c) ++k;
    pending_ += c == '.' ? brenk_base::smart_fold::fold_ellipsis_run(k - i) : brenk_base::smart_fold::fold_dash_run_greedy(k - i);
    i = k;
    return true;
  }
  if (c != '\'' && c != '"') return false;
  static constexpr std::string_view kRightSingle = "\u2019", kLeftDouble = "\u201C",
                                    kRightDouble = "\u201D";
  if (brenk_base::smart_fold::left_flanking(cs_, i)) {
    // A single quote after a letter or digit is an apostrophe, as in "don't"; without this check
    // it could open a quotation that runs to a later quote.
    if (c == '\'' && i > 0 && is_alnum(cs_[i - 1])) {
      pending_ += kRightSingle;
      ++i;
      return true;
    }
    std::uint32_t j = next_closing_quote(c, i + 1);
    if (j != kNone) {
      ast::Inlines xs = p_.inlines_no_trim(slice(i + 1, j));
      trim_inlines(xs);
      emit(ast::Quoted{c == '"' ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote, std::move(xs)});
      i = j + 1;
      return true;
    }
    // Without a closer, a double quote still becomes an opening mark, while a single one is taken
    // as an apostrophe, as in 'tis.
    pending_ += c == '\'' ? kRightSingle : kLeftDouble;
  } else {
    pending_ += c == '\'' ? kRightSingle : kRightDouble;
  }
  ++i;
  return true;
}

}  // namespace

// Keeps whitespace at the edges of the result. At the depth limit the text comes back as plain
// words with its markup unread, which ends the recursion.
ast::Inlines Parser::inlines_no_trim(std::string_view text) {
  if (inline_depth >= kMaxInlineDepth) {
    ast::Inlines out;
    inline_helpers::push_text(out, text);
    return out;
  }
  // Handlers call back into this method for nested text. The count must return to its old value,
  // or texts that merely follow one another would use up the limit.
  ++inline_depth;
  ast::Inlines out = brenk_base::stack::grow([&] { return Scanner(*this, text).run(); });
  --inline_depth;
  return out;
}

ast::Inlines Parser::inlines(std::string_view text) {
  ast::Inlines xs = inlines_no_trim(text);
  trim_inlines(xs);
  return xs;
}

}  // namespace brenk_readers::rst
