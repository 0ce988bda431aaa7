#!/usr/bin/python3
"""Times the filter and every output of swconv side by side, on this machine.

    bench/compare.py [BUILD] [--runs N] [--markdown FILE]

BUILD is a build folder configured with -DSWFILTER_BUILD_BENCH=ON (make
bench-compare makes build-bench, a Release build). The documents are
composed once into BUILD/bench-documents and reused.

Every timing is taken over N rounds (5 unless --runs says otherwise) in
which the commands of a table take turns, and given as the median and the
range of the rounds; a ratio of two commands is taken in each round, from
runs next to each other, and given the same way. The tables:

- a 256 MiB prose document (lines of words ended by EF) and a 64 MiB dense one
  (fonts, attributes, rulers, tabs, line records, page layout records,
  header/footer definitions), each read by: the floor loop (2048-byte reads
  through a function-pointer read op, one indirect call per byte), the filter
  with every routine empty (one function per signature, and with OutSpecial
  apart from OutChar, as a real host has them), swconv in each text-like
  output format to /dev/null, and GNU strings; with MB/s, peak RSS and the
  ratios to the floor and to strings;
- the word-processor formats (odt, docx, epub) beside html over prose of
  1 MiB and 128 MiB (N rounds) and 1 GiB (one run): time, peak RSS and
  the package's size; and each package compressed fast and small;
- peak RSS of swconv in every format over prose of 64 MiB, 256 MiB and 1 GiB,
  a 64 MiB line with no end, and 16 MiB of marks, paragraph ends or tabs;
- the speed-up of swconv -j (the processor count) over -j 1, converting 150
  documents of 1 MB to html, odt, docx and epub, into a folder on disk and
  into one on a tmpfs (/dev/shm), where no sync waits for the disk.

Speed is measured here, never in the tests; they only hold peak memory
under its bound.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The formats come from swconv's own table (--list-output-formats), sorted
# by what a trial conversion shows: text formats are timed beside the
# floor and strings; the others (packages, binary pages) beside html at 1
# MiB, 128 MiB and 1 GiB; those that take --compression in its table.
TEXT_FORMATS, PACKAGES, COMPRESSED = [], [], []
TMPFS = "/dev/shm"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def run(argv, stdout=subprocess.DEVNULL):
    """Wall seconds, CPU seconds and peak RSS (KiB) of one run of argv.

    GNU time runs the command and reports its rusage: a child of this
    Python process would count the interpreter's own pages in its peak.
    """
    with tempfile.NamedTemporaryFile("r", prefix="swbench-time-") as report:
        started = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M %U %S"] + argv,
                              stdout=stdout, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - started
        if done.returncode != 0:
            sys.exit("bench: %s failed with status %d" % (" ".join(argv), done.returncode))
        peak, user, system = report.read().split()[-3:]
    return wall, float(user) + float(system), int(peak)


class Rounds:
    """Wall times of commands that took turns, round after round.

    With `sizes`, the first round writes each command's output to a
    temporary file and keeps its size (the others write to /dev/null).
    """

    def __init__(self, commands, runs, sizes=False):
        self.walls = {name: [] for name, _ in commands}
        self.peak = {name: 0 for name, _ in commands}
        self.size = {}
        for round_ in range(runs):
            for name, argv in commands:
                if sizes and round_ == 0:
                    with tempfile.TemporaryFile() as out:
                        wall, _, rss = run(argv, stdout=out)
                        self.size[name] = out.seek(0, os.SEEK_END)
                else:
                    wall, _, rss = run(argv)
                self.walls[name].append(wall)
                self.peak[name] = max(self.peak[name], rss)

    def median(self, name):
        return statistics.median(self.walls[name])

    def ratios(self, name, reference):
        """name's time over reference's, round by round."""
        return [a / b for a, b in zip(self.walls[name], self.walls[reference])]


def spread(values, digits=2):
    """The median and the range: "1.54 (1.47-1.63)"; one value alone."""
    form = "%%.%df" % digits
    if len(values) == 1:
        return form % values[0]
    return (form + " (" + form + "-" + form + ")") % (statistics.median(values), min(values), max(values))


def document(build, kind, size):
    folder = os.path.join(build, "bench-documents")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "%s-%s.sw" % (kind, size))
    if not os.path.exists(path):
        subprocess.run([os.path.join(build, "bin", "swfilter_bench_document"), kind, size, path + ".part"], check=True)
        os.rename(path + ".part", path)
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # into the page cache
    return path


def mib(kilobytes):
    return kilobytes / 1024.0


class Report:
    def __init__(self, markdown):
        self.lines = []
        self.markdown = markdown

    def say(self, text=""):
        print(text)
        self.lines.append(text)

    def table(self, header, rows):
        widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
        for row in [header] + rows:
            print("  ".join(str(cell).rjust(width) if i else str(cell).ljust(width)
                            for i, (cell, width) in enumerate(zip(row, widths))))
        self.lines.append("| " + " | ".join(header) + " |")
        self.lines.append("|" + "---|" * len(header))
        for row in rows:
            self.lines.append("| " + " | ".join(str(cell) for cell in row) + " |")
        print()
        self.lines.append("")

    def write(self):
        if self.markdown:
            with open(self.markdown, "w") as out:
                out.write("\n".join(self.lines) + "\n")


def swconv(build, *arguments):
    return [os.path.join(build, "bin", "swconv")] + list(arguments)


def throughput(report, build, runs, kind, size):
    bin_ = os.path.join(build, "bin")
    path = document(build, kind, size)
    megabytes = os.path.getsize(path) / 1e6
    commands = [("floor", [os.path.join(bin_, "swfilter_floor"), path]),
                ("filter, empty routines", [os.path.join(bin_, "swfilter_empty_routines"), path]),
                # OutChar and OutSpecial apart, as in any host that uses them.
                ("filter, OutSpecial apart", [os.path.join(bin_, "swfilter_empty_routines"), "--routine-each",
                                                   path])]
    commands += [("swconv -t " + f, swconv(build, "-t", f, path)) for f in TEXT_FORMATS]
    commands.append(("strings", ["strings", path]))
    rounds = Rounds(commands, runs)
    rows = []
    for name, _ in commands:
        rows.append([name, spread(rounds.walls[name], 3), "%.0f" % (megabytes / rounds.median(name)),
                     "%.1f" % mib(rounds.peak[name]), spread(rounds.ratios(name, "floor")),
                     spread([1 / r for r in rounds.ratios(name, "strings")])])
    report.say("### %s document, %s (%.0f MB), %d rounds" % (kind, size, megabytes, runs))
    report.say()
    report.table(["", "seconds", "MB/s", "peak MiB", "time / floor", "throughput / strings"], rows)
    return rounds


def packages(report, build, runs):
    """The word-processor formats beside html: time, peak RSS and size."""
    sizes = [("1M", runs), ("128M", runs), ("1G", 1)]
    found = {}
    rows = []
    for size, rounds_of_size in sizes:
        path = document(build, "prose", size)
        commands = [(f, swconv(build, "-t", f, path)) for f in ["html"] + PACKAGES]
        rounds = Rounds(commands, rounds_of_size, sizes=True)
        found[size] = rounds
        for f, _ in commands:
            rows.append([f, "prose " + size, spread(rounds.walls[f], 3),
                         "-" if f == "html" else spread(rounds.ratios(f, "html")),
                         "%.1f" % mib(rounds.peak[f]), "%.2f" % (rounds.size[f] / 1e6)])
    report.say("### The word-processor formats beside html, prose (%d rounds; 1 GiB: one run)" % runs)
    report.say()
    report.table(["format", "document", "seconds", "time / html", "peak MiB", "output MB"], rows)
    return found


def sort_formats(build):
    """Fills TEXT_FORMATS, PACKAGES and COMPRESSED from swconv's format table."""
    listed = subprocess.run(swconv(build, "--list-output-formats"), capture_output=True, text=True, check=True).stdout
    sample = os.path.join(build, "examples", "report.sw")
    for name in (line.split()[0] for line in listed.splitlines() if line.strip()):
        out = subprocess.run(swconv(build, "-t", name, sample), capture_output=True).stdout
        try:
            out.decode("utf-8")
            text = b"\0" not in out
        except UnicodeDecodeError:
            text = False
        (TEXT_FORMATS if text else PACKAGES).append(name)
        if subprocess.run(swconv(build, "-t", name, "--compression", "fast", sample),
                          capture_output=True).returncode == 0:
            COMPRESSED.append(name)


