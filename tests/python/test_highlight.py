"""Highlighting options through convert: built-in theme names, theme files and their errors."""

import json
import os
import pathlib
import subprocess
import sys
import time

import pytest

from zurezor import convert

EMPTY = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[]}'
ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


@pytest.mark.parametrize("name", ["pygments", "tango", "espresso", "zenburn", "kate", "monochrome",
                                  "breezedark", "haddock", "KATE", "BreezeDark", "Pygments"])
def test_builtin_theme_names_in_any_case(name):
    assert convert("json", "json", EMPTY, highlight_style=name) == EMPTY


@pytest.mark.parametrize("name", [" kate", "kate ", "kate.theme", "nosuch", ""])
def test_unknown_style_is_a_missing_file(name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError) as e:
        convert("json", "json", EMPTY, highlight_style=name)
    assert str(e.value) == "Unknown highlight style: " + name


THEME_FILE_CASES = [
    ("{}", "invalid theme: missing field `text-styles` at line 1 column 2"),
    ("", "invalid theme: EOF while parsing a value at line 1 column 0"),
    ('{"text-styles": {"Keyword": {"bold": true, "italic": false}}}',
     "invalid theme: missing field `underline` at line 1 column 59"),
    ('{"text-styles": {}, "text-styles": {}}',
     "invalid theme: duplicate field `text-styles` at line 1 column 33"),
    ('{"text-color": 5, "text-styles": {}}',
     "invalid theme: invalid type: integer `5`, expected a string at line 1 column 16"),
    ('{"text-styles": {}} x', "invalid theme: trailing characters at line 1 column 21"),
    ("{\n  \"text-styles\": {\n    \"Keyword\": {\"bold\": 1, \"italic\": false, \"underline\": false}\n  }\n}",
     "invalid theme: invalid type: integer `1`, expected a boolean at line 3 column 25"),
]


@pytest.mark.parametrize("text,message", THEME_FILE_CASES)
def test_theme_file_errors(text, message, tmp_path):
    path = tmp_path / "theme.json"
    path.write_text(text)
    with pytest.raises(RuntimeError) as e:
        convert("json", "json", EMPTY, highlight_style=str(path))
    assert str(e.value) == message


def test_valid_theme_file(tmp_path):
    path = tmp_path / "theme.json"
    path.write_text(json.dumps({"name": "mine", "text-styles": {
        "Keyword": {"text-color": "#ff0000", "bold": True, "italic": False, "underline": False}}}))
    assert convert("json", "json", EMPTY, highlight_style=str(path)) == EMPTY


def test_no_highlight_ignores_a_bad_style():
    assert convert("json", "json", EMPTY, highlight_style="/no/such/file", no_highlight=True) == EMPTY
    assert convert("json", "json", EMPTY, highlight_style="/no/such/file", idiomatic_highlight=True) == EMPTY


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no FIFOs on this system")
def test_fifo_and_directory_are_refused_quickly(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    start = time.monotonic()
    for path in (str(fifo), str(tmp_path), "/dev/zero"):
        with pytest.raises(RuntimeError) as e:
            convert("json", "json", EMPTY, highlight_style=path)
        assert str(e.value) == "Unknown highlight style: " + path
    assert time.monotonic() - start < 1.0


def test_theme_table_is_generated_from_the_script():
    r = subprocess.run([sys.executable, str(ROOT / "tools" / "gen_themes.py"), "--check"],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
