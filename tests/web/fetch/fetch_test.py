"""HTTP in a browser: a headless Chromium loads the fetch page (fetch_page.cpp) from a loopback
server, and the page fetches asset bundles from the same server through the loader.

- Real bundles of the build come back whole: every entry reads with its checksum, and the
  entries and main asset are those of the file served.
- A missing file (404) and a port where nothing listens fail with a clear error in the log,
  and nothing of them stays in the loader.
- A fetch let go mid-body is stopped: the browser drops the connection, and the page goes on
  to fetch whole bundles after it.
- The one-shot request (HttpData) brings a file whole, and gives up on a server that never
  answers once its time is up, saying so.
- A content pack (a zip of real bundles) is downloaded and unpacked into the data folder by
  the download and unzip jobs, and is still there after the page is loaded again (read back
  from IndexedDB). A pack that is missing (404) or damaged installs nothing at all, nor does
  one whose body stops flowing.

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
import zipfile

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
    """The page's files; /stall: a head that promises a large body, a first piece of it,
    then nothing until the client goes away (which the server notes); /hang: no answer at
    all until the client goes away."""

    def wait_for_client_to_leave(self):
        deadline = time.monotonic() + FETCH_SECONDS
        self.connection.settimeout(0.2)
        while time.monotonic() < deadline:
            try:
                if self.connection.recv(1) == b"":
                    return True
            except socket.timeout:
                continue
            except OSError:
                return True
        return False

    def do_GET(self):
        if self.path == "/hang":
            self.wait_for_client_to_leave()
            self.close_connection = True
            return None
        if self.path != "/stall":
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(1 << 20))
        self.end_headers()
        self.wfile.write(b"x" * 1024)
        self.wfile.flush()
        self.server.stalled.set()
        if self.wait_for_client_to_leave():
            self.server.dropped.set()


def make_packs(site, bundles_dir):
    """A good pack of two real level bundles, and a damaged one (its second entry's data
    altered, so its checksum fails): {name: (path in the site, {entry: size})}."""
    packs = {}
    for name, levels, damage in [("good", ["level1", "level2"], False), ("damaged", ["level3", "level4"], True)]:
        path = os.path.join(site, "zips", name + ".zip")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        entries = {}
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for level in levels:
                source = os.path.join(bundles_dir, "level", level + ".bytes")
                z.write(source, "level/%s.bytes" % level)
                entries["level/%s.bytes" % level] = os.path.getsize(source)
        if damage:
            with zipfile.ZipFile(path) as z:
                last = z.infolist()[-1]
            data = bytearray(open(path, "rb").read())
            # The local header (30 bytes, the name, the extra field) comes before the data.
            name_len, extra_len = struct.unpack_from("<HH", data, last.header_offset + 26)
            at = last.header_offset + 30 + name_len + extra_len + last.compress_size // 2
            data[at] ^= 0xFF
            open(path, "wb").write(bytes(data))
        packs[name] = ("zips/%s.zip" % name, entries)
    return packs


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
    packs = make_packs(root, args.bundles)

    server = serve.PageServer(root)
    server.httpd.RequestHandlerClass = functools.partial(StallingHandler, directory=root)
    server.httpd.stalled = threading.Event()
    server.httpd.dropped = threading.Event()
    with server:
        base = server.url
        missing = base + "packs/level/no-such-level.bytes"
        refused = "http://127.0.0.1:%d/packs/level/level1.bytes" % closed_port()
        good_pack = base + packs["good"][0]
        damaged_pack = base + packs["damaged"][0]
        missing_pack = base + "zips/no-such-pack.zip"
        urls = (["release:" + base + "stall"] + [base + b for b in bundles] + [missing, refused] +
                ["data:" + base + bundles[0], "data:" + base + "hang", "pack:" + good_pack])
        # The second visit: what came back from IndexedDB, then the packs that must leave it as it is.
        stalled_pack = base + "stall"
        again = ["list", "pack:" + missing_pack, "pack:" + damaged_pack, "stallpack:" + stalled_pack, "list"]

        def query(steps):
            return "&".join("arg=" + urllib.parse.quote(u, safe="") for u in steps)

        browser = cdp.Browser(args.chromium, os.path.join(work, "profile"))
        try:
            page = browser.page()
            page.send("Page.navigate", {"url": base + "fetch.html?" + query(urls)})
            page.wait_for_line("fetch-released", LOAD_SECONDS + FETCH_SECONDS)
            # While the browser is still up: the released fetch's connection goes at once.
            server.httpd.dropped.wait(10)
            dropped = server.httpd.dropped.is_set()
            page.wait_for_line("fetch-done", FETCH_SECONDS)
            cdp.wait_until("the data folder written out to IndexedDB",
                           lambda: page.evaluate("Module.dataWrites > 0 && !Module.dataWriting()"), 60, 0.25)
            lines = page.lines()
            if page.errors:
                raise AssertionError("the page threw: %s" % page.errors)
            # The page once more: what it finds in the data folder came back from IndexedDB.
            before = len(page.lines())
            page.send("Page.navigate", {"url": base + "fetch.html?" + query(again)})
            at = page.wait_for_line("fetch-done", LOAD_SECONDS + FETCH_SECONDS, before)
            lines += page.lines()[before:at]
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

    # The one-shot request: the file whole; the server that never answers, given up on.
    check(line_of("data-ok", base + bundles[0]).endswith(" bytes=%d" % os.path.getsize(os.path.join(root, bundles[0]))),
          "the one-shot request did not bring the file whole")
    check(line_of("data-failed", base + "hang").endswith(" error=The operation has timed out."),
          "the one-shot request to a silent server did not time out")

    # Packs: the good one whole in the data folder, before and after the page came again;
    # nothing at all of the missing and the damaged one.
    installed = ",".join("%s:%d" % item for item in sorted(packs["good"][1].items()))
    check(line_of("pack-installed", good_pack) == "pack-installed " + good_pack, "the good pack was not installed")
    check(" error=" in line_of("pack-failed", missing_pack) and "(404)" in line_of("pack-failed", missing_pack),
          "the missing pack's error names no 404")
    check(" error=" in line_of("pack-failed", damaged_pack), "the damaged pack did not fail")
    # A body that stops flowing ends the download as interrupted (to be resumed another time).
    check(line_of("pack-failed", stalled_pack).endswith(" error=文件未能完成下载.Stream 被中断."),
          "the stalled download did not end as interrupted")
    listed = [line for line in lines if line.startswith("data-files ")]
    check(listed == ["data-files " + installed] * 2,
          "the data folder (when the page came again, and after the failed packs) held %s, not %s" % (
              listed, installed))

    if failures:
        raise AssertionError("\n".join(failures) + "\n-- the console:\n" + "\n".join(lines))
    print("web.fetch: bundles fetched and read, 404 and refused connection reported, mid-body release dropped, "
          "a pack installed and kept in IndexedDB, a missing and a damaged pack installed nothing")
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
