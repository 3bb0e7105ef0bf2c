"""The native reader and writer end to end: layouts, round trips through json, the reader's
faults, and depth."""

import difflib
import json
import pathlib
import random
import re

import pytest

from zurezor import convert
import growth

CORPUS = (pathlib.Path(__file__).parent.parent / "data" / "corpus.json").read_text(encoding="utf-8")
HELLO = '{"t":"Para","c":[{"t":"Str","c":"Hello"},{"t":"Space"},{"t":"Str","c":"world"}]}'


def doc(blocks, meta="{}"):
    return '{"roruzu-api-version":[1,23,1,2],"meta":%s,"blocks":%s}' % (meta, blocks)


def same(got, want):
    assert got == want, "\n".join(difflib.unified_diff(want.split("\n"), got.split("\n"), "expected", "got", lineterm=""))


WRITES = [
    ("empty body", doc("[]"), {}, "[]"),
    ("empty standalone", doc("[]"), {"standalone": True}, "Roruzu Meta { unMeta = fromList [] } []\n"),
    ("flat paragraph", doc("[" + HELLO + "]"), {}, '[ Para [ Str "Hello" , Space , Str "world" ] ]'),
    ("options change nothing", doc("[" + HELLO + "]"), {"columns": 10, "wrap": "none"},
     '[ Para [ Str "Hello" , Space , Str "world" ] ]'),
    ("standalone breaks Roruzu", doc("[" + HELLO + "]"), {"standalone": True},
     'Roruzu\n  Meta { unMeta = fromList [] }\n  [ Para [ Str "Hello" , Space , Str "world" ] ]\n'),
    ("standalone with metadata",
     doc("[" + HELLO + "]", meta='{"title":{"t":"MetaInlines","c":[{"t":"Str","c":"My"},{"t":"Space"},{"t":"Str","c":"title"}]}}'),
     {"standalone": True},
     'Roruzu\n'
     '  Meta\n'
     '    { unMeta =\n'
     '        fromList\n'
     '          [ ( "title"\n'
     '            , MetaInlines [ Str "My" , Space , Str "title" ]\n'
     '            )\n'
     '          ]\n'
     '    }\n'
     '  [ Para [ Str "Hello" , Space , Str "world" ] ]\n'),
    ("metadata only in the standalone form",
     doc("[]", meta='{"a":{"t":"MetaBool","c":true}}'), {}, "[]"),
    ("broken paragraph",
     doc('[{"t":"Header","c":[1,["intro",[],[]],[{"t":"Str","c":"Introduction"}]]},'
         '{"t":"Para","c":[{"t":"Str","c":"This"},{"t":"Space"},{"t":"Str","c":"paragraph"},'
         '{"t":"Space"},{"t":"Str","c":"is"},{"t":"Space"},{"t":"Str","c":"long."}]}]'), {},
     '[ Header 1 ( "intro" , [] , [] ) [ Str "Introduction" ]\n'
     ', Para\n'
     '    [ Str "This"\n'
     '    , Space\n'
     '    , Str "paragraph"\n'
     '    , Space\n'
     '    , Str "is"\n'
     '    , Space\n'
     '    , Str "long."\n'
     '    ]\n'
     ']'),
    ("arguments share a line",
     doc('[{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"one"}]}],[{"t":"Plain","c":[{"t":"Str","c":"two"}]}]]}]'),
     {}, '[ BulletList\n    [ [ Plain [ Str "one" ] ] , [ Plain [ Str "two" ] ] ]\n]'),
    ("60 columns fit", doc('[{"t":"Para","c":[{"t":"Str","c":"%s"}]}]' % ("x" * 41)), {},
     '[ Para [ Str "%s" ] ]' % ("x" * 41)),
    ("closing bracket moves down", doc('[{"t":"Para","c":[{"t":"Str","c":"%s"}]}]' % ("x" * 43)), {},
     '[ Para [ Str "%s" ]\n]' % ("x" * 43)),
    ("paragraph breaks", doc('[{"t":"Para","c":[{"t":"Str","c":"%s"}]}]' % ("x" * 44)), {},
     '[ Para\n    [ Str "%s" ]\n]' % ("x" * 44)),
    ("literals", doc('[{"t":"Plain","c":[{"t":"Str","c":"caf\u00e9 \u00e91 \\u000eH \\u000eI \u20ac5 \U0001F600\x7f a\\u0000b \\"\\\\\\n\\t"}]}]'), {},
     '[ Plain\n    [ Str\n        "caf\\233 \\233\\&1 \\SO\\&H \\SOI \\8364\\&5 \\128512\\DEL a\\65533b \\"\\\\\\n\\t"\n    ]\n]'),
    ("integers", doc('[{"t":"Header","c":[-1,["",[],[]],[]]},{"t":"OrderedList","c":[[-3,{"t":"Decimal"},{"t":"Period"}],[]]}]'), {},
     '[ Header (-1) ( "" , [] , [] ) []\n, OrderedList ( -3 , Decimal , Period ) []\n]'),
    ("short captions", doc('[{"t":"Figure","c":[["",[],[]],[[],[]],[]]},{"t":"Figure","c":[["",[],[]],[null,[]],[]]}]'), {},
     '[ Figure ( "" , [] , [] ) (Caption (Just []) []) []\n, Figure ( "" , [] , [] ) (Caption Nothing []) []\n]'),
    ("widths", doc('[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":-0.5}],'
                   '[{"t":"AlignLeft"},{"t":"ColWidth","c":0.05}],[{"t":"AlignLeft"},{"t":"ColWidth","c":null}]],'
                   '[["",[],[]],[]],[],[["",[],[]],[]]]}]'), {},
     '[ Table\n    ( "" , [] , [] )\n    (Caption Nothing [])\n    [ ( AlignLeft , ColWidth -0.5 )\n'
     '    , ( AlignLeft , ColWidth 5.0e-2 )\n    , ( AlignLeft , ColWidth NaN )\n    ]\n'
     '    (TableHead ( "" , [] , [] ) [])\n    []\n    (TableFoot ( "" , [] , [] ) [])\n]'),
    # A head with one text argument breaks before the argument, inside parentheses too.
    ("long metadata string and flag",
     doc("[]", meta='{"%s":{"t":"MetaString","c":"%s"},"b":{"t":"MetaBool","c":false}}' % ("k" * 40, "v" * 50)),
     {"standalone": True},
     'Roruzu\n  Meta\n    { unMeta =\n        fromList\n          [ ( "b" , MetaBool False )\n'
     '          , ( "%s"\n            , MetaString\n                "%s"\n            )\n'
     '          ]\n    }\n  []\n' % ("k" * 40, "v" * 50)),
    ("long raw format", doc('[{"t":"Plain","c":[{"t":"RawInline","c":["%s","x"]}]}]' % ("f" * 64)), {},
     '[ Plain\n    [ RawInline\n        (Format\n           "%s")\n        "x"\n    ]\n]' % ("f" * 64)),
    ("text argument at the edge",
     doc('[{"t":"Para","c":[{"t":"Emph","c":[{"t":"Strong","c":[{"t":"Str","c":"%s"}]}]}]}]' % ("y" * 38)), {},
     '[ Para\n    [ Emph\n        [ Strong [ Str "%s" ] ]\n    ]\n]' % ("y" * 38)),
    ("text argument past the edge",
     doc('[{"t":"Para","c":[{"t":"Emph","c":[{"t":"Strong","c":[{"t":"Str","c":"%s"}]}]}]}]' % ("y" * 60)), {},
     '[ Para\n    [ Emph\n        [ Strong\n            [ Str\n                "%s"\n            ]\n        ]\n    ]\n]'
     % ("y" * 60)),
]


