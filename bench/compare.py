#!/usr/bin/python3
"""Times the filter and every output of swconv side by side, on this machine.

    bench/compare.py [BUILD] [--runs N] [--markdown FILE]

BUILD is a build folder configured with -DSWFILTER_BUILD_BENCH=ON (make
bench-compare makes build-bench, a Release build). The documents are
composed once into BUILD/bench-documents and reused:

- a 256 MiB prose document (lines of words ended by EF) and a 64 MiB dense one
  (fonts, attributes, rulers, tabs, line records, page layout records,
  header/footer definitions), each read by: the floor loop (2048-byte reads
  through a function-pointer read op, one indirect call per byte), the filter
  with every routine empty (one function per signature, and with OutSpecial
  apart from OutChar, as a real host has them), swconv in each output format to /dev/null, and
  GNU strings; each the best of N runs (the commands take turns), with MB/s,
  peak RSS and the ratios to the floor and to strings;
- peak RSS of swconv in every format over prose of 64 MiB, 256 MiB and 1 GiB,
  a 64 MiB line with no end, and 16 MiB of marks, paragraph ends or tabs;
- the speed-up of swconv -j (the processor count) over -j 1, converting 150
  documents of 1 MB to html.

Speed is measured here, never in the tests; they only hold peak memory
under its bound.
"""
import argparse
import os
import platform
import resource
import shutil
import subprocess
import sys
import tempfile
import time

FORMATS = ["text", "html", "markdown", "json", "pandoc", "trace"]


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def run(argv):
    """Wall seconds, CPU seconds and peak RSS (KiB) of one run of argv.

    GNU time runs the command and reports its rusage: a child of this
    Python process would count the interpreter's own pages in its peak.
    """
    with tempfile.NamedTemporaryFile("r", prefix="swbench-time-") as report:
        started = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M %U %S"] + argv,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - started
        if done.returncode != 0:
            sys.exit("bench: %s failed with status %d" % (" ".join(argv), done.returncode))
        peak, user, system = report.read().split()[-3:]
    return wall, float(user) + float(system), int(peak)


def best_of(commands, runs):
    """The best wall time and the peak RSS of each command, the commands taking turns."""
    best = {name: None for name, _ in commands}
    peak = {name: 0 for name, _ in commands}
    for _ in range(runs):
        for name, argv in commands:
            wall, _, rss = run(argv)
            best[name] = wall if best[name] is None else min(best[name], wall)
            peak[name] = max(peak[name], rss)
    return best, peak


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


def throughput(report, build, runs, kind, size):
    bin_ = os.path.join(build, "bin")
    path = document(build, kind, size)
    megabytes = os.path.getsize(path) / 1e6
    commands = [("floor", [os.path.join(bin_, "swfilter_floor"), path]),
                ("filter, empty routines", [os.path.join(bin_, "swfilter_empty_routines"), path]),
                # OutChar and OutSpecial apart, as in any host that uses them.
                ("filter, OutSpecial apart", [os.path.join(bin_, "swfilter_empty_routines"), "--routine-each",
                                                   path])]
    commands += [("swconv -t " + f, [os.path.join(bin_, "swconv"), "-t", f, path]) for f in FORMATS]
    commands.append(("strings", ["strings", path]))
    best, peak = best_of(commands, runs)
    floor, strings = best["floor"], best["strings"]
    rows = []
    for name, _ in commands:
        seconds = best[name]
        rows.append([name, "%.3f" % seconds, "%.0f" % (megabytes / seconds), "%.1f" % mib(peak[name]),
                     "%.2f" % (seconds / floor), "%.2f" % (strings / seconds)])
    report.say("### %s document, %s (%.0f MB), best of %d" % (kind, size, megabytes, runs))
    report.say()
    report.table(["", "seconds", "MB/s", "peak MiB", "time / floor", "throughput / strings"], rows)
    return best


def memory(report, build):
    bin_ = os.path.join(build, "bin")
    documents = [("prose", "64M"), ("prose", "256M"), ("prose", "1G"), ("no-line-end", "64M"),
                 ("marks", "16M"), ("paragraph-ends", "16M"), ("tabs", "16M")]
    header = ["format"] + ["%s %s" % d for d in documents]
    paths = [document(build, kind, size) for kind, size in documents]
    rows = []
    worst = 0
    for f in FORMATS:
        row = [f]
        for path in paths:
            _, _, rss = run([os.path.join(bin_, "swconv"), "-t", f, path])
            worst = max(worst, rss)
            row.append("%.1f" % mib(rss))
        rows.append(row)
    report.say("### Peak RSS of swconv (MiB), one run each")
    report.say()
    report.table(header, rows)
    return worst


