"""A static file server for the page on the loopback interface, with the types a browser
needs to run it (WebAssembly is compiled as it streams in only when served as
application/wasm; the manifest and the service worker need their own types too).

    serve.py FOLDER [--port N]     (0: any free port; the address is printed)
"""

import argparse
import functools
import http.server
import sys
import threading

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

    def log_message(self, format, *args):
        pass

    def log_request(self, code="-", size="-"):
        self.server.served.append(self.path)


class PageServer:
    """Serves FOLDER on 127.0.0.1 from a thread; `url` is the page's address."""

    def __init__(self, folder, port=0):
        handler = functools.partial(PageHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.httpd.daemon_threads = True
        self.httpd.served = []
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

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
    args = parser.parse_args()
    with PageServer(args.folder, args.port) as server:
        print("Skyblast is served at %s (Ctrl-C stops)" % server.url, flush=True)
        try:
            server.thread.join()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
