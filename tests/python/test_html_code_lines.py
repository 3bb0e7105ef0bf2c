"""Lines of code blocks in HTML: line numbers and anchors, and the escaping of the code's text at
every position of a line, of a block and of a long token."""

import json
import re

import pytest

from zurezor import convert

INT64_MAX = 2**63 - 1
ESCAPES = {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;"}


def code_doc(classes, code, keyvals=()):
    block = {"t": "CodeBlock", "c": [["", list(classes), [list(kv) for kv in keyvals]], code]}
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [block]})


def escape(text):
    return "".join(ESCAPES.get(c, c) for c in text)


def html(classes, code, keyvals=()):
    return convert("json", "html", code_doc(classes, code, keyvals), highlight_style="kate", wrap="none")


def line_ids(out):
    return [int(n) for n in re.findall(r'<span id="cb1-(-?\d+)"><a href="#cb1-\1"', out)]


def line_texts(out):
    """Each line's text as written: the markup of spans and anchors taken out, escapes kept."""
    body = out[out.index("<code"):out.rindex("</code>")]
    body = body[body.index(">") + 1:]
    texts = []
    for line in body.split("\n"):
        line = re.sub(r'^<span id="[^"]*"><a href="[^"]*"[^>]*></a>', "", line)
        assert line.endswith("</span>")
        texts.append(re.sub(r'<span class="[A-Za-z]+">|</span>', "", line[:-len("</span>")]))
    return texts


# (name, startFrom, lines, the numbers expected)
NUMBER_CASES = [
    ("from one past nine and ninety-nine", None, 120, list(range(1, 121))),
    ("from 98 past 999", "98", 905, list(range(98, 1003))),
    ("negative through zero", "-3", 6, [-3, -2, -1, 0, 1, 2]),
    ("from the least number", str(-(2**63)), 3, [-(2**63), -(2**63) + 1, -(2**63) + 2]),
    ("stops at the greatest number", str(INT64_MAX - 2), 5,
     [INT64_MAX - 2, INT64_MAX - 1, INT64_MAX, INT64_MAX, INT64_MAX]),
    ("a run of nines grows a digit", "9999999999", 3, [9999999999, 10000000000, 10000000001]),
]


@pytest.mark.parametrize("name,start,count,expected", NUMBER_CASES, ids=[c[0] for c in NUMBER_CASES])
def test_line_numbers(name, start, count, expected):
    keyvals = [("startFrom", start)] if start is not None else []
    code = "\n".join(f"x{k}" for k in range(count))
    for classes in (["numberLines"], ["rust", "numberLines"]):
        out = html(classes, code, keyvals)
        assert line_ids(out) == expected
        assert line_texts(out) == [f"x{k}" for k in range(count)]


def special_lines():
    """Lines with each character that escaping changes at each offset around sixteen-byte
    blocks, and lines of only such characters."""
    lines = []
    for c in "&<>\"'\x01\x02\x03":
        for at in range(0, 40):
            lines.append("a" * at + c + "b" * (37 - at % 17))
    lines.append("&<>\"'" * 20)
    lines.append("\x01\x02\x03" * 11)
    lines.append("é<ü>" * 9 + "\t&")
    return lines


# (name, language classes, code)
TEXT_CASES = [
    ("plain numbered lines", ["numberLines"], "\n".join(special_lines())),
    ("highlighted lines", ["rust"], "\n".join(special_lines())),
    ("strings and comments", ["rust"],
     "\n".join(f'let s = "{"x" * k}<&>{"y" * (20 - k % 20)}"; // {"z" * k}\'"' for k in range(40))),
    ("the block ends in a character to escape", ["rust"], "let a = 1;\nb <"),
    ("a short block", ["rust"], "<"),
    ("a block shorter than sixteen bytes", ["numberLines"], "a&b\nc'd"),
    ("a block of sixteen bytes", ["rust"], "0123456789abcde&"),
    ("escapes on the last bytes", ["rust"], "x" * 100 + "\n" + "y" * 13 + "&<\"'"),
    ("a line of more than 4096 bytes", ["rust"],
     "// " + ("ab&cd<e" * 700) + "\n" + "\"" + "q>" * 2100 + "\""),
    ("a long token cut at the slice edge", ["numberLines"], "a" * 4095 + "&" + "b" * 4095 + "<" + "c" * 20),
    ("room runs out in the middle of lines", ["rust"],
     "\n".join("let v = " + "a<b&c>d'" * (150 + 37 * k) + ";" for k in range(6))),
    ("tokens of fifteen to seventeen bytes up to the block's end", ["rust"],
     "\n".join(f'{"v" * k} "{"s" * k}" {"w" * k}<' for k in (15, 16, 17)) + "\n" + "x" * 16),
]


@pytest.mark.parametrize("name,classes,code", TEXT_CASES, ids=[c[0] for c in TEXT_CASES])
def test_code_text_is_escaped_everywhere(name, classes, code):
    out = html(classes, code)
    assert line_texts(out) == [escape(line) for line in code.split("\n")]


INLINE_CASES = [
    ("specials at every offset", "\n".join(special_lines()[::7])),
    ("ends in an escape", 'a < "b"'),
    ("short", "&"),
]


@pytest.mark.parametrize("name,code", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inline_code_text_is_escaped(name, code):
    doc = json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [
        {"t": "Para", "c": [{"t": "Code", "c": [["", ["rust"], []], code]}]}]})
    out = convert("json", "html", doc, highlight_style="kate", wrap="none")
    body = out[out.index(">", out.index("<code")) + 1:out.rindex("</code>")]
    assert re.sub(r'<span class="[A-Za-z]+">|</span>', "", body) == escape(code)


@pytest.mark.parametrize("length", range(1, 34))
def test_blocks_of_every_length_around_sixteen_bytes(length):
    # Escapes at both ends and in the middle of blocks shorter than, as long as and longer than
    # one block of sixteen bytes, highlighted and plain.
    body = "".join("x&y<z\"w'"[k % 8] for k in range(length))
    for code in (body, "<" + body[1:], body[:-1] + "&", body[: length // 2] + "\n" + body[length // 2:]):
        for classes in (["rust"], ["numberLines"]):
            out = html(classes, code)
            assert line_texts(out) == [escape(line) for line in code.split("\n")]
