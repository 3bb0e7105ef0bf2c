"""The DOCX and ODT readers keep every word LibreOffice finds in the fixtures. LibreOffice saves each
fixture as ODT (its plain-text export leaves out notes), and the words of its content.xml are the
words to keep. One soffice call converts every fixture."""
import glob
import json
import os
import re
import shutil
import tempfile
import zipfile

import pytest
from office import soffice, soffice_convert

import zurezor

from trees import tree_words

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
FIXTURES = sorted(glob.glob(os.path.join(DATA, "docx", "*.docx")) + glob.glob(os.path.join(DATA, "odt", "*.odt")))
# What LibreOffice writes that is not the document's text: the number it shows for a note.
NOT_TEXT = {"note-citation"}


@pytest.fixture(scope="module")
def libreoffice_odts():
    soffice()
    with tempfile.TemporaryDirectory() as tmp:
        sources = []
        for i, path in enumerate(FIXTURES):
            # Distinct names: an ODT converted to ODT would overwrite a DOCX's result otherwise.
            name = "%02d_%s" % (i, os.path.basename(path))
            shutil.copy(path, os.path.join(tmp, name))
            sources.append(name)
        out = os.path.join(tmp, "out")
        soffice_convert(sources, "odt", out, tmp, cwd=tmp)
        yield {path: zipfile.ZipFile(os.path.join(out, os.path.splitext(name)[0] + ".odt")).read("content.xml")
               for path, name in zip(FIXTURES, sources)}


def libreoffice_words(content):
    etree = pytest.importorskip("lxml.etree", reason="lxml not installed")
    root = etree.fromstring(content)
    out = []

    def walk(e):
        if isinstance(e.tag, str) and e.tag.split("}")[-1] not in NOT_TEXT:
            out.append(e.text or "")
            for c in e:
                walk(c)
        out.append(e.tail or "")
    body = root.find("{urn:oasis:names:tc:opendocument:xmlns:office:1.0}body")
    walk(body)
    return re.findall(r"\w+", " ".join(out))


def our_words(path):
    fmt = os.path.splitext(path)[1][1:]
    with open(path, "rb") as f:
        return set(tree_words(json.loads(zurezor.convert(fmt, "json", f.read()))))


@pytest.mark.parametrize("path", FIXTURES, ids=[os.path.basename(p) for p in FIXTURES])
def test_fixture_keeps_every_word_libreoffice_finds(path, libreoffice_odts):
    words = libreoffice_words(libreoffice_odts[path])
    assert words
    ours = our_words(path)
    assert [w for w in words if w not in ours] == []
