"""The reveal.js writer through zurezor.convert: slide decks from the JSON tree and from
Markdown, vertical stacks, deck-wide footnotes and the standalone template."""
import difflib
import json

import pytest

import zurezor
import growth
from trees import attr, para_of, words


def doc(*blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {},
                       "blocks": list(blocks)})


def header(level, text, ident=""):
    return {"t": "Header", "c": [level, attr(ident), words(text)]}


def note(text):
    return {"t": "Note", "c": [para_of(text)]}


HR = {"t": "HorizontalRule"}


def check(actual, expected):
    if actual != expected:
        diff = "\n".join(difflib.unified_diff(expected.splitlines(), actual.splitlines(),
                                              "expected", "actual", lineterm=""))
        pytest.fail("output differs:\n" + diff)


EMPTY6 = '<section class="slide level6">\n\n</section>'

CASES = [
    ("empty document", doc(), EMPTY6),
    ("only rules", doc(HR, HR), EMPTY6),
    ("two paragraphs, no headings", doc(para_of("a"), para_of("b")),
     '<section class="slide level6">\n\n<p>a</p>\n<p>b</p>\n</section>'),
    ("rules split untitled slides", doc(para_of("a"), HR, HR, para_of("b")),
     '<section class="slide level6">\n\n<p>a</p>\n</section>\n'
     '<section class="slide level6">\n\n<p>b</p>\n</section>'),
    ("vertical stacks",
     doc(header(1, "A", "a"), header(2, "S", "s"), para_of("x"), header(2, "T"), para_of("y"),
         header(1, "B"), header(2, "U"), para_of("z")),
     '<section>\n'
     '<section id="a" class="title-slide slide level1">\n<h1>A</h1>\n\n</section>\n'
     '<section id="s" class="slide level2">\n<h2>S</h2>\n<p>x</p>\n</section>\n'
     '<section class="slide level2">\n<h2>T</h2>\n<p>y</p>\n</section></section>\n'
     '<section>\n'
     '<section class="title-slide slide level1">\n<h1>B</h1>\n\n</section>\n'
     '<section class="slide level2">\n<h2>U</h2>\n<p>z</p>\n</section></section>'),
    ("heading followed by heading has no body", doc(header(2, "a"), header(2, "b"), para_of("p")),
     '<section class="slide level2">\n<h2>a</h2>\n</section>\n'
     '<section class="slide level2">\n<h2>b</h2>\n<p>p</p>\n</section>'),
    ("deeper heading stays in the slide", doc(header(2, "t"), para_of("p"), header(3, "c"), para_of("q")),
     '<section class="slide level2">\n<h2>t</h2>\n<p>p</p>\n<h3>c</h3>\n<p>q</p>\n</section>'),
    ("heading classes and attributes",
     doc({"t": "Header", "c": [2, attr("i", ["k"], [("style", "color: red")]), words("T")]}, para_of("p")),
     '<section id="i" class="slide level2 k" style="color: red">\n<h2 class="k" style="color: red">T</h2>\n'
     '<p>p</p>\n</section>'),
]


@pytest.mark.parametrize("name,source,expected", CASES, ids=[c[0] for c in CASES])
def test_deck(name, source, expected):
    check(zurezor.convert("json", "revealjs", source), expected)


def test_notes_are_numbered_across_the_deck_and_collected_at_the_end():
    out = zurezor.convert("json", "revealjs",
                          doc(para_of("x", note("one")), HR, para_of("y"), HR, para_of("z", note("two"))))
    first, second = out.find('href="#/fn1"'), out.find('href="#/fn2"')
    section = out.find('<section id="footnotes"')
    assert -1 < first < second < section, out
    assert out.count('<section id="footnotes"') == 1
    assert '<li id="fn1">' in out and '<li id="fn2">' in out
    assert out.index("two") > section


@pytest.mark.parametrize("options,expected", [
    ({"columns": 20}, '<section class="slide level6">\n\n<p>one two three\nfour five six</p>\n</section>'),
    ({"wrap": "none", "columns": 20},
     '<section class="slide level6">\n\n<p>one two three four five six</p>\n</section>'),
    ({"wrap": "preserve", "columns": 20},
     '<section class="slide level6">\n\n<p>one two\nthree four five six</p>\n</section>'),
], ids=["columns", "none", "preserve"])
def test_wrap_modes(options, expected):
    source = doc({"t": "Para", "c": words("one two") + [{"t": "SoftBreak"}]
                  + words("three four five six")})
    check(zurezor.convert("json", "revealjs", source, **options), expected)


def test_code_blocks_are_counted_across_the_deck():
    code = lambda text: {"t": "CodeBlock", "c": [attr("", ["rust"]), text]}
    out = zurezor.convert("json", "revealjs", doc(code("fn a() {}"), HR, code("fn b() {}")),
                          highlight_style="pygments", wrap="none")
    assert out.count('<section class="slide level6">') == 2
    assert '<div class="sourceCode" id="cb1">' in out
    assert '<div class="sourceCode" id="cb2">' in out
    assert out.index("cb1") < out.index("cb2") < out.index("b()")
    assert '<span class="kw">fn</span>' in out


