"""The swfilter package against swconv: the same bytes for the same
document and options, the same verdicts of identification, paragraphs that
add up, errors that name the file, threads that convert at once, batches
named and reported as swconv -O does.

Run by CTest with PYTHONPATH at build/python and SWTEST_BIN (swconv,
swcompose, the scripted test filters) and SWTEST_EXAMPLES (the composed
examples) set.
"""
import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import unittest.mock
import warnings

import swfilter

BIN = os.environ["SWTEST_BIN"]
EXAMPLES = os.environ["SWTEST_EXAMPLES"]
SOURCE = os.environ["SWTEST_SOURCE_DIR"]
# The time pdf prints at, for the package and swconv alike, so that their
# outputs compare byte for byte.
os.environ["SOURCE_DATE_EPOCH"] = "1000000000"
SWCONV = os.path.join(BIN, "swconv")
SAMPLE = os.path.join(EXAMPLES, "sample.sw")
CODEPAGE = os.path.join(EXAMPLES, "codepage.sw")
LONG = os.path.join(EXAMPLES, "long.sw")


def swconv(*arguments, stdin=None):
    return subprocess.run([SWCONV, *arguments], check=True, capture_output=True,
                          stdin=stdin).stdout


def encoding_arguments(to, encoding):
    # swconv refuses -e for the trace, which shows numbers, not characters.
    return () if to == "trace" else ("-e", encoding)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def kinds_of_file(directory):
    """{name: path} of an intact document, a damaged one and files that are no documents."""
    sample = read(SAMPLE)
    files = {
        "document": sample,
        "cut": sample[:700],
        "passwd": b"root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n" * 4,
        "picture.png": b"\x89PNG\r\n\x1a\n" + b"\x11" * 600 + b"IEND",
        "program": read(sys.executable)[:65536],
        "empty": b"",
    }
    paths = {}
    for name, data in files.items():
        paths[name] = os.path.join(directory, name)
        with open(paths[name], "wb") as file:
            file.write(data)
    return paths


def compose(directory, name, source):
    path = os.path.join(directory, name)
    subprocess.run([os.path.join(BIN, "swcompose"), "-", "-o", path], input=source.encode(), check=True)
    return path


def task_count():
    return len(os.listdir("/proc/self/task"))


class ConvertTest(unittest.TestCase):
    def test_every_format_and_encoding_as_swconv_writes_it(self):
        data = read(SAMPLE)
        for to in swfilter.output_formats():
            for encoding in ("cp437", "raw"):
                with self.subTest(to=to, encoding=encoding):
                    shown = encoding_arguments(to, encoding)
                    self.assertEqual(swfilter.convert(SAMPLE, to, encoding), swconv("-t", to, *shown, SAMPLE))
                    with open(SAMPLE, "rb") as stdin:
                        self.assertEqual(swfilter.convert(data, to, encoding),
                                         swconv("-t", to, *shown, stdin=stdin))
        self.assertEqual(swfilter.convert(CODEPAGE, "text", "cp850"), swconv("-e", "cp850", CODEPAGE))
        self.assertNotEqual(swfilter.convert(CODEPAGE, "text", "cp850"), swfilter.convert(CODEPAGE, "text"))
        self.assertEqual(swfilter.convert(SAMPLE, "text", expand_tabs=True), swconv("--expand-tabs", SAMPLE))
        if "docx" in swfilter.output_formats():
            self.assertEqual(swfilter.convert(SAMPLE, "docx", compression="small"),
                             swconv("-t", "docx", "--compression", "small", SAMPLE))
            with self.assertRaises(ValueError):
                swfilter.convert(SAMPLE, "docx", compression="best")
        # bytearray, memoryview and os.PathLike sources
        self.assertEqual(swfilter.convert(memoryview(data), "text"), swfilter.convert(bytearray(data), "text"))
        import pathlib
        self.assertEqual(swfilter.convert(pathlib.Path(SAMPLE), "text"), swconv(SAMPLE))

    def test_trace_with_breaks_and_revisits(self):
        for arguments, options in [((), {}),
                                   (("--break-every", "3", "--revisit"), dict(break_every=3, revisit=True)),
                                   (("--break-every", "1", "--break-value", "7"),
                                    dict(break_every=1, break_value=7))]:
            with self.subTest(arguments=arguments):
                self.assertEqual(swfilter.trace(SAMPLE, **options).encode(),
                                 swconv("-t", "trace", *arguments, SAMPLE))

    def test_version_is_the_headers(self):
        header = read(os.path.join(SOURCE, "include", "swfilter", "swfilter.h")).decode("ascii")
        stated = re.search(r'#define SWFILTER_VERSION_STRING "([^"]+)"', header).group(1)
        self.assertEqual(swfilter.version, stated)
        self.assertRegex(swfilter.filter_build_stamp(), r"^[A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d$")


