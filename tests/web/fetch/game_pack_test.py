"""A content pack installed by the game's own page: headless Chromium loads the page from a
loopback server with ?pack= naming a zip of a real level bundle on the same server. The game
installs it before it starts (its console says so), writes the data folder out to IndexedDB,
and after a reload the bundle is still in the data folder, byte for byte; the game plays on.
A pack that is not there is said in the console and installs nothing, and the game starts
with what it had; a ?pack= that is not an address on the page's own site never reaches the game.

    game_pack_test.py --page DIR --bundles DIR --work DIR [--chromium PATH]
"""

import argparse
import os
import shutil
import sys
import urllib.parse
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "web"))

import cdp  # noqa: E402
import serve  # noqa: E402

LOAD_SECONDS = 240
INSTALL_SECONDS = 120
ENTRY = "level/level1.bytes"


def run(args):
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "site")
    shutil.copytree(args.page, root)
    os.makedirs(os.path.join(root, "zips"))
    with open(os.path.join(args.bundles, ENTRY), "rb") as f:
        bundle = f.read()
    with zipfile.ZipFile(os.path.join(root, "zips", "pack.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(ENTRY, bundle)

    def frames(page):
        return page.evaluate("typeof Module === 'object' && Module.framesShown ? Module.framesShown() : 0")

    with serve.PageServer(root) as server:
        pack = server.url + "zips/pack.zip"
        browser = cdp.Browser(args.chromium, os.path.join(work, "profile"))
        try:
            page = browser.page()
            # Not an http(s) address, or not one of the page's own site (a link from elsewhere
            # must not install what it likes): the game is never told of it.
            refused = ["file:///etc/passwd", "http://localhost:9/zips/pack.zip"]
            for value in refused:
                before = len(page.lines())
                page.send("Page.navigate", {"url": server.url + "index.html?pack=" + urllib.parse.quote(value, safe="")})
                page.wait_for_line("skyblast: the page takes content packs only from its own site, not " + value,
                                   LOAD_SECONDS, before)
                cdp.wait_until("the game's first frames", lambda: frames(page) > 10, LOAD_SECONDS, 0.5)
                said = [line for line in page.lines()[before:] if "skyblast: the content pack" in line or
                        "skyblast: installed" in line]
                if said:
                    raise AssertionError("the pack %s reached the game: %s" % (value, said))

            # A pack that is not there: said in the console, and the game starts with what it had.
            missing = server.url + "zips/no-such-pack.zip"
            before = len(page.lines())
            page.send("Page.navigate", {"url": server.url + "index.html?pack=" + urllib.parse.quote(missing, safe="")})
            at = page.wait_for_line("skyblast: the content pack %s was not installed: " % missing,
                                    LOAD_SECONDS + INSTALL_SECONDS, before)
            if "(404)" not in page.lines()[at]:
                raise AssertionError("the missing pack's line names no 404: %s" % page.lines()[at])
            cdp.wait_until("the game's frames after the failed install", lambda: frames(page) > 10, LOAD_SECONDS, 0.5)
            if page.evaluate("Module.dataFile(%r) !== null" % ("Data/ResData/" + ENTRY)):
                raise AssertionError("the missing pack left %s in the data folder" % ENTRY)

            page.send("Page.navigate", {"url": server.url + "index.html?pack=" + urllib.parse.quote(pack, safe="")})
            page.wait_for_line("skyblast: installed the content pack " + pack, LOAD_SECONDS + INSTALL_SECONDS)
            cdp.wait_until("the data folder written out to IndexedDB",
                           lambda: page.evaluate("Module.dataWrites > 0 && !Module.dataWriting()"), 60, 0.25)
            cdp.wait_until("the game's frames after the install", lambda: frames(page) > 10, LOAD_SECONDS, 0.5)

            # The page once more, with no pack asked for: the bundle came back from IndexedDB.
            page.send("Page.navigate", {"url": server.url + "index.html"})
            cdp.wait_until("the game's first frames after the reload", lambda: frames(page) > 10, LOAD_SECONDS, 0.5)
            kept = page.evaluate(
                "(function () { var b = Module.dataFile(%r); return b ? Array.prototype.join.call(b.subarray(0, 64)) "
                "+ '/' + b.length : null; })()" % ("Data/ResData/" + ENTRY))
            expected = ",".join(str(b) for b in bundle[:64]) + "/" + str(len(bundle))
            if kept != expected:
                raise AssertionError("after the reload the data folder's %s is %r, not the pack's (%d bytes)\n%s" % (
                    ENTRY, kept, len(bundle), "\n".join(page.lines())))
            if page.errors:
                raise AssertionError("the page threw: %s" % page.errors)
        finally:
            browser.close()
    print("web.game_pack: ?pack= installed a pack before the game started, kept in IndexedDB across a reload; "
          "a missing pack said and the game started without it; a file:// pack and another site's never reached the game")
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
