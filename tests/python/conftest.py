"""Session-wide setup for the Python suite.

The module under test is imported here, once, before any test file: when the build is broken or
missing, the whole session stops with the import error instead of reporting every test that
needs the module as skipped."""
import faulthandler
import os

import pytest

try:
    import zurezor  # noqa: F401
except ImportError as error:
    raise pytest.UsageError(
        "zurezor does not import (%s): build it and put build/<dir>/python on PYTHONPATH, "
        "or install it with pip" % error) from error

# pytest-timeout stops a test that hangs in Python after the suite's timeout (pyproject.toml). A
# conversion holds the interpreter while it runs, so a hang inside the converter never lets that
# timer fire: a watchdog outside the interpreter then ends the whole run a minute later, writing
# every thread's traceback (the hung test's among them) to the terminal.
DEFAULT_TIMEOUT = 300.0
GRACE = 60.0
_terminal = None


def _timeout(item):
    marker = item.get_closest_marker("timeout")
    if marker is not None and marker.args:
        return float(marker.args[0])
    try:
        return float(item.config.getini("timeout") or DEFAULT_TIMEOUT)
    except ValueError:  # pytest-timeout is not installed: its option is unknown
        return DEFAULT_TIMEOUT


def pytest_configure(config):
    global _terminal
    # The standard error the run started with: while a test runs, file descriptor 2 may be
    # captured into a file that a stopped process never shows.
    capturing = getattr(config.pluginmanager.getplugin("capturemanager"), "_global_capturing", None)
    saved = getattr(getattr(capturing, "err", None), "targetfd_save", None)
    _terminal = os.fdopen(os.dup(saved if saved is not None else 2), "w")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    faulthandler.dump_traceback_later(_timeout(item) + GRACE, exit=True, file=_terminal)
    try:
        yield
    finally:
        faulthandler.cancel_dump_traceback_later()


def pytest_collection_modifyitems(session, config, items):
    # The corpus files (real documents judged by outside tools) take longest: they start first, so
    # that the workers of a parallel run finish together instead of one waiting on the last file.
    items.sort(key=lambda item: "_corpus" not in item.path.name)
