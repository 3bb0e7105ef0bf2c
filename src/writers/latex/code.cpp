// Code blocks and inline code: highlighted (Shaded/Highlighting, \VERB), listings, verbatim.
#include <algorithm>
#include <array>
#include <cstdint>

#include "base/unicode/utf8.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/theme_output.hpp"
#include "highlight/token.hpp"
#include "writers/latex/render.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::latex {

// Each source line becomes one escaped row ended by "\\", which needs no verbatim environment and
// so can stand inside a macro argument. "a\n\nb" gives the rows a, \mbox{} and b, and empty code
// gives a single \mbox{}.
std::string typewriter_lines(std::string_view code) {
  std::string out = "{\\ttfamily\\noindent\n";
  std::size_t start = 0;
  while (true) {
    // A search that finds no line feed marks the last row. Code that still ends in "\n" would
    // therefore gain an empty row, which is why the callers in this file trim one line feed first.
    std::size_t nl = code.find('\n', start);
    std::string_view line = code.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string escaped = escape_smart(line, true, false);
    // A leading space would be dropped at the line start and a leading "*" read by "\\".
    if (escaped.empty() || escaped[0] == '\\' || escaped[0] == '*') out += "\\mbox{}";
    out += escaped;
    if (nl == std::string_view::npos) break;
    out += "\\\\\n";
    start = nl + 1;
  }
  out += '}';
  return out;
}

namespace code_detail {

using brenk_highlight::token::Token;
using brenk_highlight::token::TokenKind;
using TokenLines = std::vector<std::vector<Token>>;

struct Listing {
  std::string_view name;
  std::string_view listings;
};

// Lookup is a binary search on a lowered name, so names must be lower case and in byte order ("c"
// before "c++" before "cil"). The second string is pasted unchanged into the option list, hence
// the braces around values such as {C++} and {PL/I}. The array size must grow with the entries: a
// slot left over would hold an empty name at the end and fail the order check.
constexpr std::array<Listing, 100> kListings{{
    {"abap", "ABAP"}, {"acsl", "ACSL"}, {"ada", "Ada"}, {"algol", "Algol"}, {"ant", "Ant"},
    {"assembler", "Assembler"}, {"awk", "Awk"}, {"bash", "bash"}, {"c", "C"}, {"c++", "{C++}"},
    {"cil", "CIL"}, {"clean", "Clean"}, {"cobol", "Cobol"}, {"comal80", "Comal80"},
    {"command.com", "{command.com}"}, {"commonlisp", "Lisp"}, {"comsol", "Comsol"}, {"cpp", "{C++}"},
    {"cs", "C"}, {"csh", "csh"}, {"delphi", "Delphi"}, {"eiffel", "Eiffel"}, {"elan", "Elan"},
    {"erlang", "erlang"}, {"euphoria", "Euphoria"}, {"fortran", "Fortran"}, {"gap", "GAP"}, {"gcl", "GCL"},
    {"gnuassembler", "Assembler"}, {"gnuplot", "Gnuplot"}, {"go", "Go"}, {"hansl", "hansl"},
    {"haskell", "Haskell"}, {"html", "HTML"}, {"idl", "IDL"}, {"inform", "inform"}, {"java", "Java"},
    {"jvmis", "JVMIS"}, {"ksh", "ksh"}, {"latex", "TeX"}, {"lingo", "Lingo"}, {"lisp", "Lisp"},
    {"llvm", "LLVM"}, {"logo", "Logo"}, {"lua", "Lua"}, {"make", "make"}, {"makefile", "make"},
    {"mathematica", "Mathematica"}, {"matlab", "Matlab"}, {"mercury", "Mercury"}, {"metapost", "MetaPost"},
    {"miranda", "Miranda"}, {"mizar", "Mizar"}, {"ml", "ML"}, {"modula2", "{Modula-2}"},
    {"monobasic", "Basic"}, {"mupad", "MuPAD"}, {"nastran", "NASTRAN"}, {"oberon2", "{Oberon-2}"},
    {"objective-c", "C"}, {"objectivec", "C"}, {"ocaml", "Caml"}, {"ocl", "OCL"}, {"octave", "Octave"},
    {"oz", "Oz"}, {"pascal", "Pascal"}, {"perl", "Perl"}, {"php", "PHP"}, {"plasm", "Plasm"},
    {"pli", "{PL/I}"}, {"postscript", "PostScript"}, {"pov", "POV"}, {"prolog", "Prolog"},
    {"promela", "Promela"}, {"pstricks", "PSTricks"}, {"purebasic", "Basic"}, {"python", "Python"},
    {"r", "R"}, {"reduce", "Reduce"}, {"rexx", "Rexx"}, {"rsl", "RSL"}, {"ruby", "Ruby"}, {"s", "S"},
    {"sas", "SAS"}, {"scala", "Scala"}, {"scilab", "Scilab"}, {"sh", "sh"}, {"shelxl", "SHELXL"},
    {"simula", "Simula"}, {"sparql", "SPARQL"}, {"sql", "SQL"}, {"swift", "Swift"}, {"tcl", "tcl"},
    {"tex", "TeX"}, {"vbscript", "VBScript"}, {"verilog", "Verilog"}, {"vhdl", "VHDL"}, {"vrml", "VRML"},
    {"xml", "XML"}, {"xslt", "XSLT"},
}};

// The comparison is strict, so a duplicate name fails the build just as a misplaced one does.
// Either could make the binary search miss an entry or pick one of two.
constexpr bool listings_sorted() {
  for (std::size_t i = 1; i < kListings.size(); ++i)
    if (!(kListings[i - 1].name < kListings[i].name)) return false;
  return true;
}
static_assert(listings_sorted(), "listings names must stay sorted");

// One line feed at most is removed: "a\n\n" keeps its empty second line. The result is a view into
// the caller's text, not a copy.
std::string_view trimmed(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

bool numbered(const ast::Attr& attr) {
  return std::any_of(attr.classes.begin(), attr.classes.end(),
                     [](const std::string& c) { return c == "numberLines" || c == "number-lines"; });
}

// Class order decides: the first class the highlighter knows wins, and unknown ones are passed
// over. The view points into attr, which must outlive it.
std::optional<std::string_view> known_language(Highlighter& h, const ast::Attr& attr) {
  for (const auto& c : attr.classes)
    if (h.is_known(c)) return std::string_view(c);
  return std::nullopt;
}

bool all_white(std::string_view text) {
  // The loop has no step of its own because decode moves i past the character it reads. Empty text
  // counts as white.
  for (std::size_t i = 0; i < text.size();)
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode(text, i))) return false;
  return true;
}

