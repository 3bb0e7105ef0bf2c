"""The DocBook writer: case tables through convert, and DocBook 5 validation with jing."""
import json
import os
import shutil
import subprocess
import tempfile

import pytest

import zurezor
import growth

RNG = "/usr/share/xml/docbook/schema/rng/5.0/docbook.rng"


def J(blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": blocks})


CASES_MD = [
    ('layout example', '# Intro {#intro}\n\nHello world.\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="intro">\n  <title>Intro</title>\n  <para>\n    Hello world.\n  </para>\n</section>'),
    ('no headers: paragraphs', 'Plain text here.\n\nSecond para.\n', {},
     '<para>\n  Plain text here.\n</para>\n<para>\n  Second para.\n</para>'),
    ('levels 2 and 4', '## A\n\n#### B\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="a">\n  <title>A</title>\n  <section xml:id="b">\n    <title>B</title>\n    <para>\n    </para>\n  </section>\n</section>'),
    ('six nested levels', '# 1\n## 2\n### 3\n#### 4\n##### 5\n###### 6\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="section">\n  <title>1</title>\n  <section xml:id="section-1">\n    <title>2</title>\n    <section xml:id="section-2">\n      <title>3</title>\n      <section xml:id="section-3">\n        <title>4</title>\n        <section xml:id="section-4">\n          <title>5</title>\n          <simplesect xml:id="section-5">\n            <title>6</title>\n            <para>\n            </para>\n          </simplesect>\n        </section>\n      </section>\n    </section>\n  </section>\n</section>'),
    ('simplesect before a sibling section', '# A\n\n###### B\n\n## C\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="a">\n  <title>A</title>\n  <section xml:id="b">\n    <title>B</title>\n    <para>\n    </para>\n  </section>\n  <section xml:id="c">\n    <title>C</title>\n    <para>\n    </para>\n  </section>\n</section>'),
    ('identifiers repaired', '# One {#1intro}\n# Two {#_x}\n# Three {#x/y}\n# Four {#a:b}\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="id_1intro">\n  <title>One</title>\n  <para>\n  </para>\n</section>\n<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="id__x">\n  <title>Two</title>\n  <para>\n  </para>\n</section>\n<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="x_y">\n  <title>Three</title>\n  <para>\n  </para>\n</section>\n<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="a_b">\n  <title>Four</title>\n  <para>\n  </para>\n</section>'),
    ('unnumbered role only', '# T {.other .unnumbered}\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="t" role="unnumbered">\n  <title>T</title>\n  <para>\n  </para>\n</section>'),
    ("div with the header's id is the section", '::: {#s}\n# Head {#s}\n\ntext\n:::\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="s">\n  <title>Head</title>\n  <para>\n    text\n  </para>\n</section>'),
    ('div with another id stays a container', '::: {#d}\n# Head {#h}\n\ntext\n:::\n', {},
     '<anchor xml:id="d" />\n<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="h">\n  <title>Head</title>\n  <para>\n    text\n  </para>\n</section>'),
    ('header in a quote vanishes', '> # Quoted head\n>\n> text\n', {},
     '<blockquote>\n  <para>\n    text\n  </para>\n</blockquote>'),
    ('code in a list at column 0', '# S\n\n- item\n\n  ```\n  code\n    more\n  ```\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="s">\n  <title>S</title>\n  <itemizedlist>\n    <listitem>\n      <para>\n        item\n      </para>\n      <programlisting>\ncode\n  more\n</programlisting>\n    </listitem>\n  </itemizedlist>\n</section>'),
    ('hard break: literal layout at column 0', '- a  \n  b\n', {},
     '<itemizedlist spacing="compact">\n  <listitem>\n<literallayout>a\nb</literallayout>\n  </listitem>\n</itemizedlist>'),
    ('code languages', '``` {.zig .rust}\nx\n```\n\n``` {.PY}\ny\n```\n\n``` {.nosuchlang}\n<&>\n```\n', {},
     '<programlisting language="zig">\nx\n</programlisting>\n<programlisting language="python">\ny\n</programlisting>\n<programlisting>\n&lt;&amp;&gt;\n</programlisting>'),
    ('ordered list from 0', '0) a\n1) b\n', {},
     '<orderedlist numeration="arabic" spacing="compact" startingnumber="0">\n  <listitem>\n    <para>\n      a\n    </para>\n  </listitem>\n  <listitem>\n    <para>\n      b\n    </para>\n  </listitem>\n</orderedlist>'),
    ('lower roman', 'i. a\nii. b\n', {},
     '<orderedlist numeration="lowerroman" spacing="compact">\n  <listitem>\n    <para>\n      a\n    </para>\n  </listitem>\n  <listitem>\n    <para>\n      b\n    </para>\n  </listitem>\n</orderedlist>'),
    ('definition with two definitions', 'Term\n:   one\n\n:   two\n', {},
     '<variablelist spacing="compact">\n  <varlistentry>\n    <term>\n      Term\n    </term>\n    <listitem>\n      <para>\n        one\n      </para>\n      <para>\n        two\n      </para>\n    </listitem>\n  </varlistentry>\n</variablelist>'),
    ('rule between paragraphs', 'a\n\n***\n\nb\n', {},
     '<para>\n  a\n</para>\n<para>\n  b\n</para>'),
    ('image widths', '![](p.png){width=300}\n\n![](q.png){width=abc}\n\n![](r.png){width=50% height=2.50cm}\n', {},
     '<para>\n  <inlinemediaobject>\n    <imageobject>\n      <imagedata fileref="p.png" width="300px" />\n    </imageobject>\n  </inlinemediaobject>\n</para>\n<para>\n  <inlinemediaobject>\n    <imageobject>\n      <imagedata fileref="q.png" />\n    </imageobject>\n  </inlinemediaobject>\n</para>\n<para>\n  <inlinemediaobject>\n    <imageobject>\n      <imagedata fileref="r.png" width="50.0%" depth="2.5cm" />\n    </imageobject>\n  </inlinemediaobject>\n</para>'),
    ('admonition with title', '::: warning\n::: title\nMind\n:::\nBody.\n:::\n', {},
     '<warning>\n  <title>Mind</title>\n  <para>\n    Body.\n  </para>\n</warning>'),
    ('identified paragraph and anchor', '::: {#x}\nOne para.\n:::\n\n::: {#y}\nFirst.\n\nSecond.\n:::\n', {},
     '<para xml:id="x">\n  One para.\n</para>\n<anchor xml:id="y" />\n<para>\n  First.\n</para>\n<para>\n  Second.\n</para>'),
    ('line block drops empty lines', '| a\n|\n| b\n', {},
     '<literallayout>a\nb</literallayout>'),
    ('links to written ids', 'See [s](#sec-1) and [](#sec-1) and [n](#1sec) and [gone](#gone).\n\n# Sec {#sec-1}\n\n# N {#1sec}\n', {},
     '<para>\n  See <link linkend="sec-1">s</link> and <xref linkend="sec-1"></xref>\n  and <link linkend="id_1sec">n</link> and\n  <link xlink:href="#gone">gone</link>.\n</para>\n<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="sec-1">\n  <title>Sec</title>\n  <para>\n  </para>\n</section>\n<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="id_1sec">\n  <title>N</title>\n  <para>\n  </para>\n</section>'),
    ('mail, ampersand, empty targets', '<a@b.c> and [write](mailto:a@b.c) and [x](http://e.com/?a&b) and [e]() and [h](#).\n', {},
     '<para>\n  <email>a@b.c</email> and write (<email>a@b.c</email>) and\n  <link xlink:href="http://e.com/?a&amp;b">x</link> and\n  <link xlink:href="">e</link> and <link xlink:href="#">h</link>.\n</para>'),
    ('math fallback', 'Math $\\foo{x}$ and $$\\foo$$ and $x^2$.\n', {},
     '<para>\n  Math $\\foo{x}$ and $$\\foo$$ and\n  <emphasis>x</emphasis><superscript>2</superscript>.\n</para>'),
    ('raw inlines and quotes', '`<b>`{=html} and `\\x`{=latex} and "q".\n', {},
     # DocBook has no HTML elements: the tag of raw HTML leaves nothing behind.
     '<para>\n  and and <quote>q</quote>.\n</para>'),
    ('footnote in a list item', '- item[^1]\n\n[^1]: note text\n', {},
     '<itemizedlist spacing="compact">\n  <listitem>\n    <para>\n      item<footnote>\n        <para>\n          note text\n        </para>\n      </footnote>\n    </para>\n  </listitem>\n</itemizedlist>'),
    ('inline image', 'Inline ![alt & b](i.png "T") here.\n', {},
     '<para>\n  Inline <inlinemediaobject>\n    <imageobject>\n      <imagedata fileref="i.png" />\n    </imageobject>\n    <textobject>\n      <phrase>alt &amp; b</phrase>\n    </textobject>\n  </inlinemediaobject> here.\n</para>'),
    ('control characters dropped', 'a\x0cb\x01c\n', {},
     '<para>\n  abc\n</para>'),
    ('ids written once', '# A {#same}\n\n# B {#same}\n\n[s]{#same} [i](u){#same} [k](v){#k}\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="same">\n  <title>A</title>\n  <para>\n  </para>\n</section>\n<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink">\n  <title>B</title>\n  <para>\n    s <link xlink:href="u">i</link>\n    <link xlink:href="v" xml:id="k">k</link>\n  </para>\n</section>'),
    ('figure', '![A *cap*](f.png){#fig}\n', {},
     '<figure>\n  <title>A <emphasis>cap</emphasis></title>\n  <mediaobject>\n    <imageobject>\n      <imagedata fileref="f.png" />\n    </imageobject>\n    <textobject><phrase>A <emphasis>cap</emphasis></phrase></textobject>\n  </mediaobject>\n</figure>'),
    ('figure with empty caption', '![](f.png)\n\ntext\n', {},
     '<para>\n  <inlinemediaobject>\n    <imageobject>\n      <imagedata fileref="f.png" />\n    </imageobject>\n  </inlinemediaobject>\n</para>\n<para>\n  text\n</para>'),
    ('wrap auto', '# S\n\nword0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 word11 word12 word13 word14 word15 word16 word17 word18 word19\n', {},
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="s">\n  <title>S</title>\n  <para>\n    word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10\n    word11 word12 word13 word14 word15 word16 word17 word18 word19\n  </para>\n</section>'),
    ('wrap none', 'aaa bbb\nccc x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x \n', {'wrap': 'none'},
     '<para>\n  aaa bbb ccc x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x\n</para>'),
    ('wrap preserve', 'aaa bbb\nccc x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x \n', {'wrap': 'preserve'},
     '<para>\n  aaa bbb\n  ccc x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x\n</para>'),
    ('long word', 'a yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy b\n', {},
     '<para>\n  a\n  yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n  b\n</para>'),
    ('narrow columns', 'alpha beta gamma delta\n', {'columns': 12},
     '<para>\n  alpha beta\n  gamma\n  delta\n</para>'),
    ('emphasis around a link', '*see [the long link text here](http://example.com) now* z z z z z z z z z z z z z z z z z z z z z z z z z \n', {},
     '<para>\n  <emphasis>see <link xlink:href="http://example.com">the long link text\n  here</link> now</emphasis> z z z z z z z z z z z z z z z z z z z z z z\n  z z z\n</para>'),
    ('raw docbook block', '```{=DocBook}\n<para>raw</para>\n\n\n```\n\n```{=html}\n<p>x</p>\n```\n', {},
     '<para>raw</para>'),
    ('standalone', '# H\n\nText\n\n```\ncode\n```\n', {'standalone': True},
     '<?xml version="1.0" encoding="utf-8" ?>\n<!DOCTYPE article>\n<article\n  xmlns="http://docbook.org/ns/docbook" version="5.0"\n  xmlns:xlink="http://www.w3.org/1999/xlink" >\n  <info>\n    <title></title>\n  </info>\n  <section xml:id="h">\n    <title>H</title>\n    <para>\n      Text\n    </para>\n    <programlisting>\ncode\n</programlisting>\n  </section>\n</article>\n'),
    ('standalone with metadata', '---\ntitle: A *T*\nsubtitle: Sub\nauthor: [Ann, Bob]\ndate: 2020\nlang: en\n---\n\nx\n', {'standalone': True},
     '<?xml version="1.0" encoding="utf-8" ?>\n<!DOCTYPE article>\n<article\n  xml:lang="en"\n  xmlns="http://docbook.org/ns/docbook" version="5.0"\n  xmlns:xlink="http://www.w3.org/1999/xlink" >\n  <info>\n    <title>A <emphasis>T</emphasis></title>\n    <subtitle>Sub</subtitle>\n    <authorgroup>\n      <author>\n        <personname>Ann</personname>\n      </author>\n      <author>\n        <personname>Bob</personname>\n      </author>\n    </authorgroup>\n    <date>2020</date>\n  </info>\n  <para>\n    x\n  </para>\n</article>\n'),
    ('standalone title and top plain', '---\ntitle: Just\n---\n', {'standalone': True},
     '<?xml version="1.0" encoding="utf-8" ?>\n<!DOCTYPE article>\n<article\n  xmlns="http://docbook.org/ns/docbook" version="5.0"\n  xmlns:xlink="http://www.w3.org/1999/xlink" >\n  <info>\n    <title>Just</title>\n  </info>\n  \n</article>\n'),
]

CASES_JSON = [
    ('2x2 table', [{'t': 'Table', 'c': [['', [], []], [None, []], [[{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}], [{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}]], [['', [], []], []], [[['', [], []], 0, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'a'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'b'}]}]]]], [['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'c'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'd'}]}]]]]]]], [['', [], []], []]]}],
     '<informaltable>\n  <tgroup cols="2">\n    <colspec align="left" />\n    <colspec align="left" />\n    <tbody>\n      <row>\n        <entry>\n          a\n        </entry>\n        <entry>\n          b\n        </entry>\n      </row>\n      <row>\n        <entry>\n          c\n        </entry>\n        <entry>\n          d\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('caption, head, widths', [{'t': 'Table', 'c': [['', [], []], [None, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'Cap'}]}]], [[{'t': 'AlignLeft'}, {'t': 'ColWidth', 'c': 0.2}], [{'t': 'AlignCenter'}, {'t': 'ColWidth', 'c': 0.8}]], [['', [], []], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'h1'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'h2'}]}]]]]]], [[['', [], []], 0, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'a'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, []]]]]]], [['', [], []], []]]}],
     '<table>\n  <title>Cap</title>\n  <tgroup cols="2">\n    <colspec colwidth="20*" align="left" />\n    <colspec colwidth="80*" align="center" />\n    <thead>\n      <row>\n        <entry>\n          h1\n        </entry>\n        <entry>\n          h2\n        </entry>\n      </row>\n    </thead>\n    <tbody>\n      <row>\n        <entry>\n          a\n        </entry>\n        <entry>\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</table>'),
    ('widths rounded', [{'t': 'Table', 'c': [['', [], []], [None, []], [[{'t': 'AlignRight'}, {'t': 'ColWidth', 'c': 0.29}], [{'t': 'AlignDefault'}, {'t': 'ColWidth', 'c': 0.57}]], [['', [], []], []], [[['', [], []], 0, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, []], [['', [], []], {'t': 'AlignDefault'}, 1, 1, []]]]]]], [['', [], []], []]]}],
     '<informaltable>\n  <tgroup cols="2">\n    <colspec colwidth="29*" align="right" />\n    <colspec colwidth="57*" align="left" />\n    <tbody>\n      <row>\n        <entry>\n        </entry>\n        <entry>\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('empty head row dropped, second head row in body', [{'t': 'Table', 'c': [['', [], []], [None, []], [[{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}]], [['', [], []], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, []]]], [['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'h'}]}]]]]]], [[['', [], []], 0, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'b'}]}]]]]]]], [['', [], []], []]]}],
     '<informaltable>\n  <tgroup cols="1">\n    <colspec align="left" />\n    <tbody>\n      <row>\n        <entry>\n          h\n        </entry>\n      </row>\n      <row>\n        <entry>\n          b\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('two head rows', [{'t': 'Table', 'c': [['', [], []], [None, []], [[{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}]], [['', [], []], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'h1'}]}]]]], [['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'h2'}]}]]]]]], [[['', [], []], 0, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'b'}]}]]]]]]], [['', [], []], []]]}],
     '<informaltable>\n  <tgroup cols="1">\n    <colspec align="left" />\n    <thead>\n      <row>\n        <entry>\n          h1\n        </entry>\n      </row>\n    </thead>\n    <tbody>\n      <row>\n        <entry>\n          h2\n        </entry>\n      </row>\n      <row>\n        <entry>\n          b\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('spans', [{'t': 'Table', 'c': [['', [], []], [None, []], [[{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}], [{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}], [{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}]], [['', [], []], []], [[['', [], []], 0, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 2, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'wide'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'c'}]}]]]], [['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 2, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'tall'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'x'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'y'}]}]]]], [['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'z'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'w'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'extra'}]}]]]]]]], [['', [], []], []]]}],
     '<informaltable>\n  <tgroup cols="3">\n    <colspec align="left" />\n    <colspec align="left" />\n    <colspec align="left" />\n    <tbody>\n      <row>\n        <entry>\n          wide\n        </entry>\n        <entry>\n        </entry>\n        <entry>\n          c\n        </entry>\n      </row>\n      <row>\n        <entry>\n          tall\n        </entry>\n        <entry>\n          x\n        </entry>\n        <entry>\n          y\n        </entry>\n      </row>\n      <row>\n        <entry>\n        </entry>\n        <entry>\n          z\n        </entry>\n        <entry>\n          w\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('row head column limits a span; foot rows last', [{'t': 'Table', 'c': [['', [], []], [None, []], [[{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}], [{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}], [{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}]], [['', [], []], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 5, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'h'}]}]]]]]], [[['', [], []], 1, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 3, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'r'}]}]], [['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 's'}]}]]]]]]], [['', [], []], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'f'}]}]]]]]]]}],
     '<informaltable>\n  <tgroup cols="3">\n    <colspec align="left" />\n    <colspec align="left" />\n    <colspec align="left" />\n    <thead>\n      <row>\n        <entry>\n          h\n        </entry>\n        <entry>\n        </entry>\n        <entry>\n        </entry>\n      </row>\n    </thead>\n    <tbody>\n      <row>\n        <entry>\n          r\n        </entry>\n        <entry>\n          s\n        </entry>\n        <entry>\n        </entry>\n      </row>\n      <row>\n        <entry>\n          f\n        </entry>\n        <entry>\n        </entry>\n        <entry>\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('table without columns or rows', [{'t': 'Table', 'c': [['', [], []], [None, []], [], [['', [], []], []], [], [['', [], []], []]]}],
     '<informaltable>\n  <tgroup cols="1">\n    <colspec align="left" />\n    <tbody>\n      <row>\n        <entry>\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('figure holding a table', [{'t': 'Figure', 'c': [['1fig', [], []], [None, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'cap'}]}]], [{'t': 'Table', 'c': [['', [], []], [None, []], [[{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}]], [['', [], []], []], [[['', [], []], 0, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 't'}]}]]]]]]], [['', [], []], []]]}]]}],
     '<anchor xml:id="id_1fig" />\n<informaltable>\n  <tgroup cols="1">\n    <colspec align="left" />\n    <tbody>\n      <row>\n        <entry>\n          t\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>\n<para>\n  cap\n</para>'),
    ('figure holding a paragraph', [{'t': 'Figure', 'c': [['f', [], []], [None, [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'c'}]}]], [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'body'}]}]]}],
     '<figure>\n  <title>c</title>\n  <para>\n    body\n  </para>\n</figure>'),
    ('empty figure', [{'t': 'Figure', 'c': [['f', [], []], [None, []], []]}],
     ''),
    ('header in a table cell', [{'t': 'Table', 'c': [['', [], []], [None, []], [[{'t': 'AlignDefault'}, {'t': 'ColWidthDefault'}]], [['', [], []], []], [[['', [], []], 0, [], [[['', [], []], [[['', [], []], {'t': 'AlignDefault'}, 1, 1, [{'t': 'Header', 'c': [1, ['h', [], []], [{'t': 'Str', 'c': 'x'}]]}, {'t': 'Plain', 'c': [{'t': 'Str', 'c': 'y'}]}]]]]]]], [['', [], []], []]]}],
     '<informaltable>\n  <tgroup cols="1">\n    <colspec align="left" />\n    <tbody>\n      <row>\n        <entry>\n          y\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('admonition with block title', [{'t': 'Div', 'c': [['', ['note'], []], [{'t': 'Div', 'c': [['', ['title'], []], [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'a'}]}, {'t': 'Para', 'c': [{'t': 'Str', 'c': 'b'}]}]]}, {'t': 'Plain', 'c': [{'t': 'Str', 'c': 'text'}]}]]}],
     '<note>\n  <title><para>\n    a\n  </para>\n  <para>\n    b\n  </para></title>\n  <para>\n    text\n  </para>\n</note>'),
    ('empty title div', [{'t': 'Div', 'c': [['1n', ['tip', 'x'], []], [{'t': 'Div', 'c': [['', ['title'], []], []]}]]}],
     '<tip xml:id="id_1n">\n  <title></title>\n</tip>'),
    ('top plain as para; quote plain as para', [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'top'}]}, {'t': 'BlockQuote', 'c': [{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'in'}]}]}],
     '<para>\n  top\n</para>\n<blockquote>\n  <para>\n    in\n  </para>\n</blockquote>'),
    ('code in a deep list', [{'t': 'BulletList', 'c': [[{'t': 'OrderedList', 'c': [[3, {'t': 'UpperAlpha'}, {'t': 'Period'}], [[{'t': 'CodeBlock', 'c': [['', [], []], 'a\n b']}]]]}]]}],
     '<itemizedlist>\n  <listitem>\n    <orderedlist numeration="upperalpha" startingnumber="3">\n      <listitem>\n        <programlisting>\na\n b\n</programlisting>\n      </listitem>\n    </orderedlist>\n  </listitem>\n</itemizedlist>'),
    ('empty code block', [{'t': 'CodeBlock', 'c': [['i', ['python', 'x'], []], '']}],
     '<programlisting language="python">\n</programlisting>'),
    ('bullet list: plain then para stays compact', [{'t': 'BulletList', 'c': [[{'t': 'Plain', 'c': [{'t': 'Str', 'c': 'a'}]}, {'t': 'Para', 'c': [{'t': 'Str', 'c': 'b'}]}]]}],
     '<itemizedlist spacing="compact">\n  <listitem>\n    <para>\n      a\n    </para>\n    <para>\n      b\n    </para>\n  </listitem>\n</itemizedlist>'),
    ('ordered list with one para item', [{'t': 'OrderedList', 'c': [[1, {'t': 'Decimal'}, {'t': 'Period'}], [[{'t': 'Para', 'c': [{'t': 'Str', 'c': 'a'}]}]]]}],
     '<orderedlist numeration="arabic">\n  <listitem>\n    <para>\n      a\n    </para>\n  </listitem>\n</orderedlist>'),
    ('empty line block', [{'t': 'LineBlock', 'c': []}],
     '<literallayout></literallayout>'),
    ('math only white space', [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'a'}, {'t': 'Math', 'c': [{'t': 'InlineMath'}, '  ']}, {'t': 'Str', 'c': 'b'}]}],
     '<para>\n  ab\n</para>'),
    ('hostile identifiers', [{'t': 'Header', 'c': [2, ['a b', [], []], [{'t': 'Str', 'c': 'x'}]]}, {'t': 'Header', 'c': [3, ['', [], []], [{'t': 'Str', 'c': 'y'}]]}, {'t': 'Para', 'c': [{'t': 'Span', 'c': [['ª1', [], []], [{'t': 'Str', 'c': 's'}]]}, {'t': 'Link', 'c': [['9', [], []], [{'t': 'Str', 'c': 'l'}], ['#a b', '']]}]}],
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="a_b">\n  <title>x</title>\n  <section>\n    <title>y</title>\n    <para>\n      <anchor xml:id="id__1" />s<link linkend="a_b" xml:id="id_9">l</link>\n    </para>\n  </section>\n</section>'),
]


