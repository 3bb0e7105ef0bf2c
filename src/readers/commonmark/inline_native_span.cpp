// HTML span tags in one inline list pair into Span inlines.
#include <algorithm>

#include "base/stack/segment.hpp"
#include "readers/commonmark/inline_parser.hpp"

namespace brenk_readers::commonmark::inlines {

namespace {

enum class TagKind { Open, Close, Other };

struct SpanTag {
  TagKind kind = TagKind::Other;
  ast::Attr attr;
};

bool span_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool matches_name(std::string_view s, std::size_t& i) {
  if (i + 4 > s.size()) return false;
  static constexpr std::string_view kSpan = "span";
  for (std::size_t k = 0; k < 4; ++k) {
    char c = s[i + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kSpan[k]) return false;
  }
  i += 4;
  return true;
}

bool name_char(char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

std::string decode_value(std::string_view v) {
  std::string out;
  std::size_t i = 0;
  while (i < v.size()) {
    if (v[i] == '&') {
      if (auto e = scan_entity(v, i)) {
        out += e->text;
        i = e->end;
        continue;
      }
    }
    out += v[i++];
  }
  return out;
}

SpanTag classify_span_tag(std::string_view s) {
  SpanTag other;
  if (s.size() < 2 || s[0] != '<') return other;
  std::size_t i = 1;
  if (s[i] == '/') {
    ++i;
    if (!matches_name(s, i)) return other;
    while (i < s.size() && span_blank(s[i])) ++i;
    if (i + 1 == s.size() && s[i] == '>') return SpanTag{TagKind::Close, {}};
    return other;
  }
  if (!matches_name(s, i)) return other;
  if (i < s.size()) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '-') {
      return other;
    }
  }
  SpanTag tag;
  tag.kind = TagKind::Open;
  bool have_class = false;
  while (true) {
    while (i < s.size() && span_blank(s[i])) ++i;
    if (i >= s.size()) return other;
    if (s[i] == '>' && i + 1 == s.size()) return tag;
    if (s[i] == '/') return other;
    std::size_t n0 = i;
    while (i < s.size() && name_char(s[i])) ++i;
    if (i == n0) return other;
    std::string name(s.substr(n0, i - n0));
    while (i < s.size() && span_blank(s[i])) ++i;
    std::string value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && span_blank(s[i])) ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        std::size_t close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) return other;
        value = decode_value(s.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        std::size_t v0 = i;
        while (i < s.size() && !span_blank(s[i]) && s[i] != '"' && s[i] != '\'' && s[i] != '<' &&
               s[i] != '=' && s[i] != '>' && s[i] != '`') {
          ++i;
        }
        value = decode_value(s.substr(v0, i - v0));
      }
    }
    if (name == "id") {
      if (tag.attr.id.empty()) tag.attr.id = std::move(value);
    } else if (name == "class") {
      if (!have_class) {
        have_class = true;
        std::size_t k = 0;
        while (k < value.size()) {
          std::size_t len = 1;
          char32_t c = decode_at(value, k, &len);
          if (c != kNoChar && is_unicode_space(c)) { k += len; continue; }
          std::size_t b = k;
          while (k < value.size()) {
            c = decode_at(value, k, &len);
            if (c != kNoChar && is_unicode_space(c)) break;
            k += (c == kNoChar) ? 1 : len;
          }
          tag.attr.classes.push_back(value.substr(b, k - b));
        }
      }
    } else {
      tag.attr.attrs.emplace_back(std::move(name), std::move(value));
    }
  }
}

std::string rebuild_open_tag(const ast::Attr& a) {
  std::string out = "<span";
  if (!a.id.empty()) out += " id=\"" + a.id + "\"";
  if (!a.classes.empty()) {
    out += " class=\"";
    for (std::size_t i = 0; i < a.classes.size(); ++i) {
      if (i) out += ' ';
      out += a.classes[i];
    }
    out += '"';
  }
  for (const auto& [k, v] : a.attrs) out += " " + k + "=\"" + v + "\"";
  out += '>';
  return out;
}

const ast::RawInline* html_raw(const ast::Inline& in) {
  const auto* r = in.get_if<ast::RawInline>();
  return r && r->format() == "html" ? r : nullptr;
}

// The children of a node that is not a span tag, paired at the nesting depth `depth`.
void pair_children(ast::Inline& x, int depth);

