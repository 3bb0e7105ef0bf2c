"""Typst include, import, eval and data files, read from a temporary folder made the working
directory; data values checked against Python's own json, csv and tomllib readers."""
import csv
import decimal
import json
import math
import os
import pathlib
import re

import pytest
import zurezor
import growth

from trees import BUDGET, budget_or, read

DATA = pathlib.Path(__file__).parent / "typst_data"

S = lambda t: {"t": "Str", "c": t}  # noqa: E731
SP = {"t": "Space"}
SB = {"t": "SoftBreak"}


def P(*c):
    return {"t": "Para", "c": list(c)}


def inline_text(inlines):
    out = []
    for i in inlines:
        if i["t"] == "Str":
            out.append(i["c"])
        elif i["t"] in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif isinstance(i.get("c"), list) and i["c"] and isinstance(i["c"][-1], list):
            out.append(inline_text(i["c"][-1]))
    return "".join(out)


def text(blocks):
    """The text of the paragraphs, one line each, white space runs made one blank."""
    lines = []
    for b in blocks:
        if b["t"] in ("Para", "Plain"):
            lines.append(" ".join(inline_text(b["c"]).split()))
    return "\n".join(lines)


@pytest.fixture
def folder(tmp_path, monkeypatch):
    """A working directory with files: folder({"a.typ": "text", ...})."""
    root = tmp_path / "root"
    root.mkdir()
    monkeypatch.chdir(root)

    def write(files):
        for name, content in files.items():
            p = root / name
            p.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, bytes):
                p.write_bytes(content)
            else:
                p.write_bytes(content.encode("utf-8"))
        return root

    return write


# ---- include, import and eval ----

UTIL = "#let f(x) = x + 1\n#let x = 5\nUtil text\n"

FILE_CASES = [
    # (name, files, document, expected text)
    ("include-nested-relative",
     {"ch/one.typ": "One\n\n#include \"two.typ\"\n", "ch/two.typ": "Two\n", "two.typ": "Root two\n"},
     '#include "ch/one.typ"\n', "One\nTwo"),
    ("include-without-directory",
     {"one.typ": "One\n\n#include \"two.typ\"\n", "two.typ": "Root two\n"},
     '#include "one.typ"\n', "One\nRoot two"),
    ("include-parent-inside-root",
     {"ch/one.typ": '#include "../two.typ"\n', "two.typ": "Up\n"},
     '#include "ch/one.typ"\n', "Up"),
    ("include-absolute-from-root",
     {"ch/one.typ": '#include "/two.typ"\n', "two.typ": "Top\n", "ch/two.typ": "Near\n"},
     '#include "ch/one.typ"\n', "Top"),
    ("include-self", {"a.typ": 'A\n\n#include "a.typ"\n'}, '#include "a.typ"\n', "A"),
    ("include-cycle",
     {"a.typ": 'A\n\n#include "b.typ"\n', "b.typ": 'B\n\n#include "a.typ"\n'},
     '#include "a.typ"\n', "A\nB"),
    ("include-twice", {"x.typ": "X\n"}, '#include "x.typ"\n#include "x.typ"\n', "X\nX"),
    ("include-missing", {}, 'a #include "nope.typ" b\n', "a b"),
    ("include-empty-path", {}, 'a #include "" b\n', "a b"),
    ("include-crlf-and-bom", {"w.typ": "\ufeffWin\r\nline\r\n"}, '#include "w.typ"\n', "Win line"),
    ("include-invalid-utf8", {"bad.typ": b"ok \xff\n"}, 'a #include "bad.typ" b\n', "a b"),
    ("import-module", {"util.typ": UTIL}, '#import "util.typ"\n#util.f(1) #util.x\n', "2 5"),
    ("import-items", {"util.typ": UTIL}, '#import "util.typ": f, x as y\n#f(1) #y #type(x)\n',
     "2 5 string"),
    ("import-wildcard", {"util.typ": UTIL}, '#import "util.typ": *\n#f(1) #x\n', "2 5"),
    ("import-alias", {"util.typ": UTIL}, '#import "util.typ" as u\n#u.f(1) #u.x\n', "2 5"),
    ("import-no-content", {"util.typ": UTIL}, 'Before\n#import "util.typ"\nAfter\n', "Before After"),
    ("import-sees-no-importer-bindings", {"m.typ": "#let z = y\n"},
     '#let y = 3\n#import "m.typ": z\n#repr(z) #y\n', "y 3"),
    ("import-missing", {}, '#import "nope.typ": *\n#type(f)\n', "string"),
    ("import-builtin-wildcard", {}, "#import calc: *\n#sqrt(4)\n", "2.0"),
    ("import-builtin-item", {}, "#import calc: sqrt as s\n#s(4)\n", "2.0"),
    ("eval-sum", {}, '#eval("1 + 2")\n', "3"),
    ("eval-empty", {}, 'a #eval("") b\n', "a b"),
    ("eval-first-expression", {}, '#eval("1 + 2; 3")\n', "3"),
    ("eval-let", {}, '#eval("let x = 1")#x\n', "1"),
]


