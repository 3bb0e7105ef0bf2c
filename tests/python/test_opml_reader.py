"""The OPML reader through convert('opml', 'json'): head metadata, outlines as headings, text read
as HTML with smart punctuation, notes read as Markdown, the scanner's malformed cases, and deep
or long hostile outlines under time bounds."""
import json
import shutil
import subprocess

import pytest

import zurezor
import growth

SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LDQ, RDQ, RSQ = "\u201c", "\u201d", "\u2019"


def S(text):
    return {"t": "Str", "c": text}


def H(level, *inlines):
    return {"t": "Header", "c": [level, ["", [], []], list(inlines)]}


def Q(kind, *inlines):
    return {"t": "Quoted", "c": [{"t": kind}, list(inlines)]}


def read(text):
    return json.loads(zurezor.convert("opml", "json", text))


def heading(text_attr):
    doc = read("<opml><body><outline text='%s'/></body></opml>" % text_attr)
    assert len(doc["blocks"]) == 1
    return doc["blocks"][0]["c"][2]


SAMPLE = """<?xml version="1.0" encoding="UTF-8"?>
<!-- an outline -->
<!DOCTYPE opml>
<opml version="2.0">
  <head>
    <title>
      Plans  for 2024 </title>
    <ownerName>Ann Lee</ownerName>
    <dateModified>Mon, 01 Jan 2024</dateModified>
    <expansionState>1</expansionState>
  </head>
  <body>
    <outline text="Top &amp;amp; more" _note="First *para*.

Second para.">
      <outline text="&lt;em&gt;x&lt;/em&gt;">
        <outline text="deep"/>
      </outline>
      <foo><outline text="skipped"/></foo>
    </outline>
    <outline type="LINK" url="http://example.com/" text="Site"/>
    <outline type="links" url="http://example.com/" text="Not a link"/>
    <outline>ignored text</outline>
  </body>
</opml>
"""


def test_sample_document():
    doc = read(SAMPLE)
    assert doc["meta"] == {
        "title": {"t": "MetaInlines", "c": [SB, S("Plans"), SP, S("for"), SP, S("2024"), SP]},
        "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S("Ann"), SP, S("Lee")]}]},
        "date": {"t": "MetaInlines", "c": [S("Mon,"), SP, S("01"), SP, S("Jan"), SP, S("2024")]},
    }
    assert doc["blocks"] == [
        H(1, S("Top"), SP, S("&"), SP, S("more")),
        {"t": "Para", "c": [S("First"), SP, {"t": "Emph", "c": [S("para")]}, S(".")]},
        {"t": "Para", "c": [S("Second"), SP, S("para.")]},
        H(2, {"t": "Emph", "c": [S("x")]}),
        H(3, S("deep")),
        H(1, {"t": "Link", "c": [["", [], []], [S("Site")], ["http://example.com/", ""]]}),
        H(1, S("Not"), SP, S("a"), SP, S("link")),
        H(1),
    ]


def test_sample_is_well_formed():
    if not shutil.which("xmllint"):
        pytest.skip("xmllint not installed")
    r = subprocess.run(["xmllint", "--noout", "-"], input=SAMPLE.encode(), capture_output=True)
    assert r.returncode == 0, r.stderr


EMPTY_META = {"title": {"t": "MetaInlines", "c": []}, "author": {"t": "MetaList", "c": []},
              "date": {"t": "MetaInlines", "c": []}}

DOCUMENTS = [
    ("empty input", "", []),
    ("head and body at the top level", "<head><title>T</title></head><body><outline text='a'/></body>",
     [H(1, S("a"))]),
    ("body two levels down is not found", "<x><y><body><outline text='a'/></body></y></x>", []),
    ("eight levels", "<body>" + "".join("<outline text='l%d'>" % i for i in range(1, 9)) + "</body>",
     [H(i, S("l%d" % i)) for i in range(1, 9)]),
    ("unterminated comment first", "<!-- x <body><outline text='a'/></body>", []),
    ("stray end tag first", "</x><body><outline text='a'/></body>", []),
    ("processing instruction first", "<?xml version='1.0'?><body><outline text='a'/></body>", [H(1, S("a"))]),
    ("mismatched end tag closes the innermost", "<body><outline text='a'></x><outline text='b'/></body>",
     [H(1, S("a")), H(1, S("b"))]),
    ("__text attribute without character data", "<body><outline text='a' __text='t'/></body>", [H(1, S("a"))]),
    ("a lone < in content", "<body>< x><outline text='a'/></body>", [H(1, S("a"))]),
]


@pytest.mark.parametrize("name,text,blocks", DOCUMENTS, ids=[d[0] for d in DOCUMENTS])
def test_documents(name, text, blocks):
    doc = read(text)
    assert doc["blocks"] == blocks
    if "title" not in text:
        assert doc["meta"] == EMPTY_META


def test_attributes():
    doc = read("<head><title a=b c d='1' d=\"2\">x</title></head>")
    assert doc["meta"]["title"] == {"t": "MetaInlines", "c": [S("x")]}
    # a duplicate keeps the last value; single and double quotes alike
    assert read("<body><outline text='a' text=\"b\"/></body>")["blocks"] == [H(1, S("b"))]
    # an unquoted value is read as further names: the text attribute is empty
    assert read("<body><outline text=abc/></body>")["blocks"] == [H(1)]


