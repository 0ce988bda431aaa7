"""Read SmartWare II word-processor documents.

    >>> import swfilter
    >>> swfilter.identify("letter.sw").verdict              # doctest: +SKIP
    'document'
    >>> swfilter.convert("letter.sw", to="text")            # doctest: +SKIP
    b'Dear Madam,\\n...'
    >>> for paragraph in swfilter.paragraphs("letter.sw"):  # doctest: +SKIP
    ...     print(paragraph.style.alignment, paragraph.text)

A document is a path (``str`` or ``os.PathLike``), its bytes, or a binary
file object (anything with ``read``; read from where it stands to its end).
The filter runs with the GIL released, so threads convert documents in
parallel, and Ctrl-C stops a conversion within a fraction of a second
(KeyboardInterrupt). Failures raise the exceptions of :mod:`swfilter.errors`,
which name the file and the reason.

Every conversion identifies its input first, as ``swconv`` does: a file
that is not a document raises :class:`NotDocumentError` unless
``any_file=True``; a damaged document converts, and each of its findings is
issued as a :class:`DocumentWarning` through :mod:`warnings` (so
``warnings.simplefilter("error", swfilter.DocumentWarning)`` makes it an
error, and ``warnings.catch_warnings(record=True)`` collects them).

The filter library is the one shipped beside this package
(``libswfilter.so.0``); the environment variable ``SWFILTER_LIBRARY`` names
another.
"""
from __future__ import annotations

import io
import os
import tempfile
import threading
import warnings
from dataclasses import dataclass
from typing import Iterable, Iterator, List, Optional, Sequence, Tuple, Union

from . import _swfilter
from .errors import (ConversionError, DocumentWarning, Error, FilterLoadError, InputError, NotDocumentError,
                     OutputError)

__all__ = [
    "version", "filter_path", "filter_build_stamp", "identify", "Identification", "Finding",
    "convert", "trace", "paragraphs",
    "Paragraph", "ParagraphStyle", "TabStop", "Item", "output_formats", "encodings",
    "plan_outputs", "PlannedItem", "convert_batch", "write_report", "Outcome",
    "Error", "FilterLoadError", "InputError", "NotDocumentError", "ConversionError", "OutputError",
    "DocumentWarning", "printable",
]

#: The host library's release, as swhost::Version() reports it ("0.1.0").
version: str = _swfilter.version

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, "io.RawIOBase", "io.BufferedIOBase"]

_filter = None
_filter_lock = threading.Lock()


def filter_path() -> str:
    """The filter library this package loads."""
    named = os.environ.get("SWFILTER_LIBRARY")
    if named:
        return named
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "libswfilter.so.0")


def _loaded_filter() -> "_swfilter.Filter":
    global _filter
    with _filter_lock:
        if _filter is None:
            _filter = _swfilter.Filter(filter_path())
        return _filter


def filter_build_stamp() -> str:
    """When the loaded filter was built, as it says: "Mmm dd yyyy hh:mm:ss"."""
    return _loaded_filter().build_stamp()


def _is_bytes(source: Source) -> bool:
    return isinstance(source, (bytes, bytearray, memoryview))


def _path(path) -> str:
    """A path as the system takes it; NUL would cut it short, so it is refused as open() refuses it."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    if "\0" in path:
        raise ValueError("embedded null byte")
    return path


#: A file object of at most this many bytes is read into memory; a larger
#: one is copied, a piece at a time, to a temporary file in TMPDIR, so that
#: it is never held whole (let alone twice: as bytes, and as the copy the
#: filter reads).
_IN_MEMORY_BYTES = 16 << 20
_PIECE_BYTES = 1 << 20


def _read_piece(stream, size: int) -> bytes:
    piece = stream.read(size)
    if piece is None:  # a non-blocking stream with nothing yet
        piece = b""
    if not isinstance(piece, (bytes, bytearray, memoryview)):
        raise TypeError(f"a binary file object is needed (opened with 'rb'), not one whose read gives "
                        f"{type(piece).__name__}")
    return bytes(piece)


def _left_in(stream) -> Optional[int]:
    """The bytes from the stream's position to its end, where it can seek."""
    try:
        if not stream.seekable():
            return None
    except (AttributeError, ValueError, OSError):
        if not hasattr(stream, "seek"):
            return None
    try:
        here = stream.tell()
        end = stream.seek(0, io.SEEK_END)
        stream.seek(here)
        return max(end - here, 0)
    except (AttributeError, ValueError, OSError):
        return None


