#!/usr/bin/env python3
"""Fails when a layer of src/ includes a header from a layer it must not see.

  base/     includes nothing of ours outside base/
  ast/      includes only base/ and ast/
  highlight/ includes only base/, ast/ and highlight/
  core/     includes only base/, ast/, highlight/ and core/
  template/ includes only base/, ast/, core/, highlight/ and template/
  writers/  includes nothing from readers/

Lines named in tools/include_allow.txt ("<file>: <header>") are known violations still to be
removed; the list may only shrink, so a listed line that no longer occurs fails the check too
(delete it from the list).

  python3 tools/check_includes.py [--write-allow]
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
ALLOW = ROOT / "tools" / "include_allow.txt"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# The folder of a file, and the folders of ours it may not include.
RULES = {
    "base": lambda top: top != "base",
    "ast": lambda top: top not in ("base", "ast"),
    "highlight": lambda top: top not in ("base", "ast", "highlight"),
    "core": lambda top: top not in ("base", "ast", "highlight", "core"),
    "template": lambda top: top not in ("base", "ast", "core", "highlight", "template"),
    "writers": lambda top: top == "readers",
}


def ours():
    return {p.name for p in SRC.iterdir() if p.is_dir()}


def violations():
    layers = ours()
    found = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".hpp", ".cpp", ".h", ".inc") or not path.is_file():
            continue
        rel = path.relative_to(SRC)
        rule = RULES.get(rel.parts[0])
        if rule is None:
            continue
        for header in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            top = header.split("/", 1)[0]
            if "/" not in header or top not in layers:
                continue  # beside the file, a generated table or a library's own header
            if rule(top):
                found.append(f"{rel.as_posix()}: {header}")
    return found


def main():
    found = violations()
    if "--write-allow" in sys.argv[1:]:
        ALLOW.write_text(
            "# Includes that still cross a layer boundary (see tools/check_includes.py).\n"
            "# The list only shrinks: remove a line once its include is gone.\n"
            + "".join(line + "\n" for line in found))
        print(f"{len(found)} lines written to {ALLOW.relative_to(ROOT)}")
        return 0
    allowed = []
    if ALLOW.exists():
        allowed = [line.strip() for line in ALLOW.read_text().splitlines()
                   if line.strip() and not line.lstrip().startswith("#")]
    new = [line for line in found if line not in set(allowed)]
    gone = [line for line in allowed if line not in set(found)]
    for line in new:
        print(f"include across a layer boundary: {line}")
    for line in gone:
        print(f"no longer included, remove from {ALLOW.relative_to(ROOT)}: {line}")
    if new or gone:
        return 1
    if allowed:
        print(f"includes checked; {len(allowed)} known crossings left in {ALLOW.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