class OptionsTest(unittest.TestCase):
    def test_swconvs_options_give_swconvs_bytes(self):
        cases = [("html", dict(keep_lines=True), ("--keep-lines",)),
                 ("markdown", dict(keep_lines=True), ("--keep-lines",)),
                 ("pandoc", dict(title="A Memo", pandoc_api="1.23"), ("--title", "A Memo", "--pandoc-api", "1.23")),
                 ("html", dict(title="Brass & <Hinges>"), ("--title", "Brass & <Hinges>")),
                 ("html", dict(paper="a4"), ("--paper", "a4")),
                 ("text", dict(expand_tabs=True), ("--expand-tabs",))]
        for to, options, arguments in cases:
            with self.subTest(to=to, options=options):
                self.assertEqual(swfilter.convert(SAMPLE, to, **options), swconv("-t", to, *arguments, SAMPLE))
                self.assertNotEqual(swfilter.convert(SAMPLE, to, **options), swfilter.convert(SAMPLE, to))
        # The same through a batch.
        out = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, out)
        (outcome,) = swfilter.convert_batch([(SAMPLE, "memo.html")], out, "html", keep_lines=True)
        self.assertEqual(outcome.status, "ok")
        self.assertEqual(read(os.path.join(out, "memo.html")), swconv("-t", "html", "--keep-lines", SAMPLE))

    def test_an_option_the_output_does_not_use_is_refused(self):
        for to, options, message in [("text", dict(keep_lines=True), "keep_lines is for the outputs with paragraphs"),
                                     ("markdown", dict(title="Memo"), "title is for the outputs that carry one"),
                                     ("html", dict(pandoc_api="1.23"), "pandoc_api is for pandoc's model"),
                                     ("html", dict(expand_tabs=True), "expand_tabs is for"),
                                     ("pandoc", dict(pandoc_api="1.24"), "pandoc_api is '1.22'"),
                                     ("text", dict(paper="a4"), "paper is for the outputs set on pages"),
                                     ("html", dict(paper="legal"), "paper is 'letter' or 'a4'")]:
            with self.subTest(to=to, options=options):
                with self.assertRaisesRegex(ValueError, re.escape(message)):
                    swfilter.convert(SAMPLE, to, **options)
        with self.assertRaisesRegex(TypeError, "unexpected keyword argument 'keeplines'"):
            swfilter.convert(SAMPLE, "html", keeplines=True)
        # One title would name every document of a batch alike.
        with self.assertRaisesRegex(ValueError, "title names one document"):
            swfilter.convert_batch([(SAMPLE, "memo.html")], tempfile.gettempdir(), "html", title="Memo")
        # Left at their defaults they are no option given.
        self.assertEqual(swfilter.convert(SAMPLE, "text", keep_lines=False, title=None), swconv(SAMPLE))


