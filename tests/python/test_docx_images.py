"""DOCX images: data from data URIs, sizes in EMU, media parts, relationships and content types."""
import base64
import io
import struct
import zipfile
import zlib

import pytest
from office import soffice, soffice_convert

import zurezor
import growth

from test_docx_writer import (R, w, doc, s, attr, convert, part, body, style_of, text_of)
from trees import para_of

WP = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}"
PIC = "{http://schemas.openxmlformats.org/drawingml/2006/picture}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"


def png(width, height, dpm=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    phys = chunk(b"pHYs", struct.pack(">IIB", dpm, dpm, 1)) if dpm else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + phys +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def data_uri(mime, data):
    return "data:%s;base64,%s" % (mime, base64.b64encode(data).decode())


PNG = png(200, 100)
URI = data_uri("image/png", PNG)


def image(url, kvs=(), alt="alt", title=""):
    return {"t": "Image", "c": [attr("", (), kvs), [s(alt)], [url, title]]}


def extents(z):
    return [(e.get("cx"), e.get("cy")) for e in body(z).iter(WP + "extent")]


@pytest.mark.parametrize("kvs, size", [
    ([], ("2540000", "1270000")),
    ([("width", "50%")], ("2540000", "1270000")),
    ([("width", "10%")], ("533400", "266700")),
    ([("width", "2in")], ("1828800", "914400")),
    ([("width", "96px"), ("height", "1cm")], ("914400", "360000")),
    ([("width", "3em")], ("2540000", "1270000")),
    ([("height", "50")], ("952500", "476250")),
    ([("width", "1e999999in")], ("2540000", "1270000")),
    ([("width", "99999999999999999999999in")], ("9223372036854775807", "9223372036854775807")),
])
def test_sizes(kvs, size):
    assert extents(convert(doc([para_of(image(URI, kvs))]))) == [size]


def test_drawing_media_and_relationships():
    z = convert(doc([para_of(image(URI, title="T"), image(URI))]))
    assert z.namelist()[8:9] == ["word/media/rId9.png"]
    assert z.read("word/media/rId9.png") == PNG
    assert z.getinfo("word/media/rId9.png").compress_type == zipfile.ZIP_STORED
    docprs = [(d.get("id"), d.get("name"), d.get("descr"), d.get("title")) for d in body(z).iter(WP + "docPr")]
    assert docprs == [("10", "Picture", "alt", "T"), ("13", "Picture", "alt", "")]
    cnv = [(c.get("id"), c.get("descr")) for c in body(z).iter(PIC + "cNvPr")]
    assert cnv == [("11", ""), ("14", "")]
    blips = [b.get("{%s}embed" % R) for b in body(z).iter(A + "blip")]
    assert blips == ["rId9", "rId9"]  # one media part per source
    rels = [(r.get("Id"), r.get("Target")) for r in part(z, "word/_rels/document.xml.rels")][8:]
    assert rels == [("rId9", "media/rId9.png")]
    types = [(o.get("PartName"), o.get("ContentType")) for o in part(z, "[Content_Types].xml")][15:]
    assert types == [("/word/media/rId9.png", "image/png")]
    run = body(z).find(w("p")).find(w("r"))
    assert run.find(w("drawing") + "/" + WP + "inline") is not None


def test_missing_data_falls_back_to_the_description():
    for url in ["http://example.org/x.png", "missing.png", "data:image/png,notbase64"]:
        z = convert(doc([para_of(image(url, alt="the alt"))]))
        assert list(body(z).iter(w("drawing"))) == []
        assert text_of(body(z)) == "the alt"
        assert z.namelist()[8] == "word/styles.xml"


@pytest.mark.parametrize("mime, name, ctype", [
    ("image/", "rId9.bin", "application/octet-stream"),
    ("image/x y#z", "rId9.bin", "application/octet-stream"),
    ("image/gif", "rId9.gif", "image/gif"),
    ("application/octet-stream", "rId9.bin", "application/octet-stream"),
])
def test_media_names_and_types_are_valid_part_names(mime, name, ctype):
    z = convert(doc([para_of(image(data_uri(mime, PNG)))]))
    assert z.namelist()[8] == "word/media/" + name
    types = [(o.get("PartName"), o.get("ContentType")) for o in part(z, "[Content_Types].xml")][15:]
    assert types == [("/word/media/" + name, ctype)]


def test_figure_with_one_image():
    fig = {"t": "Figure", "c": [attr("fig"), [None, [para_of(s("Cap"))]], [para_of(image(URI))]]}
    z = convert(doc([fig]))
    kids = list(body(z))
    assert [k.tag.split("}")[1] for k in kids] == ["bookmarkStart", "p", "p", "bookmarkEnd", "sectPr"]
    assert style_of(kids[1]) == "CaptionedFigure" and kids[1].find(w("r") + "/" + w("drawing")) is not None
    assert kids[1].find(w("r") + "/" + w("rPr")) is None
    assert (style_of(kids[2]), text_of(kids[2])) == ("ImageCaption", "Cap")
    missing = {"t": "Figure", "c": [attr(), [None, []], [para_of(image("nope.png", alt="desc"))]]}
    z = convert(doc([missing]))
    assert text_of(body(z).find(w("tbl"))) == "desc"


def test_one_picture_drawn_many_times_is_stored_once():
    big = png(300, 300)
    uri = data_uri("image/png", big)
    n = 2000
    z = growth.scaled(lambda k: doc([para_of(*[image(uri) for _ in range(k)])]), convert, n)
    media = [x for x in z.namelist() if x.startswith("word/media/")]
    assert media == ["word/media/rId9.png"]
    ids = [d.get("id") for d in body(z).iter(WP + "docPr")]
    assert ids[:2] == ["10", "13"] and ids[-1] == str(10 + 3 * (4 * n - 1))


def test_python_docx_reads_inline_shapes(tmp_path):
    docx = pytest.importorskip("docx", reason="python-docx not installed")
    path = tmp_path / "img.docx"
    path.write_bytes(zurezor.convert("json", "docx", doc([para_of(image(URI), image(URI, [("width", "10%")]))])))
    d = docx.Document(str(path))
    assert [(sh.width, sh.height) for sh in d.inline_shapes] == [(2540000, 1270000), (533400, 266700)]


def test_libreoffice_opens_pictures(tmp_path):
    soffice()
    fig = {"t": "Figure", "c": [attr("fig"), [None, [para_of(s("Cap"))]], [para_of(image(URI))]]}
    path = tmp_path / "pics.docx"
    path.write_bytes(zurezor.convert("json", "docx+native_numbering", doc([para_of(s("before"), image(URI)), fig])))
    out = tmp_path / "out"
    env = {"HOME": str(tmp_path), "PATH": "/usr/bin:/bin"}
    soffice_convert([path], "odt", out, tmp_path, env=env)
    odt = zipfile.ZipFile(out / "pics.odt")
    content = odt.read("content.xml").decode()
    assert content.count("<draw:image ") == 2
    assert "before" in content and "Cap" in content
