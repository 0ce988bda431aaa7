"""examples/dask_convert.py on a LocalCluster of 4 worker processes gives
the tree and the report that swconv -r -O gives for the same archive.

Run by CTest (label dask) with PYTHONPATH at build/python, SWTEST_BIN and
SWTEST_SOURCE_DIR set; skipped where Debian's python3-distributed is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

try:
    import distributed  # noqa: F401
except ImportError:
    distributed = None

from test_swfilter import report_without_times, tree_of

BIN = os.environ["SWTEST_BIN"]
SOURCE = os.environ["SWTEST_SOURCE_DIR"]


@unittest.skipIf(distributed is None, "no dask.distributed (Debian: apt-get install python3-distributed)")
class DaskConvertTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp()
        corpus = os.path.join(cls.directory, "corpus")
        subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "corpus", "compose_corpus.py"), "200", corpus,
                        "--swcompose", os.path.join(BIN, "swcompose")], check=True, stdout=subprocess.DEVNULL)
        # An archive of folders, with names that meet (memo.sw, memo.doc)
        # and are numbered, one document too big to share a task, a cut-off
        # copy of it (damaged) and a file that is no document.
        cls.archive = os.path.join(cls.directory, "archive")
        documents = sorted(name for name in os.listdir(corpus) if name.endswith(".sw"))
        for index, name in enumerate(documents):
            folder = os.path.join(cls.archive, ("", "1989", "1990/spring", "1990/autumn")[index % 4])
            os.makedirs(folder, exist_ok=True)
            shutil.copyfile(os.path.join(corpus, name), os.path.join(folder, name))
        shutil.copyfile(os.path.join(corpus, documents[0]), os.path.join(cls.archive, "1989", "memo.doc"))
        shutil.copyfile(os.path.join(corpus, documents[1]), os.path.join(cls.archive, "1989", "memo.sw"))
        subprocess.run([os.path.join(BIN, "swcompose"), os.path.join(SOURCE, "examples", "long.swsrc"), "-o",
                        os.path.join(cls.archive, "long.sw")], check=True)
        with open(os.path.join(cls.archive, "long.sw"), "rb") as long, \
                open(os.path.join(cls.archive, "1990", "cut.sw"), "wb") as cut:
            cut.write(long.read(5000))
        # A name of two lines, whose warning must still be one line.
        shutil.copyfile(os.path.join(cls.archive, "1990", "cut.sw"), os.path.join(cls.archive, "1990", "cut\nagain.sw"))
        with open(os.path.join(cls.archive, "1989", "notes.txt"), "w") as notes:
            notes.write("Order more brass hinges before the spring.\n" * 30)
        assert sum(len(files) for _, _, files in os.walk(cls.archive)) == 206

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.directory)

    def run_dask(self, *arguments):
        script = os.path.join(SOURCE, "examples", "dask_convert.py")
        return subprocess.run([sys.executable, script, *arguments], capture_output=True, text=True, timeout=600,
                              cwd=self.directory)

    def test_outputs_and_report_are_swconvs(self):
        # The file that is no document is reported as such (status 1), or
        # converted with --any-file. Some corpus documents lack their end
        # code, so that more than cut.sw are damaged: the summaries match.
        for to, any_file, status, summary, outputs in (
                ("json", (), 1, "205 converted, 0 failed, 0 skipped, 1 not documents, ", 205),
                ("html", ("--any-file",), 0, "206 converted, 0 failed, 0 skipped, ", 206)):
            with self.subTest(to=to, any_file=any_file):
                dask_out, swconv_out = f"dask-{to}", f"swconv-{to}"
                result = self.run_dask("archive", dask_out, "--workers", "4", "--to", to, "-e", "cp850", *any_file,
                                       "--batch-bytes", "65536", "--report", f"{dask_out}.jsonl")
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stderr.splitlines()[-1].startswith(summary), result.stderr)
                self.assertTrue(result.stderr.splitlines()[-1].endswith(" of the converted damaged"), result.stderr)
                self.assertIn("archive/1990/cut.sw: damaged document: ", result.stderr)
                self.assertIn("dask_convert.py: archive/1990/cut\\nagain.sw: damaged document: ", result.stderr)
                swconv = subprocess.run([os.path.join(BIN, "swconv"), "-r", "-t", to, "-e", "cp850", *any_file,
                                         "-O", swconv_out, "--report", f"{swconv_out}.jsonl", "archive"],
                                        cwd=self.directory, capture_output=True, text=True)
                self.assertEqual(swconv.returncode, status, swconv.stderr)
                self.assertEqual(swconv.stderr.splitlines()[-1], result.stderr.splitlines()[-1])
                dask_tree = tree_of(os.path.join(self.directory, dask_out))
                self.assertEqual(len(dask_tree), outputs)
                self.assertIn(os.path.join("1989", "memo-2." + to), dask_tree)
                self.assertEqual(dask_tree, tree_of(os.path.join(self.directory, swconv_out)))
                self.assertEqual(report_without_times(os.path.join(self.directory, f"{dask_out}.jsonl"), dask_out),
                                 report_without_times(os.path.join(self.directory, f"{swconv_out}.jsonl"), swconv_out))

        # A second run leaves what is there, as swconv --skip-existing does.
        result = self.run_dask("archive", "dask-json", "--workers", "2", "--to", "json", "--skip-existing")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("0 converted, 0 failed, 205 skipped, 1 not documents", result.stderr)
        # Without it, existing outputs fail the documents and the status says so.
        result = self.run_dask("archive", "dask-json", "--workers", "2", "--to", "json")
        self.assertEqual(result.returncode, 1)
        self.assertIn("0 converted, 205 failed, 0 skipped, 1 not documents", result.stderr)


if __name__ == "__main__":
    unittest.main()
