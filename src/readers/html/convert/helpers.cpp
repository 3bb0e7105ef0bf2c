#include "readers/html/convert/helpers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/text/utf8.hpp"
#include "base/text/ascii.hpp"

namespace brenk_readers::html::convert::helpers {

namespace {

// Tab, line feed, form feed, carriage return and space: one lookup per byte of text.
constexpr auto kTextSpace = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) t[c] = true;
  return t;
}();
bool is_text_space(char c) { return kTextSpace[static_cast<unsigned char>(c)]; }

// The end of the word that starts at i: the next text space, or the end. Eight bytes are looked
// at together; a word has no byte below '!' but a rare control character, so the first byte
// below it is nearly always where the word ends.
std::size_t word_end(std::string_view text, std::size_t i) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  while (i + 8 <= text.size()) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    // A high bit for each byte below 0x21 (and maybe for bytes above such a byte): the lowest
    // one is exact.
    const std::uint64_t low = (x - kOnes * 0x21) & ~x & (kOnes * 0x80);
    if (low == 0) {
      i += 8;
      continue;
    }
    std::size_t at = i + static_cast<std::size_t>(std::countr_zero(low)) / 8;
    if (is_text_space(text[at])) return at;
    i = at + 1;
  }
  while (i < text.size() && !is_text_space(text[i])) ++i;
  return i;
}

// The pieces of `s` between runs of Unicode white space.
std::vector<std::string> split_unicode_ws(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = std::string_view::npos;  // of the piece being read
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    // An ASCII byte is its own character (class names mostly are ASCII).
    const bool white = b < 0x80 ? brenk_base::utf8::is_white_space(b) : brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, i, &n));
    if (!white && start == std::string_view::npos) start = i;
    if (white && start != std::string_view::npos) {
      out.emplace_back(s.substr(start, i - start));
      start = std::string_view::npos;
    }
    i += n;
  }
  if (start != std::string_view::npos) out.emplace_back(s.substr(start));
  return out;
}

// Whether `token` is one of the pieces split_unicode_ws would give, without making them.
bool has_unicode_ws_token(std::string_view s, std::string_view token) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size();) {
    std::size_t n = 1;
    bool white = i < s.size() && brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, i, &n));
    if (i == s.size() || white) {
      if (s.substr(start, i - start) == token) return true;
      start = i + n;
      if (i == s.size()) break;
    }
    i += n;
  }
  return false;
}

void percent(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

std::optional<std::int64_t> parse_int32(std::string_view s) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > (std::int64_t{1} << 31)) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return v;
}

template <class T>
bool merge_into(ast::Inline& last, ast::Inline& next) {
  T* a = last.get_if<T>();
  T* b = next.get_if<T>();
  if (!a || !b) return false;
  for (ast::Inline& i : b->content) a->content.push_back(std::move(i));
  return true;
}

}  // namespace

bool is_break(const ast::Inline& i) { return i.is<ast::Space>() || i.is<ast::SoftBreak>(); }

