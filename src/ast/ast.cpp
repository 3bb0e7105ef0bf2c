// Special members of the tree: defined once here, iterative destruction, stack-safe copy and
// comparison.
#include "ast/ast.hpp"

#include "base/stack/segment.hpp"

namespace brenk_ast::ast {

// ---- Taking a tree apart without recursion -------------------------------------------------

namespace {

// Destroys, copies and compares deep document trees without exhausting the call stack. List's
// destructor recurses through the first 256 nested levels on a thread, then calls dismantle, which
// moves nodes with children into these three vectors. drain pops them one by one while the take
// functions move their children back in, so a node dies with nothing deep below it. MetaValue's
// destructor uses the same path for maps. Copying and comparing stay recursive but run through
// stack::grow.
struct Worklists {
  std::vector<Block> blocks;
  std::vector<Inline> inlines;
  std::vector<MetaValue> metas;
};

// Leaves are told by variant index, so these numbers must follow the order of Inline::Variant. An
// index not listed counts as having children, even when its list is empty; that costs only a trip
// through the work list.
bool has_children(const Inline& i) {
  switch (i.v.index()) {
    case 0: case 10: case 11: case 12: case 13: case 14: case 15:  // leaves
      return false;
    default:
      return true;
  }
}

bool has_children(const Block& b) {
  switch (b.v.index()) {
    case 3: case 4: case 10:  // CodeBlock, RawBlock, HorizontalRule
      return false;
    default:
      return true;
  }
}

bool has_children(const MetaValue& m) {
  auto k = m.kind();
  return k != MetaValue::kBool && k != MetaValue::kString;
}

// Moves the elements of `list` that own children onto the work list and empties the list, so
// that nothing left behind can recurse when it dies.
template <class T, class L>
void take(L& list, std::vector<T>& work) {
  for (auto& x : list)
    if (has_children(x)) work.push_back(std::move(x));
  list.clear();
}

void take_blocks(Blocks& b, Worklists& w) { take<Block>(b, w.blocks); }
void take_inlines(Inlines& i, Worklists& w) { take<Inline>(i, w.inlines); }

// Only the cells' contents are moved out. Rows and cells nest to a fixed depth, so they can die
// with their table in the ordinary way.
void take_rows(std::vector<Row>& rows, Worklists& w) {
  for (auto& r : rows)
    for (auto& c : r.cells) take_blocks(c.content, w);
}

void take_caption(Caption& c, Worklists& w) {
  if (c.short_caption) take_inlines(*c.short_caption, w);
  take_blocks(c.long_caption, w);
}

void take_meta(MetaValue& m, Worklists& w) {
  switch (m.kind()) {
    case MetaValue::kMap: {
      auto& map = std::get<MetaValue::kMap>(m.v);
      for (auto& [k, v] : map)
        if (has_children(v)) w.metas.push_back(std::move(v));
      map.clear();
      break;
    }
    case MetaValue::kList: take<MetaValue>(std::get<MetaValue::kList>(m.v), w.metas); break;
    case MetaValue::kInlines: take_inlines(std::get<MetaValue::kInlines>(m.v), w); break;
    case MetaValue::kBlocks: take_blocks(std::get<MetaValue::kBlocks>(m.v), w); break;
    default: break;
  }
}

// Note has its own case because its content is blocks, and Cite because its citations carry lists
// besides the content.
void take_children(Inline& i, Worklists& w) {
  std::visit(overloaded{
                 [&](Cite& c) {
                   for (auto& ct : c.citations()) {
                     take_inlines(ct.prefix, w);
                     take_inlines(ct.suffix, w);
                   }
                   take_inlines(c.content, w);
                 },
                 [&](Note& n) { take_blocks(n.content, w); },
                 [&](auto& n) {
                   // Matches the remaining alternatives and takes a member called content when
                   // there is one. A new inline that keeps children under another name needs its
                   // own case above, since it would pass here without being emptied.
                   if constexpr (requires { n.content; }) take_inlines(n.content, w);
                 },
             },
             i.v);
}

// The last, generic case takes nothing, so a block type that owns children must have a case of its
// own; leaving it out compiles, but its children would then be left to the ordinary destructors.
void take_children(Block& b, Worklists& w) {
  std::visit(overloaded{
                 [&](Plain& n) { take_inlines(n.content, w); },
                 [&](Para& n) { take_inlines(n.content, w); },
                 [&](LineBlock& n) {
                   for (auto& l : n.lines) take_inlines(l, w);
                 },
                 [&](BlockQuote& n) { take_blocks(n.content, w); },
                 [&](OrderedList& n) {
                   for (auto& it : n.items) take_blocks(it, w);
                 },
                 [&](BulletList& n) {
                   for (auto& it : n.items) take_blocks(it, w);
                 },
                 [&](DefinitionList& n) {
                   for (auto& it : n.items) {
                     take_inlines(it.term, w);
                     for (auto& d : it.definitions) take_blocks(d, w);
                   }
                 },
                 [&](Header& n) { take_inlines(n.content, w); },
                 [&](TableBlock& n) {
                   if (n.table.is_default()) return;
                   Table& t = n.table.mut();
                   take_caption(t.caption, w);
                   take_rows(t.head.rows, w);
                   for (auto& body : t.bodies) {
                     take_rows(body.head, w);
                     take_rows(body.body, w);
                   }
                   take_rows(t.foot.rows, w);
                 },
                 [&](Figure& n) {
                   if (!n.caption.is_default()) take_caption(n.caption.mut(), w);
                   take_blocks(n.content, w);
                 },
                 [&](Div& n) { take_blocks(n.content, w); },
                 [&](auto&) {},
             },
             b.v);
}

// Destroys everything reachable from the work lists, one node at a time.
void drain(Worklists& w) {
  // For a BlockQuote holding a Para holding an Emph: the quote is popped and its Para pushed, the
  // Para is popped and its Emph pushed to inlines, the Emph is popped and its Str destroyed on the
  // spot.
  for (;;) {
    if (!w.blocks.empty()) {
      // Moved out and popped before its children are taken, because take_children may push to this
      // same vector and reallocate it.
      Block b = std::move(w.blocks.back());
      w.blocks.pop_back();
      take_children(b, w);
    } else if (!w.inlines.empty()) {
      Inline i = std::move(w.inlines.back());
      w.inlines.pop_back();
      take_children(i, w);
    } else if (!w.metas.empty()) {
      MetaValue m = std::move(w.metas.back());
      w.metas.pop_back();
      take_meta(m, w);
    } else {
      return;
    }
  }
}

template <class T>
void dismantle(List<T>& list) {
  // A list with only leaves is left untouched, without setting up the work lists, so callers must
  // still call clear() afterwards.
  bool any = false;
  for (const auto& x : list)
    if (has_children(x)) { any = true; break; }
  if (!any) return;
  Worklists w;
  if constexpr (std::is_same_v<T, Block>) take<Block>(list, w.blocks);
  else if constexpr (std::is_same_v<T, Inline>) take<Inline>(list, w.inlines);
  else take<MetaValue>(list, w.metas);
  drain(w);
}

}  // namespace

// ---- List ------------------------------------------------------------------------------------

template <class T>
List<T>::List(const List& o) {
  built([&] { brenk_base::stack::grow([&] { append_copies(o.p_, o.n_); }); });
}

template <class T>
List<T>& List<T>::operator=(const List& o) {
  if (this != &o) {
    // The copy is finished before the old elements go: if copying throws, this list is unchanged,
    // and o may even be a list inside this one's own tree.
    List tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

template <class T>
List<T>& List<T>::operator=(List&& o) noexcept {
  if (this != &o) {
    // The old elements are destroyed before o's fields are read, so o must not lie among them.
    // Resetting o afterwards leaves the buffer with one owner.
    dismantle<T>(*this);
    clear();
    release();
    p_ = o.p_;
    n_ = o.n_;
    cap_ = o.cap_;
    o.p_ = nullptr;
    o.n_ = o.cap_ = 0;
  }
  return *this;
}

// Ordinary documents are shallow: destroying them the plain recursive way is fastest. Past this
// depth the rest of the subtree is taken apart iteratively.
constexpr int kRecursiveFreeDepth = 256;
// Number of List destructors now freeing elements on this thread's stack. It is per thread because
// each thread has its own stack and may free its own tree.
thread_local int tl_free_depth = 0;

// Inline alternatives that own nothing, and Str, whose only part is its text.
constexpr std::size_t kStrIndex = 0;
constexpr std::size_t kSpaceIndex = 11;
constexpr std::size_t kSoftBreakIndex = 12;
constexpr std::size_t kLineBreakIndex = 13;
// The destructor below switches on these indices, so a reordered Inline::Variant must fail to
// compile. The plain numbers in has_children rest on the same order and have to change with it.
static_assert(std::is_same_v<std::variant_alternative_t<kStrIndex, Inline::Variant>, Str>);
static_assert(std::is_same_v<std::variant_alternative_t<kSpaceIndex, Inline::Variant>, Space>);
static_assert(std::is_same_v<std::variant_alternative_t<kSoftBreakIndex, Inline::Variant>, SoftBreak>);
static_assert(std::is_same_v<std::variant_alternative_t<kLineBreakIndex, Inline::Variant>, LineBreak>);

// At depths 0 to 255 the elements are destroyed by plain recursion; a list met at depth 256 is
// dismantled iteratively. Lists without a buffer or without elements return before the counter is
// looked up.
template <class T>
List<T>::~List() {
  if (!p_) return;
  if (n_ == 0) {
    release();
    return;
  }
  // One lookup of the thread's counter (in a shared library each costs a call).
  int* depth_at = &tl_free_depth;
#if defined(__GNUC__)
  asm("" : "+r"(depth_at));  // kept in a register rather than looked up again
#endif
  int& depth = *depth_at;
  if (depth < kRecursiveFreeDepth) {
    // The step up and the step down must stay paired, since the counter outlives this tree; a lost
    // decrement would send later trees down the iterative path early.
    ++depth;
    if constexpr (std::is_same_v<T, Inline>) {
      // One sweep over the list: breaks and spaces are skipped, a Str frees at most its text,
      // and only the other nodes take the full destructor.
      for (Inline& x : *this) {
        switch (x.v.index()) {
          case kSpaceIndex: case kSoftBreakIndex: case kLineBreakIndex: break;
          case kStrIndex: std::destroy_at(std::get_if<kStrIndex>(&x.v)); break;
          default: std::destroy_at(&x); break;
        }
      }
      // The elements are already gone; clear() here would destroy them a second time.
      n_ = 0;
    } else {
      clear();
    }
    --depth;
    release();
    return;
  }
  dismantle<T>(*this);
  clear();
  release();
}

template <class T>
bool List<T>::equal_lists(const List& a, const List& b) {
  if (a.size() != b.size()) return false;
  return brenk_base::stack::grow([&] {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  });
}

// The member definitions stand in this source file, so a List of another element type needs its
// own line here, and dismantle's last branch takes whatever is not Block or Inline to be
// MetaValue.
template class List<Block>;
template class List<Inline>;
template class List<MetaValue>;

// ---- Special members -------------------------------------------------------------------------

Inline::Inline() : v(Space{}) {}
Inline::Inline(const Inline&) = default;
// noexcept lets a std::vector that grows, such as those in Worklists, move its nodes; otherwise it
// would copy whole subtrees.
Inline::Inline(Inline&&) noexcept = default;
Inline& Inline::operator=(const Inline&) = default;
Inline& Inline::operator=(Inline&&) noexcept = default;
Inline::~Inline() = default;
bool Inline::operator==(const Inline& o) const { return v == o.v; }

Block::Block() : v(HorizontalRule{}) {}
Block::Block(const Block&) = default;
Block::Block(Block&&) noexcept = default;
Block& Block::operator=(const Block&) = default;
Block& Block::operator=(Block&&) noexcept = default;
Block::~Block() = default;
bool Block::operator==(const Block& o) const { return v == o.v; }

// Text{} only gives v a first value; emplace by index then makes the kind kString, whichever
// alternative the conversion chose.
MetaValue::MetaValue() : v(Text{}) { v.emplace<kString>(); }
MetaValue::MetaValue(const MetaValue& o) : v(Text{}) {
  brenk_base::stack::grow([&] { v = o.v; });
}
MetaValue::MetaValue(MetaValue&&) noexcept = default;
MetaValue& MetaValue::operator=(const MetaValue& o) {
  if (this != &o) {
    MetaValue tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}
MetaValue& MetaValue::operator=(MetaValue&&) noexcept = default;
// Only maps need work here: the other nested kinds keep their children in Lists, whose destructor
// limits the depth. For {a: {b: {c: x}}} the value of a goes to the work list, drain moves b's
// value out of it, and x, a string, dies in the clear() of its map.
MetaValue::~MetaValue() {
  if (kind() == kMap) {
    auto& m = std::get<kMap>(v);
    bool deep = false;
    for (auto& [k, x] : m)
      if (has_children(x)) { deep = true; break; }
    if (deep) {
      Worklists w;
      for (auto& [k, x] : m)
        if (has_children(x)) w.metas.push_back(std::move(x));
      m.clear();
      drain(w);
    }
  }
}
bool MetaValue::operator==(const MetaValue& o) const {
  if (v.index() != o.v.index()) return false;
  return brenk_base::stack::grow([&] { return v == o.v; });
}

// Members are listed by hand in this and the operators below, so a field added to a node must be
// added to its comparison too, or two nodes that differ in it count as equal.
bool Citation::operator==(const Citation& o) const {
  return id == o.id && prefix == o.prefix && suffix == o.suffix && mode == o.mode &&
         note_num == o.note_num && hash == o.hash;
}
bool Caption::operator==(const Caption& o) const {
  return short_caption == o.short_caption && long_caption == o.long_caption;
}
bool Cell::operator==(const Cell& o) const {
  return attr == o.attr && align == o.align && row_span == o.row_span && col_span == o.col_span &&
         content == o.content;
}
bool Row::operator==(const Row& o) const { return attr == o.attr && cells == o.cells; }
bool TableHead::operator==(const TableHead& o) const { return attr == o.attr && rows == o.rows; }
bool TableBody::operator==(const TableBody& o) const {
  return attr == o.attr && row_head_columns == o.row_head_columns && head == o.head &&
         body == o.body;
}
bool TableFoot::operator==(const TableFoot& o) const { return attr == o.attr && rows == o.rows; }
bool Table::operator==(const Table& o) const {
  return attr == o.attr && caption == o.caption && col_specs == o.col_specs && head == o.head &&
         bodies == o.bodies && foot == o.foot;
}

bool Emph::operator==(const Emph& o) const { return content == o.content; }
bool Underline::operator==(const Underline& o) const { return content == o.content; }
bool Strong::operator==(const Strong& o) const { return content == o.content; }
bool Strikeout::operator==(const Strikeout& o) const { return content == o.content; }
bool Superscript::operator==(const Superscript& o) const { return content == o.content; }
bool Subscript::operator==(const Subscript& o) const { return content == o.content; }
bool SmallCaps::operator==(const SmallCaps& o) const { return content == o.content; }
bool Quoted::operator==(const Quoted& o) const {
  return quote_type == o.quote_type && content == o.content;
}
Cite::Cite(std::vector<Citation> citations, Inlines content)
    : content(std::move(content)), citations_(std::move(citations)) {}
bool Cite::operator==(const Cite& o) const {
  return citations() == o.citations() && content == o.content;
}
bool Link::operator==(const Link& o) const {
  return parts_ == o.parts_ && content == o.content;
}
bool Image::operator==(const Image& o) const {
  return parts_ == o.parts_ && content == o.content;
}
bool Note::operator==(const Note& o) const { return content == o.content; }
bool Span::operator==(const Span& o) const { return attr == o.attr && content == o.content; }

bool Plain::operator==(const Plain& o) const { return content == o.content; }
bool Para::operator==(const Para& o) const { return content == o.content; }
bool LineBlock::operator==(const LineBlock& o) const { return lines == o.lines; }
bool BlockQuote::operator==(const BlockQuote& o) const { return content == o.content; }
bool OrderedList::operator==(const OrderedList& o) const {
  return list_attrs == o.list_attrs && items == o.items;
}
bool BulletList::operator==(const BulletList& o) const { return items == o.items; }
bool DefinitionItem::operator==(const DefinitionItem& o) const {
  return term == o.term && definitions == o.definitions;
}
bool DefinitionList::operator==(const DefinitionList& o) const { return items == o.items; }
bool Header::operator==(const Header& o) const {
  return level == o.level && attr == o.attr && content == o.content;
}
bool TableBlock::operator==(const TableBlock& o) const { return table == o.table; }
bool Figure::operator==(const Figure& o) const {
  return attr == o.attr && caption == o.caption && content == o.content;
}
bool Div::operator==(const Div& o) const { return attr == o.attr && content == o.content; }

// api_version takes part, so the same content under two versions is unequal.
bool Document::operator==(const Document& o) const {
  return api_version == o.api_version && meta == o.meta && blocks == o.blocks;
}

}  // namespace brenk_ast::ast
