"""The exceptions of the zidovave package: every failure is a zidovave.Error
that names the file (when there is one) and the cause."""

from typing import Optional

__all__ = ["Error", "OpenError", "FormatError", "CodecError", "ArgumentError", "DenoiseError", "WriteError"]


class Error(Exception):
    """A failure of the library or the package.

    ``path`` is the file concerned (None when there is none), ``cause``
    what went wrong; ``str(error)`` is "path: cause"."""

    def __init__(self, message: str, path: Optional[str] = None, cause: Optional[str] = None):
        super().__init__(message)
        self.path = path
        self.cause = message if cause is None else cause


class OpenError(Error):
    """The file cannot be opened (missing, unreadable)."""


class FormatError(Error):
    """No reader takes the file, or it holds no data of the kind asked for."""


class CodecError(Error):
    """A codec did not open for the formats or failed on its input."""


class ArgumentError(Error, ValueError):
    """An argument out of range: a shape, codec name, time or buffer."""


class DenoiseError(Error):
    """No noise suppression channel is free, or the channel refused its input."""


class WriteError(Error):
    """An output file cannot be written."""
