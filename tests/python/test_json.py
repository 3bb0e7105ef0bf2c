"""The json reader and writer end to end: round trips, the looser forms the reader takes,
every fault with its byte offset, and deep nesting."""

import difflib
import json
import pathlib
import random

import pytest

from zurezor import convert
import growth

CORPUS = (pathlib.Path(__file__).parent.parent / "data" / "corpus.json").read_text(encoding="utf-8")
EMPTY = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[]}'
MARK = "\u00a6"  # marks where a fault is reported


def doc(blocks, meta="{}", version="[1,23,1,2]"):
    return '{"roruzu-api-version":%s,"meta":%s,"blocks":%s}' % (version, meta, blocks)


def same(got, want):
    assert got == want, "\n".join(difflib.unified_diff([want], [got], "expected", "got", lineterm=""))


def test_corpus_round_trips_byte_for_byte():
    same(convert("json", "json", CORPUS), CORPUS)


def test_corpus_covers_every_node_kind():
    tags = set()

    def walk(v):
        if isinstance(v, dict):
            if "t" in v:
                tags.add(v["t"])
            for x in v.values():
                walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)

    walk(json.loads(CORPUS))
    kinds = {
        "Plain", "Para", "LineBlock", "CodeBlock", "RawBlock", "BlockQuote", "OrderedList",
        "BulletList", "DefinitionList", "Header", "HorizontalRule", "Table", "Figure", "Div",
        "Str", "Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript", "SmallCaps",
        "Quoted", "Cite", "Code", "Space", "SoftBreak", "LineBreak", "Math", "RawInline", "Link",
        "Image", "Note", "Span", "MetaMap", "MetaList", "MetaBool", "MetaString", "MetaInlines",
        "MetaBlocks", "ColWidth", "ColWidthDefault",
    }
    assert kinds <= tags, kinds - tags


WRITES = [
    ("empty", EMPTY, EMPTY),
    ("version kept", doc("[]", version="[7]"), doc("[]", version="[7]")),
    ("empty version", doc("[]", version="[]"), doc("[]", version="[]")),
    ("meta keys in byte order",
     doc("[]", meta='{"b":{"t":"MetaBool","c":true},"A":{"t":"MetaBool","c":false},"a":{"t":"MetaString","c":""}}'),
     doc("[]", meta='{"A":{"t":"MetaBool","c":false},"a":{"t":"MetaString","c":""},"b":{"t":"MetaBool","c":true}}')),
    ("string escapes",
     doc('[{"t":"Plain","c":[{"t":"Str","c":"a\\"b\\\\c\\n\\u0001\\u007f\\/\\u00e9\\u001B\\ud83d\\ude00"}]}]'),
     doc('[{"t":"Plain","c":[{"t":"Str","c":"a\\"b\\\\c\\n\\u0001\x7f/\u00e9\\u001b\U0001F600"}]}]')),
    ("widths", doc('[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":1}],'
                   '[{"t":"AlignLeft"},{"t":"ColWidth","c":5e-1}],[{"t":"AlignLeft"},{"t":"ColWidth","c":0.000001}],'
                   '[{"t":"AlignLeft"},{"t":"ColWidth","c":1E17}],[{"t":"AlignLeft"},{"t":"ColWidth","c":-0}],'
                   '[{"t":"AlignLeft"},{"t":"ColWidth","c":1e400}]],'
                   '[["",[],[]],[]],[],[["",[],[]],[]]]}]'),
     doc('[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":1.0}],'
         '[{"t":"AlignLeft"},{"t":"ColWidth","c":0.5}],[{"t":"AlignLeft"},{"t":"ColWidth","c":1e-6}],'
         '[{"t":"AlignLeft"},{"t":"ColWidth","c":1e17}],[{"t":"AlignLeft"},{"t":"ColWidth","c":-0.0}],'
         '[{"t":"AlignLeft"},{"t":"ColWidth","c":null}]],'
         '[["",[],[]],[]],[],[["",[],[]],[]]]}]')),
    # A width that is not finite is written as null and reads back as such.
    ("null width", doc('[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":null}]],'
                       '[["",[],[]],[]],[],[["",[],[]],[]]]}]'),
     doc('[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":null}]],'
         '[["",[],[]],[]],[],[["",[],[]],[]]]}]')),
]


@pytest.mark.parametrize("name,text,want", WRITES, ids=[w[0] for w in WRITES])
def test_writes(name, text, want):
    same(convert("json", "json", text), want)


# Strings of every length up to well past sixteen bytes, a byte to escape (or a neighbour that
# needs none) at every place: written as a JSON encoder that keeps non-ASCII text writes them.
ESCAPED_BYTES = ['"', "\\", "\n", "\t", "\x01", "\x1f", " ", "\x7f", "\u00e9", "\U0001F600"]


