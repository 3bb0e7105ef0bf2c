"""Documents, as JSON text, whose blocks or inlines nest k deep around one word: the shapes
that make a writer pay for every level of a nest once per level above it."""

NO_ATTR = '["",[],[]]'
WORD = '{"t":"Str","c":"a"}'
TARGET = '["http://example.org/",""]'


def doc(blocks):
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % blocks


def para(inlines):
    return '{"t":"Para","c":[%s]}' % inlines


def inline_nest(opener, closer, k):
    return doc(para(opener * k + WORD + closer * k))


def block_nest(opener, closer, k):
    return doc(opener * k + para(WORD) + closer * k)


SHAPES = {
    "link": lambda k: inline_nest('{"t":"Link","c":[%s,[' % NO_ATTR, '],%s]}' % TARGET, k),
    "image": lambda k: inline_nest('{"t":"Image","c":[%s,[' % NO_ATTR, '],%s]}' % TARGET, k),
    "emph": lambda k: inline_nest('{"t":"Emph","c":[', ']}', k),
    # Emphasis, strong and strikeout in turn, k levels in all.
    "mixed": lambda k: inline_nest('{"t":"Emph","c":[{"t":"Strong","c":[{"t":"Strikeout","c":[',
                                   ']}]}]}', k // 3),
    "quote": lambda k: block_nest('{"t":"BlockQuote","c":[', ']}', k),
    "div": lambda k: block_nest('{"t":"Div","c":[%s,[' % NO_ATTR, ']]}', k),
    "figure": lambda k: block_nest('{"t":"Figure","c":[%s,[null,[]],[' % NO_ATTR, ']]}', k),
    "note": lambda k: doc(para('{"t":"Note","c":[{"t":"Para","c":[' * k + WORD + ']}]}' * k)),
    "ordered": lambda k: block_nest(
        '{"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[[', ']]]}', k),
    "bullets": lambda k: block_nest('{"t":"BulletList","c":[[', ']]}', k),
    "definitions": lambda k: block_nest('{"t":"DefinitionList","c":[[[%s],[[' % WORD, ']]]]}', k),
}
