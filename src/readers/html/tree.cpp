#include "readers/html/tree.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "base/text/utf8.hpp"
#include "readers/html/tokenizer.hpp"

namespace brenk_readers::html::tree {

namespace {

// Start tags deeper than this open no further level: their content joins the deepest element,
// so every text is kept while the converters and their stacks stay bounded.
constexpr std::size_t kMaxDepth = 512;

constexpr std::array<std::string_view, 14> kVoidNames{
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
    "track", "wbr"};
static_assert(std::is_sorted(kVoidNames.begin(), kVoidNames.end()));

// New start tags that close a current `p`.
constexpr std::array<std::string_view, 29> kClosesP{
    "address", "article", "aside",  "blockquote", "details", "div",    "dl",     "fieldset",
    "figcaption", "figure", "footer", "form",     "h1",      "h2",     "h3",     "h4",
    "h5",      "h6",      "header", "hr",         "main",    "menu",   "nav",    "ol",
    "p",       "pre",     "section", "table",     "ul"};
static_assert(std::is_sorted(kClosesP.begin(), kClosesP.end()));

// The first letters of a table's names, one set per length: asked for every tag, most names
// differ from every entry in length or first letter and are settled by one look.
constexpr std::size_t kLongestListed = 15;
using LetterSets = std::array<std::uint32_t, kLongestListed + 1>;
template <std::size_t N>
constexpr LetterSets letters_by_length(const std::array<std::string_view, N>& names) {
  LetterSets sets{};
  for (std::string_view v : names) sets[v.size()] |= std::uint32_t{1} << (v[0] - 'a');
  return sets;
}
template <std::size_t N>
constexpr bool fits_letter_sets(const std::array<std::string_view, N>& names) {
  for (std::string_view v : names)
    if (v.empty() || v.size() > kLongestListed || v[0] < 'a' || v[0] > 'z') return false;
  return true;
}
static_assert(fits_letter_sets(kVoidNames) && fits_letter_sets(kClosesP));
constexpr LetterSets kVoidLetters = letters_by_length(kVoidNames);
constexpr LetterSets kClosesPLetters = letters_by_length(kClosesP);

// Whether the name is one of `names` (whose letter sets are `letters`).
template <std::size_t N>
[[gnu::always_inline]] inline bool listed(std::string_view name, const std::array<std::string_view, N>& names, const LetterSets& letters) {
  if (name.empty() || name.size() > kLongestListed) return false;
  const unsigned first = static_cast<unsigned char>(name[0]) - 'a';
  if (first >= 26 || !(letters[name.size()] & (std::uint32_t{1} << first))) return false;
  for (std::string_view v : names)
    if (v.size() == name.size() && v[0] == name[0] && v == name) return true;
  return false;
}

// Whether the name is one of the literals (their lengths known when compiled: no strlen).
template <std::size_t... N>
bool in(std::string_view name, const char (&... names)[N]) {
  return (xml::same_name(name, std::string_view(names, N - 1)) || ...);
}

// Whether a new start tag `tag` implicitly ends the current element `top`. Asked for every start
// tag, mostly with a `top` that nothing closes implicitly, which the first test settles.
bool closes(std::string_view tag, std::string_view top) {
  if (top.size() > 6) return false;  // "option" is the longest name closed this way
  // The tag's length picks the few names it may be.
  switch (tag.size()) {
    case 1:
      if (in(tag, "a")) return in(top, "a");
      break;
    case 2:
      if (in(tag, "li")) return in(top, "li");
      if (in(tag, "dt", "dd")) return in(top, "dt", "dd");
      if (in(tag, "tr")) return in(top, "tr", "td", "th");
      if (in(tag, "td", "th")) return in(top, "td", "th");
      break;
    case 5:
      if (in(tag, "thead", "tbody", "tfoot")) return in(top, "thead", "tbody", "tfoot", "tr", "td", "th");
      break;
    case 6:
      if (in(tag, "option")) return in(top, "option");
      break;
    default: break;
  }
  return in(top, "p") && listed(tag, kClosesP, kClosesPLetters);
}

bool is_blank_unicode(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n;
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, i, &n))) return false;
    i += n;
  }
  return true;
}

