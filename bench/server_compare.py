#!/usr/bin/python3
"""The conversion server's throughput against swconv -j N over the same files.

    bench/server_compare.py [BUILD] [--rounds R] [--clients C] [--workers N]

Composes the generated corpus (tests/corpus/compose_corpus.py, 40
documents) beside the examples, then converts every document R times to
text twice: with swconv -q -j N -O DIR over the list, and through swserve
--workers N on loopback, C clients at once PUTting to /tika (curl
--parallel, a client in C, so that the client is not what is measured; the
load test checks the answers themselves). Prints both rates and their ratio
from this one run, and fails if any request failed. Speed is measured here,
never in the tests.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "server"))


def curl_quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--clients", type=int, default=64)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    options = parser.parse_args()
    bin_dir = os.path.abspath(os.path.join(options.build, "bin"))
    examples = os.path.abspath(os.path.join(options.build, "examples"))
    os.environ["SWTEST_BIN"] = bin_dir
    from server_support import Server  # noqa: E402 (reads SWTEST_BIN)

    work_dir = tempfile.mkdtemp(prefix="swserve-bench-")
    try:
        corpus = os.path.join(work_dir, "corpus")
        subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "corpus", "compose_corpus.py"), "40", corpus,
                        "--swcompose", os.path.join(bin_dir, "swcompose")], check=True, capture_output=True)
        documents = sorted(os.path.join(examples, name) for name in os.listdir(examples) if name.endswith(".sw"))
        documents += sorted(os.path.join(corpus, name) for name in os.listdir(corpus) if name.endswith(".sw"))
        listing = [document for _ in range(options.rounds) for document in documents]
        total_bytes = sum(os.path.getsize(document) for document in listing)

        list_file = os.path.join(work_dir, "list")
        with open(list_file, "w") as names:
            names.write("".join(document + "\n" for document in listing))
        out_dir = os.path.join(work_dir, "out")
        start = time.monotonic()
        subprocess.run([os.path.join(bin_dir, "swconv"), "-q", "-j", str(options.workers), "-O", out_dir,
                        "--files-from", list_file], check=True)
        swconv_seconds = time.monotonic() - start

        with Server("--workers", str(options.workers)) as server:
            def uploads(names):
                config = os.path.join(work_dir, "curl.config")
                with open(config, "w") as lines:
                    for name in names:
                        lines.write("upload-file = %s\nurl = %s\noutput = /dev/null\n"
                                    % (curl_quoted(name), curl_quoted(server.url + "/tika")))
                begin = time.monotonic()
                result = subprocess.run(["curl", "-sS", "--parallel", "--parallel-max", str(options.clients),
                                         "-H", "Expect:", "-K", config, "-w", "%{http_code}\n"],
                                        capture_output=True, text=True, timeout=600)
                seconds = time.monotonic() - begin
                statuses = result.stdout.split()
                return seconds, [status for status in statuses if status != "200"] + \
                    ["missing"] * (len(names) - len(statuses))

            uploads(documents)  # the workers warm
            server_seconds, failures = uploads(listing)
    finally:
        shutil.rmtree(work_dir, ignore_errors=True)

    count = len(listing)
    print("%d conversions to text (%d documents x %d rounds, %.1f MB), %d workers/jobs, %d clients"
          % (count, len(documents), options.rounds, total_bytes / 1e6, options.workers, options.clients))
    print("swconv -j %d:  %7.2f s  %8.1f documents/s" % (options.workers, swconv_seconds, count / swconv_seconds))
    print("swserve:      %7.2f s  %8.1f documents/s" % (server_seconds, count / server_seconds))
    print("ratio (swserve / swconv): %.2f" % (swconv_seconds / server_seconds))
    if failures:
        print("%d requests failed, the first: %s" % (len(failures), failures[0]))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
