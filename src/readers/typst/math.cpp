// Typst math mode to TeX math text, in one pass over the characters of a formula.
//
// Piece texts are kept as lists of parts, so that a fraction or a further script pass adds its
// own few bytes around the text so far instead of copying it: long chains such as a/b/c/... or
// x^1^2^3... stay linear. Texts are joined into one string once per group.
#include "readers/typst/math.hpp"

#include <memory>
#include <unicode/uchar.h>
#include <vector>

#include "readers/typst/parser.hpp"
#include "readers/typst/symbols.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace {

// Deepest level at which pieces() still reads. nested() and call_args() raise the level by one
// around their call of pieces(), so levels 0 to 63 are read and at level 64 an empty list comes
// back at once. This bounds the recursion, and with it the stack, for input such as a long run of
// opening brackets.
constexpr unsigned kMaxMathDepth = 63;

// A text built from parts, joined once. Most pieces of a formula are one short text: that is
// kept in place, and only a rope that grows gets lists for the parts put before it (in reverse)
// and after it, so that both ends grow in constant time and a piece costs no allocation of its
// own.
class Rope {
 public:
  Rope() = default;
  explicit Rope(std::string s) : middle_(std::move(s)) {}
  void prepend(std::string s) {
    // The first prepend creates the two lists, and from then on append() adds new parts behind
    // instead of growing middle_. Empty strings are dropped, so they never cause that switch.
    if (!s.empty()) ends().front.push_back(std::move(s));
  }
  // Appending never copies what the rope holds more than a growing string does, so a rope with
  // nothing put before it takes appended text into its own string.
  void append(std::string s) {
    if (s.empty()) return;
    if (!ends_ && middle_.empty()) middle_ = std::move(s);
    else if (!ends_) middle_ += s;
    else ends().back.push_back(std::move(s));
  }
  // `open`, `inner` and `close` appended as one part.
  void append_wrapped(std::string_view open, std::string_view inner, std::string_view close) {
    std::string* to = &middle_;
    // Once the lists exist, middle_ is no longer the end of the text. The wrapped text must then
    // go into a new last part, or it would land before what is already in the back list.
    if (ends_) to = &ends_->back.emplace_back();
    to->reserve(to->size() + open.size() + inner.size() + close.size());
    to->append(open).append(inner).append(close);
  }
  void append(Rope&& r) {
    // An empty rope takes over the other one whole, lists included. Otherwise the parts are moved
    // over one by one in reading order, through the string overload, which picks where each
    // belongs.
    if (!ends_ && middle_.empty()) {
      *this = std::move(r);
      return;
    }
    r.each([&](std::string& p) { append(std::move(p)); });
  }
  // Calls f with every part, in order.
  template <class F>
  void each(F&& f) {
    visit(*this, f);
  }
  template <class F>
  void each(F&& f) const {
    visit(*this, f);
  }
  std::size_t size() const {
    std::size_t n = 0;
    each([&](const std::string& p) { n += p.size(); });
    return n;
  }
  void append_to(std::string& out) const {
    each([&](const std::string& p) { out += p; });
  }
  // The whole text, taken out of the rope: a rope of one part gives its string up.
  std::string take() && {
    if (!ends_) return std::move(middle_);
    return flat();
  }
  std::string flat() const {
    if (!ends_) return middle_;
    std::string out;
    out.reserve(size());
    append_to(out);
    return out;
  }
  // Parts are walked only until they hold more than `s`: a long rope differs after a few.
  bool equals(std::string_view s) const {
    // The lengths are summed first and the text is joined only when they agree. Compared with the
    // four bytes of \lim, a rope starting with the part \frac{ has already reached six, so the
    // answer is no without a join.
    if (!ends_) return middle_ == s;
    std::size_t n = 0;
    for (auto p = ends_->front.rbegin(); p != ends_->front.rend() && n <= s.size(); ++p) n += p->size();
    n += middle_.size();
    for (auto p = ends_->back.begin(); p != ends_->back.end() && n <= s.size(); ++p) n += p->size();
    return n == s.size() && flat() == s;
  }
  // Empty parts are passed over, because middle_ may be empty while the lists hold text. Nothing
  // comes back only when the whole rope is empty.
  std::optional<char32_t> first_char() const {
    if (ends_)
      for (auto p = ends_->front.rbegin(); p != ends_->front.rend(); ++p)
        if (!p->empty()) return brenk_base::utf8::decode_at(*p, 0);
    if (!middle_.empty()) return brenk_base::utf8::decode_at(middle_, 0);
    if (ends_)
      for (const auto& p : ends_->back)
        if (!p.empty()) return brenk_base::utf8::decode_at(p, 0);
    return std::nullopt;
  }