def _stream_source(stream, name: str):
    """The native source of a file object: its bytes when small, else a spooled copy."""
    left = _left_in(stream)
    pieces: List[bytes] = []
    held = 0
    if left is None or left <= _IN_MEMORY_BYTES:
        while held <= _IN_MEMORY_BYTES:
            piece = _read_piece(stream, _PIECE_BYTES if left is None else max(left - held, 0) + 1)
            if not piece:
                return _swfilter.bytes_source(b"".join(pieces), name)
            pieces.append(piece)
            held += len(piece)
    with tempfile.TemporaryFile(prefix=".swfilter-") as spool:
        for piece in pieces:
            spool.write(piece)
        del pieces
        while True:
            piece = _read_piece(stream, _PIECE_BYTES)
            if not piece:
                break
            spool.write(piece)
        spool.flush()
        # The source holds a descriptor of its own: the file lives on after this one closes.
        return _swfilter.descriptor_source(spool.fileno(), name)


def _source(source: Source, name: Optional[str]):
    """(the native source, the name its errors and warnings give)."""
    if _is_bytes(source):
        shown = "-" if name is None else name
        return _swfilter.bytes_source(bytes(source), shown), shown
    if hasattr(source, "read") and not isinstance(source, (str, os.PathLike)):
        shown = name if name is not None else getattr(source, "name", None)
        shown = shown if isinstance(shown, str) else "-"
        return _stream_source(source, shown), shown
    path = _path(source)
    return _swfilter.path_source(path), path


def printable(name: Union[str, bytes]) -> str:
    """``name`` as swconv shows it on standard error: control characters and
    bytes that are no UTF-8 escaped (``\\n``, ``\\x1b``, ``\\xe9``), so
    that a message stays one line and sends a terminal nothing but text."""
    return _swfilter.printable(os.fsencode(name) if isinstance(name, str) else bytes(name))


def _warn(path: str, findings: Iterable[str]) -> None:
    # stacklevel 3: the warning points at the caller of convert() or trace().
    for reason in findings:
        warnings.warn(DocumentWarning(path, reason), stacklevel=3)


@dataclass(frozen=True)
class Finding:
    """One reason for a verdict: ``reason`` names the byte it is about
    ("... at byte 1204 runs past the end of the file"), ``offset`` is that
    byte, counted from 0."""
    offset: int
    reason: str


@dataclass(frozen=True)
class Identification:
    """What a file is, told from one reading of it against the format's structure.

    ``verdict`` is "document" (the structure holds from the header to the
    end code), "damaged" (a document, cut off or broken at some byte) or
    "not-document"; ``reasons`` say why, the first one decided it (none for
    an intact document); ``size`` is the bytes read, ``description`` the
    line swconv --identify prints after the name ("damaged document: ...").
    """
    verdict: str
    reasons: Tuple[Finding, ...]
    size: int
    description: str

    @property
    def intact(self) -> bool:
        """True for an intact document."""
        return self.verdict == "document"


def identify(source: Source) -> Identification:
    """Whether ``source`` (a path, bytes or a binary file object) is a document,
    a damaged one or none, as ``swconv --identify`` tells it. Reads the file
    once, without the GIL.

    Raises InputError when the file cannot be read. docs/identify.md gives
    every rule and threshold.
    """
    native, _ = _source(source, None)
    verdict, reasons, size, description = _swfilter.identify(native)
    return Identification(verdict, tuple(Finding(offset, reason) for offset, reason in reasons), size, description)


def convert(source: Source, to: str = "html", encoding: str = "cp437", *, any_file: bool = False,
            name: Optional[str] = None, **options) -> bytes:
    """The document in format ``to``, as ``swconv --to TO -e ENCODING`` writes it.

    ``to`` is one of :func:`output_formats` (text, html, markdown, json,
    pandoc, trace, and odt, docx, epub, pdf where built), ``encoding`` one of
    :func:`encodings` (the code page of bytes 0x80..0xFF). ``name`` is what
    outputs that show their source call a document given as bytes or a file
    object ("-", as for standard input, or the file object's ``name``), and
    the path its errors and warnings name.

    The keyword ``options`` are swconv's, each for the outputs that use it
    (ValueError for another):

    - ``expand_tabs=True``: tabs as spaces up to the ruler's stops (text);
    - ``keep_lines=True``: every line break kept instead of joining the
      lines of a paragraph (html, markdown, pandoc, odt, docx, epub, pdf);
    - ``title="..."``: a title (html, pandoc, odt, docx, epub, pdf; without it
      html and epub take the input's name);
    - ``paper="a4"``: the page, "letter" (the default) or "a4" (html's
      print, odt, docx, pdf);
    - ``pandoc_api="1.23"``: pandoc's JSON API, "1.22" (the default, pandoc
      2.x) or "1.23" (pandoc 3.x);
    - ``compression="small"``: the zip packages (odt, docx, epub) smaller, at
      several times the time over large documents; "fast" is the default.

    The input is identified first: a file that is not a document raises
    NotDocumentError unless ``any_file`` is true (then it converts as the
    filter reads any bytes); a damaged document converts, with a
    DocumentWarning for each finding, and so does one that converts to
    nothing at all. Raises InputError when the file cannot be read,
    ConversionError when the filter does not end the document or the file
    changes while it is read, ValueError for an unknown format or encoding,
    a path holding NUL, or an option the format does not use.
    """
    native, path = _source(source, name)
    data, findings = _swfilter.convert(_loaded_filter(), native, to, encoding, options, any_file)
    _warn(path, findings)
    return data


