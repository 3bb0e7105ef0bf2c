#!/usr/bin/env python3
"""Generates src/highlight/themes_data.cpp: the JSON texts of the eight built-in themes.

The values live in THEME_TABLE below, one column per theme. Colours are written without their
"#"; "-" means the key is null (for a kind row: an entry without a text colour); an empty cell
means the theme has no entry for that kind; "on RRGGBB" gives a background colour and the letters
b, i, u set bold, italic and underline.

Usage: python3 tools/gen_themes.py [--check]
"""
import json
import pathlib
import sys

THEME_TABLE = """
| | "pygments" | "tango" | "espresso" | "zenburn" | "kate" | "monochrome" | "breezedark" | "haddock" |
|---|---|---|---|---|---|---|---|---|
| text colour | - | - | bdae9d | cccccc | 1f1c1b | - | cfcfc2 | - |
| background colour | - | f8f8f8 | 2a211c | 303030 | ffffff | - | 232629 | - |
| line-number colour | aaaaaa | aaaaaa | bdae9d | - | a0a0a0 | - | 7a7c7d | aaaaaa |
| line-number background colour | - | - | 2a211c | - | ffffff | - | 232629 | - |
| `Normal` |  |  |  |  | 1f1c1b |  | cfcfc2 |  |
| `Keyword` | 007020 b | 204a87 b | 43a8ed b | f0dfaf | 1f1c1b b | - b | cfcfc2 b | 0000ff |
| `DataType` | 902000 | 204a87 | - u | dfdfbf | 0057ae | - u | 2980b9 |  |
| `DecVal` | 40a070 | 0000cf | 44aa43 | dcdccc | b08000 |  | f67400 |  |
| `BaseN` | 40a070 | 0000cf | 44aa43 | dca3a3 | b08000 |  | f67400 |  |
| `Float` | 40a070 | 0000cf | 44aa43 | c0bed1 | b08000 |  | f67400 |  |
| `Constant` | 880000 | 8f5902 | - | dca3a3 b | aa5500 |  | 27aeae b | - |
| `Char` | 4070a0 | 4e9a06 | 049b0a | dca3a3 | 924c9d |  | 3daee9 | 008080 |
| `SpecialChar` | 4070a0 | ce5c00 b | 049b0a | dca3a3 | 3daee9 |  | 3daee9 | 008080 |
| `String` | 4070a0 | 4e9a06 | 049b0a | cc9393 | bf0303 |  | f44f4f | 008080 |
| `VerbatimString` | 4070a0 | 4e9a06 | 049b0a | cc9393 | bf0303 |  | da4453 | 008080 |
| `SpecialString` | bb6688 | 4e9a06 | 049b0a | cc9393 | ff5500 |  | da4453 | 008080 |
| `Import` | 008000 b | - | - | - | ff5500 |  | 27ae60 | - |
| `Comment` | 60a0b0 i | 8f5902 i | 0066ff bi | 7f9f7f | 898887 | - i | 7a7c7d | 008000 |
| `Documentation` | ba2121 i | 8f5902 bi | 0066ff i | 7f9f7f | 607880 | - i | a43340 | 008000 |
| `Annotation` | 60a0b0 bi | 8f5902 bi | 0066ff bi | 7f9f7f b | ca60ca | - i | 3f8058 | 008000 |
| `CommentVar` | 60a0b0 bi | 8f5902 bi |  | 7f9f7f b | 0095ff | - i | 7f8c8d | 008000 |
| `Function` | 06287e | 204a87 b | ff9358 b | efef8f | 644a9b |  | 8e44ad |  |
| `Variable` | 19177c | 000000 | - | - | 0057ae |  | 27aeae | - |
| `ControlFlow` | 007020 b | 204a87 b | 43a8ed b | f0dfaf | 1f1c1b b | - b | fdbc4b b | 0000ff |
| `Operator` | 666666 | ce5c00 b | - | f0efd0 | 1f1c1b |  | cfcfc2 | - |
| `BuiltIn` | 008000 |  | - | - | 644a9b b |  | 7f8c8d | - |
| `Extension` | - | - | - | - | 0095ff b |  | 0099ff b | - |
| `Preprocessor` | bc7a00 | 8f5902 i | - b | ffcfaf b | 006e28 | - b | 27ae60 | ff4000 |
| `Attribute` | 7d9029 | 204a87 | - | - | 0057ae |  | 2980b9 | - |
| `RegionMarker` |  |  |  |  | 0057ae on e0e9f8 |  | 2980b9 on 153042 |  |
| `Information` | 60a0b0 bi | 8f5902 bi | 0066ff bi | 7f9f7f b | b08000 | - i | c45b00 | 008000 |
| `Warning` | 60a0b0 bi | 8f5902 bi | ffff00 b | 7f9f7f b | bf0303 | - i | da4453 | 008000 b |
| `Alert` | ff0000 b | ef2929 | ffff00 | ffcfaf | bf0303 on f7e6e6 b | - b | 95da4c on 4d1f24 b | ff0000 |
| `Error` | ff0000 b | a40000 b | ffff00 b | c3bf9f | bf0303 u | - b | da4453 u | ff0000 b |
| `Other` | 007020 | 8f5902 |  | efef8f | 006e28 |  | 27ae60 | ff4000 |
"""

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "src" / "highlight" / "themes_data.cpp"