@pytest.mark.parametrize("name,text,options,want", WRITES, ids=[w[0] for w in WRITES])
def test_writes(name, text, options, want):
    same(convert("json", "native", text, **options), want)


# Lists of inlines around the line and ribbon widths, at several depths, with words, blanks and
# other inlines side by side: the exact layout.
INLINE_LAYOUTS = [
    ('empty paragraph',
     '[Para []]',
     '[ Para [] ]'),
    ('words at the ribbon',
     '[Para [Str "aaaaaaaaa",Space,Str "bbbbbbbbbbbbbbbbbbbbbbbb",Space,Str "c"]]',
     '[ Para\n'
     '    [ Str "aaaaaaaaa"\n'
     '    , Space\n'
     '    , Str "bbbbbbbbbbbbbbbbbbbbbbbb"\n'
     '    , Space\n'
     '    , Str "c"\n'
     '    ]\n'
     ']'),
    ('one word past the line',
     '[Para [Str "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"]]',
     '[ Para\n'
     '    [ Str\n'
     '        "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"\n'
     '    ]\n'
     ']'),
    ('long word in a list item',
     '[BulletList [[Plain [Str "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",SoftBreak,Str "y"]]]]',
     '[ BulletList\n'
     '    [ [ Plain\n'
     '          [ Str\n'
     '              "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"\n'
     '          , SoftBreak\n'
     '          , Str "y"\n'
     '          ]\n'
     '      ]\n'
     '    ]\n'
     ']'),
    ('words among other inlines',
     '[Para [Emph [Str "em",Space,Str "phasis"],Space,Code ("",[],[]) "code",SoftBreak,Link ("",[],[]) [Str "link"] ("http://example.org/a/rather/long/address","title"),LineBreak,Str "tail\\"q\\\\"]]',
     '[ Para\n'
     '    [ Emph [ Str "em" , Space , Str "phasis" ]\n'
     '    , Space\n'
     '    , Code ( "" , [] , [] ) "code"\n'
     '    , SoftBreak\n'
     '    , Link\n'
     '        ( "" , [] , [] )\n'
     '        [ Str "link" ]\n'
     '        ( "http://example.org/a/rather/long/address" , "title" )\n'
     '    , LineBreak\n'
     '    , Str "tail\\"q\\\\"\n'
     '    ]\n'
     ']'),
    ('deep quote of words',
     '[BlockQuote [BlockQuote [BlockQuote [Para [Str "one",Space,Str "two",Space,Str "three",Space,Str "ffffffffffffffffffffffffffffffffffffffff",Space,Str "five"]]]]]',
     '[ BlockQuote\n'
     '    [ BlockQuote\n'
     '        [ BlockQuote\n'
     '            [ Para\n'
     '                [ Str "one"\n'
     '                , Space\n'
     '                , Str "two"\n'
     '                , Space\n'
     '                , Str "three"\n'
     '                , Space\n'
     '                , Str "ffffffffffffffffffffffffffffffffffffffff"\n'
     '                , Space\n'
     '                , Str "five"\n'
     '                ]\n'
     '            ]\n'
     '        ]\n'
     '    ]\n'
     ']'),
    ('header and line block',
     '[Header 2 ("h",["c"],[("k","v")]) [Str "A",Space,Str "heading",Space,Str "long enough to break the line of the header"],LineBlock [[Str "l1",Space,Str "x"],[],[Str "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"]]]',
     '[ Header\n'
     '    2\n'
     '    ( "h" , [ "c" ] , [ ( "k" , "v" ) ] )\n'
     '    [ Str "A"\n'
     '    , Space\n'
     '    , Str "heading"\n'
     '    , Space\n'
     '    , Str "long enough to break the line of the header"\n'
     '    ]\n'
     ', LineBlock\n'
     '    [ [ Str "l1" , Space , Str "x" ]\n'
     '    , []\n'
     '    , [ Str\n'
     '          "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"\n'
     '      ]\n'
     '    ]\n'
     ']'),
]


