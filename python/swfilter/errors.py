"""The exceptions and warnings of swfilter. Each names the file and the reason."""


class Error(Exception):
    """A document, an output or the filter could not be handled.

    ``path`` is the file concerned (the name given for bytes), ``reason``
    what went wrong; ``str(error)`` is ``"path: reason"``, or the reason
    alone where it names the file already.
    """

    def __init__(self, path: str, reason: str) -> None:
        super().__init__(path, reason)
        self.path = path
        self.reason = reason

    def __str__(self) -> str:
        if self.path and self.path in self.reason:
            return self.reason
        return f"{self.path}: {self.reason}"


class FilterLoadError(Error):
    """The filter library cannot be loaded."""


class InputError(Error):
    """A document (or a folder of them) cannot be read."""


class ConversionError(Error):
    """The filter did not take the document through to its end."""


class OutputError(Error):
    """An output file or folder cannot be made or written, or the writer of
    its format cannot be loaded (pdf's module)."""


class NotDocumentError(Error):
    """Identification found no document in the file, which was therefore not
    converted; ``reason`` is identification's ("not a document: ...").
    ``any_file=True`` converts it anyway."""

    def __str__(self) -> str:
        return super().__str__() + " (any_file=True converts it anyway)"


class DocumentWarning(UserWarning):
    """A document was converted, but identification found it damaged
    ("damaged document: ... at byte N"), or it holds more bytes than a
    document can address and the rest was not read.

    Issued through :mod:`warnings`, once per finding; ``path`` and ``reason``
    as for :class:`Error`.
    """

    def __init__(self, path: str, reason: str) -> None:
        super().__init__(path, reason)
        self.path = path
        self.reason = reason

    def __str__(self) -> str:
        return f"{self.path}: {self.reason}"
