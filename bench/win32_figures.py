#!/usr/bin/env python3
"""The Windows build's figures from one run of scripts/bench win32: the XML
job's time per document in the Linux build and in the Windows build under
Wine, and the message path under Wine, the module against the Connector/C loop.

Reads, in --results:
  xml-linux-R.txt, xml-windows-R.txt  bench_xml_job's lines of round R (the two
                                      builds ran one after the other in every
                                      round, in alternating order)
  message-windows.json                bench_message.exe's output
Writes figures.json and summary.md there and prints the summary.

Every ratio is paired: the XML ratio is Windows over Linux within a round, the
message ratio module over loop within a cycle; the figure is the median of
the pairs, with their range. A build's own time is the median over the rounds
of each round's median over its batches.
"""

import argparse
import glob
import json
import os
import re
import statistics
import sys

LINE = re.compile(r"^(\S+) jobs_per_batch=(\d+) median_ns=([\d.]+) min_ns=([\d.]+) max_ns=([\d.]+)$")


def read_job_lines(path):
    times = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            match = LINE.match(line.strip())
            if match:
                times[match.group(1)] = float(match.group(3))
    return times


def spread(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def xml_figures(results):
    rounds = sorted(int(re.search(r"(\d+)\.txt$", path).group(1))
                    for path in glob.glob(os.path.join(results, "xml-linux-*.txt")))
    if not rounds:
        sys.exit("win32_figures: no xml-linux-*.txt in %s" % results)
    linux = [read_job_lines(os.path.join(results, "xml-linux-%d.txt" % r)) for r in rounds]
    windows = [read_job_lines(os.path.join(results, "xml-windows-%d.txt" % r)) for r in rounds]
    documents = list(linux[0])
    figures = []
    for document in documents:
        pairs = [(l[document], w[document]) for l, w in zip(linux, windows)]
        figures.append({
            "document": document,
            "linux_ns": spread([l for l, _ in pairs]),
            "windows_ns": spread([w for _, w in pairs]),
            "windows_over_linux": spread([w / l for l, w in pairs]),
        })
    return figures


def message_figures(path):
    with open(path, encoding="utf-8") as handle:
        rows = json.load(handle)["rows"]
    by_key = {(row["form"], row["threads"]): row for row in rows}
    figures = []
    for threads in sorted({row["threads"] for row in rows}):
        loop, module = by_key.get(("prepare_once", threads)), by_key.get(("module", threads))
        if not loop or not module:
            continue
        ratios = [m / l for m, l in zip(module["cycles_rows_per_second"], loop["cycles_rows_per_second"])]
        figures.append({
            "threads": threads,
            "loop_rows_per_second": spread(loop["cycles_rows_per_second"]),
            "module_rows_per_second": spread(module["cycles_rows_per_second"]),
            "module_over_loop": spread(ratios),
            "module_over_loop_per_turn": module.get("paired_ratio_to_prepare_once"),
            "module_over_loop_per_turn_quartiles": module.get("paired_ratio_quartiles"),
            "module_p50_ms": module["p50_seconds"] * 1e3,
            "loop_p50_ms": loop["p50_seconds"] * 1e3,
        })
    return figures


def ns_text(value):
    return "%.0f µs" % (value / 1e3) if value >= 1e4 else "%.0f ns" % value


def cell(figure, show):
    """A spread as "median [min – max]", each value through `show`."""
    return "%s [%s – %s]" % (show(figure["median"]), show(figure["min"]), show(figure["max"]))


def table(caption, headings, rows):
    """A Markdown table under `caption`: the first column left, the others right."""
    lines = [caption, "", "| " + " | ".join(headings) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(headings) - 1)) + "|"]
    return lines + ["| " + " | ".join(row) + " |" for row in rows]


def per_turn(row):
    """The median of the per-turn paired ratios with their quartiles, or a dash."""
    quartiles = row.get("module_over_loop_per_turn_quartiles")
    if row.get("module_over_loop_per_turn") is None or not quartiles:
        return "—"
    return "%.3f [%.2f – %.2f]" % (row["module_over_loop_per_turn"], quartiles[0], quartiles[1])


def summary(xml, message):
    ratio = lambda value: "%.2f" % value
    rate = lambda value: "%.0f" % value
    lines = table("XML job (`CParseXml::ParseChangeInfo`), time per job, median over %d interleaved rounds [range]:"
                  % xml[0]["linux_ns"]["n"],
                  ["document", "Linux (x86-64)", "Windows (i686, Wine)", "Windows / Linux, paired"],
                  [[row["document"], cell(row["linux_ns"], ns_text), cell(row["windows_ns"], ns_text),
                    cell(row["windows_over_linux"], ratio)] for row in xml])
    if message:
        lines += [""] + table(
            "Message path under Wine, rows/s, median over %d cycles [range]:" % message[0]["module_over_loop"]["n"],
            ["threads", "Connector/C loop (prepared once)", "module through the host's objects",
             "module / loop, paired per cycle", "paired per turn [quartiles]"],
            [[str(row["threads"]), cell(row["loop_rows_per_second"], rate), cell(row["module_rows_per_second"], rate),
              cell(row["module_over_loop"], ratio), per_turn(row)] for row in message])
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    args = parser.parse_args()
    xml = xml_figures(args.results)
    message_path = os.path.join(args.results, "message-windows.json")
    message = message_figures(message_path) if os.path.exists(message_path) else []
    with open(os.path.join(args.results, "figures.json"), "w", encoding="utf-8") as handle:
        json.dump({"xml": xml, "message": message}, handle, indent=2)
    text = summary(xml, message)
    with open(os.path.join(args.results, "summary.md"), "w", encoding="utf-8") as handle:
        handle.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
