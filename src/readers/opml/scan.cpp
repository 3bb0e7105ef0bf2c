#include "readers/opml/scan.hpp"

#include <algorithm>
#include <cctype>

#include "readers/utf8.hpp"
#include "readers/xml_entities.hpp"

namespace brenk_readers::opml {

Element::~Element() {
  std::vector<Element> work = std::move(children);
  while (!work.empty()) {
    Element e = std::move(work.back());
    work.pop_back();
    for (Element& c : e.children) work.push_back(std::move(c));
    e.children.clear();
  }
}

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  // Elements are read with a stack of open ones, not by recursion: an outline nested a million
  // deep costs its elements and a pointer and a text each, not a million call frames.
  std::vector<Element> roots() {
    std::vector<Element> out;
    std::vector<Open> open;
    while (true) {
      if (open.empty()) {  // between root elements
        if (pos_ >= s_.size()) break;
        if (s_[pos_] != '<') {
          ++pos_;
          continue;
        }
        if (starts("<!--")) {
          if (!skip_past_from(pos_, "-->")) break;
        } else if (starts("<?")) {
          if (!skip_past_from(pos_, "?>")) break;
        } else if (starts("<!")) {
          if (!skip_past_from(pos_, ">")) break;
        } else if (!start_element(out, open)) {
          break;
        }
        continue;
      }
      // Content of the innermost open element.
      std::size_t lt = s_.find('<', pos_);
      std::size_t stop = lt == std::string_view::npos ? s_.size() : lt;
      if (stop > pos_) open.back().text += xml_entities::decode_entities(s_.substr(pos_, stop - pos_));
      if (lt == std::string_view::npos) {  // the end closes every open element
        pos_ = s_.size();
        close(open);
        continue;
      }
      pos_ = lt;
      if (starts("</")) {
        pos_ += 2;
        read_name();
        skip_past_from(pos_, ">");
        close(open);
      } else if (starts("<?")) {
        skip_past_from(pos_, "?>");
      } else if (starts("<!--")) {
        skip_past_from(pos_, "-->");
      } else if (starts("<!")) {
        skip_past_from(pos_, ">");
      } else {
        start_element(out, open);
      }
    }
    return out;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t recovery_left_ = 4 * s_.size() + 4096;  // bytes second readings of values may scan

  bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

  // Moves past the next `marker` searched from `from`; false (and to the end) when none.
  bool skip_past_from(std::size_t from, std::string_view marker) {
    std::size_t at = s_.find(marker, from);
    if (at == std::string_view::npos) {
      pos_ = s_.size();
      return false;
    }
    pos_ = at + marker.size();
    return true;
  }

  bool white_at(std::size_t p, std::size_t* len) const {
    char32_t c = utf8::decode_at(s_, p, len);
    return utf8::is_white_space(c);
  }

  void skip_white() {
    std::size_t n;
    while (pos_ < s_.size() && white_at(pos_, &n)) pos_ += n;
  }

  std::string read_name() {
    std::size_t start = pos_;
    std::size_t n;
    while (pos_ < s_.size() && s_[pos_] != '/' && s_[pos_] != '>' && !white_at(pos_, &n)) pos_ += n;
    return std::string(s_.substr(start, pos_ - start));
  }

  // An element open for content: it already stands in its parent's children (or the roots),
  // which do not move while it is open, since only the innermost element gains children.
  struct Open {
    Element* element;
    std::string text;
  };

  // The element whose tag starts at pos_, added under the innermost open one (or to `roots`)
  // and opened when content follows; false when its tag has no name.
  bool start_element(std::vector<Element>& roots, std::vector<Open>& open) {
    ++pos_;
    Element e;
    e.name = read_name();
    if (e.name.empty()) {
      skip_past_from(pos_, ">");
      return false;
    }
    const bool has_content = attributes(e);
    std::vector<Element>& siblings = open.empty() ? roots : open.back().element->children;
    siblings.push_back(std::move(e));
    if (has_content) open.push_back(Open{&siblings.back(), {}});
    return true;
  }

  void close(std::vector<Open>& open) {
    Open& o = open.back();
    if (!o.text.empty()) o.element->attributes["__text"] = std::move(o.text);
    open.pop_back();
  }

  // The attribute area; true when content follows.
  bool attributes(Element& e) {
    std::size_t n;
    while (true) {
      skip_white();
      if (pos_ >= s_.size()) return false;
      char c = s_[pos_];
      if (c == '/') {
        skip_past_from(pos_, ">");
        return false;
      }
      if (c == '>') {
        ++pos_;
        return true;
      }
      if (c == '=') {
        ++pos_;
        continue;
      }
      std::size_t start = pos_;
      while (pos_ < s_.size() && s_[pos_] != '/' && s_[pos_] != '=' && s_[pos_] != '>' && !white_at(pos_, &n))
        pos_ += n;
      std::string key(s_.substr(start, pos_ - start));
      skip_white();
      std::string value;
      if (pos_ < s_.size() && s_[pos_] == '=') {
        ++pos_;
        skip_white();
        if (pos_ < s_.size() && (s_[pos_] == '"' || s_[pos_] == '\'')) {
          char q = s_[pos_];
          std::size_t close = value_end(pos_ + 1, q);
          std::size_t stop = close == std::string_view::npos ? s_.size() : close;
          value = xml_entities::decode_entities(s_.substr(pos_ + 1, stop - pos_ - 1));
          pos_ = close == std::string_view::npos ? s_.size() : close + 1;
        }
      }
      e.attributes[std::move(key)] = std::move(value);
    }
  }

  // Where a tag may go on after an attribute value: well-formed markup has white space, the
  // tag's end or the end of the input there.
  bool ends_value(std::size_t p) const {
    if (p >= s_.size()) return true;
    char c = s_[p];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '?';
  }

  // The closing quote of a value opened just before `from`. Feed lists put raw HTML with quoted
  // attributes of its own into attribute values ("by <a href="u">B</a>."): when the first quote
  // is followed by more name characters and the value holds a '<', the value is read again with
  // the quotes inside its tags paired, so the attribute ends where its writer meant and the rest
  // of the document is not read as the tag's leftovers.
  std::size_t value_end(std::size_t from, char q) {
    std::size_t close = s_.find(q, from);
    if (close == std::string_view::npos || ends_value(close + 1)) return close;
    if (s_.substr(from, close - from).find('<') == std::string_view::npos) return close;
    std::size_t p = from;
    // Each second reading is charged to one allowance for the input, so broken values cannot
    // make the scan quadratic; once spent, values end at their first quote.
    for (; p < s_.size() && recovery_left_ > 0; --recovery_left_) {
      char c = s_[p];
      if (c == q) return ends_value(p + 1) ? p : close;
      if (c == '<' && p + 1 < s_.size() && (s_[p + 1] == '/' || std::isalpha(static_cast<unsigned char>(s_[p + 1])))) {
        // An embedded tag: up to its '>', quoted parts skipped whole.
        ++p;
        while (p < s_.size() && s_[p] != '>' && s_[p] != '<' && recovery_left_ > 0) {
          if (s_[p] == '"' || s_[p] == '\'') {
            // Searched no further than the allowance reaches.
            std::size_t end = s_.substr(0, p + std::min(recovery_left_, s_.size() - p)).find(s_[p], p + 1);
            if (end == std::string_view::npos) return close;
            recovery_left_ -= end - p;
            p = end;
          }
          ++p;
          --recovery_left_;
        }
        if (p >= s_.size() || s_[p] == '<' || recovery_left_ == 0) return close;
      }
      ++p;
    }
    return close;
  }

};

}  // namespace

std::vector<Element> scan(std::string_view text) { return Scanner(text).roots(); }

}  // namespace brenk_readers::opml
