"""Templates end to end: a `template` string with the json writer (whose default is to have no
template), variables, metadata, loops, conditionals, partials from template_dir, pipes, every
parse error, and the line-feed rules of standalone output."""

import difflib
import json
import os

import pytest

from zurezor import convert
import growth

EMPTY = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[]}'
PARA = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"x"}]}]}'


def meta_doc(meta):
    return '{"roruzu-api-version":[1,23,1,2],"meta":%s,"blocks":[]}' % json.dumps(meta)


def rendered(text):
    """What the json writer makes of metadata text: a document holding one Plain."""
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {},
                       "blocks": [{"t": "Plain", "c": [{"t": "Str", "c": text}]}]}, separators=(",", ":"))


def same(got, want):
    assert got == want, "\n".join(difflib.unified_diff(want.splitlines(), got.splitlines(), "expected", "got",
                                                       lineterm="")) + "\n--- got: " + repr(got)


def run(template, doc=EMPTY, **opts):
    return convert("json", "json", doc, template=template, **opts)


V = "variables"

CASES = [
    ("literal", "plain text", {}, "plain text"),
    ("dollar", "Price: $$5", {}, "Price: $5"),
    ("variable", "[$who$]", {V: [("who", "me")]}, "[me]"),
    ("missing variable", "[$who$]", {}, "[]"),
    ("repeated variable is a list", "$for(x)$$it$$sep$,$endfor$", {V: [("x", "a"), ("x", "b"), ("x", "c")]},
     "a,b,c"),
    ("if true", "$if(a)$yes$else$no$endif$", {V: [("a", "1")]}, "yes"),
    ("if empty", "$if(a)$yes$else$no$endif$", {V: [("a", "")]}, "no"),
    ("elseif", "$if(a)$A$elseif(b)$B$else$C$endif$", {V: [("b", "1")]}, "B"),
    ("standalone lines", "$if(a)$\nA\n$endif$\nend\n", {V: [("a", "1")]}, "A\nend\n"),
    ("for lines", "$for(x)$\n- $x$\n$endfor$\n", {V: [("x", "a"), ("x", "b")]}, "- a\n- b\n"),
    ("comment", "a\n$-- gone\nb", {}, "a\nb"),
    ("uppercase", "$x/uppercase$", {V: [("x", "stra\u00dfe")]}, "STRASSE"),
    ("lowercase", "$x/lowercase$", {V: [("x", "\u03a3A")]}, "\u03c3a"),
    ("length", "$x/length$", {V: [("x", "h\u00e9llo")]}, "5"),
    ("list pipes", "$x/first$$x/last$$x/rest/length$$x/allbutlast$$x/reverse$",
     {V: [("x", "a"), ("x", "b"), ("x", "c")]}, "ac2abcba"),
    ("pairs", "$for(x/pairs)$$it.key$:$it.value$ $endfor$", {V: [("x", "a"), ("x", "b")]}, "1:a 2:b "),
    ("alpha roman", "$x/alpha$ $y/roman$ $z/roman$", {V: [("x", "27"), ("y", "1994"), ("z", "4000")]},
     "a mcmxciv 4000"),
    ("chomp", "[$x/chomp$]", {V: [("x", "a\r\n\n")]}, "[a]"),
    ("blocks", "$x/left 5 [ ]$$x/right 5$|$x/center 7 | |$", {V: [("x", "abc")]}, "[abc  ]  abc||  abc  |"),
    ("nowrap", "$x/nowrap$", {V: [("x", "a b")]}, "a b"),
    ("indentation", "  $x$", {V: [("x", "a\nb\n\nc")]}, "  a\n  b\n\n  c"),
    ("body slot variable", "<$body$>", {V: [("body", "B")]}, "<B>"),
    ("trailing line feeds become one", "x\n\n\n", {}, "x\n"),
    ("no final line feed added", "x", {}, "x"),
    ("spaces before the final line feed stay", "x \r\n\n", {}, "x \r\n"),
    ("toc without headings", "[$toc$|$toc-depth$]", {"toc": True}, "[|3]"),
    ("toc depth", "$toc-depth$", {"toc": True, "toc_depth": 2}, "2"),
    ("math", "$mathjax$ $mathjaxurl$", {"math_method": "mathjax", "math_url": "u"}, "true u"),
    ("katex without url", "$katex$[$katexurl$]", {"math_method": "katex"},
     "true[https://cdn.jsdelivr.net/npm/katex@0.16/dist/]"),
    ("colorlinks", "$colorlinks$", {V: [("linkcolor", "red")]}, "true"),
    ("no colorlinks for empty colour", "[$colorlinks$]", {V: [("linkcolor", "")]}, "[]"),
    ("no style variables for json", "[$pagetitle$$title-meta$$author-meta$$date-meta$]",
     {"metadata": [("title", "T")]}, "[]"),
    ("meta-json of nothing", "$meta-json$", {}, "{}"),
]


