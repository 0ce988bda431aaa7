"""A bounded load: 64 clients at once over the examples and a generated
corpus, 1024 requests in all, every answer swconv's text. It asserts no
failure, not a speed (bench/server_compare.py compares the throughput)."""
import os
import subprocess
import sys
import tempfile
import unittest

from load import run_load
from server_support import SOURCE_DIR, SWCOMPOSE, Server, example_documents, swconv

CLIENTS = 64
REQUESTS = 1024


def corpus_documents(folder, count=40):
    subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "tests", "corpus", "compose_corpus.py"), str(count),
                    folder, "--swcompose", SWCOMPOSE], check=True, capture_output=True, timeout=120)
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".sw"))


class Load(unittest.TestCase):
    def test_64_clients_get_every_answer_right(self):
        with tempfile.TemporaryDirectory() as folder:
            documents = example_documents() + corpus_documents(folder)
            expected = {}
            for document in documents:
                with open(document, "rb") as data:
                    expected[document] = (data.read(), swconv(document))
            work = [("/tika", *expected[documents[i % len(documents)]]) for i in range(REQUESTS)]
            with Server() as server:
                seconds, failures = run_load(server.url, work, CLIENTS)
                self.assertEqual(failures, [])
                self.assertEqual(server.metric('swserve_requests_total{endpoint="/tika",code="200"}'), REQUESTS)
                print("\n%d requests from %d clients in %.2f s" % (REQUESTS, CLIENTS, seconds))


if __name__ == "__main__":
    unittest.main()