@pytest.mark.parametrize("length", [0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40])
def test_string_escapes_at_every_place(length):
    for at in range(max(length, 1)):
        for c in ESCAPED_BYTES:
            s = "".join(c if k == at else "abcdefgh"[k % 8] for k in range(length))
            s2 = s + "\n" + s if length > 8 else s
            blocks = '[{"t":"Plain","c":[{"t":"Str","c":%s}]},{"t":"CodeBlock","c":[["",[],[]],%s]}]'
            got = convert("json", "json", doc(blocks % (json.dumps(s), json.dumps(s2))))
            same(got, doc(blocks % (json.dumps(s, ensure_ascii=False), json.dumps(s2, ensure_ascii=False))))


PARA_X = doc('[{"t":"Para","c":[{"t":"Str","c":"x"}]}]')
LOOSE = [
    ("members in any order", '{ "blocks" : [{"c":[{"c":"x","t":"Str"}],"t":"Para"}] , "roruzu-api-version" : [1,23,1,2] }', PARA_X),
    ("white space everywhere", ' \r\n\t{"roruzu-api-version":[ 1 , 23 , 1 , 2 ] , "meta" : { } , "blocks" :\n[ { "t" : "Para" , "c" : [ { "t" : "Str" , "c" : "x" } ] } ] }\n ', PARA_X),
    ("extra members skipped", doc('[{"t":"Para","x":[{"y":null,"z":[true,false,-1.5e3]}],"c":[{"t":"Str","c":"x","o":{}}]}]'), PARA_X),
    ("escaped tag", doc('[{"t":"P\\u0061ra","c":[{"t":"Str","c":"x"}]}]'), PARA_X),
    ("null content of a content-free tag", doc('[{"t":"HorizontalRule","c":null}]'), doc('[{"t":"HorizontalRule"}]')),
    ("enumeration content skipped", doc('[{"t":"Para","c":[{"t":"Quoted","c":[{"t":"SingleQuote","c":[1,{"a":2}]},[]]}]}]'),
     doc('[{"t":"Para","c":[{"t":"Quoted","c":[{"t":"SingleQuote"},[]]}]}]')),
    ("repeated meta key keeps the last",
     doc("[]", meta='{"a":{"t":"MetaString","c":"1"},"a":{"c":"2","t":"MetaString"}}'),
     doc("[]", meta='{"a":{"t":"MetaString","c":"2"}}')),
    ("no meta member", '{"roruzu-api-version":[1,23],"blocks":[]}', doc("[]", version="[1,23]")),
    ("levels taken as they come", doc('[{"t":"Header","c":[-3,["",[],[]],[]]},{"t":"Header","c":[0,["",[],[]],[]]}]'),
     doc('[{"t":"Header","c":[-3,["",[],[]],[]]},{"t":"Header","c":[0,["",[],[]],[]]}]')),
    ("short caption empty vs absent",
     doc('[{"t":"Figure","c":[["",[],[]],[[],[]],[]]},{"t":"Figure","c":[["",[],[]],[null,[]],[]]}]'),
     doc('[{"t":"Figure","c":[["",[],[]],[[],[]],[]]},{"t":"Figure","c":[["",[],[]],[null,[]],[]]}]')),
    ("i64 bounds", doc('[{"t":"Header","c":[-9223372036854775808,["",[],[]],[]]}]'),
     doc('[{"t":"Header","c":[-9223372036854775808,["",[],[]],[]]}]')),
]


@pytest.mark.parametrize("name,text,want", LOOSE, ids=[w[0] for w in LOOSE])
def test_reader_accepts(name, text, want):
    same(convert("json", "json", text), want)


