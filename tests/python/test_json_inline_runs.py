"""The json writer's words, spaces and soft breaks: every word length around the sixteen bytes
written as one block, a byte to escape at each place of a word, every mix with other inlines, and
attributes empty or set, written back byte for byte as Python's json module writes the same tree."""

import json

import pytest

from zurezor import convert

HEAD = {"roruzu-api-version": [1, 23, 1, 2], "meta": {}}
SPECIALS = ['"', "\\", "\x1f", "\n", "\t", "\x7f", "\u00e9", "\U0001f600", "\x01"]


def dump(tree):
    return json.dumps(tree, ensure_ascii=False, separators=(",", ":"))


def doc(*inline_lists):
    return dump(dict(HEAD, blocks=[{"t": "Para", "c": list(l)} for l in inline_lists]))


def s(text):
    return {"t": "Str", "c": text}


SPACE = {"t": "Space"}
SOFT = {"t": "SoftBreak"}
LINE = {"t": "LineBreak"}
EMPTY_ATTR = ["", [], []]


def words_of_every_length():
    return [s("w" * n) for n in range(1, 25)]


def words_with_an_escape_everywhere():
    out = []
    for n in range(1, 20):
        for at in range(n):
            word = list("q" * n)
            word[at] = SPECIALS[(n + at) % len(SPECIALS)]
            out.append(s("".join(word)))
    return out


def mixed(count, seed):
    pool = words_of_every_length() + [SPACE, SOFT, LINE, s("a\"b"),
                                      {"t": "Emph", "c": [s("e"), SPACE, s("f")]},
                                      {"t": "Code", "c": [EMPTY_ATTR, "x\ty"]},
                                      {"t": "Code", "c": [["id", ["c"], [["k", "v"]]], "z"]},
                                      {"t": "Span", "c": [EMPTY_ATTR, [s("in"), SOFT]]}]
    out = []
    for _ in range(count):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(pool[(seed >> 8) % len(pool)])
    return out


CASES = [
    ("words of every length", [words_of_every_length()]),
    ("words of every length between spaces",
     [[x for w in words_of_every_length() for x in (w, SPACE)]]),
    ("spaces and breaks only", [[SPACE], [SOFT], [SPACE, SOFT, SPACE], [LINE, SPACE]]),
    ("a byte to escape at each place", [words_with_an_escape_everywhere()]),
    ("starting with a node that holds others", [[{"t": "Strong", "c": [s("b")]}, SPACE, s("x")]]),
    ("empty and set attributes",
     [[{"t": "Code", "c": [EMPTY_ATTR, "c"]}, {"t": "Code", "c": [["i", [], []], "c"]},
       {"t": "Code", "c": [["", ["k"], []], "c"]}, {"t": "Code", "c": [["", [], [["a", "b"]]], "c"]},
       {"t": "Link", "c": [EMPTY_ATTR, [s("l")], ["u", ""]]}]]),
    ("mixed lists", [mixed(n, n) for n in range(60)]),
    ("a long list past every growth of the buffer", [mixed(200000, 3)]),
]


@pytest.mark.parametrize("name,lists", CASES, ids=[c[0] for c in CASES])
def test_json_written_back_as_read(name, lists):
    text = doc(*lists)
    assert convert("json", "json", text) == text