@pytest.mark.parametrize("name,template,opts,expected", CASES, ids=[c[0] for c in CASES])
def test_template(name, template, opts, expected):
    same(run(template, **opts), expected)


def test_body_is_the_writers_output():
    body = convert("json", "json", PARA)
    same(run("<$body$>\n", PARA), "<" + body + ">\n")


def test_not_standalone_returns_body_exactly():
    assert convert("json", "json", PARA) == PARA
    # json has no default template: standalone alone changes nothing, not even line feeds.
    assert convert("json", "json", PARA, standalone=True) == PARA


def test_metadata_variables_and_meta_json():
    doc = meta_doc({"title": {"t": "MetaInlines", "c": [{"t": "Str", "c": "Doc"}]},
                    "flag": {"t": "MetaBool", "c": False},
                    "tags": {"t": "MetaList", "c": [{"t": "MetaString", "c": "a"}, {"t": "MetaString", "c": "b"}]},
                    "info": {"t": "MetaMap", "c": {"k": {"t": "MetaString", "c": "v\""}}}})
    out = run("$title$|$flag$|$if(flag)$T$else$F$endif$|$for(tags)$$it$$endfor$|$info.k$|$meta-json$", doc)
    mj = json.dumps({"flag": False, "info": {"k": rendered('v"')}, "tags": [rendered("a"), rendered("b")],
                     "title": rendered("Doc")}, separators=(",", ":"), ensure_ascii=False)
    same(out, "|".join([rendered("Doc"), "false", "F", rendered("a") + rendered("b"), rendered('v"'), mj]))


def test_option_metadata_replaces_document_entry():
    doc = meta_doc({"title": {"t": "MetaString", "c": "old"}, "other": {"t": "MetaString", "c": "kept"}})
    same(run("$title$|$other$", doc, metadata=[("title", "new")]), rendered("new") + "|" + rendered("kept"))


def test_variables_win_over_metadata_and_body():
    doc = meta_doc({"title": {"t": "MetaString", "c": "meta"}})
    same(run("$title$|$body$", doc, variables=[("title", "var"), ("body", "b")]), "var|b")


PARSE_ERRORS = [
    ("a $ b", "unterminated directive (missing closing `$`)"),
    ("$x:item$", "malformed partial (expected `name()`)"),
    ("$item() x$", "malformed partial separator (expected `[\u2026]`)"),
    ("$x/Upper$", "unknown pipe: Upper"),
    ("$x/left ten$", "block pipe requires a width"),
    ("$if(a)$x", "unterminated `if` (missing `endif`)"),
    ("$if(a)$x$else$y$else$z$endif$", "expected `endif`"),
    ("$for(a)$x", "unterminated `for` (missing `endfor`)"),
    ("$for(a)$x$sep$y$sep$z$endfor$", "expected `endfor`"),
    ("$endif$", "unexpected control directive"),
    ("$nope()$", "partial `nope` could not be found"),
]


@pytest.mark.parametrize("template,message", PARSE_ERRORS, ids=[e[1] for e in PARSE_ERRORS])
def test_template_errors(template, message):
    with pytest.raises(RuntimeError) as e:
        run(template)
    assert str(e.value) == "template error: " + message


def test_partials_from_template_dir(tmp_path):
    (tmp_path / "head.json").write_text("H:$x$\n", encoding="utf-8")
    (tmp_path / "item.json").write_text("<$it$>", encoding="utf-8")
    (tmp_path / "side.tex").write_text("S", encoding="utf-8")
    (tmp_path / ".hidden.json").write_text("D", encoding="utf-8")
    (tmp_path / "bad.json").write_bytes(b"\xff")
    d = str(tmp_path)
    opts = {"template_dir": d, "variables": [("x", "1"), ("x", "2")]}
    same(run("$head()$\n$x:item()[, ]$|$side.tex()$|$.hidden()$", **opts), "H:12\n<1>, <2>|S|D")
    for name in ("bad", "side", "missing"):
        with pytest.raises(RuntimeError, match="template error: partial `%s` could not be found" % name):
            run("$%s()$" % name, **opts)
    with pytest.raises(RuntimeError, match="partial `head` could not be found"):
        run("$head()$")  # no template directory


