"""swserve speaks the Tika interface's shapes and ours: driven with curl as
Tika's documentation gives the commands, and with urllib."""
import gzip
import hashlib
import json
import os
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

from server_support import Server, example, example_documents, swconv

XHTML = "{http://www.w3.org/1999/xhtml}"


def curl(*arguments):
    """What curl prints, with the status last on its own line."""
    result = subprocess.run(["curl", "-sS", "--max-time", "60", "-w", "\n%{http_code}", *arguments],
                            capture_output=True, check=True, timeout=90)
    body, _, status = result.stdout.rpartition(b"\n")
    return int(status), body


class TikaShapes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server("--workers", "2")
        cls.url = cls.server.url
        with open(example("letter.sw"), "rb") as letter:
            cls.letter = letter.read()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_tika_text_is_swconvs_text(self):
        for document in example_documents():
            with self.subTest(document=os.path.basename(document)):
                status, body = curl("-T", document, self.url + "/tika", "--header", "Accept: text/plain")
                self.assertEqual(status, 200)
                self.assertEqual(body, swconv("-t", "text", document))
        with open(example("codepage.sw"), "rb") as codepage:
            status, _, body = self.server.put("/tika/text?encoding=cp850", codepage.read())
        self.assertEqual((status, body), (200, swconv("-e", "cp850", example("codepage.sw"))))
        self.assertEqual(self.server.put("/tika/md", self.letter)[2], swconv("-t", "markdown", example("letter.sw")))

    def test_rmeta_is_a_list_with_tikas_keys_and_ours(self):
        status, body = curl("-T", example("letter.sw"), self.url + "/rmeta", "--header",
                            "Content-Disposition: attachment; filename=letter.sw")
        self.assertEqual(status, 200)
        documents = json.loads(body)
        self.assertIsInstance(documents, list)
        self.assertEqual(len(documents), 1)
        metadata = documents[0]
        model = json.loads(swconv("-t", "json", example("letter.sw")))
        self.assertEqual(metadata["Content-Type"], "application/x-smartware-wp")
        self.assertEqual(metadata["Content-Length"], str(len(self.letter)))
        self.assertEqual(metadata["resourceName"], "letter.sw")
        self.assertEqual(metadata["X-TIKA:Parsed-By"], ["swfilter"])
        self.assertTrue(metadata["X-TIKA:parse_time_millis"].isdigit())
        self.assertEqual(metadata["swfilter:verdict"], "document")
        self.assertEqual(metadata["swfilter:sha256"], hashlib.sha256(self.letter).hexdigest())
        self.assertEqual(metadata["swfilter:fonts"], [font["name"] for font in model["fonts"]])
        # The default content is the XHTML page, which an XML parser reads.
        page = ElementTree.fromstring(metadata["X-TIKA:content"])
        self.assertEqual(page.tag, XHTML + "html")
        self.assertIn("Dear Mrs Okafor,", [p.text for p in page.iter(XHTML + "p")])

        text = json.loads(curl("-T", example("letter.sw"), self.url + "/rmeta/text")[1])[0]
        self.assertEqual(text["X-TIKA:content"], swconv(example("letter.sw")).decode())
        ignored = json.loads(self.server.put("/rmeta/ignore", self.letter)[2])[0]
        self.assertNotIn("X-TIKA:content", ignored)
        self.assertEqual(ignored["swfilter:fonts"], metadata["swfilter:fonts"])

    def test_a_damaged_document_converts_with_its_warning(self):
        cut = self.letter[: len(self.letter) - 40]
        metadata = json.loads(self.server.put("/rmeta/text", cut)[2])[0]
        self.assertEqual(metadata["swfilter:verdict"], "damaged")
        self.assertEqual(len(metadata["swfilter:warnings"]), 1)
        self.assertIn("damaged document", metadata["swfilter:warnings"][0])
        self.assertEqual(self.server.put("/detect/stream", cut)[2], b"application/x-smartware-wp")

    def test_tika_json_xhtml_and_meta(self):
        status, body = curl("-T", example("letter.sw"), self.url + "/tika", "--header", "Accept: application/json")
        self.assertEqual(status, 200)
        document = json.loads(body)
        self.assertEqual(document["X-TIKA:content"], swconv(example("letter.sw")).decode())
        by_path = json.loads(self.server.put("/tika/json", self.letter)[2])
        for metadata in (document, by_path):
            del metadata["X-TIKA:parse_time_millis"]
        self.assertEqual(by_path, document)

        for how in (["--header", "Accept: text/html"], []):
            path = "/tika" if how else "/tika/html"
            status, body = curl("-T", example("report.sw"), self.url + path, *how)
            self.assertEqual(status, 200)
            page = ElementTree.fromstring(body)
            names = [meta.get("name") for meta in page.iter(XHTML + "meta")]
            self.assertIn("Content-Type", names)
            self.assertIn("swfilter:fonts", names)
            self.assertTrue(list(page.iter(XHTML + "p")))
        self.assertEqual(self.server.put("/tika/xml", self.letter)[2][:43], b'<html xmlns="http://www.w3.org/1999/xhtml">')

        status, body = curl("-T", example("letter.sw"), self.url + "/meta", "--header", "Accept: application/json")
        meta = json.loads(body)
        self.assertEqual((status, meta["Content-Type"]), (200, "application/x-smartware-wp"))
        self.assertNotIn("X-TIKA:content", meta)
        csv = self.server.put("/meta", self.letter)[2].decode().splitlines()
        self.assertIn('"Content-Type","application/x-smartware-wp"', csv)
        self.assertIn('"X-TIKA:Parsed-By","swfilter"', csv)

    def test_handler_header_chooses_the_content(self):
        cases = [("text", swconv(example("letter.sw"))),
                 ("markdown", swconv("-t", "markdown", example("letter.sw"))),
                 ("ignore", b"")]
        for handler, expected in cases:
            with self.subTest(handler=handler):
                status, body = curl("-T", example("letter.sw"), self.url + "/tika", "--header", "X-Tika-Handler: " + handler)
                self.assertEqual((status, body), (200, expected))
        rmeta = json.loads(self.server.put("/rmeta", self.letter, {"X-Tika-Handler": "text"})[2])[0]
        self.assertEqual(rmeta["X-TIKA:content"], swconv(example("letter.sw")).decode())

    def test_detect_names_documents_and_other_files(self):
        cases = [(self.letter, b"application/x-smartware-wp"),
                 (gzip.compress(b"not a document " * 100), b"application/gzip"),
                 (b"root:x:0:0:root:/root:/bin/bash\n", b"text/plain")]
        for body, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(self.server.put("/detect/stream", body)[:3:2], (200, expected))
        status, body = curl("-X", "PUT", "--data-binary", "@" + example("sample.sw"), self.url + "/detect/stream")
        self.assertEqual((status, body), (200, b"application/x-smartware-wp"))

    def test_convert_gives_every_format_as_swconv_writes_it(self):
        formats = [line.split()[0] for line in swconv("--list-output-formats").decode().splitlines()]
        named = {"Content-Disposition": "attachment; filename=letter.sw"}
        media = {"text": "text/plain", "html": "text/html", "json": "application/json", "docx": "application/vnd."
                 "openxmlformats-officedocument.wordprocessingml.document", "epub": "application/epub+zip",
                 "pdf": "application/pdf"}
        for name in formats:
            with self.subTest(format=name):
                status, headers, body = self.server.put("/convert/" + name, self.letter, named)
                self.assertEqual(status, 200)
                # swconv names the input as the client did: the json and html outputs show it.
                self.assertEqual(body, swconv("-t", name, "letter.sw", cwd=os.path.dirname(example("letter.sw"))))
                self.assertEqual(headers["Content-Disposition"], 'attachment; filename="letter%s"' %
                                 {"pandoc": ".pandoc.json", "markdown": ".md", "gfm": ".md", "text": ".txt"}.get(name, "." + name))
                if name in media:
                    self.assertEqual(headers["Content-Type"].split(";")[0], media[name])
        status, _, body = self.server.put("/convert/html?title=A%20title&keep-lines=1", self.letter)
        self.assertEqual((status, body), (200, swconv_stdin(self.letter, "-t", "html", "--title", "A title", "--keep-lines")))
        self.assertEqual(self.server.put("/convert/text?expand-tabs=1", self.letter)[2],
                         swconv("--expand-tabs", example("letter.sw")))

    def test_names_with_any_bytes_come_back_safely(self):
        headers = self.server.put("/convert/text", self.letter,
                                  {"Content-Disposition": "attachment; filename*=UTF-8''..%2Fbr%C3%BCcke%22.sw"})[1]
        self.assertEqual(headers["Content-Disposition"],
                         "attachment; filename=\"br__cke_.txt\"; filename*=UTF-8''br%C3%BCcke%22.txt")
        # Bytes that are no UTF-8 are spelled out, so that the JSON stays JSON.
        body = self.server.put("/rmeta/ignore", self.letter, {"Content-Disposition": "attachment; filename*=UTF-8''%FF%0A.sw"})[2]
        self.assertEqual(json.loads(body)[0]["resourceName"], "\\xff\\n.sw")

    def test_refusals(self):
        cases = [
            ("/convert/nope", self.letter, {}, 404, "no output format 'nope'"),
            ("/convert/text?title=x", self.letter, {}, 400, "title is for"),
            ("/convert/trace?encoding=cp850", self.letter, {}, 400, "encoding is for every format but trace"),
            ("/convert/text?colour=1", self.letter, {}, 400, "unknown option 'colour'"),
            ("/convert/text?expand-tabs=maybe", self.letter, {}, 400, "expand-tabs wants"),
            ("/tika?encoding=ebcdic", self.letter, {}, 400, "unknown encoding 'ebcdic'"),
            ("/tika", self.letter, {"X-Tika-Handler": "pdf"}, 400, "X-Tika-Handler wants"),
            ("/tika", b"root:x:0:0:root:/root:/bin/bash\n", {}, 422, "not a document: "),
            ("/rmeta", b"", {}, 422, "not a document: "),
        ]
        for path, body, headers, status, reason in cases:
            with self.subTest(path=path, headers=headers):
                got, _, text = self.server.put(path, body, headers)
                self.assertEqual(got, status)
                self.assertIn(reason, text.decode())
        # Told to, it converts what is no document, as swconv --any-file does.
        status, _, body = self.server.put("/convert/text?any-file=1", b"plain words\n")
        self.assertEqual((status, body), (200, swconv_stdin(b"plain words\n", "--any-file")))

    def test_get_endpoints(self):
        self.assertEqual(self.server.get("/version"), (200, b"swfilter " + swconv("--version").split()[1] + b"\n"))
        status, greeting = curl(self.url + "/tika")
        self.assertEqual(status, 200)
        self.assertIn(b"PUT", greeting)
        self.assertEqual(self.server.get("/healthz"), (200, b"ok\n"))
        self.server.put("/tika", b"no document")
        self.assertGreaterEqual(self.server.metric('swserve_failures_total{cause="not-document"}'), 1)
        self.assertGreaterEqual(self.server.metric('swserve_requests_total{endpoint="/tika",code="422"}'), 1)
        self.assertGreaterEqual(self.server.metric('swserve_workers{state="idle"}'), 1)


def swconv_stdin(data, *arguments):
    result = subprocess.run([os.path.join(os.environ["SWTEST_BIN"], "swconv"), *arguments], input=data,
                            capture_output=True, check=True, timeout=60)
    return result.stdout


class UploadLimit(unittest.TestCase):
    def test_uploads_over_max_size_get_413(self):
        with Server("--workers", "1", "--max-size", "1300") as server:
            # curl asks with Expect: 100-continue and is answered before it sends the body.
            status, body = curl("-T", example("letter.sw"), server.url + "/tika")
            self.assertEqual(status, 413)
            self.assertIn(b"--max-size", body)
            self.assertEqual(server.put("/tika", bytes(2048))[0], 413)
            with open(example("sample.sw"), "rb") as sample:
                self.assertEqual(server.put("/tika", sample.read())[0], 200)


if __name__ == "__main__":
    unittest.main()