@pytest.mark.parametrize("name,text,want", INLINE_LAYOUTS, ids=[c[0] for c in INLINE_LAYOUTS])
def test_inline_layouts(name, text, want):
    assert convert("native", "native", text) == want


def test_corpus_round_trips():
    standalone = convert("json", "native", CORPUS, standalone=True)
    same(convert("native", "json", standalone), CORPUS)
    same(convert("native", "native", standalone, standalone=True), standalone)
    body = convert("json", "native", CORPUS)
    same(convert("native", "native", body), body)


READS = [
    ("empty list", "[]", doc("[]")),
    ("one inline", 'Str "x"', doc('[{"t":"Plain","c":[{"t":"Str","c":"x"}]}]')),
    ("inline list", '[Str "x",Space]', doc('[{"t":"Plain","c":[{"t":"Str","c":"x"},{"t":"Space"}]}]')),
    ("one block", "HorizontalRule", doc('[{"t":"HorizontalRule"}]')),
    ("parenthesised level", 'Header (1) ("",[],[]) []', doc('[{"t":"Header","c":[1,["",[],[]],[]]}]')),
    ("negative level", 'Header (-2) ("",[],[]) []', doc('[{"t":"Header","c":[-2,["",[],[]],[]]}]')),
    ("parenthesised Meta, repeated key",
     'Roruzu (Meta {unMeta = fromList [("a", MetaString "1"), ("a", MetaBool True)]}) []',
     doc("[]", meta='{"a":{"t":"MetaBool","c":true}}')),
    ("citation defaults", 'Cite [Citation {citationId = "doe"}] []',
     doc('[{"t":"Plain","c":[{"t":"Cite","c":[[{"citationId":"doe","citationPrefix":[],"citationSuffix":[],'
         '"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[]]}]}]')),
    ("widths", 'Table ("",[],[]) (Caption Nothing []) [(AlignLeft, ColWidth 1), (AlignLeft, ColWidth (0.25)),'
               ' (AlignLeft, ColWidth Infinity), (AlignLeft, ColWidth -Infinity)] (TableHead ("",[],[]) []) []'
               ' (TableFoot ("",[],[]) [])',
     doc('[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":1.0}],'
         '[{"t":"AlignLeft"},{"t":"ColWidth","c":0.25}],[{"t":"AlignLeft"},{"t":"ColWidth","c":null}],'
         '[{"t":"AlignLeft"},{"t":"ColWidth","c":null}]],[["",[],[]],[]],[],[["",[],[]],[]]]}]')),
    ("escapes", 'Str "\\1234\\&5\\65\\x41\\o101\\^@\\^[\\^a\\SO\\&H\\SOH a\\\n   \\b"',
     doc('[{"t":"Plain","c":[{"t":"Str","c":"\u04d25AAA\ufffd\\u001b!\\u000eH\\u0001 ab"}]}]')),
    ("unicode white space", "\u3000[ ]\n", doc("[]")),
]


