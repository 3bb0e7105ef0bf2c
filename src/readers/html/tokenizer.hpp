// The HTML tokenizer's one pass, for the sinks that take its tokens. A sink of a final class
// is called directly, so the tree builder takes each token without a virtual call.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text/ascii.hpp"
#include "base/text/entities.hpp"
#include "readers/html/tokenize.hpp"

namespace brenk_readers::html::tokenize::detail {

inline constexpr std::string_view kRawTextNames[] = {"script", "style", "title", "textarea"};

// Asked for every start tag: names of another length need no comparison.
inline bool is_raw_text_name(std::string_view name) {
  if (name.size() < 5 || name.size() > 8) return false;
  for (std::string_view raw : kRawTextNames)
    if (raw.size() == name.size() && raw == name) return true;
  return false;
}

// What ends a tag's name (white space, '/', '>'), an attribute's name (also '='), an unquoted
// value (white space, '>'): one table lookup per byte of a tag.
// Names are also marked while they are scanned: a capital or a byte outside ASCII means the
// name must be lower-cased.
inline constexpr unsigned char kSpace = 1, kEndsTagName = 2, kEndsAttrName = 4, kEndsBareValue = 8,
                               kNotLower = 16;
inline constexpr auto kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kNotLower;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kNotLower;
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) t[c] = kSpace | kEndsTagName | kEndsAttrName | kEndsBareValue;
  t['/'] = kEndsTagName | kEndsAttrName;
  t['>'] = kEndsTagName | kEndsAttrName | kEndsBareValue;
  t['='] = kEndsAttrName;
  return t;
}();
inline bool has_class(char c, unsigned char cls) { return kByteClass[static_cast<unsigned char>(c)] & cls; }
inline bool is_space(char c) { return has_class(c, kSpace); }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Attribute values and texts: most hold no reference and are copied as they are.
inline bool has_reference(std::string_view raw) { return !raw.empty() && std::memchr(raw.data(), '&', raw.size()); }

inline TreeText decoded_text(std::string_view raw) {
  if (!has_reference(raw)) return TreeText::view(raw);
  return TreeText(brenk_base::entities::decode_html(raw, false));
}

template <class SinkT>
struct Tokenizer {
  std::string_view s;
  SinkT& out;

  std::size_t find(char c, std::size_t from) const {
    if (from >= s.size()) return std::string_view::npos;
    const void* at = std::memchr(s.data() + from, c, s.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s.data()) : std::string_view::npos;
  }

  // The bytes from `from` to `to`, both within the text: no range check.
  std::string_view slice(std::size_t from, std::size_t to) const { return {s.data() + from, to - from}; }

  // The end of a text run starting at i: the next '<' that begins markup.
  std::size_t text_run_end(std::size_t i) const {
    for (;;) {
      std::size_t lt = find('<', i);
      if (lt == std::string_view::npos || lt + 1 >= s.size()) return s.size();
      char n = s[lt + 1];
      if (n == '!' || n == '/' || n == '?' || is_letter(n)) return lt;
      i = lt + 1;
    }
  }

  void push_cdata_text(std::string_view t) {
    if (t.empty()) return;
    TreeText text = TreeText::view(t);
    out.text(text);
  }

  // Returns the position to continue at, or npos when tokenizing ends.
  std::size_t text_run(std::size_t i) {
    std::size_t end = text_run_end(i);
    if (end == i) end = i + 1;
    TreeText text = decoded_text(slice(i, end));
    out.text(text);
    return end;
  }

  std::size_t declaration(std::size_t i) {
    if (s.compare(i, 4, "<!--") == 0) {
      std::size_t close = s.size() > i + 4 ? s.find("-->", i + 4) : std::string_view::npos;
      out.comment(s.substr(i, close == std::string_view::npos ? std::string_view::npos : close + 3 - i));
      return close == std::string_view::npos ? close : close + 3;
    }
    if (s.compare(i, 9, "<![CDATA[") == 0) {
      std::size_t start = i + 9;
      std::size_t close = s.find("]]>", start);
      if (close == std::string_view::npos) {
        push_cdata_text(s.substr(start));
        return std::string_view::npos;
      }
      push_cdata_text(s.substr(start, close - start));
      return close + 3;
    }
    std::size_t gt = find('>', i + 1);
    return gt == std::string_view::npos ? gt : gt + 1;
  }

  std::size_t end_tag(std::size_t i) {
    std::size_t j = i + 2;
    unsigned char seen = 0;
    for (; j < s.size() && !has_class(s[j], kEndsBareValue); ++j) seen |= kByteClass[static_cast<unsigned char>(s[j])];
    // Most end tags are written in lower case: the name goes as the view it is.
    std::string_view raw = slice(i + 2, j);
    if (!(seen & kNotLower)) {
      out.end(raw);
    } else {
      std::string name = collect_lower(raw);
      out.end(name);
    }
    // Mostly the name's end is the tag's.
    if (j < s.size() && s[j] == '>') return j + 1;
    std::size_t gt = find('>', j);
    return gt == std::string_view::npos ? gt : gt + 1;
  }