def partial_tree(tmp_path):
    """base/outside_secret.txt, base/x/templates/{in.html5, sub/deep.html5, links}: the
    template directory is base/x/templates."""
    base = tmp_path / "base"
    d = base / "x" / "templates"
    (d / "sub").mkdir(parents=True)
    (base / "outside_secret.txt").write_text("SECRET", encoding="utf-8")
    (base / "x" / "near.html5").write_text("NEAR", encoding="utf-8")
    (d / "in.html5").write_text("IN", encoding="utf-8")
    (d / "sub" / "deep.html5").write_text("DEEP", encoding="utf-8")
    os.symlink(base / "outside_secret.txt", d / "out_link.txt")
    os.symlink(base / "x", d / "out_dir")
    os.symlink(d / "in.html5", d / "in_link.html5")
    return d


# Partials are named inside the template directory; every way out of it reads as missing.
PARTIAL_NAMES = [
    ("in", "IN"),
    ("sub/deep", "DEEP"),
    ("sub/../in", "IN"),
    ("./sub/./deep", "DEEP"),
    ("in_link", "IN"),                      # a link that stays inside
    ("../../outside_secret.txt", None),
    ("../near", None),
    ("sub/../../near", None),
    ("../templates/in", None),              # ".." above the directory, even on the way back
    ("/etc/host.conf", None),
    ("/etc/passwd", None),
    ("out_link.txt", None),                 # a link to a file outside
    ("out_dir/near", None),                 # a link to a directory outside
]


@pytest.mark.parametrize("name,expected", PARTIAL_NAMES, ids=[n for n, _ in PARTIAL_NAMES])
def test_partials_stay_inside_template_dir(tmp_path, name, expected):
    d = str(partial_tree(tmp_path))
    run = lambda: convert("markdown", "html5", "x", template="[$%s()$]" % name, template_dir=d)
    if expected is not None:
        assert run() == "[%s]" % expected
        return
    with pytest.raises(RuntimeError) as e:
        run()
    assert str(e.value) == "template error: partial `%s` could not be found" % name


def test_absolute_partial_inside_template_dir_is_refused(tmp_path):
    # Named by its absolute path, even a partial inside the directory is not taken.
    d = partial_tree(tmp_path)
    name = str(d / "in.html5")
    with pytest.raises(RuntimeError) as e:
        convert("markdown", "html5", "x", template="$%s()$" % name, template_dir=str(d))
    assert str(e.value) == "template error: partial `%s` could not be found" % name


def test_partial_not_taken_is_not_loaded():
    same(run("$if(a)$$nope()$$endif$ok"), "ok")


def test_self_including_partial_stops(tmp_path):
    (tmp_path / "me.json").write_text("x$me()$", encoding="utf-8")
    same(run("$me()$", template_dir=str(tmp_path)), "x" * 64)


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs FIFOs")
def test_fifo_partial_is_not_read(tmp_path):
    os.mkfifo(tmp_path / "pipe.json")
    code = ("from zurezor import convert\n"
            "try:\n convert('json','json','%s',template='$pipe()$',template_dir=%r)\n"
            "except RuntimeError as e: print(e)\n") % (EMPTY, str(tmp_path))
    assert growth.run_child(code) == "template error: partial `pipe` could not be found"


def test_deep_nesting_fails_cleanly():
    out = growth.scaled(lambda n: "$if(a)$" * n, growth.outcome(run), 25000)
    assert "nested more than 128 levels" in str(out)
    ok = "$if(a)$" * 128 + "x" + "$endif$" * 128
    same(run(ok, variables=[("a", "1")]), "x")