 private:
  struct Ends {
    // The part put in last is the first in reading order, which is why every walk over this list
    // runs from rbegin to rend.
    std::vector<std::string> front;  // reversed
    std::vector<std::string> back;
  };
  // The one place that fixes the reading order: front list backwards, then middle_, then the back
  // list. Self is deduced as const or not, so both forms of each() share it. f also gets middle_
  // when it is empty.
  template <class Self, class F>
  static void visit(Self& self, F& f) {
    if (self.ends_)
      for (auto p = self.ends_->front.rbegin(); p != self.ends_->front.rend(); ++p) f(*p);
    f(self.middle_);
    if (self.ends_)
      for (auto& p : self.ends_->back) f(p);
  }
  Ends& ends() {
    if (!ends_) ends_ = std::make_unique<Ends>();
    return *ends_;
  }

  std::string middle_;
  std::unique_ptr<Ends> ends_;
};

// The kind decides the spacing and wrapping in join_pieces(). A Group holds its text without the
// parentheses, so that a fraction or script can leave them out. LineBreak and AlignPoint carry no
// text; theirs is supplied when they are written.
enum class Kind { Atom, Group, Operator, Closing, LineBreak, AlignPoint };

struct Piece {
  Kind kind = Kind::Atom;
  Rope text;
};

Piece atom(std::string s) { return {Kind::Atom, Rope(std::move(s))}; }

// The text of a piece as it stands alone.
Rope piece_text(Piece p) {
  switch (p.kind) {
    case Kind::Group:
      p.text.prepend("(");
      p.text.append(")");
      return std::move(p.text);
    case Kind::LineBreak:
      return Rope("\\\\");
    case Kind::AlignPoint:
      return Rope("&");
    default:
      return std::move(p.text);
  }
}

// The text of a fraction side or a script: a group loses its parentheses.
Rope inner_text(Piece p) {
  if (p.kind == Kind::Group) return std::move(p.text);
  return piece_text(std::move(p));
}

// ASCII is decided by the list here. Only characters from U+0085 up are passed on to is_white, so
// other ASCII control characters do not count as white.
bool math_white(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ') return true;
  return c > 0x84 && is_white(c);
}

