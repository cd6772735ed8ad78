#!/usr/bin/env python3
"""font_tool, which turns the demo's hand-drawn font into gus.fnt: the real
source gives a file whose glyphs are the drawn rows bit for bit, and a table
of broken sources is refused with the line named and nothing written.

usage: font_tool_test.py --tool FONT_TOOL --font FONT_TXT"""
import argparse
import os
import subprocess
import sys
import tempfile

GOOD_A = "A .###. #...# #...# ##### #...# #...# #...#\n"
BROKEN = [
    ("a row too wide", GOOD_A + "B ####.. #...# #...# ####. #...# #...# ####.\n", ":2:"),
    ("six rows", "# comment\nB ####. #...# #...# ####. #...# #...#\n", ":2:"),
    ("eight rows", "B ####. #...# #...# ####. #...# #...# ####. #....\n", ":1:"),
    ("another mark", "B ####. #...# #..x# ####. #...# #...# ####.\n", ":1:"),
    ("drawn twice", GOOD_A + GOOD_A, ":2:"),
    ("outside ASCII", "\u00e9 ####. #...# #...# ####. #...# #...# ####.\n", ":1:"),
]


def run(tool, source_text, folder):
    source = os.path.join(folder, "font.txt")
    out = os.path.join(folder, "gus.fnt")
    if os.path.exists(out):
        os.remove(out)
    with open(source, "w", encoding="utf-8") as f:
        f.write(source_text)
    proc = subprocess.run([tool, source, out], capture_output=True, text=True)
    data = open(out, "rb").read() if os.path.exists(out) else None
    return proc.returncode, proc.stderr, data


def expected_glyphs(text):
    """character -> its 7 row bytes, read from the source independently."""
    glyphs = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            glyphs[line[0]] = [sum(0x80 >> i for i, c in enumerate(row) if c == "#") for row in line[1:].split()]
    return glyphs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--font", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="tl-font-") as folder:
        with open(args.font, encoding="utf-8") as f:
            text = f.read()
        rc, err, data = run(args.tool, text, folder)
        if rc != 0 or data is None:
            failures.append("the demo's font was refused: " + err)
        else:
            if data[:8] != b"GFNT" + bytes([5, 7, 32, 96]) or len(data) != 8 + 96 * 7:
                failures.append("header %r, %d bytes" % (data[:8], len(data)))
            glyphs = expected_glyphs(text)
            for code in range(32, 128):
                want = glyphs.get(chr(code), [0] * 7)
                got = list(data[8 + (code - 32) * 7:8 + (code - 31) * 7])
                if got != want:
                    failures.append("glyph %r: %s, drawn as %s" % (chr(code), got, want))
            for letter in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789":
                if letter not in glyphs:
                    failures.append("the font has no %r" % letter)
        for what, source, where in BROKEN:
            rc, err, data = run(args.tool, source, folder)
            if rc != 1 or where not in err or data is not None:
                failures.append("%s: exit code %d, file %s, message %r" % (what, rc, "written" if data else "none",
                                                                         err))
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
