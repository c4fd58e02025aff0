"""The page in a real browser: a headless Chromium plays it from a loopback server.

It waits for the game's first frames, answers the data-protection dialog and taps START with
touch events, drags the plane for some seconds, checks that the level started, that sound
runs after the first touch and that the canvas shows a picture. Once the game has saved, the
profile must come back the same after a reload, after the browser is closed and started
again on the same profile folder, and after a reload with the network switched off (the
service worker's copy of the page then starts the game). A browser without WebGL gets the
page's message saying so.

    browser_test.py --page DIR --store-tool CMD --work DIR [--chromium PATH] [--home-shot PNG]
                    [--window WIDTHxHEIGHT]

--store-tool runs skyblast-store (the web build's, under node), which reads the save;
--home-shot keeps a screenshot of the home screen (the README's picture).
"""

import argparse
import base64
import io
import json
import os
import shlex
import shutil
import subprocess
import sys
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "web"))

import cdp  # noqa: E402
import serve  # noqa: E402

# Generous waits: a loaded two-core machine compiles 4 MB of WebAssembly and draws with
# a software renderer.
LOAD_SECONDS = 240
SAVE_SECONDS = 300
TAP_SECONDS = 90

# Points of the 720 x 1280 design screen (from the top left) the test taps.
AGREE = (360, 760)   # the data-protection dialog's AGREE
START = (360, 860)   # the home screen's START