// Pairs the span tags of one list in two passes, each linear in the list: the first matches
// every open tag with its close tag on a stack (an open tag deeper than kMaxNativeSpanDepth is
// no tag; a close tag with nothing open is none either); the second builds the Spans. An open
// tag still unmatched at the end of the list is written back as raw HTML and its content stays
// in the enclosing list, so unclosed tags cost no more than closed ones.
ast::Inlines pair_list(ast::Inlines&& xs, int depth) {
  if (depth > kMaxWalkDepth) return std::move(xs);
  return brenk_base::stack::grow([&] {
    const std::size_t n = xs.size();
    enum class Role : std::uint8_t { Item, Open, Stray, Close };
    std::vector<Role> role(n, Role::Item);
    std::vector<int> level(n, depth);  // the nesting depth each item stands at
    std::vector<ast::Attr> attrs;      // attributes of the open tags, in order
    std::vector<std::size_t> open;     // indexes of the open tags not yet closed
    for (std::size_t i = 0; i < n; ++i) {
      int here = depth + static_cast<int>(open.size());
      level[i] = here;
      const ast::RawInline* raw = html_raw(xs[i]);
      if (!raw) continue;
      SpanTag tag = classify_span_tag(raw->text());
      if (tag.kind == TagKind::Open && here < kMaxNativeSpanDepth) {
        role[i] = Role::Stray;  // until its close tag turns up
        attrs.push_back(std::move(tag.attr));
        open.push_back(i);
      } else if (tag.kind == TagKind::Close && !open.empty()) {
        role[open.back()] = Role::Open;
        role[i] = Role::Close;
        open.pop_back();
      }
    }
    struct Frame {
      ast::Attr attr;
      ast::Inlines content;
    };
    ast::Inlines out;
    std::vector<Frame> frames;
    std::size_t next_attr = 0;
    auto target = [&]() -> ast::Inlines& { return frames.empty() ? out : frames.back().content; };
    for (std::size_t i = 0; i < n; ++i) {
      switch (role[i]) {
        case Role::Open:
          frames.push_back(Frame{std::move(attrs[next_attr++]), {}});
          break;
        case Role::Stray:
          target().emplace_back(ast::RawInline{"html", rebuild_open_tag(attrs[next_attr++])});
          break;
        case Role::Close: {
          Frame f = std::move(frames.back());
          frames.pop_back();
          target().push_back(span_inline(std::move(f.attr), std::move(f.content)));
          break;
        }
        case Role::Item:
          pair_children(xs[i], level[i]);
          target().push_back(std::move(xs[i]));
          break;
      }
    }
    return out;
  });
}

void pair_children(ast::Inline& x, int depth) {
  std::visit(ast::overloaded{
                 [&](ast::Cite& c) { c.content = pair_list(std::move(c.content), depth + 1); },
                 [&](ast::Note&) {},
                 [&](ast::Str&) {},
                 [&](ast::Code&) {},
                 [&](ast::Space&) {},
                 [&](ast::SoftBreak&) {},
                 [&](ast::LineBreak&) {},
                 [&](ast::Math&) {},
                 [&](ast::RawInline&) {},
                 [&](auto& c) { c.content = pair_list(std::move(c.content), depth + 1); },
             },
             x.v);
}

// Whether pairing could change anything: a span tag in raw HTML within the walk's reach.
bool holds_span_tag(const ast::Inlines& xs, int depth) {
  if (depth > kMaxWalkDepth) return false;
  return brenk_base::stack::grow([&] {
    for (const auto& x : xs) {
      bool found = std::visit(
          ast::overloaded{
              [&](const ast::RawInline& r) {
                return r.format() == "html" && classify_span_tag(r.text()).kind != TagKind::Other;
              },
              [&](const ast::Note&) { return false; },
              [&](const ast::Str&) { return false; },
              [&](const ast::Code&) { return false; },
              [&](const ast::Space&) { return false; },
              [&](const ast::SoftBreak&) { return false; },
              [&](const ast::LineBreak&) { return false; },
              [&](const ast::Math&) { return false; },
              [&](const auto& n) { return holds_span_tag(n.content, depth + 1); },
          },
          x.v);
      if (found) return true;
    }
    return false;
  });
}

}  // namespace

ast::Inlines pair_native_spans(ast::Inlines&& xs) {
  // Most texts hold no span tag: leave their lists where they are instead of rebuilding them.
  if (!holds_span_tag(xs, 0)) return std::move(xs);
  return pair_list(std::move(xs), 0);
}

namespace {

// Removes every class equal to `name`; whether there was one.
bool take_class(ast::Attr& attr, std::string_view name) {
  const auto end = std::remove(attr.classes.begin(), attr.classes.end(), name);
  const bool found = end != attr.classes.end();
  attr.classes.erase(end, attr.classes.end());
  return found;
}

}  // namespace

ast::Inline span_inline(ast::Attr attr, ast::Inlines content) {
  const bool small_caps = take_class(attr, "smallcaps");
  const bool underline = take_class(attr, "underline");
  if (!small_caps && !underline) return ast::Span{std::move(attr), std::move(content)};
  if (!attr.empty()) {
    ast::Inlines inner;
    inner.emplace_back(ast::Span{std::move(attr), std::move(content)});
    content = std::move(inner);
  }
  if (small_caps) {
    ast::Inlines inner;
    inner.emplace_back(ast::SmallCaps{std::move(content)});
    content = std::move(inner);
  }
  if (!underline) return std::move(content.front());
  return ast::Underline{std::move(content)};
}

}  // namespace brenk_readers::commonmark::inlines