@pytest.mark.parametrize("name,files,src,want", FILE_CASES, ids=[c[0] for c in FILE_CASES])
def test_files(folder, name, files, src, want):
    folder(files)
    assert text(read("typst", src)) == want


def test_include_end_mark(folder):
    folder({"p.typ": "Inside\n", "q.typ": "Inside"})
    # A file whose text ends with a line feed stands as its own block.
    assert read("typst", 'Text\n#include "p.typ" more\n') == [P(S("Text")), P(S("Inside")), P(S("more"))]
    # Without the line feed it continues the paragraph.
    assert read("typst", 'Text\n#include "q.typ" more\n') == [P(S("Text"), SB, S("Inside"), SP, S("more"))]


# ---- data files ----

DATA_CASES = [
    ("read-keeps-crlf", {"notes.txt": "a\r\nb"}, '#read("notes.txt").len()', "4"),
    ("json", {"d.json": '{"b": 1, "a": [true, null, 2.5]}'}, '#json("d.json")', "(a: (true, none, 2.5), b: 1)"),
    ("json-int-type", {"d.json": '{"b": 1, "a": [true, null, 2.5]}'},
     '#type(json("d.json").b) #type(json("d.json").a.at(2))', "int float"),
    ("json-int64", {"i.json": "[9223372036854775807, 9223372036854775808, -9223372036854775808]"},
     '#for v in json("i.json") [#type(v) ]', "int float int"),
    ("json-repeated-key", {"k.json": '{"k": 1, "k": 2}'}, '#json("k.json")', "(k: 2)"),
    ("json-missing", {}, '#type(json("missing.json"))', "none"),
    ("json-malformed", {"bad.json": '{"a": 1,}'}, '#type(json("bad.json"))', "none"),
    ("json-trailing", {"bad.json": "[1] [2]"}, '#type(json("bad.json"))', "none"),
    ("yaml", {"d.yaml": 'n: 0x10\ns: "0x10"\nx: yes\nv: ~\n'}, '#yaml("d.yaml")',
     '(n: 16, s: "0x10", v: none, x: "yes")'),
    ("yaml-types", {"d.yaml": "n: 0x10\nf: 1.50\n"}, '#type(yaml("d.yaml").n) #yaml("d.yaml").f', "int 1.5"),
    ("toml-underscores", {"t.toml": "a = 1_000"}, '#toml("t.toml")', "(a: 1000)"),
    ("toml-comment", {"t.toml": 'b = "x # y" # comment'}, '#toml("t.toml")', '(b: "x # y")'),
    ("toml-arrays", {"t.toml": 'c = [1, [2, 3], "a,b"]'}, '#toml("t.toml")', '(c: (1, (2, 3), "a,b"))'),
    ("toml-inline-table", {"t.toml": "d = { y = 2, x = 1 }"}, '#toml("t.toml")', "(d: (x: 1, y: 2))"),
    ("toml-date-is-text", {"t.toml": "e = 1979-05-27"}, '#toml("t.toml")', '(e: "1979-05-27")'),
    ("toml-inf", {"t.toml": "f = inf"}, '#type(toml("t.toml").f)', "float"),
    ("toml-literal", {"t.toml": "g = 'C:\\path'"}, '#toml("t.toml")', '(g: "C:\\path")'),
    ("toml-table", {"t.toml": "[server]\nport = 80\n"}, '#toml("t.toml")', "(server: (port: 80))"),
    ("toml-dotted-header", {"t.toml": "[a.b]\nc = 1\n"}, '#toml("t.toml")', "(a: (b: (c: 1)))"),
    ("toml-array-of-tables", {"t.toml": '[[item]]\nname = "x"\n[[item]]\nname = "y"\n'}, '#toml("t.toml")',
     '(item: (name: "y"))'),
    ("toml-not-a-table", {"t.toml": "x = 1\n[x]\ny = 2\n"}, '#toml("t.toml")', "(x: 1)"),
    ("csv", {"t.csv": 'a,"b,c"\n'}, '#csv("t.csv")', '(("a", "b,c"),)'),
    ("xml", {"d.xml": '<r k="v">hi<e/></r>'}, '#xml("d.xml")',
     '((tag: "r", attrs: (k: "v"), children: ("hi", (tag: "e", attrs: (:), children: ()))),)'),
    ("data-relative-to-included-file", {"ch/one.typ": '#read("v.txt")\n', "ch/v.txt": "near", "v.txt": "far"},
     '#include "ch/one.typ"\n', "near"),
    ("data-no-argument", {}, "#type(read())", "none"),
    ("data-invalid-utf8", {"b.txt": b"\xff\xfe"}, '#type(read("b.txt"))', "none"),
]