class Game:
    """The game in one page: its frames, its data folder, and taps on its canvas."""

    def __init__(self, page):
        self.page = page

    def wait_started(self):
        """Waits for the game's frames to be shown (the page loaded, main ran)."""
        cdp.wait_until("the game's first frames",
                       lambda: self.page.evaluate("typeof Module === 'object' && Module.framesShown ? "
                                                  "Module.framesShown() : 0") > 10, LOAD_SECONDS, 0.5)
        self.check_no_errors()

    def reload(self):
        """Reloads the page, and waits until the old document is gone."""
        self.page.evaluate("window.skyblastOldPage = true")
        self.page.send("Page.reload")

        def new_document():
            try:
                return self.page.evaluate("!window.skyblastOldPage")
            except AssertionError:  # asked while the page navigates
                return False

        cdp.wait_until("the reloaded page", new_document, LOAD_SECONDS, 0.25)
        self.page.errors.clear()

    def check_no_errors(self):
        if self.page.errors:
            raise AssertionError("the page threw: %s" % self.page.errors)
        stopped = self.page.evaluate("typeof ABORT !== 'undefined' && ABORT ? 'aborted' : ''")
        if stopped:
            raise AssertionError("the game stopped; console: %s" % self.page.lines()[-20:])

    def data_file(self, name):
        """The bytes of a file in the game's data folder, or None."""
        text = self.page.evaluate(
            "(function () { var b = window.Module && Module.dataFile ? Module.dataFile(%s) : null;"
            " if (!b) { return null; } var s = '';"
            " for (var i = 0; i < b.length; i++) { s += String.fromCharCode(b[i]); } return btoa(s); })()"
            % json.dumps(name))
        return None if text is None else base64.b64decode(text)

    def canvas_box(self):
        return self.page.evaluate("(function () { var r = document.getElementById('canvas')"
                                  ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")

    def point(self, design):
        left, top, width, height = self.canvas_box()
        return left + design[0] * width / 720.0, top + design[1] * height / 1280.0

    def tap(self, design):
        x, y = self.point(design)
        self.page.touch("touchStart", x, y)
        time.sleep(0.15)
        self.page.touch("touchEnd", x, y)

    def tap_until(self, design, what, done):
        """Taps `design` every few seconds until done() holds (the screen may still be on
        its way in when the first tap comes)."""
        deadline = time.monotonic() + TAP_SECONDS
        while True:
            self.tap(design)
            try:
                return cdp.wait_until(what, done, 4, 0.25)
            except cdp.Timeout:
                self.check_no_errors()
                if time.monotonic() > deadline:
                    raise cdp.Timeout("tapping %s never led to %s" % (design, what))

    def drag(self, seconds):
        """Drags the plane from side to side near the bottom for `seconds`."""
        x, y = self.point((360, 1060))
        _, _, width, _ = self.canvas_box()
        self.page.touch("touchStart", x, y)
        begun = time.monotonic()
        step = 0
        while time.monotonic() - begun < seconds:
            step += 1
            phase = (step % 40) / 40.0
            offset = (phase * 4 - 1) if phase < 0.5 else (3 - phase * 4)
            self.page.touch("touchMove", x + offset * width * 0.3, y)
            time.sleep(1 / 30.0)
        self.page.touch("touchEnd", x, y)

    def canvas_picture(self):
        left, top, width, height = self.canvas_box()
        png = self.page.screenshot({"x": left, "y": top, "width": width, "height": height})
        return png, Image.open(io.BytesIO(png)).convert("RGB")

    def save_written_out(self):
        """True once no write of the data folder to IndexedDB is under way."""
        return self.page.evaluate("Module.dataWrites > 0 && !Module.dataWriting()")


def check_picture(image, what):
    """A screenshot that shows something: many colours, none covering nearly all of it."""
    colours = image.getcolors(maxcolors=1 << 20) or []
    total = image.width * image.height
    top = max((count for count, _ in colours), default=total)
    if len(colours) < 16 or top > 0.97 * total:
        raise AssertionError("%s is blank: %d colours, the commonest covers %.0f%%"
                             % (what, len(colours), 100.0 * top / total))


def profile_of(save, store_tool, work):
    """The save's player record (gold, best score, levels won, ...) as skyblast-store reads it."""
    path = os.path.join(work, "GameData.bytes")
    with open(path, "wb") as f:
        f.write(save)
    out = subprocess.run(shlex.split(store_tool) + ["show", path], check=True, capture_output=True, text=True,
                         timeout=120).stdout
    tables = {t["name"]: t for t in json.loads(out)["tables"]}
    # A fresh profile has no player record yet.
    return {a["key"]: a["value"] for a in tables.get("playerInfo", {}).get("attributes", [])}


def wait_profile(game, expected, store_tool, work, where):
    """Waits for the game, started again, to hold `expected` as its profile."""
    game.wait_started()
    seen = {}

    def same():
        save = game.data_file("GameData.bytes")
        if save is None:
            return False
        seen["profile"] = profile_of(save, store_tool, work)
        return seen["profile"] == expected

    try:
        cdp.wait_until("the profile " + where, same, 60, 1)
    except cdp.Timeout:
        raise AssertionError("the profile %s is %s, not %s" % (where, seen.get("profile"), expected))
    if game.data_file("consent.txt") is None:
        raise AssertionError("the consent answer is gone " + where)


def first_visit(page, args, work):
    """Plays the page from a fresh profile until the game has saved; the profile saved."""
    game = Game(page)
    page.send("Page.navigate", {"url": args.url})
    game.wait_started()
    _, picture = game.canvas_picture()
    check_picture(picture, "the data-protection dialog")
    game.tap_until(AGREE, "the consent answer in the data folder", lambda: game.data_file("consent.txt"))
    if args.home_shot:
        time.sleep(3)  # the home screen's entrance
        png, _ = game.canvas_picture()
        with open(args.home_shot, "wb") as f:
            f.write(png)

    def level_started():
        record = game.data_file("analytics_game.jsonl") or b""
        return b'{"call":"StartLevel","level":"1"}' in record

    game.tap_until(START, "level 1's start in the analytics record", level_started)
    sound = "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'"
    try:
        cdp.wait_until("sound running after the first touches", lambda: page.evaluate(sound) == "running", 30, 0.25)
    except cdp.Timeout:
        raise AssertionError("sound is not running after the first touches: its context is %s"
                             % page.evaluate(sound))
    before = game.data_file("GameData.bytes")
    game.drag(6)
    _, picture = game.canvas_picture()
    check_picture(picture, "the level in play")
    game.check_no_errors()
    # The level's end or the plane's loss saves the profile.
    save = cdp.wait_until("the game's save after the level", lambda: (lambda s: s if s and s != before else None)(
        game.data_file("GameData.bytes")), SAVE_SECONDS, 1)
    cdp.wait_until("the save written out to IndexedDB", game.save_written_out, 60, 0.25)
    save = game.data_file("GameData.bytes")
    profile = profile_of(save, args.store_tool, work)
    fresh = profile_of(before, args.store_tool, work) if before else {}
    if profile == fresh:
        raise AssertionError("the save after play holds what a fresh profile holds: %s" % profile)
    return profile


def run(args):
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    profile_dir = os.path.join(work, "profile")
    with serve.PageServer(args.page) as server:
        args.url = server.url
        browser = cdp.Browser(args.chromium, profile_dir, *args.size)
        try:
            page = browser.page()
            expected = first_visit(page, args, work)
            print("browser test: saved profile %s" % expected, flush=True)

            Game(page).reload()
            wait_profile(Game(page), expected, args.store_tool, work, "after a reload")
            print("browser test: kept after a reload", flush=True)
            # The service worker keeps the page's files once it runs the page.
            cdp.wait_until("the service worker in charge of the page",
                           lambda: page.evaluate("!!(navigator.serviceWorker && navigator.serviceWorker.controller)"),
                           LOAD_SECONDS, 0.5)
            page.close()
        finally:
            browser.close()

        browser = cdp.Browser(args.chromium, profile_dir, *args.size)
        try:
            page = browser.page()
            page.send("Page.navigate", {"url": args.url})
            wait_profile(Game(page), expected, args.store_tool, work, "after the browser was closed")
            print("browser test: kept after a browser restart", flush=True)

            page.send("Network.enable")
            page.send("Network.emulateNetworkConditions",
                      {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
            served = server.requests()
            Game(page).reload()
            wait_profile(Game(page), expected, args.store_tool, work, "offline")
            if server.requests() != served:
                raise AssertionError("the offline start reached the server: %s" % server.requests()[len(served):])
            print("browser test: started offline from the kept page", flush=True)
            page.close()
        finally:
            browser.close()

        # Without WebGL the page says so, instead of a black canvas.
        browser = cdp.Browser(args.chromium, os.path.join(work, "no-webgl"), *args.size, extra=["--disable-3d-apis"])
        try:
            page = browser.page()
            page.send("Page.navigate", {"url": args.url})
            said = cdp.wait_until("the page's message on a browser without WebGL", lambda: page.evaluate(
                "document.getElementById('cover') && document.getElementById('cover').className === 'failed' ? "
                "document.getElementById('status').textContent : ''"), LOAD_SECONDS, 0.25)
            if "WebGL" not in said:
                raise AssertionError("the page without WebGL says %r" % said)
            print("browser test: without WebGL: %s" % said, flush=True)
            page.close()
        finally:
            browser.close()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--page", required=True, help="the page's folder (build/web/page)")
    parser.add_argument("--store-tool", required=True, help="the command that runs skyblast-store")
    parser.add_argument("--work", required=True, help="a folder for the browser's profile and files")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--home-shot", help="where to keep a screenshot of the home screen")
    parser.add_argument("--window", default="450x800", help="the browser's window, WIDTHxHEIGHT")
    args = parser.parse_args()
    args.size = tuple(int(n) for n in args.window.split("x"))
    if not os.path.isfile(os.path.join(args.page, "index.html")):
        print("browser test: no page in %s (the web build makes it)" % args.page, file=sys.stderr)
        return 1
    if not (os.path.isfile(args.chromium) and os.access(args.chromium, os.X_OK)):
        print("browser test: no chromium at %r (scripts/setup installs it)" % args.chromium, file=sys.stderr)
        return 1
    try:
        return run(args)
    except AssertionError as e:
        print("browser test: FAILED: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
