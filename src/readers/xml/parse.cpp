#include "readers/xml/xml.hpp"

#include "core/unicode/utf8.hpp"
#include "readers/xml_entities.hpp"

namespace brenk_readers::xml {

namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

class Parser {
 public:
  Parser(std::string_view s, std::size_t limit) : s_(s), limit_(limit) { stack_.emplace_back(); }

  Element run() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    while (i_ < s_.size() && step()) {
    }
    while (stack_.size() > 1) pop();
    return std::move(stack_.front());
  }

 private:
  void append(Node n) { stack_.back().children.push_back(std::move(n)); }

  void pop() {
    Element e = std::move(stack_.back());
    stack_.pop_back();
    append(Node{std::move(e)});
  }

  // Skips past the first `what` at or after `from`; false (parsing stops) when there is none.
  bool skip_past(std::string_view what, std::size_t from) {
    std::size_t at = from <= s_.size() ? s_.find(what, from) : std::string_view::npos;
    if (at == std::string_view::npos) return false;
    i_ = at + what.size();
    return true;
  }

  bool step() {
    if (s_[i_] != '<') {
      std::size_t lt = s_.find('<', i_);
      if (lt == std::string_view::npos) lt = s_.size();
      append(Node{xml_entities::decode_entities(s_.substr(i_, lt - i_))});
      i_ = lt;
      return true;
    }
    std::string_view rest = s_.substr(i_);
    if (rest.substr(0, 4) == "<!--") {
      if (rest.size() < 7) return false;
      return skip_past("-->", i_ + 4);
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      std::size_t start = i_ + 9;
      std::size_t close = s_.find("]]>", start);
      std::size_t stop = close == std::string_view::npos ? s_.size() : close;
      append(Node{std::string(s_.substr(start, stop - start))});
      if (close == std::string_view::npos) return false;
      i_ = close + 3;
      return true;
    }
    if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") return skip_past(">", i_ + 2);
    if (rest.substr(0, 2) == "</") {
      std::size_t gt = s_.find('>', i_ + 2);
      i_ = gt == std::string_view::npos ? s_.size() : gt + 1;
      if (stack_.size() > 1) pop();
      return true;
    }
    start_tag();
    return true;
  }

  void start_tag() {
    std::size_t j = i_ + 1;
    while (j < s_.size() && !is_space(s_[j]) && s_[j] != '/' && s_[j] != '>') ++j;
    Element e;
    e.name = std::string(s_.substr(i_ + 1, j - i_ - 1));
    bool self_closing = false;
    while (j < s_.size()) {
      char c = s_[j];
      if (is_space(c)) {
        ++j;
      } else if (c == '/') {
        self_closing = true;
        ++j;
      } else if (c == '>') {
        ++j;
        break;
      } else {
        std::size_t k = j;
        while (k < s_.size() && !is_space(s_[k]) && s_[k] != '/' && s_[k] != '=' && s_[k] != '>') ++k;
        std::string name(s_.substr(j, k - j));
        j = k;
        while (j < s_.size() && is_space(s_[j])) ++j;
        std::string value;
        if (j < s_.size() && s_[j] == '=') {
          std::size_t v = j + 1;
          while (v < s_.size() && is_space(s_[v])) ++v;
          if (v < s_.size() && (s_[v] == '"' || s_[v] == '\'')) {
            std::size_t close = s_.find(s_[v], v + 1);
            std::size_t stop = close == std::string_view::npos ? s_.size() : close;
            value = xml_entities::decode_entities(s_.substr(v + 1, stop - v - 1));
            j = close == std::string_view::npos ? s_.size() : close + 1;
          } else {
            j = v;
          }
        }
        if (!name.empty()) e.attributes.emplace_back(std::move(name), std::move(value));
      }
    }
    i_ = j;
    if (self_closing || stack_.size() >= limit_) append(Node{std::move(e)});
    else stack_.push_back(std::move(e));
  }

  std::string_view s_;
  std::size_t limit_;
  std::size_t i_ = 0;
  std::vector<Element> stack_;
};

}  // namespace

std::string_view local_name(std::string_view qualified) {
  std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

Element parse_tolerant(std::string_view text, std::size_t limit) { return Parser(text, limit).run(); }

std::optional<Element> parse(std::string_view text, std::size_t limit) {
  Element root = parse_tolerant(text, limit);
  for (Node& n : root.children)
    if (auto* e = std::get_if<Element>(&n.v)) return std::move(*e);
  return std::nullopt;
}

Element::~Element() {
  // Elements that hold elements go to a list of their own and are emptied from there; what
  // remains in each child list (text, leaves) is freed with it, without going deeper.
  std::vector<Node> pending;
  auto take = [&](std::vector<Node>& nodes) {
    for (auto& n : nodes)
      if (auto* e = std::get_if<Element>(&n.v); e && !e->children.empty()) pending.push_back(std::move(n));
  };
  take(children);
  while (!pending.empty()) {
    Node n = std::move(pending.back());
    pending.pop_back();
    take(std::get<Element>(n.v).children);
  }
}

const Element* Element::child(std::string_view local) const {
  for (const Node& n : children)
    if (const Element* e = n.element(); e && local_name(e->name) == local) return e;
  return nullptr;
}

const Element* Element::descendant(std::string_view local) const {
  std::vector<std::pair<const Element*, std::size_t>> work{{this, 0}};
  while (!work.empty()) {
    auto& [el, i] = work.back();
    if (i == el->children.size()) {
      work.pop_back();
      continue;
    }
    const Element* c = el->children[i++].element();
    if (!c) continue;
    if (local_name(c->name) == local) return c;
    work.emplace_back(c, 0);
  }
  return nullptr;
}

std::optional<std::string_view> Element::attr(std::string_view local) const {
  for (const auto& [k, v] : attributes)
    if (local_name(k) == local) return std::string_view(v);
  return std::nullopt;
}

std::optional<std::string_view> Element::attr_qualified(std::string_view qualified, std::string_view local) const {
  for (const auto& [k, v] : attributes)
    if (k == qualified) return std::string_view(v);
  return attr(local);
}

void Element::collect_text(std::string& out) const {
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
}

std::string Element::text() const {
  std::string out;
  collect_text(out);
  return out;
}

std::optional<std::string_view> slice_str(std::string_view text, std::size_t start, std::size_t end) {
  if (start > end || end > text.size()) return std::nullopt;
  std::string_view s = text.substr(start, end - start);
  if (brenk_core::utf8::validate(s)) return std::nullopt;
  return s;
}

}  // namespace brenk_readers::xml
