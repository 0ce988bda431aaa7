"""Read SmartWare II word-processor documents.

    >>> import swfilter
    >>> swfilter.convert("letter.sw", to="text")            # doctest: +SKIP
    b'Dear Madam,\\n...'
    >>> for paragraph in swfilter.paragraphs("letter.sw"):  # doctest: +SKIP
    ...     print(paragraph.style.alignment, paragraph.text)

A document is a path (``str`` or ``os.PathLike``) or its bytes. The filter
runs with the GIL released, so threads convert documents in parallel.
Failures raise the exceptions of :mod:`swfilter.errors`, which name the file
and the reason.

The filter library is the one shipped beside this package
(``libswfilter.so.0``); the environment variable ``SWFILTER_LIBRARY`` names
another.
"""
from __future__ import annotations

import os
import threading
from dataclasses import dataclass
from typing import Iterable, Iterator, List, Optional, Sequence, Tuple, Union

from . import _swfilter
from .errors import ConversionError, Error, FilterLoadError, InputError, OutputError

__all__ = [
    "version", "filter_path", "filter_build_stamp", "convert", "trace", "paragraphs",
    "Paragraph", "ParagraphStyle", "TabStop", "Item", "output_formats", "encodings",
    "plan_outputs", "convert_batch", "write_report", "Outcome",
    "Error", "FilterLoadError", "InputError", "ConversionError", "OutputError",
]

#: The host library's release, as swhost::Version() reports it ("0.1.0").
version: str = _swfilter.version

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]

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


def convert(source: Source, to: str = "html", encoding: str = "cp437", *,
            expand_tabs: bool = False, name: str = "-") -> bytes:
    """The document in format ``to``, as ``swconv --to TO -e ENCODING`` writes it.

    ``to`` is one of :func:`output_formats` (text, html, markdown, json,
    pandoc, trace), ``encoding`` one of :func:`encodings` (the code page of
    bytes 0x80..0xFF). ``expand_tabs`` lays tabs out as spaces (text).
    ``name`` is what outputs that show their source call a document given as
    bytes ("-", as for standard input). Raises InputError when the file
    cannot be read, ConversionError when the filter does not end the
    document, ValueError for an unknown format or encoding.
    """
    if _is_bytes(source):
        return _swfilter.convert_bytes(_loaded_filter(), bytes(source), name, to, encoding, expand_tabs)
    return _swfilter.convert_path(_loaded_filter(), os.fspath(source), to, encoding, expand_tabs)


def trace(source: Source, *, break_every: int = 0, break_value: int = 1, revisit: bool = False,
          name: str = "-") -> str:
    """Every call the filter makes, one a line, as ``swconv --to trace`` prints it.

    ``break_every``, ``break_value`` and ``revisit`` are swconv's
    ``--break-every``, ``--break-value`` and ``--revisit``.
    """
    if _is_bytes(source):
        data = _swfilter.trace_bytes(_loaded_filter(), bytes(source), name, break_every, break_value, revisit)
    else:
        data = _swfilter.trace_path(_loaded_filter(), os.fspath(source), break_every, break_value, revisit)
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


def paragraphs(source: Source, encoding: str = "cp437", *, name: str = "-") -> Iterator[Paragraph]:
    """The document's paragraphs, one at a time, as the filter reads them.

    Lines that are not blank make a paragraph, as in the markdown output; a
    blank line or a paragraph-end code ends one, and so does a change of
    alignment. The conversion runs on a thread of its own, a few paragraphs
    ahead of the caller, so the whole document is never held. Closing the
    generator early gives the rest of the document up. ``encoding`` "raw"
    reads the bytes 0x80..0xFF as latin1, since the text is ``str``.
    """
    if _is_bytes(source):
        stream = _swfilter.paragraphs_of_bytes(_loaded_filter(), bytes(source), name, encoding)
    else:
        stream = _swfilter.paragraphs_of_path(_loaded_filter(), os.fspath(source), encoding)
    try:
        while True:
            raw = stream.next()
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

@dataclass(frozen=True)
class Outcome:
    """What became of one document of a batch: ``status`` "ok", "failed",
    "skipped" or "not-done", the reason when not ok, the input's bytes and
    the seconds it took."""
    status: str
    reason: str
    bytes: int
    seconds: float


def plan_outputs(inputs: Iterable[Source] = (), to: str = "text", *, recursive: bool = True,
                 listed: Iterable[str] = ()) -> List[Tuple[str, str]]:
    """(input, output name) pairs, named exactly as ``swconv -O`` names them.

    ``inputs`` are operands (a folder is walked when ``recursive``, as with
    ``-r``), ``listed`` paths as ``--files-from`` reads them. Output names
    are relative to the output folder, with the format's extension, and
    numbered -2, -3 ... where two inputs would meet.
    """
    return _swfilter.plan_outputs([os.fspath(path) for path in inputs], list(listed), to, recursive)


def convert_batch(items: Sequence[Tuple[str, str]], output_dir: str, to: str = "text",
                  encoding: str = "cp437", *, expand_tabs: bool = False, overwrite: bool = False,
                  skip_existing: bool = False, jobs: int = 1) -> List[Outcome]:
    """Converts planned (input, output name) pairs into ``output_dir``, as ``swconv -O`` does.

    Each output is written under a temporary name and renamed into place
    when complete, never outside ``output_dir``. A failed document is
    reported in its outcome and the others go on. ``jobs`` threads convert
    at once. Raises OutputError when the folder cannot be opened.
    """
    return [Outcome(*outcome) for outcome in _swfilter.convert_batch(
        _loaded_filter(), [tuple(item) for item in items], os.fspath(output_dir), to, encoding,
        expand_tabs, overwrite, skip_existing, jobs)]


def write_report(report_path: str, output_dir: str, items: Sequence[Tuple[str, str]],
                 outcomes: Sequence[Outcome]) -> None:
    """Writes the JSON-lines report of ``swconv --report`` for a batch, whole or not at all."""
    _swfilter.write_report(os.fspath(report_path), os.fspath(output_dir), [tuple(item) for item in items],
                           [(o.status, o.reason, o.bytes, o.seconds) for o in outcomes])
