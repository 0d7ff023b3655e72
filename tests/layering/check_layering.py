#!/usr/bin/env python3
"""Fails when a source of a layered folder includes a header of a folder it may not use.

The folders form one-way layers: a folder may include its own headers and those
of the folders its edges reach, directly or through other folders. Test sources
(*Test.cpp) may also include tests/. tools/, tests/, bench/ and fuzz/ sit above
every layer; of them only the reference host (tools/host/) is checked, by a
rule of its own (HOST_TOOL). Any other folder holding sources is an error until
it is given its place (build trees and hidden folders aside).

Two rules keep the line between host and module:
- host/ is the contract both sides build against (the host's interfaces, the
  exports, the record and packet layouts). It leans on platform/ for the
  compiler's forms alone (calling convention, export attribute, the slot
  helpers' vector paths) and on nothing of the module.
- module/operator/ is the module's operator interface: what a host's operator
  commands read of the module beyond the contract. Its headers include only
  each other, host/ and platform/, so the interface hands out none of the
  module's internal headers; its sources are the module's and may use them.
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
    "host": {"platform"},
}
ABOVE_ALL = {"tools", "tests", "bench", "fuzz"}

# The reference host plays the host's part. It builds against the contract
# (host/), makes the database connections the module is handed (saclient/),
# uses the platform layer as the module does, and reads whatever it shows of
# the module (the settings report, the spool's state, the probe row, the
# debugger texts) through the operator interface. It uses nothing of db/:
# db/ is the module's row writer, and the host meets it only as the module
# does, through the operator interface (the connection the module would open,
# its INSERT statement, the reasons it gives), so that a change inside db/
# shows up there and never reaches the host unannounced.
HOST_TOOL = "tools/host"
HOST_TOOL_MAY_INCLUDE = ("host/", "module/operator/", "platform/", "saclient/", "tools/host/")

OPERATOR_INTERFACE = "module/operator"
OPERATOR_HEADERS_MAY_INCLUDE = ("module/operator/", "host/", "platform/")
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


def Sources(folder):
    return [path for path in sorted(folder.rglob("*")) if path.suffix in SOURCE_SUFFIXES and path.is_file()]


def Includes(path):
    """(line number, included name) of each include of the project's own folders."""
    known = set(EDGES) | ABOVE_ALL
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if match and "/" in match.group(1) and match.group(1).split("/", 1)[0] in known:
            yield number, match.group(1)


def PrefixViolations(root, folder, paths, prefixes):
    found = []
    for path in paths:
        permitted = prefixes + (("tests/",) if path.stem.endswith("Test") else ())
        for number, included in Includes(path):
            if not included.startswith(permitted):
                found.append(f"{path.relative_to(root)}:{number}: {folder}/ may not include {included}")
    return found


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
        for path in Sources(root / folder):
            checked += 1
            permitted = allowed | ({"tests"} if path.stem.endswith("Test") else set())
            for number, included in Includes(path):
                if included.split("/", 1)[0] not in permitted:
                    found.append(f"{path.relative_to(root)}:{number}: {folder}/ may not include {included}")
    operator_headers = [path for path in Sources(root / OPERATOR_INTERFACE) if path.suffix == ".h"]
    found += PrefixViolations(root, OPERATOR_INTERFACE, operator_headers, OPERATOR_HEADERS_MAY_INCLUDE)
    host_tool = Sources(root / HOST_TOOL)
    checked += len(host_tool)
    found += PrefixViolations(root, HOST_TOOL, host_tool, HOST_TOOL_MAY_INCLUDE)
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