// What each byte of a highlighted token becomes: kept, dropped (a control character, which has
// no glyph and stops TeX), escaped, or (0xC2) dropped with the next byte when the two are a C1
// control.
enum class TokenByte : std::uint8_t { Kept, Dropped, Escaped, C2 };
// Built at compile time and indexed by the unsigned byte value. A byte marked Escaped needs a case
// in token_escape as well, since the empty default there would make the character vanish from the
// output.
constexpr std::array<TokenByte, 256> kTokenBytes = [] {
  std::array<TokenByte, 256> t{};
  // Tab and line feed stay Kept because they are layout in code.
  for (unsigned b = 0; b < 0x20; ++b)
    if (b != '\t' && b != '\n') t[b] = TokenByte::Dropped;
  t[0x7F] = TokenByte::Dropped;
  t[0xC2] = TokenByte::C2;
  for (unsigned char c : std::string_view("#%&'-<~>\\^_`{}")) t[c] = TokenByte::Escaped;
  return t;
}();
// The "{}" after a control word stops the next letter from joining its name: "<b" becomes
// \textless{}b. The hyphen is braced so that two in a row cannot merge into a dash.
constexpr std::string_view token_escape(char c) {
  switch (c) {
    case '#': return "\\#";
    case '%': return "\\%";
    case '&': return "\\&";
    case '\'': return "\\textquotesingle{}";
    case '-': return "{-}";
    case '<': return "\\textless{}";
    case '~': return "\\textasciitilde{}";
    case '>': return "\\textgreater{}";
    case '\\': return "\\textbackslash{}";
    case '^': return "\\^{}";
    case '_': return "\\_";
    case '`': return "\\textasciigrave{}";
    case '{': return "\\{";
    case '}': return "\\}";
    default: return {};
  }
}