H = '{"roruzu-api-version":[1],"blocks":'
FAULTS = [
    ("empty input", MARK, "expected '{'"),
    ("white space only", " \n" + MARK, "expected '{'"),
    ("byte order mark", MARK + "\ufeff{}", "expected '{'"),
    ("unknown top-level member", '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[],"x":' + MARK + '1}', "unknown field `x`"),
    ("no version", '{"blocks":[]}' + MARK, "missing field `roruzu-api-version`"),
    ("empty object", "{}" + MARK, "missing field `roruzu-api-version`"),
    ("no blocks", '{"roruzu-api-version":[]}' + MARK, "missing field `blocks`"),
    ("trailing characters", H + '[]} ' + MARK + 'x', "trailing characters"),
    ("repeated member", H + '[],"blocks":' + MARK + '[]}', "duplicate field `blocks`"),
    ("fractional version", '{"roruzu-api-version":[1.5' + MARK + '],"blocks":[]}', "expected an integer"),
    ("negative version", '{"roruzu-api-version":[-1' + MARK + '],"blocks":[]}', "integer out of range for u32"),
    ("version too large", '{"roruzu-api-version":[4294967296' + MARK + '],"blocks":[]}', "integer out of range for u32"),
    ("trailing comma in version", '{"roruzu-api-version":[1,2,' + MARK + '],"blocks":[]}', "expected value"),
    ("trailing comma in blocks", H + '[{"t":"Para","c":[]},' + MARK + ']}', "expected '{'"),
    ("trailing comma in object", H + '[{"t":"Para","c":[{"t":"Str","c":"x","y":{"a":1,' + MARK + '}}]}]}', "expected '\"'"),
    ("missing separator", H + '[{"t":"Para","c":[]} {' + MARK + '}]}', "expected ',' or ']'"),
    ("node without tag", H + '[{}' + MARK + ']}', "missing field `t`"),
    ("node without content", H + '[{"t":"Para"}' + MARK + ']}', "missing field `c`"),
    ("unknown tag", H + '[{"t":"Foo"}' + MARK + ']}', "unknown variant `Foo`"),
    ("unknown tag with content", H + '[{"t":"Foo","c":' + MARK + '1}]}', "unknown variant `Foo`"),
    ("unknown tag after content", H + '[{"c":' + MARK + '1,"t":"Foo"}]}', "unknown variant `Foo`"),
    ("two tags", H + '[{"t":"Para","t":' + MARK + '"Para"}]}', "duplicate field `t`"),
    ("two contents", H + '[{"t":"Para","c":[],"c":' + MARK + '[]}]}', "duplicate field `c`"),
    ("content on a content-free tag", H + '[{"t":"HorizontalRule","c":' + MARK + '[]}]}', "expected a content-free tagged value"),
    ("too few elements", H + '[{"t":"Header","c":[1,["",[],[]]' + MARK + ']}]}', "expected ','"),
    ("too many elements", H + '[{"t":"Header","c":[1,["",[],[]],[]' + MARK + ',3]}]}', "expected ']'"),
    ("level 1.0", H + '[{"t":"Header","c":[1.0' + MARK + ',["",[],[]],[]]}]}', "expected an integer"),
    ("level 01", H + '[{"t":"Header","c":[0' + MARK + '1,["",[],[]],[]]}]}', "invalid number"),
    ("level out of range", H + '[{"t":"Header","c":[9223372036854775808' + MARK + ',["",[],[]],[]]}]}', "integer out of range for i64"),
    ("minus then letter", H + '[{"t":"Header","c":[-' + MARK + 'a,["",[],[]],[]]}]}', "expected value"),
    ("plus sign", H + '[{"t":"Header","c":[' + MARK + '+1,["",[],[]],[]]}]}', "expected value"),
    ("three-string attribute pair", H + '[{"t":"Header","c":[1,["",[],[["a","b"' + MARK + ',"c"]]],[]]}]}', "expected ']'"),
    ("invalid escape", H + '[{"t":"Para","c":[{"t":"Str","c":"\\x' + MARK + '"}]}]}', "invalid escape"),
    ("lone high surrogate", H + '[{"t":"Para","c":[{"t":"Str","c":"\\ud83d' + MARK + '"}]}]}', "unpaired surrogate in escape"),
    ("lone low surrogate", H + '[{"t":"Para","c":[{"t":"Str","c":"\\ude00' + MARK + '"}]}]}', "unpaired surrogate in escape"),
    ("short unicode escape", H + '[{"t":"Para","c":[{"t":"Str","c":"\\u12' + MARK + '"}]}]}', "invalid unicode escape"),
    ("unicode escape at the end", H + '[{"t":"Para","c":[{"t":"Str","c":"\\u12' + MARK, "unterminated unicode escape"),
    ("unterminated string", H + '[{"t":"Para","c":[{"t":"Str","c":"ab' + MARK, "unterminated string"),
    ("escape at the end", H + '[{"t":"Para","c":[{"t":"Str","c":"\\' + MARK, "unterminated escape"),
    ("raw tab in a string", H + '[{"t":"Para","c":[{"t":"Str","c":"a' + MARK + '\tb"}]}]}', "control character in string"),
    ("bad literal", H + '[{"t":"Para","c":[{"t":"Str","c":"x","y":' + MARK + 'tru}]}]}', "invalid literal"),
    ("fraction without digits", H + '[{"t":"Para","c":[{"t":"Str","c":"x","y":1.' + MARK + '}]}]}', "invalid number"),
    ("exponent without digits", H + '[{"t":"Para","c":[{"t":"Str","c":"x","y":1e+' + MARK + '}]}]}', "invalid number"),
    ("bad boolean", '{"roruzu-api-version":[1],"meta":{"a":{"t":"MetaBool","c":' + MARK + '1}},"blocks":[]}', "expected a boolean"),
    ("meta without content", '{"roruzu-api-version":[1],"meta":{"a":{"t":"MetaString"}' + MARK + '},"blocks":[]}', "missing field `c`"),
    ("unknown meta tag", '{"roruzu-api-version":[1],"meta":{"a":{"t":"MetaStrung","c":' + MARK + '"x"}},"blocks":[]}', "unknown variant `MetaStrung`"),
    ("empty citation", H + '[{"t":"Para","c":[{"t":"Cite","c":[[{}' + MARK + '],[]]}]}]}', "missing field `citationId`"),
    ("unknown citation field", H + '[{"t":"Para","c":[{"t":"Cite","c":[[{"x":' + MARK + '1}],[]]}]}]}', "unknown field `x`"),
    ("repeated citation field", H + '[{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationId":"b"' + MARK + '}],[]]}]}]}', "duplicate field `citationId`"),
    ("citation lacking fields", H + '[{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationNoteNum":1}' + MARK + '],[]]}]}]}', "missing field `citationMode`"),
    ("unknown alignment", H + '[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignUp"}' + MARK + ',{"t":"ColWidthDefault"}]],[["",[],[]],[]],[],[["",[],[]],[]]]}]}', "unknown variant `AlignUp`"),
    ("width without content", H + '[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth"}' + MARK + ']],[["",[],[]],[]],[],[["",[],[]],[]]]}]}', "missing field `c`"),
    ("content on the default width", H + '[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault","c":' + MARK + '0}]],[["",[],[]],[]],[],[["",[],[]],[]]]}]}', "expected a content-free tagged value"),
    ("fractional span", H + '[{"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1.5' + MARK + ',1,[]]]]]]],[["",[],[]],[]]]}]}', "expected an integer"),
    ("cell without blocks", H + '[{"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1' + MARK + ']]]]]],[["",[],[]],[]]]}]}', "expected ','"),
    ("body with five elements", H + '[{"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],[]],[[["",[],[]],0,[],[]' + MARK + ',[]]],[["",[],[]],[]]]}]}', "expected ']'"),
    ("content before tag must end there", H + '[{"c":' + MARK + 'null,"t":"Para"}]}', "expected '['"),
]


