"""GitHub-style heading identifiers over long ASCII runs, non-ASCII after them, and repeats."""

import pytest

import zurezor

CASES = [
    ('gfm', '# Eight by Eight Bytes All ASCII Here\n', '<h1 id="eight-by-eight-bytes-all-ascii-here">Eight by Eight Bytes All\nASCII Here</h1>'),
    ('gfm', '# ABCDEFGH\n\n# abcdefgh\n\n# ABCDEFGH\n', '<h1 id="abcdefgh">ABCDEFGH</h1>\n<h1 id="abcdefgh-1">abcdefgh</h1>\n<h1 id="abcdefgh-2">ABCDEFGH</h1>'),
    ('gfm', '# Long ASCII run then Über Straße\n', '<h1 id="long-ascii-run-then-über-straße">Long ASCII run then Über\nStraße</h1>'),
    ('gfm', '# Ünïcode first then a long ASCII tail of words\n', '<h1 id="ünïcode-first-then-a-long-ascii-tail-of-words">Ünïcode first\nthen a long ASCII tail of words</h1>'),
    ('gfm', '# punctuation!!! (and) [brackets] ... under_score - dash\n', '<h1 id="punctuation-and-brackets--under_score---dash">punctuation!!!\n(and) [brackets] ... under_score - dash</h1>'),
    ('gfm', '# 1234567890 numbers\tand\ttabs 0987654321\n', '<h1 id="1234567890-numbers-and-tabs-0987654321">1234567890 numbers and\ntabs 0987654321</h1>'),
    ('gfm', '# Repeated Long Heading Title\n\n# Repeated Long Heading Title\n\n# Repeated Long Heading Title-1\n', '<h1 id="repeated-long-heading-title">Repeated Long Heading Title</h1>\n<h1 id="repeated-long-heading-title-1">Repeated Long Heading Title</h1>\n<h1 id="repeated-long-heading-title-1">Repeated Long Heading\nTitle-1</h1>'),
    ('commonmark+gfm_auto_identifiers', '# Sixteen chars!!\n\n# 😀 emoji after a long ASCII run\n', '<h1 id="sixteen-chars">Sixteen chars!!</h1>\n<h1 id="-emoji-after-a-long-ascii-run">😀 emoji after a long ASCII\nrun</h1>'),
    ('org', '* A Long Org Heading With Words\n* A Long Org Heading With Words\n', '<h1 id="a-long-org-heading-with-words">A Long Org Heading With\nWords</h1>\n<h1 id="a-long-org-heading-with-words-1">A Long Org Heading With\nWords</h1>'),
    ('html+gfm_auto_identifiers', '<h2>Heading From HTML In Bytes</h2><h2>Heading From HTML In Bytes</h2>', '<h2 id="heading-from-html-in-bytes">Heading From HTML In Bytes</h2>\n<h2 id="heading-from-html-in-bytes-1">Heading From HTML In Bytes</h2>'),
]


@pytest.mark.parametrize("reader, text, expected", CASES)
def test_gfm_identifiers(reader, text, expected):
    assert zurezor.convert(reader, "html", text) == expected
