#include "readers/docbook/tree.hpp"

#include <algorithm>

#include "readers/entities.hpp"
#include "readers/tabs.hpp"
#include "readers/utf8.hpp"

namespace brenk_readers::docbook {

namespace {

// The next position of a byte of a set at or after a query position, remembered between queries
// that only move forward, so repeated searches over one text stay linear.
class NextByte {
 public:
  NextByte(std::string_view s, std::string_view set) : s_(s), set_(set) {}
  std::size_t at_or_after(std::size_t from) {
    if (found_ != std::string_view::npos && found_ >= from && searched_ <= from) return found_;
    if (found_ == std::string_view::npos && searched_ <= from && done_) return std::string_view::npos;
    searched_ = from;
    found_ = s_.find_first_of(set_, from);
    done_ = found_ == std::string_view::npos;
    return found_;
  }

 private:
  std::string_view s_;
  std::string_view set_;
  std::size_t found_ = std::string_view::npos;
  std::size_t searched_ = 0;
  bool done_ = false;
};

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The end of a document type declaration starting at `start` (just after it), or npos.
std::size_t doctype_end(std::string_view s, std::size_t start) {
  bool subset = false;
  for (std::size_t i = start + 2; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      std::size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close;
    } else if (c == '[') {
      subset = true;
    } else if (c == ']') {
      subset = false;
    } else if (c == '>' && !subset) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::optional<std::uint32_t> parse_number(std::string_view digits, int base) {
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view Element::local() const { return local_name(name); }

std::optional<std::string> Element::attr(std::string_view local) const {
  for (const auto& [k, v] : attrs)
    if (local_name(k) == local) return v;
  return std::nullopt;
}

const Element* Element::child(std::string_view local) const {
  for (const Node& n : children)
    if (const Element* e = n.element(); e && e->local() == local) return e;
  return nullptr;
}

std::vector<const Element*> Element::elements() const {
  std::vector<const Element*> out;
  for (const Node& n : children)
    if (const Element* e = n.element()) out.push_back(e);
  return out;
}

std::string Element::text() const {
  std::string out;
  std::vector<std::pair<const Element*, std::size_t>> work{{this, 0}};
  while (!work.empty()) {
    auto& [el, i] = work.back();
    if (i == el->children.size()) {
      work.pop_back();
      continue;
    }
    const Node& n = el->children[i++];
    if (const std::string* t = n.text()) out += *t;
    else work.emplace_back(n.element(), 0);
  }
  return out;
}

Entities declared_entities(std::string_view s) {
  Entities out;
  std::size_t start = s.find("<!DOCTYPE");
  if (start == std::string_view::npos) return out;
  std::size_t end = doctype_end(s, start);
  if (end == std::string_view::npos) end = s.size();
  std::size_t open = s.find('[', start);
  if (open == std::string_view::npos || open >= end) return out;
  std::size_t close = s.rfind(']', end - 1);
  if (close == std::string_view::npos || close <= open) return out;
  std::string_view sub = s.substr(open + 1, close - open - 1);
  if (sub.size() < 8) return out;
  NextByte dq(sub, "\""), sq(sub, "'");
  NextByte name_end(sub, std::string_view("\t\n\f\r >", 6));
  std::size_t pos = 0;
  while ((pos = sub.find("<!ENTITY", pos)) != std::string_view::npos) {
    std::size_t resume = pos + 8;
    std::size_t i = resume;
    while (i < sub.size() && is_space(sub[i])) ++i;
    std::size_t name_start = i;
    i = std::min(name_end.at_or_after(i), sub.size());
    std::string_view name = sub.substr(name_start, i - name_start);
    while (i < sub.size() && is_space(sub[i])) ++i;
    if (i >= sub.size() || (sub[i] != '"' && sub[i] != '\'')) {
      pos = resume;
      continue;
    }
    std::size_t vclose = (sub[i] == '"' ? dq : sq).at_or_after(i + 1);
    if (vclose == std::string_view::npos) {
      pos = resume;
      continue;
    }
    if (!name.empty() && !entities::lookup_named(name))
      out.emplace(std::string(name), std::string(sub.substr(i + 1, vclose - i - 1)));
    pos = vclose + 1;
  }
  return out;
}

std::string_view substitute_entities(std::string_view s, const Entities& entities, std::size_t& budget,
                                     std::string& storage) {
  if (entities.empty() || s.find('&') == std::string_view::npos) return s;
  std::string out;
  bool changed = false;
  NextByte semi(s, ";");
  std::size_t copied = 0;  // s[copied, i) is still to be copied
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t at = s.find_first_of("&<", i);
    if (at == std::string_view::npos) break;
    if (s[at] == '<') {
      if (s.substr(at, 4) == "<!--") {
        std::size_t e = s.find("-->", at + 4);
        i = e == std::string_view::npos ? s.size() : e + 3;
      } else if (s.substr(at, 9) == "<![CDATA[") {
        std::size_t e = s.find("]]>", at + 9);
        i = e == std::string_view::npos ? s.size() : e + 3;
      } else {
        i = at + 1;
      }
      continue;
    }
    std::size_t sc = semi.at_or_after(at + 1);
    if (sc == std::string_view::npos || sc == at + 1) {
      i = at + 1;
      continue;
    }
    auto it = entities.find(std::string(s.substr(at + 1, sc - at - 1)));
    if (it == entities.end() || it->second.size() > budget) {
      i = at + 1;
      continue;
    }
    out.append(s.substr(copied, at - copied));
    out += it->second;
    budget -= it->second.size();
    changed = true;
    copied = i = sc + 1;
  }
  if (!changed) return s;
  out.append(s.substr(copied));
  storage = std::move(out);
  return storage;
}

std::string decode_entities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  NextByte semi(s, ";");
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    i = amp + 1;
    std::size_t sc = semi.at_or_after(amp + 1);
    if (sc == std::string_view::npos) {
      out += '&';
      continue;
    }
    std::string_view ref = s.substr(amp + 1, sc - amp - 1);
    if (!ref.empty() && ref[0] == '#' && ref.size() >= 2) {
      std::optional<std::uint32_t> v;
      if (ref[1] == 'x' || ref[1] == 'X') v = parse_number(ref.substr(2), 16);
      else v = parse_number(ref.substr(1), 10);
      if (!v) {
        out += '&';
        continue;
      }
      char32_t c = *v;
      if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = utf8::kReplacement;
      utf8::append(out, c);
      i = sc + 1;
      continue;
    }
    if (auto named = entities::lookup_named(ref)) {
      out += *named;
      i = sc + 1;
      continue;
    }
    out += '&';
  }
  return out;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) { stack_.emplace_back(); }

