// Office Math (OMML) to TeX.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/unicode/utf8.hpp"
#include "readers/docx/converter.hpp"

namespace brenk_readers::docx {

namespace {

// Elements nested deeper than this give their text without further structure.
constexpr std::uint32_t kMaxMathDepth = 256;

// One character and its TeX command. The space after each command ends its name, so that an alpha
// followed by "x" gives "\alpha x" and not the unknown command "\alphax".
struct CharCommand {
  char32_t c;
  std::string_view tex;
};

// Sorted by character.
constexpr std::array<CharCommand, 52> kCharMap{{
    {0x00B1, "\\pm "},        {0x00D7, "\\times "},     {0x00F7, "\\div "},       {0x0393, "\\Gamma "},
    {0x0394, "\\Delta "},     {0x0398, "\\Theta "},     {0x039B, "\\Lambda "},    {0x03A0, "\\Pi "},
    {0x03A3, "\\Sigma "},     {0x03A6, "\\Phi "},       {0x03A8, "\\Psi "},       {0x03A9, "\\Omega "},
    {0x03B1, "\\alpha "},     {0x03B2, "\\beta "},      {0x03B3, "\\gamma "},     {0x03B4, "\\delta "},
    {0x03B5, "\\varepsilon "}, {0x03B6, "\\zeta "},     {0x03B7, "\\eta "},       {0x03B8, "\\theta "},
    {0x03BB, "\\lambda "},    {0x03BC, "\\mu "},        {0x03C0, "\\pi "},        {0x03C1, "\\rho "},
    {0x03C3, "\\sigma "},     {0x03C4, "\\tau "},       {0x03C6, "\\varphi "},    {0x03C7, "\\chi "},
    {0x03C8, "\\psi "},       {0x03C9, "\\omega "},     {0x2192, "\\to "},        {0x21D2, "\\Rightarrow "},
    {0x21D4, "\\Leftrightarrow "}, {0x2200, "\\forall "}, {0x2202, "\\partial "}, {0x2203, "\\exists "},
    {0x2205, "\\emptyset "},  {0x2207, "\\nabla "},     {0x2208, "\\in "},        {0x2209, "\\notin "},
    {0x2213, "\\mp "},        {0x221E, "\\infty "},     {0x2229, "\\cap "},       {0x222A, "\\cup "},
    {0x2248, "\\approx "},    {0x2260, "\\neq "},       {0x2261, "\\equiv "},     {0x2264, "\\leq "},
    {0x2265, "\\geq "},       {0x2282, "\\subset "},    {0x2286, "\\subseteq "},  {0x22C5, "\\cdot "},
}};
// The binary search in append_mapped needs strictly this order; an entry put in the wrong place
// stops the build instead of being missed at run time.
static_assert(std::is_sorted(kCharMap.begin(), kCharMap.end(),
                             [](const CharCommand& a, const CharCommand& b) { return a.c < b.c; }));

// Function names that TeX has as commands of their own. The list is not sorted and is searched
// from the front, so a name can be added anywhere.
constexpr std::array<std::string_view, 31> kFunctions{
    "sin", "cos", "tan", "cot", "sec", "csc", "sinh", "cosh", "tanh", "coth", "arcsin",
    "arccos", "arctan", "log", "ln", "lg", "exp", "lim", "max", "min", "det", "gcd",
    "deg", "dim", "hom", "ker", "arg", "sup", "inf", "liminf", "limsup"};

// Appends text with mapped characters replaced by their commands and all others copied byte for
// byte: "a≤b" becomes "a\leq b". Decoding moves pos past the character, and start keeps where its
// bytes began.
void append_mapped(std::string_view text, std::string& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char ch = text[pos];
    // TeX's special characters would end the formula or start a comment.
    if (ch == '%' || ch == '#' || ch == '$' || ch == '&') {
      out += '\\';
      out += ch;
      ++pos;
      continue;
    }
    std::size_t start = pos;
    char32_t c = brenk_base::utf8::decode(text, pos);
    auto it = std::lower_bound(kCharMap.begin(), kCharMap.end(), c,
                               [](const CharCommand& a, char32_t x) { return a.c < x; });
    if (it != kCharMap.end() && it->c == c) out += it->tex;
    else out.append(text.substr(start, pos - start));
  }
}

// The text of every text node below el, in order, without recursion.
void gather_text(const Element& el, std::string& out) {
  std::vector<std::pair<const Element*, std::size_t>> stack{{&el, 0}};
  while (!stack.empty()) {
    auto& [e, i] = stack.back();
    if (i >= e->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced before a child is pushed, because growing the stack may move its
    // entries and leave e and i dangling. The node itself lies in the tree and stays valid.
    const xml::Node& n = e->children[i++];
    if (const Element* c = n.element()) stack.emplace_back(c, 0);
    else if (const std::string_view* t = n.text_node()) append_mapped(*t, out);
  }
}

// Reads the "val" of a property, such as "chr" inside "naryPr". A missing property and an empty
// value both return an empty string; `present` tells them apart, which delimiter relies on.
std::string first_char_val(const Element& x, std::string_view props, std::string_view child, bool* present = nullptr) {
  const Element* pr = x.child(props);
  const Element* c = pr ? pr->child(child) : nullptr;
  auto v = c ? attr_of(*c, "val") : std::nullopt;
  if (present) *present = v.has_value();
  return v ? std::string(*v) : std::string();
}

// Gives 0 for empty text, which matches no case in accent or nary_op and so selects their
// defaults.
char32_t first_char(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t pos = 0;
  return brenk_base::utf8::decode(s, pos);
}

// Tells whether a token is a command whose name a following letter would extend. True for
// "\rbrack", false for "\{" and ")", which end by themselves.
bool ends_command(std::string_view tok) {
  if (tok.size() < 2 || tok.front() != '\\') return false;
  char c = tok.back();
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Writes a tree of math elements as TeX into a string the caller owns and must keep alive. render
// picks a form by the element's name, and the forms call children, group or text_of for their
// parts, which lead back to render. Everything is appended to the one string, so the order of
// calls is the order in the formula.
class MathWriter {
 public:
  explicit MathWriter(std::string& out) : out_(out) {}

  // The only way down the tree, so depth_ bounds the recursion. At the limit gather_text takes
  // over, which needs no recursion and still keeps the text.
  void render(const Element& x) {
    if (depth_ >= kMaxMathDepth) {
      gather_text(x, out_);
      return;
    }
    ++depth_;
    render_element(x);
    --depth_;
  }

  // A null element writes nothing, so callers pass the result of a lookup unchecked. Text lying
  // directly in x is passed over; text is written only through "r" and "t" or at the depth limit.
  void children(const Element* x) {
    if (!x) return;
    for (const auto& n : x->children)
      if (const Element* c = n.element()) render(*c);
  }
  // Renders into a string of its own by setting the output aside and putting it back afterwards.
  // It is for parts that must be examined before anything is written, and calls may nest, as each
  // holds its own saved text.
  std::string text_of(const Element* x) {
    std::string saved = std::move(out_);
    out_.clear();
    children(x);
    std::string r = std::move(out_);
    out_ = std::move(saved);
    return r;
  }
  // The braces are written even for a missing part, so a command keeps its number of arguments: a
  // fraction without "den" ends in "{}".
  void group(const Element* x) {
    out_ += '{';
    children(x);
    out_ += '}';
  }

 private:
  void render_element(const Element& x) {
    auto name = xml::local_name(x.name);
    if (name == "r" || name == "t") {
      gather_text(x, out_);
    } else if (name == "f") {
      out_ += "\\frac";
      group(child_of(x, "num"));
      group(child_of(x, "den"));
    } else if (name == "rad") {
      // The degree is rendered first, since an empty one must leave out the brackets: a cube root
      // of x gives "\sqrt[3]{x}", a plain root "\sqrt{x}".
      std::string deg = text_of(child_of(x, "deg"));
      if (deg.empty()) out_ += "\\sqrt";
      else out_ += "\\sqrt[" + deg + "]";
      group(child_of(x, "e"));
    } else if (name == "sSup") {
      children(child_of(x, "e"));
      out_ += '^';
      group(child_of(x, "sup"));
    } else if (name == "sSub") {
      children(child_of(x, "e"));
      out_ += '_';
      group(child_of(x, "sub"));
    } else if (name == "sSubSup") {
      children(child_of(x, "e"));
      out_ += '_';
      group(child_of(x, "sub"));
      out_ += '^';
      group(child_of(x, "sup"));
    } else if (name == "sPre") {
      // The scripts stand before their base, so they hang on an empty group: "{}_{a}^{b}X".
      out_ += "{}_";
      group(child_of(x, "sub"));
      out_ += '^';
      group(child_of(x, "sup"));
      children(child_of(x, "e"));
    } else if (name == "nary") {
      nary(x);
    } else if (name == "func") {
      std::string fname = text_of(child_of(x, "fName"));
      // A view into fname, trimmed because blanks around the name would defeat the search in
      // kFunctions.
      std::string_view trimmed = fname;
      while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t' || trimmed.front() == '\n' || trimmed.front() == '\r')) trimmed.remove_prefix(1);
      while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.remove_suffix(1);
      // A listed name becomes a command, so "sin" applied to x gives "\sin x"; any other name is
      // written as it stands.
      if (std::find(kFunctions.begin(), kFunctions.end(), trimmed) != kFunctions.end()) out_ += '\\';
      out_ += trimmed;
      out_ += ' ';
      children(child_of(x, "e"));
    } else if (name == "d") {
      delimiter(x);
    } else if (name == "m") {
      out_ += "\\begin{matrix}\n";
      bool first_row = true;
      for (const auto& n : x.children) {
        const Element* row = n.element();
        // Children other than rows, such as properties, are skipped before the flags are touched.
        // Separators thus stand only between rows and between cells: one row of a and b gives "a &
        // b".
        if (!row || !named(row->name, "mr")) continue;
        if (!first_row) out_ += " \\\\\n";
        first_row = false;
        bool first = true;
        for (const auto& m : row->children) {
          const Element* e = m.element();
          if (!e || !named(e->name, "e")) continue;
          if (!first) out_ += " & ";
          first = false;
          children(e);
        }
      }
      out_ += "\n\\end{matrix}";
    } else if (name == "eqArr") {
      out_ += "\\begin{array}{r}\n";
      bool first = true;
      for (const auto& n : x.children) {
        const Element* e = n.element();
        if (!e || !named(e->name, "e")) continue;
        if (!first) out_ += " \\\\\n";
        first = false;
        children(e);
      }
      out_ += "\n\\end{array}";
    } else if (name == "acc") {
      out_ += accent(first_char(first_char_val(x, "accPr", "chr")));
      group(child_of(x, "e"));
    } else if (name == "bar") {
      const Element* pr = child_of(x, "barPr");
      const Element* pos = pr ? child_of(*pr, "pos") : nullptr;
      auto v = pos ? attr_of(*pos, "val") : std::nullopt;
      // The line goes above only when the position is exactly "top"; a missing position or another
      // value puts it below.
      out_ += v && *v == "top" ? "\\overline" : "\\underline";
      group(child_of(x, "e"));
    } else if (name == "groupChr") {
      out_ += first_char(first_char_val(x, "groupChrPr", "chr")) == 0x23DF ? "\\underbrace" : "\\overbrace";
      group(child_of(x, "e"));
    } else if (name == "limLow") {
      children(child_of(x, "e"));
      out_ += '_';
      group(child_of(x, "lim"));
    } else if (name == "limUpp") {
      children(child_of(x, "e"));
      out_ += '^';
      group(child_of(x, "lim"));
    } else {
      // An element with no form of its own is transparent: its child elements are rendered in
      // place, so a wrapper does not hide the math inside it.
      children(&x);
    }
  }

  // The command for a combining accent. The caller writes a braced group right after it, so no
  // space is needed. A missing character arrives as 0 and gets the wide hat.
  static std::string_view accent(char32_t c) {
    switch (c) {
      case 0x0300: return "\\grave";
      case 0x0301: return "\\acute";
      case 0x0303: return "\\widetilde";
      case 0x0304: return "\\bar";
      case 0x0305: return "\\overline";
      case 0x0306: return "\\breve";
      case 0x0307: return "\\dot";
      case 0x0308: return "\\ddot";
      case 0x030A: return "\\mathring";
      case 0x030C: return "\\check";
      case 0x20D7: return "\\vec";
      default: return "\\widehat";
    }
  }

  // The large operator for a character; a missing or unlisted one gives the integral.
  static std::string_view nary_op(char32_t c) {
    switch (c) {
      case 0x2211: return "\\sum";
      case 0x220F: return "\\prod";
      case 0x2210: return "\\coprod";
      case 0x222C: return "\\iint";
      case 0x222D: return "\\iiint";
      case 0x222E: return "\\oint";
      case 0x22C3: return "\\bigcup";
      case 0x22C2: return "\\bigcap";
      case 0x22C1: return "\\bigvee";
      case 0x22C0: return "\\bigwedge";
      case 0x2A01: return "\\bigoplus";
      case 0x2A02: return "\\bigotimes";
      case 0x2A00: return "\\bigodot";
      case 0x2A04: return "\\biguplus";
      case 0x2A06: return "\\bigsqcup";
      default: return "\\int";
    }
  }

  void nary(const Element& x) {
    out_ += nary_op(first_char(first_char_val(x, "naryPr", "chr")));
    std::string lower = text_of(child_of(x, "sub"));
    std::string upper = text_of(child_of(x, "sup"));
    if (!lower.empty()) out_ += "_{" + lower + "}";
    if (!upper.empty()) out_ += "^{" + upper + "}";
    // Without limits the operator would run into the body, as in "\intx". With limits the closing
    // brace already ends it: "\sum_{i}x".
    if (lower.empty() && upper.empty()) out_ += ' ';
    children(child_of(x, "e"));
  }

  // A delimiter in the form that may follow "\left" or "\right". Empty text becomes ".", the
  // delimiter TeX draws as nothing.
  static std::string delimiter_token(std::string_view t) {
    if (t.empty()) return ".";
    if (t == "[") return "\\lbrack";
    if (t == "]") return "\\rbrack";
    if (t == "{") return "\\{";
    if (t == "}") return "\\}";
    // The product is 0 unless the text is exactly one character, so longer text goes to the
    // default and is returned whole instead of being judged by its first character.
    switch (first_char(t) * (brenk_base::utf8::count(t) == 1)) {
      case 0x27E8: return "\\langle";
      case 0x27E9: return "\\rangle";
      case 0x230A: return "\\lfloor";
      case 0x230B: return "\\rfloor";
      case 0x2308: return "\\lceil";
      case 0x2309: return "\\rceil";
      case 0x2016: return "\\|";
      default: return std::string(t);
    }
  }

  void delimiter(const Element& x) {
    bool has_beg = false, has_end = false, has_sep = false;
    std::string beg = first_char_val(x, "dPr", "begChr", &has_beg);
    std::string end = first_char_val(x, "dPr", "endChr", &has_end);
    std::string sep = first_char_val(x, "dPr", "sepChr", &has_sep);
    // Parentheses stand in only for a property that is absent. One present but empty means no
    // delimiter on that side: a "{" with an empty end gives "\left\{ x \right.".
    if (!has_beg) beg = "(";
    if (!has_end) end = ")";
    std::vector<std::string> items;
    bool only_runs = true;
    for (const auto& n : x.children) {
      const Element* e = n.element();
      if (!e || !named(e->name, "e")) continue;
      // Any child element that is not a plain run may be taller than a line, as a fraction is, and
      // then the delimiters must stretch.
      for (const auto& m : e->children)
        if (const Element* c = m.element(); c && !named(c->name, "r")) only_runs = false;
      items.push_back(text_of(e));
    }
    auto simple = [](std::string_view s) { return s == "(" || s == ")" || s == "[" || s == "]" || s == "|"; };
    std::string open = delimiter_token(beg), close = delimiter_token(end);
    // At most one item of plain runs between simple delimiters needs no "\left" and "\right":
    // "(x)" stays as it is, and "[x]" gives "\lbrack x\rbrack " with the spaces that end both
    // commands.
    if (items.size() <= 1 && simple(beg) && simple(end) && only_runs) {
      out_ += open;
      if (ends_command(open)) out_ += ' ';
      if (!items.empty()) out_ += items.front();
      out_ += close;
      if (ends_command(close)) out_ += ' ';
      return;
    }
    out_ += "\\left";
    out_ += open;
    out_ += ' ';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) {
        // A missing separator counts as "|" and is stretched with the outer pair. Another is
        // written as given, so x and y with "," give "\left( x,y \right)"; an empty one joins the
        // items directly.
        if (!has_sep || sep == "|") out_ += " \\middle| ";
        else out_ += sep;
      }
      out_ += items[i];
    }
    out_ += " \\right";
    out_ += close;
    if (ends_command(close)) out_ += ' ';
  }

  std::string& out_;
  std::uint32_t depth_ = 0;
};

}  // namespace

// Starts with the children of the root, which is only a container and does not count toward the
// depth. The result may be empty when no text is found.
std::string omml_to_tex(const Element& omath) {
  std::string out;
  MathWriter w(out);
  w.children(&omath);
  return out;
}

}  // namespace brenk_readers::docx
