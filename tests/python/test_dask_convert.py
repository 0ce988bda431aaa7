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
        # and are numbered, and one document too big to share a task.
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
        assert sum(len(files) for _, _, files in os.walk(cls.archive)) == 203

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.directory)

    def run_dask(self, *arguments):
        script = os.path.join(SOURCE, "examples", "dask_convert.py")
        return subprocess.run([sys.executable, script, *arguments], capture_output=True, text=True, timeout=600,
                              cwd=self.directory)

    def test_outputs_and_report_are_swconvs(self):
        for to in ("json", "html"):
            with self.subTest(to=to):
                dask_out, swconv_out = f"dask-{to}", f"swconv-{to}"
                result = self.run_dask("archive", dask_out, "--workers", "4", "--to", to, "-e", "cp850",
                                       "--batch-bytes", "65536", "--report", f"{dask_out}.jsonl")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("203 converted, 0 failed, 0 skipped", result.stderr)
                subprocess.run([os.path.join(BIN, "swconv"), "-q", "-r", "-t", to, "-e", "cp850", "-O", swconv_out,
                                "--report", f"{swconv_out}.jsonl", "archive"], check=True, cwd=self.directory)
                dask_tree = tree_of(os.path.join(self.directory, dask_out))
                self.assertEqual(len(dask_tree), 203)
                self.assertIn(os.path.join("1989", "memo-2." + to), dask_tree)
                self.assertEqual(dask_tree, tree_of(os.path.join(self.directory, swconv_out)))
                self.assertEqual(report_without_times(os.path.join(self.directory, f"{dask_out}.jsonl"), dask_out),
                                 report_without_times(os.path.join(self.directory, f"{swconv_out}.jsonl"), swconv_out))

        # A second run leaves what is there, as swconv --skip-existing does.
        result = self.run_dask("archive", "dask-json", "--workers", "2", "--to", "json", "--skip-existing")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("0 converted, 0 failed, 203 skipped", result.stderr)
        # Without it, existing outputs fail the documents and the status says so.
        result = self.run_dask("archive", "dask-json", "--workers", "2", "--to", "json")
        self.assertEqual(result.returncode, 1)
        self.assertIn("0 converted, 203 failed, 0 skipped", result.stderr)


if __name__ == "__main__":
    unittest.main()