void push_text(ast::Inlines& out, std::string_view text) {
  // Room for every run at once (a paragraph is mostly one text), and geometric growth across
  // the texts of one list, instead of the list doubling its way up a word at a time. One pass
  // finds the runs; the ends of the first kNearRuns are kept, so a usual text is not read twice.
  constexpr std::size_t kNearRuns = 256;
  std::array<std::size_t, kNearRuns> ends;
  std::array<bool, kNearRuns> newlines;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i;
    bool newline = false;
    if (is_text_space(text[i])) {
      // Mostly one space between two words.
      newline = text[i] == '\n';
      for (j = i + 1; j < text.size() && is_text_space(text[j]); ++j) newline |= text[j] == '\n';
    } else {
      j = word_end(text, j);
    }
    if (runs < kNearRuns) {
      ends[runs] = j;
      newlines[runs] = newline;
    }
    ++runs;
    i = j;
  }
  if (const std::size_t need = out.size() + runs; need > out.capacity())
    out.reserve(std::max(need, out.capacity() * 2));
  // Only a text's first run may join what the list ends with (a word the word before, a space
  // a break); past it, runs alternate between words and spaces, so each one is a new node.
  auto push_run = [&out](bool first, bool space, bool newline, std::string_view word) {
    if (first) {
      if (space) push_break(out, newline);
      else push_str(out, word);
    } else if (!space) {
      out.emplace_back(std::in_place_type<ast::Str>, ast::Str{ast::StrText(word)});
    } else if (newline) {
      out.emplace_back(std::in_place_type<ast::SoftBreak>);
    } else {
      out.emplace_back(std::in_place_type<ast::Space>);
    }
  };
  if (runs <= kNearRuns) {
    if (runs == 0) return;
    // Runs alternate between words and spaces, starting with the kind of the first byte.
    bool space = is_text_space(text[0]);
    push_run(true, space, newlines[0], space ? std::string_view() : text.substr(0, ends[0]));
    // The other runs are made in the room reserved above, in order, each where it stays; a
    // word is made as an empty Str and filled there (a Str built first and moved in copies the
    // word twice).
    const char* p = text.data();
    const std::size_t n = text.size();
    ast::Inline* w = out.end();
    for (std::size_t r = 1, i = ends[0]; r < runs; i = ends[r], ++r) {
      space = !space;
      if (space) {
        if (newlines[r]) ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::SoftBreak>);
        else ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Space>);
        continue;
      }
      const std::size_t len = ends[r] - i;
      ast::Inline* made = ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Str>);
      ast::StrText& word = std::get_if<ast::Str>(&made->v)->text;
      if (len <= 16 && n - i >= 16) {
        word.assign_short(p + i, len);  // sixteen bytes of the text copied as one block
      } else if (len <= 16) {
        word.assign_small(p + i, len);  // near the text's end: only the word's bytes are read
      } else {
        // The copy may throw: the nodes made so far are counted first.
        out.count_made(static_cast<std::size_t>(w - out.end()));
        word.assign(p + i, len);
      }
    }
    out.count_made(static_cast<std::size_t>(w - out.end()));
    return;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    if (is_text_space(text[i])) {
      bool newline = false;
      for (; j < text.size() && is_text_space(text[j]); ++j) newline = newline || text[j] == '\n';
      push_run(i == 0, true, newline, {});
    } else {
      j = word_end(text, j);
      push_run(i == 0, false, false, text.substr(i, j - i));
    }
    i = j;
  }
}

void push_break(ast::Inlines& out, bool newline) {
  if (!out.empty()) {
    ast::Inline& last = out.back();
    if (last.is<ast::SoftBreak>()) return;
    if (last.is<ast::Space>()) {
      if (newline) last = ast::SoftBreak{};
      return;
    }
  }
  // Made in their place in the list: no Inline built first, moved in and dropped.
  if (newline) out.emplace_back(std::in_place_type<ast::SoftBreak>);
  else out.emplace_back(std::in_place_type<ast::Space>);
}

void push_str(ast::Inlines& out, std::string_view text) {
  if (!out.empty())
    if (ast::Str* s = out.back().get_if<ast::Str>()) {
      s->text += text;
      return;
    }
  // Made as an empty Str and filled where it lies.
  ast::Inline& made = out.emplace_back(std::in_place_type<ast::Str>);
  ast::StrText& word = std::get_if<ast::Str>(&made.v)->text;
  if (text.size() <= 16) word.assign_small(text.data(), text.size());
  else word.assign(text.data(), text.size());
}

void absorb(ast::Inlines& out, ast::Inline inline_) {
  if (const ast::Str* s = inline_.get_if<ast::Str>()) {
    push_str(out, s->text);
  } else if (inline_.is<ast::Space>()) {
    if (out.empty() || !is_break(out.back())) out.push_back(ast::Space{});
  } else if (inline_.is<ast::SoftBreak>()) {
    push_break(out, true);
  } else {
    out.push_back(std::move(inline_));
  }
}

ast::Inlines trim_inlines(ast::Inlines list) {
  std::size_t b = 0, e = list.size();
  while (b < e && is_break(list[b])) ++b;
  while (e > b && is_break(list[e - 1])) --e;
  if (b == 0 && e == list.size()) return list;
  ast::Inlines out;
  out.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) out.push_back(std::move(list[i]));
  return out;
}

