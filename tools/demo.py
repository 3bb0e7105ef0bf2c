"""Converts the sample document and prints the result."""
import pathlib
import zurezor

here = pathlib.Path(__file__).resolve().parent.parent / "examples"
print(zurezor.convert("json", "json", (here / "sample.json").read_text(encoding="utf-8")))