@pytest.mark.parametrize("name,md,opts,expected", CASES_MD, ids=[c[0] for c in CASES_MD])
def test_markdown_cases(name, md, opts, expected):
    assert zurezor.convert("markdown", "docbook", md, **opts) == expected


@pytest.mark.parametrize("name,blocks,expected", CASES_JSON, ids=[c[0] for c in CASES_JSON])
def test_json_cases(name, blocks, expected):
    assert zurezor.convert("json", "docbook", J(blocks)) == expected


# Paragraph filling at its edges: spaces before the first word, words glued across markup,
# text that escapes to nothing or holds a line feed, ids written once, wide and zero-width
# characters, and every wrap mode.
FILL_CASES = [
    ('leading space before a word wider than the line', [{'t': 'Para', 'c': [{'t': 'Space'}, {'t': 'Str', 'c': 'abcdefghijklmn'}, {'t': 'Space'}, {'t': 'Str', 'c': 'b'}]}], {'columns': 12},
     '<para>\n\n  abcdefghijklmn\n  b\n</para>'),
    ('leading space before a narrow word', [{'t': 'Para', 'c': [{'t': 'SoftBreak'}, {'t': 'Str', 'c': 'ab'}, {'t': 'Space'}, {'t': 'Str', 'c': 'cd'}]}], {'columns': 12},
     '<para>\n  ab cd\n</para>'),
    ('words glued across markup wrap as one', [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'one'}, {'t': 'Space'}, {'t': 'Str', 'c': 'two'}, {'t': 'Emph', 'c': [{'t': 'Str', 'c': 'three'}]}, {'t': 'Str', 'c': 'four'}, {'t': 'Space'}, {'t': 'Code', 'c': [['', [], []], 'x<y']}, {'t': 'Space'}, {'t': 'Str', 'c': 'five&six'}]}], {'columns': 14},
     '<para>\n  one\n  two<emphasis>three</emphasis>four\n  <literal>x&lt;y</literal>\n  five&amp;six\n</para>'),
    ('wrap none keeps one line', [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'alpha'}, {'t': 'Space'}, {'t': 'Str', 'c': 'beta'}, {'t': 'SoftBreak'}, {'t': 'Str', 'c': 'gamma'}, {'t': 'Space'}, {'t': 'Str', 'c': 'delta'}]}], {'columns': 5, 'wrap': 'none'},
     '<para>\n  alpha beta gamma delta\n</para>'),
    ('wrap preserve keeps soft breaks', [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'alpha'}, {'t': 'Space'}, {'t': 'Str', 'c': 'beta'}, {'t': 'SoftBreak'}, {'t': 'Str', 'c': 'gamma'}]}], {'wrap': 'preserve'},
     '<para>\n  alpha beta\n  gamma\n</para>'),
    ('text that escapes to nothing at the end', [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'aaaa'}, {'t': 'Space'}, {'t': 'Str', 'c': 'bbbb'}, {'t': 'Space'}, {'t': 'Str', 'c': '\x01'}]}], {'columns': 11},
     '<para>\n  aaaa bbbb\n</para>'),
    ('line feed inside text', [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'a'}, {'t': 'Space'}, {'t': 'Str', 'c': 'b\nc'}, {'t': 'Space'}, {'t': 'Str', 'c': 'd'}]}], {'columns': 8},
     '<para>\n  a b\n  c d\n</para>'),
    ('ids once, mailto and a note', [{'t': 'Para', 'c': [{'t': 'Link', 'c': [['k', [], []], [{'t': 'Str', 'c': 'l'}], ['http://x', '']]}, {'t': 'Space'}, {'t': 'Link', 'c': [['k', [], []], [{'t': 'Str', 'c': 'm'}], ['http://y', '']]}, {'t': 'Space'}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'mail'}], ['mailto:a@b', '']]}, {'t': 'Note', 'c': [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'n'}]}]}]}], {},
     '<para>\n  <link xlink:href="http://x" xml:id="k">l</link>\n  <link xlink:href="http://y">m</link> mail\n  (<email>a@b</email>)<footnote>\n    <para>\n      n\n    </para>\n  </footnote>\n</para>'),
    ('wide and zero-width characters', [{'t': 'Para', 'c': [{'t': 'Str', 'c': '中文中文'}, {'t': 'Space'}, {'t': 'Str', 'c': 'a\u200bb'}, {'t': 'Space'}, {'t': 'Str', 'c': '中文'}, {'t': 'Space'}, {'t': 'Str', 'c': 'é'}]}], {'columns': 10},
     '<para>\n  中文中文\n  a\u200bb 中文\n  é\n</para>'),
    ('one column', [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'a'}, {'t': 'Space'}, {'t': 'Str', 'c': 'b'}, {'t': 'Space'}, {'t': 'Strong', 'c': [{'t': 'Str', 'c': 'c'}, {'t': 'Space'}, {'t': 'Str', 'c': 'd'}]}]}], {'columns': 1},
     '<para>\n  a\n  b\n  <emphasis role="strong">c\n  d</emphasis>\n</para>'),
]


