"""Same-output check for the span-tag pairing: prints the JSON trees of thousands of random
Markdown texts rich in span tags (open, closed, unclosed, nested past the depth limit, inside
emphasis and links). Run it against two builds and compare:

    PYTHONPATH=old/python python3 bench/same_output_spans.py 1 3000 > old.txt
    PYTHONPATH=new/python python3 bench/same_output_spans.py 1 3000 > new.txt
    cmp old.txt new.txt
"""
import json
import random
import sys

from zurezor import convert

TOKENS = ["<span>", "</span>", "<span class=\"a b\" id=x k='v'>", "a", " ", "*e", "*", "<SPAN>",
          "</span >", "<b>", "[l](u)", "\n", "_u_", "`c`", "<span/>"]


def main(seed, count):
    random.seed(seed)
    out = []
    for _ in range(count):
        text = "".join(random.choice(TOKENS) for _ in range(random.randint(1, 200)))
        out.append(convert("markdown", "json", text))
    out.append(convert("markdown", "json", "<span>a" * 100 + "</span>" * 50))
    out.append(convert("markdown", "json", "*" * 70 + "<span>x" * 70 + "*" * 70))
    print(json.dumps(out))


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