SMART = [
    ('"a"', [Q("DoubleQuote", S("a"))]),
    ('"a "b" c"', [Q("DoubleQuote", S("a"), SP), S("b" + RDQ), SP, S("c" + RDQ)]),
    ("''", [S(RSQ + RSQ)]),
    ("'a \"b\" c'", [Q("SingleQuote", S("a"), SP, Q("DoubleQuote", S("b")), SP, S("c"))]),
    ('"a \'b c"', [Q("DoubleQuote", S("a"), SP, S(RSQ + "b"), SP, S("c"))]),
    ("it's '90s", [S("it" + RSQ + "s"), SP, S(RSQ + "90s")]),
    ('"<em>a</em>"', [S(RDQ), {"t": "Emph", "c": [S("a")]}, S(RDQ)]),
    ("a--b ... c---", [S("a\u2013b"), SP, S("\u2026"), SP, S("c\u2014")]),
    ("<code>a--b</code>", [{"t": "Code", "c": [["", [], []], "a\u2013b"]}]),
    ('<code>"x" don\'t</code>', [{"t": "Code", "c": [["", [], []], LDQ + "x" + RDQ + " don" + RSQ + "t"]}]),
    ("a<br>\"b\"", [S("a"), {"t": "LineBreak"}, Q("DoubleQuote", S("b"))]),
]


@pytest.mark.parametrize("text,inlines", SMART, ids=[s[0] for s in SMART])
def test_smart_punctuation(text, inlines):
    escaped = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("'", "&apos;")
    assert heading(escaped) == inlines


def test_entities_decoded_twice_in_text_once_in_title():
    assert heading("&amp;amp;") == [S("&")]
    assert read("<head><title>&amp;amp;</title></head>")["meta"]["title"]["c"] == [S("&amp;")]


def test_bad_note_metadata_fails_the_read():
    with pytest.raises(Exception, match="could not parse YAML metadata block"):
        read("<body><outline text='a' _note='---\n: [\n---\n'/></body>")


# (name, input of size n, n): read at n and 4n, each must take about linear time.
HOSTILE = [
    ("deep outlines", lambda n: "<body>" + "<outline text='x'>" * n + "</body>", 25000),
    ("deep other elements", lambda n: "<body>" + "<a>" * n + "</body>", 25000),
    ("many attributes", lambda n: "<body><outline " + " ".join("a%d='v'" % i for i in range(n)) + "/></body>", 25000),
    ("unterminated quotes", lambda n: "<body><outline text='" + "x" * n, 62500),
    ("many quotes", lambda n: "<body><outline text='" + "&quot;a &apos;" * n + "'/></body>", 12500),
    ("many lone <", lambda n: "<body>" + "< " * n + "</body>", 50000),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile_inputs(name, make, n):
    growth.scales(make, lambda text: zurezor.convert("opml", "json", text), n)


# ---- exported feed lists: every outline lxml's recovering parser finds is kept ----------------

# An export in the shape feed readers write: categories, feeds with raw HTML pasted into their
# descriptions (unescaped quotes and all), entities, a comment, and single-quoted values.
FEED_LIST = """<?xml version="1.0" encoding="UTF-8"?>
<!-- exported by a feed reader -->
<opml version="2.0">
  <head><title>Subscriptions of Kim</title><dateModified>Mon, 01 Jan 2024</dateModified></head>
  <body>
    <outline text="Technology" title="Technology">
      <outline type="rss" text="Planet Debian" xmlUrl="https://planet.debian.org/rss20.xml"/>
      <outline type="rss" text="LWN.net" description="A <b>weekly</b> news site by <a href="https://lwn.net/">LWN</a>." xmlUrl="https://lwn.net/headlines/rss"/>
      <outline type="rss" text="Kernel &amp; Friends" description='Posts by <i class="x">maintainers</i>' xmlUrl="https://example.org/k"/>
      <outline type="rss" text="Compilers Weekly" description="by <a href="https://c.example/">C</a> and <a href='https://d.example/'>D</a>." xmlUrl="https://c.example/feed"/>
    </outline>
    <outline text="Science">
      <outline type="rss" text="Arxiv Numerics" xmlUrl="https://export.arxiv.org/rss/math.NA"/>
      <outline type="rss" text="Orchard Notes" description="Apples &lt;3 pears" xmlUrl="https://example.org/o"/>
    </outline>
    <outline type="link" text="Bookmarks page" url="https://example.org/bookmarks"/>
  </body>
</opml>
"""


def lxml_outline_words(text):
    etree = pytest.importorskip("lxml.etree", reason="lxml not installed")
    root = etree.fromstring(text.encode(), etree.XMLParser(recover=True))
    words = []
    for outline in root.iter("outline"):
        words += (outline.get("text") or "").split()
    return words


@pytest.mark.parametrize("text", [FEED_LIST, FEED_LIST.replace("\n", "")], ids=["lines", "one line"])
def test_feed_list_keeps_every_outline(text):
    ours = zurezor.convert("opml", "plain", text).split()
    assert [w for w in lxml_outline_words(text) if w not in ours] == []
    # lxml itself loses the outlines after the first broken description; none is lost here, and
    # the nesting stays.
    assert ours[-2:] == ["Bookmarks", "page"] and "Orchard" in ours
    assert [h["c"][0] for h in read(text)["blocks"] if h["t"] == "Header"] == [1, 2, 2, 2, 2, 1, 2, 2, 1]


def test_values_with_markup_stay_linear():
    from growth import scales

    def make(n):
        # Broken values whose second reading finds no end: each must not rescan the rest.
        return "<opml><body>" + "<outline text='a' d=\"x <a href=\"u 'q " * n + "</body></opml>"

    scales(make, lambda t: zurezor.convert("opml", "json", t), 20000)
