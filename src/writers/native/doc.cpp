// Layout documents and their printer.
#include "writers/native/doc.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "ast/codec/shortest_double.hpp"
#include "base/budget.hpp"
#include "base/saturating.hpp"
#include "base/stack/segment.hpp"
#include "base/unicode/utf8.hpp"

namespace brenk_writers::native {

namespace ast = brenk_ast::ast;

namespace {

constexpr std::size_t kLineWidth = 72;  // the whole line
constexpr std::size_t kRibbon = 60;     // the line less its indentation

constexpr std::array<std::string_view, 32> kMnemonics{
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",  "t",   "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Whether any of the eight bytes at `p` does not stand for itself in a literal: a control
// character, DEL, a byte of a multi-byte character, '"' or '\\'. Each test finds a byte of one
// value (or below one, or from 128 up) in all eight lanes at once.
bool any_escaped(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t found = (x & kHigh) | ((x - kOnes * 0x20) & ~x & kHigh) |
                              zero_byte(x ^ (kOnes * 0x7F)) | zero_byte(x ^ (kOnes * '"')) |
                              zero_byte(x ^ (kOnes * '\\'));
  return found != 0;
}

std::uint32_t deeper(std::uint32_t depth) {
  return depth == std::numeric_limits<std::uint32_t>::max() ? depth : depth + 1;
}

}  // namespace

// ---- Doc ---------------------------------------------------------------------------------------

Doc Doc::text(std::string s) {
  Doc d;
  d.kind_ = Kind::Text;
  d.width_ = s.size();  // every character of the form is ASCII
  d.text_ = std::move(s);
  return d;
}

Doc Doc::parens(Doc inner) {
  Doc d;
  d.kind_ = Kind::Parens;
  d.width_ = inner.width_ + 2;
  d.depth_ = deeper(inner.depth_);
  d.items_.push_back(std::move(inner));
  return d;
}

Doc Doc::delimited(char open, char close, std::vector<Doc> items) {
  Doc d;
  d.kind_ = Kind::Delimited;
  d.open_ = open;
  d.close_ = close;
  if (items.empty()) {
    d.width_ = 2;
  } else {
    std::size_t w = 1;
    std::uint32_t below = 0;
    for (const Doc& i : items) {
      w += i.width_ + 3;
      below = std::max(below, i.depth_);
    }
    d.width_ = w;
    d.depth_ = deeper(below);
  }
  d.items_ = std::move(items);
  return d;
}

Doc Doc::cons(std::string head, std::vector<Doc> args) {
  Doc d;
  d.kind_ = Kind::Cons;
  std::size_t w = head.size();
  std::uint32_t below = 0;
  for (const Doc& a : args) {
    w += a.width_ + 1;
    below = std::max(below, a.depth_);
  }
  d.width_ = w;
  d.depth_ = args.empty() ? 0 : deeper(below);
  d.text_ = std::move(head);
  d.items_ = std::move(args);
  return d;
}

Doc Doc::pair(std::string flat, std::size_t head_size) {
  Doc d;
  d.kind_ = Kind::Pair;
  d.width_ = flat.size();
  d.head_size_ = head_size;
  d.text_ = std::move(flat);
  return d;
}

Doc Doc::inlines(std::string flat, std::vector<Item> items, std::vector<Doc> docs) {
  Doc d;
  d.kind_ = Kind::Inlines;
  d.open_ = '[';
  d.close_ = ']';
  if (items.empty()) {
    d.width_ = 2;
  } else {
    std::size_t w = 1;
    std::uint32_t below = 0;
    for (const Item& i : items) {
      if (i.doc == Item::kNoDoc) {
        w += i.size + 3;
      } else {
        w += docs[i.doc].width_ + 3;
        below = std::max(below, docs[i.doc].depth_);
      }
    }
    d.width_ = w;
    d.depth_ = deeper(below);
  }
  d.text_ = std::move(flat);
  d.items_ = std::move(docs);
  d.inline_items_ = std::move(items);
  return d;
}

Doc& Doc::operator=(Doc&& o) noexcept {
  // Swapping leaves our old children to `o`, whose destructor takes them apart safely.
  std::swap(kind_, o.kind_);
  std::swap(open_, o.open_);
  std::swap(close_, o.close_);
  std::swap(depth_, o.depth_);
  std::swap(width_, o.width_);
  std::swap(head_size_, o.head_size_);
  text_.swap(o.text_);
  items_.swap(o.items_);
  inline_items_.swap(o.inline_items_);
  return *this;
}

Doc::~Doc() {
  // A shallow Doc goes with its members: the destructors nest at most kShallow levels.
  constexpr std::uint32_t kShallow = 32;
  if (items_.empty() || depth_ <= kShallow) return;
  // Children without children of their own go with the vector; only deeper ones need the list.
  bool deep = false;
  for (const Doc& c : items_) deep |= !c.items_.empty();
  if (!deep) return;
  // Only Docs with children go on the list: a leaf is freed where it stands, with its parent's
  // vector, instead of being moved out first.
  std::vector<Doc> work;
  auto take_parents = [&work](std::vector<Doc>& items) {
    for (Doc& c : items)
      if (!c.items_.empty()) work.push_back(std::move(c));
  };
  take_parents(items_);
  while (!work.empty()) {
    Doc d = std::move(work.back());
    work.pop_back();
    take_parents(d.items_);
  }
}

// ---- Literals and numbers ----------------------------------------------------------------------

void append_literal(std::string_view text, std::string& out) {
  out.push_back('"');
  enum class Prev : std::uint8_t { Other, Decimal, ShiftOut } prev = Prev::Other;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Printable ASCII other than the quote and the backslash stands for itself: copied by runs.
    std::size_t end = pos;
    while (end + 8 <= text.size() && !any_escaped(text.data() + end)) end += 8;
    while (end < text.size()) {
      const char b = text[end];
      if (b < ' ' || b > '~' || b == '"' || b == '\\') break;
      ++end;
    }
    if (end > pos) {
      const char first = text[pos];
      if ((prev == Prev::Decimal && first >= '0' && first <= '9') || (prev == Prev::ShiftOut && first == 'H'))
        out.append("\\&");
      out.append(text, pos, end - pos);
      prev = Prev::Other;
      pos = end;
      continue;
    }
    char32_t c = brenk_base::utf8::decode(text, pos);
    // An empty escape keeps a following digit (or H after \SO) from joining the escape.
    if ((prev == Prev::Decimal && c >= '0' && c <= '9') || (prev == Prev::ShiftOut && c == 'H'))
      out.append("\\&");
    prev = Prev::Other;
    if (c == '"') {
      out.append("\\\"");
    } else if (c == '\\') {
      out.append("\\\\");
    } else if (c == 127) {
      out.append("\\DEL");
    } else if (c < 32) {
      out.push_back('\\');
      out.append(kMnemonics[c]);
      if (c == 14) prev = Prev::ShiftOut;
    } else if (c >= 128) {
      char buf[16];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c));
      out.push_back('\\');
      out.append(buf, r.ptr);
      prev = Prev::Decimal;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

std::string literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_literal(text, out);
  return out;
}

std::string show_double(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  brenk_ast::codec::number::Decimal d = brenk_ast::codec::number::shortest(x);
  std::string out;
  if (d.negative) out.push_back('-');
  const std::string& digits = d.digits;
  const int n = static_cast<int>(digits.size());
  const int e = d.exponent;
  if (e == -1) {
    out.append("0.").append(digits);
  } else if (e >= 0 && e <= 6) {
    const int k = e + 1;
    if (k < n) {
      out.append(digits, 0, static_cast<std::size_t>(k)).push_back('.');
      out.append(digits, static_cast<std::size_t>(k));
    } else {
      out.append(digits).append(static_cast<std::size_t>(k - n), '0').append(".0");
    }
  } else {
    out.push_back(digits[0]);
    out.push_back('.');
    out.append(n > 1 ? std::string_view(digits).substr(1) : std::string_view("0"));
    out.push_back('e');
    out.append(std::to_string(e));
  }
  return out;
}

// ---- Printer -----------------------------------------------------------------------------------

namespace {

// Lays a Doc out, charging its indentation to the output budget as it goes (unless a measuring
// Printer charged it first): the blanks owed are charged at the end of each item of a broken
// list, and earlier once they pass kSettleEvery.
class Printer {
 public:
  // Measuring: follows the columns and charges the indentation, writing nothing.
  explicit Printer(bool measuring) : measuring_(measuring) {}

