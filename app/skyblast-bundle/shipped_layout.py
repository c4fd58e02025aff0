#!/usr/bin/env python3
"""Writes the bundle layout of the shipped content for skyblast-bundle.

    shipped_layout.py RESOURCES_DIR LAYOUT_JSON

One bundle "prefabs" holds every prefab template with the art and sounds that the prefabs
and the levels name; one bundle per level ("level/level1", ...) holds that level's
template and depends on "prefabs".
"""
import json
import os
import re
import sys

PATH = re.compile(r'"((?:Art|Sounds)/[A-Za-z0-9_/]+)"')


def exists(root, path):
    return any(os.path.isfile(os.path.join(root, path + ext)) for ext in (".png", ".wav", ".ogg"))


def main():
    root, out = sys.argv[1], sys.argv[2]
    level_dir = os.path.join(root, "Level")
    levels = sorted(f[:-5] for f in os.listdir(level_dir) if f.endswith(".json"))
    used = set()
    sources = [os.path.join(root, "prefab", f) for f in os.listdir(os.path.join(root, "prefab")) if f.endswith(".json")]
    sources += [os.path.join(level_dir, name + ".json") for name in levels]
    for source in sources:
        with open(source, encoding="utf-8") as f:
            used.update(p for p in PATH.findall(f.read()) if exists(root, p))
    bundles = [{"name": "prefabs", "assets": ["prefab"] + sorted(used)}]
    for name in levels:
        path = "Level/" + name
        bundles.append({"name": path, "main": path, "assets": [path], "dependencies": ["prefabs"]})
    text = json.dumps({"bundles": bundles}, indent=1) + "\n"
    if not os.path.exists(out) or open(out, encoding="utf-8").read() != text:
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
