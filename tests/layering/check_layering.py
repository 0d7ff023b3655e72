#!/usr/bin/env python3
"""Fails when a source of a layered folder includes a header of a folder it may not use.

The folders form one-way layers: a folder may include its own headers and those
of the folders its edges reach, directly or through other folders. Test sources
(*Test.cpp) may also include tests/. tools/, tests/, bench/ and fuzz/ sit above
every layer and are not checked; any other folder holding sources is an error
until it is given its place (build trees and hidden folders aside).
"""
import argparse
import pathlib
import re
import sys

EDGES = {
    "module": {"db", "xml", "host", "platform"},
    "db": {"saclient", "platform"},
    "saclient": {"platform"},
    "xml": {"platform"},
    "platform": set(),
    "host": set(),
}
ABOVE_ALL = {"tools", "tests", "bench", "fuzz"}
SOURCE_SUFFIXES = {".h", ".cpp", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def Reachable(folder):
    seen = {folder}
    pending = [folder]
    while pending:
        for target in EDGES[pending.pop()]:
            if target not in seen:
                seen.add(target)
                pending.append(target)
    return seen


def HasSources(folder):
    return any(path.suffix in SOURCE_SUFFIXES for path in folder.rglob("*") if path.is_file())


def Violations(root):
    known = set(EDGES) | ABOVE_ALL
    checked = 0
    found = []
    for folder in sorted(root.iterdir()):
        name = folder.name
        if folder.is_dir() and name not in known and not name.startswith((".", "build")) and HasSources(folder):
            found.append(f"{name}/: sources in a folder that has no place in the layering")
    for folder in sorted(EDGES):
        allowed = Reachable(folder)
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            checked += 1
            permitted = allowed | ({"tests"} if path.stem.endswith("Test") else set())
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                top = included.split("/", 1)[0]
                if top in known and "/" in included and top not in permitted:
                    found.append(f"{path.relative_to(root)}:{number}: {folder}/ may not include {included}")
    return checked, found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", type=pathlib.Path, help="the source tree whose folders are checked")
    root = parser.parse_args().root
    checked, found = Violations(root)
    if checked == 0:
        print(f"no sources under {root}: nothing was checked", file=sys.stderr)
        return 2
    for violation in found:
        print(violation)
    if found:
        print(f"{len(found)} violation(s) of the layering in {checked} sources")
        return 1
    print(f"{checked} sources follow the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main())
