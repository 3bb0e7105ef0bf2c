#!/usr/bin/env python3
"""Writes the DOCX reader's fixtures in tests/data/docx/.

Needs python-docx (PyPI) and, for the LibreOffice fixture, soffice (Debian
libreoffice-writer-nogui). Only needed to regenerate the committed files.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import io
import struct
import zlib

import docx
from docx.enum.style import WD_STYLE_TYPE
from docx.shared import Inches

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "docx")


def style(doc, name, kind=WD_STYLE_TYPE.PARAGRAPH, base=None):
    try:
        return doc.styles[name]
    except KeyError:
        s = doc.styles.add_style(name, kind)
        if base:
            s.base_style = doc.styles[base]
        return s


def python_docx_fixture(path):
    doc = docx.Document()
    for name in ("Author", "Date", "Abstract", "Compact", "Source Code"):
        style(doc, name)
    style(doc, "Verbatim Char", WD_STYLE_TYPE.CHARACTER)
    style(doc, "Summary", base="Heading 2")
    style(doc, "Side Note", base="Normal")
    doc.add_paragraph("A Small Report", style="Title")
    doc.add_paragraph("with a subtitle", style="Subtitle")
    doc.add_paragraph("Ann Author", style="Author")
    doc.add_paragraph("Bo Writer", style="Author")
    doc.add_paragraph("1 May 2026", style="Date")
    doc.add_paragraph("What this is about.", style="Abstract")
    doc.add_paragraph("Introduction", style="Heading 1")
    p = doc.add_paragraph("Plain text, ")
    p.add_run("bold").bold = True
    p.add_run(", ")
    p.add_run("italic").italic = True
    p.add_run(" and ")
    p.add_run("code").style = doc.styles["Verbatim Char"]
    p.add_run(".")
    doc.add_paragraph("A summary heading", style="Summary")
    doc.add_paragraph("first bullet", style="List Bullet")
    doc.add_paragraph("second bullet", style="List Bullet")
    doc.add_paragraph("first number", style="List Number")
    doc.add_paragraph("second number", style="List Number")
    doc.add_paragraph("A quoted line.", style="Quote")
    doc.add_paragraph("int main() {", style="Source Code")
    doc.add_paragraph("  return 0;", style="Source Code")
    doc.add_paragraph("}", style="Source Code")
    doc.add_paragraph("compact one", style="Compact")
    doc.add_paragraph("An aside in a custom style.", style="Side Note")
    doc.add_paragraph("Table 1: numbers", style="Caption")
    t = doc.add_table(rows=3, cols=3)
    for i, row in enumerate(t.rows):
        for j, c in enumerate(row.cells):
            c.text = "r%dc%d" % (i, j)
    t.cell(1, 0).merge(t.cell(1, 1))
    t.cell(1, 2).merge(t.cell(2, 2))
    doc.add_paragraph("The end.")
    doc.save(path)


def tiny_png():
    """A 2x2 red PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"\xff\0\0" * 2 for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def picture_fixture(path):
    doc = docx.Document()
    doc.add_paragraph("Before the picture.")
    doc.add_picture(io.BytesIO(tiny_png()), width=Inches(1), height=Inches(0.5))
    doc.add_paragraph("Figure 1: a red square", style="Caption")
    p = doc.add_paragraph("Inline ")
    p.add_run().add_picture(io.BytesIO(tiny_png()), width=Inches(0.25))
    p.add_run(" picture.")
    doc.save(path)


HTML = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body>
<h1>Office Heading</h1>
<p>Some <b>bold</b> and <i>italic</i> text.</p>
<h2>Lists</h2>
<ol><li>one</li><li>two<ol><li>two a</li></ol></li><li>three</li></ol>
<ul><li>bullet</li></ul>
<blockquote><p>Quoted words.</p></blockquote>
<table border="1"><thead><tr><th>Head A</th><th>Head B</th><th>Head C</th></tr></thead>
<tbody><tr><td colspan="2">wide</td><td rowspan="2">tall</td></tr><tr><td>x</td><td>y</td></tr></tbody></table>
<p>Last paragraph.</p>
</body></html>
"""


def libreoffice_fixture(path, source_name, text, infilter=None):
    """Converts `text` (saved as `source_name`) to DOCX with LibreOffice."""
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not installed: skipping", path)
        return
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, source_name)
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        cmd = [soffice, "--headless", "-env:UserInstallation=file://" + tmp + "/profile"]
        if infilter:
            cmd.append("--infilter=" + infilter)
        cmd += ["--convert-to", "docx:MS Word 2007 XML", "--outdir", tmp, src]
        subprocess.run(cmd, check=True, capture_output=True, timeout=120)
        shutil.copy(os.path.join(tmp, os.path.splitext(source_name)[0] + ".docx"), path)


def main():
    os.makedirs(OUT, exist_ok=True)
    python_docx_fixture(os.path.join(OUT, "styles.docx"))
    picture_fixture(os.path.join(OUT, "pictures.docx"))
    libreoffice_fixture(os.path.join(OUT, "office.docx"), "office.html", HTML, "HTML (StarWriter)")
    # Footnotes, an endnote, a hyperlink, a bookmark reference and a MathML formula.
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "docx_fixture_notes.fodt"), encoding="utf-8") as f:
        libreoffice_fixture(os.path.join(OUT, "notes.docx"), "notes.fodt", f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