// A token's text with control characters dropped and TeX's special characters escaped; the
// bytes between two changed ones are appended as one run.
void push_token_text(std::string& out, std::string_view text) {
  const std::size_t n = text.size();
  // run is the start of the bytes not yet written. For "a<b", the "<" at index 1 flushes "a",
  // writes its escape and sets run to 2, and the final append writes "b".
  std::size_t i = 0, run = 0;
  while (i < n) {
    const TokenByte k = kTokenBytes[static_cast<unsigned char>(text[i])];
    // 0xC2 also leads printable characters: C2 A0, the no-break space, is kept, while C2 85 is
    // dropped. A 0xC2 at the very end has no partner to test and is kept too.
    if (k == TokenByte::Kept ||
        (k == TokenByte::C2 && !(i + 1 < n && static_cast<unsigned char>(text[i + 1]) < 0xA0))) {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (k == TokenByte::Escaped) out.append(token_escape(text[i]));
    i += k == TokenByte::C2 ? 2 : 1;
    run = i;
  }
  out.append(text.data() + run, n - run);
}

// "\KeywordTok{" and the like, made once per kind.
const std::array<std::string, brenk_highlight::token::kTokenKindCount>& macro_openings() {
  static const auto openings = [] {
    std::array<std::string, brenk_highlight::token::kTokenKindCount> t;
    // The slot is the numeric value of the kind, the same index push_highlight_token uses to read
    // the table.
    for (auto kind : brenk_highlight::token::all_kinds())
      t[static_cast<std::size_t>(kind)] = "\\" + brenk_highlight::token::latex_macro(kind) + "{";
    return t;
  }();
  return openings;
}

// Blank Normal text, the empty string included, goes out without a macro, which spares a wrapper
// around plain spacing. Other tokens become macro, escaped text and "}". Since braces in the text
// are escaped, they cannot close the macro's group early.
void push_highlight_token(std::string& out, TokenKind kind, std::string_view text) {
  if (kind == TokenKind::Normal && all_white(text)) {
    push_token_text(out, text);
    return;
  }
  static const auto& openings = macro_openings();
  out.append(openings[static_cast<std::size_t>(kind)]);
  push_token_text(out, text);
  out.push_back('}');
}

// Line feeds go between lines and not after the last, so the caller adds the one that precedes the
// closing \end. This serves code whose language is unknown; highlighted_text writes the same form
// for known ones.
std::string token_text(const TokenLines& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    for (const auto& t : lines[i]) push_highlight_token(out, t.kind, t.text);
  }
  return out;
}

// The highlighted lines of code as token_text writes them, taken line by line from the
// highlighter (no tokens of the whole code are kept); empty when no definition answers.
std::string highlighted_text(Highlighter& highlighter, std::string_view language, std::string_view code) {
  std::string out;
  bool first = true;
  // The tokens are turned into text inside the callback, so nothing keeps a view of a line once
  // its call returns. The first flag puts the line feed between lines, as the index test does in
  // token_text.
  highlighter.highlight_lines(language, code, [&](std::span<const brenk_highlight::token::TokenView> line) {
    if (!first) out += '\n';
    first = false;
    for (const auto& t : line) push_highlight_token(out, t.kind, t.text);
  });
  return out;
}

// The "%" swallows the line feed after the label, so the label adds no space before the block. An
// empty identifier gives an empty string, and callers can prepend the result without a test.
std::string label_line(const ast::Attr& attr) {
  return attr.id.empty() ? std::string() : "\\protect\\phantomsection\\label{" + to_label(attr.id) + "}%\n";
}

