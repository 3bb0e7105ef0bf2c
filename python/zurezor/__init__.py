"""Document conversion between markup, office and e-book formats."""

from ._native_wrapper import convert

__all__ = ["convert"]