def test_deep_metadata_in_meta_json():
    def make(depth):
        text = '{"t":"MetaList","c":[' * depth + '{"t":"MetaBool","c":true}' + "]}" * depth
        return '{"roruzu-api-version":[1,23,1,2],"meta":{"m":%s},"blocks":[]}' % text

    depth = 20000
    out = growth.scaled(make, lambda doc: run("$meta-json$|$if(m)$t$endif$", doc), depth // 4)
    assert out == '{"m":' + "[" * depth + "true" + "]" * depth + "}|t"


def test_html_metadata_rendering():
    doc = meta_doc({"title": {"t": "MetaInlines", "c": [{"t": "Str", "c": "A"}, {"t": "Space"},
                                                        {"t": "Str", "c": "&"}, {"t": "Space"},
                                                        {"t": "Str", "c": "B"}]}})
    out = convert("json", "html5", doc, template="$title$|$pagetitle$|$meta-json$")
    same(out, 'A &amp; B|A &amp; B|{"title":"A &amp; B"}')


def test_html_toc_and_numbering():
    h = lambda n, t, i: {"t": "Header", "c": [n, [i, [], []], [{"t": "Str", "c": t}]]}
    doc = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":%s}' % json.dumps([h(1, "One", "one"), h(2, "Two", "two")])
    out = convert("json", "html5", doc, template="$toc$", toc=True, number_sections=True)
    assert 'href="#one" id="toc-one"' in out and 'class="toc-section-number">1.1</span> Two' in out


def test_native_writer_ignores_template():
    want = convert("json", "native", EMPTY, standalone=True)
    assert convert("json", "native", EMPTY, template="X$body$") == want
    assert convert("json", "native", EMPTY) == "[]"


def test_html_toc_without_numbering_and_toc_in_body():
    h = lambda n, t, i: {"t": "Header", "c": [n, [i, [], []], [{"t": "Str", "c": t}]]}
    doc = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":%s}' % json.dumps(
        [h(1, "One", "one"), h(4, "Deep", "deep")])
    out = convert("json", "html5", doc, template="$toc$\n---\n$body$", toc=True)
    toc, body = out.split("---")
    assert 'href="#one"' in toc and "Deep" not in toc and "section-number" not in out
    out = convert("json", "html5", doc, template="$toc$", toc=True, toc_depth=4)
    assert 'href="#deep"' in out


def test_toc_of_deeply_nested_divisions():
    def make(n):
        h = '{"t":"Header","c":[1,["x",[],[]],[{"t":"Str","c":"T"}]]}'
        blocks = '{"t":"Div","c":[["",[],[]],[' * n + h + "]]}" * n
        return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % blocks

    out = growth.scaled(make, lambda doc: convert("json", "html5", doc, template="$toc$", toc=True,
                                                  number_sections=True), 12500)
    assert 'href="#x" id="toc-x"><span class="toc-section-number">1</span>' in out


def test_partial_name_with_nul_is_not_found(tmp_path):
    (tmp_path / "a.json").write_text("A", encoding="utf-8")
    with pytest.raises(RuntimeError, match="^template error: partial `a.json"):
        run("$a.json\x00x()$", template_dir=str(tmp_path))


def test_html_plain_title_author_date_variables():
    s = lambda t: {"t": "MetaInlines", "c": [{"t": "Emph", "c": [{"t": "Str", "c": t}]}]}
    doc = meta_doc({"title": s("T"), "date": {"t": "MetaString", "c": "D"},
                    "author": {"t": "MetaList", "c": [s("A"), {"t": "MetaBool", "c": True}, s("C")]}})
    out = convert("json", "html5", doc,
                  template="$title$|$pagetitle$|$date-meta$|$for(author-meta)$[$author-meta$]$endfor$")
    same(out, "<em>T</em>|T|D|[A][C]")
    out = convert("json", "html5", EMPTY, template="[$pagetitle$|$date-meta$|$author-meta$]")
    same(out, "[||]")


# Templates that ask a small document for output without end: the render stops at its budget
# (the document's output limit, plus the body, plus 16 times the template's length) with the
# budget error, without holding the output, and in the same time however much further the
# template would run. Each runs in a child process so that a regression shows as a failed case,
# not as a test run that hangs or runs out of memory.
TOO_LARGE = "rendering this document would produce output far larger than the document itself"
BUDGET_CHILD = r"""
import json, sys
import growth
from zurezor import convert
import growth
sizes = json.loads(sys.stdin.read())  # the case at its two sizes: {"1": [...], "4": [...]}


def render(case):
    template, doc, template_dir = case
    args = dict(template=template)
    if template_dir:
        args["template_dir"] = template_dir
    try:
        return str(len(convert("json", "json", doc, **args)))
    except RuntimeError as e:
        return str(e)


growth.reset_peak()
before = growth.peak_mib()
print(growth.scaled(lambda k: sizes[str(k)], render, 1))
print(growth.peak_mib() - before)
"""


def lists_doc(names, n):
    return meta_doc({v: {"t": "MetaList", "c": [{"t": "MetaString", "c": "x"}] * n} for v in names})


ONE_STRING = meta_doc({"t": {"t": "MetaString", "c": "x"}})
TEN = ["v%d" % i for i in range(10)]
def strings(n):
    return {"t": "MetaList", "c": [{"t": "MetaString", "c": "x"}] * n}