// The whole string must be a number with at most one sign: "+7" gives 7 and "-05" gives -5, while
// "", "-" and "12a" give nothing.
std::optional<std::int64_t> parse_signed(std::string_view v) {
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  if (i == v.size()) return std::nullopt;
  std::int64_t n = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return std::nullopt;
    int d = v[i] - '0';
    if (__builtin_mul_overflow(n, 10, &n)) return std::nullopt;
    // Negative numbers are built by subtracting digits, because the lowest 64-bit value has no
    // positive counterpart to negate. Overflow in either direction gives no value instead of a
    // wrapped one.
    if (negative ? __builtin_sub_overflow(n, d, &n) : __builtin_add_overflow(n, d, &n)) return std::nullopt;
  }
  return n;
}

// An empty value is refused, so as an option it takes the braced form "key={}".
bool alnum_only(std::string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// As in known_language the first match wins, but here the view points into the static table and
// does not depend on attr.
std::optional<std::string_view> first_listing(const ast::Attr& attr) {
  for (const auto& c : attr.classes)
    if (auto name = listings_language(c)) return name;
  return std::nullopt;
}

// Characters that a macro argument cannot carry through to \lstinline.
bool fits_lstinline(std::string_view code) {
  // Space and bytes from 0x80 up pass. Tab and line feed fall under 0x20 and are refused, so
  // accepted code is always a single line. Empty code passes.
  return std::none_of(code.begin(), code.end(), [](char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return c == '\\' || c == '{' || c == '}' || c == '%' || c == '^' || c == '~' || b < 0x20 || b == 0x7F;
  });
}

}  // namespace code_detail

using namespace code_detail;

// Keeps ASCII letters, digits, "-" and "_", so a key cannot bring in a comma, an equals sign or a
// bracket that the option list would read. "x.y z" becomes "xyz", and a key with nothing left
// becomes empty, which callers must handle.
std::string clean_option_key(std::string_view key) {
  std::string out;
  for (char c : key)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
      out += c;
  return out;
}

std::optional<std::string_view> listings_language(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string lower(name);
  // Lowering touches A to Z alone, which does not depend on the locale and matches the ASCII names
  // of the table.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto it = std::lower_bound(kListings.begin(), kListings.end(), std::string_view(lower),
                             [](const Listing& l, std::string_view n) { return l.name < n; });
  // lower_bound stops at the first name that is not smaller, which need not be equal: "d" lands on
  // "delphi". The second test turns such a near miss into no result.
  if (it == kListings.end() || it->name != lower) return std::nullopt;
  return it->listings;
}

// No result means the caller should use another form, as push_note does with code_block_fallback.
// That happens without a highlighter or without classes. A block whose classes are all unknown
// still gets the Highlighting environment, with its lines taken as plain source.
std::optional<std::string> highlighted_code_block(const ast::Attr& attr, std::string_view text,
                                                  Highlighter* highlighter) {
  if (!highlighter || attr.classes.empty()) return std::nullopt;
  const std::string_view code = trimmed(text);
  const std::optional<std::string_view> language = known_language(*highlighter, attr);
  std::string options;
  if (numbered(attr)) {
    std::int64_t start = brenk_writers::highlight::start_line(attr);
    // The options are joined by plain concatenation, each with its own trailing comma. A start of
    // 5 gives "numbers=left,,firstnumber=5,", and a start of 1 is left out because numbering
    // begins there anyway.
    options = "numbers=left,,";
    if (start != 1) options += "firstnumber=" + std::to_string(start) + ",";
  }
  std::string out = label_line(attr);
  out += "\\begin{Shaded}\n\\begin{Highlighting}[" + options + "]\n";
  out += language ? highlighted_text(*highlighter, *language, code)
                  : token_text(brenk_writers::highlight::plain_source_lines(code));
  out += "\n\\end{Highlighting}\n\\end{Shaded}";
  return out;
}