def compression(report, build, runs):
    """Each package compressed fast and small: time and size."""
    documents = [("prose", "128M", document(build, "prose", "128M")),
                 ("dense", "64M", document(build, "dense", "64M")),
                 ("example", "long", os.path.join(build, "examples", "long.sw")),
                 ("example", "report", os.path.join(build, "examples", "report.sw"))]
    rows = []
    for kind, size, path in documents:
        if not os.path.exists(path):
            continue
        commands = [("%s %s" % (f, how), swconv(build, "-t", f, "--compression", how, path))
                    for f in COMPRESSED for how in ("fast", "small")]
        rounds = Rounds(commands, runs, sizes=True)
        for f in COMPRESSED:
            fast, small = "%s fast" % f, "%s small" % f
            rows.append([f, "%s %s" % (kind, size), spread(rounds.walls[fast], 3), spread(rounds.walls[small], 3),
                         spread(rounds.ratios(small, fast)), "%d" % rounds.size[fast], "%d" % rounds.size[small],
                         "%.2f" % (rounds.size[small] / rounds.size[fast])])
    report.say("### --compression fast (deflate level 1) and small (level 6), %d rounds" % runs)
    report.say()
    report.table(["format", "document", "fast: seconds", "small: seconds", "time small / fast", "fast: bytes",
                  "small: bytes", "size small / fast"], rows)