class SourcesTest(unittest.TestCase):
    def test_a_path_with_nul_is_refused_as_open_refuses_it(self):
        named = SAMPLE + "\0.txt"
        with self.assertRaisesRegex(ValueError, "embedded null byte"):
            open(named, "rb")
        for call in (lambda: swfilter.convert(named, "text"), lambda: swfilter.identify(named),
                     lambda: swfilter.trace(named), lambda: next(swfilter.paragraphs(named)),
                     lambda: swfilter.plan_outputs([named]), lambda: swfilter.convert_batch([(named, "x.txt")], "out"),
                     lambda: swfilter.convert_batch([(SAMPLE, "x\0.txt")], "out")):
            with self.assertRaisesRegex(ValueError, "embedded null byte"):
                call()
        self.assertFalse(os.path.exists("out"))

    def test_binary_file_objects_read_from_where_they_stand(self):
        import io
        data = read(SAMPLE)
        expected = swconv(SAMPLE)

        class Unseekable:  # read alone, in small pieces
            def __init__(self, data):
                self.data = io.BytesIO(data)

            def read(self, size=-1):
                return self.data.read(min(size, 100) if size > 0 else size)

        sources = [("BytesIO", lambda: io.BytesIO(data)), ("open file", lambda: open(SAMPLE, "rb")),
                   ("unbuffered", lambda: open(SAMPLE, "rb", buffering=0)), ("read alone", lambda: Unseekable(data))]
        for held in (swfilter._IN_MEMORY_BYTES, 1000):  # in memory, and spooled to a temporary file
            for kind, make in sources:
                with self.subTest(kind=kind, held=held), unittest.mock.patch.object(swfilter, "_IN_MEMORY_BYTES", held):
                    with warnings.catch_warnings():
                        warnings.simplefilter("error", swfilter.DocumentWarning)
                        self.assertEqual(swfilter.convert(make(), "text"), expected)
                        self.assertEqual(swfilter.identify(make()), swfilter.identify(SAMPLE))
                        self.assertEqual(swfilter.trace(make()), swfilter.trace(SAMPLE))
                        self.assertEqual([p.text for p in swfilter.paragraphs(make())],
                                         [p.text for p in swfilter.paragraphs(SAMPLE)])
        # From its position on: a document after other bytes.
        stream = io.BytesIO(b"other bytes" + data)
        stream.seek(11)
        self.assertEqual(swfilter.convert(stream, "text"), expected)
        # An open file's errors and warnings name it; a text file is refused.
        with open(SAMPLE, "rb") as memo:
            self.assertIn(b"<title>sample.sw</title>", swfilter.convert(memo, "html"))
        with open(SAMPLE, encoding="latin1") as text, self.assertRaisesRegex(TypeError, "a binary file object"):
            swfilter.convert(text)

    def test_dash_is_a_file_for_every_call(self):
        # "-" names the file of that name, never standard input.
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, os.getcwd())
        shutil.copyfile(SAMPLE, "-")
        with open(os.devnull, "rb") as nothing:
            result = subprocess.run([sys.executable, "-c", "import swfilter, sys\n"
                                     "print(swfilter.identify('-').verdict)\n"
                                     "sys.stdout.flush()\n"
                                     "sys.stdout.buffer.write(swfilter.convert('-', 'text'))\n"
                                     "print(swfilter.trace('-') == swfilter.trace(sys.argv[1]))\n"
                                     "print(len(list(swfilter.paragraphs('-'))) > 0)", SAMPLE],
                                    stdin=nothing, capture_output=True, check=True)
        self.assertEqual(result.stdout, b"document\n" + swconv(SAMPLE) + b"True\nTrue\n")

    def test_an_input_that_converts_to_nothing_warns(self):
        notes = os.path.join(tempfile.mkdtemp(), "notes")
        self.addCleanup(shutil.rmtree, os.path.dirname(notes))
        with open(notes, "w") as file:
            file.write("Remember the hinges.\n")
        with warnings.catch_warnings(record=True) as found:
            warnings.simplefilter("always", swfilter.DocumentWarning)
            self.assertEqual(swfilter.convert(notes, "text", any_file=True), b"")
        self.assertEqual([str(w.message) for w in found],
                         [notes + ": nothing was written: the filter found nothing to show in its 21 bytes"])

    def test_ctrl_c_stops_a_call_that_waits(self):
        # A FIFO no one writes: the call waits for ever, until Ctrl-C.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        fifo = os.path.join(folder, "fifo")
        os.mkfifo(fifo)
        for call in ("swfilter.convert(sys.argv[1], 'text')", "swfilter.identify(sys.argv[1])",
                     "swfilter.trace(sys.argv[1])", "next(swfilter.paragraphs(sys.argv[1]))",
                     "swfilter.convert_batch([(sys.argv[1], 'x.txt')], sys.argv[2])"):
            with self.subTest(call=call):
                child = subprocess.Popen([sys.executable, "-c", "import signal, swfilter, sys\n"
                                          "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
                                          "print('started', flush=True)\n"
                                          "try:\n"
                                          f"    {call}\n"
                                          "except KeyboardInterrupt:\n"
                                          "    print('interrupted')\n", fifo, os.path.join(folder, "out")],
                                         stdout=subprocess.PIPE, text=True)
                self.assertEqual(child.stdout.readline(), "started\n")
                time.sleep(0.3)
                child.send_signal(signal.SIGINT)
                try:
                    out, _ = child.communicate(timeout=30)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.communicate()
                    self.fail("Ctrl-C did not stop " + call)
                self.assertEqual((child.returncode, out), (0, "interrupted\n"))


