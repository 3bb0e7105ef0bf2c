"""Real code for the highlighter benchmarks and same-output checks.

`corpus(limit)` gathers source files installed on this machine, per built-in syntax
definition, in a stable order, up to `limit` bytes per language: Rust from the standard library
sources that rustdoc ships, TypeScript and JavaScript from node modules, Tcl/Tk, m4 macros, shell
scripts and zsh completions, PowerShell, Emacs Lisp, Markdown, Org, Fortran, Dockerfiles and
Typst files. For languages with no sources on the machine (Swift, Scheme, Julia, Raku) it uses
the small programs written below. Files that are not UTF-8 are skipped.
"""
import glob
import gzip
import html
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

RUSTDOC_SRC = "/root/.rustup/toolchains/*/share/doc/rust/html/src"

SOURCES = {
    "rust": [RUSTDOC_SRC + "/**/*.rs.html"],
    "typescript": ["/usr/lib/node_modules/**/*.ts", "/usr/lib/node_modules/**/*.js"],
    "javascriptreact": ["/usr/lib/node_modules/**/*.mjs", "/usr/lib/node_modules/**/*.cjs"],
    "tcl": ["/usr/share/tcltk/**/*.tcl", "/usr/share/gettext/*.tcl",
            "/usr/share/texlive/texmf-dist/scripts/**/*.tcl"],
    "m4": ["/usr/share/aclocal/*.m4", "/usr/share/aclocal-*/*.m4"],
    "zsh": ["/usr/share/zsh/**/_*", "/usr/share/doc/**/*.sh", "/usr/share/texlive/**/*.sh",
            "/usr/lib/google-cloud-sdk/**/*.sh"],
    "powershell": ["/root/.pyenv/versions/*/lib/python*/venv/scripts/common/*.ps1",
                   "/usr/lib/node_modules/**/*.ps1"],
    "commonlisp": ["/usr/share/emacs/*/lisp/**/*.el.gz", "/usr/share/emacs/**/*.el"],
    "scheme": ["/usr/share/emacs/*/lisp/emacs-lisp/*.el.gz"],
    "markdown": ["/usr/share/doc/**/*.md", "/usr/lib/google-cloud-sdk/**/*.md", "/usr/lib/node_modules/**/*.md"],
    "orgmode": ["/usr/share/doc/**/*.org"],
    "fortranfree": ["/root/.pyenv/versions/*/lib/python*/site-packages/cmake/**/*.f90"],
    "dockerfile": ["/usr/lib/google-cloud-sdk/**/Dockerfile*"],
    "typst": [os.path.join(ROOT, "tests/python/typst_corpus/*.typ")],
}

SWIFT = r'''import Foundation

/// A shape that can tell its area.
protocol Shape {
    var area: Double { get }
    func scaled(by factor: Double) -> Self
}

struct Rectangle: Shape, Equatable {
    var width: Double
    var height: Double
    var area: Double { width * height }
    func scaled(by factor: Double) -> Rectangle {
        Rectangle(width: width * factor, height: height * factor)
    }
}

enum Token: CustomStringConvertible {
    case number(Int)
    case word(String)
    case symbol(Character)

    var description: String {
        switch self {
        case .number(let n): return "number(\(n))"
        case .word(let w): return "word(\"\(w)\")"
        case .symbol(let c): return "symbol('\(c)')"
        }
    }
}

final class Lexer {
    private let text: [Character]
    private var index = 0

    init(_ text: String) { self.text = Array(text) }

    func next() -> Token? {
        while index < text.count, text[index].isWhitespace { index += 1 }
        guard index < text.count else { return nil }
        let c = text[index]
        if c.isNumber {
            var value = 0
            while index < text.count, let d = text[index].wholeNumberValue {
                value = value * 10 + d  // accumulate digits
                index += 1
            }
            return .number(value)
        }
        if c.isLetter {
            let start = index
            while index < text.count && (text[index].isLetter || text[index] == "_") { index += 1 }
            return .word(String(text[start..<index]))
        }
        index += 1
        return .symbol(c)
    }
}

@MainActor
func report<T: Shape>(_ shapes: [T]) async throws -> [String: Double] {
    var out: [String: Double] = [:]
    for (i, s) in shapes.enumerated() where s.area > 0.5 {
        out["shape\(i)"] = s.area
    }
    let total = shapes.map(\.area).reduce(0, +)
    print(String(format: "total %.2f", total), 0x1F, 1_000_000, 3.5e-2)
    return out
}

let lexer = Lexer("let x = 42 + y_1")
while let t = lexer.next() { print(t) }
'''