@pytest.mark.parametrize("name,blocks,opts,expected", FILL_CASES, ids=[c[0] for c in FILL_CASES])
def test_paragraph_filling(name, blocks, opts, expected):
    assert zurezor.convert("json", "docbook", J(blocks), **opts) == expected


# Links to "#id" point at the ids the document writes, wherever those are written.
INTERNAL_LINK_CASES = [
    ('links between plain paragraphs',
     '# Top {#top}\n\nSome *plain* text with `code` and [a link](#top).\n\nMore text [to nowhere](#none) and [out](http://e.org).\n\n## Later {#later}\n\nBack to [later](#later) and [top][t].\n\n[t]: #top\n',
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="top">\n  <title>Top</title>\n  <para>\n    Some <emphasis>plain</emphasis> text with <literal>code</literal>\n    and <link linkend="top">a link</link>.\n  </para>\n  <para>\n    More text <link xlink:href="#none">to nowhere</link> and\n    <link xlink:href="http://e.org">out</link>.\n  </para>\n  <section xml:id="later">\n    <title>Later</title>\n    <para>\n      Back to <link linkend="later">later</link> and\n      <link linkend="top">top</link>.\n    </para>\n  </section>\n</section>'),
    ('target in a note, a span and a table',
     'Go [to n](#n), [to s](#s) and [to c](#c).\n\nText.[^1]\n\n[x]{#s} and plain.\n\n| a |\n|---|\n| [y]{#c} |\n\n[^1]: A note [here]{#n}.\n',
     '<para>\n  Go <link linkend="n">to n</link>, <link linkend="s">to s</link> and\n  <link linkend="c">to c</link>.\n</para>\n<para>\n  Text.<footnote>\n    <para>\n      A note <anchor xml:id="n" />here.\n    </para>\n  </footnote>\n</para>\n<para>\n  <anchor xml:id="s" />x and plain.\n</para>\n<informaltable>\n  <tgroup cols="1">\n    <colspec align="left" />\n    <thead>\n      <row>\n        <entry>\n          a\n        </entry>\n      </row>\n    </thead>\n    <tbody>\n      <row>\n        <entry>\n          <anchor xml:id="c" />y\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>'),
    ('target in a title division and a quote',
     '::: {.note}\n::: title\nTitle [t]{#tt}\n\nmore\n:::\nBody.\n:::\n\n> Quoted [q]{#q} and [back](#tt), [q](#q).\n',
     '<note>\n  <title><para>\n    Title <anchor xml:id="tt" />t\n  </para>\n  <para>\n    more\n  </para></title>\n  <para>\n    Body.\n  </para>\n</note>\n<blockquote>\n  <para>\n    Quoted <anchor xml:id="q" />q and <link linkend="tt">back</link>,\n    <link linkend="q">q</link>.\n  </para>\n</blockquote>'),
    ('targets in titles beside code blocks',
     '# Title [t]{#tt} here\n\n```python\nx = 1 < 2\n```\n\n## Plain title\n\n``` {#cb .c}\ncode\n```\n\nSee [t](#tt), [cb](#cb) and [plain](#plain-title).\n',
     '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="title-t-here">\n  <title>Title <anchor xml:id="tt" />t here</title>\n  <programlisting language="python">\nx = 1 &lt; 2\n</programlisting>\n  <section xml:id="plain-title">\n    <title>Plain title</title>\n    <programlisting>\ncode\n</programlisting>\n    <para>\n      See <link linkend="tt">t</link>, <link xlink:href="#cb">cb</link>\n      and <link linkend="plain-title">plain</link>.\n    </para>\n  </section>\n</section>'),
    ('target in an image of a later title',
     '- item\n\n      indented code\n\n- [go](#x)\n\n# Sub ![img](a.png){#x}\n',
     '<itemizedlist>\n  <listitem>\n    <para>\n      item\n    </para>\n    <programlisting>\nindented code\n</programlisting>\n  </listitem>\n  <listitem>\n    <para>\n      <link linkend="x">go</link>\n    </para>\n  </listitem>\n</itemizedlist>\n<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="sub-img">\n  <title>Sub <inlinemediaobject>\n    <imageobject>\n      <imagedata fileref="a.png" xml:id="x" />\n    </imageobject>\n    <textobject>\n      <phrase>img</phrase>\n    </textobject>\n  </inlinemediaobject></title>\n  <para>\n  </para>\n</section>'),
]


@pytest.mark.parametrize("name,md,expected", INTERNAL_LINK_CASES, ids=[c[0] for c in INTERNAL_LINK_CASES])
def test_internal_links(name, md, expected):
    assert zurezor.convert("markdown", "docbook5", md) == expected


def quoted_link(depth, words):
    """A link to the heading at the bottom of `depth` quotes, each followed by a paragraph."""
    para = {"t": "Para", "c": sum([[{"t": "Str", "c": "word%d" % i}, {"t": "Space"}] for i in range(words)], [])}
    link = {"t": "Para", "c": [{"t": "Link", "c": [["", [], []], [{"t": "Str", "c": "go"}], ["#top", ""]]}]}
    inner = [para, link]
    for _ in range(depth):
        inner = [{"t": "BlockQuote", "c": inner}, para]
    return J([{"t": "Header", "c": [1, ["top", [], []], [{"t": "Str", "c": "T"}]]}] + inner)


# The output budget ends a document with internal links at the same depth of quotes, however
# its first render (the one that finds the written ids) goes about it.
@pytest.mark.parametrize("words,last_depth", [(1, 77), (5, 89), (40, 107)])
def test_internal_links_at_the_budget_edge(words, last_depth):
    out = zurezor.convert("json", "docbook5", quoted_link(last_depth, words))
    assert '<link linkend="top">go</link>' in out
    with pytest.raises(RuntimeError) as err:
        zurezor.convert("json", "docbook5", quoted_link(last_depth + 1, words))
    assert str(err.value) == "rendering this document would produce output far larger than the document itself"


def linked_code_in_quotes(depth, lines):
    """A link to the heading above `depth` quotes, each beside a code block of `lines` lines."""
    code = {"t": "CodeBlock", "c": [["", ["python"], []], "x = '<&>'\n" * lines]}
    link = {"t": "Para", "c": [{"t": "Link", "c": [["", [], []], [{"t": "Str", "c": "go"}], ["#top", ""]]}]}
    inner = [code, link]
    for _ in range(depth):
        inner = [{"t": "BlockQuote", "c": inner}, code]
    return J([{"t": "Header", "c": [1, ["top", [], []], [{"t": "Str", "c": "T"}]]}] + inner)


def linked_nested_sections(depth, words):
    """A link to the heading above `depth` nested sections, each with a title of `words` words."""
    def text(prefix):
        return sum([[{"t": "Str", "c": "%s%d" % (prefix, i)}, {"t": "Space"}] for i in range(words)], [])
    link = {"t": "Para", "c": [{"t": "Link", "c": [["", [], []], [{"t": "Str", "c": "go"}], ["#top", ""]]}]}
    inner = [link, {"t": "Para", "c": text("word")}]
    for level in range(depth + 1, 1, -1):
        inner = [{"t": "Div", "c": [["", [], []], [{"t": "Header", "c": [level, ["", [], []], text("t")]}] + inner]}]
    return J([{"t": "Header", "c": [1, ["top", [], []], [{"t": "Str", "c": "T"}]]}] + inner)


# Code blocks and section titles, like paragraphs, are ended by the budget at the same depth
# in a document with internal links.
@pytest.mark.parametrize("make,size,last_depth", [
    (linked_code_in_quotes, 1, 107), (linked_code_in_quotes, 5, 159), (linked_code_in_quotes, 40, 355),
    (linked_nested_sections, 1, 83), (linked_nested_sections, 5, 84), (linked_nested_sections, 40, 90),
], ids=["code-1", "code-5", "code-40", "titles-1", "titles-5", "titles-40"])
def test_internal_links_at_the_budget_edge_beside_code_and_titles(make, size, last_depth):
    out = zurezor.convert("json", "docbook5", make(last_depth, size))
    assert '<link linkend="top">go</link>' in out
    with pytest.raises(RuntimeError) as err:
        zurezor.convert("json", "docbook5", make(last_depth + 1, size))
    assert str(err.value) == "rendering this document would produce output far larger than the document itself"


# Sections, lists and their items are written straight into the block list holding them: the
# layout around titles, empty containers and content ending in a line feed stays as it was.
@pytest.mark.parametrize("md,expected", [
    pytest.param('# A *b* `c` [d](http://x)\n\ntext\n\n## B\n\n### C {#c}\n\nmore\n\n# E\n',
        ('<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="a-b-c-d">\n'
         '  <title>A <emphasis>b</emphasis> <literal>c</literal>\n'
         '  <link xlink:href="http://x">d</link></title>\n'
         '  <para>\n'
         '    text\n'
         '  </para>\n'
         '  <section xml:id="b">\n'
         '    <title>B</title>\n'
         '    <section xml:id="c">\n'
         '      <title>C</title>\n'
         '      <para>\n'
         '        more\n'
         '      </para>\n'
         '    </section>\n'
         '  </section>\n'
         '</section>\n'
         '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="e">\n'
         '  <title>E</title>\n'
         '  <para>\n'
         '  </para>\n'
         '</section>'),
        id='titles-with-markup-nested'),
    pytest.param('# A [x]{#s} y\n\n## B\n\n[go](#s)\n',
        ('<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="a-x-y">\n'
         '  <title>A <anchor xml:id="s" />x y</title>\n'
         '  <section xml:id="b">\n'
         '    <title>B</title>\n'
         '    <para>\n'
         '      <link linkend="s">go</link>\n'
         '    </para>\n'
         '  </section>\n'
         '</section>'),
        id='title-with-an-id'),
    pytest.param('# Empty\n\n# Also [go](#also)\n',
        ('<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="empty">\n'
         '  <title>Empty</title>\n'
         '  <para>\n'
         '  </para>\n'
         '</section>\n'
         '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="also-go">\n'
         '  <title>Also <link xlink:href="#also">go</link></title>\n'
         '  <para>\n'
         '  </para>\n'
         '</section>'),
        id='empty-sections'),
    pytest.param('# A\n\n```{=docbook}\n<raw/>\n\n\n```\n',
        ('<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="a">\n'
         '  <title>A</title>\n'
         '  <raw/>\n'
         '</section>'),
        id='raw-block-last'),
    pytest.param('- \n- a\n\n  b\n- ```\n  code\n  ```\n',
        ('<itemizedlist>\n'
         '  <listitem>\n'
         '    <para>\n'
         '    </para>\n'
         '  </listitem>\n'
         '  <listitem>\n'
         '    <para>\n'
         '      a\n'
         '    </para>\n'
         '    <para>\n'
         '      b\n'
         '    </para>\n'
         '  </listitem>\n'
         '  <listitem>\n'
         '    <programlisting>\n'
         'code\n'
         '</programlisting>\n'
         '  </listitem>\n'
         '</itemizedlist>'),
        id='empty-item-and-code-last'),
    pytest.param('3. one\n   - x\n   - y\n\n     ```{=docbook}\n     <r/>\n\n     ```\n4. two\n',
        ('<orderedlist numeration="arabic" spacing="compact" startingnumber="3">\n'
         '  <listitem>\n'
         '    <para>\n'
         '      one\n'
         '    </para>\n'
         '    <itemizedlist>\n'
         '      <listitem>\n'
         '        <para>\n'
         '          x\n'
         '        </para>\n'
         '      </listitem>\n'
         '      <listitem>\n'
         '        <para>\n'
         '          y\n'
         '        </para>\n'
         '        <r/>\n'
         '      </listitem>\n'
         '    </itemizedlist>\n'
         '  </listitem>\n'
         '  <listitem>\n'
         '    <para>\n'
         '      two\n'
         '    </para>\n'
         '  </listitem>\n'
         '</orderedlist>'),
        id='ordered-nested-raw-last'),
    pytest.param('- a\n\n  - b\n\n    > q\n\n# S\n\n1) [go](#s)\n',
        ('<itemizedlist>\n'
         '  <listitem>\n'
         '    <para>\n'
         '      a\n'
         '    </para>\n'
         '    <itemizedlist>\n'
         '      <listitem>\n'
         '        <para>\n'
         '          b\n'
         '        </para>\n'
         '        <blockquote>\n'
         '          <para>\n'
         '            q\n'
         '          </para>\n'
         '        </blockquote>\n'
         '      </listitem>\n'
         '    </itemizedlist>\n'
         '  </listitem>\n'
         '</itemizedlist>\n'
         '<section xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink" xml:id="s">\n'
         '  <title>S</title>\n'
         '  <orderedlist numeration="arabic" spacing="compact">\n'
         '    <listitem>\n'
         '      <para>\n'
         '        <link linkend="s">go</link>\n'
         '      </para>\n'
         '    </listitem>\n'
         '  </orderedlist>\n'
         '</section>'),
        id='lists-beside-sections'),
])
def test_sections_and_lists_layout(md, expected):
    assert zurezor.convert("markdown", "docbook5", md) == expected


# Quotations and code blocks are written straight into the block list holding them, and the
# first text of a table cell or a definition term is filled as its pieces come: same layout.
@pytest.mark.parametrize("fmt,text,expected", [
    pytest.param('markdown', '>\n\nafter\n',
        ('<blockquote>\n'
         '  <para>\n'
         '  </para>\n'
         '</blockquote>\n'
         '<para>\n'
         '  after\n'
         '</para>'),
        id='empty-quote'),
    pytest.param('markdown', "> ```python\n> x = '<&>'\n> ```\n",
        ('<blockquote>\n'
         '  <programlisting language="python">\n'
         "x = '&lt;&amp;&gt;'\n"
         '</programlisting>\n'
         '</blockquote>'),
        id='code-in-quote'),
    pytest.param('markdown', '> > deep\n>\n> ```\n> a\n>\n> b\n> ```\n\ntext\n',
        ('<blockquote>\n'
         '  <blockquote>\n'
         '    <para>\n'
         '      deep\n'
         '    </para>\n'
         '  </blockquote>\n'
         '  <programlisting>\n'
         'a\n'
         '\n'
         'b\n'
         '</programlisting>\n'
         '</blockquote>\n'
         '<para>\n'
         '  text\n'
         '</para>'),
        id='quote-and-code-in-quote'),
    pytest.param('markdown', '| a | b |\n|---|---|\n| x y | *z* `c` |\n| word word word word word word word word word word word word word word word word word word word word word word word word word word word word word word | [l](http://x) |\n',
        ('<informaltable>\n'
         '  <tgroup cols="2">\n'
         '    <colspec align="left" />\n'
         '    <colspec align="left" />\n'
         '    <thead>\n'
         '      <row>\n'
         '        <entry>\n'
         '          a\n'
         '        </entry>\n'
         '        <entry>\n'
         '          b\n'
         '        </entry>\n'
         '      </row>\n'
         '    </thead>\n'
         '    <tbody>\n'
         '      <row>\n'
         '        <entry>\n'
         '          x y\n'
         '        </entry>\n'
         '        <entry>\n'
         '          <emphasis>z</emphasis> <literal>c</literal>\n'
         '        </entry>\n'
         '      </row>\n'
         '      <row>\n'
         '        <entry>\n'
         '          word word word word word word word word word word word word\n'
         '          word word word word word word word word word word word word\n'
         '          word word word word word word\n'
         '        </entry>\n'
         '        <entry>\n'
         '          <link xlink:href="http://x">l</link>\n'
         '        </entry>\n'
         '      </row>\n'
         '    </tbody>\n'
         '  </tgroup>\n'
         '</informaltable>'),
        id='pipe-table-cells'),
    pytest.param('markdown', 'Term *t*\n:   def\n\n`term two`\n:   ```\n    code\n    ```\n',
        ('<variablelist>\n'
         '  <varlistentry>\n'
         '    <term>\n'
         '      Term <emphasis>t</emphasis>\n'
         '    </term>\n'
         '    <listitem>\n'
         '      <para>\n'
         '        def\n'
         '      </para>\n'
         '    </listitem>\n'
         '  </varlistentry>\n'
         '  <varlistentry>\n'
         '    <term>\n'
         '      <literal>term two</literal>\n'
         '    </term>\n'
         '    <listitem>\n'
         '      <programlisting>\n'
         'code\n'
         '</programlisting>\n'
         '    </listitem>\n'
         '  </varlistentry>\n'
         '</variablelist>'),
        id='definition-terms'),
    pytest.param('json', '{"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [{"t": "Table", "c": [["", [], []], [null, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}], [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]], [["", [], []], []], [[["", [], []], 0, [], [[["", [], []], [[["", [], []], {"t": "AlignDefault"}, 1, 1, [{"t": "Plain", "c": [{"t": "Space"}, {"t": "Str", "c": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}]}]], [["", [], []], {"t": "AlignDefault"}, 1, 1, [{"t": "Plain", "c": [{"t": "Str", "c": "a"}, {"t": "LineBreak"}, {"t": "Str", "c": "b"}]}]]]]]]], [["", [], []], []]]}]}',
        ('<informaltable>\n'
         '  <tgroup cols="2">\n'
         '    <colspec align="left" />\n'
         '    <colspec align="left" />\n'
         '    <tbody>\n'
         '      <row>\n'
         '        <entry>\n'
         '\n'
         '          xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n'
         '        </entry>\n'
         '        <entry>\n'
         '          a\n'
         '          b\n'
         '        </entry>\n'
         '      </row>\n'
         '    </tbody>\n'
         '  </tgroup>\n'
         '</informaltable>'),
        id='cell-led-by-a-space-and-a-line-break'),
    pytest.param('json', '{"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [{"t": "BlockQuote", "c": []}, {"t": "CodeBlock", "c": [["", [], []], "no line end"]}]}',
        ('<blockquote>\n'
         '  <para>\n'
         '  </para>\n'
         '</blockquote>\n'
         '<programlisting>\n'
         'no line end\n'
         '</programlisting>'),
        id='empty-quote-and-code-without-line-end'),
])
def test_quotes_code_and_cells_layout(fmt, text, expected):
    assert zurezor.convert(fmt, "docbook5", text) == expected


def words_of(prefix, n):
    return sum([[{"t": "Str", "c": "%s%d" % (prefix, i)}, {"t": "Space"}] for i in range(n)], [])


GO_TOP = {"t": "Para", "c": [{"t": "Link", "c": [["", [], []], [{"t": "Str", "c": "go"}], ["#top", ""]]}]}
TOP = {"t": "Header", "c": [1, ["top", [], []], [{"t": "Str", "c": "T"}]]}


def nested_lists(depth, words, link=True, ordered=False):
    """`depth` lists, each the first item of the one around it, the innermost holding a link."""
    inner = ([GO_TOP] if link else []) + [{"t": "Para", "c": words_of("word", words)}]
    for _ in range(depth):
        items = [inner, [{"t": "Plain", "c": words_of("word", words)}]]
        if ordered:
            inner = [{"t": "OrderedList", "c": [[3, {"t": "Decimal"}, {"t": "Period"}], items]}]
        else:
            inner = [{"t": "BulletList", "c": items}]
    return J([TOP] + inner)


def nested_sections(depth, words, link=True, anchored=False):
    """`depth` nested sections; titles of `words` words, each with an anchor when `anchored`."""
    inner = ([GO_TOP] if link else []) + [{"t": "Para", "c": words_of("word", words)}]
    for level in range(depth + 1, 1, -1):
        title = words_of("t", words)
        if anchored:
            title = title + [{"t": "Span", "c": [["s%d" % level, [], []], [{"t": "Str", "c": "x"}]]}]
        inner = [{"t": "Div", "c": [["", [], []], [{"t": "Header", "c": [level, ["", [], []], title]}] + inner]}]
    return J([TOP] + inner)


# Nested lists and sections end at the same depth under the output budget, with and without
# internal links, whether their titles can hold an id or not.
@pytest.mark.parametrize("make,size,last_depth", [
    (lambda d, w: nested_lists(d, w), 1, 47), (lambda d, w: nested_lists(d, w), 40, 71),
    (lambda d, w: nested_lists(d, w, link=False), 5, 55),
    (lambda d, w: nested_lists(d, w, ordered=True), 1, 46), (lambda d, w: nested_lists(d, w, ordered=True), 5, 54),
    (lambda d, w: nested_sections(d, w, link=False), 1, 84), (lambda d, w: nested_sections(d, w, link=False), 40, 90),
    (lambda d, w: nested_sections(d, w, anchored=True), 1, 93), (lambda d, w: nested_sections(d, w, anchored=True), 5, 90),
    (lambda d, w: nested_sections(d, w, anchored=True), 40, 91),
], ids=["lists-1", "lists-40", "lists-unlinked-5", "ordered-1", "ordered-5", "sections-unlinked-1",
        "sections-unlinked-40", "anchored-titles-1", "anchored-titles-5", "anchored-titles-40"])
def test_nested_lists_and_sections_at_the_budget_edge(make, size, last_depth):
    zurezor.convert("json", "docbook5", make(last_depth, size))
    with pytest.raises(RuntimeError) as err:
        zurezor.convert("json", "docbook5", make(last_depth + 1, size))
    assert str(err.value) == "rendering this document would produce output far larger than the document itself"


def test_docbook5_is_the_same_writer():
    md = "# A\n\nText with *em*.\n"
    assert zurezor.convert("markdown", "docbook5", md) == zurezor.convert("markdown", "docbook", md)
    assert zurezor.convert("markdown", "docbook5", md, standalone=True) == \
        zurezor.convert("markdown", "docbook", md, standalone=True)


def test_fragment_sections_carry_namespaces_standalone_ones_do_not():
    md = "# A\n\n# B\n"
    frag = zurezor.convert("markdown", "docbook", md)
    assert frag.count('xmlns="http://docbook.org/ns/docbook"') == 2
    full = zurezor.convert("markdown", "docbook", md, standalone=True)
    assert full.count('xmlns="http://docbook.org/ns/docbook"') == 1
    assert "<section xml:id=\"a\">" in full


def test_template_given_keeps_markers_out_and_code_at_column_zero():
    out = zurezor.convert("markdown", "docbook", "- x\n\n      code\n", template="<a>\n    $body$\n</a>\n")
    assert "\0" not in out
    assert "\ncode\n</programlisting>" in out
    assert "    <itemizedlist" in out


def test_default_template_bytes():
    out = zurezor.convert("markdown", "docbook", "", standalone=True,
                          variables=[("lang", "de"), ("subtitle", "S"), ("author", "A"), ("date", "D"),
                                     ("include-before", "B"), ("include-after", "E"), ("mathml", "1")])
    assert out == (
        '<?xml version="1.0" encoding="utf-8" ?>\n<!DOCTYPE article>\n<article\n  xml:lang="de"\n'
        '  xmlns="http://docbook.org/ns/docbook" version="5.0"\n'
        '  xmlns:mml="http://www.w3.org/1998/Math/MathML"\n'
        '  xmlns:xlink="http://www.w3.org/1999/xlink" >\n  <info>\n    <title></title>\n'
        '    <subtitle>S</subtitle>\n    <authorgroup>\n      <author>\n'
        '        <personname>A</personname>\n      </author>\n    </authorgroup>\n'
        '    <date>D</date>\n  </info>\n  B\n  \n  E\n</article>\n')


def wellformed(text):
    exe = shutil.which("xmllint")
    if not exe:
        pytest.skip("xmllint not installed")
    if not text.startswith("<?xml"):
        text = ('<root xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink">'
                + text + "</root>")
    run = subprocess.run([exe, "--noout", "-"], input=text.encode(), capture_output=True, timeout=120)
    assert run.returncode == 0, run.stderr.decode()


def test_every_case_output_is_well_formed():
    # Raw inlines and blocks pass through unchecked: those cases are left out.
    outs = [expected for name, _, _, expected in CASES_MD if "raw" not in name] + \
        [expected for _, _, expected in CASES_JSON]
    for out in outs:
        wellformed(out)


CORPUS_MD = r"""---
title: The *corpus* & more
subtitle: With a subtitle
author:
- Ann Author
- Bob
date: 2024-01-01
lang: en
---

Plain intro with a [link](http://example.com/?a=1&b=2 "t") and `code` and $x^2$ and
$$\frac{a}{b}$$ and $\unknowncmd{x}$.

###### Deep first

# Top {#1top .unnumbered .other}

Para with *em*, **strong**, ~~strike~~, ^sup^, ~sub~, [small]{.smallcaps}, [under]{.underline},
"quoted", [span]{#a:b}, [dup span]{#1top}, <mail@example.com>, [mail](mailto:x@y.z),
[to top](#1top), [](#1top), [gone](#gone), [empty]() and [id link](http://x){#lk .c}.
A hard\
break inside.

Foot[^n] and another[^m].

[^n]: Note *one* with `code`.

[^m]: Note with

    two paragraphs.

## Lists {#x/y}

1. one
2. two

iv. lower
v. roman

- tight
  - nested

- loose

  second para

Term
:   Definition one

:   Definition two

> Quote
>
> > Nested quote

| line
|   block
|
| end

```python
def f():
    return 1
```

```{.unknownlang}
x <- y & z
```

***

![Figure *caption*](img.png){#1fig width=50%}

![](empty.png){height=3cm}

Inline ![alt & more](pic.jpg "Title") image.

::: warning
::: title
Careful
:::
Warning text.
:::

::: note
Plain note.
:::

::: {#para-id}
Identified para.
:::

::: {#anchor-id}
First.

Second.
:::

Table: A caption

| Left | Right | Center |
|:-----|------:|:------:|
| a    | b     | c      |
| d    | e     | f      |

### Level three

#### Four

##### Five

###### Six

Text under six.

## Back to two {#dup}

# Again {#dup}

Term *two*
:   def

## Empty

## After empty

####### Not a heading
"""


def S(t):
    return {"t": "Str", "c": t}


def A(i="", c=(), kv=()):
    return [i, list(c), [list(x) for x in kv]]


def cell(*blocks, rs=1, cs=1):
    return [A(), {"t": "AlignDefault"}, rs, cs, list(blocks)]


def row(*cells):
    return [A(), list(cells)]


def H(level, ident, text):
    return {"t": "Header", "c": [level, A(ident), [S(text)]]}


CORPUS_JSON = [
    H(3, "3", "three first"),
    H(1, "a b", "one"),
    H(6, "x:y", "six"),
    H(2, "", "two"),
    H(5, "a b", "five, same id"),
    H(4, "", "four"),
    H(6, "", "six again"),
    H(2, "z/z", "two again"),
    {"t": "Plain", "c": [S("plain"), {"t": "Span", "c": [A("s p"), [S("span")]]},
                         {"t": "Link", "c": [A("a b"), [S("to one")], ["#a b", ""]]},
                         {"t": "Link", "c": [A(), [], ["#z/z", ""]]},
                         {"t": "Math", "c": [{"t": "DisplayMath"}, "\\sum_{i=1}^n i"]},
                         {"t": "Note", "c": [{"t": "Plain", "c": [S("note")]}]},
                         {"t": "Image", "c": [A("1i", ["c"], [["width", "2in"]]), [S("d")], ["i.png", "t"]]}]},
    {"t": "Table", "c": [A(), [None, []], [], [A(), []], [], [A(), []]]},
    {"t": "Table", "c": [A(), [None, [{"t": "Para", "c": [S("cap")]}]],
                         [[{"t": "AlignLeft"}, {"t": "ColWidth", "c": 0.29}], [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
                         [A(), [row(cell(), cell())]], [[A(), 1, [row(cell({"t": "Para", "c": [S("bh")]}))],
                                                         [row(cell({"t": "Plain", "c": [S("x")]}, cs=9), cell()),
                                                          row(cell(rs=3), cell(), cell(), cell())]]],
                         [A(), [row(cell({"t": "Plain", "c": [S("foot")]}))]]]},
    {"t": "Figure", "c": [A("f g"), [None, [{"t": "Plain", "c": [S("fig")]}]],
                          [{"t": "Plain", "c": [{"t": "Image", "c": [A("img"), [S("alt")], ["f.png", ""]]}]}]]},
    {"t": "Div", "c": [A("1d", ["caution"]), [{"t": "Para", "c": [S("careful")]}]]},
    {"t": "Div", "c": [A("1d"), [{"t": "Para", "c": [S("same id")]}]]},
    {"t": "BlockQuote", "c": [{"t": "Para", "c": [S("q"), {"t": "LineBreak"}, S("r")]}]},
    {"t": "CodeBlock", "c": [A("", ["haskell"]), "main = pure ()"]},
    {"t": "DefinitionList", "c": [[[S("t")], [[{"t": "Plain", "c": [S("d")]}], [{"t": "Para", "c": [S("e")]}]]]]},
]


def jing_errors(text):
    exe = shutil.which("jing")
    if not exe or not os.path.exists(RNG):
        pytest.skip("jing or the DocBook 5 schema (Debian jing, docbook5-xml) not installed")
    with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False, encoding="utf-8") as f:
        f.write(text)
        path = f.name
    try:
        run = subprocess.run([exe, RNG, path], capture_output=True, timeout=120)
    finally:
        os.unlink(path)
    return run.returncode, run.stdout.decode() + run.stderr.decode()


@pytest.mark.parametrize("fmt,text", [("markdown", CORPUS_MD), ("json", J(CORPUS_JSON))], ids=["markdown", "json"])
def test_corpus_validates_against_docbook5(fmt, text):
    out = zurezor.convert(fmt, "docbook", text, standalone=True)
    wellformed(out)
    code, messages = jing_errors(out)
    assert code == 0, messages


N = 25000
HEAD = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":['
PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'


def nested(open_, close):
    """A document of one block nested n deep, for each n."""
    return lambda n: HEAD + open_ * n + PARA + close * n + "]}"


# (name, document of size n, n): written at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("quotes", nested('{"t":"BlockQuote","c":[', ']}'), N),
    ("lists", nested('{"t":"BulletList","c":[[', ']]}'), N // 2),
    ("divs", nested('{"t":"Div","c":[["",[],[]],[', ']]}'), N),
    ("identified divs", nested('{"t":"Div","c":[["d",[],[]],[', ']]}'), N),
    ("divs opening with headers", nested('{"t":"Div","c":[["",[],[]],[{"t":"Header","c":[1,["",[],[]],[]]},', ']]}'), N // 4),
    ("staircase headings", lambda n: HEAD + ",".join(
        '{"t":"Header","c":[%d,["",[],[]],[]]}' % (i + 1) for i in range(n)) + "]}", N // 2),
    ("admonitions", nested('{"t":"Div","c":[["",["note"],[]],[', ']]}'), N // 4),
    ("definition lists", nested('{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[[', ']]]]}'), N // 8),
    ("table in table", nested('{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],'
                              '[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[',
                              ']]]]]]],[["",[],[]],[]]]}'), N // 8),
    ("emphasis", lambda n: HEAD + '{"t":"Para","c":[' + '{"t":"Emph","c":[' * n + '{"t":"Str","c":"x"}' + ']}' * n
     + "]}]}", N // 4),
    ("notes", lambda n: HEAD + '{"t":"Para","c":[' + '{"t":"Note","c":[{"t":"Para","c":[' * n
     + '{"t":"Str","c":"x"}' + ']}]}' * n + "]}]}", 500),
    ("wide table", lambda n: HEAD + '{"t":"Table","c":[["",[],[]],[null,[]],['
     + ",".join(['[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]'] * n) + '],[["",[],[]],[]],[[["",[],[]],0,[],['
     + ",".join(['[["",[],[]],[]]'] * n) + ']]],[["",[],[]],[]]]}]}', 5000),
]


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological_trees_end_fast(name, make, n):
    out = growth.scaled(make, growth.outcome(lambda text: zurezor.convert("json", "docbook", text)), n)
    assert isinstance(out, str) or (
        str(out) == "rendering this document would produce output far larger than the document itself")
