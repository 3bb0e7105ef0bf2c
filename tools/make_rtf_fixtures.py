#!/usr/bin/env python3
"""Writes tests/data/rtf/frames.rtf: LibreOffice's RTF of a small document with a text frame, a
shape with text, a table nested in a table cell and pictures stored as WMF, EMF and PNG.

Needs soffice (Debian libreoffice-writer-nogui). Run once; commit the .rtf file:
    python3 tools/make_rtf_fixtures.py
"""
import base64
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "rtf")


def wmf():
    """A placeable Windows metafile drawing one rectangle."""
    records = struct.pack("<IHhhhh", 7, 0x041B, 10, 20, 0, 0)  # Rectangle(0, 0, 20, 10)
    records += struct.pack("<IH", 3, 0)  # end of file
    size = (18 + len(records)) // 2
    header = struct.pack("<HHHIHI", 1, 9, 0x0300, size, 0, 7) + struct.pack("<H", 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 20, 10, 1440, 0)
    check = 0
    for (word,) in struct.iter_unpack("<H", placeable[:20]):
        check ^= word
    return placeable[:20] + struct.pack("<H", check) + header + records


def emf():
    """An enhanced metafile with nothing but its header and end."""
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    size = 88 + len(eof)
    header = struct.pack("<II4i4iIIIIHHIIII2i2i", 1, 88, 0, 0, 19, 9, 0, 0, 500, 250,
                         0x464D4520, 0x10000, size, 2, 1, 0, 0, 0, 0, 0, 1024, 768, 320, 240)
    return header + eof


def png():
    """A 2 by 2 red PNG."""
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * 2 for _ in range(2))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def picture(name, data, desc):
    return ('<draw:frame draw:name="%s" text:anchor-type="as-char" svg:width="1cm" svg:height="0.5cm">'
            '<draw:image><office:binary-data>%s</office:binary-data></draw:image><svg:desc>%s</svg:desc>'
            '</draw:frame>' % (name, base64.b64encode(data).decode("ascii"), desc))


def cell(*paragraphs):
    return "<table:table-cell>%s</table:table-cell>" % "".join(paragraphs)


def table(name, rows):
    return ('<table:table table:name="%s"><table:table-column table:number-columns-repeated="2"/>%s</table:table>'
            % (name, "".join("<table:table-row>%s</table:table-row>" % "".join(r) for r in rows)))


def document():
    inner = table("Inner", [[cell("<text:p>in 1</text:p>"), cell("<text:p>in 2</text:p>")],
                            [cell("<text:p>in 3</text:p>"), cell("<text:p>in 4</text:p>")]])
    outer = table("Outer", [[cell("<text:p>outer a</text:p>"), cell("<text:p>outer b</text:p>", inner)],
                            [cell("<text:p>outer c</text:p>"), cell("<text:p>outer d</text:p>")]])
    body = (
        "<text:p>Before the frame.</text:p>"
        '<text:p>Anchor before <draw:frame draw:name="Frame1" text:anchor-type="as-char" svg:width="5cm" '
        'svg:height="2cm"><draw:text-box><text:p>Text in a frame.</text:p><text:p>Second frame line.</text:p>'
        "</draw:text-box></draw:frame> anchor after.</text:p>"
        '<text:p><draw:rect draw:name="Shape1" text:anchor-type="paragraph" svg:width="4cm" svg:height="2cm" '
        'svg:x="1cm" svg:y="1cm"><text:p>Text in a shape.</text:p></draw:rect>Shape anchor.</text:p>'
        + outer +
        "<text:p>Pictures: " + picture("Wmf1", wmf(), "A metafile box") + " and "
        + picture("Emf1", emf(), "An enhanced metafile") + " and " + picture("Png1", png(), "A red square")
        + " end.</text:p><text:p>After all.</text:p>")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
            'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
            'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">'
            "<office:body><office:text>" + body + "</office:text></office:body></office:document>\n")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "frames.fodt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(document())
        subprocess.run(["soffice", "-env:UserInstallation=file://%s/profile" % tmp, "--headless",
                        "--convert-to", "rtf:Rich Text Format", "--outdir", tmp, source],
                       check=True, capture_output=True, timeout=300)
        shutil.copy(os.path.join(tmp, "frames.rtf"), os.path.join(OUT, "frames.rtf"))


if __name__ == "__main__":
    main()