void trim(ast::Inlines& list) {
  if (!list.empty() && (is_break(list.front()) || is_break(list.back())))
    list = trim_inlines(std::move(list));
}

void flush(ast::Inlines& pending, ast::Blocks& blocks) {
  // Asked before every block: mostly nothing is pending.
  if (pending.empty()) return;
  ast::Inlines run = trim_inlines(std::move(pending));
  pending.clear();
  if (!run.empty()) blocks.push_back(ast::Plain{std::move(run)});
}

std::string collapse_ws(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (is_text_space(text[i])) {
      out += ' ';
      while (i < text.size() && is_text_space(text[i])) ++i;
    } else {
      // A word is copied whole.
      const std::size_t j = word_end(text, i);
      out.append(text.data() + i, j - i);
      i = j;
    }
  }
  return out;
}

void merge_adjacent_formatting(ast::Inlines& out, ast::Inline inline_) {
  if (!out.empty()) {
    ast::Inline& last = out.back();
    if (merge_into<ast::Emph>(last, inline_) || merge_into<ast::Underline>(last, inline_) ||
        merge_into<ast::Strong>(last, inline_) || merge_into<ast::Strikeout>(last, inline_) ||
        merge_into<ast::Superscript>(last, inline_) || merge_into<ast::Subscript>(last, inline_))
      return;
  }
  out.push_back(std::move(inline_));
}

ast::Attr extract_attr(const Element& e, std::initializer_list<std::string_view> excluded) {
  ast::Attr a;
  for (const auto& [name, v] : e.attributes) {
    const std::string_view k = name;  // compared with literals inline, without strlen
    if (std::find(excluded.begin(), excluded.end(), k) != excluded.end()) continue;
    if (k == "id") {
      a.id = v;
    } else if (k == "class") {
      a.classes = split_unicode_ws(v);
    } else {
      std::string_view key = k;
      if (key.substr(0, 5) == "data-") key.remove_prefix(5);
      a.attrs.emplace_back(std::string(key), v);
    }
  }
  return a;
}

ast::Attr div_attr(const Element& e, bool add_tag_class) {
  ast::Attr a = extract_attr(e);
  if (add_tag_class) a.classes.insert(a.classes.begin(), tree::own(e.name));
  return a;
}

void merge_attr(ast::Attr& target, ast::Attr other) {
  if (target.id.empty()) target.id = std::move(other.id);
  for (auto& c : other.classes) target.classes.push_back(std::move(c));
  for (auto& kv : other.attrs) target.attrs.push_back(std::move(kv));
}

std::string open_tag(const Element& e) {
  std::string out = "<";
  out += e.name;
  for (const auto& [k, v] : e.attributes) {
    out += ' ';
    out += k;
    if (v.empty()) continue;
    out += "=\"";
    for (char c : v) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
      }
    }
    out += '"';
  }
  out += '>';
  return out;
}

std::string close_tag(std::string_view name) {
  std::string out = "</";
  out += name;
  out += '>';
  return out;
}

