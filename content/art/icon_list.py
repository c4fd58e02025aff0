#!/usr/bin/env python3
"""Writes the item icon list template from the item table.

    icon_list.py ItemConfig.csv SVG_DIR OUT.json

Every item's icon name becomes a sprite "Art/icons/<iconname>" of the list; an item whose
icon has no SVG under SVG_DIR/icons stops the build.
"""
import csv
import json
import os
import sys


def main():
    table, svg_dir, out = sys.argv[1:4]
    with open(table, newline="", encoding="utf-8-sig") as f:
        rows = list(csv.DictReader(f))
    names = []
    for row in rows:
        name = (row.get("iconname") or "").strip()
        if not name or name in names:
            continue
        if not os.path.exists(os.path.join(svg_dir, "icons", name + ".svg")):
            sys.exit(f"icon_list.py: item {row.get('id')} wants the icon '{name}', but icons/{name}.svg is missing")
        names.append(name)
    template = {
        "name": "itemIconSprites",
        "components": [{"type": "SpriteArray", "sprites": ["Art/icons/" + n for n in names]}],
    }
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        json.dump(template, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