bool is_alnum(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return is_word_char(c);
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string escaped_atom(char32_t c) {
  switch (c) {
    case '#': case '$': case '%': case '&': case '_': case '{': case '}': {
      std::string s = "\\";
      s.push_back(static_cast<char>(c));
      return s;
    }
    case '\\':
      return "\\backslash";
    default: {
      std::string s;
      brenk_base::utf8::append(s, c);
      return s;
    }
  }
}

// Where the run of ASCII letters that ends a growing text starts, found by looking only at what
// was appended since the last question: a formula of many letters stays linear.
class TrailingLetters {
 public:
  // Works only while the text grows at its end between calls, since bytes before seen_ are not
  // looked at again. With \al the run starts at 1; after pha is appended the scan stops at the old
  // end, 3, and the start stays 1.
  std::size_t start(const std::string& t) {
    std::size_t i = t.size();
    while (i > seen_ && is_ascii_letter(static_cast<unsigned char>(t[i - 1]))) --i;
    if (i > seen_ || i == 0) start_ = i;  // else every new byte is a letter: the run goes on
    seen_ = t.size();
    return start_;
  }

 private:
  std::size_t seen_ = 0;
  std::size_t start_ = 0;
};

// True when the text ends in a TeX command, which a following letter or digit could run into. Both
// forms count: a backslash with letters, as in \alpha, and a backslash with one other character,
// as in \%.
bool ends_with_command(const std::string& t, TrailingLetters& letters) {
  if (t.empty()) return false;
  std::size_t i = letters.start(t);
  if (i < t.size()) return i > 0 && t[i - 1] == '\\';
  // control symbol: a backslash and one character that is not a letter
  std::size_t last = brenk_base::utf8::prev_start(t, t.size());
  return last > 0 && t[last - 1] == '\\';
}

// Adds nothing at the start of the joined text, where out holds only the caller's prefix, and does
// not double a space that is already there.
void space_before(std::string& out, std::size_t base) {
  if (out.size() > base && out.back() != ' ') out.push_back(' ');
}

// Appends the joined pieces to `out`; what `out` held before (`base` bytes) is a prefix that
// ends in a character neither white nor a letter nor a backslash, so the joining reads as if it
// started on an empty text.
void join_pieces(std::vector<Piece>& pieces, std::string& out) {
  const std::size_t base = out.size();
  TrailingLetters letters;
  letters.start(out);
  for (auto& p : pieces) {
    Kind kind = p.kind;
    if (out.size() > base && (kind == Kind::Atom || kind == Kind::Operator || kind == Kind::Closing)) {
      // Asked in the cheapest order: the letter run behind is found from what was appended
      // since it was last asked, however often it is skipped.
      const auto first = p.text.first_char();
      // Without the space \alpha followed by x would read as the unknown command \alphax. A piece
      // that starts with anything but a letter or digit ends the command by itself.
      if (first && is_alnum(*first)) {
        const auto back = static_cast<unsigned char>(out.back());
        const char32_t last =
            back < 0x80 ? back : brenk_base::utf8::decode_at(out, brenk_base::utf8::prev_start(out, out.size()));
        if (!math_white(last) && ends_with_command(out, letters)) out.push_back(' ');
      }
    }
    switch (kind) {
      case Kind::Atom:
      case Kind::Closing:
        p.text.append_to(out);
        break;
      case Kind::Group:
        out.push_back('(');
        p.text.append_to(out);
        out.push_back(')');
        break;
      // Operators get a space on both sides: a, +, b gives a + b. The space behind also ends a
      // command name, so the next piece needs no separator, and one left at the very end is
      // trimmed after the loop.
      case Kind::Operator:
        space_before(out, base);
        p.text.append_to(out);
        out.push_back(' ');
        break;
      case Kind::LineBreak:
        space_before(out, base);
        out += "\\\\\n";
        break;
      case Kind::AlignPoint:
        space_before(out, base);
        out += "& ";
        break;
    }
  }
  while (out.size() > base && math_white(static_cast<unsigned char>(out.back()))) out.pop_back();
}

// Appends the formula made of `pieces` to `out`, whose text so far ends as `join_pieces` asks.
void render_math_into(std::vector<Piece>& pieces, std::string& out) {
  // An environment is needed as soon as one alignment point or line break occurs. The column count
  // is that of the widest row, one more than its alignment points.
  bool env = false;
  std::size_t columns = 1;
  std::size_t current = 1;
  for (const auto& p : pieces) {
    if (p.kind == Kind::AlignPoint) {
      env = true;
      ++current;
    } else if (p.kind == Kind::LineBreak) {
      env = true;
      columns = std::max(columns, current);
      current = 1;
    }
  }
  // The last row has no line break after it, so its columns are counted here.
  columns = std::max(columns, current);
  if (!env) {
    join_pieces(pieces, out);
    return;
  }
  // An even count fits aligned, whose columns come in right and left pairs: x &= 1 has one point
  // and two columns. An odd count gets an array with spelled-out columns, such as rlr for two
  // points, or a single r for line breaks without any point.
  if (columns % 2 == 0) {
    out += "\\begin{aligned}\n";
    join_pieces(pieces, out);
    out += "\n\\end{aligned}";
    return;
  }
  out += "\\begin{array}{";
  for (std::size_t i = 0; i < columns; ++i) out.push_back(i % 2 == 0 ? 'r' : 'l');
  out += "}\n";
  join_pieces(pieces, out);
  out += "\n\\end{array}";
}

std::string render_math(std::vector<Piece>& pieces) {
  std::string out;
  render_math_into(pieces, out);
  return out;
}

// One rendered argument. single is true when it came from exactly one piece, which tells
// attachments() whether the base can take scripts without braces.
struct MathArg {
  std::string text;
  bool single = false;
};

// Arguments of one call. A semicolon starts a new row, and named arguments are kept apart, so they
// do not count as positions. The lists made by call_args() have at least one row, though it may be
// empty.
struct MathArgs {
  std::vector<std::vector<MathArg>> rows;
  std::vector<std::pair<std::string, std::string>> named;

  // The view points into rows, so it holds only while the arguments live and that text is not
  // moved away. A missing argument reads as empty text.
  std::string_view first() const { return !rows.empty() && !rows[0].empty() ? rows[0][0].text : std::string_view(); }
  const MathArg* second() const { return !rows.empty() && rows[0].size() > 1 ? &rows[0][1] : nullptr; }
  std::size_t count() const { return rows.empty() ? 0 : rows[0].size(); }
  // When a name is given twice, the first value is the one found.
  const std::string* get(std::string_view name) const {
    for (const auto& [k, v] : named)
      if (k == name) return &v;
    return nullptr;
  }
  static std::string join_row(const std::vector<MathArg>& row, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out += sep;
      out += row[i].text;
    }
    return out;
  }
  std::string joined() const {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) out += ";";
      out += join_row(rows[i], ",");
    }
    return out;
  }
  // mat(1, 2; 3, 4) gives 1 & 2, a TeX row break, then 3 & 4.
  std::string matrix() const {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) out += " \\\\\n";
      out += join_row(rows[i], " & ");
    }
    return out;
  }
  // Puts each argument of the first row on a line of its own, as vec and cases need; later rows
  // are not used.
  std::string stacked() const { return rows.empty() ? std::string() : join_row(rows[0], " \\\\\n"); }
};