// An `a` left open at the end that holds nothing visible.
bool is_empty_anchor(const Element& e) {
  if (!e.is("a")) return false;
  for (const Node& n : e.children) {
    if (n.comment()) continue;
    if (const TextNode* t = n.text(); t && is_blank_unicode(t->text)) continue;
    return false;
  }
  return true;
}


// Whether an element of this name may be open: counts of open elements per bucket of a name hash.
// A zero count settles an end tag that matches nothing without looking at the stack; otherwise the
// stack says (it is at most kMaxDepth deep, and a match is usually on top).
// An open element's bucket is kept beside it, so that closing it hashes nothing.
class OpenNames {
 public:
  using Bucket = std::uint16_t;
  static Bucket bucket(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<Bucket>((h ^ (h >> 16)) & (kBuckets - 1));
  }
  void add(Bucket b) { ++count_[b]; }
  void remove(Bucket b) { --count_[b]; }
  bool maybe(Bucket b) const { return count_[b] != 0; }

 private:
  static constexpr std::size_t kBuckets = 1024;
  std::array<std::uint32_t, kBuckets> count_{};
};

// Each element is made where it stays, in the list of the element open around it: that list
// takes no other node while the element is open (nodes go to the innermost open element), so
// the element never moves and the stack holds where it is.
class Builder final : public tokenize::Sink {
 public:
  Builder() {
    stack_.push_back(&root_);
    buckets_.push_back(0);
  }

  void start(tokenize::StartTag& tag) override {
    if (tag.name.size() == 5 && same_text(tag.name, "input")) facts_.has_input = true;
    if (!facts_.has_id || !facts_.has_endnotes)
      for (const tokenize::Attribute& a : tag.attributes) note_attribute(a);
    while (stack_.size() > 1 && closes(tag.name, stack_.back()->name)) pop();
    auto make = [&]() -> Element& {
      Node& n = room().emplace_back(std::in_place_type<Element>, std::move(tag.name), std::move(tag.attributes));
      return *std::get_if<Element>(&n.v);
    };
    if (tag.self_closing || listed(tag.name, kVoidNames, kVoidLetters)) {
      Element& e = make();
      e.void_ = !tag.self_closing;
      e.closed = true;
    } else if (stack_.size() > kMaxDepth) {
      suppress(tag.name);
    } else {
      const OpenNames::Bucket b = OpenNames::bucket(tag.name);
      open_.add(b);
      stack_.push_back(&make());
      buckets_.push_back(b);
    }
  }

  // A start tag past the depth bound opens nothing; its end tag is counted off when it comes.
  [[gnu::noinline]] void suppress(std::string_view name) { ++suppressed_[std::string(name)]; }

  void end(std::string_view name) override {
    // Most end tags close the innermost open element: no other element need be looked for.
    // Void elements are never open, and while start tags are held back past the depth bound,
    // their end tags are counted first.
    if (suppressed_.empty() && stack_.size() > 1 && same_text(stack_.back()->name, name)) {
      stack_.back()->closed = true;
      pop();
      return;
    }
    end_elsewhere(name);
  }

  // An end tag for an element below the innermost, or for none: kept out of the usual path so
  // that it takes no room there.
  [[gnu::noinline]] void end_elsewhere(std::string_view name) {
    if (is_void(name)) return;
    if (!suppressed_.empty()) {
      auto it = suppressed_.find(std::string(name));
      if (it != suppressed_.end()) {
        if (--it->second == 0) suppressed_.erase(it);
        return;
      }
    }
    if (std::size_t at = open_at(name)) {
      while (stack_.size() > at + 1) pop();
      stack_.back()->closed = true;
      pop();
      return;
    }
    Element e;
    e.name = TreeText(name);  // the name may be lower-cased for the call only
    e.closed = true;
    e.stray = true;
    append(std::move(e));
  }

  void text(tokenize::TreeText& text) override {
    room().emplace_back(std::in_place_type<TextNode>, std::move(text));
  }
  void comment(std::string_view markup) override { append(CommentNode{TreeText::view(markup)}); }
  // A comment from a token list, which goes before the tree does.
  void comment_copy(std::string_view markup) { append(CommentNode{TreeText(markup)}); }

