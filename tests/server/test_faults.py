"""What the workers are there for: a conversion that crashes, hangs, runs
out of memory or is interrupted takes down only its own request. The slow
documents are scripts for the scripted test filter, which the server
converts with any-file, as they are no documents of the format."""
import http.client
import os
import signal
import socket
import threading
import time
import unittest

from server_support import SCRIPTED_FILTER, Server, script

QUICK = script("OutChar 65", "OutBreak 0 0", "OutChar 66", "OutBreak 0 0")
QUICK_TEXT = b"A\nB\n"
ANY = "/convert/text?any-file=1"


def slow(milliseconds):
    return script("OutChar 65", "OutBreak 0 0", "pause %d" % milliseconds, "OutChar 66", "OutBreak 0 0")


def wait_for(condition, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("gave up waiting after %d s" % seconds)


class Requests:
    """PUTs on threads of their own; results() waits for them all."""

    def __init__(self, server):
        self.server, self.threads, self.outcomes = server, [], []
        self.lock = threading.Lock()

    def start(self, path, body):
        def run():
            try:
                status, _, got = self.server.put(path, body, timeout=60)
            except Exception as error:  # a response cut short is one of the outcomes
                status, got = "error", repr(error).encode()
            with self.lock:
                self.outcomes.append((status, got))
        thread = threading.Thread(target=run)
        thread.start()
        self.threads.append(thread)

    def results(self):
        for thread in self.threads:
            thread.join(90)
        return self.outcomes


@unittest.skipUnless(SCRIPTED_FILTER, "needs the scripted test filter")
class WorkerFaults(unittest.TestCase):
    def test_a_killed_worker_fails_only_its_request(self):
        with Server("--workers", "3", "--library", SCRIPTED_FILTER) as server:
            victim = Requests(server)
            victim.start(ANY, slow(20000))
            pid = wait_for(lambda: server.busy_workers())[0]
            others = Requests(server)
            for _ in range(12):
                others.start(ANY, QUICK)
            os.kill(pid, signal.SIGKILL)
            [(status, body)] = victim.results()
            self.assertEqual(status, 500)
            self.assertIn(b"killed by signal 9", body)
            self.assertEqual(others.results(), [(200, QUICK_TEXT)] * 12)
            # Replaced: the server goes on with all its workers.
            wait_for(lambda: len(server.children()) == 3)
            self.assertEqual(server.put(ANY, QUICK)[::2], (200, QUICK_TEXT))
            self.assertEqual(server.metric('swserve_failures_total{cause="crash"}'), 1)

    def test_a_worker_lost_after_its_output_began_cuts_the_response_short(self):
        # Past the first megabyte the output streams with status 200: losing
        # the worker then must not end the response as if it were whole.
        long_line = script(*["OutChar 65"] * (1200 * 1024), "OutBreak 0 0", "pause 20000", "OutChar 66", "OutBreak 0 0")
        with Server("--workers", "1", "--library", SCRIPTED_FILTER, "--max-size", "64M") as server:
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
            connection.request("PUT", ANY, body=long_line)
            response = connection.getresponse()
            self.assertEqual(response.status, 200)
            self.assertEqual(len(response.read(1024 * 1024)), 1024 * 1024)
            os.kill(server.busy_workers()[0], signal.SIGKILL)
            with self.assertRaises(http.client.IncompleteRead):
                response.read()
            connection.close()
            self.assertEqual(server.put(ANY, QUICK)[::2], (200, QUICK_TEXT))

    def test_a_conversion_past_the_timeout_gets_503_and_the_server_goes_on(self):
        with Server("--workers", "1", "--timeout", "1", "--library", SCRIPTED_FILTER) as server:
            status, _, body = server.put(ANY, slow(30000))
            self.assertEqual(status, 503)
            self.assertIn(b"--timeout (1 s)", body)
            # One worker, replaced: the next request is served by the new one.
            self.assertEqual(server.put(ANY, QUICK)[::2], (200, QUICK_TEXT))
            self.assertEqual(server.metric('swserve_failures_total{cause="timeout"}'), 1)
            self.assertEqual(server.metric("swserve_worker_restarts_total"), 1)

    def test_sigterm_finishes_the_requests_in_flight(self):
        server = Server("--workers", "3", "--library", SCRIPTED_FILTER)
        try:
            in_flight = Requests(server)
            for _ in range(3):
                in_flight.start(ANY, slow(1500))
            wait_for(lambda: len(server.busy_workers()) == 3)
            server.process.send_signal(signal.SIGTERM)
            self.assertEqual(in_flight.results(), [(200, QUICK_TEXT)] * 3)
            self.assertEqual(server.process.wait(timeout=30), 0)
            with self.assertRaises(OSError):
                socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
        finally:
            server.stop()

    @unittest.skipIf(os.environ.get("SWTEST_SANITIZED"), "--max-memory is not applied under the sanitizers")
    def test_a_conversion_past_max_memory_gets_503(self):
        # The scripted filter reads its whole script into memory: 256 MiB of
        # lines is more than 128 MiB of address space holds.
        with Server("--workers", "1", "--max-memory", "128M", "--max-size", "512M",
                    "--library", SCRIPTED_FILTER) as server:
            status, _, body = server.put(ANY, b"user 1 2\n" * ((256 << 20) // 9), timeout=120)
            self.assertEqual(status, 503)
            self.assertIn(b"--max-memory", body)
            self.assertEqual(server.put(ANY, QUICK)[::2], (200, QUICK_TEXT))


class HugeUploads(unittest.TestCase):
    GIB2 = 2 << 30

    def upload(self, server, chunked):
        """Streams up to 2 GiB of zeros from a generator until the server answers; the answer."""
        connection = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        head = "PUT /tika HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        head += "Transfer-Encoding: chunked\r\n\r\n" if chunked else "Content-Length: %d\r\n\r\n" % self.GIB2
        connection.sendall(head.encode())
        block = bytes(64 * 1024)
        if chunked:
            block = b"%x\r\n" % len(block) + block + b"\r\n"
        answer = b""
        try:
            connection.setblocking(False)
            sent = offset = 0
            while sent < self.GIB2 and b"\r\n\r\n" not in answer:
                try:
                    answer += connection.recv(65536)
                except BlockingIOError:
                    pass
                try:
                    count = connection.send(block[offset:])
                    sent += count
                    offset = (offset + count) % len(block)
                except BlockingIOError:
                    time.sleep(0.001)
        except (ConnectionResetError, BrokenPipeError):
            pass
        connection.setblocking(True)
        try:
            while b"\r\n\r\n" not in answer:
                more = connection.recv(65536)
                if not more:
                    break
                answer += more
        except OSError:
            pass
        connection.close()
        return answer, sent

    def test_a_2_gib_upload_gets_413_without_the_server_growing(self):
        with Server("--workers", "1", "--max-size", "16M") as server:
            before = server.peak_kilobytes()
            for chunked in (False, True):
                with self.subTest(chunked=chunked):
                    answer, sent = self.upload(server, chunked)
                    self.assertTrue(answer.startswith(b"HTTP/1.1 413 "), answer[:200])
                    self.assertLess(sent, 1 << 30)
            # The server's largest resident size grew by far less than an upload.
            self.assertLess(server.peak_kilobytes() - before, 64 * 1024)
            self.assertEqual(server.get("/healthz")[0], 200)


if __name__ == "__main__":
    unittest.main()
