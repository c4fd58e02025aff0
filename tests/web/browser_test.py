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
        return self.act_until(lambda: self.tap(design), "tapping %s" % (design,), what, done)

    def act_until(self, act, acting, what, done, wait=4):
        """Does act() every `wait` seconds until done() holds; `acting` names it."""
        deadline = time.monotonic() + TAP_SECONDS
        while True:
            act()
            try:
                return cdp.wait_until(what, done, wait, 0.25)
            except cdp.Timeout:
                self.check_no_errors()
                if time.monotonic() > deadline:
                    raise cdp.Timeout("%s never led to %s" % (acting, what))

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

    def shown(self, name):
        """True while an active object of that name (a screen, say UIMain) is in the scene."""
        return len(self.page.evaluate("Module.sceneObjects(%s)" % json.dumps(name))) > 0

    def plane_x(self):
        """The player's plane's x in the world (0 in the middle of the screen, a design point a
        unit), or None when there is none in play."""
        bodies = self.page.evaluate("Module.sceneObjects('Body')")
        planes = [b["x"] for b in bodies if b["path"].startswith("GameRoot/") and b["path"].count("/") == 2]
        return planes[0] if planes else None

    def click(self, design):
        x, y = self.point(design)
        self.page.mouse("mousePressed", x, y)
        time.sleep(0.1)
        self.page.mouse("mouseReleased", x, y)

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


def second_tab(browser, first, expected, args, work):
    """A second tab of the page while the first plays: it must say the game is open in
    another tab and run nothing (two tabs would write their saves over each other's), then
    start by itself on the same profile once the first is closed. The second tab's Page."""
    second = browser.new_page(args.url)
    running = "typeof Module === 'object' && !!Module && typeof Module.framesShown === 'function'"
    said = cdp.wait_until("the second tab's message, or its game", lambda: second.evaluate(
        "document.getElementById('cover') && document.getElementById('cover').className === 'waiting' ? "
        "document.getElementById('status').textContent : (%s) ? 'its game started' : ''" % running),
        LOAD_SECONDS, 0.25)
    time.sleep(1)
    running = second.evaluate(running)
    if "another tab" not in said or running:
        raise AssertionError("the second tab says %r, and its game %s" % (said, "runs" if running else "waits"))
    browser.close_page(first)
    wait_profile(Game(second), expected, args.store_tool, work, "in the second tab once the first was closed")
    print("browser test: a second tab waited (%s), then played" % said, flush=True)
    return second


def watch_loading(page, server, args):
    """Loads the page from a slowed server and reads the loading bar as it goes: it must show
    the bytes of the code and the data, grow through several steps to their total, and be
    gone once the game has started. (The server, not the browser, is slowed: this Chromium's
    emulated network conditions leave loopback transfers at full speed.)"""
    files = {name: os.path.getsize(os.path.join(args.page, name)) for name in ("skyblast.wasm", "skyblast.data")}
    total = sum(files.values())
    # About three seconds for the whole page, whatever its size.
    server.set_rate(total / 3.0)
    page.send("Page.navigate", {"url": args.url})
    state = ("(function () { var c = document.getElementById('cover'); if (!c) { return null; }"
             " return [getComputedStyle(c).display, parseFloat(document.getElementById('fill').style.width) || 0,"
             " document.getElementById('status').textContent,"
             " typeof Module === 'object' && Module && Module.framesShown ? Module.framesShown() : 0]; })()")
    seen = []

    def started():
        try:
            now = page.evaluate(state)
        except AssertionError:  # asked while the page navigates
            return False
        if now:
            seen.append(now)
        return now and now[3] > 0

    try:
        cdp.wait_until("the game's start on a slow network", started, LOAD_SECONDS, 0.1)
    finally:
        server.set_rate(None)
    showing = [fill for display, fill, _, frames in seen if display != "none"]
    steps = sorted(set(f for f in showing if 0 < f < 100))
    if len(steps) < 3 or showing != sorted(showing):
        raise AssertionError("the loading bar did not grow in steps: %s" % showing)
    said = [text for display, _, text, _ in seen if display != "none" and " of " in text]
    wanted = "of %.1f MB" % (total / 1048576.0)
    if not said or not all(text.endswith(wanted) for text in said):
        raise AssertionError("the loading bar says %s, not the %s of %s" % (said[-3:], wanted, files))
    if any(display != "none" for display, _, _, frames in seen if frames > 0):
        raise AssertionError("the loading bar still covers the game after its first frames")
    print("browser test: the loading bar went through %d steps to %s" % (len(steps), wanted[3:]), flush=True)