def memory(report, build):
    documents = [("prose", "64M"), ("prose", "256M"), ("prose", "1G"), ("no-line-end", "64M"),
                 ("marks", "16M"), ("paragraph-ends", "16M"), ("tabs", "16M")]
    header = ["format"] + ["%s %s" % d for d in documents]
    paths = [document(build, kind, size) for kind, size in documents]
    rows = []
    worst = 0
    for f in TEXT_FORMATS + PACKAGES:
        row = [f]
        for path in paths:
            _, _, rss = run(swconv(build, "-t", f, path))
            # pdf's faces and caches alone take that much; its bound is
            # growth over 1 MiB's, among the packages' below.
            if f in TEXT_FORMATS or f in COMPRESSED:
                worst = max(worst, rss)
            row.append("%.1f" % mib(rss))
        rows.append(row)
    report.say("### Peak RSS of swconv (MiB), one run each")
    report.say()
    report.table(header, rows)
    return worst


def batch_documents(build):
    bin_ = os.path.join(build, "bin")
    folder = os.path.join(build, "bench-documents", "batch-150x1M")
    if not os.path.isdir(folder):
        os.makedirs(folder + ".part", exist_ok=True)
        for n in range(150):
            kind = "dense" if n % 3 == 0 else "prose"
            subprocess.run([os.path.join(bin_, "swfilter_bench_document"), kind, "1M",
                            os.path.join(folder + ".part", "doc%03d.sw" % n)], check=True)
        os.rename(folder + ".part", folder)
    subprocess.run(["cat"] + [os.path.join(folder, n) for n in os.listdir(folder)], stdout=subprocess.DEVNULL)
    return folder