class CommandLineTest(unittest.TestCase):
    def run_module(self, *arguments, stdin=None):
        return subprocess.run([sys.executable, "-m", "swfilter", *arguments], capture_output=True, stdin=stdin)

    def test_converts_and_identifies_as_swconv(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        files = kinds_of_file(folder)
        for arguments in (("-t", "markdown", "--keep-lines", SAMPLE, CODEPAGE), ("-t", "html", "--title", "Memo", SAMPLE),
                          ("-e", "cp850", CODEPAGE)):
            with self.subTest(arguments=arguments):
                run = self.run_module(*arguments)
                self.assertEqual((run.returncode, run.stdout), (0, swconv(*arguments)), run.stderr)
        with open(SAMPLE, "rb") as stdin:
            self.assertEqual(self.run_module(stdin=stdin).stdout, swconv(SAMPLE))
        refused = self.run_module(files["passwd"])
        self.assertEqual(refused.returncode, 8)
        self.assertIn(b"not a document", refused.stderr)
        self.assertEqual(self.run_module("/nonexistent.sw").returncode, 5)
        self.assertEqual(self.run_module("-t", "text", "--keep-lines", SAMPLE).returncode, 2)
        identified = self.run_module("--identify", files["document"], files["cut"])
        self.assertEqual(identified.returncode, 1)
        self.assertEqual(identified.stdout, subprocess.run([SWCONV, "--identify", files["document"], files["cut"]],
                                                           capture_output=True).stdout)
        # -o is written whole, never over an input.
        output = os.path.join(folder, "memo.txt")
        self.assertEqual(self.run_module("-o", output, SAMPLE).returncode, 0)
        self.assertEqual(read(output), swconv(SAMPLE))
        before = read(files["document"])
        self.assertEqual(self.run_module("-o", files["document"], files["document"]).returncode, 9)
        self.assertEqual(read(files["document"]), before)


class IdentifyTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.directory)
        self.files = kinds_of_file(self.directory)

    def test_verdicts_reasons_and_offsets_are_swconvs(self):
        expected_verdicts = {"document": "document", "cut": "damaged", "passwd": "not-document",
                             "picture.png": "not-document", "program": "not-document", "empty": "not-document"}
        listed = subprocess.run([SWCONV, "--identify", "--json", *self.files.values()], capture_output=True)
        told = [json.loads(line) for line in listed.stdout.decode().splitlines()]
        self.assertEqual(len(told), len(self.files))
        for (name, path), line in zip(self.files.items(), told):
            with self.subTest(name=name):
                found = swfilter.identify(path)
                self.assertEqual(found.verdict, expected_verdicts[name])
                self.assertEqual((found.verdict, found.size, [(r.offset, r.reason) for r in found.reasons]),
                                 (line["verdict"], line["size"], [(r["offset"], r["reason"]) for r in line["reasons"]]))
                self.assertEqual(found, swfilter.identify(read(path)))
                self.assertEqual(found.intact, name == "document")
        cut = swfilter.identify(self.files["cut"])
        self.assertEqual(cut.reasons[0].offset, 700)
        self.assertEqual(cut.description, "damaged document: " + cut.reasons[0].reason)

    def test_an_input_that_cannot_be_read(self):
        for path, why in (("/nonexistent/memo.sw", "No such file"), (self.directory, "directory")):
            with self.subTest(path=path):
                with self.assertRaises(swfilter.InputError) as caught:
                    swfilter.identify(path)
                self.assertEqual(caught.exception.path, path)
                self.assertIn(why, str(caught.exception))

    def test_conversions_refuse_what_is_no_document_unless_any_file(self):
        conversions = {
            "convert": lambda source, **options: swfilter.convert(source, "text", **options),
            "trace": lambda source, **options: swfilter.trace(source, **options).encode(),
            "paragraphs": lambda source, **options: [p.text for p in swfilter.paragraphs(source, **options)],
        }
        for name in ("passwd", "picture.png", "program", "empty"):
            path = self.files[name]
            reason = swfilter.identify(path).description
            for conversion, call in conversions.items():
                with self.subTest(name=name, conversion=conversion):
                    for source, shown in ((path, path), (read(path), "-")):
                        with self.assertRaises(swfilter.NotDocumentError) as caught:
                            call(source)
                        self.assertEqual((caught.exception.path, caught.exception.reason), (shown, reason))
                        self.assertIn("any_file=True", str(caught.exception))
                    call(path, any_file=True)
            with self.subTest(name=name, conversion="convert, any_file"):
                self.assertEqual(swfilter.convert(path, "text", any_file=True), swconv("--any-file", path))
                self.assertEqual(swfilter.convert(path, "json", any_file=True),
                                 swconv("-t", "json", "--any-file", path))

    def test_a_damaged_document_converts_with_its_warning(self):
        cut = self.files["cut"]
        reason = swfilter.identify(cut).description
        calls = {
            "convert": lambda: self.assertEqual(swfilter.convert(cut, "json"), swconv("-t", "json", cut)),
            "trace": lambda: self.assertEqual(swfilter.trace(cut).encode(), swconv("-t", "trace", cut)),
            "paragraphs": lambda: self.assertTrue(list(swfilter.paragraphs(cut))),
        }
        for conversion, call in calls.items():
            with self.subTest(conversion=conversion):
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    call()
                self.assertEqual([(w.category, w.message.path, w.message.reason) for w in caught],
                                 [(swfilter.DocumentWarning, cut, reason)])
                self.assertEqual(caught[0].filename, __file__)
        # As an error, for those who want no damaged document.
        with warnings.catch_warnings():
            warnings.simplefilter("error", swfilter.DocumentWarning)
            with self.assertRaises(swfilter.DocumentWarning):
                swfilter.convert(cut)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            swfilter.convert(SAMPLE)
        self.assertEqual(caught, [])


