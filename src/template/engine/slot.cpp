// Where a variable will stand in the output, told from the template alone.
#include <map>

#include "template/engine/detail.hpp"

namespace brenk_template::node {

namespace slot_detail {

struct State {
  bool known = true;
  std::uint32_t column = 0;
  bool blank = true;

  void clear() { *this = State{false, 0, false}; }
  bool same_as(const State& o) const {
    return known == o.known && blank == o.blank && (!known || column == o.column);
  }
};

// Walks the template once. With a name, stops at its first plain use; without one, records the
// first plain use of every name (the state evolves the same either way, since a search for one
// name treats every other variable alike).
class Finder {
 public:
  explicit Finder(std::optional<std::string_view> name, std::map<std::string, Slot, std::less<>>* all = nullptr)
      : name_(name), all_(all) {}

  std::optional<Slot> find(const Nodes& nodes, State& st) const {
    for (const Node& n : nodes) {
      std::optional<Slot> r;
      if (auto* t = std::get_if<TextNode>(&n.v)) {
        text(t->text, st);
      } else if (auto* v = std::get_if<VarNode>(&n.v)) {
        if (st.known && v->expr.pipes.empty() && v->expr.path.size() == 1) {
          const std::string& var = v->expr.path[0];
          Slot here{st.column, st.blank ? st.column : 0};
          if (name_ && var == *name_) return here;
          if (all_) all_->try_emplace(var, here);
        }
        st.clear();
      } else if (auto* f = std::get_if<IfNode>(&n.v)) {
        const State entry = st;
        bool same = true;
        for (const auto& [cond, body] : f->branches)
          if (branch(body, entry, same, r)) return r;
        if (branch(f->otherwise, entry, same, r)) return r;
        if (!same) st.clear();
      } else if (auto* f = std::get_if<ForNode>(&n.v)) {
        const State entry = st;
        bool same = true;
        if (branch(f->body, entry, same, r)) return r;
        if (same && branch(f->separator, entry, same, r)) return r;
        if (!same) st.clear();
      } else {
        st.clear();  // a partial
      }
    }
    return std::nullopt;
  }

 private:
  // Searches `body` from a copy of `entry`; true when the slot was found there.
  bool branch(const Nodes& body, const State& entry, bool& same, std::optional<Slot>& r) const {
    State copy = entry;
    r = find(body, copy);
    if (r) return true;
    if (!copy.same_as(entry)) same = false;
    return false;
  }

  static void text(std::string_view s, State& st) {
    for (std::size_t i = 0; i < s.size();) {
      char32_t c = brenk_base::utf8::decode(s, i);
      if (c == U'\n') {
        st = State{};
      } else {
        ++st.column;
        st.blank = st.blank && c == U' ';
      }
    }
  }

  std::optional<std::string_view> name_;
  std::map<std::string, Slot, std::less<>>* all_;
};

}  // namespace slot_detail

std::optional<Slot> Template::slot(std::string_view name) const {
  slot_detail::State st;
  return slot_detail::Finder(name).find(nodes, st);
}

std::map<std::string, Slot, std::less<>> Template::slots() const {
  std::map<std::string, Slot, std::less<>> all;
  slot_detail::State st;
  slot_detail::Finder(std::nullopt, &all).find(nodes, st);
  return all;
}

}  // namespace brenk_template::node
