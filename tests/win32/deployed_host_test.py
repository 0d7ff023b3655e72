#!/usr/bin/env python3
"""quarvelin-host.exe under Wine, deployed as a log server is installed:
<root>/bin/x/ holds the host, Quarvelin.dll and every DLL they need, and the
module finds <root>/Config/sqlconn.ini from the executable's Windows path. The
host replays the records into a throwaway MariaDB server on 127.0.0.1; every
record must come back as one row holding its values, and every record of
grade 2 or more as one alert.

usage: deployed_host_test.py --bin DIR --wineprefix DIR --db-script PATH
                             --work DIR RECORDS.jsonl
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


def deploy(bin_dir, root, settings):
    """The tree <root>/bin/x/ with the host and its DLLs, <root>/Config/sqlconn.ini."""
    host_dir = os.path.join(root, "bin", "x")
    os.makedirs(host_dir)
    os.makedirs(os.path.join(root, "Config"))
    for name in os.listdir(bin_dir):
        if name.endswith(".dll") or name == "quarvelin-host.exe":
            shutil.copy2(os.path.join(bin_dir, name), host_dir)
    write_private(os.path.join(root, "Config", "sqlconn.ini"),
                  "[sqlconn]\r\naddr=%s\r\nport=%s\r\nuser=%s\r\npass=%s\r\n"
                  % (settings["host"], settings["port"], settings["user"], settings["password"]))
    return os.path.join(host_dir, "quarvelin-host.exe")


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--wineprefix", required=True)
    parser.add_argument("--db-script", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("records")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    db_dir = os.path.join(args.work, "db")
    subprocess.run([args.db_script, "start", "--fresh", db_dir, "0"], check=True, stdout=subprocess.DEVNULL)
    try:
        settings = read_connection(db_dir)
        host = deploy(args.bin, os.path.join(args.work, "root"), settings)
        alerts_path = os.path.join(args.work, "alerts.jsonl")
        environment = dict(os.environ, WINEPREFIX=os.path.abspath(args.wineprefix), WINEDEBUG="-all",
                           WINEDLLOVERRIDES="mscoree,mshtml=")
        environment = {k: v for k, v in environment.items() if not k.startswith("QUARVELIN_DB_")}
        started = time.monotonic()
        run = subprocess.run(["wine", host, "run", "--alerts", windows_path(alerts_path),
                              windows_path(args.records)],
                             env=environment, capture_output=True, text=True, timeout=300)
        seconds = time.monotonic() - started
        if settings["password"] in run.stdout + run.stderr:
            return fail("the host's output holds the password")
        if run.returncode != 0:
            return fail("the host ended with %d:\n%s" % (run.returncode, run.stderr))

        with open(args.records, encoding="utf-8") as handle:
            records = [json.loads(line) for line in handle if line.strip()]
        rows = stored_rows(settings, os.path.join(args.work, "client.cnf"))
        problems = compare(records, rows, alerts_path)
        for problem in problems:
            print(problem, file=sys.stderr)
        if problems:
            return fail("the stored rows or the alerts differ from the records")
        print("%d records stored by quarvelin-host.exe under Wine in %.2f s (process start included)"
              % (len(records), seconds))
        return 0
    finally:
        subprocess.run([args.db_script, "stop", db_dir], stdout=subprocess.DEVNULL)


def compare(records, rows, alerts_path):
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
    with open(alerts_path, encoding="utf-8") as handle:
        alerts = [json.loads(line) for line in handle if line.strip()]
    expected_alerts = sum(1 for record in records if record.get("LogGrade", 0) >= 2)
    if len(alerts) != expected_alerts:
        problems.append("%d alerts, %d records of grade 2 or more" % (len(alerts), expected_alerts))
    return problems


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