@pytest.mark.parametrize("name,marked,message", FAULTS, ids=[f[0] for f in FAULTS])
def test_faults(name, marked, message):
    at = len(marked[: marked.index(MARK)].encode("utf-8"))
    text = marked.replace(MARK, "", 1)
    with pytest.raises(RuntimeError) as err:
        convert("json", "json", text)
    assert str(err.value) == "JSON error: %s at byte %d" % (message, at)


def nested(depth, content_first=False):
    if content_first:
        return H + '[{"c":' * depth + "[]" + ',"t":"BlockQuote"}]' * depth + "}"
    return H + '[{"t":"BlockQuote","c":' * depth + "[]" + "}]" * depth + "}"


@pytest.mark.parametrize("content_first", [False, True])
def test_deep_nesting_round_trips(content_first):
    depth = 100_000
    out = growth.scaled(lambda k: nested(k, content_first), lambda text: convert("json", "json", text), depth // 4)
    assert out == doc('[{"t":"BlockQuote","c":' * depth + "[]" + "}]" * depth, version="[1]")


def test_deep_skipped_value():
    out = growth.scaled(lambda depth: H + '[{"t":"Para","c":[],"x":' + "[" * depth + "]" * depth + "}]}",
                        lambda text: convert("json", "json", text), 200_000)
    assert out == doc('[{"t":"Para","c":[]}]', version="[1]")


def mutations(text, alphabet, count, seed):
    rnd = random.Random(seed)
    for _ in range(count):
        s = list(text)
        for _ in range(rnd.randint(1, 4)):
            i = rnd.randrange(len(s))
            op = rnd.random()
            if op < 0.35:
                del s[i]
            elif op < 0.7:
                s.insert(i, rnd.choice(alphabet))
            else:
                j = rnd.randrange(len(s))
                s[i:i] = s[j:j + rnd.randint(1, 40)]
        yield "".join(s)


def test_mutated_input_reads_or_fails_cleanly():
    # Whatever the reader accepts writes back to a fixed point.
    alphabet = list('{}[]",:\\ 0-.e') + ["null", '"t"', '"c"', '"Para"', "\\ud83d", '"ColWidth"']
    for text in mutations(CORPUS, alphabet, 300, 1):
        try:
            out = convert("json", "json", text)
        except RuntimeError as err:
            assert str(err).startswith("JSON error: ")
            continue
        assert convert("json", "json", out) == out
