"""Safe by default: untrusted input (raw_html off) never yields live script in HTML, metadata
stays inside the attributes it is written into, files read for templates are bounded, and the
hostile inputs that once took super-linear time or memory stay cheap."""

import json
import os
import re
import subprocess
import sys
import time

import pytest

from zurezor import convert

EMPTY = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[]}'


def timed(limit, f, *args, **kwargs):
    start = time.perf_counter()
    out = f(*args, **kwargs)
    took = time.perf_counter() - start
    assert took < limit, "took %.2fs" % took
    return out


# ---- template partials --------------------------------------------------------------------

def sparse(path, size):
    with open(path, "wb") as f:
        f.truncate(size)


def test_partial_size_cap(tmp_path):
    # A comment fills the file, so the partial renders small whatever its size.
    (tmp_path / "max.json").write_bytes(b"ok$--" + b"a" * ((4 << 20) - 5))
    (tmp_path / "over.json").write_bytes(b"ok$--" + b"a" * ((4 << 20) - 4))
    sparse(tmp_path / "huge.json", 3 << 30)
    d = str(tmp_path)
    got = convert("json", "json", EMPTY, template="$max()$", template_dir=d)
    assert got == "ok"
    for name in ("over", "huge"):
        with pytest.raises(RuntimeError, match="^template error: partial `%s` could not be found$" % name):
            timed(2.0, convert, "json", "json", EMPTY, template="$%s()$" % name, template_dir=d)


# ---- super-linear paths ------------------------------------------------------------------

def test_unclosed_spans_are_linear():
    # 2.1 MB of unclosed span tags: as quick as the other flavours read it.
    text = "<span>a" * 300000
    out = timed(2.0, convert, "markdown", "html5", text)
    assert out == "<p>" + text + "</p>"


@pytest.mark.parametrize("text,expected", [
    ("<span>a<span>b</span>", '<p><span>a<span>b</span></p>'),
    ("<span>a<span class=\"k\">b</span>c", '<p><span>a<span class="k">b</span>c</p>'),
    ("<span>a</span></span>b", '<p><span>a</span></span>b</p>'),
])
def test_unclosed_spans_keep_their_output(text, expected):
    assert convert("markdown", "html5", text) == expected


NATIVE_CHILD = r"""
import resource, sys, time
from zurezor import convert
n = 300000
doc = ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":' + '[{"t":"Div","c":[["",[],[]],' * n
       + '[]' + ']}]' * n + '}')
start = time.perf_counter()
try:
    convert("json", "native", doc)
    print("converted")
except RuntimeError as e:
    print(e)
print(time.perf_counter() - start)
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024)
"""


def test_native_refuses_deep_indentation_before_building_it():
    # The indentation of a tree nested 300,000 deep would take far more than its budget: the
    # refusal comes before any of it is written, so neither memory nor time follow the budget.
    out = subprocess.run([sys.executable, "-c", NATIVE_CHILD], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ)).stdout.split("\n")
    assert out[0] == "rendering this document would produce output far larger than the document itself"
    assert float(out[1]) < 3.0
    assert int(out[2]) < 700, "peak %s MiB" % out[2]


# ---- input gates -------------------------------------------------------------------------

def json_doc(blocks, meta="{}"):
    return '{"roruzu-api-version":[1,23,1,2],"meta":%s,"blocks":%s}' % (meta, blocks)


@pytest.mark.parametrize("fmt,text", [
    ("json", json_doc('[{"t":"Para","c":[{"t":"Str","c":"a\\u0000b"}]}]')),
    ("json", json_doc('[{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"a\\u0000b"]}]}]')),
    ("json", json_doc('[]', '{"k":{"t":"MetaString","c":"a\\u0000b"}}')),
    ("native", '[Para [Str "a\\0b"]]'),
    ("native", '[Para [Str "a\\NULb"]]'),
    ("native", '[Para [Str "a\\^@b"]]'),
    ("native", '[Para [Str "a\\x0b"]]'.replace("\\x0b", "\\x0\\&b")),
    ("native", '[Para [Str "a\x00b"]]'),
    ("native", '[Para [Code ("",[],[]) "a\\0b"]]'),
])
def test_nul_reads_as_replacement_character(fmt, text):
    tree = json.loads(convert(fmt, "json", text))
    assert "\x00" not in json.dumps(tree, ensure_ascii=False).replace("\\u0000", "\x00")
    assert "a\ufffdb" in json.dumps(tree, ensure_ascii=False)
    assert "\x00" not in convert(fmt, "html5", text)


@pytest.mark.parametrize("text,message", [
    ("ab\ud800c", "input is not valid Unicode: lone surrogate U+D800 at index 2"),
    ("\udfff", "input is not valid Unicode: lone surrogate U+DFFF at index 0"),
    ("\U0001F600 x \udc00", "input is not valid Unicode: lone surrogate U+DC00 at index 4"),
])
def test_lone_surrogate_message(text, message):
    with pytest.raises(RuntimeError) as e:
        convert("markdown", "html5", text)
    assert str(e.value) == message
