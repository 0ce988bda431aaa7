"""A bounded load on a server: CLIENTS clients at once, each PUTting its
share of a list of documents to /tika over a connection it keeps, and
checking every answer. Used by the load test and by bench/server_compare.py."""
import concurrent.futures
import http.client
import multiprocessing
import time
import urllib.parse


def _client(url, items, timeout):
    """Sends each (path, body, expected) in turn; the failures, as text."""
    parts = urllib.parse.urlsplit(url)
    connection = None
    failures = []
    for path, body, expected in items:
        for attempt in (1, 2):
            reused = connection is not None
            try:
                if connection is None:
                    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=timeout)
                connection.request("PUT", path, body=body)
                response = connection.getresponse()
                got = response.read()
                if response.getheader("Connection", "").lower() == "close":
                    connection.close()
                    connection = None
                if response.status != 200 or got != expected:
                    failures.append("%s: status %d, %d bytes" % (path, response.status, len(got)))
                break
            except (http.client.RemoteDisconnected, ConnectionResetError, BrokenPipeError) as error:
                # The server ended a kept connection between two requests: once
                # more on a new one, as HTTP clients do; a new one must not fail.
                connection.close()
                connection = None
                if not reused or attempt == 2:
                    failures.append("%s: %r" % (path, error))
                    break
            except Exception as error:
                if connection is not None:
                    connection.close()
                connection = None
                failures.append("%s: %r" % (path, error))
                break
    if connection is not None:
        connection.close()
    return failures


def _process(url, shares, timeout):
    with concurrent.futures.ThreadPoolExecutor(len(shares)) as pool:
        return [failure for failures in pool.map(lambda share: _client(url, share, timeout), shares)
                for failure in failures]


def run_load(url, work, clients, processes=1, timeout=60):
    """Spreads `work` ((path, body, expected) items) over `clients` clients
    in `processes` processes; (seconds, failures)."""
    shares = [work[i::clients] for i in range(clients)]
    groups = [shares[i::processes] for i in range(processes)]
    start = time.monotonic()
    if processes == 1:
        failures = _process(url, groups[0], timeout)
    else:
        with multiprocessing.get_context("fork").Pool(processes) as pool:
            failures = [failure for group in pool.starmap(_process, [(url, group, timeout) for group in groups])
                        for failure in group]
    return time.monotonic() - start, failures