@pytest.mark.parametrize("name,text,want", READS, ids=[r[0] for r in READS])
def test_reads(name, text, want):
    same(convert("native", "json", text), want)


FAULTS = [
    ("empty", "", "input is not a recognized native document"),
    ("parenthesised", "(Para [])", "input is not a recognized native document"),
    ("list of lists", "[[]]", "unrecognized list element"),
    ("two blocks", "Para [] Para []", "unexpected trailing input"),
    ("inline among blocks", '[Para [], Str "x"]', "unknown block 'Str'"),
    ("block among inlines", '[Str "x", Para []]', "unknown inline 'Para'"),
    ("trailing comma", '[Plain [Str "a",]]', "expected a constructor, found RBracket"),
    ("bad separator", '[Plain [Str "a" Space]]', "expected ',' or ']', found Ident(\"Space\")"),
    ("end of input", "Para", "unexpected end of input"),
    ("fractional level", 'Header 1.5 ("",[],[]) []', "invalid integer '1.5': invalid digit found in string"),
    ("level too large", 'Header 9223372036854775808 ("",[],[]) []',
     "invalid integer '9223372036854775808': number too large to fit in target type"),
    ("bare format", 'RawBlock "html" "x"', "expected 'Format', found Str(\"html\")"),
    ("bad boolean", 'Roruzu Meta {unMeta = fromList [("a", MetaBool Yes)]} []', "expected a boolean, found 'Yes'"),
    ("empty citation", "Cite [Citation {}] []", "expected a constructor, found RBrace"),
    ("unknown citation field", "Cite [Citation {citationX = 1}] []", "unknown citation field 'citationX'"),
    ("parenthesised name", "Quoted (SingleQuote) []", "expected a constructor, found LParen"),
    ("width as a string", 'Table ("",[],[]) (Caption Nothing []) [(AlignLeft, ColWidth "1")] (TableHead ("",[],[]) []) [] (TableFoot ("",[],[]) [])',
     "expected a number, found Str(\"1\")"),
    ("width 1e", 'Table ("",[],[]) (Caption Nothing []) [(AlignLeft, ColWidth 1e)] (TableHead ("",[],[]) []) [] (TableFoot ("",[],[]) [])',
     "invalid number '1e': invalid float literal"),
    ("unknown escape", 'Str "\\q"', "unknown string escape '\\q'"),
    ("unknown mnemonic", 'Str "\\Q"', "unknown control-code escape"),
    ("code above the range", 'Str "\\1114112"', "invalid character code 1114112"),
    ("surrogate code", 'Str "\\55296"', "invalid character code 55296"),
    ("code out of range", 'Str "\\4294967296"', "character code out of range"),
    ("broken gap", 'Str "a\\\n x\\b"', "unterminated string gap"),
    ("unterminated", 'Str "abc', "unterminated string literal"),
    ("minus and blank", "- 5", "expected a digit"),
    ("plus sign", "+1", "unexpected character '+'"),
    ("debug form", 'Para [Space, "\u200b\u0301\\0\\t\\"\\\\\'"]',
     "expected a constructor, found Str(\"\\u{200b}\\u{301}\\0\\t\\\"\\\\'\")"),
]


