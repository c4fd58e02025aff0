"""HTTP in a browser: a headless Chromium loads the fetch page (fetch_page.cpp) from a loopback
server, and the page fetches asset bundles from the same server through the loader.

- Real bundles of the build come back whole: every entry reads with its checksum, and the
  entries and main asset are those of the file served.
- A missing file (404) and a port where nothing listens fail with a clear error in the log,
  and nothing of them stays in the loader.
- A fetch let go mid-body is stopped: the browser drops the connection, and the page goes on
  to fetch whole bundles after it.

    fetch_test.py --page DIR --bundles DIR --work DIR [--chromium PATH]
"""

import argparse
import functools
import os
import shutil
import socket
import struct
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "web"))

import cdp  # noqa: E402
import serve  # noqa: E402

LOAD_SECONDS = 240
FETCH_SECONDS = 120


def bundle_header(path):
    """The main asset and entry names of a bundle file (see engine/include/engine/bundle.h)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"CVBUNDLE", path
    _version, _flags, count = struct.unpack_from("<III", data, 8)
    at = 20
    (length,) = struct.unpack_from("<H", data, at)
    main = data[at + 2:at + 2 + length].decode()
    at += 2 + length
    names = []
    for _ in range(count):
        (length,) = struct.unpack_from("<H", data, at)
        names.append(data[at + 2:at + 2 + length].decode())
        at += 2 + length + 1 + 8 + 8 + 4
    return main, names, len(data)


class StallingHandler(serve.PageHandler):
    """The page's files, and /stall: a head that promises a large body, a first piece of it,
    then nothing until the client goes away (which the server notes)."""

    def do_GET(self):
        if self.path != "/stall":
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(1 << 20))
        self.end_headers()
        self.wfile.write(b"x" * 1024)
        self.wfile.flush()
        self.server.stalled.set()
        deadline = time.monotonic() + FETCH_SECONDS
        self.connection.settimeout(0.2)
        while time.monotonic() < deadline:
            try:
                if self.connection.recv(1) == b"":
                    break
            except socket.timeout:
                continue
            except OSError:
                break
        else:
            return
        self.server.dropped.set()


def closed_port():
    """A loopback port where nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(args):
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "site")
    shutil.copytree(args.page, root)
    shutil.copytree(args.bundles, os.path.join(root, "packs"))
    bundles = ["packs/level/level1.bytes", "packs/prefabs.bytes"]

    server = serve.PageServer(root)
    server.httpd.RequestHandlerClass = functools.partial(StallingHandler, directory=root)
    server.httpd.stalled = threading.Event()
    server.httpd.dropped = threading.Event()
    with server:
        base = server.url
        missing = base + "packs/level/no-such-level.bytes"
        refused = "http://127.0.0.1:%d/packs/level/level1.bytes" % closed_port()
        urls = ["release:" + base + "stall"] + [base + b for b in bundles] + [missing, refused]
        query = "&".join("arg=" + urllib.parse.quote(u, safe="") for u in urls)

        browser = cdp.Browser(args.chromium, os.path.join(work, "profile"))
        try:
            page = browser.page()
            page.send("Page.navigate", {"url": base + "fetch.html?" + query})
            page.wait_for_line("fetch-released", LOAD_SECONDS + FETCH_SECONDS)
            # While the browser is still up: the released fetch's connection goes at once.
            server.httpd.dropped.wait(10)
            dropped = server.httpd.dropped.is_set()
            page.wait_for_line("fetch-done", FETCH_SECONDS)
            lines = page.lines()
            if page.errors:
                raise AssertionError("the page threw: %s" % page.errors)
        finally:
            browser.close()

    def line_of(prefix, url):
        found = [line for line in lines if line.startswith(prefix + " " + url + " ") or line == prefix + " " + url]
        if len(found) != 1:
            raise AssertionError("expected one line '%s %s', the console had:\n%s" % (prefix, url, "\n".join(lines)))
        return found[0]

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    # Let go mid-body: the browser closed the connection, nothing stayed behind.
    check(server.httpd.stalled.is_set(), "the stalling fetch never reached the server")
    check(dropped, "the connection of the released fetch was not dropped")
    check(line_of("fetch-released", base + "stall").endswith(" cached=0"), "the released fetch stayed in the loader")

    for bundle in bundles:
        main, names, size = bundle_header(os.path.join(root, bundle))
        line = line_of("fetch-ok", base + bundle)
        fields = dict(part.split("=", 1) for part in line.split(" ")[2:])
        check(fields.get("bytes") == str(size), "%s: %s bytes, not %d" % (bundle, fields.get("bytes"), size))
        check(fields.get("main") == main, "%s: main asset %r, not %r" % (bundle, fields.get("main"), main))
        check(fields.get("entries") == ",".join(names), "%s: entries %r" % (bundle, fields.get("entries")))
        check(fields.get("read") == "all", "%s: the entry %s did not read" % (bundle, fields.get("read")))

    for url, reason in [(missing, "The remote server returned an error: (404) File not found."),
                        (refused, "The server gave no response")]:
        check(line_of("fetch-failed", url).endswith(" cached=0"), "the failed fetch of %s stayed in the loader" % url)
        said = [line for line in lines if url in line and reason in line]
        check(said, "no error saying %r for %s" % (reason, url))

    if failures:
        raise AssertionError("\n".join(failures) + "\n-- the console:\n" + "\n".join(lines))
    print("web.fetch: bundles fetched and read, 404 and refused connection reported, mid-body release dropped")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--bundles", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--chromium", default="chromium")
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