# (name, (template, document) for a size n, n): the runaway grows with n, the work must not.
BUDGET_CASES = [
    ("ten nested loops over ten-item lists",
     lambda n: ("".join("$for(%s)$" % v for v in TEN) + "ab" + "$endfor$" * 10, lists_doc(TEN, n)), 10),
    ("ten nested loops that write nothing",
     lambda n: ("".join("$for(%s)$" % v for v in TEN) + "$endfor$" * 10, lists_doc(TEN, n)), 10),
    ("padding to a huge width", lambda n: ("$t/right %d$" % n, ONE_STRING), 20000000),
    ("left padding to a huge width with borders", lambda n: ("$t/left %d [ ]$" % n, ONE_STRING), 1000000000),
    ("centring in a loop", lambda n: ("$for(v0)$$v0/center %d$$endfor$" % n, lists_doc(["v0"], 10)), 5000000),
    ("separators of nested loops", lambda n: ("$for(v0)$$for(v1)$$for(v2)$$for(v3)$$for(v4)$$for(v5)$$sep$,$endfor$"
                                              "$endfor$$endfor$$endfor$$endfor$$endfor$", lists_doc(TEN[:6], n)), 10),
    ("copying a long list in nested loops",
     lambda n: ("$for(v1)$$for(v2)$$v0/rest/length$$endfor$$endfor$", lists_doc(TEN[:3], n)), 1000),
    ("testing a long false list in nested loops",
     lambda n: ("$for(v1)$$for(v2)$$if(v0)$$endif$$endfor$$endfor$",
                meta_doc({"v0": {"t": "MetaList", "c": [{"t": "MetaBool", "c": False}] * (5 * n)},
                          "v1": strings(n), "v2": strings(n)})), 1000),
]


def run_budget_child(make, n, template_dir=None):
    """The result at the larger size (the output's length or the error) and the child's peak
    growth in MiB, rendering make(n) and make(4n) in a child that judges their growth."""
    sizes = {str(k): list(make(k * n)) + [template_dir] for k in (1, 4)}
    out, mib = growth.run_child(BUDGET_CHILD, input=json.dumps(sizes), timeout=growth.HANG).splitlines()
    return out, float(mib)


@pytest.mark.parametrize("name,make,n", BUDGET_CASES, ids=[c[0] for c in BUDGET_CASES])
def test_runaway_template_hits_the_budget(name, make, n):
    out, mib = run_budget_child(make, n)
    assert out == TOO_LARGE, name
    assert mib < 64, "%s: peak grew by %.0f MiB" % (name, mib)


def test_partial_that_doubles_itself_hits_the_budget(tmp_path):
    (tmp_path / "p.json").write_text("$p()$$p()$", encoding="utf-8")
    out, mib = run_budget_child(lambda n: ("$p()$" * n, EMPTY), 1, str(tmp_path))
    assert out == TOO_LARGE
    assert mib < 64, "peak grew by %.0f MiB" % mib


def test_empty_values_after_a_long_run_of_spaces_are_quick():
    # A million empty values on a line of spaces: each is written without copying the spaces
    # as an indentation it does not need.
    def make(n):
        return " " * 100000 + "$for(v1)$$for(v2)$$e$$endfor$$endfor$", meta_doc(
            {"e": {"t": "MetaList", "c": []}, "v1": strings(n), "v2": strings(1000)})

    out, mib = run_budget_child(make, 250)
    assert out == "100000"


def test_padding_just_under_and_just_over_the_budget():
    # The document's limit: 1 MiB plus 1 KiB for each of its five weights (the key, the string
    # and their byte lengths); then the body and 16 times the template's length (16 bytes for
    # a six-digit width). The render counts one for the variable node, the value the pipe makes
    # (one for the value and its bytes) and its bytes again as they are written out.
    body = len(convert("json", "json", ONE_STRING))
    limit = (1 << 20) + 5 * 1024 + body + 16 * len("$t/right 123456$")
    width = (limit - 2) // 2
    assert len(str(width)) == 6 and len(str(width + 1)) == 6
    assert len(run("$t/right %d$" % width, ONE_STRING)) == width
    with pytest.raises(RuntimeError, match="^" + TOO_LARGE + "$"):
        run("$t/right %d$" % (width + 1), ONE_STRING)


def test_long_loops_within_the_budget_are_unchanged():
    items = [(v, "x") for v in "abc" for _ in range(60)]
    out = run("$for(a)$$for(b)$$for(c)$$c$$endfor$$endfor$$endfor$", variables=items)
    assert out == "x" * 60 ** 3