class ParagraphsTest(unittest.TestCase):
    def test_the_sample_memo(self):
        paragraphs = list(swfilter.paragraphs(SAMPLE))
        for paragraph in paragraphs:
            self.assertEqual("".join(item.text for item in paragraph.items), paragraph.text)
        head = paragraphs[0]
        self.assertEqual(head.text.splitlines()[0], "Harbour Street Supplies   page {page}")
        self.assertEqual(head.items[0], swfilter.Item("text", "Harbour Street Supplies", 0, 5, "Roman 12 Bold",
                                                      12.0, ("bold",)))
        self.assertEqual([item.kind for item in head.items if item.kind != "text"],
                         ["field", "line-break", "field", "field", "line-break"])
        table = next(p for p in paragraphs if p.text.startswith("Aisle"))
        self.assertEqual(table.text.split("\n")[1], "1-4\tJ. Fowler\t12")
        self.assertEqual(table.style.tab_stops[:2],
                         (swfilter.TabStop(1, ".", 1440), swfilter.TabStop(1, ".", 3600)))
        self.assertIn("italic", table.items[0].attributes)
        # A change of alignment starts a paragraph.
        self.assertEqual([(p.text, p.style.alignment) for p in paragraphs[-2:]],
                         [("Keep this memo with the stock book.", "left"), ("Thank you.", "center")])
        self.assertEqual(len(paragraphs), 7)

    def test_code_pages_and_bytes(self):
        # The package accepts the encodings of swconv's table, in its order.
        listed = [line.split()[0] for line in swconv("--list-encodings").decode().splitlines()]
        self.assertEqual(swfilter.encodings(), listed)
        data = read(CODEPAGE)
        for encoding in swfilter.encodings():
            with self.subTest(encoding=encoding):
                from_bytes = [p.text for p in swfilter.paragraphs(data, encoding)]
                self.assertEqual(from_bytes, [p.text for p in swfilter.paragraphs(CODEPAGE, encoding)])
                # The text output has the same characters, line by line.
                shown = swconv("-e", "latin1" if encoding == "raw" else encoding, CODEPAGE).decode()
                self.assertEqual("\n".join(from_bytes).split("\n"), [line for line in shown.split("\n") if line])

    def test_stopping_early_ends_the_conversion(self):
        before = task_count()
        stream = swfilter.paragraphs(LONG)
        first = next(stream)
        self.assertTrue(first.text)
        stream.close()
        self.assertEqual(task_count(), before)
        # The whole document, on the other hand, goes to its end.
        self.assertGreater(sum(1 for _ in swfilter.paragraphs(LONG)), 1000)
        self.assertEqual(task_count(), before)


