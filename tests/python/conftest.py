"""Session-wide setup for the Python suite.

The module under test is imported here, once, before any test file: when the build is broken or
missing, the whole session stops with the import error instead of reporting every test that
needs the module as skipped."""
import pytest

try:
    import zurezor  # noqa: F401
except ImportError as error:
    raise pytest.UsageError(
        "zurezor does not import (%s): build it and put build/<dir>/python on PYTHONPATH, "
        "or install it with pip" % error) from error
