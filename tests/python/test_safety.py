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
