#!/usr/bin/python3
"""The pdf output against LibreOffice's PDF of our odt, over the examples.

For each example document the build composed (BUILD/examples/*.sw): the
time of `swconv -t pdf` and of `swconv -t odt` followed by
`soffice --headless --convert-to pdf` of that odt, each one run of each
command, and the page counts of both PDFs (pdfinfo). Prints a table, the
ratio of the total times and the largest difference of page counts.

Usage: bench/pdf_compare.py BUILD
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def timed(command, **options):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)
    return time.perf_counter() - start


def pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def main(build):
    swconv = os.path.join(build, "bin", "swconv")
    documents = sorted(glob.glob(os.path.join(build, "examples", "*.sw")))
    soffice = shutil.which("soffice")
    if not documents or soffice is None or shutil.which("pdfinfo") is None:
        sys.exit("pdf_compare: needs the examples in BUILD/examples, soffice and pdfinfo")
    with tempfile.TemporaryDirectory() as work:
        # A profile of its own, made before the first timed run.
        profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
        subprocess.run([soffice, profile, "--headless", "--terminate_after_init"], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ours_total = theirs_total = 0.0
        worst = 0.0
        print("| document | swconv -t pdf (s) | odt + soffice (s) | ratio | pages | soffice's pages |")
        print("|---|---|---|---|---|---|")
        for document in documents:
            name = os.path.splitext(os.path.basename(document))[0]
            ours = os.path.join(work, name + ".pdf")
            odt = os.path.join(work, "odt", name + ".odt")
            os.makedirs(os.path.dirname(odt), exist_ok=True)
            ours_time = timed([swconv, "-t", "pdf", "-o", ours, document])
            theirs_time = timed([swconv, "-t", "odt", "-o", odt, document])
            theirs_time += timed([soffice, profile, "--headless", "--convert-to", "pdf", "--outdir",
                                  os.path.dirname(odt), odt])
            ours_pages, theirs_pages = pages(ours), pages(odt[:-len(".odt")] + ".pdf")
            worst = max(worst, abs(ours_pages - theirs_pages) / theirs_pages)
            ours_total += ours_time
            theirs_total += theirs_time
            print(f"| {name} | {ours_time:.3f} | {theirs_time:.3f} | {theirs_time / ours_time:.1f} | "
                  f"{ours_pages} | {theirs_pages} |")
        print(f"\nover {len(documents)} examples: swconv -t pdf {ours_total:.3f} s, odt and soffice "
              f"{theirs_total:.3f} s: {theirs_total / ours_total:.1f} times as fast; "
              f"page counts differ by {100 * worst:.1f} % at most")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
