"""Strings of the json reader: long text with escapes at every offset decodes as Python's json
module decodes it (code blocks hold thousands of bytes between escapes), in the order "t" then
"c" and in the order that is read twice; faults inside long strings keep their byte offsets."""

import json

import pytest

from zurezor import convert

H = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":'

ESCAPES = ['\\n', '\\"', '\\\\', '\\/', '\\b', '\\f', '\\r', '\\t', '\\u0041', '\\u00e9', '\\u20ac',
           '\\ud83d\\ude00', '\\u0000']
# Plain text around the escapes: ASCII, two- three- and four-byte characters.
FILLERS = ["x", "\u00e9", "\u20ac", "\U0001f600", "ab\u00e9cd"]


def code_text(raw, content_first=False):
    """The text of the one code block of a document whose code is the JSON string body `raw`."""
    if content_first:
        block = '{"c":[["",["c"],[]],"%s"],"t":"CodeBlock"}' % raw
    else:
        block = '{"t":"CodeBlock","c":[["",["c"],[]],"%s"]}' % raw
    out = json.loads(convert("json", "json", H + "[" + block + "]}"))
    return out["blocks"][0]["c"][1]


def model(raw):
    return json.loads('"%s"' % raw).replace("\x00", "\ufffd")


def bodies():
    # An escape after every run length up to 40, and runs that cross the places where the
    # reader's room grows.
    for escape in ESCAPES:
        for filler in FILLERS[:2]:
            yield "escape %s after runs of %s" % (escape, filler), "".join(filler * k + escape for k in range(41))
    for step in (1, 15, 16, 17, 333, 1535, 1536, 1537, 4096):
        yield "escapes every %d bytes" % step, ("y" * (step - 1) + "\\n") * (9000 // step + 2)
    for filler in FILLERS:
        yield "long run of %r" % filler, filler * 5000 + '\\"' + filler * 3
    yield "only escapes", "\\n\\t" * 3000
    yield "empty", ""
    yield "escape only", "\\\\"
    yield "ends in a run of 15", "\\n" + "z" * 15
    yield "ends in a run of 16", "\\n" + "z" * 16


BODIES = list(bodies())


@pytest.mark.parametrize("content_first", [False, True])
@pytest.mark.parametrize("name,raw", BODIES, ids=[b[0] for b in BODIES])
def test_long_strings_decode_as_json_does(name, raw, content_first):
    assert code_text(raw, content_first) == model(raw)


FAULTS = [
    # name, string body before the fault, the rest, message
    ("raw line feed after a long run", "a" * 3000, "\nb", "control character in string"),
    ("raw tab after an escape", "a" * 40 + "\\n" + "b" * 17, "\tz", "control character in string"),
    ("unknown escape after a long run", "a" * 1537 + "\\", "q", "invalid escape"),
    ("lone surrogate after a long run", "a" * 2000 + "\\ud800", "x", "unpaired surrogate in escape"),
]


@pytest.mark.parametrize("content_first", [False, True])
@pytest.mark.parametrize("name,before,rest,message", FAULTS, ids=[f[0] for f in FAULTS])
def test_faults_in_long_strings(name, before, rest, message, content_first):
    if content_first:
        head = H + '[{"c":[["",[],[]],"' + before
        text = head + rest + '"],"t":"CodeBlock"}]}'
    else:
        head = H + '[{"t":"CodeBlock","c":[["",[],[]],"' + before
        text = head + rest + '"]}]}'
    at = len(head.encode("utf-8")) + (1 if message == "invalid escape" else 0)
    with pytest.raises(RuntimeError) as err:
        convert("json", "json", text)
    assert str(err.value) == "JSON error: %s at byte %d" % (message, at)


@pytest.mark.parametrize("tail", ["a" * 20, "a" * 20 + "\\n" + "b" * 3000, "\\n" * 40 + "c" * 15])
def test_unterminated_long_strings(tail):
    text = H + '[{"t":"CodeBlock","c":[["",[],[]],"' + tail
    with pytest.raises(RuntimeError) as err:
        convert("json", "json", text)
    assert str(err.value) == "JSON error: unterminated string at byte %d" % len(text.encode("utf-8"))
