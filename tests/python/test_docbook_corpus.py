"""DocBook documents that outside validators accept read with every word kept."""
import glob
import json
import os
import re
import shutil
import subprocess

import pytest
import zurezor

from trees import tree_words

HERE = os.path.join(os.path.dirname(__file__), "docbook_corpus")
RNG = "/usr/share/xml/docbook/schema/rng/5.0/docbook.rng"
# Elements whose words the reader leaves out of the body and metadata on purpose.
SKIPPED = {"indexterm", "titleabbrev", "alt", "colspec", "spanspec"}


def source_words(path):
    """The words lxml finds (in recover mode, as a reader of real files must), less SKIPPED."""
    etree = pytest.importorskip("lxml.etree", reason="lxml not installed")

    def walk(e, out):
        if isinstance(e.tag, str) and e.tag.split("}")[-1] not in SKIPPED:
            if e.text:
                out.append(e.text)
            for c in e:
                walk(c, out)
        if e.tail:
            out.append(e.tail)
    out = []
    root = etree.parse(path, etree.XMLParser(recover=True, resolve_entities=False, no_network=True)).getroot()
    if root.text:
        out.append(root.text)
    for c in root:
        walk(c, out)
    return re.findall(r"\w+", " ".join(out))


def output_words(text):
    """Words of every text the tree holds: strings, code, math, in the body and the metadata."""
    return tree_words(json.loads(zurezor.convert("docbook", "json", text)), ("Str", "CodeBlock", "Code", "Math"))


def check_words(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    got = set(output_words(text))
    missing = [w for w in source_words(path) if w not in got]
    assert not missing, "words lost: %s" % missing[:20]


DB5 = sorted(glob.glob(os.path.join(HERE, "db5_*.xml")))


@pytest.mark.parametrize("path", DB5, ids=[os.path.basename(p) for p in DB5])
def test_docbook5_fixture(path):
    if not shutil.which("jing") or not os.path.exists(RNG):
        pytest.skip("jing or docbook5-xml not installed")
    r = subprocess.run(["jing", RNG, path], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    check_words(path)


def docbook4_examples():
    found = sorted(glob.glob(os.path.join(HERE, "db4_*.xml")))
    for d in ("/usr/share/doc/docbook-xml", "/usr/share/xml/docbook/schema/dtd"):
        found += glob.glob(os.path.join(d, "**", "*.xml"), recursive=True)
    return sorted(found)


def test_docbook4_examples():
    if not shutil.which("xmllint"):
        pytest.skip("xmllint not installed")
    if not os.path.isdir("/usr/share/xml/docbook/schema/dtd/4.5"):
        pytest.skip("docbook-xml not installed")
    examples = docbook4_examples()
    checked = 0
    for path in examples:
        r = subprocess.run(["xmllint", "--nonet", "--valid", "--noout", path], capture_output=True, text=True)
        if r.returncode != 0:
            assert "db4_" not in os.path.basename(path), r.stderr
            continue
        check_words(path)
        checked += 1
    if not checked:
        pytest.skip("no docbook-xml example validates here")