@pytest.mark.parametrize("name,text,message", FAULTS, ids=[f[0] for f in FAULTS])
def test_faults(name, text, message):
    with pytest.raises(RuntimeError) as err:
        convert("native", "json", text)
    # The position ends the message: line and column of the token that failed.
    assert re.fullmatch(re.escape("parse error: " + message) + r" at line \d+, column \d+", str(err.value))


def nested(depth):
    return "[BlockQuote " * depth + "[]" + "]" * depth


def test_nesting_bound():
    read = growth.outcome(lambda text: convert("native", "json", text))
    out = growth.scaled(nested, read, 2_500)
    assert out.count("BlockQuote") == 10_000
    for depth in (10_001, 200_000):
        with pytest.raises(RuntimeError) as err:
            convert("native", "json", nested(depth))
        assert str(err.value).startswith("parse error: nesting deeper than 10000 levels at line 1, column ")
    # Refused as soon as the bound is passed: the rest of the text costs little.
    err = growth.scaled(nested, read, 50_000)
    assert str(err).startswith("parse error: nesting deeper than 10000 levels at line 1, column ")


def test_deep_tree_stops_at_the_output_budget():
    def make(depth):
        return '{"roruzu-api-version":[1],"blocks":' + '[{"t":"BlockQuote","c":' * depth + "[]" + "}]" * depth + "}"

    for options in ({}, {"standalone": True}):
        err = growth.scaled(make, growth.outcome(lambda text: convert("json", "native", text, **options)), 25_000)
        assert str(err) == "rendering this document would produce output far larger than the document itself"


MARKDOWN = [
    "# Head {#h .c key=v}\n\nPara with *emph*, **strong**, ~~strike~~, ^sup^, ~sub~, `code`, $x^2$,"
    ' [link](http://x "t"), ![img](a.png), "quoted" and a note[^1].\n\n[^1]: The note.\n',
    "> quote\n>\n> - item\n> - item 2\n\n1. one\n2. two\n\n(iv) roman\n(v) next\n\nTerm\n:   definition\n",
    "| a | b |\n|---|--:|\n| 1 | 2 |\n\n```python\nprint(1)\n```\n\n<div>raw</div>\n",
    "::: {.note}\nfenced div [span]{.x}\n:::\n\n| line block\n|   second\n\n* * *\n\n[@doe, p. 3] and @roe.\n",
    "caf\u00e9 \u20ac \U0001F600 \\\\ back\\\nslash and a very long paragraph that certainly has to be broken over"
    " several lines of the native layout because it is much wider than sixty characters\n",
]


@pytest.mark.parametrize("text", MARKDOWN, ids=range(len(MARKDOWN)))
def test_markdown_output_round_trips(text):
    tree = convert("markdown", "json", text)
    for standalone in (False, True):
        native = convert("json", "native", tree, standalone=standalone)
        if standalone:
            same(convert("native", "json", native), tree)
        same(convert("native", "native", native, standalone=standalone), native)


