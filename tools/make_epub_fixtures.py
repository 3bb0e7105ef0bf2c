#!/usr/bin/env python3
"""Regenerates the EPUB reader fixtures in tests/data/epub/.

Needs EbookLib (pip install ebooklib), LibreOffice (Debian libreoffice-writer-nogui: soffice)
and epubcheck (Debian epubcheck; its jar is run with java -jar). Every book is checked with
epubcheck after it is made. The tests only read the committed files.
"""
import base64
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "epub")
EPUBCHECK = "/usr/share/java/epubcheck.jar"

# A 1x1 PNG.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")


def ebooklib_book(path):
    from ebooklib import epub
    book = epub.EpubBook()
    book.set_identifier("urn:uuid:5a4c1f7e-0000-4000-8000-000000000001")
    book.set_title("A Small Book")
    book.set_language("en")
    # Each creator gets its own id: the default ids would repeat.
    book.add_author("Ann Author", uid="creator1")
    book.add_author("Bob Writer", uid="creator2")
    book.add_metadata("DC", "publisher", "Fixture Press")
    book.add_metadata("DC", "description", "Chapters in folders, notes, links and pictures.")
    cover = epub.EpubCover(file_name="images/cover.png")
    cover.content = PNG
    book.add_item(cover)
    book.add_metadata(None, "meta", "", {"name": "cover", "content": "cover-img"})
    pic = epub.EpubImage(uid="pic", file_name="images/pic.png", media_type="image/png", content=PNG)
    book.add_item(pic)
    c1 = epub.EpubHtml(title="Chapter One", file_name="text/part1/ch1.xhtml", lang="en")
    c1.content = (
        '<h1 id="one">Chapter One</h1>'
        '<p>The first chapter has a note<a epub:type="noteref" href="#fn1">1</a> and a '
        '<a href="../part2/ch2.xhtml#p2">link to the second chapter</a>.</p>'
        '<p><img src="../../images/pic.png" alt="a picture"/></p>'
        '<aside epub:type="footnote" id="fn1"><p>The note of chapter one.</p></aside>')
    c2 = epub.EpubHtml(title="Chapter Two", file_name="text/part2/ch2.xhtml", lang="en")
    c2.content = (
        '<h1>Chapter Two</h1>'
        '<p id="p2">The second chapter points back to <a href="../part1/ch1.xhtml">the first</a>.</p>'
        '<ul><li>One item</li><li>Another item</li></ul>')
    book.add_item(c1)
    book.add_item(c2)
    book.toc = (epub.Link("text/part1/ch1.xhtml", "Chapter One", "ch1"),
                epub.Link("text/part2/ch2.xhtml", "Chapter Two", "ch2"))
    book.add_item(epub.EpubNcx())
    book.add_item(epub.EpubNav())
    book.spine = ["nav", c1, c2]
    epub.write_epub(path, book)


FLAT_ODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:meta><dc:title>Office Book</dc:title><meta:initial-creator>Carla Office</meta:initial-creator>
 <dc:creator>Carla Office</dc:creator><dc:language>en</dc:language></office:meta>
 <office:body><office:text>
  <text:h text:outline-level="1">First Heading</text:h>
  <text:p>A paragraph written by LibreOffice<text:note text:id="n1" text:note-class="footnote">
   <text:note-citation>1</text:note-citation><text:note-body><text:p>A footnote from the office suite.</text:p></text:note-body></text:note>.</text:p>
  <text:list><text:list-item><text:p>First point</text:p></text:list-item>
   <text:list-item><text:p>Second point</text:p></text:list-item></text:list>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>cell a</text:p></table:table-cell>
   <table:table-cell><text:p>cell b</text:p></table:table-cell></table:table-row></table:table>
  <text:h text:outline-level="1">Second Heading</text:h>
  <text:p>The last words.</text:p>
 </office:text></office:body></office:document>
"""


def libreoffice_book(path):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "office.fodt")
        with open(src, "w", encoding="utf-8") as f:
            f.write(FLAT_ODT)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "epub", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        with open(os.path.join(tmp, "office.epub"), "rb") as f:
            data = f.read()
    with open(path, "wb") as f:
        f.write(data)


def own_writer_book(path):
    sys.path.insert(0, os.path.join(HERE, "..", "build", "dev", "python"))
    import zurezor
    md = ("---\ntitle: Written Here\nauthor: [Dee, Eve]\nlang: en\n---\n\n# Start\n\n"
          "A first chapter with a note[^a] and a [link](#end).\n\n[^a]: Its note.\n\n"
          "# End\n\nThe *last* chapter.\n")
    with open(path, "wb") as f:
        f.write(zurezor.convert("markdown", "epub", md))


# LibreOffice writes the CSS property "direction" into its style sheet, which epubcheck reports
# as CSS-001; the book is kept as LibreOffice makes it, and that is the only error allowed.
EXPECTED_ERRORS = {"libreoffice.epub": {"CSS-001"}}


def epubcheck(path):
    r = subprocess.run(["java", "-jar", EPUBCHECK, "-q", path], capture_output=True, text=True)
    out = r.stdout + r.stderr
    codes = {line.split("(")[1].split(")")[0] for line in out.splitlines()
             if line.startswith(("ERROR(", "FATAL("))}
    allowed = EXPECTED_ERRORS.get(os.path.basename(path), set())
    ok = codes <= allowed
    print(os.path.basename(path), "epubcheck:", "ok" if r.returncode == 0 else
          "only the expected %s" % sorted(codes) if ok else "FAILED")
    if not ok:
        print(out)
    return ok


def main():
    os.makedirs(OUT, exist_ok=True)
    ok = True
    for name, make in (("ebooklib.epub", ebooklib_book), ("libreoffice.epub", libreoffice_book),
                       ("writer.epub", own_writer_book)):
        path = os.path.join(OUT, name)
        make(path)
        ok = epubcheck(path) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
