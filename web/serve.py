"""A static file server for the page on the loopback interface, with the types a browser
needs to run it (WebAssembly is compiled as it streams in only when served as
application/wasm; the manifest and the service worker need their own types too).

    serve.py FOLDER [--port N] [--rate BYTES_PER_SECOND]
             (port 0: any free port; the address is printed. --rate sends no faster, as a
              slow network would, to watch the page load.)
"""

import argparse
import functools
import http.server
import sys
import threading
import time

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
}


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES)

    def end_headers(self):
        # A new build must reach the browser: the service worker keeps the files offline,
        # the server never lets the browser's own cache answer for it.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def copyfile(self, source, outputfile):
        rate = self.server.rate
        if not rate:
            return super().copyfile(source, outputfile)
        # In pieces of a twentieth of a second each.
        piece = max(1024, int(rate / 20))
        while True:
            data = source.read(piece)
            if not data:
                return
            outputfile.write(data)
            outputfile.flush()
            time.sleep(len(data) / rate)

    def log_message(self, format, *args):
        pass

    def log_request(self, code="-", size="-"):
        self.server.served.append(self.path)


class PageServer:
    """Serves FOLDER on 127.0.0.1 from a thread; `url` is the page's address. `rate` (bytes a
    second, None for as fast as it goes) can be changed while it serves."""

    def __init__(self, folder, port=0, rate=None):
        handler = functools.partial(PageHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.httpd.daemon_threads = True
        self.httpd.served = []
        self.httpd.rate = rate
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def set_rate(self, rate):
        self.httpd.rate = rate

    def requests(self):
        """The paths asked for so far, in order."""
        return list(self.httpd.served)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


def main():
    parser = argparse.ArgumentParser(description="Serves the page on 127.0.0.1.")
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--rate", type=float, help="bytes a second at most")
    args = parser.parse_args()
    with PageServer(args.folder, args.port, args.rate) as server:
        print("Skyblast is served at %s (Ctrl-C stops)" % server.url, flush=True)
        try:
            server.thread.join()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
