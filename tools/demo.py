"""Converts the sample Markdown document to a standalone HTML page and prints it: a table of
contents, and its Rust code highlighted with the pygments theme."""
import pathlib

import zurezor

sample = pathlib.Path(__file__).resolve().parent.parent / "examples" / "sample.md"
print(zurezor.convert("markdown", "html", sample.read_text(encoding="utf-8"), standalone=True,
                      toc=True, highlight_style="pygments"))
