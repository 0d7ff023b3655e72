#!/usr/bin/env python3
"""quarvelin-host.exe under Wine, deployed as a log server is installed:
<root>/bin/x/ holds the host, Quarvelin.dll and every DLL they need, and the
module finds <root>/Config/sqlconn.ini from the executable's Windows path. The
host replays the records into a throwaway MariaDB server on 127.0.0.1; every
record must come back as one row holding its values, and every record of
grade 2 or more as one alert. With --linux-host, the Linux build's host
replays the same records (and --generated more of its generator's) into a
server of its own, and both builds' rows (every column but Id) and alerts (but
their Id) must be the same.

Without the Linux build's host the comparison ends with 77 (skipped).

usage: deployed_host_test.py --bin DIR --wineprefix DIR --db-script PATH
                             --work DIR [--wine PROGRAM]
                             [--linux-host PATH [--generated N]] RECORDS.jsonl

--wine names the program that runs a Windows program (default: wine).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

COLUMNS = ["MachineID", "MachineGroupID", "MachineIP", "IntIP", "UserId", "UserGroupId",
           "ModProject", "ModType", "ModDetails", "LogGrade", "AddTime"]
SKIPPED = 77
# The record fields stored unchanged in the column of the same name.
COPIED = ["MachineID", "MachineGroupID", "MachineIP", "UserId", "UserGroupId", "ModDetails", "AddTime"]


def windows_path(path):
    """The path as a Windows program under Wine sees it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read_connection(db_dir):
    settings = {}
    with open(os.path.join(db_dir, "connection"), encoding="utf-8") as handle:
        for line in handle:
            key, _, value = line.rstrip("\n").partition("=")
            settings[key] = value
    return settings


def write_private(path, text):
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w", encoding="utf-8") as handle:
        handle.write(text)


def deploy(files, root, settings):
    """The tree <root>/bin/x/ with the host's `files`, <root>/Config/sqlconn.ini."""
    host_dir = os.path.join(root, "bin", "x")
    os.makedirs(host_dir)
    os.makedirs(os.path.join(root, "Config"))
    for path in files:
        shutil.copy2(path, host_dir)
    write_private(os.path.join(root, "Config", "sqlconn.ini"),
                  "[sqlconn]\r\naddr=%s\r\nport=%s\r\nuser=%s\r\npass=%s\r\n"
                  % (settings["host"], settings["port"], settings["user"], settings["password"]))
    return os.path.join(host_dir, os.path.basename(files[0]))


def stored_rows(settings, option_file):
    """Every row of seclog.SecLog011103 but its Id, each column by name. The
    client reads in utf8mb4: in its locale's utf8 a character outside the
    Basic Multilingual Plane would come back as '?'."""
    write_private(option_file, "[client]\ndefault-character-set=utf8mb4\nhost=%s\nport=%s\nuser=%s\npassword=%s\n"
                  % (settings["host"], settings["port"], settings["user"], settings["password"]))
    select = "SELECT JSON_OBJECT(%s) FROM SecLog011103" % ", ".join("'%s', %s" % (c, c) for c in COLUMNS)
    output = subprocess.run(["mariadb", "--defaults-file=" + option_file, "--batch", "--raw",
                             "--skip-column-names", "-e", select, settings["database"]],
                            check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in output.splitlines() if line]


def replay(name, files, command, records_path, args):
    """Deploys `files` (the host first) with a server of their own, runs the host
    on the records; the stored rows and the alerts, or a failure message."""
    db_dir = os.path.join(args.work, name, "db")
    subprocess.run([args.db_script, "start", "--fresh", db_dir, "0"], check=True, stdout=subprocess.DEVNULL)
    try:
        settings = read_connection(db_dir)
        host = deploy(files, os.path.join(args.work, name, "root"), settings)
        alerts_path = os.path.join(args.work, name, "alerts.jsonl")
        environment = dict(os.environ, WINEPREFIX=os.path.abspath(args.wineprefix), WINEDEBUG="-all",
                           WINEDLLOVERRIDES="mscoree,mshtml=")
        environment = {k: v for k, v in environment.items() if not k.startswith("QUARVELIN_DB_")}
        started = time.monotonic()
        run = subprocess.run(command(host, alerts_path, records_path),
                             env=environment, capture_output=True, text=True, timeout=300)
        seconds = time.monotonic() - started
        if settings["password"] in run.stdout + run.stderr:
            return "%s: the host's output holds the password" % name
        if run.returncode != 0:
            return "%s: the host ended with %d:\n%s" % (name, run.returncode, run.stderr)
        rate = [line for line in run.stderr.splitlines() if line.startswith("messages per second")]
        print("%s: %.2f s for the run, process start included; %s" % (name, seconds, "".join(rate)))
        with open(alerts_path, encoding="utf-8") as handle:
            alerts = [json.loads(line) for line in handle if line.strip()]
        return stored_rows(settings, os.path.join(args.work, name, "client.cnf")), alerts
    finally:
        subprocess.run([args.db_script, "stop", db_dir], stdout=subprocess.DEVNULL)