SCHEME = r''';;; A small interpreter for arithmetic expressions, with tests.
(define-module (calc eval)
  #:export (evaluate tokenize))

(define (tokenize str)
  "Split STR into numbers, symbols and parentheses."
  (let loop ((chars (string->list str)) (acc '()) (tokens '()))
    (define (flush)
      (if (null? acc) tokens (cons (list->string (reverse acc)) tokens)))
    (cond ((null? chars) (reverse (flush)))
          ((char-whitespace? (car chars)) (loop (cdr chars) '() (flush)))
          ((memv (car chars) '(#\( #\))) (loop (cdr chars) '() (cons (string (car chars)) (flush))))
          (else (loop (cdr chars) (cons (car chars) acc) tokens)))))

(define operators
  `((+ . ,+) (- . ,-) (* . ,*) (/ . ,/) (expt . ,expt)))

(define (evaluate expr env)
  (cond ((number? expr) expr)
        ((symbol? expr)
         (let ((binding (assq expr env)))
           (if binding (cdr binding) (error "unbound variable:" expr))))
        ((and (pair? expr) (eq? (car expr) 'let))
         (let* ((bindings (cadr expr))
                (new-env (append (map (lambda (b) (cons (car b) (evaluate (cadr b) env))) bindings)
                                 env)))
           (evaluate (caddr expr) new-env)))
        ((pair? expr)
         (let ((op (assq (car expr) operators)))
           (apply (cdr op) (map (lambda (e) (evaluate e env)) (cdr expr)))))
        (else (error "bad expression" expr))))

(define-syntax check
  (syntax-rules (=>)
    ((_ expr => expected)
     (let ((got expr))
       (unless (equal? got expected)
         (display "FAIL: ") (write 'expr) (newline))))))

(check (evaluate '(+ 1 2 (* 3 4)) '()) => 15)
(check (evaluate '(let ((x 2.5) (y #e1/2)) (* x y)) '()) => 1.25)
(check (tokenize "(a (b c))") => '("(" "a" "(" "b" "c" ")" ")"))
(vector-map (lambda (x) (* x x)) #(1 2 3))
(string-append "tab:\t" "quote:\"" (number->string #xFF 16))
'''

JULIA = r'''module Stats

export mean, variance, Histogram

"""
    mean(xs)

The arithmetic mean of `xs`.
"""
mean(xs::AbstractVector{<:Real}) = sum(xs) / length(xs)

function variance(xs::AbstractVector{T}; corrected::Bool=true) where {T<:Real}
    m = mean(xs)
    s = zero(float(T))
    for x in xs
        s += (x - m)^2   # squared deviation
    end
    return s / (length(xs) - (corrected ? 1 : 0))
end

struct Histogram
    edges::Vector{Float64}
    counts::Vector{Int}
end

function Histogram(xs, nbins::Int=10)
    lo, hi = extrema(xs)
    edges = collect(range(lo, hi; length=nbins + 1))
    counts = zeros(Int, nbins)
    @inbounds for x in xs
        i = clamp(searchsortedlast(edges, x), 1, nbins)
        counts[i] += 1
    end
    Histogram(edges, counts)
end

Base.show(io::IO, h::Histogram) = print(io, "Histogram($(length(h.counts)) bins, total=$(sum(h.counts)))")

end # module

using .Stats
xs = [1.5, 2.0, 3.25, 1e3, 0x10, 7//2]
println("mean = ", mean(xs), ", var = ", variance(xs))
h = Histogram(rand(1000), 20)
@assert sum(h.counts) == 1000 "lost samples"
'''

