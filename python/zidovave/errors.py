"""The exceptions of the zidovave package: every failure is a zidovave.Error
that names the file (when there is one) and the cause.

The texts of the package's own failures are kept once, in MESSAGES, and
raised through error(); OpenError is also an OSError with ``errno``, of the
OSError subclass that the number picks (``except FileNotFoundError`` catches
a missing file)."""

import errno as _errno
import os as _os
from typing import Dict, Optional, Tuple, Type

__all__ = ["Error", "OpenError", "FormatError", "CodecError", "ArgumentError", "ArgumentTypeError", "DenoiseError",
           "WriteError"]


class Error(Exception):
    """A failure of the library or the package.

    ``path`` is the file concerned (None when there is none), ``cause``
    what went wrong; ``str(error)`` is "path: cause"."""

    def __init__(self, message: str, path: Optional[str] = None, cause: Optional[str] = None):
        super().__init__(message)
        self.path = path
        self.cause = message if cause is None else cause

    def __str__(self) -> str:
        return str(self.args[0]) if self.args else ""


class OpenError(Error, OSError):
    """The file cannot be opened (missing, unreadable, a directory). ``errno``
    is the system's error number where there is one, ``filename`` the path."""

    def __init__(self, message: str, path: Optional[str] = None, cause: Optional[str] = None,
                 errno: Optional[int] = None):
        super().__init__(message, path, cause)
        self.errno = errno
        self.strerror = self.cause
        self.filename = path

    def __reduce__(self):
        return type(self), (str(self), self.path, self.cause, self.errno)


class MissingFileError(OpenError, FileNotFoundError):
    """No file by that name."""


class AccessError(OpenError, PermissionError):
    """The file may not be read."""


class DirectoryError(OpenError, IsADirectoryError):
    """The name is a directory's."""


class NotADirectoryOpenError(OpenError, NotADirectoryError):
    """A part of the path is not a directory."""


class FormatError(Error):
    """No reader takes the file, or it holds no data of the kind asked for."""


class CodecError(Error):
    """A codec did not open for the formats or failed on its input."""


class ArgumentError(Error, ValueError):
    """An argument out of range: a shape, codec name, time or buffer."""


class ArgumentTypeError(ArgumentError, TypeError):
    """An argument of the wrong type (also a TypeError)."""


class DenoiseError(Error):
    """No noise suppression channel is free, or the channel refused its input."""


class WriteError(Error):
    """An output file cannot be written."""


#: OpenError's classes by error number; others are OpenError itself.
OPEN_ERRORS: Dict[int, Type[OpenError]] = {
    _errno.ENOENT: MissingFileError, _errno.EACCES: AccessError, _errno.EPERM: AccessError,
    _errno.EISDIR: DirectoryError, _errno.ENOTDIR: NotADirectoryOpenError,
}

#: The package's own failures: class and text, by key.
MESSAGES: Dict[str, Tuple[Type[Error], str]] = {
    "integer": (ArgumentTypeError, "{name} must be an integer, not {type}"),
    "number": (ArgumentTypeError, "{name} must be a number, not {type}"),
    "range": (ArgumentError, "{name} {value} is outside {low}..{high}"),
    "path type": (ArgumentTypeError, "expected a path or a file object with read and seek, not {type}"),
    "path name": (ArgumentError, "not a file name"),
    "not regular": (OpenError, "not a regular file (a FIFO or device); pass it as a file object"),
    "samples type": (ArgumentTypeError, "{what} must be a numpy array of {kinds} samples, not {type}"),
    "samples shape": (ArgumentError, "{what} must have shape (frames,) or (frames, channels), not {shape}"),
    "mono": (ArgumentError, "{what} must be mono {kind} samples, shape (frames,) or (frames, 1), not {shape}"),
    "dtype": (ArgumentError, "dtype must be one of {names}, not {value!r}"),
    "dtype type": (ArgumentTypeError, "dtype must be a name or a numpy dtype, not {type}"),
    "codec type": (ArgumentTypeError, "codec must be a str, not {type}"),
    "data type": (ArgumentTypeError, "data must be bytes-like, not {type}"),
    "frames and stop": (ArgumentError, "give frames or stop, not both"),
    "start time": (ArgumentTypeError, "start_time must be a datetime.datetime, not {type}"),
    "start year": (ArgumentError, "start_time's year {value} is outside 1601..30827"),
    "kttz type": (ArgumentTypeError, "kttz must be bytes, not {type}"),
    "seconds": (ArgumentError, "seconds must be within (0, 3600], not {value}"),
}


def error(key: str, path: Optional[str] = None, **fields) -> Error:
    """The exception of MESSAGES[key], its text filled in from ``fields``."""
    cls, text = MESSAGES[key]
    cause = text.format(**fields)
    return cls(f"{path}: {cause}" if path else cause, path, cause)


def open_error(path: str, number: int) -> OpenError:
    """The OpenError of a file the system refused with error ``number``; a
    directory says "is a directory", as the command-line tool does."""
    cause = "is a directory" if number == _errno.EISDIR else f"cannot open: {_os.strerror(number)}"
    return OPEN_ERRORS.get(number, OpenError)(f"{path}: {cause}", path, cause, number)