// The texts one after another, in one allocation.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (auto p : parts) out.append(p);
  return out;
}

// Accepts exactly two equal ASCII capitals: RR gives \mathbb{R}, while RS and rr give nothing.
std::optional<std::string> double_struck(std::string_view name) {
  if (name.size() == 2 && name[0] == name[1] && name[0] >= 'A' && name[0] <= 'Z')
    return "\\mathbb{" + std::string(1, name[0]) + "}";
  return std::nullopt;
}

bool is_math_operator(std::string_view name) {
  // Most names in a formula are one letter, and no operator name is.
  if (name.size() < 2) return false;
  for (auto op : kMathOperators)
    if (op == name) return true;
  return false;
}

// Seven bytes go in all, the six of the opening and the closing brace: \text{sin} has ten and
// leaves sin. This lets op and text take a quoted argument, which arrives already wrapped by
// unit().
std::string_view strip_text(std::string_view t) {
  if (t.size() > 6 && t.compare(0, 6, "\\text{") == 0 && t.back() == '}') return t.substr(6, t.size() - 7);
  return t;
}

bool is_limit_name(std::string_view t) {
  return t == "\\lim" || t == "\\max" || t == "\\min" || t == "\\sup" || t == "\\inf";
}

// Builds from the inside out: scripts on the base first, then marks above and below, then scripts
// on the left.
std::string attachments(std::string_view first, bool one_piece, const MathArgs& args) {
  const std::string* t = args.get("t");
  const std::string* b = args.get("b");
  const std::string* tl = args.get("tl");
  const std::string* bl = args.get("bl");
  const std::string* tr = args.get("tr");
  const std::string* br = args.get("br");
  std::string base(first);
  if (!t && !b && !tl && !bl && !tr && !br) return base;
  if (is_limit_name(base)) base += "\\limits";
  // A base of several pieces is braced, or the script would attach to its last piece alone: a + b
  // with t set to 2 gives {a + b}^{2}.
  if (!one_piece) base = "{" + base + "}";
  std::string whole = base;
  // The corner arguments br and tr win the script places, and b and t fill them only when the
  // corner is absent. With both t and tr given, t moves above the base: x with t 2 and tr 3 gives
  // \overset{2}{x^{3}}.
  if (const std::string* sub = br ? br : b) whole += "_{" + *sub + "}";
  if (const std::string* sup = tr ? tr : t) whole += "^{" + *sup + "}";
  if (tr && t) whole = "\\overset{" + *t + "}{" + whole + "}";
  if (br && b) whole = "\\underset{" + *b + "}{" + whole + "}";
  if (tl || bl) {
    // TeX has no scripts on the left, so they hang on an empty group before the base: X with tl 3
    // and bl 2 gives {}_{2}^{3}X.
    std::string prefix = "{}";
    if (bl) prefix += "_{" + *bl + "}";
    if (tl) prefix += "^{" + *tl + "}";
    whole = prefix + whole;
  }
  return whole;
}

// Recursive reader with one cursor, pos_, shared by all methods. pieces() loops over a level and
// calls unit() for each operand; unit() goes back into pieces() through nested() for brackets, or
// through name() and call_args() for calls. Inner levels are rendered to text on the way out, so a
// level only sees finished pieces.
class Math {
 public:
  explicit Math(std::u32string_view chars) : c_(chars) {}

  // Reads until a character of stops stands at the cursor and leaves it there for the caller to
  // step over. With empty stops it runs to the end of the formula, and unmatched closing brackets
  // become Closing pieces.
  std::vector<Piece> pieces(std::u32string_view stops) {
    std::vector<Piece> out;
    if (depth_ > kMaxMathDepth) return out;
    out.reserve(4);
    skip_space();
    while (pos_ < c_.size()) {
      char32_t ch = c_[pos_];
      if (stops.find(ch) != std::u32string_view::npos) return out;
      if (ch == '^' || ch == '_') {
        // A script belongs to the piece before it, which is taken back off the list. With none
        // there the base is empty text, so ^2 alone gives ^{2}.
        Piece base = take_last(out);
        Rope text = scripts(std::move(base));
        out.push_back({Kind::Atom, std::move(text)});
      } else if (ch == '&') {
        ++pos_;
        out.push_back({Kind::AlignPoint, {}});
      } else if (ch == '/') {
        ++pos_;
        // The piece taken back may itself be a fraction, which makes division group to the left:
        // a/b/c gives \frac{\frac{a}{b}}{c}.
        Piece num = take_last(out);
        skip_space();
        Piece den = unit();
        skip_space();
        Rope den_text;
        // Scripts bind tighter than the slash, so a/b^2 gives \frac{a}{b^{2}}. A bracketed
        // denominator loses its parentheses only when no script follows: a/(b) gives \frac{a}{b},
        // but a/(b)^2 gives \frac{a}{(b)^{2}}.
        if (pos_ < c_.size() && (c_[pos_] == '^' || c_[pos_] == '_')) den_text = scripts(std::move(den));
        else den_text = inner_text(std::move(den));
        Rope frac = inner_text(std::move(num));
        frac.prepend("\\frac{");
        frac.append("}{");
        frac.append(std::move(den_text));
        frac.append("}");
        out.push_back({Kind::Atom, std::move(frac)});
      } else {
        out.push_back(unit());
      }
      skip_space();
    }
    return out;
  }

