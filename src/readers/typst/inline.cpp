// Inline markup: text and its shorthands, emphasis, smart quotes, raw text, math spans, labels,
// references, bare links, comments and escapes.
#include <algorithm>
#include <array>
#include <string_view>

#include <unicode/uchar.h>

#include "readers/typst/math.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace {


bool is_wide(char32_t c) {
  return (c >= 0x3000 && c <= 0x318F) || (c >= 0x31F0 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xA000 && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE6F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x1B000 && c <= 0x1B16F) || (c >= 0x1F200 && c <= 0x1F2FF) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// ASCII characters that inline markup gives no meaning: letters, digits and the punctuation no
// case of the inline reader looks at (`h` only after a letter or digit: it may start a link).
constexpr std::array<bool, 128> kPlainText = [] {
  std::array<bool, 128> t{};
  for (char c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (char c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (char c : std::string_view("!%&()+,:;=>?[]^{|}")) t[static_cast<std::size_t>(c)] = true;
  return t;
}();

// Scans the plain ASCII text that starts at `from` (see kPlainText; `h` only after a letter or
// digit) and narrows it into `narrow`, which holds `held` characters and goes into `pending`
// whenever it is full (`spilled` then set). Returns where the run ends. Kept apart from the
// inline loop so that its few values stay in registers.
std::size_t scan_plain(const char32_t* text, std::size_t from, std::size_t lim, char32_t stop_char,
                       char (&narrow)[64], std::size_t& held, std::string& pending, bool& spilled) {
  std::size_t m = held;
  std::size_t i = from;
  for (; i < lim; ++i) {
    const char32_t d = text[i];
    if (d >= 0x80 || !kPlainText[d] || d == stop_char) break;
    if (d == 'h') {
      const char32_t b = text[i - 1];
      if (!((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))) break;
    }
    if (m == sizeof narrow) {
      pending.append(narrow, m);
      m = 0;
      spilled = true;
    }
    narrow[m++] = static_cast<char>(d);
  }
  held = m;
  return i;
}

bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The text gathered so far becomes a node made in place; `pending` keeps its room for the next.
void flush(std::string& pending, ast::Inlines& result) {
  if (pending.empty()) return;
  result.emplace_back(std::in_place_type<ast::Str>, std::string_view(pending));
  pending.clear();
}

// Appends characters as UTF-8, runs of ASCII narrowed through a small buffer.
void append_chars(std::string& out, std::u32string_view chars) {
  for (std::size_t k = 0; k < chars.size();) {
    if (chars[k] >= 0x80) {
      brenk_base::utf8::append(out, chars[k++]);
      continue;
    }
    char narrow[64];
    std::size_t m = 0;
    while (k < chars.size() && m < sizeof narrow && chars[k] < 0x80) narrow[m++] = static_cast<char>(chars[k++]);
    out.append(narrow, m);
  }
}

char32_t last_char_of(const std::string& s) {
  if (s.empty()) return 0;
  return brenk_base::utf8::decode_at(s, brenk_base::utf8::prev_start(s, s.size()));
}

}  // namespace

bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  auto uc = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(uc, UCHAR_ALPHABETIC)) return true;
  auto cat = u_charType(uc);
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

bool is_white(char32_t c) {
  if (c < 0x80) return (c >= '\t' && c <= '\r') || c == ' ';  // the property's ASCII members
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

void trim_trailing_space(ast::Inlines& list) {
  if (!list.empty() && is_sep(list.back())) list.pop_back();
}

ast::Inlines text_inlines(std::u32string_view text) {
  ast::Inlines out;
  std::string run;
  for (char32_t c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      flush(run, out);
      if (c == ' ' || c == '\t') out.push_back(ast::Space{});
      else out.push_back(ast::SoftBreak{});
    } else {
      brenk_base::utf8::append(run, c);
    }
  }
  flush(run, out);
  return out;
}

ast::Inline reference(const std::string& name, ast::Inlines supplement) {
  ast::Attr attr;
  attr.classes.push_back("ref");
  return ast::Link(std::move(attr), std::move(supplement), ast::Target{"#" + name, ""});
}

std::size_t Parser::skip_comment(std::size_t at_pos) const {
  // at_pos is at "/*"; returns the position after the matching "*/" or the end limit.
  std::size_t i = at_pos + 2;
  std::size_t open = 1;
  while (i < limit()) {
    if (chars_[i] == '/' && at(i + 1) == '*') {
      ++open;
      i += 2;
    } else if (chars_[i] == '*' && at(i + 1) == '/') {
      i += 2;
      if (--open == 0) return i;
    } else {
      ++i;
    }
  }
  return limit();
}

// The matching `]` of the `[` at `open`, skipping escapes, raw text, comments and strings.
//
// A scan from one `[` passes every `[` inside it in the same state as a scan from that `[`
// would, so all the brackets it meets are resolved together and remembered: unmatched brackets
// in a row cost one scan, not one each.
std::optional<std::size_t> Parser::balanced(std::size_t open) const {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::size_t lim = limit();
  // A match found under one limit holds under any limit beyond it (below it there is none); no
  // match under one limit means none under a smaller one.
  if (const auto* found = brackets_.find(open)) {
    auto [close, scanned_to] = *found;
    if (close != kNone) {
      if (close < lim) return close;
      return std::nullopt;
    }
    if (lim <= scanned_to) return std::nullopt;
  }
  std::vector<std::size_t> stack;
  std::size_t i = open;
  while (i < lim) {
    char32_t c = chars_[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '`') {
      std::size_t n = 0;
      while (at(i) == '`') { ++n; ++i; }
      while (i < lim) {
        if (chars_[i] == '`') {
          std::size_t m = 0;
          while (at(i) == '`') { ++m; ++i; }
          if (m >= n) break;
        } else {
          ++i;
        }
      }
    } else if (c == '/' && at(i + 1) == '/') {
      while (i < lim && chars_[i] != '\n') ++i;
    } else if (c == '/' && at(i + 1) == '*') {
      i = skip_comment(i);
    } else if (c == '[') {
      stack.push_back(i);
      ++i;
    } else if (c == ']') {
      if (!stack.empty()) {
        brackets_[stack.back()] = {i, lim};
        stack.pop_back();
        if (stack.empty()) return i;
      }
      ++i;
    } else {
      ++i;
    }
  }
  for (std::size_t s : stack) brackets_[s] = {kNone, lim};
  return std::nullopt;
}

bool Parser::toggles_emphasis() const {
  if (pos_ + 1 >= limit() || pos_ == 0) return true;
  char32_t before = chars_[pos_ - 1];
  char32_t after = chars_[pos_ + 1];
  if (!is_word_char(before) || is_wide(before)) return true;
  if (!is_word_char(after) || is_wide(after)) return true;
  return false;
}

std::pair<bool, std::size_t> Parser::label_end(std::size_t start) const {
  std::size_t i = start + 1;
  while (i < limit()) {
    char32_t c = chars_[i];
    if (is_word_char(c) || c == '_' || c == '-' || c == '.' || c == ':') ++i;
    else break;
  }
  if (i == start + 1 || at(i) != '>') return {false, start};
  return {true, i + 1};
}

std::pair<std::string, std::string> Parser::raw_span() {
  std::size_t n = 0;
  while (at(pos_) == '`') { ++n; ++pos_; }
  std::string language;
  if (n >= 3) {
    char32_t c = at(pos_);
    if ((c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) ||
        (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))) {
      while (pos_ < limit() && (is_word_char(chars_[pos_]) || chars_[pos_] == '-' || chars_[pos_] == '_'))
        brenk_base::utf8::append(language, chars_[pos_++]);
    }
    skip_blanks();
  }
  std::size_t start = pos_;
  std::size_t content_end = limit();
  std::size_t i = pos_;
  while (i < limit()) {
    if (chars_[i] == '`') {
      std::size_t run_start = i;
      while (at(i) == '`') ++i;
      if (i - run_start >= n) {
        content_end = run_start;
        break;
      }
    } else {
      ++i;
    }
  }
  pos_ = i;
  std::u32string_view content(chars_.data() + start, content_end - start);
  std::string text;
  if (n < 3) {
    append_chars(text, content);
    return {language, text};
  }
  std::size_t dedent = 0;
  bool has_dedent = false;
  std::size_t j = content.size();
  std::size_t width = 0;
  while (j > 0 && is_blank(content[j - 1])) {
    width += content[j - 1] == '\t' ? 2 : 1;
    --j;
  }
  if (j > 0 && content[j - 1] == '\n') {
    content = content.substr(0, j - 1);
    dedent = width;
    has_dedent = true;
  }
  if (!content.empty() && content[0] == '\n') content.remove_prefix(1);
  if (!has_dedent) {
    append_chars(text, content);
    return {language, text};
  }
  text.reserve(content.size());
  std::size_t k = 0;
  while (true) {
    std::size_t removed = 0;
    while (k < content.size() && is_blank(content[k]) && removed < dedent) {
      removed += content[k] == '\t' ? 2 : 1;
      ++k;
    }
    const std::size_t line_end = std::min(content.find(U'\n', k), content.size());
    append_chars(text, content.substr(k, line_end - k));
    k = line_end;
    if (k >= content.size()) break;
    text.push_back('\n');
    ++k;
  }
  return {language, text};
}

