#!/usr/bin/env python3
"""Reads a public header and writes it for Doxygen: the headers' plain // comments are
their documentation. The comment that opens a header describes the file; a comment on the
lines before a declaration describes the declaration; a comment after code on the same
line describes that member. Characters Doxygen would read as commands or HTML are
escaped, so the text reads as it does in the header.

    comment_filter.py HEADER      (prints the filtered header)
"""
import re
import sys

ESCAPES = {"\\": "\\\\", "@": "\\@", "<": "\\<", ">": "\\>", "&": "\\&", "#": "\\#", "%": "\\%", "$": "\\$"}


def escape(text):
    return "".join(ESCAPES.get(c, c) for c in text)


def code_end(line):
    """The index where a trailing // comment starts (outside strings and characters), or -1."""
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 2
                continue
            if c == quote:
                quote = None
        elif c in "\"'":
            # A digit separator (1'000) is not a quote.
            if c == "'" and i > 0 and line[i - 1].isalnum() and i + 1 < len(line) and line[i + 1].isalnum():
                pass
            else:
                quote = c
        elif line.startswith("//", i):
            return i
        elif line.startswith("/*", i):
            return -1
        i += 1
    return -1


def filter_header(lines):
    out = []
    seen_code = False
    described_file = False
    depth = 0  # braces of function bodies and initialisers are not documented inside
    body_depths = []
    for line in lines:
        stripped = line.strip()
        indent = line[: len(line) - len(line.lstrip())]
        if stripped.startswith("//"):
            text = stripped[2:]
            if text.startswith("/") or text.startswith("!"):
                out.append(line)  # already a documentation comment
                continue
            if body_depths:
                out.append(line)
                continue
            if not seen_code and not described_file:
                out.append(indent + "/// @file")
                described_file = True
            out.append(indent + "///" + escape(text))
            continue
        if stripped and not stripped.startswith("#"):
            seen_code = True
        at = code_end(line) if not stripped.startswith("#") else -1
        code = line if at < 0 else line[:at]
        # Function bodies: a '{' after ')' (or after "const", "override", ...) opens one.
        for c in code:
            if c == "{":
                depth += 1
                before = code[: code.index("{")].rstrip()
                if re.search(r"(\)|\bconst|\boverride|\bnoexcept|\bfinal|->\s*[\w:<>]+)\s*$", before) or body_depths:
                    body_depths.append(depth)
            elif c == "}":
                if body_depths and body_depths[-1] == depth:
                    body_depths.pop()
                depth -= 1
        closing = re.match(r"^[}\s;]*$", line[:at]) if at >= 0 else None
        if at >= 0 and not body_depths and not stripped.startswith("#") and not closing:
            comment = line[at + 2 :]
            if comment.startswith("/"):
                out.append(line)
            else:
                out.append(line[:at] + "///<" + escape(comment))
            continue
        out.append(line)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().split("\n")
    sys.stdout.write("\n".join(filter_header(lines)))


if __name__ == "__main__":
    main()