THEME_KEYS = {
    "text colour": "text-color",
    "background colour": "background-color",
    "line-number colour": "line-number-color",
    "line-number background colour": "line-number-background-color",
}


def colour(text):
    return None if text == "-" else "#" + text


def style_cell(cell):
    words = cell.split()
    style = {"text-color": None, "background-color": None,
             "bold": False, "italic": False, "underline": False}
    if words[0] != "-":
        style["text-color"] = "#" + words[0]
    rest = words[1:]
    if len(rest) >= 2 and rest[0] == "on":
        style["background-color"] = "#" + rest[1]
        rest = rest[2:]
    for flags in rest:
        for f in flags:
            style[{"b": "bold", "i": "italic", "u": "underline"}[f]] = True
    return style


def parse_table():
    rows = [line for line in THEME_TABLE.strip().splitlines() if line.startswith("|")]
    header = [c.strip().strip('"') for c in rows[0].strip("|").split("|")][1:]
    themes = {name: {"text-styles": {}} for name in header}
    for line in rows[2:]:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        label, values = cells[0], cells[1:]
        assert len(values) == len(header), line
        for name, value in zip(header, values):
            if label in THEME_KEYS:
                themes[name][THEME_KEYS[label]] = colour(value)
            elif value:
                themes[name]["text-styles"][label.strip("`")] = style_cell(value)
    ordered = []
    for name in header:
        t = themes[name]
        ordered.append((name, {k: t[k] for k in list(THEME_KEYS.values()) + ["text-styles"]}))
    return ordered


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def render():
    lines = [
        "// generated by tools/gen_themes.py; do not edit.",
        '#include "highlight/builtin_themes.hpp"',
        "",
        "namespace brenk_highlight::registry {",
        "",
        "namespace {",
        "",
        "constexpr BuiltinTheme kBuiltinThemes[] = {",
    ]
    for name, theme in parse_table():
        text = json.dumps(theme, indent=2)
        lines.append("    {" + cpp_string(name) + ",")
        body = text.split("\n")
        for i, part in enumerate(body):
            sep = "\\n" if i + 1 < len(body) else ""
            lines.append("     " + cpp_string(part + sep.replace("\\n", "\n")).replace("\n", "\\n"))
        lines[-1] += "},"
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const BuiltinTheme> builtin_themes() { return kBuiltinThemes; }",
        "",
        "}  // namespace brenk_highlight::registry",
        "",
    ]
    return "\n".join(lines)


def main():
    text = render()
    if "--check" in sys.argv:
        if OUTPUT.read_text() != text:
            print(f"{OUTPUT} is out of date; run tools/gen_themes.py", file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