class ErrorsTest(unittest.TestCase):
    def test_errors_name_the_file_and_the_reason(self):
        missing = "/nonexistent/memo.sw"
        for call in (lambda: swfilter.convert(missing), lambda: list(swfilter.paragraphs(missing)),
                     lambda: swfilter.trace(missing)):
            with self.assertRaises(swfilter.InputError) as caught:
                call()
            self.assertEqual(caught.exception.path, missing)
            self.assertIn(missing, str(caught.exception))
            self.assertIn("No such file", str(caught.exception))
        with self.assertRaisesRegex(ValueError, "unknown output format 'nope'"):
            swfilter.convert(SAMPLE, to="nope")
        with self.assertRaisesRegex(ValueError, "unknown encoding 'cp1252'"):
            swfilter.paragraphs(SAMPLE, "cp1252").__next__()

    def run_with_filter(self, library, code):
        environment = dict(os.environ, SWFILTER_LIBRARY=library)
        return subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True, text=True)

    def test_a_filter_that_fails(self):
        # A filter whose VwAllocProc gives no block: the drive fails, as swconv's status 4.
        failing = os.path.join(BIN, "libswtest_scripted_filter_no_block.so")
        result = self.run_with_filter(failing, f"""
import swfilter
for call in (lambda: swfilter.convert({SAMPLE!r}, "text"), lambda: list(swfilter.paragraphs({SAMPLE!r}))):
    try:
        call()
    except swfilter.ConversionError as error:
        print(type(error).__name__, error.path, error.reason)
""")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.stdout.splitlines()), 2, result.stdout)
        for line in result.stdout.splitlines():
            self.assertTrue(line.startswith(f"ConversionError {SAMPLE} "), line)
        result = self.run_with_filter("/nonexistent/libswfilter.so.0", f"""
import swfilter
try:
    swfilter.convert({SAMPLE!r})
except swfilter.FilterLoadError as error:
    print(error)
""")
        self.assertIn("/nonexistent/libswfilter.so.0", result.stdout)

    def test_a_file_is_bounded_and_checked_as_swconv_reads_it(self):
        # The read bound grows with the input's size, and a file cut while the
        # filter reads it (during the script's pause) fails: swconv's reasons.
        scripted = os.path.join(BIN, "libswtest_scripted_filter.so")
        runaway = "OutChar 65\nforever\n"
        bound = f"the filter did not end the document within {10_000_000 + 4 * len(runaway)} VwStreamRead calls"
        cases = [
            ("a file that never ends", runaway, "path", bound),
            ("bytes that never end", runaway, "bytes", bound),
            ("a file cut while read", "OutChar 65\npause 600\nOutBreak 1 0\n", "cut",
             "it changed while it was read (its size or modification time): the conversion is not kept"),
        ]
        for label, script, how, reason in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as directory:
                path = os.path.join(directory, "doc.script")
                with open(path, "w") as file:
                    file.write(script)
                result = self.run_with_filter(scripted, f"""
import threading, swfilter
path, how = {path!r}, {how!r}
if how == "cut":
    threading.Timer(0.2, lambda: open(path, "wb").close()).start()
try:
    if how == "bytes":
        swfilter.convert(open(path, "rb").read(), "text", any_file=True, name=path)
    else:
        swfilter.convert(path, "text", any_file=True)
except swfilter.ConversionError as error:
    print(error.path, error.reason)
""")
                self.assertEqual(result.stdout, f"{path} {reason}\n", result.stderr)
                if how == "path":
                    swconv_run = subprocess.run([SWCONV, "--library", scripted, "--any-file", path],
                                                capture_output=True, text=True)
                    self.assertEqual(swconv_run.stderr, f"swconv: {path}: {reason}\n")


class PdfModuleTest(unittest.TestCase):
    """pdf's writer, with pango and cairo, is a module loaded on first use."""

    def run_python(self, code, **environment):
        return subprocess.run([sys.executable, "-c", code], env=dict(os.environ, **environment),
                              capture_output=True, text=True)

    def test_only_pdf_maps_pango_and_cairo(self):
        if "pdf" not in swfilter.output_formats():
            self.skipTest("this build has no pdf output")
        result = self.run_python(f"""
import re, swfilter
def mapped():
    return sorted(set(re.findall(r"(libcairo|libpango|swhost-pdf)[^/]*$", open("/proc/self/maps").read(), re.M)))
for to in swfilter.output_formats():
    if to != "pdf":
        swfilter.convert({SAMPLE!r}, to)
print(mapped())
swfilter.convert({SAMPLE!r}, "pdf")
print(mapped())
""")
        self.assertEqual(result.stdout, "[]\n['libcairo', 'libpango', 'swhost-pdf']\n", result.stderr)
        # Nor do swconv and the shared host library need them.
        if shutil.which("ldd"):
            for binary in ("swconv", "libswhost.so.0"):
                if os.path.exists(os.path.join(BIN, binary)):
                    needed = subprocess.run(["ldd", os.path.join(BIN, binary)], capture_output=True, text=True)
                    self.assertNotRegex(needed.stdout, "libcairo|libpango", binary)

    def test_a_module_that_cannot_be_loaded_is_an_output_error(self):
        if "pdf" not in swfilter.output_formats():
            self.skipTest("this build has no pdf output")
        result = self.run_python(f"""
import swfilter
try:
    swfilter.convert({SAMPLE!r}, "pdf")
except swfilter.OutputError as error:
    print(error.reason)
print(len(swfilter.convert({SAMPLE!r}, "text")) > 0, "pdf" in swfilter.output_formats())
""", SWHOST_PDF_MODULE="/nonexistent/swhost-pdf.so")
        self.assertEqual(result.stdout, "cannot load the pdf writer's module /nonexistent/swhost-pdf.so: "
                         "/nonexistent/swhost-pdf.so: cannot open shared object file: No such file or directory\n"
                         "True True\n", result.stderr)