def mouse_and_keys(page, game, args):
    """From a fresh profile in a landscape window (the canvas letterboxed in its middle): a
    mouse click answers the dialog, keys start a level and steer the plane, a mouse drag
    steers it to where the pointer is, and P pauses."""
    game.wait_started()
    game.act_until(lambda: game.click(AGREE), "clicking AGREE", "the home screen after the dialog",
                   lambda: game.data_file("consent.txt") and game.shown("UIMain"))
    # The first Enter shows the focus frame on the largest button (START), the next presses it.
    game.act_until(lambda: page.press("Enter"), "pressing Enter", "the level's screen",
                   lambda: game.shown("UIIngame") and game.plane_x() is not None, wait=1)
    # Quick, before the first blocks come down: the keys steer at a set speed.
    steered = {}
    for key, sign in (("ArrowRight", 1), ("ArrowLeft", -1)):
        before = game.plane_x()
        page.press(key, 0.3)
        time.sleep(0.1)
        steered[key] = game.plane_x() - before
        if sign * steered[key] < 60:
            raise AssertionError("holding %s moved the plane by %.0f" % (key, steered[key]))
    # The plane follows the pointer's x: a design point a unit, 0 in the middle.
    pressed = game.point((200, 1060))
    page.mouse("mousePressed", *pressed)
    followed = []
    for design_x in (200, 300, 420, 520):
        x, y = game.point((design_x, 1060))
        page.mouse("mouseMoved", x, y, held=True)
        time.sleep(0.25)
        followed.append((design_x - 360, game.plane_x()))
    page.mouse("mouseReleased", *game.point((520, 1060)))
    if any(got is None or abs(got - wanted) > 20 for wanted, got in followed):
        raise AssertionError("the plane did not follow the mouse (wanted, where it was): %s" % followed)
    game.act_until(lambda: page.press("p"), "pressing P", "the pause panel", lambda: game.shown("UIPause"), wait=1)
    game.check_no_errors()
    print("browser test: mouse and keys: keys steered %s, the plane followed the mouse %s, P paused"
          % (steered, followed), flush=True)


