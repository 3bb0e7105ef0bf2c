#!/usr/bin/env python3
"""Writes the ODT reader's fixtures in tests/data/odt/.

Needs odfpy (PyPI) and, for the LibreOffice fixture, soffice (Debian
libreoffice-writer-nogui). Only needed to regenerate the committed files.
"""
import base64
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

from odf.namespaces import TEXTNS
from odf.opendocument import OpenDocumentText
from odf.style import ListLevelProperties, Style, TextProperties
from odf.table import CoveredTableCell, Table, TableCell, TableColumn, TableHeaderRows, TableRow
from odf.text import (H, A, Bookmark, BookmarkRef, List, ListItem, ListLevelStyleBullet, ListLevelStyleNumber,
                      ListStyle, Note, NoteBody, NoteCitation, P, ReferenceMarkStart, ReferenceMarkEnd,
                      ReferenceRef, S, Span, Tab, LineBreak)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "odt")


def odfpy_fixture(path):
    doc = OpenDocumentText()
    bold = Style(name="Bold", family="text")
    bold.addElement(TextProperties(fontweight="bold"))
    ital = Style(name="Ital", family="text")
    ital.addElement(TextProperties(fontstyle="italic"))
    sup = Style(name="Sup", family="text")
    sup.addElement(TextProperties(textposition="super 58%"))
    for s in (bold, ital, sup):
        doc.automaticstyles.addElement(s)
    numbered = ListStyle(name="Numbered")
    for level, fmt in ((1, "1"), (2, "a")):
        lvl = ListLevelStyleNumber(level=level, numformat=fmt, numsuffix=".", startvalue=1)
        lvl.addElement(ListLevelProperties())
        numbered.addElement(lvl)
    bullets = ListStyle(name="Bullets")
    bullets.addElement(ListLevelStyleBullet(level=1, bulletchar="*"))
    doc.automaticstyles.addElement(numbered)
    doc.automaticstyles.addElement(bullets)

    t = doc.text
    t.addElement(H(outlinelevel=1, text="A Small Report"))
    p = P(text="Plain text, ")
    p.addElement(Span(stylename=bold, text="bold"))
    p.addText(", ")
    p.addElement(Span(stylename=ital, text="italic"))
    p.addText(" and E = mc")
    p.addElement(Span(stylename=sup, text="2"))
    p.addText(".")
    t.addElement(p)
    p = P(text="Spaced")
    p.addElement(S(c=3))
    p.addText("out")
    p.addElement(Tab())
    p.addText("tabbed")
    p.addElement(LineBreak())
    p.addText("broken.")
    t.addElement(p)
    p = P()
    p.addElement(Bookmark(name="target"))
    p.addText("A bookmarked sentence with a ")
    p.addElement(ReferenceMarkStart(name="mark1"))
    p.addText("reference mark")
    p.addElement(ReferenceMarkEnd(name="mark1"))
    p.addText(".")
    t.addElement(p)
    p = P(text="See ")
    p.addElement(BookmarkRef(refname="target", referenceformat="text", text="the bookmark"))
    p.addText(", ")
    # odfpy garbles the attributes of ReferenceRef given by keyword: name them qualified.
    p.addElement(ReferenceRef(qattributes={(TEXTNS, "ref-name"): "mark1", (TEXTNS, "reference-format"): "text"},
                              text="the mark"))
    p.addText(" and ")
    p.addElement(A(href="https://example.org/", text="a link"))
    p.addText(".")
    note = Note(id="ftn1", noteclass="footnote")
    note.addElement(NoteCitation(text="1"))
    body = NoteBody()
    body.addElement(P(text="The note text."))
    note.addElement(body)
    p.addElement(note)
    t.addElement(p)

    lst = List(stylename=numbered)
    for word in ("first", "second"):
        item = ListItem()
        item.addElement(P(text="The %s item" % word))
        lst.addElement(item)
    inner = List()
    item = ListItem()
    item.addElement(P(text="A nested item"))
    inner.addElement(item)
    lst.lastChild.addElement(inner)
    t.addElement(lst)
    lst = List(stylename=bullets)
    item = ListItem()
    item.addElement(P(text="A bullet"))
    lst.addElement(item)
    t.addElement(lst)

    table = Table(name="T1")
    table.addElement(TableColumn(numbercolumnsrepeated=3))
    head = TableHeaderRows()
    row = TableRow()
    for h in ("Name", "Kind", "Size"):
        c = TableCell()
        c.addElement(P(text=h))
        row.addElement(c)
    head.addElement(row)
    table.addElement(head)
    row = TableRow()
    c = TableCell(numberrowsspanned=2)
    c.addElement(P(text="tall"))
    row.addElement(c)
    c = TableCell(numbercolumnsspanned=2)
    c.addElement(P(text="wide"))
    row.addElement(c)
    row.addElement(CoveredTableCell())
    table.addElement(row)
    row = TableRow()
    row.addElement(CoveredTableCell())
    for v in ("x", "y"):
        c = TableCell()
        c.addElement(P(text=v))
        row.addElement(c)
    table.addElement(row)
    t.addElement(table)
    doc.save(path)


def png_bytes():
    raw = b"\x00\xff\x00\x00"
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:math="http://www.w3.org/1998/Math/MathML"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
<text:h text:outline-level="1">Formulas and pictures</text:h>
<text:p>The formula <draw:frame draw:name="Object1" svg:width="2cm" svg:height="1cm"><draw:object>
<math:math><math:semantics><math:mrow><math:msup><math:mi>a</math:mi><math:mn>2</math:mn></math:msup>
<math:mo>+</math:mo><math:mfrac><math:mi>b</math:mi><math:mn>3</math:mn></math:mfrac></math:mrow>
<math:annotation math:encoding="StarMath 5.0">a^2 + b over 3</math:annotation></math:semantics></math:math>
</draw:object></draw:frame> stands inline.</text:p>
<text:p>A picture: <draw:frame draw:name="Pic" svg:width="1in" svg:height="1in"><draw:image>
<office:binary-data>%s</office:binary-data></draw:image></draw:frame> ends here.</text:p>
</office:text></office:body></office:document>
"""


def soffice_fixture(path):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not installed: skipping %s" % path)
        return
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "office.fodt")
        with open(src, "w") as f:
            f.write(FODT % base64.b64encode(png_bytes()).decode())
        subprocess.run([soffice, "-env:UserInstallation=file://%s/profile" % tmp, "--headless", "--convert-to",
                        "odt", "--outdir", tmp, src], check=True, capture_output=True, timeout=120)
        shutil.copy(os.path.join(tmp, "office.odt"), path)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    odfpy_fixture(os.path.join(OUT, "odfpy.odt"))
    soffice_fixture(os.path.join(OUT, "office.odt"))