class ThreadsTest(unittest.TestCase):
    def test_threads_convert_at_once_with_the_serial_results(self):
        documents = [os.path.join(EXAMPLES, name) for name in sorted(os.listdir(EXAMPLES)) if name.endswith(".sw")]
        self.assertTrue(documents, f"no documents in {EXAMPLES}")
        jobs = [(document, to) for document in documents for to in ("text", "html", "json", "trace")] * 3
        serial = [swfilter.convert(document, to) for document, to in jobs]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            self.assertEqual(list(pool.map(lambda job: swfilter.convert(*job), jobs)), serial)
            texts = list(pool.map(lambda document: [p.text for p in swfilter.paragraphs(document)], documents * 4))
        self.assertEqual(texts, [[p.text for p in swfilter.paragraphs(d)] for d in documents] * 4)

    def test_the_gil_is_released_while_the_filter_reads(self):
        # The call waits for the end of a pipe that this thread writes: it
        # can only finish while another thread runs Python.
        calls = {"convert": (lambda pipe: swfilter.convert(pipe, "text"), swconv(SAMPLE)),
                 "identify": (lambda pipe: swfilter.identify(pipe).verdict, "document")}
        for name, (call, expected) in calls.items():
            with self.subTest(call=name), tempfile.TemporaryDirectory() as directory:
                pipe = os.path.join(directory, "pipe.sw")
                os.mkfifo(pipe)
                result = {}
                worker = threading.Thread(target=lambda: result.update(answer=call(pipe)))
                worker.start()
                with open(pipe, "wb") as writer, open(SAMPLE, "rb") as document:
                    writer.write(document.read())
                worker.join(60)
                self.assertFalse(worker.is_alive())
                self.assertEqual(result["answer"], expected)


class BatchTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.directory)
        archive = os.path.join(self.directory, "archive")
        os.makedirs(os.path.join(archive, "1990"))
        for name in ("memo.sw", "memo.doc", "1990/memo.sw"):
            shutil.copyfile(SAMPLE, os.path.join(archive, name))
        shutil.copyfile(CODEPAGE, os.path.join(archive, "1990", "prices.sw"))
        # A damaged document, and a file that is none.
        with open(os.path.join(archive, "1990", "cut.sw"), "wb") as cut:
            cut.write(read(SAMPLE)[:700])
        with open(os.path.join(archive, "notes.txt"), "w") as notes:
            notes.write("Remember the hinges.\n" * 20)
        self.archive = archive

    def test_names_outputs_and_report_as_swconv(self):
        listed = ["./archive/1990/../memo.sw", "archive/missing.sw"]
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(self.directory)
        items = swfilter.plan_outputs(["archive"], "html", listed=listed)
        self.assertEqual(items[:6], [("archive/1990/cut.sw", "1990/cut.html"),
                                     ("archive/1990/memo.sw", "1990/memo.html"),
                                     ("archive/1990/prices.sw", "1990/prices.html"),
                                     ("archive/memo.doc", "memo.html"),
                                     ("archive/memo.sw", "memo-2.html"),
                                     ("archive/notes.txt", "notes.html")])
        outcomes = swfilter.convert_batch(items, "out", "html", jobs=3)
        self.assertEqual([(o.status, o.verdict) for o in outcomes],
                         [("ok", "damaged")] + [("ok", "document")] * 4 + [("not-document", "not-document"),
                                                                           ("ok", "document"), ("failed", None)])
        self.assertEqual(outcomes[0].warnings, (swfilter.identify("archive/1990/cut.sw").description,))
        self.assertIn("not a document", outcomes[5].reason)
        self.assertIn("missing.sw", outcomes[-1].reason)
        swfilter.write_report("report.jsonl", "out", items, outcomes)

        with open("list.txt", "w") as listing:
            listing.write("\n".join(listed) + "\n")
        subprocess.run([SWCONV, "-q", "-t", "html", "-r", "-O", "reference", "--report", "reference.jsonl",
                        "archive", "--files-from", "list.txt"], check=False, capture_output=True)
        self.assertEqual(tree_of("out"), tree_of("reference"))
        self.assertEqual(report_without_times("report.jsonl", "out"), report_without_times("reference.jsonl", "reference"))

        # Every non-document converted too, as swconv --any-file does.
        everything = swfilter.convert_batch(items, "all", "html", any_file=True)
        self.assertEqual(everything[5].status, "ok")
        swfilter.write_report("all.jsonl", "all", items, everything)
        subprocess.run([SWCONV, "-q", "-t", "html", "-r", "-O", "all-reference", "--report", "all-reference.jsonl",
                        "--any-file", "archive", "--files-from", "list.txt"], check=False, capture_output=True)
        self.assertEqual(tree_of("all"), tree_of("all-reference"))
        self.assertEqual(report_without_times("all.jsonl", "all"),
                         report_without_times("all-reference.jsonl", "all-reference"))

        again = swfilter.convert_batch(items, "out", "html", skip_existing=True)
        self.assertEqual([o.status for o in again], ["skipped"] * 5 + ["not-document", "skipped", "failed"])
        kept = swfilter.convert_batch(items[:1], "out", "html")
        self.assertEqual(kept[0].status, "failed")
        self.assertIn("exists", kept[0].reason)

    def test_an_output_name_refused_leaves_nothing_behind(self):
        out = os.path.join(self.directory, "out")
        for output in ("a/b/../c.txt", "a/./c.txt", "a//c.txt", "/a/c.txt", "a/c.txt/"):
            with self.subTest(output=output):
                (outcome,) = swfilter.convert_batch([(SAMPLE, output)], out)
                self.assertEqual(outcome.status, "failed")
                self.assertIn("refusing output name", outcome.reason)
                self.assertEqual(os.listdir(out), [])
        # Nor is an output written over its input, overwrite or not.
        shutil.copyfile(SAMPLE, os.path.join(out, "memo.txt"))
        (outcome,) = swfilter.convert_batch([(os.path.join(out, "memo.txt"), "memo.txt")], out, overwrite=True)
        self.assertEqual(outcome.status, "failed")
        self.assertIn("is this input itself, which is never replaced", outcome.reason)
        self.assertEqual(read(os.path.join(out, "memo.txt")), read(SAMPLE))

    def test_a_batch_runs_on_the_threads_the_system_gives(self):
        # A test library of the build, preloaded, refuses threads as ulimit -u would.
        scarce = os.path.join(BIN, "libswtest_scarce_resources.so")
        if not os.path.exists(scarce):
            self.skipTest("no library to preload that refuses threads")
        code = ("import swfilter, sys\n"
                "items = swfilter.plan_outputs([sys.argv[1]], 'text')\n"
                "print(sorted({o.status for o in swfilter.convert_batch(items, sys.argv[2], jobs=8)}))\n")
        environment = dict(os.environ, LD_PRELOAD=scarce, SWTEST_THREADS_ALLOWED="1")
        run = subprocess.run([sys.executable, "-c", code, self.archive, os.path.join(self.directory, "out")],
                             env=environment, capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout), (0, "['not-document', 'ok']\n"), run.stderr)

    def test_a_plan_keeps_what_it_found(self):
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(self.directory)
        os.makedirs("archive/out")
        shutil.copyfile(SAMPLE, "archive/out/old.sw")
        unreadable = os.path.join("archive", "locked")
        os.makedirs(unreadable)
        os.chmod(unreadable, 0)
        self.addCleanup(os.chmod, unreadable, 0o755)
        items = swfilter.plan_outputs(["archive", "-"], "text", leave_out=["archive/out"])
        self.assertNotIn("archive/out/old.sw", [item.input for item in items])
        self.assertEqual((items[-1], items[-1].standard_input), (("-", "stdin.txt"), True))
        if os.geteuid() != 0:  # root reads any folder
            failed = next(item for item in items if item.input == unreadable)
            self.assertIn("Permission denied", failed.error)
        # A failure of the plan is the item's outcome, and its report line has no output.
        planned = [swfilter.PlannedItem(unreadable, "", error=f"cannot read folder {unreadable}: Permission denied")]
        (outcome,) = swfilter.convert_batch(planned, "out")
        self.assertEqual((outcome.status, outcome.reason, outcome.verdict), ("failed", planned[0].error, None))
        swfilter.write_report("report.jsonl", "out", planned, [outcome])
        with open("report.jsonl", encoding="utf-8") as report:
            line = json.loads(report.read())
        self.assertEqual((line["input"], line["output"], line["status"]), (unreadable, "", "failed"))
        # Items travel whole to the workers of a cluster.
        import pickle
        copied = pickle.loads(pickle.dumps(items))
        self.assertEqual([(i, i.standard_input, i.error) for i in copied],
                         [(i, i.standard_input, i.error) for i in items])


def report_without_times(path, output_dir):
    """The lines of a report with the times left out and the output folder called OUT."""
    with open(path, encoding="utf-8") as report:
        text = re.sub(r'"time":[0-9.]+', '"time":', report.read())
    return text.replace(f'"output":"{output_dir}/', '"output":"OUT/')


def tree_of(top):
    """{relative path: bytes} of every file under top."""
    tree = {}
    for folder, _, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as file:
                tree[os.path.relpath(path, top)] = file.read()
    return tree


if __name__ == "__main__":
    unittest.main()
