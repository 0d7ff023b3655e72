#!/usr/bin/env python3
"""Writes the manual page of quarvelin-host from the host's own --help.

The commands, their options and their descriptions come from the built host,
so the page cannot drift from the program; only what --help does not say
(exit status, files, environment) is written here.

    make-manpage.py --host PATH --version X.Y.Z --date YYYY-MM-DD --out FILE
"""

import argparse
import re
import subprocess
import sys

SECTION = re.compile(r"^(Positionals|Options|Subcommands):$")
ENTRY = re.compile(r"^  (\S.*?)(?: {2,}(\S.*))?$")
CONTINUATION = re.compile(r"^ {4,}(\S.*)$")

EXTRA = r"""
.SH EXIT STATUS
.TP
.B 0
Every record was handed to the module and no log was lost;
for \fBcheck\fR, the probe row was taken and the spool, when on, is usable.
.TP
.B 1
A runtime failure: a log was lost, the module could not be loaded, or
\fBcheck\fR found a fault.
.TP
.B 2
A usage error; the message names the word at fault.
.SH FILES
.TP
.I /opt/quarvelin/Config/sqlconn.ini
The settings the module reads: \fBConfig/sqlconn.ini\fR two folders above the
host's own folder. Only \fIsqlconn.ini.example\fR is installed beside it.
It holds the password: give it to the account that runs the host, mode 600.
.TP
.I /opt/quarvelin/share/quarvelin/sql/seclog.sql
The schema of the table \fBseclog.SecLog011103\fR.
.TP
.I /opt/quarvelin/share/quarvelin/samples/changes.jsonl
Sample records.
.TP
.I /usr/share/doc/quarvelin/README.md
Deploying, the settings, the spool, the record format
(\fIshare/doc/quarvelin\fR under the prefix of a tree that \fBcmake \-\-install\fR made).
.SH ENVIRONMENT
.TP
.B QUARVELIN_DB_USER\fR, \fBQUARVELIN_DB_PASSWORD
The user and password when the settings file names none.
.SH EXAMPLES
.nf
quarvelin-host check
quarvelin-host generate --count 100000 | quarvelin-host run --threads 8 -
.fi
"""


def roff(text):
    """Escapes a text of --help for roff: backslashes, and a leading dot or quote."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def run_help(host, *words):
    result = subprocess.run([host, *words, "--help"], capture_output=True, text=True, check=False)
    if result.returncode != 0 or not result.stdout.strip():
        sys.exit(f"make-manpage: {host} {' '.join(words)} --help failed: {result.stderr.strip()}")
    return result.stdout


def parse_help(text):
    """Returns (description, usage, {section: [(name, description)]})."""
    lines = text.splitlines()
    description = lines[0].strip()
    usage = ""
    sections = {}
    current = None
    for line in lines[1:]:
        if line.startswith("Usage: "):
            usage = line[len("Usage: "):].strip()
            continue
        match = SECTION.match(line)
        if match:
            current = sections.setdefault(match.group(1), [])
            continue
        if current is None or not line.strip():
            continue
        continuation = CONTINUATION.match(line)
        if continuation and current:
            name, text = current[-1]
            current[-1] = (name, (text + " " + continuation.group(1)).strip())
            continue
        entry = ENTRY.match(line)
        if entry:
            current.append((entry.group(1).strip(), (entry.group(2) or "").strip()))
    if not usage:
        sys.exit("make-manpage: no Usage line in the help")
    return description, usage, sections


def option_entries(entries, module_default):
    out = []
    for name, text in entries:
        if name.startswith("-h,--help"):
            continue
        # The build tree's own module path means nothing on an installed system.
        if module_default and module_default in name:
            name = name.replace(module_default, "Quarvelin.so beside the host")
        out.append(".TP\n.B " + roff(name) + "\n" + roff(text))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args()

    version_text = subprocess.run([arguments.host, "--version"], capture_output=True, text=True).stdout
    match = re.search(r" from (\S+)$", version_text, re.MULTILINE)
    module_default = match.group(1) if match else ""

    description, _, sections = parse_help(run_help(arguments.host))
    commands = sections.get("Subcommands", [])
    if not commands:
        sys.exit("make-manpage: the help lists no commands")

    page = [
        f'.TH QUARVELIN-HOST 1 "{arguments.date}" "quarvelin {arguments.version}" "User Commands"',
        ".SH NAME",
        "quarvelin-host \\- reference host of the Quarvelin processing module",
        ".SH SYNOPSIS",
    ]
    for name, _ in commands:
        usage = parse_help(run_help(arguments.host, name))[1]
        page.append(".B " + roff(usage.split(" ", 1)[0]))
        page.append(roff(usage.split(" ", 1)[1]) + "\n.br")
    page.append(".B quarvelin\\-host\n\\-\\-version")
    page += [".SH DESCRIPTION", roff(description)]
    page += [".SH OPTIONS"] + option_entries(sections.get("Options", []), module_default)
    page.append(".SH COMMANDS")
    for name, text in commands:
        sub_description, usage, sub_sections = parse_help(run_help(arguments.host, name))
        page += [".SS " + roff(name), ".B " + roff(usage), ".PP", roff(sub_description or text)]
        for positional, positional_text in sub_sections.get("Positionals", []):
            page += [".TP", ".I " + roff(positional), roff(positional_text)]
        page += option_entries(sub_sections.get("Options", []), module_default)
    page.append(EXTRA.strip())
    with open(arguments.out, "w", encoding="utf-8") as out:
        out.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
