// The languages written as <syntaxhighlight> elements, sorted for binary search.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace brenk_writers::mediawiki {

// Tells whether a language name is one of a fixed set, by binary search over a constant array. The
// search is right only on sorted names, so the order is checked while compiling and a misplaced
// name stops the build. A new name goes in at its place in byte order, and the count changes with
// it.
inline constexpr std::array<std::string_view, 176> HIGHLIGHT_LANGUAGES = {
    "abc", "actionscript", "ada", "agda", "apache", "asn1", "asp", "ats", "awk", "bash", "bibtex",
    "boo", "c", "c#", "c++", "changelog", "clojure", "cmake", "coffee", "coldfusion", "comments",
    "commonlisp", "console", "cpp", "crystal", "cs", "css", "curry", "d", "dart", "debiancontrol",
    "default", "diff", "djangotemplate", "docker", "dockerfile", "dosbat", "dot", "doxygen",
    "doxygenlua", "dtd", "eiffel", "elixir", "elm", "email", "erlang", "fasm", "fortranfixed",
    "fortranfree", "fsharp", "gap", "gcc", "gdscript", "gleam", "glsl", "gnuassembler", "go", "gpr",
    "graphql", "groovy", "hamlet", "haskell", "haxe", "html", "idris", "ini", "isocpp", "j", "java",
    "javadoc", "javascript", "javascriptreact", "js", "json", "jsp", "julia", "kotlin", "latex",
    "lex", "lilypond", "literatecurry", "literatehaskell", "llvm", "lua", "m4", "make", "makefile",
    "mandoc", "markdown", "mathematica", "matlab", "maxima", "mediawiki", "metafont", "mips",
    "modelines", "modula2", "modula3", "monobasic", "mustache", "nasm", "nim", "nix", "noweb",
    "objective-c", "objectivec", "objectivecpp", "ocaml", "octave", "odin", "opencl", "orgmode",
    "pascal", "perl", "php", "pike", "pl", "postscript", "povray", "powershell", "prolog",
    "protobuf", "ps1", "pure", "purebasic", "purescript", "py", "python", "qml", "r", "racket",
    "raku", "rb", "relaxng", "relaxngcompact", "rest", "rhtml", "roff", "ruby", "rust", "sass",
    "scala", "scheme", "sci", "scss", "sed", "sgml", "shell", "sml", "spdxcomments", "sql",
    "sqlmysql", "sqlpostgresql", "stan", "stata", "swift", "systemverilog", "tcl", "tcsh",
    "terraform", "texinfo", "tlaplus", "toml", "ts", "typescript", "typst", "verilog", "vhdl",
    "xml", "xorg", "xslt", "xul", "yacc", "yaml", "zig", "zsh",
};
// The count stands both in the array type and here. With fewer names than the type asks for, the
// array would end in empty views, and the order check below would fail on them.
static_assert(HIGHLIGHT_LANGUAGES.size() == 176);

constexpr bool languages_sorted() {
  // The comparison is strict, so a name entered twice fails as well. Order is by byte: "c", "c#",
  // "c++", "changelog".
  for (std::size_t i = 1; i < HIGHLIGHT_LANGUAGES.size(); ++i)
    if (!(HIGHLIGHT_LANGUAGES[i - 1] < HIGHLIGHT_LANGUAGES[i])) return false;
  return true;
}
static_assert(languages_sorted());

// The match is exact and minds case: "python" is found, "Python" is not, so a caller has to bring
// the name in lower case.
inline bool is_highlight_language(std::string_view name) {
  return std::binary_search(HIGHLIGHT_LANGUAGES.begin(), HIGHLIGHT_LANGUAGES.end(), name);
}

}  // namespace brenk_writers::mediawiki