def trace(source: Source, *, break_every: int = 0, break_value: int = 1, revisit: bool = False,
          any_file: bool = False, name: Optional[str] = None) -> str:
    """Every call the filter makes, one a line, as ``swconv --to trace`` prints it.

    ``break_every``, ``break_value`` and ``revisit`` are swconv's
    ``--break-every``, ``--break-value`` and ``--revisit``; ``any_file``,
    errors and warnings are those of :func:`convert`.
    """
    native, path = _source(source, name)
    data, findings = _swfilter.trace(_loaded_filter(), native, break_every, break_value, revisit, any_file)
    _warn(path, findings)
    return data.decode("ascii")


@dataclass(frozen=True)
class TabStop:
    """A tab stop of the ruler: its kind (1, or 4), fill character, position in twips."""
    kind: int
    fill: str
    position_tw: int


@dataclass(frozen=True)
class ParagraphStyle:
    """Alignment ("left", "right", "center", "justify"), first-line indent and
    line spacing in twips (240 is single spacing), tab stops."""
    alignment: str
    indent_tw: int
    line_spacing_tw: int
    tab_stops: Tuple[TabStop, ...]


@dataclass(frozen=True)
class Item:
    """A piece of a paragraph.

    ``kind`` is "text", "tab", "field" (page number, date, time: ``text`` is
    its placeholder, "{page}"), "mark" (``code`` is the mark's code) or
    "line-break" (between two lines of the paragraph). ``font`` is the font
    number (0: none chosen) and ``font_name`` its name in the document's font
    table; ``size_pt`` the size in points (0 when none was set);
    ``attributes`` the names "bold", "italic", "underline", "superscript",
    "subscript" (or "code-N") in force.
    """
    kind: str
    text: str
    code: int
    font: int
    font_name: Optional[str]
    size_pt: float
    attributes: Tuple[str, ...]


@dataclass(frozen=True)
class Paragraph:
    """A paragraph: ``text`` is the text of its items joined (lines apart by
    "\\n"); ``hard_break`` tells that it ended at a paragraph-end code."""
    text: str
    style: ParagraphStyle
    items: Tuple[Item, ...]
    hard_break: bool


def _paragraph(raw) -> Paragraph:
    text, (alignment, indent, spacing, stops), items, hard_break = raw
    style = ParagraphStyle(alignment, indent, spacing, tuple(TabStop(*stop) for stop in stops))
    return Paragraph(text, style, tuple(
        Item(kind, item_text, code, font, font_name, half_points / 2, attributes)
        for kind, item_text, code, font, font_name, half_points, attributes in items), hard_break)


def paragraphs(source: Source, encoding: str = "cp437", *, any_file: bool = False,
               name: Optional[str] = None) -> Iterator[Paragraph]:
    """The document's paragraphs, one at a time, as the filter reads them.

    Lines that are not blank make a paragraph, as in the markdown output; a
    blank line or a paragraph-end code ends one, and so does a change of
    alignment. The conversion runs on a thread of its own, a few paragraphs
    ahead of the caller, so the whole document is never held. Closing the
    generator early gives the rest of the document up. ``encoding`` "raw"
    reads the bytes 0x80..0xFF as latin1, since the text is ``str``.
    ``any_file``, errors and warnings are those of :func:`convert`, raised
    and issued when the first paragraph is asked for.
    """
    native, path = _source(source, name)
    stream = _swfilter.paragraphs(_loaded_filter(), native, encoding, any_file)
    try:
        warned = False
        while True:
            try:
                raw = stream.next()
            finally:
                # Identification has spoken once the first answer came.
                if not warned:
                    warned = True
                    for reason in stream.warnings():
                        warnings.warn(DocumentWarning(path, reason), stacklevel=2)
            if raw is None:
                return
            yield _paragraph(raw)
    finally:
        stream.close()


def output_formats() -> List[str]:
    """The names of the output formats, text first."""
    return [format_name for format_name, _, _ in _swfilter.output_formats()]


def encodings() -> List[str]:
    """The names of the encodings, the default (cp437) first."""
    return [encoding_name for encoding_name, _ in _swfilter.encodings()]