  // The stack left is checked every kCheckEvery levels of nesting, not at every node: the few
  // small frames between two checks fit many times in the room a check leaves.
  void render(const Doc& d, std::size_t t) {
    if (depth_ % kCheckEvery != 0) {
      ++depth_;
      render_here(d, t);
      --depth_;
      return;
    }
    ++depth_;
    brenk_base::stack::grow([&] { render_here(d, t); });
    --depth_;
  }

  // A list too wide for one line, its items given one at a time: what render() writes for a
  // broken list, without the list's Doc of all items held at once.
  void open_list(char open) {
    list_start_ = column_;
    write(open);
    write(' ');
  }
  void list_item(const Doc& item, bool first) {
    if (!first) {
      line_break(list_start_);
      write(", ");
    }
    render(item, 0);
    settle();
  }
  void close_list(char close) {
    line_break(list_start_);
    write(close);
    settle();
  }

  // Charges the indentation counted since the last call and ends the render when the budget is
  // spent. The charge only grows, so this ends a render whenever charging at every line would
  // have, and the budget stands where it would at the end of every item.
  void settle() {
    if (owed_ == 0) return;
    brenk_base::budget::charge(owed_);
    owed_ = 0;
    if (brenk_base::budget::exhausted()) brenk_base::budget::throw_output_too_large();
  }