WINE = ["wine"]


def windows_command(host, alerts_path, records_path):
    return WINE + [host, "run", "--alerts", windows_path(alerts_path), windows_path(records_path)]


def linux_command(host, alerts_path, records_path):
    return [host, "run", "--alerts", alerts_path, records_path]


def without_id(items):
    return sorted(json.dumps({k: v for k, v in item.items() if k != "Id"}, sort_keys=True) for item in items)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--wineprefix", required=True)
    parser.add_argument("--db-script", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--linux-host")
    parser.add_argument("--generated", type=int, default=0)
    parser.add_argument("records")
    args = parser.parse_args()
    WINE[:] = [args.wine]

    if args.linux_host and not os.path.isfile(args.linux_host):
        print("skipped: no Linux build's host at %s (build the default preset first)" % args.linux_host)
        return SKIPPED
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    windows_files = [os.path.join(args.bin, "quarvelin-host.exe")] + sorted(
        os.path.join(args.bin, name) for name in os.listdir(args.bin) if name.endswith(".dll"))

    with open(args.records, encoding="utf-8") as handle:
        records = [json.loads(line) for line in handle if line.strip()]
    windows = replay("windows", windows_files, windows_command, args.records, args)
    if isinstance(windows, str):
        return fail(windows)
    problems = compare(records, *windows)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return fail("the stored rows or the alerts differ from the records")
    if not args.linux_host:
        return 0

    both_path = os.path.join(args.work, "both.jsonl")
    with open(both_path, "w", encoding="utf-8") as handle:
        for record in records:
            handle.write(json.dumps(record, ensure_ascii=False) + "\n")
    if args.generated:
        generated = subprocess.run([args.linux_host, "generate", "--count", str(args.generated), "--seed", "16"],
                                   check=True, capture_output=True, text=True).stdout
        with open(both_path, "a", encoding="utf-8") as handle:
            handle.write(generated)
    results = {}
    for name, files, command in (("windows-both", windows_files, windows_command),
                                 ("linux-both", [args.linux_host], linux_command)):
        result = replay(name, files, command, both_path, args)
        if isinstance(result, str):
            return fail(result)
        results[name] = result
    (windows_rows, windows_alerts), (linux_rows, linux_alerts) = results["windows-both"], results["linux-both"]
    if without_id(windows_rows) != without_id(linux_rows):
        return fail("the two builds stored different rows")
    if without_id(windows_alerts) != without_id(linux_alerts):
        return fail("the two builds sent different alerts")
    print("%d rows and %d alerts the same from both builds" % (len(linux_rows), len(linux_alerts)))
    return 0


def compare(records, rows, alerts):
    problems = []
    if len(rows) != len(records):
        problems.append("%d records, %d rows" % (len(records), len(rows)))
    by_time = {row["AddTime"]: row for row in rows}
    for record in records:
        row = by_time.get(record["AddTime"])
        if row is None:
            problems.append("no row for the record of %s" % record["AddTime"])
            continue
        for column in COPIED:
            if str(row[column]) != record.get(column, ""):
                problems.append("%s: %s is %r, the record has %r"
                                % (record["AddTime"], column, row[column], record.get(column, "")))
        if int(row["LogGrade"]) != record.get("LogGrade", 0):
            problems.append("%s: LogGrade is %s" % (record["AddTime"], row["LogGrade"]))
    expected_alerts = sum(1 for record in records if record.get("LogGrade", 0) >= 2)
    if len(alerts) != expected_alerts:
        problems.append("%d alerts, %d records of grade 2 or more" % (len(alerts), expected_alerts))
    return problems


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
