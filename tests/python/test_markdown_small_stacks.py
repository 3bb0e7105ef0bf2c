"""Markdown read on threads with little stack: the reader looks up the stack left once per
document (for the leaves) and once per block loop, and a document read where that look-up finds
too little, or where nesting takes it onto a stack of its own, reads exactly as on the main
thread."""
import threading

import pytest

import zurezor

# Documents whose leaves nest (inline notes, links, emphasis, quotes and lists deep enough that
# some levels go on to a stack of their own) next to plain leaves.
DOCUMENTS = [
    ('markdown', 'a ' + '^[n ' * 20 + 'x' + ']' * 20 + ' b\n\nplain *c* [d](e)\n'),
    ('markdown', '> ' * 60 + 'quoted ^[note *em* [l](u)]\n\nafter\n'),
    ('commonmark', ''.join('  ' * i + '- item *%d* [a](b)\n' % i for i in range(80)) + '\ntext\n'),
    ('commonmark', '[' * 200 + 'x' + '](y)' * 200 + '\n\n' + '*a ' * 300 + 'b' + '*' * 300 + '\n'),
    ('gfm', '| a | b |\n|---|---|\n| *c* | [d](e) |\n\n' + '> ' * 40 + '~~s~~ <b>h</b>\n'),
    ('commonmark_x', '[x]{.c} ' + '[' * 50 + 'y' + ']{.d}' * 50 + '\n\n' + '::: a\n' * 30 + 'z\n'),
    ('markdown_mmd', '# Head [a] *b*\n\n' + '1. ' * 50 + 'deep [a][] text\n\n[a]: /u\n'),
]


def read_on_thread(flavour, text, stack):
    result = {}

    def work():
        try:
            result['html'] = zurezor.convert(flavour, 'html', text)
            result['json'] = zurezor.convert(flavour, 'json', text)
        except Exception as e:  # noqa: BLE001 - reported below
            result['error'] = repr(e)

    old = threading.stack_size(stack)
    try:
        t = threading.Thread(target=work)
        t.start()
        t.join(timeout=120)
    finally:
        threading.stack_size(old)
    assert not t.is_alive()
    return result


@pytest.mark.parametrize('flavour,text', DOCUMENTS)
@pytest.mark.parametrize('stack', [256 * 1024, 320 * 1024, 1024 * 1024])
def test_reads_as_on_the_main_thread(flavour, text, stack):
    want = {'html': zurezor.convert(flavour, 'html', text), 'json': zurezor.convert(flavour, 'json', text)}
    assert read_on_thread(flavour, text, stack) == want
