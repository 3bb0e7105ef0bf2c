"""Highlighted code in LaTeX: each token's text with control characters dropped and TeX's special
characters escaped, in code blocks and inline code."""

import json
import re

import pytest

from zurezor import convert

TEX = {"#": "\\#", "%": "\\%", "&": "\\&", "'": "\\textquotesingle{}", "-": "{-}", "<": "\\textless{}",
       "~": "\\textasciitilde{}", ">": "\\textgreater{}", "\\": "\\textbackslash{}", "^": "\\^{}", "_": "\\_",
       "`": "\\textasciigrave{}", "{": "\\{", "}": "\\}"}


def is_control(c):
    o = ord(c)
    return (o < 0x20 and c not in "\t\n") or o == 0x7F or 0x80 <= o < 0xA0


def tex(text):
    return "".join(TEX.get(c, c) for c in text if not is_control(c))


def doc(block):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [block]})


def plain_line(line):
    if not line:
        return ""
    return tex(line) if line.strip(" \t\x0b\x0c\r\x85\xa0") == "" else "\\NormalTok{" + tex(line) + "}"


# A token is "\\NameTok{" text "}" or bare white space; inside, an escape is a backslash and one
# character, "\\^{}", a backslash, letters and "{}", or "{-}".
TOKEN = re.compile(r"\\[A-Za-z]+Tok\{((?:\\\^\{\}|\\[a-z]+\{\}|\\.|\{-\}|[^{}\\])*)\}|([ \t]+)")


def token_texts(body):
    """The texts of the tokens in body, escapes kept, checked to cover body whole."""
    pieces = list(TOKEN.finditer(body))
    assert "".join(m.group(0) for m in pieces) == body
    return "".join(m.group(1) or m.group(2) or "" for m in pieces)


LINES = [
    "a#b%c&d'e-f<g~h>i\\j^k_l`m{n}o",
    "\x01x\x02y\x7fz\x1f",
    "é\u0080\u009f\u00a0\u00a9ü",
    "-" * 40 + "{}" * 10,
    "   ",
    "",
    "plain text with no special characters at all",
]


@pytest.mark.parametrize("line", LINES)
def test_plain_lines_of_a_block(line):
    code = "\n".join([line, "x", line, "y"])
    block = {"t": "CodeBlock", "c": [["", ["nosuch", "numberLines"], []], code]}
    out = convert("json", "latex", doc(block), highlight_style="kate")
    body = "\n".join(plain_line(x) for x in code.split("\n"))
    assert out == "\\begin{Shaded}\n\\begin{Highlighting}[numbers=left,,]\n" + body + \
        "\n\\end{Highlighting}\n\\end{Shaded}"


@pytest.mark.parametrize("line", LINES)
def test_highlighted_tokens_keep_the_text(line):
    # Whatever the tokens, their texts together are the escaped line.
    code = f'let s = "{line}"; // {line}'
    block = {"t": "CodeBlock", "c": [["", ["rust"], []], code]}
    out = convert("json", "latex", doc(block), highlight_style="kate")
    body = out.split("\\begin{Highlighting}[]\n", 1)[1].rsplit("\n\\end{Highlighting}", 1)[0]
    assert token_texts(body) == tex(code)


def test_inline_code_escapes_and_bars():
    text = 'a|b "<x>" #1 \x01'
    para = {"t": "Para", "c": [{"t": "Code", "c": [["", ["rust"], []], text]}]}
    out = convert("json", "latex", doc(para), highlight_style="kate")
    assert out.startswith("\\VERB|") and out.endswith("|")
    inner = out[len("\\VERB|"):-1].replace("\\VerbBar{}", "|")
    assert token_texts(inner) == tex(text)