def check_layout(page, game, width, height, windows, shot):
    """Sets the viewport to width x height and checks the canvas letterboxed in it (the
    largest 9:16 box, centred, drawn at its own size) and the GUI windows whose names start
    with `windows` laid out inside the design screen with readable text; keeps a screenshot.
    The game follows a resize over a few frames: the checks are made until they hold."""
    page.send("Emulation.setDeviceMetricsOverride",
              {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    seen = {}

    def faults():
        left, top, w, h = box = game.canvas_box()
        buffer = page.evaluate("[document.getElementById('canvas').width, document.getElementById('canvas').height]")
        gui = page.evaluate("Module.guiWindows()")
        seen.update(box=box, buffer=buffer, gui=gui)
        found = []
        if not (abs(w * 16 - h * 9) <= 16 and w <= width + 0.5 and h <= height + 0.5 and
                (abs(w - width) <= 0.5 or abs(h - height) <= 0.5) and
                abs(left - (width - w) / 2) <= 1 and abs(top - (height - h) / 2) <= 1):
            found.append("the canvas is at %s, not the centred 9:16 box" % box)
        if abs(buffer[0] - w) > 1 or abs(buffer[1] - h) > 1:
            found.append("the canvas draws %s pixels in a %s box" % (buffer, box[2:]))
        if abs(gui["pixelsPerPoint"] - buffer[0] / 720.0) > 0.02:
            found.append("the GUI is laid out for %.3f pixels a point" % gui["pixelsPerPoint"])
        screen_w, screen_h = gui["screen"]
        for prefix in windows:
            laid = [w for w in gui["windows"] if w["name"].startswith(prefix)]
            if not laid:
                found.append("no GUI window %s" % prefix)
            for window in laid:
                if not (window["x"] >= 0 and window["y"] >= 0 and window["width"] > 0 and window["height"] > 0 and
                        window["x"] + window["width"] <= screen_w and window["y"] + window["height"] <= screen_h):
                    found.append("%s is laid out outside the %dx%d screen: %s" % (prefix, screen_w, screen_h, window))
                if window["textPoints"] * gui["pixelsPerPoint"] < 12:
                    found.append("%s has text %.1f pixels high" % (prefix, window["textPoints"] * gui["pixelsPerPoint"]))
        seen["faults"] = found
        return not found

    try:
        cdp.wait_until("the game laid out at %dx%d" % (width, height), faults, 30, 0.25)
    except cdp.Timeout:
        raise AssertionError("at %dx%d: %s" % (width, height, "; ".join(seen["faults"])))
    with open(shot, "wb") as f:
        f.write(page.screenshot())
    print("browser test: at %dx%d the canvas is %s; GUI %s" % (width, height, seen["box"], seen["gui"]["windows"]),
          flush=True)


def layout(page, game, args, work):
    """The developer overlay (F3) and the log window in a landscape and a small portrait
    viewport."""
    page.press("F3")
    check_layout(page, game, 1280, 720, ["##developer overlay"], os.path.join(work, "overlay-1280x720.png"))
    check_layout(page, game, 270, 600, ["##developer overlay"], os.path.join(work, "overlay-270x600.png"))
    # The log window is a developer's option in the page's address, as --log-window is.
    page.send("Emulation.setDeviceMetricsOverride",
              {"width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False})
    page.send("Page.navigate", {"url": args.url + "?log-window&overlay"})
    game.wait_started()
    # Opened large, then made small: its text must not shrink with the canvas.
    check_layout(page, game, 1280, 720, ["##developer overlay", "##column"], os.path.join(work, "log-1280x720.png"))
    check_layout(page, game, 270, 600, ["##developer overlay", "##column"], os.path.join(work, "log-270x600.png"))


# Run in the page before its own scripts: SDL is told to use a video driver there is none
# of, so the game's window cannot open although the page's WebGL check passes.
NO_VIDEO = """
(function () {
  var module;
  Object.defineProperty(window, 'Module', { configurable: true, get: function () { return module; },
    set: function (value) {
      module = value;
      if (value) {
        value.preRun = [function () { ENV['SDL_VIDEODRIVER'] = 'none-such'; }];
      }
    } });
})();
"""


def window_failure(page, args):
    """A window that cannot open: the page says why, and stays a page that answers (no
    headless run stuck in its loop)."""
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": NO_VIDEO})
    page.send("Page.navigate", {"url": args.url})
    said = cdp.wait_until("the page's message when the game's window cannot open", lambda: page.evaluate(
        "document.getElementById('cover') && document.getElementById('cover').className === 'failed' ? "
        "document.getElementById('status').textContent : ''"), LOAD_SECONDS, 0.25)
    if "could not start" not in said or "none-such" not in said:
        raise AssertionError("the page without a window says %r" % said)
    begun = time.monotonic()
    frames = page.evaluate("Module.framesShown()")
    if frames != 0 or time.monotonic() - begun > 5:
        raise AssertionError("the page without a window ran %s frames, and answered in %.1f s"
                             % (frames, time.monotonic() - begun))
    print("browser test: without a window: %s" % said, flush=True)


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
            page = second_tab(browser, page, expected, args, work)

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

        # Mouse and keys, the loading bar, and the GUI's layout in resized windows.
        browser = cdp.Browser(args.chromium, os.path.join(work, "mouse-keys"), 1280, 720)
        try:
            page = browser.page()
            page.send("Emulation.setDeviceMetricsOverride",
                      {"width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False})
            watch_loading(page, server, args)
            game = Game(page)
            mouse_and_keys(page, game, args)
            layout(page, game, args, work)
            page.close()
        finally:
            browser.close()

        browser = cdp.Browser(args.chromium, os.path.join(work, "no-window"), *args.size)
        try:
            window_failure(browser.page(), args)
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
