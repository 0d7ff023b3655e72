#!/usr/bin/env python3
"""The Windows build's TLS rules under Wine: quarvelin-host.exe, deployed as in
deployed_host_test.py, against a throwaway MariaDB server that offers TLS and
one that offers none. With tls=on the first takes the samples over an
encrypted session and check names its cipher; the second is refused by check
and by run (with tls=on and verify) with the reason, and stores no row. The
password shows in no output.

tls=verify against the TLS server is not tried here: Wine's crypt32 refuses
the chain engine that the client library builds for a CA file
("CertCreateCertificateChainEngine failed. Invalid parameter"), whatever the CA.

usage: deployed_tls_test.py --bin DIR --wineprefix DIR --db-script PATH
                            --work DIR [--wine PROGRAM] RECORDS.jsonl
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import deployed_host_test as deployed  # noqa: E402


def host_environment(wineprefix):
    environment = dict(os.environ, WINEPREFIX=os.path.abspath(wineprefix), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
    return {k: v for k, v in environment.items() if not k.startswith("QUARVELIN_DB_")}


def run_host(args, files, root, settings, keys, command):
    """Deploys the host in `root` with the server's settings and `keys`, runs
    `command` (a list), and returns the finished process."""
    shutil.rmtree(root, ignore_errors=True)
    host = deployed.deploy(files, root, settings)
    with open(os.path.join(root, "Config", "sqlconn.ini"), "a", encoding="utf-8") as handle:
        handle.write("".join("%s=%s\r\n" % pair for pair in keys))
    return subprocess.run([args.wine, host] + command, env=host_environment(args.wineprefix),
                          capture_output=True, text=True, timeout=300)


def check_cases(args, files, records, servers):
    """Every problem found, as texts."""
    problems = []
    record_count = sum(1 for line in open(records, encoding="utf-8") if line.strip())
    cases = [
        # server, tls, check's status, a line check must print, rows stored by run
        ("tls", "on", 0, "encryption     ", record_count),
        ("plain", "on", 1, "error 2026: the server does not offer TLS, which this connection requires (TLS on)", 0),
        ("plain", "verify", 1, "error 2026: the server does not offer TLS, which this connection requires (TLS verify)",
         0),
    ]
    for number, (server, tls, status, expected, stored) in enumerate(cases):
        name = "%s server, tls=%s" % (server, tls)
        db_dir, settings = servers[server]
        root = os.path.join(args.work, "root%d" % number)
        keys = [("tls", tls), ("ca", deployed.windows_path(settings["ca"]))]
        check = run_host(args, files, root, settings, keys, ["check"])
        run = run_host(args, files, root, settings, keys,
                       ["run", "--alerts", deployed.windows_path(os.path.join(root, "alerts.jsonl")),
                        deployed.windows_path(records)])
        output = check.stdout + check.stderr + run.stdout + run.stderr
        if settings["password"] in output:
            problems.append("%s: the output holds the password" % name)
        if check.returncode != status:
            problems.append("%s: check ended with %d:\n%s" % (name, check.returncode, check.stdout))
        if expected not in check.stdout:
            problems.append("%s: check does not say %r:\n%s" % (name, expected, check.stdout))
        if "encryption     none" in check.stdout:
            problems.append("%s: check says the session is not encrypted:\n%s" % (name, check.stdout))
        rows = deployed.stored_rows(settings, os.path.join(args.work, "client%d.cnf" % number))
        if len(rows) != stored:
            problems.append("%s: %d rows stored, %d expected:\n%s" % (name, len(rows), stored, run.stderr))
        if (run.returncode == 0) != (stored > 0):
            problems.append("%s: run ended with %d:\n%s" % (name, run.returncode, run.stderr))
        if stored:
            subprocess.run(["mariadb", "--defaults-file=" + os.path.join(args.work, "client%d.cnf" % number),
                            "-e", "DELETE FROM SecLog011103", settings["database"]], check=True)
        print("%s: check %d, run %d, %d rows" % (name, check.returncode, run.returncode, len(rows)))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--wineprefix", required=True)
    parser.add_argument("--db-script", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--wine", default="wine")
    parser.add_argument("records")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    files = [os.path.join(args.bin, "quarvelin-host.exe")] + sorted(
        os.path.join(args.bin, name) for name in os.listdir(args.bin) if name.endswith(".dll"))
    servers = {}
    try:
        for name, options in (("tls", []), ("plain", ["--no-tls"])):
            db_dir = os.path.join(args.work, name + "-db")
            subprocess.run([args.db_script, "start", "--fresh"] + options + [db_dir, "0"], check=True,
                           stdout=subprocess.DEVNULL)
            servers[name] = (db_dir, deployed.read_connection(db_dir))
        problems = check_cases(args, files, args.records, servers)
    finally:
        for db_dir, _ in servers.values():
            subprocess.run([args.db_script, "stop", db_dir], stdout=subprocess.DEVNULL)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