def batch(report, build, runs):
    folder = batch_documents(build)
    processors = os.cpu_count() or 1
    # What the machine gives any program: as many swconv processes at once,
    # each converting its share with -j 1 into a folder of its own.
    shares = os.path.join(build, "bench-documents", "batch-shares-%d" % processors)
    if not os.path.isdir(shares):
        for n, name in enumerate(sorted(os.listdir(folder))):
            share = os.path.join(shares, "p%02d" % (n % processors))
            os.makedirs(share, exist_ok=True)
            os.symlink(os.path.join(os.path.abspath(folder), name), os.path.join(share, name))

    def convert(format_, jobs, under):
        out = tempfile.mkdtemp(prefix="swbench-", dir=under)
        try:
            wall, cpu, _ = run(swconv(build, "-q", "-t", format_, "-j", str(jobs), "-O", out, "-r", folder))
        finally:
            shutil.rmtree(out)
        return wall, cpu

    def processes(under):
        out = tempfile.mkdtemp(prefix="swbench-", dir=under)
        try:
            started = time.perf_counter()
            running = [subprocess.Popen(swconv(build, "-q", "-t", "html", "-j", "1", "-O",
                                               os.path.join(out, share), "-r", os.path.join(shares, share)))
                       for share in sorted(os.listdir(shares))]
            for process in running:
                process.wait()
            return time.perf_counter() - started
        finally:
            shutil.rmtree(out)

    destinations = [("disk", build)]
    if os.path.isdir(TMPFS) and os.access(TMPFS, os.W_OK):
        destinations.append(("tmpfs", TMPFS))
    rows = []
    speedups = {}
    for name, under in destinations:
        for f in ["html"] + PACKAGES:
            one, many, alone = [], [], []
            for _ in range(runs):
                one.append(convert(f, 1, under))
                many.append(convert(f, processors, under))
                if f == "html":
                    alone.append(processes(under))
            gains = [a[0] / b[0] for a, b in zip(one, many)]
            speedups[(f, name)] = gains
            rows.append([f, name, spread([w for w, _ in one], 3), spread([w for w, _ in many], 3),
                         "%.2f" % statistics.median(c for _, c in one), "%.2f" % statistics.median(c for _, c in many),
                         spread(gains)])
            if alone:
                rows.append(["html, %d processes of -j 1" % processors, name, "", spread(alone, 3), "", "",
                             spread([a[0] / b for a, b in zip(one, alone)])])
    report.say("### Batch: 150 documents of 1 MB, -j 1 and -j %d, %d rounds" % (processors, runs))
    report.say()
    report.table(["format", "into", "-j 1: seconds", "-j %d: seconds" % processors, "-j 1: CPU s",
                  "-j %d: CPU s" % processors, "speed-up"], rows)
    return speedups, processors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build-bench")
    parser.add_argument("--runs", type=int, default=5, help="rounds of each table (default 5)")
    parser.add_argument("--markdown", help="also write the tables as Markdown to this file")
    args = parser.parse_args()
    for program in ("swconv", "swfilter_floor", "swfilter_empty_routines", "swfilter_bench_document"):
        if not os.access(os.path.join(args.build, "bin", program), os.X_OK):
            sys.exit("bench: no %s/bin/%s (configure with -DSWFILTER_BUILD_BENCH=ON and build)" % (args.build, program))
    if shutil.which("strings") is None:
        sys.exit("bench: no strings (Debian: apt-get install binutils)")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("bench: no /usr/bin/time (Debian: apt-get install time)")
    sort_formats(args.build)

    report = Report(args.markdown)
    processors = os.cpu_count() or 1
    report.say("Machine: %s, %d processors, %s; %s" % (cpu_model(), processors, platform.platform(),
                                                       time.strftime("%Y-%m-%d")))
    report.say()
    prose = throughput(report, args.build, args.runs, "prose", "256M")
    dense = throughput(report, args.build, args.runs, "dense", "64M")
    found = packages(report, args.build, args.runs)
    compression(report, args.build, args.runs)
    worst = memory(report, args.build)
    speedups, processors = batch(report, args.build, args.runs)

    def checked(text, values, bound, at_most=True):
        median = statistics.median(values)
        met = median <= bound if at_most else median >= bound
        return [text, spread(values), "yes" if met else "NO"]

    rows = [
        checked("filter, empty routines, prose: at most 1.1 x the floor",
                prose.ratios("filter, empty routines", "floor"), 1.1),
        checked("filter, empty routines, dense: at most 1.5 x the floor",
                dense.ratios("filter, empty routines", "floor"), 1.5),
        checked("text: at least 2 x the throughput of strings (prose)",
                [1 / r for r in prose.ratios("swconv -t text", "strings")], 2, at_most=False),
    ]
    for f in ("html", "markdown", "json", "pandoc"):
        rows.append(checked("%s: at least the throughput of strings (prose)" % f,
                            [1 / r for r in prose.ratios("swconv -t " + f, "strings")], 1, at_most=False))
    rows.append(checked("peak RSS of every text format and zip package, every document: at most 16 MiB",
                        [mib(worst)], 16))
    for f in PACKAGES:
        small = found["1M"].peak[f]
        grown = max(found["128M"].peak[f], found["1G"].peak[f])
        rows.append(checked("%s: peak RSS at 128 MiB and 1 GiB at most 16 MiB above 1 MiB's (MiB above)" % f,
                            [mib(grown - small)], 16))
    # The zip packages only: pdf lays out and draws every page, which no
    # bound of html's writing speed describes (docs/performance.md).
    for f in COMPRESSED:
        rows.append(checked("%s: time at 128 MiB at most 2.5 x html's" % f,
                            found["128M"].ratios(f, "html"), 2.5))
    for (f, into), gains in sorted(speedups.items(), key=lambda item: (item[0][1], item[0][0])):
        rows.append(checked("batch into %s, %s: -j %d at least %.1f x faster than -j 1" %
                            (into, f, processors, 0.7 * processors), gains, 0.7 * processors, at_most=False))
    report.say("### Targets")
    report.say()
    report.table(["target", "found", "met"], rows)
    report.write()


if __name__ == "__main__":
    main()
