"""python -m swfilter: a small command line over the package.

    python -m swfilter [-t FORMAT] [-e ENCODING] [-o FILE] [OPTIONS] [FILE...]
    python -m swfilter --identify [--json] [FILE...]

Converts each FILE (``-``, or none: standard input) as ``swconv`` does and
writes the outputs one after the other to standard output, or to ``-o FILE``
once every input has converted. Messages go to standard error, one line
each, starting with "swfilter: " and naming the file. The exit status is
swconv's where they meet: 0 done, 1 inputs failed for different reasons or
(--identify) one is damaged or none, 2 a wrong command line, 3 the filter
did not take a document to its end, 5 an input cannot be read, 7 an output
cannot be written, 8 an input is not a document, 9 the output would be an
input, 130 interrupted.
"""
import argparse
import json
import os
import sys
import tempfile
import warnings

import swfilter

PROGRAM = "swfilter"

EXIT_OK, EXIT_SOME_FAILED, EXIT_USAGE, EXIT_CONVERSION = 0, 1, 2, 3
EXIT_INPUT, EXIT_OUTPUT, EXIT_NOT_DOCUMENT, EXIT_OUTPUT_IS_INPUT, EXIT_INTERRUPTED = 5, 7, 8, 9, 130


def tell(name, message):
    shown = "standard input" if name == "-" else name
    print(swfilter.printable(f"{PROGRAM}: {shown}: {message}"), file=sys.stderr)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="python -m swfilter", description="Convert SmartWare II documents.")
    parser.add_argument("files", nargs="*", metavar="FILE", help="the documents (- or none: standard input)")
    parser.add_argument("-t", "--to", default="text", choices=swfilter.output_formats())
    parser.add_argument("-e", "--encoding", default="cp437", choices=swfilter.encodings())
    parser.add_argument("-o", "--output", metavar="FILE", help="write to FILE (- is standard output)")
    parser.add_argument("--expand-tabs", action="store_true", help="text: tabs as spaces up to the ruler's stops")
    parser.add_argument("--keep-lines", action="store_true", help="keep every line break of the document")
    parser.add_argument("--title", help="a title for the outputs that carry one")
    parser.add_argument("--pandoc-api", choices=("1.22", "1.23"), help="pandoc's JSON API")
    parser.add_argument("--paper", choices=("letter", "a4"), help="the page of html's print, odt, docx and pdf")
    parser.add_argument("--any-file", action="store_true", help="convert inputs that are not documents too")
    parser.add_argument("--identify", action="store_true", help="tell what each input is and convert nothing")
    parser.add_argument("--json", action="store_true", help="with --identify: one JSON object per line")
    args = parser.parse_args(argv)
    if args.json and not args.identify:
        parser.error("--json goes with --identify")
    return args


def identify_all(args):
    status = EXIT_OK
    for name in args.files or ["-"]:
        try:
            found = swfilter.identify(sys.stdin.buffer if name == "-" else name)
        except swfilter.InputError as error:
            print(swfilter.printable(f"{PROGRAM}: {error}"), file=sys.stderr)
            status = EXIT_INPUT
            continue
        if args.json:
            line = json.dumps({"input": name, "size": found.size, "verdict": found.verdict,
                               "reasons": [{"offset": r.offset, "reason": r.reason} for r in found.reasons]})
        else:
            line = f"{swfilter.printable('standard input' if name == '-' else name)}: {found.description}"
        print(line)
        if status == EXIT_OK and not found.intact:
            status = EXIT_SOME_FAILED
    return status


def is_an_input(output, names):
    for name in names:
        try:
            if name != "-" and os.path.samefile(output, name):
                return name
        except OSError:
            pass
    return None


def write_whole(path, pieces):
    """Writes the output under a temporary name beside PATH and renames it into place."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".part", dir=folder)
    try:
        with os.fdopen(fd, "wb") as out:
            for piece in pieces:
                out.write(piece)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def convert_all(args):
    names = args.files or ["-"]
    to_file = args.output not in (None, "-")
    if to_file and (same := is_an_input(args.output, names)):
        tell(same, f"is the output too ({args.output}): refused, since writing the output would destroy it")
        return EXIT_OUTPUT_IS_INPUT
    options = {"expand_tabs": args.expand_tabs, "keep_lines": args.keep_lines, "title": args.title,
               "paper": args.paper, "pandoc_api": args.pandoc_api}
    statuses, pieces = set(), []
    for name in names:
        try:
            with warnings.catch_warnings(record=True) as found:
                warnings.simplefilter("always", swfilter.DocumentWarning)
                data = swfilter.convert(sys.stdin.buffer if name == "-" else name, args.to, args.encoding,
                                        any_file=args.any_file, name=name, **options)
            for warning in found:
                tell(name, warning.message.reason)
        except ValueError as error:
            print(f"{PROGRAM}: {error}", file=sys.stderr)
            return EXIT_USAGE
        except swfilter.NotDocumentError as error:
            tell(name, error.reason + " (--any-file converts it anyway)")
            statuses.add(EXIT_NOT_DOCUMENT)
            continue
        except swfilter.Error as error:
            print(swfilter.printable(f"{PROGRAM}: {error}"), file=sys.stderr)
            statuses.add(EXIT_INPUT if isinstance(error, swfilter.InputError)
                         else EXIT_OUTPUT if isinstance(error, swfilter.OutputError) else EXIT_CONVERSION)
            continue
        if to_file:
            pieces.append(data)
        else:
            sys.stdout.buffer.write(data)
    status = statuses.pop() if len(statuses) == 1 else EXIT_SOME_FAILED if statuses else EXIT_OK
    try:
        if to_file and status == EXIT_OK:
            write_whole(args.output, pieces)
        sys.stdout.buffer.flush()
    except OSError as error:
        print(swfilter.printable(f"{PROGRAM}: cannot write {args.output or 'standard output'}: "
                                 f"{error.strerror or error}"), file=sys.stderr)
        return EXIT_OUTPUT
    return status


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    try:
        return identify_all(args) if args.identify else convert_all(args)
    except KeyboardInterrupt:
        print(f"{PROGRAM}: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED


if __name__ == "__main__":
    sys.exit(main())