@pytest.mark.parametrize("name,files,src,want", DATA_CASES, ids=[c[0] for c in DATA_CASES])
def test_data(folder, name, files, src, want):
    folder(files)
    assert text(read("typst", src)) == want


# ---- the oracles: Python's readers on committed fixtures, shown as Typst shows values ----

def show_double(x):
    if math.isnan(x) or math.isinf(x):
        return ""
    if x == 0:
        digits, e = "0", 0
    else:
        d = decimal.Decimal(repr(abs(x)))
        digits = "".join(map(str, d.as_tuple().digits)).rstrip("0") or "0"
        e = d.adjusted()
    n = len(digits)
    if e < -1 or e > 6:
        s = digits[0] + "." + (digits[1:] or "0") + "e" + str(e)
    elif e == -1:
        s = "0." + digits
    elif e + 1 < n:
        s = digits[:e + 1] + "." + digits[e + 1:]
    else:
        s = digits + "0" * (e + 1 - n) + ".0"
    return ("-" if math.copysign(1, x) < 0 else "") + s


def typst_repr(v):
    if v is None:
        return "none"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, int):
        return str(v) if -2**63 <= v < 2**63 else show_double(float(v))
    if isinstance(v, float):
        return show_double(v)
    if isinstance(v, str):
        return '"' + v + '"'
    if isinstance(v, list):
        return "(" + ", ".join(typst_repr(i) for i in v) + ("," if len(v) == 1 else "") + ")"
    if isinstance(v, dict):
        keys = sorted(v, key=lambda k: k.encode("utf-8"))
        key = lambda k: k if re.fullmatch(r"[^\W\d][\w-]*", k) else '"' + k + '"'  # noqa: E731
        return "(" + (", ".join(key(k) + ": " + typst_repr(v[k]) for k in keys) or ":") + ")"
    raise TypeError(type(v))


