"""A small client of Chromium's DevTools protocol: starts a headless Chromium on a profile
folder, and drives one page (commands, console lines, input, screenshots)."""

import base64
import json
import os
import subprocess
import threading
import time
import urllib.request

import websocket


class Timeout(AssertionError):
    pass


# The keys Page.key knows: DOM key name -> (DOM code, Windows virtual key code).
KEYS = {
    "ArrowLeft": ("ArrowLeft", 37), "ArrowRight": ("ArrowRight", 39), "ArrowUp": ("ArrowUp", 38),
    "ArrowDown": ("ArrowDown", 40), "Enter": ("Enter", 13), "Escape": ("Escape", 27), "p": ("KeyP", 80),
    "F3": ("F3", 114),
}


def wait_until(what, check, timeout, interval=0.1):
    """Calls check() until it gives a true value, which is returned; raises Timeout naming
    `what` once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


class Browser:
    """A headless Chromium with its own profile folder (kept between starts: the same folder
    gives the same storage), listening for the DevTools protocol on a free loopback port."""

    def __init__(self, chromium, profile, width=450, height=800, extra=()):
        self.profile = profile
        os.makedirs(profile, exist_ok=True)
        port_file = os.path.join(profile, "DevToolsActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.log = open(os.path.join(profile, "chromium.log"), "ab")
        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--enable-unsafe-swiftshader",
             "--user-data-dir=" + profile, "--remote-debugging-port=0", "--remote-allow-origins=*",
             "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
             "--disable-component-update", "--window-size=%d,%d" % (width, height), *extra, "about:blank"],
            stdout=self.log, stderr=self.log)

        def port():
            if self.process.poll() is not None:
                raise AssertionError("chromium ended at start (status %d)" % self.process.returncode)
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                return int(lines[0]) if len(lines) >= 2 and lines[1] else None
            except (OSError, ValueError):
                return None

        self.port = wait_until("chromium's DevTools port", port, 120)

    def page(self):
        """The browser's first page, as a Page."""
        def find():
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port, timeout=30) as r:
                targets = json.load(r)
            return next((t for t in targets if t.get("type") == "page"), None)

        target = wait_until("a page in chromium", find, 60)
        return Page(target["webSocketDebuggerUrl"], target["id"])

    def new_page(self, url):
        """A new tab showing `url`, as a Page."""
        request = urllib.request.Request("http://127.0.0.1:%d/json/new?%s" % (self.port, url), method="PUT")
        with urllib.request.urlopen(request, timeout=30) as r:
            target = json.load(r)
        return Page(target["webSocketDebuggerUrl"], target["id"])

    def close_page(self, page):
        """Closes the page's tab."""
        page.close()
        with urllib.request.urlopen("http://127.0.0.1:%d/json/close/%s" % (self.port, page.target), timeout=30):
            pass

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class Page:
    """One page over the protocol: commands wait for their answer; console lines and
    uncaught errors are kept as they come."""

    def __init__(self, url, target=None):
        self.target = target
        self.socket = websocket.create_connection(url, timeout=300, suppress_origin=True)
        self.next_id = 0
        self.answers = {}
        self.console = []
        self.errors = []
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.send("Runtime.enable")
        self.send("Page.enable")

    def _read(self):
        while True:
            try:
                message = json.loads(self.socket.recv())
            except Exception:  # the connection closed
                with self.lock:
                    self.answers[None] = True
                    self.lock.notify_all()
                return
            with self.lock:
                if "id" in message:
                    self.answers[message["id"]] = message
                elif message.get("method") == "Runtime.consoleAPICalled":
                    args = message["params"].get("args", [])
                    self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
                elif message.get("method") == "Runtime.exceptionThrown":
                    details = message["params"]["exceptionDetails"]
                    self.errors.append(details.get("exception", {}).get("description", details.get("text")))
                self.lock.notify_all()

    def send(self, method, params=None, timeout=120):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params or {}}))
        with self.lock:
            if not self.lock.wait_for(lambda: ident in self.answers or None in self.answers, timeout):
                raise Timeout("no answer to %s in %.0f s" % (method, timeout))
            if None in self.answers:
                raise AssertionError("the page's connection closed during " + method)
            answer = self.answers.pop(ident)
        if "error" in answer:
            raise AssertionError("%s failed: %s" % (method, answer["error"]))
        return answer.get("result", {})

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (promises are awaited)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise AssertionError("%s threw: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def lines(self):
        with self.lock:
            return list(self.console)

    def wait_for_line(self, text, timeout, start=0):
        """The index of the first console line from `start` on that holds `text`."""
        def find():
            lines = self.lines()
            return next((i + 1 for i in range(start, len(lines)) if text in lines[i]), None)

        return wait_until("the console line %r" % text, find, timeout) - 1

    def touch(self, kind, x, y):
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        self.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def mouse(self, kind, x, y, held=False):
        """A mouse event at (x, y) in page pixels: mousePressed, mouseMoved or mouseReleased
        of the left button; `held` says the button is down during a move."""
        params = {"type": kind, "x": x, "y": y, "button": "left" if kind != "mouseMoved" or held else "none",
                  "buttons": 1 if (held or kind == "mousePressed") else 0, "clickCount": 1}
        self.send("Input.dispatchMouseEvent", params)

    def key(self, name, down):
        """A key going down or up, by its DOM name (KEYS)."""
        code, key_code = KEYS[name]
        self.send("Input.dispatchKeyEvent", {"type": "keyDown" if down else "keyUp", "key": name, "code": code,
                                             "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code})

    def press(self, name, seconds=0.1):
        """A key held for `seconds`, then let go."""
        self.key(name, True)
        time.sleep(seconds)
        self.key(name, False)

    def screenshot(self, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(clip, scale=1)
        return base64.b64decode(self.send("Page.captureScreenshot", params)["data"])

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