  void reserve(std::size_t n) { buf_.reserve(n); }
  // Whether the indentation written is charged (not when a measuring Printer charged it).
  void charge_indentation(bool on) { charging_ = on; }
  // The text written, which the Printer no longer holds.
  std::string take() {
    buf_.resize(used_);
    used_ = 0;
    return std::move(buf_);
  }

 private:
  static constexpr std::size_t kCheckEvery = 16;
  static constexpr std::size_t kSettleEvery = std::size_t{1} << 16;
  bool measuring_;
  bool charging_ = true;
  std::size_t depth_ = 0;
  std::size_t column_ = 0;
  std::size_t line_indent_ = 0;
  std::size_t list_start_ = 0;
  std::size_t owed_ = 0;  // indentation not yet charged
  // Writing: the output is `buf_`'s first `used_` bytes; the rest is room written over.
  std::string buf_;
  std::size_t used_ = 0;

  // The bytes are made valid a step at a time within the room reserved, so that room not yet
  // written stays untouched.
  [[gnu::always_inline]] char* room(std::size_t n) {
    if (buf_.size() - used_ < n) [[unlikely]]
      grow(n);
    char* at = buf_.data() + used_;
    used_ += n;
    return at;
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    constexpr std::size_t kStep = std::size_t{1} << 16;
    buf_.resize(std::max(used_ + n, std::min(buf_.capacity(), buf_.size() + kStep)));
  }

  [[gnu::always_inline]] void write(std::string_view s) {
    if (!measuring_) std::memcpy(room(s.size()), s.data(), s.size());
    column_ += s.size();
  }
  [[gnu::always_inline]] void write(char c) {
    if (!measuring_) *room(1) = c;
    ++column_;
  }
  // Indentation grows with nesting, so deep trees would make the output grow with the square of
  // their depth: the blanks are charged to the output budget before they are written, a batch
  // at a time, which stops such a render when it has built little of its output.
  void line_break(std::size_t n) {
    if (measuring_) {
      owed_ = brenk_base::saturating_add(owed_, n + 1);
    } else {
      if (charging_) {
        owed_ = brenk_base::saturating_add(owed_, n + 1);
        if (owed_ >= kSettleEvery) settle();
      }
      char* at = room(n + 1);
      *at = '\n';
      std::memset(at + 1, ' ', n);
    }
    column_ = line_indent_ = n;
  }

  bool fits(const Doc& d, std::size_t t) const { return fits_width(d.width(), t); }
  bool fits_width(std::size_t width, std::size_t t) const {
    std::size_t used = column_ >= line_indent_ ? column_ - line_indent_ : 0;
    return t + width + column_ <= kLineWidth && t + width + used <= kRibbon;
  }

