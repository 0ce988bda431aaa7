"""Starting swserve for a test: on loopback, on a port of its own (port 0,
told back on the line the server prints), with its own TMPDIR, so that
tests run in parallel; and a few helpers to drive it."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

BIN = os.environ.get("SWTEST_BIN", "")
SWSERVE = os.path.join(BIN, "swserve")
SWCONV = os.path.join(BIN, "swconv")
SWCOMPOSE = os.path.join(BIN, "swcompose")
EXAMPLES = os.environ.get("SWTEST_EXAMPLES", "")
SCRIPTED_FILTER = os.environ.get("SWTEST_SCRIPTED_FILTER", "")
SOURCE_DIR = os.environ.get("SWTEST_SOURCE_DIR", "")
# The time pdf prints at, for the server's workers and swconv alike, so that
# their outputs compare byte for byte.
os.environ["SOURCE_DATE_EPOCH"] = "1000000000"


def example(name):
    return os.path.join(EXAMPLES, name)


def example_documents():
    return sorted(os.path.join(EXAMPLES, name) for name in os.listdir(EXAMPLES) if name.endswith(".sw"))


class Server:
    """swserve with the given options, until stop()."""

    def __init__(self, *options, start_timeout=30):
        self.tmpdir = tempfile.mkdtemp(prefix="swserve-test-")
        env = dict(os.environ, TMPDIR=self.tmpdir)
        self.process = subprocess.Popen([SWSERVE, "--listen", "127.0.0.1:0", *options], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, text=True)
        deadline = time.monotonic() + start_timeout
        line = self.process.stdout.readline()
        match = re.search(r"listening on http://127\.0\.0\.1:(\d+)", line)
        if not match:
            self.process.kill()
            raise RuntimeError("swserve did not start: %r %s" % (line, self.process.stderr.read()))
        self.port = int(match.group(1))
        self.url = "http://127.0.0.1:%d" % self.port
        # Ready once every worker is up.
        while time.monotonic() < deadline:
            if self.metric('swserve_workers{state="idle"}') >= 1:
                break
            time.sleep(0.05)

    def get(self, path, timeout=30):
        with urllib.request.urlopen(self.url + path, timeout=timeout) as response:
            return response.status, response.read()

    def put(self, path, body, headers=None, timeout=60):
        """(status, headers, body) of a PUT, whatever the status."""
        request = urllib.request.Request(self.url + path, data=body, method="PUT", headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return response.status, response.headers, response.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def metric(self, name):
        """The value of one line of /metrics; 0 when it is not there."""
        try:
            _, text = self.get("/metrics", timeout=10)
        except OSError:
            return 0
        for line in text.decode().splitlines():
            if line.startswith(name + " "):
                return float(line.split()[-1])
        return 0

    def children(self):
        """The pids of the worker processes."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == self.process.pid:
                pids.append(int(entry))
        return pids

    def busy_workers(self):
        """The workers holding an upload, which the server spools in its TMPDIR."""
        busy = []
        for pid in self.children():
            try:
                fds = os.listdir("/proc/%d/fd" % pid)
                links = [os.readlink("/proc/%d/fd/%s" % (pid, fd)) for fd in fds]
            except OSError:
                continue
            if any(link.startswith(self.tmpdir) for link in links):
                busy.append(pid)
        return busy

    def peak_kilobytes(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def stop(self, timeout=30):
        """SIGTERM, then the exit status (killed after `timeout`)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.process.stdout.close()
        self.stderr = self.process.stderr.read()
        self.process.stderr.close()
        shutil.rmtree(self.tmpdir, ignore_errors=True)
        return status

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def swconv(*arguments, cwd=None):
    return subprocess.run([SWCONV, *arguments], check=True, capture_output=True, cwd=cwd, timeout=120).stdout


def script(*lines):
    """A document for the scripted test filter: one routine call a line."""
    return ("\n".join(lines) + "\n").encode()