std::string escape_uri(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Visible ASCII other than the escaped marks is copied as a run, a table lookup a byte; any
  // other byte goes through the character by character path below.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> t{};
    for (int b = 0x21; b <= 0x7e; ++b) t[b] = true;
    for (unsigned char b : {'"', '<', '>', '[', ']', '^', '`', '{', '|', '}'}) t[b] = false;
    return t;
  }();
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = i;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    if (run != i) {
      out.append(text, i, run - i);
      i = run;
      continue;
    }
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    bool escape = brenk_base::utf8::is_white_space(c);
    switch (c) {
      case '"': case '<': case '>': case '[': case ']': case '^': case '`': case '{': case '|':
      case '}':
        escape = true;
        break;
      default: break;
    }
    if (escape) {
      for (std::size_t k = 0; k < n; ++k) percent(out, static_cast<unsigned char>(text[i + k]));
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

bool is_checkbox(const Element& e) {
  if (!e.is("input")) return false;
  const auto* t = tree::find_attr(e, "type");
  return t && tree::equals_ignoring_ascii_case(*t, "checkbox");
}

bool contains_checkbox(const Node& node) {
  // Asked for every child of every list item: most are text or childless, and need no work list.
  const Element* top = node.element();
  if (!top) return false;
  if (is_checkbox(*top)) return true;
  if (top->children.empty()) return false;
  // The lists being walked: a paragraph's few levels fit in place, deeper ones go to the heap.
  struct Level {
    const Nodes* list;
    std::size_t i;
  };
  constexpr std::size_t kNear = 16;
  std::array<Level, kNear> near;
  std::vector<Level> far;
  std::size_t depth = 0;
  auto at = [&](std::size_t d) -> Level& { return d < kNear ? near[d] : far[d - kNear]; };
  auto push = [&](const Nodes* list) {
    if (depth < kNear) near[depth] = {list, 0};
    else far.push_back({list, 0});
    ++depth;
  };
  push(&top->children);
  while (depth > 0) {
    Level& level = at(depth - 1);
    if (level.i == level.list->size()) {
      if (--depth >= kNear) far.pop_back();
      continue;
    }
    const Element* e = (*level.list)[level.i++].element();
    if (!e) continue;
    if (is_checkbox(*e)) return true;
    if (!e->children.empty()) push(&e->children);
  }
  return false;
}

bool is_small_caps(const Element& e) {
  // Mostly a span with one class and nothing else: that class settles it.
  if (e.attributes.size() == 1 && tree::same_text(e.attributes.front().first, "class")) {
    std::string_view v = e.attributes.front().second;
    return v.size() >= 9 && v.find("smallcaps") != std::string_view::npos &&
           has_unicode_ws_token(v, "smallcaps");
  }
  for (const auto& [k, v] : e.attributes) {
    if (k != "class") continue;
    if (std::string_view(v).find("smallcaps") != std::string_view::npos && has_unicode_ws_token(v, "smallcaps")) return true;
  }
  const auto* style = tree::find_attr(e, "style");
  if (!style) return false;
  auto p = tree::style_property(*style, "font-variant");
  return p && tree::equals_ignoring_ascii_case(*p, "small-caps");
}

ast::ListAttributes list_attributes(const Element& e) {
  ast::ListAttributes la;
  if (const auto* s = tree::find_attr(e, "start"))
    if (auto v = parse_int32(brenk_base::utf8::trim(*s))) la.start = *v;
  if (const auto* t = tree::find_attr(e, "type"); t && t->size() == 1) {
    switch ((*t)[0]) {
      case '1': la.style = ast::ListNumberStyle::Decimal; break;
      case 'a': la.style = ast::ListNumberStyle::LowerAlpha; break;
      case 'A': la.style = ast::ListNumberStyle::UpperAlpha; break;
      case 'i': la.style = ast::ListNumberStyle::LowerRoman; break;
      case 'I': la.style = ast::ListNumberStyle::UpperRoman; break;
      default: break;
    }
  }
  return la;
}

std::optional<ast::MathType> math_script_type(const Element& e) {
  const auto* t = tree::find_attr(e, "type");
  if (!t) return std::nullopt;
  std::string v = brenk_base::ascii::lower(*t);
  if (v.rfind("math/tex", 0) != 0) return std::nullopt;
  return v.find("mode=display") != std::string::npos ? ast::MathType::DisplayMath
                                                     : ast::MathType::InlineMath;
}

ast::Inline image(const Element& e) {
  const auto* src = tree::find_attr(e, "src");
  const auto* title = tree::find_attr(e, "title");
  const auto* alt = tree::find_attr(e, "alt");
  ast::Image img;
  img.attr() = extract_attr(e, {"src", "title", "alt"});
  if (alt) push_text(img.content, *alt);
  img.target() = ast::Target{escape_uri(src ? std::string_view(*src) : std::string_view()),
                             title ? tree::own(*title) : std::string()};
  return img;
}

}  // namespace brenk_readers::html::convert::helpers