  void render_here(const Doc& d, std::size_t t) {
    switch (d.kind()) {
      case Doc::Kind::Text:
        write(d.text());
        return;
      case Doc::Kind::Cons:
        if (d.items().empty()) {
          write(d.text());
          return;
        }
        break;
      case Doc::Kind::Delimited:
        if (d.items().empty()) {
          write(d.open());
          write(d.close());
          return;
        }
        break;
      case Doc::Kind::Inlines:
        if (d.inline_items().empty()) {
          write(d.open());
          write(d.close());
          return;
        }
        break;
      case Doc::Kind::Parens:
      case Doc::Kind::Pair:
        break;
    }
    if (fits(d, t)) {
      write_flat(d);
      return;
    }
    switch (d.kind()) {
      case Doc::Kind::Parens: {
        const Doc& inner = d.items()[0];
        write('(');
        if (inner.kind() == Doc::Kind::Cons || inner.kind() == Doc::Kind::Pair) render_cons_broken(inner, t + 1);
        else render(inner, t + 1);
        write(')');
        return;
      }
      case Doc::Kind::Delimited: {
        const std::size_t s = column_;
        write(d.open());
        write(' ');
        render(d.items()[0], 0);
        for (std::size_t i = 1; i < d.items().size(); ++i) {
          line_break(s);
          write(", ");
          render(d.items()[i], 0);
        }
        line_break(s);
        write(d.close());
        return;
      }
      case Doc::Kind::Inlines: {
        // As a Delimited of the items' Docs.
        const std::size_t s = column_;
        const auto& items = d.inline_items();
        write(d.open());
        write(' ');
        render_item(d, items[0]);
        for (std::size_t i = 1; i < items.size(); ++i) {
          line_break(s);
          write(", ");
          render_item(d, items[i]);
        }
        line_break(s);
        write(d.close());
        return;
      }
      case Doc::Kind::Cons:
      case Doc::Kind::Pair:
        render_cons_broken(d, t);
        return;
      case Doc::Kind::Text:
        return;
    }
  }

  // An item of an Inlines Doc, as render(item, 0) lays out the Text or Pair it stands for.
  void render_item(const Doc& d, const Doc::Item& item) {
    if (item.doc != Doc::Item::kNoDoc) {
      render(d.items()[item.doc], 0);
      return;
    }
    const std::string_view flat = std::string_view(d.text()).substr(item.begin, item.size);
    if (item.head_size == 0 || fits_width(item.size, 0)) {
      write(flat);
      return;
    }
    const std::size_t c0 = column_;
    write(flat.substr(0, item.head_size));
    line_break(c0 + 2);
    write(flat.substr(item.head_size + 1));
  }

  void render_cons_broken(const Doc& d, std::size_t t) {
    const std::size_t c0 = column_;
    if (d.kind() == Doc::Kind::Pair) {
      // A text argument is written alike whether it fits its own line or not.
      const std::string_view flat = d.text();
      write(flat.substr(0, d.head_size()));
      line_break(c0 + 2);
      write(flat.substr(d.head_size() + 1));
      return;
    }
    write(d.text());
    const auto& args = d.items();
    if (args.empty()) return;
    const std::size_t i = c0 + 2;
    line_break(i);
    std::size_t w = args.size() - 1 + t;
    for (const Doc& a : args) w += a.width();
    if (w <= kRibbon && w + i <= kLineWidth) {
      for (std::size_t k = 0; k < args.size(); ++k) {
        if (k) write(' ');
        write_flat(args[k]);
      }
      return;
    }
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k) line_break(i);
      render(args[k], k + 1 == args.size() ? t : 0);
    }
  }