std::optional<ast::Inlines> Parser::inline_run_from(ast::Inlines leading, std::optional<char32_t> stop,
                                                    bool blocks_allowed) {
  ast::Inlines result = std::move(leading);
  if (!inline_run_into(result, 0, stop, blocks_allowed)) return std::nullopt;
  return result;
}

bool Parser::inline_run_into(ast::Inlines& result, std::size_t base, std::optional<char32_t> stop,
                             bool blocks_allowed) {
  // The typographic flag belongs to one run: a nested run starts without it and the outer run
  // finds its own again afterwards.
  struct FlagScope {
    bool& flag;
    bool saved;
    ~FlagScope() { flag = saved; }
  } flag_scope{typographic_, typographic_};
  typographic_ = false;
  // The run is what lies past `base`: it starts out empty however much the list holds below.
  const auto run_empty = [&] { return result.size() == base; };
  const auto trim_run = [&] {
    if (result.size() > base && is_sep(result.back())) result.pop_back();
  };
  if (depth_ >= kMaxDepth) {
    if (stop) return false;
    std::size_t i = pos_;
    while (i < limit() && chars_[i] != '\n') ++i;
    std::size_t e = i;
    while (e > pos_ && is_white(chars_[e - 1])) --e;
    for (auto& x : text_inlines(std::u32string_view(chars_).substr(pos_, e - pos_))) result.push_back(std::move(x));
    pos_ = i;
    trim_run();
    return true;
  }
  std::string pending;
  auto push = [&](ast::Inline x) {
    flush(pending, result);
    typographic_ = false;
    result.push_back(std::move(x));
  };
  auto typo = [&](char32_t c) {
    brenk_base::utf8::append(pending, c);
    typographic_ = true;
  };
  while (pos_ < limit()) {
    char32_t c = chars_[pos_];
    if (stop && c == *stop && toggles_emphasis()) {
      ++pos_;
      flush(pending, result);
      return true;
    }
    switch (c) {
      case ' ':
      case '\t': {
        for (const std::size_t lim = limit(); pos_ < lim && is_blank(chars_[pos_]);) ++pos_;
        flush(pending, result);
        typographic_ = false;
        bool skip = (!run_empty() && result.back().is<ast::Space>()) || (run_empty() && !stop);
        if (!skip) result.emplace_back(std::in_place_type<ast::Space>);
        continue;
      }
      case '*':
      case '_': {
        std::size_t at_delim = pos_;
        if (!toggles_emphasis() || unclosed_.count({pos_, end_})) break;
        ++pos_;
        ++depth_;
        auto inner = inline_run_from({}, c, false);
        --depth_;
        if (!inner) {
          unclosed_.insert({at_delim, end_});
          pos_ = at_delim;
          break;
        }
        if (c == '*') push(ast::Strong{std::move(*inner)});
        else push(ast::Emph{std::move(*inner)});
        continue;
      }
      case '"':
      case '\'': {
        ++pos_;
        bool opens;
        auto by_next = [&]() {
          char32_t n = pos_ < limit() ? chars_[pos_] : 0;
          if (n == 0 || is_white(n)) return false;
          switch (n) {
            case '!': case '"': case '#': case '$': case '\'': case ')': case '*': case ',': case '.':
            case ':': case ';': case '?': case '@': case ']': case '_': case '~': case '`':
              return false;
            case '-': {
              char32_t m = at(pos_ + 1);
              return !(m == '-' || m == '?');
            }
            case '<':
              return !label_end(pos_).first;
            default:
              return true;
          }
        };
        if (typographic_) {
          opens = by_next();
        } else if (pending.empty()) {
          if (!run_empty() && is_sep(result.back())) opens = true;
          else opens = by_next();
        } else {
          char32_t last = last_char_of(pending);
          if (is_white(last)) opens = true;
          else if (c == '\'') opens = false;
          else opens = by_next();
        }
        if (c == '\'') typo(opens ? 0x2018 : 0x2019);
        else typo(opens ? 0x201C : 0x201D);
        continue;
      }
      case '@': {
        std::size_t i = pos_ + 1;
        while (i < limit() && (is_word_char(chars_[i]) || chars_[i] == '-' || chars_[i] == '_')) ++i;
        if (i == pos_ + 1) break;
        std::string name;
        for (std::size_t k = pos_ + 1; k < i; ++k) brenk_base::utf8::append(name, chars_[k]);
        pos_ = i;
        std::optional<std::size_t> close;
        if (at(pos_) == '[') close = balanced(pos_);
        if (close) {
          auto supplement = blocks_to_inlines(sub_blocks(pos_ + 1, *close));
          pos_ = *close + 1;
          skip_blanks();
          push(reference(name, std::move(supplement)));
        } else {
          ast::Inlines content;
          content.push_back(ast::Str{"[" + name + "]"});
          push(reference(name, std::move(content)));
        }
        continue;
      }
      case '.':
        if (at(pos_ + 1) == '.' && at(pos_ + 2) == '.') {
          pos_ += 3;
          typo(0x2026);
          continue;
        }
        break;
      case '<': {
        auto [found, after] = label_end(pos_);
        if (!found) break;
        std::string id;
        for (std::size_t k = pos_ + 1; k + 1 < after; ++k) brenk_base::utf8::append(id, chars_[k]);
        ast::Span span;
        span.attr.mut().id = std::move(id);
        push(std::move(span));
        pos_ = after;
        skip_blanks();
        continue;
      }
      case '/':
        if (at(pos_ + 1) == '/') {
          while (pos_ < limit() && chars_[pos_] != '\n') ++pos_;
          typographic_ = false;
          continue;
        }
        if (at(pos_ + 1) == '*') {
          pos_ = skip_comment(pos_);
          typographic_ = false;
          continue;
        }
        break;
      case '#': {
        flush(pending, result);
        typographic_ = false;
        Value value = code_expression_value();
        const auto* content = value.get<BlocksV>();
        if (blocks_allowed && content && is_block_like(value)) {
          pending_blocks_ = Value::into_blocks(std::move(value));
        } else {
          ast::Inlines more = Value::into_inlines(std::move(value));
          if (!more.empty() && is_sep(more.front()) &&
              ((!run_empty() && is_sep(result.back())) || (run_empty() && !stop))) {
            bool soft = more.front().is<ast::SoftBreak>();
            more.erase(more.begin());
            if (soft && !run_empty() && result.back().is<ast::Space>()) result.back() = ast::SoftBreak{};
          }
          for (auto& x : more) result.push_back(std::move(x));
        }
        if (pending_blocks_ || (!stop && (pos_ == 0 || at(pos_ - 1) == '\n'))) {
          trim_run();
          return true;
        }
        continue;
      }
      case '\n': {
        if (!stop) {
          flush(pending, result);
          trim_run();
          return true;
        }
        ++pos_;
        skip_blanks();
        if (pos_ >= limit() || chars_[pos_] == '\n') return false;
        flush(pending, result);
        trim_run();
        typographic_ = false;
        if (run_empty() || !result.back().is<ast::LineBreak>()) result.push_back(ast::SoftBreak{});
        continue;
      }
      case '$': {
        flush(pending, result);
        std::size_t i = pos_ + 1;
        while (i < limit() && chars_[i] != '$') i += chars_[i] == '\\' ? 2 : 1;
        if (i >= limit()) {
          ++pos_;
          push(ast::Str{"$"});
          continue;
        }
        std::u32string_view body(chars_.data() + pos_ + 1, i - pos_ - 1);
        pos_ = i + 1;
        // Asked only of a body that starts and ends with a blank, and only until a character
        // that is not white.
        const auto all_white = [&] {
          for (char32_t b : body)
            if (!is_white(b)) return false;
          return true;
        };
        bool display = !body.empty() && (body.front() == ' ' || body.front() == '\n') &&
                       (body.back() == ' ' || body.back() == '\n') && !all_white();
        push(ast::Math(display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, math_to_tex(body)));
        continue;
      }
      case '\\': {
        ++pos_;
        char32_t n = pos_ < limit() ? chars_[pos_] : 0;
        if (n == 0 || is_blank(n) || n == '\n') {
          if (n == '\n') ++pos_;
          skip_blanks();
          flush(pending, result);
          if (!run_empty() && result.back().is<ast::Space>()) result.pop_back();
          typographic_ = false;
          result.push_back(ast::LineBreak{});
          continue;
        }
        if (n == 'u' && at(pos_ + 1) == '{') {
          std::size_t k = pos_ + 2;
          std::uint32_t value = 0;
          bool overflow = false;
          while (k < limit() && is_hex(chars_[k])) {
            char32_t h = chars_[k];
            std::uint32_t d = h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10;
            if (value > 0x10FFFF) overflow = true;
            else value = value * 16 + d;
            ++k;
          }
          bool valid = k > pos_ + 2 && at(k) == '}' && !overflow && value <= 0x10FFFF &&
                       !(value >= 0xD800 && value <= 0xDFFF);
          if (valid) {
            brenk_base::utf8::append(pending, value);
            typographic_ = false;
            pos_ = k + 1;
            continue;
          }
        }
        brenk_base::utf8::append(pending, n);
        typographic_ = false;
        ++pos_;
        continue;
      }
      case '`': {
        flush(pending, result);
        auto [language, text] = raw_span();
        push(ast::Code(ast::Attr{}, std::move(text)));
        continue;
      }
      case '-':
        if (at(pos_ + 1) == '?') {
          pos_ += 2;
          typo(0x00AD);
          continue;
        }
        if (at(pos_ + 1) == '-') {
          if (at(pos_ + 2) == '-') {
            pos_ += 3;
            typo(0x2014);
          } else {
            pos_ += 2;
            typo(0x2013);
          }
          continue;
        }
        break;
      case '~':
        ++pos_;
        typo(0x00A0);
        continue;
      case 'h': {
        bool starts_word = pending.empty() ? (run_empty() || !result.back().is<ast::Str>())
                                           : !is_word_char(last_char_of(pending));
        if (!starts_word) break;
        static constexpr char32_t kHttp[] = U"http://";
        static constexpr char32_t kHttps[] = U"https://";
        auto starts = [&](const char32_t* p, std::size_t n) {
          for (std::size_t k = 0; k < n; ++k)
            if (at(pos_ + k) != p[k]) return false;
          return true;
        };
        if (!starts(kHttp, 7) && !starts(kHttps, 8)) break;
        flush(pending, result);
        std::size_t e = pos_;
        while (e < limit()) {
          char32_t x = chars_[e];
          if (is_white(x) || x == '"' || x == '#' || x == '$' || x == '<' || x == '>' || x == '[' ||
              x == ']' || x == '`')
            break;
          ++e;
        }
        bool has_open = false;
        for (std::size_t k = pos_; k < e; ++k) has_open = has_open || chars_[k] == '(';
        while (e > pos_) {
          char32_t x = chars_[e - 1];
          if (x == '!' || x == ',' || x == '.' || x == ':' || x == ';' || x == '?' || (x == ')' && !has_open)) --e;
          else break;
        }
        std::string url;
        for (std::size_t k = pos_; k < e; ++k) brenk_base::utf8::append(url, chars_[k]);
        pos_ = e;
        ast::Inlines content;
        content.push_back(ast::Str{url});
        push(ast::Link(ast::Attr{}, std::move(content), ast::Target{url, ""}));
        continue;
      }
      default:
        break;
    }
    // Ordinary text, and the plain ASCII text after it at once: characters that no case above
    // looks at (an `h` after a letter or digit starts no link). ASCII is narrowed into a small
    // buffer as it is scanned, and the buffer goes into `pending` whenever it is full.
    char narrow[64];
    std::size_t m = 0;
    bool spilled = false;  // some of the run went into `pending` already
    if (chars_[pos_] >= 0x80) brenk_base::utf8::append(pending, chars_[pos_]);
    else narrow[m++] = static_cast<char>(chars_[pos_]);
    typographic_ = false;
    ++pos_;
    const char32_t stop_char = stop ? *stop : 0;  // no ASCII run holds a NUL: it is not plain text
    const std::size_t lim = limit();
    const std::size_t run_end = scan_plain(chars_.data(), pos_, lim, stop_char, narrow, m, pending, spilled);
    // A word that starts the text and ends at a blank is a node of its own and the blank after it
    // a space (what the blank case does with it), made here without gathering the word first.
    const char32_t after = run_end < lim ? chars_[run_end] : 0;
    if (!spilled && pending.empty() && (after == ' ' || after == '\t')) {
      result.emplace_back(std::in_place_type<ast::Str>, std::string_view(narrow, m));
      pos_ = run_end + 1;
      while (pos_ < lim && is_blank(chars_[pos_])) ++pos_;
      result.emplace_back(std::in_place_type<ast::Space>);
      continue;
    }
    pending.append(narrow, m);
    pos_ = run_end;
  }
  if (stop) return false;
  flush(pending, result);
  trim_run();
  return true;
}

}  // namespace brenk_readers::typst
