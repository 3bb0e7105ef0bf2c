"""Document trees as a Markdown dialect holds them, for comparing a tree with the one read back
from the dialect's output."""

# Dialects without citations: the writer writes a citation's text, which reads back as text.
NO_CITATIONS = {"gfm", "commonmark_x"}
HTML_FORMATS = ("html", "html4", "html5")


def plain(inlines):
    return "".join(x["c"] if x["t"] == "Str" else " " if x["t"] in ("Space", "SoftBreak") else "" for x in inlines)


def project(tree, fmt, alignments=False):
    """A tree as the dialect `fmt` holds it. Soft breaks count as spaces (and spaces in a row as
    one), a Plain outside list
    items as a Para, the empty comment between two lists as nothing, trailing line feeds of raw
    blocks as nothing, autolink classes as none, table columns as their alignments (with
    `alignments`) or else their count (text tables give widths back from their layout, and a
    simple table's default alignment as left), and in the pipe tables of the CommonMark
    dialects a head row of empty cells as no head (a pipe table always has one). Where the
    dialect has no syntax for a thing, the writer writes text that reads back as text:
    citations (gfm, commonmark_x); curly quotes, heading identifiers (the reader makes its
    own), emoji, bare URLs and raw TeX as gfm reads them."""
    gfm = fmt == "gfm"

    def blocks_or_inlines(items, top):
        out = []
        for item in items:
            if isinstance(item, dict) and item.get("t") == "RawBlock" and item["c"][1].strip() == "<!-- -->":
                continue
            y = walk(item, top)
            for z in (y if isinstance(y, tuple) else (y,)):
                last = out[-1] if out and isinstance(out[-1], dict) else {}
                if isinstance(z, dict) and z.get("t") == "Str" and last.get("t") == "Str":
                    out[-1] = {"t": "Str", "c": last["c"] + z["c"]}
                elif not (isinstance(z, dict) and z.get("t") == "Space" and last.get("t") == "Space"):
                    out.append(z)
        return out

    def walk(x, top=False):
        """A node projected; a tuple stands for the nodes it becomes (none, one or more)."""
        if isinstance(x, list):
            return blocks_or_inlines(x, top)
        if not isinstance(x, dict):
            return x
        t, c = x.get("t"), x.get("c")
        if t == "SoftBreak":
            return {"t": "Space"}
        if t == "Plain" and top:
            return {"t": "Para", "c": walk(c)}
        if t == "Div":
            return {"t": t, "c": [c[0], walk(c[1], True)]}
        if t == "BlockQuote":
            return {"t": t, "c": walk(c, True)}
        if t in ("RawBlock", "RawInline") and gfm and c[0] not in HTML_FORMATS:
            return ()
        if t == "RawBlock":
            return {"t": t, "c": [c[0], c[1].rstrip("\n")]}
        if t == "Table":
            head = c[3][1] if fmt == "markdown" else [r for r in c[3][1] if any(cell[4] for cell in r[1])]
            columns = [s[0] for s in c[2]] if alignments else len(c[2])
            return {"t": t, "c": [c[0], [c[1][0], walk(c[1][1], True)], columns, walk([c[3][0], head])] + walk(c[4:])}
        if t == "Cite" and fmt in NO_CITATIONS:
            return tuple(walk(c[1]))
        if t == "Span" and "emoji" in c[0][1]:
            return ({"t": "Str", "c": ":%s:" % dict(c[0][2]).get("data-emoji", "")},)
        if gfm and t == "Header":
            return {"t": t, "c": [c[0], ["", c[1][1], c[1][2]], walk(c[2])]}
        if gfm and t == "Quoted":
            o, e = ("\u201c", "\u201d") if c[0]["t"] == "DoubleQuote" else ("\u2018", "\u2019")
            return tuple([{"t": "Str", "c": o}] + walk(c[1]) + [{"t": "Str", "c": e}])
        if t == "Link":
            url, text = c[2][0], plain(c[1])
            if gfm and c[2][1] == "" and all(i["t"] == "Str" for i in c[1]) and \
                    url in (text, "mailto:" + text, "http://" + text):
                return ({"t": "Str", "c": text},)
            if c[0] in (["", ["uri"], []], ["", ["email"], []]):
                return {"t": t, "c": [["", [], []]] + walk(c[1:])}
        return {k: walk(v) for k, v in x.items()}

    return walk(tree, True)