  // Made in place in the open element's list.
  template <class T>
  void append(T&& node) { stack_.back()->children.emplace_back(std::forward<T>(node)); }

  const Facts& facts() const { return facts_; }

  // Once an `id` and the endnotes are seen every fact is settled, and no further attribute is
  // looked at. Most names are settled by their length alone.
  void note_attribute(const tokenize::Attribute& a) {
    constexpr std::uint32_t kLengths = (1u << 2) | (1u << 4) | (1u << 9) | (1u << 14);
    if (a.first.size() < 32 && ((kLengths >> a.first.size()) & 1u)) note_named(a.first, a.second);
  }
  [[gnu::noinline]] void note_named(std::string_view name, std::string_view value) {
    switch (name.size()) {
      case 2:
        if (same_text(name, "id")) facts_.has_id = facts_.has_id_or_role = true;
        break;
      case 4:
        if (same_text(name, "name")) facts_.has_id_or_role = true;
        else if (same_text(name, "role") && same_text(value, "doc-endnotes")) facts_.has_endnotes = true;
        break;
      case 9:
        if (same_text(name, "epub:type")) facts_.has_id_or_role = true;
        break;
      case 14:
        if (same_text(name, "data-epub:type")) facts_.has_id_or_role = true;
        break;
      default: break;
    }
  }

  Nodes finish() {
    while (stack_.size() > 1) {
      if (is_empty_anchor(*stack_.back())) {
        // Still open, so still the last node of its parent's list.
        pop();
        stack_.back()->children.pop_back();
      } else {
        pop();
      }
    }
    return std::move(root_.children);
  }

 private:
  Nodes& room() {
    Nodes& c = stack_.back()->children;
    if (c.capacity() == 0) c.reserve(kFirstRoom);
    return c;
  }
  static constexpr std::size_t kFirstRoom = 2;

  // Where the innermost open element of this name is on the stack (0: none is open).
  std::size_t open_at(std::string_view name) const {
    if (!open_.maybe(OpenNames::bucket(name))) return 0;
    for (std::size_t i = stack_.size() - 1; i > 0; --i)
      if (same_text(stack_[i]->name, name)) return i;
    return 0;
  }

  void pop() {
    open_.remove(buckets_.back());
    stack_.pop_back();
    buckets_.pop_back();
  }

  Element root_;
  std::vector<Element*> stack_;
  std::vector<OpenNames::Bucket> buckets_;  // of each element on the stack
  OpenNames open_;
  std::unordered_map<std::string, std::uint32_t> suppressed_;  // start tags past kMaxDepth
  Facts facts_;
};

}  // namespace

Element::Element(const Element&) = default;
Element& Element::operator=(const Element&) = default;
Element& Element::operator=(Element&& o) noexcept {
  if (this != &o) {
    Element old(std::move(*this));
    name = std::move(o.name);
    attributes = std::move(o.attributes);
    children = std::move(o.children);
    void_ = o.void_;
    closed = o.closed;
    stray = o.stray;
  }
  return *this;
}

// Child lists are taken out of their elements before a list is freed, so no element freed here
// has children left and nothing recurses; the nodes themselves never move.
void Element::take_apart() noexcept {
  std::vector<Nodes> lists;
  lists.push_back(std::move(children));
  while (!lists.empty()) {
    Nodes list = std::move(lists.back());
    lists.pop_back();
    for (Node& n : list)
      if (auto* e = std::get_if<Element>(&n.v); e && !e->children.empty()) lists.push_back(std::move(e->children));
  }
}

Nodes build_tree(std::vector<tokenize::Token> tokens) {
  Builder b;
  for (tokenize::Token& t : tokens) {
    if (auto* s = std::get_if<tokenize::StartTag>(&t)) b.start(*s);
    else if (auto* e = std::get_if<tokenize::EndTag>(&t)) b.end(e->name);
    else if (auto* x = std::get_if<tokenize::Text>(&t)) b.text(x->text);
    else b.comment_copy(std::get<tokenize::Comment>(t).markup);
  }
  return b.finish();
}