  // The value at j as written, before references are decoded.
  std::string_view raw_attr_value(std::size_t& j) {
    if (j >= s.size()) return {};
    char q = s[j];
    if (q == '"' || q == '\'') {
      std::size_t close = find(q, j + 1);
      std::size_t stop = close == std::string_view::npos ? s.size() : close;
      std::string_view v = slice(j + 1, stop);
      j = close == std::string_view::npos ? s.size() : close + 1;
      return v;
    }
    std::size_t k = j;
    while (k < s.size() && !has_class(s[k], kEndsBareValue)) ++k;
    std::string_view v = slice(j, k);
    j = k;
    return v;
  }

  std::size_t start_tag(std::size_t i) {
    std::size_t j = i + 1;
    unsigned char seen = 0;
    for (; j < s.size() && !has_class(s[j], kEndsTagName); ++j) seen |= kByteClass[static_cast<unsigned char>(s[j])];
    std::string_view raw_name = slice(i + 1, j);
    StartTag tag{seen & kNotLower ? TreeText(collect_lower(raw_name)) : TreeText::view(raw_name)};
    while (j < s.size()) {
      char c = s[j];
      if (is_space(c)) {
        ++j;
      } else if (c == '/') {
        if (j + 1 < s.size() && s[j + 1] == '>') {
          tag.self_closing = true;
          j += 2;
          break;
        }
        ++j;
      } else if (c == '>') {
        ++j;
        break;
      } else {
        std::size_t k = j;
        unsigned char name_seen = 0;
        for (; k < s.size() && !has_class(s[k], kEndsAttrName); ++k)
          name_seen |= kByteClass[static_cast<unsigned char>(s[k])];
        std::string_view name = slice(j, k);
        j = k;
        while (j < s.size() && is_space(s[j])) ++j;
        std::string_view value;
        if (j < s.size() && s[j] == '=') {
          ++j;
          while (j < s.size() && is_space(s[j])) ++j;
          value = raw_attr_value(j);
        }
        // A value without a name is dropped. The usual attribute, a lower-case name and a value
        // without references, is made straight from the source.
        if (name.empty()) continue;
        if (!(name_seen & kNotLower) && !has_reference(value))
          tag.attributes.emplace_back(TreeText::view(name), TreeText::view(value));
        else
          tag.attributes.emplace_back(TreeText(collect_lower(name)),
                                      TreeText(brenk_base::entities::decode_html(value, true)));
      }
    }
    if (is_raw_text_name(tag.name)) return raw_text(std::move(tag), j);
    out.start(tag);
    return j;
  }

  // The closing "</name" of a raw-text element at or after `from`, compared without case.
  std::size_t find_raw_close(std::string_view name, std::size_t from) const {
    for (std::size_t p = from;;) {
      std::size_t lt = s.size() > p ? s.find("</", p) : std::string_view::npos;
      if (lt == std::string_view::npos) return lt;
      std::size_t k = lt + 2;
      bool same = s.size() - k >= name.size();
      for (std::size_t m = 0; same && m < name.size(); ++m) same = brenk_base::ascii::lower(s[k + m]) == name[m];
      if (same) {
        std::size_t after = k + name.size();
        if (after >= s.size() || is_space(s[after]) || s[after] == '/' || s[after] == '>') return lt;
      }
      p = lt + 2;
    }
  }

  std::size_t raw_text(StartTag tag, std::size_t j) {
    tag.self_closing = false;
    std::string name(tag.name);
    std::size_t close = find_raw_close(name, j);
    std::size_t stop = close == std::string_view::npos ? s.size() : close;
    std::string_view content = slice(j, stop);
    out.start(tag);
    if (!content.empty()) {
      TreeText text = name == "script" || name == "style" ? TreeText::view(content) : decoded_text(content);
      out.text(text);
    }
    out.end(name);
    if (close == std::string_view::npos) return close;
    std::size_t gt = find('>', close + 2);
    return gt == std::string_view::npos ? gt : gt + 1;
  }

  void run() {
    std::size_t i = 0;
    while (i < s.size()) {
      if (s[i] == '<' && i + 1 < s.size()) {
        char n = s[i + 1];
        if (n == '!') {
          i = declaration(i);
        } else if (n == '/') {
          i = i + 2 < s.size() && is_letter(s[i + 2]) ? end_tag(i) : text_run(i);
        } else if (n == '?') {
          if (i + 2 >= s.size()) return;
          std::size_t gt = find('>', i + 2);
          i = gt == std::string_view::npos ? gt : gt + 1;
        } else if (is_letter(n)) {
          i = start_tag(i);
        } else {
          i = text_run(i);
        }
      } else {
        i = text_run(i);
      }
      if (i == std::string_view::npos) return;
    }
  }
};


// Hands the tokens of the text to the sink as they are read.
template <class SinkT>
void run(std::string_view text, SinkT& sink) {
  Tokenizer<SinkT> t{text, sink};
  t.run();
}

}  // namespace brenk_readers::html::tokenize::detail