# ---- Many documents: the building blocks of swconv -O ---------------------

class PlannedItem(tuple):
    """One planned document of a batch: the pair (input, output name), as
    :func:`plan_outputs` gives it, which carries two more facts of the plan:
    ``standard_input`` (the operand "-", where a listed "-" is a file of that
    name) and ``error`` (a failure found while planning, such as a folder
    that cannot be read; "" for none)."""

    def __new__(cls, input: str, output: str, standard_input: bool = False, error: str = "") -> "PlannedItem":
        item = super().__new__(cls, (input, output))
        item.standard_input = standard_input
        item.error = error
        return item

    def __getnewargs__(self):  # pickled whole, as Dask sends items to its workers
        return (self[0], self[1], self.standard_input, self.error)

    @property
    def input(self) -> str:
        return self[0]

    @property
    def output(self) -> str:
        return self[1]

    def __repr__(self) -> str:
        extra = (", standard_input=True" if self.standard_input else "") + \
            (f", error={self.error!r}" if self.error else "")
        return f"PlannedItem({self[0]!r}, {self[1]!r}{extra})"


def _item_tuples(items: Sequence[Tuple[str, str]]) -> List[Tuple[str, str, bool, str]]:
    # Plain (input, output) pairs are accepted too: a file each, nothing failed.
    return [(_path(item[0]), _path(item[1]), getattr(item, "standard_input", False), getattr(item, "error", ""))
            for item in items]


@dataclass(frozen=True)
class Outcome:
    """What became of one document of a batch.

    ``status`` is "ok", "failed", "skipped", "not-document" (identification
    found none, so it was not converted) or "not-done"; ``reason`` says why
    when not ok; ``bytes`` is the input's size, ``seconds`` the time it
    took; ``verdict`` what identification found ("document", "damaged",
    "not-document"; None for an input that was not read); ``warnings`` the
    damage of a damaged document that was converted, and what an input over
    4 GiB left unread.
    """
    status: str
    reason: str
    bytes: int
    seconds: float
    verdict: Optional[str] = None
    warnings: Tuple[str, ...] = ()


def plan_outputs(inputs: Iterable[Source] = (), to: str = "text", *, recursive: bool = True,
                 listed: Iterable[str] = (), leave_out: Iterable[str] = ()) -> List[PlannedItem]:
    """(input, output name) pairs, named exactly as ``swconv -O`` names them.

    ``inputs`` are operands (a folder is walked when ``recursive``, as with
    ``-r``), ``listed`` paths as ``--files-from`` reads them. Output names
    are relative to the output folder, with the format's extension, and
    numbered -2, -3 ... where two inputs would meet. Folders in
    ``leave_out`` are not walked: pass the output folder, as swconv does,
    so that a run does not take its own outputs for inputs. A folder that
    cannot be read is an item of its own, with its ``error``.
    """
    return [PlannedItem(*item) for item in _swfilter.plan_outputs(
        [_path(path) for path in inputs], [_path(path) for path in listed], [_path(path) for path in leave_out],
        to, recursive)]


def convert_batch(items: Sequence[Tuple[str, str]], output_dir: str, to: str = "text",
                  encoding: str = "cp437", *, overwrite: bool = False, skip_existing: bool = False,
                  any_file: bool = False, jobs: int = 1, **options) -> List[Outcome]:
    """Converts planned items (or (input, output name) pairs) into ``output_dir``, as ``swconv -O`` does.

    Each output is written under a temporary name and renamed into place
    when complete, never outside ``output_dir``, and never over its input.
    A failed document is reported in its outcome and the others go on; an
    input that is not a document is left as "not-document" unless
    ``any_file``. ``jobs`` threads convert at once (fewer where the system
    gives fewer). The keyword ``options`` are those of :func:`convert`, but
    for ``title`` (ValueError): each output takes its own input's name.
    Raises OutputError when the folder cannot be opened.
    """
    return [Outcome(status, reason, size, seconds, verdict, tuple(found))
            for status, reason, size, seconds, verdict, found in _swfilter.convert_batch(
                _loaded_filter(), _item_tuples(items), _path(output_dir), to, encoding,
                options, overwrite, skip_existing, any_file, jobs)]


def write_report(report_path: str, output_dir: str, items: Sequence[Tuple[str, str]],
                 outcomes: Sequence[Outcome]) -> None:
    """Writes the JSON-lines report of ``swconv --report`` for a batch, whole or not at all."""
    _swfilter.write_report(_path(report_path), _path(output_dir), _item_tuples(items),
                           [(o.status, o.reason, o.bytes, o.seconds, o.verdict, list(o.warnings))
                            for o in outcomes])