// Two forms: without idiomatic, the named verbatim environment with the label on a line before it;
// with idiomatic, lstlisting with label, language and attributes as options. Code that contains
// the closing line of its own environment is set by typewriter_lines in both.
std::string code_block_fallback(const ast::Attr& attr, std::string_view text, bool idiomatic,
                                std::string_view environment) {
  std::string buffer;
  // code may be a view into buffer, so buffer has to live until the output is built.
  const std::string_view code = without_controls(trimmed(text), buffer);
  if (!idiomatic) {
    std::string out = label_line(attr);
    const std::string closing = "\\end{" + std::string(environment) + "}";
    // TeX ends a verbatim environment at the first closing text it meets, with no way to escape
    // it. Such code would be cut there and its rest run as LaTeX.
    if (code.find(closing) != std::string_view::npos) return out + typewriter_lines(code);
    out += "\\begin{" + std::string(environment) + "}\n";
    out += code;
    out += "\n" + closing;
    return out;
  }
  std::vector<std::string> options;
  if (auto name = first_listing(attr)) options.push_back("language=" + std::string(*name));
  if (numbered(attr)) options.emplace_back("numbers=left");
  // startFrom is read in a pass of its own so that firstnumber comes before the free attributes.
  // The first one decides, and a value that is no whole number adds no option.
  for (const auto& [key, value] : attr.attrs) {
    if (key != "startFrom") continue;
    if (auto n = parse_signed(value)) options.push_back("firstnumber=" + std::to_string(*n));
    break;
  }
  for (const auto& [key, value] : attr.attrs) {
    // Already translated to firstnumber above; copied as it stands it would be a key that listings
    // does not know.
    if (key == "startFrom") continue;
    std::string clean = clean_option_key(key);
    if (clean.empty()) continue;
    // A plain value goes in bare. Another one is escaped and braced, so that a comma or "]" inside
    // it cannot end the option or the list.
    if (alnum_only(value)) options.push_back(clean + "=" + value);
    else options.push_back(clean + "={" + escape_smart(value, false, true) + "}");
  }
  if (!attr.id.empty()) options.push_back("label=" + to_label(attr.id));
  if (code.find("\\end{lstlisting}") != std::string_view::npos) return typewriter_lines(code);
  std::string out = "\\begin{lstlisting}";
  if (!options.empty()) {
    out += '[';
    // Classes python and numberLines with startFrom 10 give [language=Python, numbers=left,
    // firstnumber=10].
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (i) out += ", ";
      out += options[i];
    }
    out += ']';
  }
  out += '\n';
  out += code;
  out += "\n\\end{lstlisting}";
  return out;
}

// For places that cannot hold a verbatim environment, such as a footnote read as a macro argument.
// Language, label and numbering are not written.
std::string code_block_as_lines(std::string_view text) {
  std::string buffer;
  return typewriter_lines(without_controls(trimmed(text), buffer));
}

// Unlike the block form, this one needs a known language; otherwise push_code tries the next form.
// The text is not trimmed.
std::optional<std::string> highlighted_code_inline(const ast::Attr& attr, std::string_view text,
                                                   Highlighter* highlighter) {
  if (!highlighter) return std::nullopt;
  auto language = known_language(*highlighter, attr);
  if (!language) return std::nullopt;
  std::string written = highlighted_text(*highlighter, *language, text);
  std::string out = "\\VERB|";
  // The bar delimits \VERB, so a bar in the code is replaced after highlighting: a lone one would
  // end the command early. "a|b" comes out with \VerbBar{} between the letters.
  for (char c : written) {
    if (c == '|') out += "\\VerbBar{}";
    else out += c;
  }
  out += '|';
  return out;
}

std::optional<std::string> idiomatic_code_inline(const ast::Attr& attr, std::string_view text, bool idiomatic) {
  if (!idiomatic || !fits_lstinline(text)) return std::nullopt;
  std::string options;
  if (auto name = first_listing(attr)) options = "[language=" + std::string(*name) + "]";
  static constexpr std::string_view kDelimiters = "!\"'()*+,-./:;<=>?@";
  static_assert(kDelimiters.size() == 18);
  // Code holding every delimiter could not be closed: it takes the \texttt form.
  std::size_t free = kDelimiters.find_first_not_of(text);
  if (free == std::string_view::npos) return std::nullopt;
  const char delimiter = kDelimiters[free];
  std::string out = "\\passthrough{\\lstinline" + options;
  out += delimiter;
  out += text;
  out += delimiter;
  out += '}';
  return out;
}

}  // namespace brenk_writers::latex