def test_mutated_input_reads_or_fails_cleanly():
    rnd = random.Random(2)
    text = convert("json", "native", CORPUS, standalone=True)
    alphabet = list('()[]{},="\\ -0.e') + ["Para", "Str", "ColWidth", "NaN", "-Infinity", "\\SO", "\\^", "\\&", "Just"]
    for _ in range(300):
        s = list(text)
        for _ in range(rnd.randint(1, 4)):
            i = rnd.randrange(len(s))
            if rnd.random() < 0.5:
                del s[i]
            else:
                s.insert(i, rnd.choice(alphabet))
        try:
            out = convert("native", "native", "".join(s), standalone=True)
        except RuntimeError as err:
            assert str(err).startswith("parse error: ")
            continue
        assert convert("native", "native", out, standalone=True) == out


# Output far larger than the room first reserved (many blocks, long words, wide indentation),
# read back to the same text: the layout does not depend on where its buffer grows.
@pytest.mark.parametrize("blocks,word", [(1, 70_000), (3_000, 7), (400, 300)])
def test_long_output_reads_back(blocks, word):
    para = "x" * word + " *y* z\n\n"
    text = "".join(("> " * (k % 9)) + para for k in range(blocks))
    out = convert("markdown", "native", text)
    assert convert("native", "native", out) == out
    assert out.count('"' + "x" * word + '"') == blocks


# A deep block among many shallow ones: refused with the budget's error wherever it stands in
# the list, and written in full one level under the depth that exhausts it.
@pytest.mark.parametrize("before", [0, 1, 500])
def test_deep_block_among_many(before):
    def make(depth):
        plain = "".join('{"t":"Para","c":[{"t":"Str","c":"p%d"}]},' % k for k in range(before))
        deep = '{"t":"BlockQuote","c":[' * depth + '{"t":"Para","c":[{"t":"Str","c":"w"}]}' + "]}" * depth
        return '{"roruzu-api-version":[1],"meta":{},"blocks":[' + plain + deep + "]}"

    with pytest.raises(RuntimeError) as err:
        convert("json", "native", make(6_000))
    assert str(err.value) == "rendering this document would produce output far larger than the document itself"
    out = convert("json", "native", make(300))
    assert out.count("BlockQuote") == 300 and out.count("Para") == before + 1


# The last depth the budget lets through and the first it refuses, for a deep block alone, after
# one paragraph and after many: the same edge whether an item is measured before it is written
# or charged as it is written.
@pytest.mark.parametrize("before,last", [(0, 653), (1, 655), (500, 1196)])
def test_deep_block_budget_edge(before, last):
    def make(depth):
        plain = "".join('{"t":"Para","c":[{"t":"Str","c":"p%d"}]},' % k for k in range(before))
        deep = '{"t":"BlockQuote","c":[' * depth + '{"t":"Para","c":[{"t":"Str","c":"w"}]}' + "]}" * depth
        return '{"roruzu-api-version":[1],"meta":{},"blocks":[' + plain + deep + "]}"

    out = convert("json", "native", make(last))
    assert out.count("BlockQuote") == last and out.count("Para") == before + 1
    assert convert("native", "native", out) == out
    with pytest.raises(RuntimeError) as err:
        convert("json", "native", make(last + 1))
    assert str(err.value) == "rendering this document would produce output far larger than the document itself"


# Every byte that a literal escapes, at every place of a text longer than two runs of eight
# plain bytes, reads back as the text it came from.
@pytest.mark.parametrize("special", ['"', "\\", "\x7f", "\x01", "\x0e", "\x1f", "\n", "\u00e9", "\u20ac", "\U0001F600"])
def test_literal_escapes_at_every_place(special):
    plain = "abcdefgh12345678 H~"
    for at in range(len(plain) + 1):
        text = plain[:at] + special + plain[at:]
        doc = {"roruzu-api-version": [1], "meta": {}, "blocks": [{"t": "Para", "c": [{"t": "Str", "c": text}]}]}
        out = convert("json", "native", json.dumps(doc))
        assert out.isascii()
        back = json.loads(convert("native", "json", out))
        assert back["blocks"][0]["c"][0]["c"] == text, (at, out)
