#!/usr/bin/env python3
"""Turns a Qt Linguist .ts file into rows of a C++ table for the programs without Qt.

    ts_table.py INPUT.ts OUTPUT.inc

Each finished translation becomes one row {context, source, disambiguation, translation},
the rows sorted by their first three fields as UTF-8 bytes, so that the C++ side finds a
text by binary search with string_view's comparison (which compares bytes as unsigned).
Texts whose translation is unfinished, vanished or obsolete are left out: the look-up then
gives the source text back, as Qt's translator does.
"""

import sys
import xml.etree.ElementTree as ElementTree


def literal(text):
    """A C++ string literal: UTF-8 as it is, quotes, backslashes and controls escaped."""
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20 or ch == "\x7f":
            out.append("\\%03o" % ord(ch))  # octal: never swallows the next character
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def rows_of(path):
    rows = {}
    for context in ElementTree.parse(path).getroot().iter("context"):
        name = context.findtext("name") or ""
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is None or translation.get("type") in ("unfinished", "vanished", "obsolete"):
                continue
            text = translation.text or ""
            if message.get("numerus") == "yes" or not text:
                continue
            key = (name, message.findtext("source") or "", message.findtext("comment") or "")
            if key in rows:
                sys.exit("%s: %s / %s is translated twice" % (path, key[0], key[1]))
            rows[key] = text
    return rows


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: ts_table.py INPUT.ts OUTPUT.inc")
    source, target = sys.argv[1], sys.argv[2]
    rows = rows_of(source)
    lines = ["// Generated from %s by cmake/ts_table.py; edit the .ts file, not this.\n"
             % source.replace("\\", "/").split("/")[-1]]
    for key in sorted(rows, key=lambda k: tuple(part.encode("utf-8") for part in k)):
        lines.append("{%s, %s, %s, %s},\n" % (literal(key[0]), literal(key[1]), literal(key[2]),
                                             literal(rows[key])))
    text = "".join(lines)
    # Rewritten only when it changes, so a touched .ts without new texts rebuilds nothing.
    try:
        with open(target, encoding="utf-8") as old:
            if old.read() == text:
                return
    except OSError:
        pass
    with open(target, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
