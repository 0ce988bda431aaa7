#!/usr/bin/python3
"""Converts every document of a folder tree on a Dask cluster.

    dask_convert.py ARCHIVE OUT [--scheduler ADDRESS] [-t FORMAT] [-e ENCODING]
                    [--report FILE] [--skip-existing | --force] [--any-file] [--workers N]

The outputs are those of ``swconv -r -O OUT ARCHIVE`` with the same options:
the same names (planned here, by the host library's planner, before any
task runs), each written whole under a temporary name and renamed into
place, never outside OUT. One task converts one document, or a run of small
ones up to --batch-bytes. --report writes swconv's JSON-lines report.
Files that are not documents are counted and reported as such, unless
--any-file converts them too; a damaged document converts with a warning.

With --scheduler the work goes to a running cluster (``dask scheduler`` on
one machine, ``dask worker ADDRESS`` on each); every machine must see
ARCHIVE and OUT at the same paths and have the swfilter package. Without it,
a LocalCluster of worker processes on this machine does the work.

The exit status is 0 when every document was converted or skipped, 1 when
any failed or is not a document, 2 for a wrong command line or an archive
that cannot be read.
"""
import argparse
import os
import sys

import swfilter

PROGRAM = "dask_convert.py"  # messages start with it, as swconv's with "swconv: "


def tell(message):
    """One line on standard error: names may hold any bytes, which are shown
    escaped (\\n, \\x1b, \\xe9) as swconv shows them."""
    print(swfilter.printable(f"{PROGRAM}: {message}"), file=sys.stderr)


def convert_batch(items, out, options):
    """One task: a run of planned (input, output) pairs into OUT."""
    import swfilter as worker_swfilter  # imported on the worker
    return worker_swfilter.convert_batch(items, out, **options)


def batches(items, batch_bytes, batch_documents):
    """Consecutive items in runs of at most batch_bytes of input (a larger
    document alone) and batch_documents documents."""
    run, run_bytes = [], 0
    for item in items:
        try:
            size = os.stat(item[0]).st_size
        except OSError:
            size = 0  # the task reports why it cannot be read
        if run and (run_bytes + size > batch_bytes or len(run) >= batch_documents):
            yield run
            run, run_bytes = [], 0
        run.append(item)
        run_bytes += size
    if run:
        yield run


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Convert an archive of SmartWare II documents on a Dask cluster.")
    parser.add_argument("archive", help="the folder tree of documents")
    parser.add_argument("out", help="the folder the outputs go to (made when missing)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running scheduler, e.g. tcp://alpha:8786")
    parser.add_argument("-t", "--to", default="text", choices=swfilter.output_formats())
    parser.add_argument("-e", "--encoding", default="cp437", choices=swfilter.encodings())
    parser.add_argument("--expand-tabs", action="store_true", help="text: tabs as spaces")
    parser.add_argument("--any-file", action="store_true", help="convert files that are not documents too")
    parser.add_argument("--report", metavar="FILE", help="one JSON line per document, as swconv --report")
    existing = parser.add_mutually_exclusive_group()
    existing.add_argument("--force", action="store_true", help="replace outputs that exist")
    existing.add_argument("--skip-existing", action="store_true", help="leave inputs whose output exists")
    parser.add_argument("--workers", type=int, default=os.cpu_count(),
                        help="worker processes of the local cluster (default: one per processor)")
    parser.add_argument("--batch-bytes", type=int, default=4 << 20,
                        help="input bytes of small documents one task takes (default 4 MiB)")
    parser.add_argument("--batch-documents", type=int, default=100,
                        help="documents one task takes at most (default 100)")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    if not os.path.isdir(args.archive):
        tell(f"{args.archive}: not a folder")
        return 2
    try:
        # As swconv -O: an output folder inside the archive is no input.
        items = swfilter.plan_outputs([args.archive], args.to, recursive=True, leave_out=[args.out])
    except swfilter.Error as error:
        tell(error)
        return 2
    options = dict(to=args.to, encoding=args.encoding, expand_tabs=args.expand_tabs,
                   overwrite=args.force, skip_existing=args.skip_existing, any_file=args.any_file)

    from dask.distributed import Client, LocalCluster
    if args.scheduler:
        cluster, client = None, Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        runs = list(batches(items, args.batch_bytes, args.batch_documents))
        futures = client.map(convert_batch, runs, out=args.out, options=options, pure=False)
        outcomes = [outcome for run in client.gather(futures) for outcome in run]
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    for (source, _), outcome in zip(items, outcomes):
        for message in ([outcome.reason] if outcome.status in ("failed", "not-document") else outcome.warnings):
            tell(f"{source}: {message}")
    status = 1 if any(outcome.status in ("failed", "not-document") for outcome in outcomes) else 0
    if args.report:
        try:
            swfilter.write_report(args.report, args.out, items, outcomes)
        except swfilter.Error as error:
            tell(error)
            status = 1
    count = {name: sum(outcome.status == name for outcome in outcomes)
             for name in ("ok", "failed", "skipped", "not-document")}
    damaged = sum(outcome.status == "ok" and outcome.verdict == "damaged" for outcome in outcomes)
    summary = f"{count['ok']} converted, {count['failed']} failed, {count['skipped']} skipped"
    if count["not-document"]:
        summary += f", {count['not-document']} not documents"
    if damaged:
        summary += f", {damaged} of the converted damaged"
    print(summary, file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