Nodes build_tree(std::string_view text, Facts& facts) {
  Builder b;
  tokenize::detail::run(text, b);
  facts = b.facts();
  return b.finish();
}

Nodes build_tree(std::string_view text) {
  Facts facts;
  return build_tree(text, facts);
}

const Nodes& build_kept_tree(std::string_view text, memory::Arena& arena, Nodes& owner, Facts& facts) {
  if (!arena.holds()) return owner = build_tree(text, facts);
  return arena.keep<Nodes>(build_tree(text, facts));
}

const TreeText* find_attr(const Element& e, std::string_view name) {
  for (const auto& [k, v] : e.attributes)
    if (same_text(k, name)) return &v;
  return nullptr;
}

std::optional<std::string> attr_value(const Element& e, std::string_view name) {
  if (const TreeText* v = find_attr(e, name)) return std::string(*v);
  return std::nullopt;
}

void gather_text(const Nodes& nodes, std::string& out, bool breaks) {
  std::vector<std::pair<const Nodes*, std::size_t>> work{{&nodes, 0}};
  while (!work.empty()) {
    auto& [list, i] = work.back();
    if (i == list->size()) {
      work.pop_back();
      continue;
    }
    const Node& n = (*list)[i++];
    if (const TextNode* t = n.text()) out += t->text;
    else if (const Element* e = n.element(); e && !e->children.empty()) work.emplace_back(&e->children, 0);
    else if (breaks && e && e->is("br")) out.push_back('\n');
  }
}

xml::Tree as_xml(const Element& e) {
  xml::Builder b;
  auto open = [&](const Element& x) {
    b.open(x.name);
    for (const auto& [k, v] : x.attributes) b.attribute(k, v);
  };
  open(e);
  std::vector<std::pair<const Element*, std::size_t>> work{{&e, 0}};
  while (!work.empty()) {
    auto& [el, i] = work.back();
    if (i == el->children.size()) {
      work.pop_back();
      b.close();
      continue;
    }
    const Node& n = el->children[i++];
    if (const TextNode* t = n.text()) {
      b.text(t->text);
    } else if (const Element* c = n.element()) {
      open(*c);
      work.emplace_back(c, 0);
    }
  }
  return b.finish();
}

std::string collect_text(const Element& e) {
  std::string out;
  gather_text(e.children, out);
  return out;
}

std::optional<std::string> style_property(std::string_view style, std::string_view property) {
  std::size_t start = 0;
  while (start <= style.size()) {
    std::size_t semi = style.find(';', start);
    std::string_view piece = style.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos && equals_ignoring_ascii_case(brenk_base::utf8::trim(piece.substr(0, colon)), property))
      return std::string(brenk_base::utf8::trim(piece.substr(colon + 1)));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return std::nullopt;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

bool is_void(std::string_view name) {
  return listed(name, kVoidNames, kVoidLetters);
}

Located locate(const Nodes& nodes) {
  const Nodes* list = &nodes;
  for (bool again = true; again;) {
    again = false;
    for (const Node& n : *list) {
      if (const Element* e = n.element(); e && e->is("html")) {
        list = &e->children;
        again = true;
        break;
      }
    }
  }
  Located out;
  const Element* body = nullptr;
  for (const Node& n : *list) {
    const Element* e = n.element();
    if (!e) continue;
    if (!out.head && e->is("head")) out.head = e;
    if (!body && e->is("body")) body = e;
  }
  if (body) {
    for (const Node& n : body->children) out.body.push_back(&n);
  } else {
    for (const Node& n : *list) {
      const Element* e = n.element();
      if (!e || !e->is("head")) out.body.push_back(&n);
    }
  }
  return out;
}

std::string serialize_element(const Element& e) {
  std::string out;
  out += '<';
  out += e.name;
  for (const auto& [k, v] : e.attributes) {
    out += ' ';
    out += k;
    out += "=\"";
    for (char c : v) {
      if (c == '&') out += "&amp;";
      else if (c == '"') out += "&quot;";
      else out += c;
    }
    out += '"';
  }
  out += '>';
  gather_text(e.children, out);
  out += "</";
  out += e.name;
  out += '>';
  return out;
}

}  // namespace brenk_readers::html::tree