def batch(report, build, runs):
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
    processors = os.cpu_count() or 1
    results = {}
    for jobs in (1, processors):
        best_wall, cpu = None, None
        for _ in range(runs):
            out = tempfile.mkdtemp(prefix="swbench-")
            try:
                wall, used, _ = run([os.path.join(bin_, "swconv"), "-q", "-t", "html", "-j", str(jobs), "-O", out,
                                     "-r", folder])
            finally:
                shutil.rmtree(out)
            if best_wall is None or wall < best_wall:
                best_wall, cpu = wall, used
        results[jobs] = (best_wall, cpu)
    # What the machine gives any program: as many swconv processes at once,
    # each converting its share with -j 1 into a folder of its own.
    shares = os.path.join(build, "bench-documents", "batch-shares-%d" % processors)
    if not os.path.isdir(shares):
        for n, name in enumerate(sorted(os.listdir(folder))):
            share = os.path.join(shares, "p%02d" % (n % processors))
            os.makedirs(share, exist_ok=True)
            os.symlink(os.path.join(os.path.abspath(folder), name), os.path.join(share, name))
    best_processes = None
    for _ in range(runs):
        out = tempfile.mkdtemp(prefix="swbench-")
        try:
            started = time.perf_counter()
            running = [subprocess.Popen([os.path.join(bin_, "swconv"), "-q", "-t", "html", "-j", "1", "-O",
                                         os.path.join(out, share), "-r", os.path.join(shares, share)])
                       for share in sorted(os.listdir(shares))]
            for process in running:
                process.wait()
            wall = time.perf_counter() - started
        finally:
            shutil.rmtree(out)
        best_processes = wall if best_processes is None else min(best_processes, wall)
    one, many = results[1], results[processors]
    report.say("### Batch: 150 documents of 1 MB to html, best of %d" % runs)
    report.say()
    report.table(["", "seconds", "CPU seconds", "speed-up"],
                 [["-j 1", "%.3f" % one[0], "%.2f" % one[1], "1.00"],
                  ["-j %d" % processors, "%.3f" % many[0], "%.2f" % many[1], "%.2f" % (one[0] / many[0])],
                  ["%d processes of -j 1 at once" % processors, "%.3f" % best_processes, "",
                   "%.2f" % (one[0] / best_processes)]])
    return one[0] / many[0], processors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build-bench")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--markdown", help="also write the tables as Markdown to this file")
    args = parser.parse_args()
    for program in ("swconv", "swfilter_floor", "swfilter_empty_routines", "swfilter_bench_document"):
        if not os.access(os.path.join(args.build, "bin", program), os.X_OK):
            sys.exit("bench: no %s/bin/%s (configure with -DSWFILTER_BUILD_BENCH=ON and build)" % (args.build, program))
    if shutil.which("strings") is None:
        sys.exit("bench: no strings (Debian: apt-get install binutils)")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("bench: no /usr/bin/time (Debian: apt-get install time)")

    report = Report(args.markdown)
    processors = os.cpu_count() or 1
    report.say("Machine: %s, %d processors, %s; %s" % (cpu_model(), processors, platform.platform(),
                                                       time.strftime("%Y-%m-%d")))
    report.say()
    prose = throughput(report, args.build, args.runs, "prose", "256M")
    dense = throughput(report, args.build, args.runs, "dense", "64M")
    worst = memory(report, args.build)
    speedup, processors = batch(report, args.build, args.runs)

    def versus(best, name, other):
        return best[other] / best[name]

    checks = [
        ("filter, empty routines, prose: at most 1.1 x the floor",
         prose["filter, empty routines"] / prose["floor"] <= 1.1),
        ("filter, empty routines, dense: at most 1.5 x the floor",
         dense["filter, empty routines"] / dense["floor"] <= 1.5),
        ("text: at least 2 x the throughput of strings (prose)", versus(prose, "swconv -t text", "strings") >= 2),
    ]
    for f in ("html", "markdown", "json", "pandoc"):
        checks.append(("%s: at least the throughput of strings (prose)" % f,
                       versus(prose, "swconv -t " + f, "strings") >= 1))
    checks.append(("peak RSS of every format and document: at most 16 MiB", worst <= 16 * 1024))
    checks.append(("batch: -j %d at least %.1f x faster than -j 1" % (processors, 0.8 * processors),
                   speedup >= 0.8 * processors))
    report.say("### Targets")
    report.say()
    report.table(["target", "met"], [[text, "yes" if met else "NO"] for text, met in checks])
    report.write()


if __name__ == "__main__":
    main()