def test_images_use_data_src():
    img = {"t": "Image", "c": [attr(), words("alt"), ["pic.png", ""]]}
    out = zurezor.convert("json", "revealjs", doc(para_of(img)))
    assert 'data-src="pic.png"' in out, out


def test_standalone_uses_the_reveal_template():
    meta = {"title": {"t": "MetaInlines", "c": words("My Deck")}}
    source = doc(header(1, "A"), para_of("x"), meta=meta)
    out = zurezor.convert("json", "revealjs", source, standalone=True)
    assert out.startswith("<!DOCTYPE html>\n<html>"), out[:200]
    assert '<meta name="generator" content="brenk" />' in out
    assert "/reveal.js@^5/dist/reveal.css" in out
    assert "/reveal.js@^5/dist/theme/black.css" in out
    assert '<section id="title-slide">\n<h1 class="title">My Deck</h1>' in out
    assert "<title>My Deck</title>" in out
    assert '<h1>A</h1>' in out
    assert "Reveal.initialize();" in out


def test_standalone_theme_and_institute():
    meta = {"title": {"t": "MetaInlines", "c": words("Deck")},
            "author": {"t": "MetaInlines", "c": words("Me")}}
    source = doc(para_of("x"), meta=meta)
    out = zurezor.convert("json", "revealjs", source, standalone=True,
                          variables=[("theme", "white"), ("institute", "Uni")])
    assert "/reveal.js@^5/dist/theme/white.css" in out
    assert ('<section id="title-slide">\n<h1 class="title">Deck</h1>\n<p class="author">Me</p>\n'
            '<p class="institute">Uni</p>\n</section>\n<section class="slide level6">') in out


def test_long_deck_is_quick():
    def make(n):
        blocks = []
        for i in range(n):
            blocks += [header(1, "S%d" % i), header(2, "T%d" % i), para_of("x " * 20)]
        return doc(*blocks)

    out = growth.scaled(make, lambda text: zurezor.convert("json", "revealjs", text), 500)
    assert out.count("<section>") == 2000


def test_deeply_nested_slide_body():
    def make(depth):
        text = ('{"t":"BlockQuote","c":[' * depth + '{"t":"Para","c":[{"t":"Str","c":"deep"}]}'
                + ']}' * depth)
        return ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":['
                '{"t":"Header","c":[1,["",[],[]],[]]},' + text + ']}')

    out = growth.scaled(make, lambda source: zurezor.convert("json", "revealjs", source), 12500)
    assert out.startswith('<section class="slide level1">\n<h1></h1>\n<blockquote>')
    assert out.count("<blockquote>") == 50000 and "deep" in out


MARKDOWN = """# Part one

## First slide

Text with a note.[^1]

## Second slide

- a
- b

# Part two

## Third slide

Another note.[^2]

[^1]: The first note.
[^2]: The second note.
"""


MARKDOWN_DECK = (
    '<section>\n'
    '<section id="part-one" class="title-slide slide level1">\n'
    '<h1>Part one</h1>\n'
    '\n'
    '</section>\n'
    '<section id="first-slide" class="slide level2">\n'
    '<h2>First slide</h2>\n'
    '<p>Text with a note.<a href="#/fn1" class="footnote-ref" id="fnref1"\n'
    'role="doc-noteref"><sup>1</sup></a></p>\n'
    '</section>\n'
    '<section id="second-slide" class="slide level2">\n'
    '<h2>Second slide</h2>\n'
    '<ul>\n'
    '<li>a</li>\n'
    '<li>b</li>\n'
    '</ul>\n'
    '</section></section>\n'
    '<section>\n'
    '<section id="part-two" class="title-slide slide level1">\n'
    '<h1>Part two</h1>\n'
    '\n'
    '</section>\n'
    '<section id="third-slide" class="slide level2">\n'
    '<h2>Third slide</h2>\n'
    '<p>Another note.<a href="#/fn2" class="footnote-ref" id="fnref2"\n'
    'role="doc-noteref"><sup>2</sup></a></p>\n'
    '</section></section>\n'
    '<section id="footnotes" class="footnotes footnotes-end-of-document"\n'
    'role="doc-endnotes">\n'
    '<hr />\n'
    '<ol>\n'
    '<li id="fn1"><p>The first note.<a href="#/fnref1" class="footnote-back"\n'
    'role="doc-backlink">\u21a9\ufe0e</a></p></li>\n'
    '<li id="fn2"><p>The second note.<a href="#/fnref2" class="footnote-back"\n'
    'role="doc-backlink">\u21a9\ufe0e</a></p></li>\n'
    '</ol>\n'
    '</section>'
)


def test_markdown_deck():
    check(zurezor.convert("markdown", "revealjs", MARKDOWN), MARKDOWN_DECK)
