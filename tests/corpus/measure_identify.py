#!/usr/bin/python3
"""Counts the verdicts of `swconv --identify` over documents and other files.

    measure_identify.py SWCONV SWCOMPOSE [--work DIR] [--per-kind N] [--machine FOLDER...]

The documents: N of each kind of tests/corpus/compose_corpus.py --damage, all
ending with the end code, so that none may be "not a document". The other
files: the machine's (every regular file under the folders, /usr/bin,
/usr/lib and /usr/share unless named), random bytes of many sizes and 200
random files of 2 KB with the byte 0xDA at offset 200; none may be a
"document" and at most 1 % "damaged". Prints one line of counts per set, and
the names of the files that broke a rule (-v: also every damaged file of the
sets that hold no document).
"""
import argparse
import collections
import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = ("none", "odd-ruler", "size-0", "tab-0", "stray", "symbols", "slack", "edges")
LARGEST = 64 << 20  # larger machine files add time, not kinds


def identify(swconv, names, work):
    """{name: (verdict, first reason)} for every name, read by one swconv."""
    listing = os.path.join(work, "list")
    with open(listing, "wb") as f:
        for name in names:
            f.write(os.fsencode(name) + b"\0")
    done = subprocess.run([swconv, "--identify", "--json", "-0", "--files-from", listing],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    verdicts = {}
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        item = json.loads(line)
        reasons = item.get("reasons") or [{"reason": ""}]
        verdicts[item["input"]] = (item["verdict"], reasons[0]["reason"])
    return verdicts


def machine_files(folders):
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(root, name)
                try:
                    if os.path.islink(path) or not os.path.isfile(path) or os.path.getsize(path) > LARGEST:
                        continue
                    if not os.access(path, os.R_OK):
                        continue
                except OSError:
                    continue
                yield path


def made_files(work):
    rng = random.Random(23)
    folder = os.path.join(work, "random")
    os.makedirs(folder, exist_ok=True)
    random_bytes, marked = [], []
    for n in range(300):
        size = rng.choice((100, 201, 202, 300, 500, 1000, 2048, 4096, 10000, 65536, 1 << 20))
        path = os.path.join(folder, "random%03d" % n)
        with open(path, "wb") as f:
            f.write(rng.randbytes(size))
        random_bytes.append(path)
    for n in range(200):
        data = bytearray(rng.randbytes(2048))
        data[200] = 0xDA
        path = os.path.join(folder, "marked%03d" % n)
        with open(path, "wb") as f:
            f.write(data)
        marked.append(path)
    return random_bytes, marked


def report(title, names, verdicts, rule, verbose):
    counts = collections.Counter(verdicts[name][0] for name in names if name in verdicts)
    broken = [name for name in names if name in verdicts and not rule(verdicts[name][0], counts, len(names))]
    if verbose:  # every file that is not what its set is
        broken = [name for name in names if name in verdicts and not rule(verdicts[name][0], counts, 0)]
    print("%-28s %6d files: %6d document, %5d damaged, %6d not-document" %
          (title, len(names), counts["document"], counts["damaged"], counts["not-document"]))
    for name in broken[:40] if not verbose else broken:
        print("    %s: %s: %s" % (name, *verdicts[name]))
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("swconv")
    parser.add_argument("swcompose")
    parser.add_argument("--work", default="/tmp/measure-identify")
    parser.add_argument("--per-kind", type=int, default=80)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--machine", nargs="*", default=["/usr/bin", "/usr/lib", "/usr/share"])
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    failed = False
    for kind in KINDS:
        folder = os.path.join(args.work, "documents", kind)
        if not os.path.isdir(folder):
            subprocess.run([sys.executable, os.path.join(HERE, "compose_corpus.py"), str(args.per_kind), folder,
                            "--seed", str(args.seed), "--damage", kind, "--swcompose", args.swcompose], check=True)
        names = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".sw"))
        counts = report("documents: " + kind, names, identify(args.swconv, names, args.work),
                        lambda verdict, counts, total: verdict != "not-document", args.verbose)
        failed |= counts["not-document"] > 0

    at_most_one_in_100 = lambda verdict, counts, total: verdict == "not-document" or (
        verdict == "damaged" and counts["damaged"] * 100 <= total)
    random_bytes, marked = made_files(args.work)
    for title, names in (("random bytes", random_bytes), ("random 2 KB, 0xDA at 200", marked),
                         ("machine files", list(machine_files(args.machine)))):
        counts = report(title, names, identify(args.swconv, names, args.work), at_most_one_in_100, args.verbose)
        failed |= counts["document"] > 0 or counts["damaged"] * 100 > len(names)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