  // Only what fits a line is written flat, and every level of nesting adds to the width (a
  // head, parentheses or brackets): the recursion is at most a line's width deep, so it needs
  // no check of the stack left.
  void write_flat(const Doc& d) {
    // A Doc's width is the length of its flat form, and a flat form breaks no line: measuring
    // has nothing to charge in it.
    if (measuring_) {
      column_ += d.width();
      return;
    }
    switch (d.kind()) {
      case Doc::Kind::Text:
      case Doc::Kind::Pair:
        write(d.text());
        return;
      case Doc::Kind::Parens:
        write('(');
        write_flat(d.items()[0]);
        write(')');
        return;
      case Doc::Kind::Delimited:
        write(d.open());
        if (!d.items().empty()) {
          write(' ');
          for (std::size_t k = 0; k < d.items().size(); ++k) {
            if (k) write(" , ");
            write_flat(d.items()[k]);
          }
          write(' ');
        }
        write(d.close());
        return;
      case Doc::Kind::Cons:
        write(d.text());
        for (const Doc& a : d.items()) {
          write(' ');
          write_flat(a);
        }
        return;
      case Doc::Kind::Inlines: {
        write(d.open());
        const auto& items = d.inline_items();
        if (!items.empty()) {
          write(' ');
          for (std::size_t k = 0; k < items.size(); ++k) {
            if (k) write(" , ");
            const Doc::Item& item = items[k];
            if (item.doc == Doc::Item::kNoDoc)
              write(std::string_view(d.text()).substr(item.begin, item.size));
            else
              write_flat(d.items()[item.doc]);
          }
          write(' ');
        }
        write(d.close());
        return;
      }
    }
  }
};

}  // namespace

namespace {

// Whether the indentation of `d`, laid out as an item of a broken list, fits the budget for
// certain. Every Doc is at least one byte wide, so its layout breaks at most 2 * width + 2
// lines; a Doc starts at most two columns right of its parent and breaks lines at most two
// columns right of its own start, so no line is indented more than 2 * depth + 6 blanks.
bool indentation_fits(const Doc& d) {
  auto state = brenk_base::budget::current();
  if (!state) return true;
  const std::size_t lines = brenk_base::saturating_add(brenk_base::saturating_mul(d.width(), 2), 2);
  const std::size_t indent = brenk_base::saturating_add(brenk_base::saturating_mul(std::size_t{d.depth()}, 2), 7);
  const std::size_t most = brenk_base::saturating_mul(lines, indent);
  if (state->pending && brenk_base::saturating_add(state->used, most) <= brenk_base::budget::kLeastLimit) return true;
  return most <= brenk_base::budget::left().value_or(0);
}

}  // namespace

std::string print(const Doc& doc) {
  // A layout that might not fit the budget is walked twice: once to charge its indentation (a
  // refused render stops there, having built nothing), once to write it. One that fits for
  // certain is charged as it is written.
  Printer p(false);
  p.reserve(1024);
  if (!indentation_fits(doc)) {
    Printer measure(true);
    measure.render(doc, 0);
    measure.settle();
    p.charge_indentation(false);
  }
  p.render(doc, 0);
  p.settle();
  return p.take();
}

std::string print_blocks(const ast::Blocks& blocks, std::size_t reserve) {
  // The list stays on one line only when its width fits the ribbon: items are built until that
  // is ruled out (mostly by the first), and the rest one by one as they are written.
  std::vector<Doc> head;
  std::size_t width = 1;
  std::size_t next = 0;
  for (; next < blocks.size() && width <= kRibbon; ++next) {
    head.push_back(block_doc(blocks[next]));
    width += head.back().width() + 3;
  }
  if (width <= kRibbon) return print(Doc::list(std::move(head)));

  // An item that might not fit the budget is measured (its indentation charged) just before it
  // is written, so a refused render stops within the item that exhausts the budget, having
  // built none of it; the others are charged as they are written, all by the item's end.
  Printer measure(true);
  Printer p(false);
  p.reserve(reserve < 1024 ? 1024 : reserve);
  measure.open_list('[');
  p.open_list('[');
  auto item = [&](const Doc& d, bool first) {
    const bool fits = indentation_fits(d);
    if (!fits) measure.list_item(d, first);
    p.charge_indentation(fits);
    p.list_item(d, first);
  };
  for (std::size_t k = 0; k < head.size(); ++k) item(head[k], k == 0);
  head.clear();
  for (; next < blocks.size(); ++next) item(block_doc(blocks[next]), false);
  p.charge_indentation(true);
  p.close_list(']');
  return p.take();
}

}  // namespace brenk_writers::native