def oracle(name):
    path = DATA / name
    if name.endswith(".json"):
        return json.loads(path.read_text(encoding="utf-8"))
    if name.endswith(".toml"):
        try:
            import tomllib
        except ImportError:
            pytest.skip("tomllib (Python 3.11) not available")
        return tomllib.loads(path.read_text(encoding="utf-8"))
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


@pytest.mark.parametrize("fn,name", [("json", "oracle.json"), ("toml", "oracle.toml"), ("csv", "oracle.csv")])
def test_oracle(monkeypatch, fn, name):
    monkeypatch.chdir(DATA)
    got = text(read("typst", '#repr(%s("%s"))\n' % (fn, name)))
    assert got == " ".join(typst_repr(oracle(name)).split())


def test_show_double_oracle_itself():
    cases = {1.0: "1.0", 0.05: "5.0e-2", 1e7: "1.0e7", 123456.0: "123456.0", -0.0: "-0.0", 0.5: "0.5",
             3.25: "3.25", 1500.0: "1500.0", 0.0012: "1.2e-3", 1e-7: "1.0e-7", 0.125: "0.125"}
    for x, want in cases.items():
        assert show_double(x) == want, x


# ---- files outside the folder, and hostile files: all read as nothing, without holding them ----


def test_nothing_outside_the_folder(folder, tmp_path):
    root = folder({"in.txt": "inside", "ch/b.txt": "B"})
    (tmp_path / "secret.txt").write_text("SECRET")
    os.symlink(tmp_path / "secret.txt", root / "link.txt")
    os.symlink(tmp_path, root / "linkdir")
    os.symlink(root / "in.txt", root / "inlink.txt")
    for path in [str(tmp_path / "secret.txt"), "/etc/passwd", "../secret.txt", "ch/../../secret.txt",
                 "/../secret.txt", "link.txt", "linkdir/secret.txt", "../root/in.txt"]:
        for fn in ("read", "json", "include"):
            src = ('#include "%s"\n' if fn == "include" else '#type(%s("%%s"))\n' % fn) % path
            got = text(read("typst", src))
            assert "SECRET" not in got and got in ("", "none"), (fn, path, got)
    assert text(read("typst", '#read("inlink.txt") #read("/ch/b.txt") #read("ch/./b.txt")')) == "inside B B"


def test_hostile_files(folder):
    root = folder({})
    os.symlink("/dev/zero", root / "zero")
    os.mkfifo(root / "fifo")
    with open(root / "big.txt", "wb") as f:
        f.truncate(100 * 1024 * 1024)
    for path in ["/dev/zero", "zero", "fifo", "big.txt", "."]:
        assert text(read("typst", '#type(read("%s"))' % path)) == "none", path
        assert text(read("typst", 'a #include "%s" b' % path)) == "a b", path
    # The endless and the huge files are refused without being read: the process barely grows.
    for path in ["/dev/zero", "zero", "big.txt"]:
        for src in ('#type(read("%s"))' % path, 'a #include "%s" b' % path):
            result, mib = growth.peak_growth_mib("typst", "json", src)
            assert result == "ok" and mib < 32, (src, mib)


def test_document_total_is_bounded(folder):
    root = folder({"small.txt": "s"})
    with open(root / "max.txt", "wb") as f:
        f.truncate(16 * 1024 * 1024)
    # The document's total stops the fifth read, however small.
    src = "".join('#type(read("max.txt")) ' for _ in range(4)) + '#type(read("small.txt"))'
    assert text(read("typst", src)) == "string string string string none"


