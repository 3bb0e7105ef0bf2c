"""The str a conversion returns: exactly the text written, at the width Python itself would give
it (one, two or four bytes a character), for outputs of every size around the steps the way
back takes (a measure taken early for large outputs, the first megabyte looked at for ASCII,
buffers large enough to be filled in large pages) and with the widest character at the start,
around those steps and at the end."""

import pytest

from zurezor import convert

H = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":'
HEAD = H + '[{"t":"CodeBlock","c":[["",[],[]],"'
TAIL = '"]}]}'

KIB = 1024
MIB = 1024 * 1024
# UTF-8 sizes of the whole output.
SIZES = [1, 200, 256 * KIB - 1, 256 * KIB, 256 * KIB + 1, MIB - 1, MIB, MIB + 1, MIB + 17, 5 * MIB + 3]
WIDE = {"ascii": "", "latin1": "\u00e9", "ucs2": "\u20ac", "ucs4": "\U0001f600"}


def output_of(size, wide, at):
    """The output of `size` UTF-8 bytes whose text holds `wide` at byte offset `at` of the output
    (clamped to the text), and the document that gives it."""
    room = max(size - len(HEAD) - len(TAIL), 0)
    width = len(wide.encode())
    if not wide or room < width:
        text = "a" * room
    else:
        at = min(max(at - len(HEAD), 0), room - width)
        text = "a" * at + wide + "a" * (room - width - at)
    return HEAD + text + TAIL


def cases():
    for size in SIZES:
        for name, wide in WIDE.items():
            places = {"start": 0, "end": size}
            if size > 2 * MIB:
                places.update({"before the first megabyte": MIB - 1, "after it": MIB, "past it": MIB + 5})
            for place, at in (places.items() if wide else [("", 0)]):
                yield "%d bytes %s %s" % (size, name, place), output_of(size, wide, at)


CASES = list(cases())


@pytest.mark.parametrize("name,expected", CASES, ids=[c[0] for c in CASES])
def test_output_str_is_exact_at_every_width_and_size(name, expected):
    out = convert("json", "json", expected)
    assert len(out) == len(expected)
    # Equal strs of CPython have the same width: a wider str of the same text compares unequal.
    assert out == expected


@pytest.mark.parametrize("text", ["", "a", "\u00ff" * 3, "\u0100", "\uffff", "\U00010000", "\U0010ffff",
                                  "a" * 15 + "\u00e9" + "b" * 16 + "\U0001f600" * 33])
def test_output_str_of_short_texts(text):
    expected = HEAD + text + TAIL
    assert convert("json", "json", expected) == expected