RAKU = r'''use v6.d;

#| A point in the plane.
class Point {
    has Numeric $.x = 0;
    has Numeric $.y = 0;
    method length(--> Numeric) { sqrt($!x ** 2 + $!y ** 2) }
    method Str { "($!x, $!y)" }
}

grammar Pairs {
    token TOP   { <pair>+ % ',' }
    token pair  { <key> '=' <value> }
    token key   { \w+ }
    token value { <-[,]>+ }
}

sub MAIN(Str $file = 'data.txt', Int :$limit = 10) {
    my @points = (1..$limit).map: { Point.new(x => $_, y => $_ * 2) };
    for @points.grep(*.length > 5) -> $p {
        say "point $p has length { $p.length.round(0.01) }";
    }
    my %h = Pairs.parse('a=1,b=two').<pair>.map({ ~.<key> => ~.<value> });
    say %h.raku;
    given $file.IO {
        when .e { .lines.elems.say }
        default { note "no such file: $file" }
    }
}
'''

WRITTEN = {"swift": SWIFT, "scheme": SCHEME, "julia": JULIA, "raku": RAKU}

# Lines of Markdown that hold inline HTML, as READMEs do.
MARKDOWN_HTML = (
    '<div class="x">text</div>\n'
    'Some <b>bold</b> and <div class="x">text</div> words\n'
    '<p align="center"><img src="logo.png" alt="Logo" width="200"></p>\n'
    'Press <kbd>Ctrl</kbd>+<kbd>C</kbd> to stop, see <a href="https://example.org/docs">the docs</a>.\n'
    '<details><summary>More</summary>\n\nHidden *text* with `code`.\n\n</details>\n'
)

_RUSTDOC_LINE_NUMBER = re.compile(r"<a href=#\d+ id=\d+ data-nosnippet>\d+</a>")
_TAG = re.compile(r"<[^>]*>")


def _rustdoc_source(page):
    start = page.find('<pre class="rust"><code>')
    end = page.find("</code></pre>", start)
    if start < 0 or end < 0:
        return None
    body = page[start + len('<pre class="rust"><code>'):end]
    return html.unescape(_TAG.sub("", _RUSTDOC_LINE_NUMBER.sub("", body)))


def _read(path):
    try:
        if path.endswith(".gz"):
            with gzip.open(path, "rb") as f:
                raw = f.read()
        else:
            with open(path, "rb") as f:
                raw = f.read()
        text = raw.decode("utf-8")
    except (OSError, UnicodeDecodeError, EOFError):
        return None
    if "\0" in text:
        return None
    if path.endswith(".rs.html"):
        return _rustdoc_source(text)
    return text


def _paths(patterns):
    seen = set()
    for pattern in patterns:
        for path in sorted(glob.glob(pattern, recursive=True)):
            real = os.path.realpath(path)
            if real in seen or not os.path.isfile(real):
                continue
            seen.add(real)
            yield path


def files(language, limit):
    """(name, code) pairs of real code for `language`, in a stable order, up to `limit` bytes."""
    out = []
    total = 0
    contents = set()
    if language == "markdown":
        out.append(("inline-html", MARKDOWN_HTML))
        total += len(MARKDOWN_HTML)
    for path in _paths(SOURCES.get(language, [])):
        if total >= limit:
            break
        code = _read(path)
        if not code or code in contents:
            continue
        contents.add(code)
        if len(code) > limit - total:
            code = code[: limit - total]
            cut = code.rfind("\n")
            if cut > 0:
                code = code[: cut + 1]
        out.append((path, code))
        total += len(code.encode("utf-8"))
    if language in WRITTEN:
        out.append((language + "-written", WRITTEN[language]))
    return out


def corpus(limit=1 << 20):
    """Language -> list of (name, code) for every language with code."""
    languages = sorted(set(SOURCES) | set(WRITTEN))
    return {lang: fs for lang in languages if (fs := files(lang, limit))}