# (name, (file, content, source, shown) for a depth n, n): the deep files are read at n and 4n
# levels and each must take about linear time; the others are read once.
@pytest.mark.parametrize("name,make,n", [
    ("json", lambda n: ("deep%d.json" % n, "[" * n + "]" * n, '#type(json("deep%d.json"))' % n, "none"), 250000),
    ("json-unclosed", lambda n: ("deep%d.json" % n, "[" * n, '#type(json("deep%d.json"))' % n, "none"), 250000),
    ("xml", lambda n: ("deep%d.xml" % n, "<a>" * n + "</a>" * n, '#type(xml("deep%d.xml"))' % n, "array"), 15625),
    ("yaml", lambda n: ("deep%d.yaml" % n, "a: " + "[" * n + "]" * n, '#type(yaml("deep%d.yaml"))' % n, "none"), 250000),
    ("toml", lambda n: ("deep%d.toml" % n, "a = " + "[" * n + "]" * n, '#type(toml("deep%d.toml"))' % n, "none"), 250000),
    ("json-at-limit", lambda n: ("ok.json", "[" * 512 + "]" * 512, '#type(json("ok.json"))', "array"), None),
    ("json-past-limit", lambda n: ("no.json", "[" * 513 + "]" * 513, '#type(json("no.json"))', "none"), None),
    ("long-integer", lambda n: ("n.toml", "n = " + "7" * 22501, '#type(toml("n.toml").n)', "float"), None),
    ("long-integer-fits", lambda n: ("n.toml", "n = " + "7" * 22500, '#type(toml("n.toml").n)', "int"), None),
])
def test_deep_and_long_data(folder, name, make, n):
    # XML nested past its limit flattens into a million elements: more values than the
    # evaluation may produce, which ends with the budget error.
    def source(k):
        fname, content, src, want = make(k)
        folder({fname: content})
        return src

    if n is None:
        _, _, _, want = make(n)
        assert text(read("typst", source(n))) == want
        return
    out = growth.scaled(source, lambda src: zurezor.convert("typst", "json", src), n)
    if name == "xml":
        # Only past some 250,000 elements does the flattened tree spend the budget.
        assert budget_or(zurezor.convert)("typst", "json", source(1000000)) == BUDGET
    _, _, _, want = make(4 * n)
    assert text(json.loads(out)["blocks"]) == want


def test_include_cycles(folder):
    folder({"a.typ": '#include "b.typ"\n' * 3, "b.typ": '#include "a.typ"\n' * 3})
    assert text(read("typst", '#include "a.typ"\n')) == ""

    # Spelled differently at every level, a file reaches the depth limit once per include at
    # every level: the evaluation budget ends the tree (with its error), so more includes per
    # level cost no more.
    def branching(k):
        folder({"s%d.typ" % k: "S\n\n" + '#include "./s%d.typ"\n' % k * k})
        return '#include "s%d.typ"\n' % k

    convert = budget_or(zurezor.convert)
    growth.scales(branching, lambda src: convert("typst", "json", src), 2)
    assert convert("typst", "json", branching(8)) == BUDGET


def test_many_evals(folder):
    folder({})

    def evals(n):
        return '#for i in range(%d) { let y = eval("1") }\n#eval("2")\n' % n

    def long_evals(n):
        return '#let s = "1" + " " * 1000\n#for i in range(%d) { let y = eval(s) }\n' % n

    def convert_typst(src):
        return budget_or(zurezor.convert)("typst", "json", src)

    # Each takes about linear time while below the round limit; at the limit, evaluation goes on
    # after the loop, and long texts evaluated over and over spend the budget.
    growth.scales(evals, convert_typst, 16384)
    growth.scales(long_evals, convert_typst, 16384)
    assert text(read("typst", evals(1048576))) == "2"
    assert convert_typst(long_evals(1048576)) == BUDGET


def test_many_includes(folder):
    folder({"x.typ": "x" * 1000 + "\n"})

    def includes(n):
        return '#for i in range(%d) { include "x.typ" }\n' % n

    growth.scales(includes, lambda src: budget_or(zurezor.convert)("typst", "json", src), 1024)
    assert budget_or(read)("typst", includes(1048576)) == BUDGET

