#!/usr/bin/env python3
"""Runs the unit tests (ctest label unit) of a build tree under memcheck.

One valgrind process per test program, its tests joined in one gtest filter,
in the test's environment and working folder. Tests that are no gtest case
(scripts, checks) are listed and left out.
"""
import collections
import concurrent.futures
import json
import os
import subprocess
import sys
import time

VALGRIND = [
    "valgrind", "-q", "--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=definite",
    # Two test programs replace operator new to count allocations; memcheck
    # must keep its own allocator behind them.
    "--soname-synonyms=somalloc=nouserintercepts",
]
PARALLEL = 4


def UnitTests(build):
    listing = subprocess.run(["ctest", "-L", "unit", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    filters, environments, workdirs, skipped = collections.defaultdict(list), {}, {}, []
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        chosen = [arg for arg in command[1:] if arg.startswith("--gtest_filter=")]
        if not command or not chosen:
            skipped.append(test["name"])
            continue
        program = command[0]
        filters[program].append(chosen[0].split("=", 1)[1])
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                environments[program] = prop["value"]
            elif prop["name"] == "WORKING_DIRECTORY":
                workdirs[program] = prop["value"]
    return filters, environments, workdirs, skipped


def Run(program, tests, environment, workdir):
    env = dict(os.environ)
    for pair in environment:
        key, value = pair.split("=", 1)
        env[key] = value
    started = time.time()
    result = subprocess.run(VALGRIND + [program, "--gtest_filter=" + ":".join(tests)], capture_output=True,
                            text=True, env=env, cwd=workdir or os.path.dirname(program))
    return result.returncode, time.time() - started, result.stdout[-3000:] + result.stderr[-8000:]


def main():
    build = sys.argv[1]
    filters, environments, workdirs, skipped = UnitTests(build)
    if not filters:
        print(f"memcheck: no unit tests in {build}", file=sys.stderr)
        return 1
    started, failed = time.time(), 0
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        runs = {program: pool.submit(Run, program, filters[program], environments.get(program, []),
                                     workdirs.get(program)) for program in sorted(filters)}
        for program, run in runs.items():
            status, seconds, output = run.result()
            print(f"memcheck: {'ok  ' if status == 0 else 'FAIL'} {seconds:6.1f} s  {program} "
                  f"({len(filters[program])} tests)", flush=True)
            if status != 0:
                failed += 1
                print(output, flush=True)
    tests = sum(len(names) for names in filters.values())
    print(f"memcheck: {tests} unit tests in {len(filters)} programs, {failed} failed, "
          f"{time.time() - started:.0f} s; not gtest cases, left out: {', '.join(skipped) or 'none'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