 private:
  static Piece take_last(std::vector<Piece>& list) {
    if (list.empty()) return atom("");
    Piece p = std::move(list.back());
    list.pop_back();
    return p;
  }

  // Reads as 0 past the end, so looking ahead needs no bounds check.
  char32_t at(std::size_t i) const { return i < c_.size() ? c_[i] : 0; }

  // Also skips comments, which is why it must run before pieces() looks at a slash: any slash
  // still at the cursor then means division.
  void skip_space() {
    while (pos_ < c_.size()) {
      char32_t ch = c_[pos_];
      if (ch == ' ' || ch == '\t' || ch == '\n') {
        ++pos_;
      } else if (ch == '/' && at(pos_ + 1) == '*') {
        pos_ += 2;
        // Block comments nest, so the matching end is found by counting. An unclosed one runs to
        // the end of the formula.
        std::size_t open = 1;
        while (pos_ < c_.size() && open > 0) {
          if (c_[pos_] == '/' && at(pos_ + 1) == '*') { ++open; pos_ += 2; }
          else if (c_[pos_] == '*' && at(pos_ + 1) == '/') { --open; pos_ += 2; }
          else ++pos_;
        }
      } else if (ch == '/' && at(pos_ + 1) == '/') {
        while (pos_ < c_.size() && c_[pos_] != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  // A group gives its text without parentheses, since scripts() puts braces around it: x^(a+b)
  // gives x^{a + b}.
  std::string script_text(Piece p) {
    switch (p.kind) {
      case Kind::LineBreak: return "\\\\";
      case Kind::AlignPoint: return "&";
      default: return std::move(p.text).take();
    }
  }

  // Called with the cursor at the script sign; returns the base with all scripts that follow
  // directly. \limits is therefore added only where a script comes after it.
  Rope scripts(Piece base) {
    Rope text = piece_text(std::move(base));
    if (text.equals("\\lim") || text.equals("\\max") || text.equals("\\min") || text.equals("\\sup") ||
        text.equals("\\inf"))
      text.append("\\limits");
    bool first_pass = true;
    while (pos_ < c_.size() && (c_[pos_] == '^' || c_[pos_] == '_')) {
      std::optional<std::string> sub, sup;
      while (pos_ < c_.size() && (c_[pos_] == '^' || c_[pos_] == '_')) {
        bool is_sup = c_[pos_] == '^';
        // One pass takes at most one subscript and one superscript, in either order; a second of
        // the same kind starts a new pass. x^2_1 gives x_{1}^{2}, since the subscript is written
        // first.
        if (is_sup ? sup.has_value() : sub.has_value()) break;
        ++pos_;
        std::string s = script_text(unit());
        if (is_sup) sup = std::move(s);
        else sub = std::move(s);
      }
      if (!first_pass) {
        // TeX rejects two superscripts on one base, so the result so far becomes a braced base:
        // x^1^2 gives {x^{1}}^{2}.
        text.prepend("{");
        text.append("}");
      }
      first_pass = false;
      if (sub) text.append_wrapped("_{", *sub, "}");
      if (sup) text.append_wrapped("^{", *sup, "}");
    }
    return text;
  }

  // Called with the cursor on the opening bracket. Afterwards it stands behind the closing one, or
  // at the end of the formula when the bracket is never closed.
  std::vector<Piece> nested(char32_t close) {
    ++pos_;
    ++depth_;
    char32_t stops[2] = {close, 0};
    auto inner = pieces(std::u32string_view(stops, 1));
    --depth_;
    if (pos_ < c_.size()) ++pos_;
    return inner;
  }

  Piece unit() {
    skip_space();
    if (pos_ >= c_.size()) return atom("");
    // Only a few characters start a shorthand: the table is looked through after one of them.
    static constexpr std::array<bool, 128> kStarts = [] {
      std::array<bool, 128> t{};
      for (const auto& sh : kMathShorthands) t[static_cast<std::size_t>(sh.text[0])] = true;
      return t;
    }();
    const bool may_start = c_[pos_] < 0x80 && kStarts[static_cast<std::size_t>(c_[pos_])];
    for (const auto& sh : kMathShorthands) {
      if (!may_start) break;
      if (sh.text[0] != c_[pos_]) continue;
      // The first match wins, so a longer shorthand must stand in the table before one that it
      // starts with. This also runs ahead of the switch below, so shorthands take priority over
      // single characters.
      if (c_.substr(pos_, sh.text.size()) == sh.text) {
        pos_ += sh.text.size();
        return {sh.op ? Kind::Operator : Kind::Atom, Rope(std::string(sh.tex))};
      }
    }
    char32_t ch = c_[pos_];
    switch (ch) {
      case '{': {
        auto inner = nested('}');
        // The opening bracket is part of the string before rendering; it ends in a brace, which
        // meets what join_pieces() asks of a prefix.
        std::string t = "\\{";
        render_math_into(inner, t);
        t += "\\}";
        return atom(std::move(t));
      }
      case '(': {
        auto inner = nested(')');
        return {Kind::Group, Rope(render_math(inner))};
      }
      case '[': {
        auto inner = nested(']');
        std::string t = "[";
        render_math_into(inner, t);
        t += "]";
        return atom(std::move(t));
      }
      case '"': {
        // TeX ignores spaces in math mode, so white space next to the quotes is moved inside
        // \text: x "if" y gives \text{ if } between the letters.
        bool lead = pos_ > 0 && math_white(c_[pos_ - 1]);
        ++pos_;
        std::string text;
        while (pos_ < c_.size() && c_[pos_] != '"') {
          // A backslash is dropped and the next character taken as it is, so an escaped quote does
          // not end the text.
          if (c_[pos_] == '\\' && pos_ + 1 < c_.size()) ++pos_;
          brenk_base::utf8::append(text, c_[pos_++]);
        }
        if (pos_ < c_.size()) ++pos_;
        bool trail = pos_ < c_.size() && math_white(c_[pos_]);
        return atom("\\text{" + std::string(lead ? " " : "") + text + (trail ? " " : "") + "}");
      }
      case '#': {
        ++pos_;
        // Embedded code is skipped and leaves an empty atom. Separators end it only outside its
        // own brackets: in #f(a, b) + c the comma and space inside the call are passed over. A
        // closing bracket it did not open ends it too and is left for the enclosing level.
        std::size_t level = 0;
        while (pos_ < c_.size()) {
          char32_t x = c_[pos_];
          if (level == 0 && (x == ' ' || x == '\n' || x == ',' || x == ';')) break;
          if (x == '(' || x == '[') ++level;
          else if (x == ')' || x == ']') {
            if (level == 0) break;
            --level;
          }
          ++pos_;
        }
        return atom("");
      }
      case '\\': {
        ++pos_;
        if (pos_ >= c_.size()) return atom("");
        char32_t n = c_[pos_++];
        // A backslash before a space or newline is a line break; before anything else it makes
        // that character literal.
        if (n == ' ' || n == '\n') return {Kind::LineBreak, {}};
        std::string t = escaped_atom(n);
        if (t[0] == '\\' && pos_ < c_.size() && math_white(c_[pos_])) t.push_back(' ');
        return atom(std::move(t));
      }
      case '!': case '\'': case ')': case ',': case ':': case ';': case ']': case '}': {
        ++pos_;
        return {Kind::Closing, Rope(std::string(1, static_cast<char>(ch)))};
      }
      case '%': {
        // Must stay escaped, because a bare percent sign starts a TeX comment that swallows the
        // rest of the line.
        ++pos_;
        return atom(pos_ < c_.size() && math_white(c_[pos_]) ? "\\% " : "\\%");
      }
      case '+': case '<': case '=': case '>': case '-': {
        ++pos_;
        return {Kind::Operator, Rope(std::string(1, static_cast<char>(ch)))};
      }
      case '|': {
        // A bar with white space on both sides acts as a separator and keeps its distance through
        // ties: a | b gives a~|~b. Otherwise it is written tight, as for |x|.
        bool spaced = pos_ > 0 && math_white(c_[pos_ - 1]) && pos_ + 1 < c_.size() && math_white(c_[pos_ + 1]);
        ++pos_;
        return atom(spaced ? "~|~" : "|");
      }
      default:
        break;
    }
    // Digits and dots form one atom, so that a script or fraction side takes the whole number:
    // x^3.14 gives x^{3.14}.
    if ((ch >= '0' && ch <= '9') || ch == '.') {
      std::string num;
      while (pos_ < c_.size() && ((c_[pos_] >= '0' && c_[pos_] <= '9') || c_[pos_] == '.'))
        num.push_back(static_cast<char>(c_[pos_++]));
      return atom(std::move(num));
    }
    if (is_ascii_letter(ch) || (ch >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC)))
      return name();
    ++pos_;
    std::string glyph;
    brenk_base::utf8::append(glyph, ch);
    // A character known to the symbol table is written as its command and spaced like an operator;
    // others pass through unchanged.
    if (auto tex = symbol_for_glyph(glyph)) return {Kind::Operator, Rope(std::string(*tex))};
    return atom(std::move(glyph));
  }

  // Moves i past the run of word characters and returns them as UTF-8. The cursor itself stays
  // put, so name() can look ahead and give characters back.
  std::string run_at(std::size_t& i) const {
    std::string s;
    for (; i < c_.size(); ++i) {
      const char32_t c = c_[i];
      if (c < 0x80) {
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9')) break;
        s.push_back(static_cast<char>(c));
      } else {
        if (!is_alnum(c)) break;
        brenk_base::utf8::append(s, c);
      }
    }
    return s;
  }

  // Called with the cursor on the opening parenthesis. Trailing commas add no argument, as the
  // closing parenthesis is checked first on each turn, but an empty place between commas counts as
  // an empty argument.
  MathArgs call_args(bool cases) {
    MathArgs args;
    ++pos_;
    ++depth_;
    std::vector<MathArg> row;
    while (true) {
      skip_space();
      if (pos_ >= c_.size()) break;
      if (c_[pos_] == ')') {
        ++pos_;
        break;
      }
      std::optional<std::string> arg_name;
      {
        // A name is built only when a colon after it makes it one.
        std::size_t i = pos_;
        while (i < c_.size() && is_alnum(c_[i])) ++i;
        // A name needs the colon directly behind it, and := does not count, since it is an
        // operator and not a name mark.
        if (i > pos_ && at(i) == ':' && at(i + 1) != '=') {
          std::size_t k = pos_;
          arg_name = run_at(k);
          pos_ = i + 1;
        }
      }
      auto ps = pieces(U",;)");
      std::string text;
      std::size_t count = ps.size();
      // In cases the first alignment point separates value and condition. Rendering both sides
      // apart keeps render_math() from wrapping the argument in an aligned environment: 0 & x
      // stays 0 & x.
      if (cases && !arg_name) {
        std::size_t k = 0;
        while (k < ps.size() && ps[k].kind != Kind::AlignPoint) ++k;
        if (k < ps.size()) {
          std::vector<Piece> before(std::make_move_iterator(ps.begin()), std::make_move_iterator(ps.begin() + k));
          std::vector<Piece> after(std::make_move_iterator(ps.begin() + k + 1), std::make_move_iterator(ps.end()));
          text = render_math(before) + " & " + render_math(after);
        } else {
          text = render_math(ps);
        }
      } else {
        text = render_math(ps);
      }
      if (arg_name) args.named.emplace_back(std::move(*arg_name), std::move(text));
      else row.push_back({std::move(text), count == 1});
      char32_t n = at(pos_);
      if (n == ',' && pos_ < c_.size()) {
        ++pos_;
      } else if (n == ';' && pos_ < c_.size()) {
        ++pos_;
        args.rows.push_back(std::move(row));
        row.clear();
      } else {
        if (pos_ < c_.size()) ++pos_;
        break;
      }
    }
    --depth_;
    // A semicolon just before the end adds no empty row, but a call without arguments still gets
    // one, so rows[0] exists for the callers.
    if (!row.empty() || args.rows.empty()) args.rows.push_back(std::move(row));
    return args;
  }

  Piece name() {
    std::size_t i = pos_;
    std::string accepted = run_at(i);
    std::size_t end = i;
    if (at(i) == '.') {
      std::string dotted = accepted;
      // Keeps the longest dotted name that is a symbol, and goes on past unknown steps. If a.b is
      // known and a.b.c is not, a.b is taken and the cursor goes back to the dot before c.
      while (at(i) == '.' && i + 1 < c_.size() && is_alnum(c_[i + 1])) {
        ++i;
        dotted += ".";
        dotted += run_at(i);
        if (symbol(dotted)) {
          accepted = dotted;
          end = i;
        }
      }
    }
    pos_ = end;
    // Only a parenthesis directly behind the name makes a call. Without one the symbol table is
    // asked first, then doubled capitals, then operator names; what is left stands as plain
    // letters.
    if (at(pos_) != '(') {
      if (const Symbol* s = symbol(accepted)) return {s->op ? Kind::Operator : Kind::Atom, Rope(std::string(s->tex))};
      if (auto d = double_struck(accepted)) return atom(std::move(*d));
      if (is_math_operator(accepted)) return atom("\\" + accepted);
      return atom(std::move(accepted));
    }
    MathArgs args = call_args(accepted == "cases");
    // This view and second_text point into args, so they must not be used after a text has been
    // moved out of it.
    const std::string_view first = args.first();
    const MathArg* second = args.second();
    const std::string_view second_text = second ? std::string_view(second->text) : std::string_view();
    const std::string& n = accepted;
    if (n == "frac") return atom(cat({"\\frac{", first, "}{", second_text, "}"}));
    if (n == "binom") return atom(cat({"\\binom{", first, "}{", second_text, "}"}));
    if (n == "sqrt") return atom(cat({"\\sqrt{", first, "}"}));
    if (n == "root")
      return atom(args.count() >= 2 ? cat({"\\sqrt[", first, "]{", second_text, "}"}) : cat({"\\sqrt{", first, "}"}));
    if (n == "floor") return atom(cat({"\\left\\lfloor ", first, " \\right\\rfloor"}));
    if (n == "ceil") return atom(cat({"\\left\\lceil ", first, " \\right\\rceil"}));
    if (n == "round") return atom(cat({"\\left\\lfloor ", first, " \\right\\rceil"}));
    // TeX requires \left and \right in pairs; the dots are delimiters that print nothing.
    if (n == "lr") return atom(cat({"\\left. ", first, " \\right."}));
    if (n == "op") return atom(cat({"\\", strip_text(first)}));
    if (n == "text") return atom(cat({"\\text{", strip_text(first), "}"}));
    if (n == "overbrace")
      return atom(args.count() >= 2 ? cat({"\\overset{", second_text, "}{\\overbrace{", first, "}}"})
                                    : cat({"\\overbrace{", first, "}"}));
    if (n == "underbrace")
      return atom(args.count() >= 2 ? cat({"\\underset{", second_text, "}{\\underbrace{", first, "}}"})
                                    : cat({"\\underbrace{", first, "}"}));
    if (n == "mat") return atom("\\begin{pmatrix}\n" + args.matrix() + "\n\\end{pmatrix}");
    if (n == "vec") return atom("\\begin{pmatrix}\n" + args.stacked() + "\n\\end{pmatrix}");
    if (n == "cases") return atom("\\begin{cases}\n" + args.stacked() + "\n\\end{cases}");
    if (n == "attach") {
      // The count is tested first because rows[0] may be empty.
      bool one = args.count() == 0 || args.rows[0][0].single;
      return atom(attachments(first, one, args));
    }
    if (n == "accent") {
      std::string_view tex = "\\hat";
      // The second argument is already rendered, so it may arrive as a bare name or as a TeX
      // command, and both are compared. Only entries from kFirstAccent on are accents; a miss
      // keeps \hat.
      for (std::size_t k = kFirstAccent; k < kMathStyles.size(); ++k) {
        if (kMathStyles[k].name == second_text || kMathStyles[k].tex == second_text) {
          tex = kMathStyles[k].tex;
          break;
        }
      }
      return atom(cat({tex, "{", first, "}"}));
    }
    for (const auto& style : kMathStyles)
      if (style.name == n) return atom(cat({style.tex, "{", first, "}"}));
    // These pass their first argument through without any wrapping. It is moved out of args, which
    // is fine only because the method returns here.
    if (n == "inline" || n == "script" || n == "sscript" || n == "display" || n == "limits" || n == "scripts" ||
        n == "stretch" || n == "cancel")
      return atom(args.count() > 0 ? std::move(args.rows[0][0].text) : std::string());
    if (n == "abs") return atom(cat({"|", first, "|"}));
    if (n == "norm") return atom(cat({"\\left\\| ", first, " \\right\\|"}));
    if (is_math_operator(n)) return atom("\\" + n + "(" + args.joined() + ")");
    // Any other name is an ordinary function and keeps its parentheses as part of an atom. Unlike
    // a group it does not lose them in a fraction: f(x)/2 gives \frac{f(x)}{2}.
    std::string function;
    if (const Symbol* s = symbol(n)) function = std::string(s->tex);
    else if (auto d = double_struck(n)) function = std::move(*d);
    else function = n;
    return atom(function + "(" + args.joined() + ")");
  }

  std::u32string_view c_;
  std::size_t pos_ = 0;
  unsigned depth_ = 0;
};

}  // namespace

std::string math_to_tex(std::u32string_view body) {
  // The reader only views body, which must stay alive until pieces() has returned; the pieces own
  // their texts.
  Math math(body);
  auto pieces = math.pieces(std::u32string_view());
  return render_math(pieces);
}

}  // namespace brenk_readers::typst