  Element run() {
    while (pos_ < s_.size() && step()) {
    }
    while (stack_.size() > 1) close();
    return std::move(stack_.front());
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<Element> stack_;

  bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

  void close() {
    Element e = std::move(stack_.back());
    stack_.pop_back();
    stack_.back().children.push_back(Node{std::move(e)});
  }

  // One construct; false when parsing stops.
  bool step() {
    if (s_[pos_] != '<') {
      std::size_t lt = s_.find('<', pos_);
      if (lt == std::string_view::npos) lt = s_.size();
      stack_.back().children.push_back(Node{decode_entities(s_.substr(pos_, lt - pos_))});
      pos_ = lt;
      return true;
    }
    if (starts("<!--")) {
      std::size_t e = s_.find("-->", pos_ + 4);
      if (e == std::string_view::npos) return false;
      pos_ = e + 3;
      return true;
    }
    if (starts("<![CDATA[")) {
      std::size_t e = s_.find("]]>", pos_ + 9);
      std::size_t stop = e == std::string_view::npos ? s_.size() : e;
      stack_.back().children.push_back(Node{std::string(s_.substr(pos_ + 9, stop - pos_ - 9))});
      pos_ = e == std::string_view::npos ? s_.size() : e + 3;
      return true;
    }
    if (starts("<!DOCTYPE")) {
      std::size_t e = doctype_end(s_, pos_);
      if (e == std::string_view::npos) return false;
      pos_ = e;
      return true;
    }
    if (starts("<!") || starts("<?")) {
      std::size_t e = s_.find('>', pos_ + 2);
      if (e == std::string_view::npos) return false;
      pos_ = e + 1;
      return true;
    }
    if (starts("</")) {
      std::size_t e = s_.find('>', pos_ + 2);
      pos_ = e == std::string_view::npos ? s_.size() : e + 1;
      if (stack_.size() > 1) close();
      return true;
    }
    start_tag();
    return true;
  }

  void start_tag() {
    ++pos_;
    std::size_t start = pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>') ++pos_;
    Element e;
    e.name = std::string(s_.substr(start, pos_ - start));
    bool self_closing = false;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '/') {
        self_closing = true;
        ++pos_;
      } else if (c == '>') {
        ++pos_;
        break;
      } else {
        attribute(e);
      }
    }
    if (self_closing || stack_.size() >= kMaxOpen) {
      stack_.back().children.push_back(Node{std::move(e)});
    } else {
      stack_.push_back(std::move(e));
    }
  }

  void skip_space() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
  }

  void attribute(Element& e) {
    std::size_t start = pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '=' && s_[pos_] != '>')
      ++pos_;
    std::string name(s_.substr(start, pos_ - start));
    skip_space();
    std::string value;
    if (pos_ < s_.size() && s_[pos_] == '=') {
      ++pos_;
      skip_space();
      if (pos_ < s_.size() && (s_[pos_] == '"' || s_[pos_] == '\'')) {
        char q = s_[pos_];
        std::size_t close = s_.find(q, pos_ + 1);
        std::size_t stop = close == std::string_view::npos ? s_.size() : close;
        value = decode_entities(s_.substr(pos_ + 1, stop - pos_ - 1));
        pos_ = close == std::string_view::npos ? s_.size() : close + 1;
      }
    } else if (name.empty()) {
      ++pos_;  // a lone '=' (never reached: '=' is handled above) keeps the scan moving
    }
    if (!name.empty()) e.attrs.emplace_back(std::move(name), std::move(value));
  }
};

}  // namespace

Element parse_document(std::string_view text, std::size_t tab_stop) {
  std::string expanded;
  if (tab_stop != 0 && text.find('\t') != std::string_view::npos) {
    std::size_t start = 0;
    while (true) {
      std::size_t lf = text.find('\n', start);
      std::string_view piece = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
      expanded += tabs::expand_tabs(piece, tab_stop);
      if (lf == std::string_view::npos) break;
      expanded += '\n';
      start = lf + 1;
    }
    text = expanded;
  }
  Entities entities;
  if (text.size() >= 9) entities = declared_entities(text);
  for (int pass = 0; pass < kEntityPasses && !entities.empty(); ++pass) {
    Entities snapshot = entities;
    std::size_t budget = kEntityBudget;
    bool changed = false;
    for (auto& [name, value] : entities) {
      std::string storage;
      std::string_view v = substitute_entities(value, snapshot, budget, storage);
      if (v.data() != value.data() || v.size() != value.size()) {
        value = std::move(storage);
        changed = true;
      }
    }
    if (!changed) break;
  }
  std::size_t budget = kEntityBudget;
  std::string substituted;
  text = substitute_entities(text, entities, budget, substituted);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Parser(text).run();
}

}  // namespace brenk_readers::docbook
