#!/usr/bin/env python3
"""Writes performance.md (and its two plots) from one run of the
benchmarks: the JSON of bench_xml, bench_report and bench_message, the output
of bench_xml_memory and of the host's memory run, and facts about the machine.

Every ratio is taken between rows of the same run. Times are the median of the
run's repetitions. Throughput counts bytes of the UTF-8 form of a document for
every parser, so a throughput ratio is the inverse of a time ratio.
"""

import argparse
import json
import math
import os
import platform
import re
import subprocess
import sys

PARSERS = ["quarvelin", "pugixml", "pugixml_minimal", "pugixml_utf16", "rapidxml", "tinyxml2", "libxml2", "expat"]
PARSER_LABELS = {
    "quarvelin": "ours: the row writer's step (UTF-16)",
    "pugixml": "pugixml (default)",
    "pugixml_minimal": "pugixml (parse_minimal)",
    "pugixml_utf16": "pugixml (default) given the UTF-16 text",
    "rapidxml": "RapidXML (in situ, one copy per run)",
    "tinyxml2": "tinyxml2",
    "libxml2": "libxml2 (xmlReadMemory)",
    "expat": "expat (to first start element, 4 KiB chunks)",
}
PEER_PACKAGES = ["libpugixml-dev", "librapidxml-dev", "libtinyxml2-dev", "libxml2-dev", "libexpat1-dev",
                 "libbenchmark-dev", "libmariadb-dev", "mariadb-server-core", "g++", "gnuplot-nox"]
HOSTILE_SHAPES = [
    ("unclosed", "`<a>` repeated, none closed"),
    ("lone_end_tags", "`<a>` × k, then `</z>` × k"),
    ("lt_lt", "`<<` repeated"),
    ("lt_space", "`< ` repeated"),
    ("many_attributes", "one start tag, 50 000 attributes"),
    ("huge_value", "one attribute value of 1 MiB"),
    ("comments_pis", "100 000 comments and processing instructions"),
    ("deep_nesting", "100 000 levels of well-formed nesting"),
]
CPU_STEPS = [
    ("extraction", "change details measured and read (`CParseXml::ParseChangeInfo`, as the row writer runs it)"),
    ("id", "`Id`: GUID and its text"),
    ("int_ip", "`IntIP` from `MachineIP`"),
    ("rendering", "statement rendering for the debugger output"),
    ("alert", "alert packet (`BuildChangeAlert`)"),
    ("parameters", "the twelve values bound to the client layer's command"),
]
# Steps of the reference host, shown apart: they are not the module's, and
# the alert line includes the packet above.
HOST_CPU_STEPS = [
    ("alert_line", "alert packet and its JSON line, as the reference host delivers it"),
]
HOSTILE_SIZES = ["256KiB", "512KiB", "1MiB"]
# The small documents with their sizes as the tables show them.
SMALL_DOCUMENTS = [("tiny", "38 B"), ("typical", "1.5 KB"), ("device_list", "1.7 KB")]
# The documents bench_xml also times cold ("xml/cold/<document>/<parser>").
COLD_DOCUMENTS = ["tiny", "typical", "device_list", "large/1MiB"]
LARGE_SIZES = ["16KiB", "64KiB", "256KiB", "512KiB", "1MiB", "4MiB", "16MiB"]


def load_json(path):
    if not path or not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)


def medians(run):
    """name -> row of the median aggregate (or the single run)."""
    rows = {}
    if run is None:
        return rows
    for row in run["benchmarks"]:
        if row.get("run_type") == "aggregate":
            if row.get("aggregate_name") == "median":
                rows[row["run_name"]] = row
        else:
            rows.setdefault(row["run_name"], row)
    return rows


def repetitions(run):
    """The repetitions of the run's rows, as its aggregates report them."""
    for row in (run or {}).get("benchmarks", []):
        if row.get("run_type") == "aggregate":
            return row.get("repetitions", 1)
    return 1


def seconds(row):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[row["time_unit"]]
    return row["real_time"] * scale


def fmt_time(value):
    if value is None:
        return "—"
    if value < 1e-6:
        return f"{value * 1e9:.0f} ns"
    if value < 1e-3:
        return f"{value * 1e6:.2f} µs"
    if value < 1:
        return f"{value * 1e3:.2f} ms"
    return f"{value:.2f} s"


def fmt_rate(value):
    return "—" if value is None else f"{value / 1e6:,.0f}"


def fmt_ratio(value):
    return "—" if value is None else f"{value:.2f}×"


def run_text(command):
    try:
        return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def package_versions():
    out = []
    for package in PEER_PACKAGES:
        version = run_text(["dpkg-query", "-W", "-f=${Version}", package])
        out.append((package, version or "not installed"))
    return out


def machine_facts():
    model = ""
    for line in run_text(["lscpu"]).splitlines():
        if line.startswith("Model name:"):
            model = line.split(":", 1)[1].strip()
    with open("/proc/meminfo", encoding="ascii") as handle:
        memory_kib = int(re.search(r"MemTotal:\s+(\d+)", handle.read()).group(1))
    return {
        "model": model or platform.processor() or "unknown",
        "cores": os.cpu_count(),
        "memory": f"{memory_kib / 1024 / 1024:.1f} GiB",
        "kernel": platform.release(),
        "compiler": run_text(["c++", "--version"]).splitlines()[0] if run_text(["c++", "--version"]) else "unknown",
    }


class Targets:
    """Collects each target with its measured ratio and whether it was met."""

    def __init__(self):
        self.rows = []

    def add(self, name, measured, limit, at_most=True, shown=None, unit="×", required=None):
        required = required or limit_text(limit, at_most, unit)
        if measured is None:
            self.rows.append((name, "not measured", required, "not measured"))
            return
        met = measured <= limit if at_most else measured >= limit
        self.rows.append((name, shown or fmt_ratio(measured), required, "met" if met else "**missed**"))

    def missed(self):
        return [row for row in self.rows if row[3] != "met"]


def limit_text(limit, at_most, unit="×"):
    return ("≤ " if at_most else "≥ ") + f"{limit:.2f}{unit}"


FIXED_ALLOCATOR = "fixed allocator"
DEFAULT_ALLOCATOR = "default allocator"


class Pairs:
    """The target ratios timed pair by pair in turn (bench_xml_pairs), by their
    two rows, with the allocator setting the run had: `fixed` is the
    GLIBC_TUNABLES of every other benchmark process (allocator.txt), and a run
    that names none had the C library's default."""

    def __init__(self, run, fixed=""):
        self.rounds = run["rounds"] if run else 0
        self.batch_ms = run["batch_ms"] if run else 0
        self.by_rows = {(p["first"], p["second"]): p for p in (run["pairs"] if run else [])}
        tunables = run.get("glibc_tunables", fixed) if run else None
        if tunables is None:
            self.setting = None
        elif tunables == "":
            self.setting = DEFAULT_ALLOCATOR
        elif tunables == fixed:
            self.setting = FIXED_ALLOCATOR
        else:
            self.setting = f"allocator GLIBC_TUNABLES={tunables}"

    def get(self, first, second):
        return self.by_rows.get((first, second))

    def median(self, first, second, inverse=False):
        pair = self.get(first, second)
        if not pair:
            return None
        return 1 / pair["ratio_median"] if inverse else pair["ratio_median"]


def xml_time(rows, document, parser):
    row = rows.get(f"xml/{document}/{parser}")
    return seconds(row) if row else None


def sum_or_none(first, second):
    return None if first is None or second is None else first + second


def ratio(numerator, denominator):
    if numerator is None or denominator is None or denominator == 0:
        return None
    return numerator / denominator


def parse_memory(path):
    """The 16 MiB resident rises by parser, the last header line, and the heap
    peaks by document and parser ("heap document parser bytes" lines)."""
    peaks = {}
    heap = {}
    if not path or not os.path.exists(path):
        return peaks, "", heap
    header = ""
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.strip()
            if line.startswith("#"):
                header = line.lstrip("# ")
                continue
            parts = line.split()
            if len(parts) == 2:
                peaks[parts[0]] = None if parts[1] == "failed" else int(parts[1])
            elif len(parts) == 4 and parts[0] == "heap":
                heap.setdefault(parts[1], {})[parts[2]] = None if parts[3] == "failed" else int(parts[3])
    return peaks, header, heap


THREAD_MEMORY_LINE = re.compile(r"(\d+) threads, texts of (\d+) units: VmData ([-+][\d.]+) MiB, "
                                r"VmRSS ([-+][\d.]+) MiB over tiny texts; engine's blocks in use (\d+) bytes")

# The runs of bench_xml_threads that scripts/bench makes, as (threads, nominal
# units, label); each has to keep at most THREAD_MEMORY_LIMIT_MIB of VmData.
THREAD_MEMORY_CASES = [(16, 2000000, "16 live threads after 2M-unit texts"),
                       (64, 8000, "64 live threads after 8,000-unit texts")]
THREAD_MEMORY_LIMIT_MIB = 16.0


def parse_threads(path):
    """The bench_xml_threads lines by thread count: units, VmData and VmRSS
    rises in MiB, the engine's bytes in use."""
    runs = {}
    if not path or not os.path.exists(path):
        return runs
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            match = THREAD_MEMORY_LINE.search(line)
            if match:
                runs[int(match.group(1))] = {"units": int(match.group(2)), "data": float(match.group(3)),
                                             "resident": float(match.group(4)), "engine": int(match.group(5))}
    return runs


def thread_memory_section(out, runs, targets):
    out.append("### What live threads keep after large texts\n")
    out.append("`bench_xml_threads THREADS UNITS`, on the C library's default allocator (`GLIBC_TUNABLES` unset): every "
               "thread parses the tiny details, then a large document four times and destroys it, and stays alive. "
               "The figures are the process's rises over the tiny texts' phase, whose threads' stacks and heap arenas "
               "are the base; the engine's own count of heap blocks in use is beside them.\n")
    out.append("| case | text units | VmData kept | VmRSS kept | engine's blocks in use |")
    out.append("|---|---:|---:|---:|---:|")
    for threads, _, label in THREAD_MEMORY_CASES:
        run = runs.get(threads)
        if run:
            out.append(f"| {label} | {run['units']:,} | {run['data']:+.1f} MiB | {run['resident']:+.1f} MiB | "
                       f"{run['engine']:,} bytes |")
        targets.add(f"{label}: VmData kept", run["data"] if run else None, THREAD_MEMORY_LIMIT_MIB,
                    shown=f"{run['data']:+.1f} MiB" if run else None, unit=" MiB")
    out.append("")


def heap_size(value):
    if value is None:
        return "failed"
    if value >= 2**20:
        return f"{value / 2**20:.1f} MiB"
    return f"{value / 1024:.1f} KiB"


# The parsers that do the module's whole job, so that their throughputs
# compare; expat stops at the first start element and stays in the tables.
PLOTTED_PARSERS = [parser for parser in PARSERS if parser != "expat"]
CONVERSION = "utf16_to_utf8"
CONVERSION_LABEL = "UTF-16 → UTF-8 conversion alone"
# The documents and parsers whose instructions per job scripts/bench counts.
COUNTED_DOCUMENTS = ["tiny", "typical", "device_list", "large/1MiB"]
COUNTED_PARSERS = ["quarvelin", "pugixml", "pugixml_utf16", "rapidxml"]
PLOT_BASELINE = "pugixml"


def run_gnuplot(script):
    result = subprocess.run(["gnuplot"], input=script, text=True, capture_output=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        return False
    return True


# One colour per line or bar, far apart in hue and in lightness, none pale: each
# stays visible beside its neighbours and against the dashed 1.0 line.
PLOT_COLOURS = ["#1f4e9c", "#d1495b", "#2a9d3f", "#7b3fa0", "#e07b00", "#00838f", "#5d4037", "#c2185b"]


def binary_size(value):
    """A size in bytes as a tick label in binary units: 38 B, 1.5 KiB, 16 KiB, 1 MiB."""
    for unit, scale in (("MiB", 2**20), ("KiB", 2**10)):
        if value >= scale:
            amount = value / scale
            return f"{amount:.0f} {unit}" if abs(amount - round(amount)) < 0.05 else f"{amount:.1f} {unit}"
    return f"{value:.0f} B"


def write_plot(rows, docs_dir, work_dir):
    """Each comparable parser's throughput over pugixml's (default) at the same
    document size, against the size (gnuplot)."""
    documents = ["tiny", "typical"] + [f"large/{size}" for size in LARGE_SIZES]
    data_path = os.path.join(work_dir, "throughput.dat")
    sizes = []
    with open(data_path, "w", encoding="utf-8") as data:
        for parser in PLOTTED_PARSERS:
            data.write(f'"{PARSER_LABELS[parser]}"\n')
            for document in documents:
                row = rows.get(f"xml/{document}/{parser}")
                baseline = rows.get(f"xml/{document}/{PLOT_BASELINE}")
                if row and baseline and baseline["bytes_per_second"] > 0:
                    data.write(f'{row["doc_bytes"]:.0f} {row["bytes_per_second"] / baseline["bytes_per_second"]:.4f}\n')
                    if row["doc_bytes"] not in sizes:
                        sizes.append(row["doc_bytes"])
            data.write("\n\n")
    plot_name = "performance-throughput.png"
    # A tick closer than half a decade to the one before it takes the second
    # line, so that neighbours such as 256 KiB and 512 KiB do not overlap.
    tic_list = []
    previous = None
    for size in sorted(sizes):
        crowded = previous is not None and math.log10(size / previous) < 0.5 and not tic_list[-1][1]
        tic_list.append((size, crowded))
        previous = size
    tics = ", ".join(f'"{chr(92) + "n" if crowded else ""}{binary_size(size)}" {size:.0f}' for size, crowded in tic_list)
    styles = "\n".join(f"set linetype {i + 1} linecolor rgb '{colour}' linewidth 2 pointtype {i + 4} pointsize 1.2"
                       for i, colour in enumerate(PLOT_COLOURS))
    script = f"""
set terminal pngcairo size 1000,680 noenhanced font 'sans,10'
set output '{os.path.join(docs_dir, plot_name)}'
set title 'The module XML job: throughput relative to pugixml (default) at each document size'
{styles}
set logscale x
set xrange [25:3e7]
set yrange [0:*]
set xtics ({tics})
set xlabel 'document size (UTF-8, log scale)'
set ylabel 'throughput / pugixml default throughput (above 1: faster)'
set key below maxrows 4 height 1.5
set grid
plot for [i=0:{len(PLOTTED_PARSERS) - 1}] '{data_path}' index i using 1:2 with linespoints linetype i + 1 title columnheader(1), \\
     1 with lines dashtype 2 linewidth 1.5 linecolor rgb '#333333' notitle
"""
    return plot_name if run_gnuplot(script) else None


def write_message_plot(message, docs_dir, work_dir):
    """Rows per second of each form of the message path at 1 and 8 threads, as
    bars in clusters by thread count; each bar carries its rate and its paired
    ratio to the prepare-once loop, and the legend lists the forms in the order
    of the bars."""
    if message is None:
        return None
    forms = []
    for row in message["rows"]:
        if row["label"] not in forms:
            forms.append(row["label"])
    by_key = {(row["label"], row["threads"]): row for row in message["rows"]}
    threads = sorted({row["threads"] for row in message["rows"]})
    cluster_width = len(forms) + 1.5
    data_path = os.path.join(work_dir, "message.dat")
    with open(data_path, "w", encoding="utf-8") as data:
        for index, form in enumerate(forms):
            data.write(f'"{form}"\n')
            for cluster, count in enumerate(threads):
                row = by_key.get((form, count))
                if not row:
                    continue
                x = cluster * cluster_width + index - (len(forms) - 1) / 2
                versus = row.get("paired_ratio_to_prepare_once")
                ratio = f"{versus:.2f}×" if versus is not None else ""
                data.write(f'{x:.3f} {row["rows_per_second"]:.0f} "{row["rows_per_second"]:,.0f}" "{ratio}"\n')
            data.write("\n\n")
    tics = ", ".join(f'"{count} thread{"s" if count > 1 else ""}" {cluster * cluster_width:.3f}'
                     for cluster, count in enumerate(threads))
    styles = "\n".join(f"set linetype {i + 1} linecolor rgb '{colour}'" for i, colour in enumerate(PLOT_COLOURS))
    plot_name = "performance-message-path.png"
    script = f"""
set terminal pngcairo size 1000,680 noenhanced font 'sans,10'
set output '{os.path.join(docs_dir, plot_name)}'
set title 'The message path: rows stored per second (median of the cycles), and each form over prepare-once, paired per turn'
{styles}
set style fill solid 0.85 border rgb '#222222'
set boxwidth 0.9
set xrange [{-cluster_width / 2:.3f}:{(len(threads) - 0.5) * cluster_width:.3f}]
set yrange [0:*]
set offsets 0, 0, graph 0.12, 0
set xtics ({tics}) scale 0
set ylabel 'rows per second'
set key below vertical maxcols 1 left
set grid ytics
plot for [i=0:{len(forms) - 1}] '{data_path}' index i using 1:2 with boxes linetype i + 1 title columnheader(1), \\
     for [i=0:{len(forms) - 1}] '{data_path}' index i using 1:2:3 with labels offset 0,1.9 font 'sans,9' notitle, \\
     for [i=0:{len(forms) - 1}] '{data_path}' index i using 1:2:4 with labels offset 0,0.8 font 'sans,9' notitle
"""
    return plot_name if run_gnuplot(script) else None


PAIRED = ", paired per round"


def xml_target(targets, pair_runs, name, first, second, fallback, limit, at_most=True, inverse=False):
    """A target a row per allocator setting: from its paired rounds when the
    run has them; on the fixed allocator, which bench_xml's rows ran with,
    else from the two rows' medians."""
    for setting, pairs in pair_runs:
        paired = pairs.median(first, second, inverse)
        if paired is not None:
            targets.add(f"{name}{PAIRED}, {setting}", paired, limit, at_most)
        elif setting == FIXED_ALLOCATOR:
            targets.add(f"{name}, {setting}", fallback, limit, at_most)
        else:
            targets.add(f"{name}{PAIRED}, {setting}", None, limit, at_most)


def pair_runs(*runs):
    """(setting, Pairs) of each run, the fixed allocator's always first, even unmeasured."""
    named = [(FIXED_ALLOCATOR, runs[0])] + [(run.setting, run) for run in runs[1:] if run.setting]
    return named + ([] if any(setting == DEFAULT_ALLOCATOR for setting, _ in named)
                    else [(DEFAULT_ALLOCATOR, Pairs(None))])


def pairs_section(out, rows, runs):
    runs = [(setting, pairs) for setting, pairs in runs if pairs.by_rows]
    if not runs:
        return
    out.append("### The target ratios, paired\n")
    out.append(f"Each ratio of the targets timed as its own pair of rows, taken in turn ({runs[0][1].rounds} rounds; "
               f"each row a batch of jobs of about {runs[0][1].batch_ms} ms, the order swapped every round), so that "
               "a change in the machine's speed during the run falls on both rows of a round. The median and "
               "quartiles are over the rounds' ratios; the last column is the ratio of the two rows' medians in "
               "the tables above (fixed allocator), timed minutes apart. A `cold/` row takes the next copy of "
               "its text at every job, as the cold rows above. The pairs ran once on the fixed allocator and "
               "once on the C library's default one (GLIBC_TUNABLES unset, as a host process that sets "
               "nothing), there each pair in a process of its own, so that no pair runs on thresholds another "
               "pair's blocks have raised; a figure holds for the setting named above its table.\n")
    for setting, pairs in runs:
        out.append(f"{setting[0].upper()}{setting[1:]}:\n")
        out.append("| first row | second row | first / second, paired | quartiles | from the medians above |")
        out.append("|---|---|---:|---:|---:|")
        for (first, second), pair in pairs.by_rows.items():
            unpaired = ratio(xml_time(rows, *first.rsplit("/", 1)), xml_time(rows, *second.rsplit("/", 1)))
            out.append(f"| {first} | {second} | {fmt_ratio(pair['ratio_median'])} | "
                       f"{pair['ratio_q1']:.2f}–{pair['ratio_q3']:.2f} | {fmt_ratio(unpaired)} |")
        out.append("")


def xml_sections(out, rows, targets, pairs, peaks, memory_header, heap, check_line):
    out.append("## XML: the module's job against peer parsers\n")
    out.append("Each row runs the whole job: parse the details, find the top-level `Item`, read `ChangType` and "
               "`ChangProject`, convert both to int. Ours is the row writer's own step, `CParseXml::ParseChangeInfo` on the "
               "NUL-terminated UTF-16 text (measuring it included), the function the module runs. The peers are "
               "given the UTF-8 form for free, made before the clock starts (the comparison the targets use); "
               "`pugixml_utf16` is pugixml handed the module's UTF-16 text on its own UTF-16 path "
               "(`load_buffer(…, encoding_utf16_le)`), as a user replacing our engine would; "
               f"`{CONVERSION}` is the conversion alone (`platform::Utf16ToUtf8`), what a caller converting first "
               "adds to a UTF-8 peer. RapidXML parses in situ and so copies the text once per run (one "
               "allocation). Throughput is bytes of UTF-8 per second for every parser. Expat is stopped at the "
               "first start element (the `Item`), so its time does not grow with the document; it is shown, not "
               "compared, and is in no target and not in the plot.\n")
    if check_line:
        out.append(f"Start-up check: {check_line}.\n")

    out.append("### Small documents\n")
    out.append("The typical text is an old and a new hardware configuration (14 elements of several attributes "
               "each); the device list is what an agent sends for a machine's devices (22 elements: the `Item`, "
               "a `Devices` and 20 `Device` elements of four attributes each).\n")
    out.append("| parser | " + " | ".join(f"{document.replace('_', ' ')} ({size})" for document, size in SMALL_DOCUMENTS) +
               " | " + " | ".join(f"{document.replace('_', ' ')} vs ours" for document, _ in SMALL_DOCUMENTS) + " |")
    out.append("|---|" + "---:|" * (2 * len(SMALL_DOCUMENTS)))
    ours = [xml_time(rows, document, "quarvelin") for document, _ in SMALL_DOCUMENTS]

    def small_row(label, times):
        out.append(f"| {label} | " + " | ".join(fmt_time(time) for time in times) + " | " +
                   " | ".join(fmt_ratio(ratio(time, our)) for time, our in zip(times, ours)) + " |")

    for parser in PARSERS:
        small_row(PARSER_LABELS[parser], [xml_time(rows, document, parser) for document, _ in SMALL_DOCUMENTS])
    conversion = [xml_time(rows, document, CONVERSION) for document, _ in SMALL_DOCUMENTS]
    small_row(CONVERSION_LABEL, conversion)
    for parser in ["pugixml", "rapidxml"]:
        small_row(f"{CONVERSION_LABEL.split(' alone')[0]}, then {PARSER_LABELS[parser]} (sum of the two rows)",
                  [sum_or_none(xml_time(rows, document, parser), converted)
                   for (document, _), converted in zip(SMALL_DOCUMENTS, conversion)])
    out.append("")
    out.append("The last columns give the peer's time over ours: above 1 the peer is slower.\n")

    for document, peer, label, limit in [("typical", "rapidxml", "RapidXML time (UTF-8 for free)", 1.0),
                                         ("typical", "pugixml", "pugixml default time (UTF-8 for free)", 0.8),
                                         ("tiny", "pugixml", "pugixml default time (UTF-8 for free)", 1.0),
                                         ("typical", "pugixml_utf16",
                                          "pugixml default time given the UTF-16 text", 0.35),
                                         ("device_list", "rapidxml", "RapidXML time (UTF-8 for free)", 1.0),
                                         ("device_list", "pugixml", "pugixml default time (UTF-8 for free)", 0.8),
                                         ("device_list", "pugixml_utf16",
                                          "pugixml default time given the UTF-16 text", 0.35)]:
        xml_target(targets, pairs, f"{document}: our step's time / {label}", f"{document}/quarvelin",
                   f"{document}/{peer}",
                   ratio(xml_time(rows, document, "quarvelin"), xml_time(rows, document, peer)), limit)
    cold_section(out, rows, targets, pairs)

    out.append("### Large documents (MB/s)\n")
    out.append("| parser | " + " | ".join(LARGE_SIZES) + " |")
    out.append("|---|" + "---:|" * len(LARGE_SIZES))
    for parser in PARSERS + [CONVERSION]:
        cells = []
        for size in LARGE_SIZES:
            row = rows.get(f"xml/large/{size}/{parser}")
            cells.append(fmt_rate(row["bytes_per_second"]) if row else "—")
        label = PARSER_LABELS.get(parser, CONVERSION_LABEL)
        out.append(f"| {label} | " + " | ".join(cells) + " |")
    out.append("")
    for size in ["1MiB", "16MiB"]:
        xml_target(targets, pairs, f"large {size}: our step's throughput / pugixml default throughput (UTF-8 for free)",
                   f"large/{size}/quarvelin", f"large/{size}/pugixml",
                   ratio(xml_time(rows, f"large/{size}", "pugixml"), xml_time(rows, f"large/{size}", "quarvelin")),
                   1.1, at_most=False, inverse=True)

    out.append("### Peak memory of one 16 MiB parse\n")
    if memory_header:
        out.append(f"{memory_header[0].upper()}{memory_header[1:]}. Each parser runs once in a child process of its own; the figure is how far "
                   "the resident high-water mark rose above the resident size before the job (the parser's copy of "
                   "its input included, the input itself not).\n")
    out.append("| parser | peak rise |")
    out.append("|---|---:|")
    for parser in PARSERS:
        if parser in peaks:
            value = peaks[parser]
            out.append(f"| {PARSER_LABELS[parser]} | {'failed' if value is None else f'{value / 2**20:.1f} MiB'} |")
    out.append("")
    if heap:
        documents = list(heap)
        out.append("### Heap high-water mark of one parse\n")
        out.append("How far the bytes of live heap blocks (their usable sizes, counted by the benchmark's own "
                   "malloc family) rose over one job, in a child process per parser as above. The resident mark "
                   "cannot show a small parse, which fits in memory the heap holds already.\n")
        out.append("| parser | " + " | ".join(documents) + " |")
        out.append("|---|" + "---:|" * len(documents))
        for parser in PARSERS:
            if any(parser in heap[document] for document in documents):
                cells = [heap_size(heap[document][parser]) if parser in heap[document] else "" for document in documents]
                out.append(f"| {PARSER_LABELS[parser]} | " + " | ".join(cells) + " |")
        out.append("")
    if peaks.get("quarvelin") and peaks.get("pugixml"):
        targets.add("16 MiB peak memory: ours / pugixml default", peaks["quarvelin"] / peaks["pugixml"], 1.0)
    else:
        targets.add("16 MiB peak memory: ours / pugixml default", None, 1.0)

    out.append("### Hostile documents (CXmlDocument)\n")
    well_formed = xml_time(rows, "large/1MiB", "quarvelin")
    out.append(f"Every hostile text starts with the start tag of an `Item` carrying the two attributes, then the "
               f"shape. Compared with the 1 MiB well-formed document ({fmt_time(well_formed)}). Growth is "
               "log₂(t(1 MiB) / t(256 KiB)) / 2: 1 for linear time, 2 for quadratic.\n")
    out.append("| shape | 256 KiB | 512 KiB | 1 MiB | 1 MiB / well-formed 1 MiB | growth |")
    out.append("|---|---:|---:|---:|---:|---:|")
    worst_growth = None
    for shape, description in HOSTILE_SHAPES:
        times = [xml_time(rows, f"hostile/{shape}/{size}", "quarvelin") for size in HOSTILE_SIZES]
        against = ratio(times[2], well_formed)
        growth = None
        if times[0] and times[2]:
            growth = math.log2(times[2] / times[0]) / 2
            worst_growth = growth if worst_growth is None else max(worst_growth, growth)
        out.append(f"| {shape}: {description} | " + " | ".join(fmt_time(t) for t in times) +
                   f" | {fmt_ratio(against)} | {'—' if growth is None else f'{growth:.2f}'} |")
        xml_target(targets, pairs, f"hostile {shape} 1 MiB / well-formed 1 MiB", f"hostile/{shape}/1MiB/quarvelin",
                   "large/1MiB/quarvelin", against, 3.0)
    out.append("")
    floor_rows = [(shape, xml_time(rows, f"hostile/{shape}/1MiB", "record_floor"),
                   xml_time(rows, f"hostile/{shape}/1MiB", "quarvelin"),
                   rows.get(f"xml/hostile/{shape}/1MiB/record_floor", {}).get("records"))
                  for shape, _ in HOSTILE_SHAPES if xml_time(rows, f"hostile/{shape}/1MiB", "record_floor")]
    if floor_rows:
        out.append("The index's own floor on the shapes of many opened elements: every element's 32-byte record "
                   "written once, in the form the implicit close at the end leaves it, in a plain loop of two "
                   "16-byte stores per record that reads no text (`record_floor` in the raw results). Measured "
                   "in the same run:\n")
        out.append("| shape | elements | records alone | records alone / well-formed 1 MiB | CXmlDocument / records alone |")
        out.append("|---|---:|---:|---:|---:|")
        for shape, floor, ours, records in floor_rows:
            count = "—" if records is None else f"{records:,.0f}"
            out.append(f"| {shape} | {count} | {fmt_time(floor)} | {fmt_ratio(ratio(floor, well_formed))} | "
                       f"{fmt_ratio(ratio(ours, floor))} |")
        out.append("")
    targets.add("hostile: worst growth exponent (1 linear, 2 quadratic)", worst_growth, 1.2,
                shown=None if worst_growth is None else f"{worst_growth:.2f}", unit="")

    out.append("Peers on the 1 MiB hostile texts, for comparison. A conforming parser stops at the first error, so "
               "on the malformed shapes its time is the time to that error; tinyxml2 takes no processing "
               "instruction inside an element, tinyxml2 and libxml2 refuse deep nesting (limits of 100 and 256 "
               "levels), and RapidXML is not run on the deeply nested shapes, where its recursion overflows the "
               "stack.\n")
    parser_table_header(out, "shape", PARSERS)
    for shape, _ in HOSTILE_SHAPES:
        cells = [fmt_time(xml_time(rows, f"hostile/{shape}/1MiB", parser)) for parser in PARSERS]
        out.append(f"| {shape} | " + " | ".join(cells) + " |")
    out.append("")


def cold_section(out, rows, targets, pairs):
    """The cold rows: every job on the next copy of its text in a ring."""
    out.append("### Cold rows: a new copy of the text at every job\n")
    copies = {document: rows.get(f"xml/cold/{document}/quarvelin", {}).get("copies") for document in COLD_DOCUMENTS}
    if not any(copies.values()):
        out.append("Not measured in this run.\n")
    else:
        counts = ", ".join(
            f"{document} {count:,.0f} ({binary_size(count * rows[f'xml/cold/{document}/quarvelin']['doc_bytes'])} "
            "of UTF-8)" for document, count in copies.items() if count)
        out.append("The rows above parse one text at one address, job after job: after the first job the text, and "
                   "every line the parse touches, is in the core's first-level cache. The module meets a new record "
                   "per message. Here every job takes the next of many copies of its text, each copy in allocations "
                   "of its own at its own address, all made before the timing, visited in a fixed shuffled order "
                   f"(copies: {counts}; the UTF-16 copies take twice that). A small text has 4,096 copies: on "
                   "the typical texts the ring is past a core's own caches (1 MiB of second level here) but within "
                   "the 32 MiB last-level cache; tiny's ring stays within the second level, so its row shows new "
                   "addresses more than cache misses. The 1 MiB text has as many copies as take 64 MiB of UTF-8, "
                   "twice the last-level cache, so that a lap reads every copy from memory. Each parser reads its best form: the peers the UTF-8 "
                   "copies, ours the UTF-16 ones (twice the bytes); RapidXML copies the ring's copy into a fresh "
                   "buffer inside the timing and parses that, as in its hot rows. Times per job; the 1 MiB column "
                   "in MB/s of UTF-8; \"× hot\" is the cold row's time over the same parser's hot row's above "
                   "(above 1: slower cold).\n")
        header = []
        for document in COLD_DOCUMENTS:
            name = document.replace("_", " ").replace("large/", "")
            header += [f"{name} cold" + (" (MB/s)" if document.startswith("large/") else ""), "× hot"]
        out.append("| parser | " + " | ".join(header) + " |")
        out.append("|---|" + "---:|" * len(header))
        for parser in PARSERS:
            cells = []
            for document in COLD_DOCUMENTS:
                cold, hot = xml_time(rows, f"cold/{document}", parser), xml_time(rows, document, parser)
                row = rows.get(f"xml/cold/{document}/{parser}")
                if document.startswith("large/"):
                    cells.append(fmt_rate(row["bytes_per_second"]) if row else "—")
                else:
                    cells.append(fmt_time(cold))
                cells.append(fmt_ratio(ratio(cold, hot)))
            out.append(f"| {PARSER_LABELS[parser]} | " + " | ".join(cells) + " |")
        out.append("")
    for document, peer, label, limit in [("typical", "pugixml", "pugixml default time (UTF-8 for free)", 0.75),
                                         ("device_list", "pugixml", "pugixml default time (UTF-8 for free)", 0.75),
                                         ("tiny", "pugixml", "pugixml default time (UTF-8 for free)", 0.70),
                                         ("typical", "rapidxml", "RapidXML time (UTF-8 for free)", 0.90),
                                         ("device_list", "rapidxml", "RapidXML time (UTF-8 for free)", 0.90)]:
        xml_target(targets, pairs, f"cold {document}: our step's time / {label}", f"cold/{document}/quarvelin",
                   f"cold/{document}/{peer}",
                   ratio(xml_time(rows, f"cold/{document}", "quarvelin"), xml_time(rows, f"cold/{document}", peer)),
                   limit)
    xml_target(targets, pairs, "cold large 1MiB: our step's throughput / pugixml default throughput (UTF-8 for free)",
               "cold/large/1MiB/quarvelin", "cold/large/1MiB/pugixml",
               ratio(xml_time(rows, "cold/large/1MiB", "pugixml"), xml_time(rows, "cold/large/1MiB", "quarvelin")),
               1.30, at_most=False, inverse=True)


def parser_table_header(out, first, parsers):
    """A table's header: `first`, then a right-aligned column per parser."""
    out.append(f"| {first} | " + " | ".join(PARSER_LABELS[p] for p in parsers) + " |")
    out.append("|---|" + "---:|" * len(parsers))


def load_instructions(path):
    """(document, parser) -> instructions per job, from scripts/bench's
    callgrind counts, one "document parser count" a line."""
    counts = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as handle:
            for line in handle:
                parts = line.split()
                if len(parts) == 3:
                    counts[(parts[0], parts[1])] = int(parts[2])
    return counts


def instructions_section(out, rows, targets, counts):
    out.append("### Instructions per job\n")
    if not counts:
        out.append("Not counted in this run (no valgrind).\n")
    else:
        out.append("Counted by callgrind (`bench_xml_profile`, collection on inside the job function only, so the "
                   "making of the document is not counted; the count is the run's total over its jobs), beside "
                   "the times of the rows above. In brackets, instructions per nanosecond: the count per job over "
                   "the row's median time per job, hot and then cold (the same instructions; the cold row waits "
                   "for its text): how fast this machine runs each parser's instructions, apart from how many "
                   "each needs; a hot row's is high because all of a hot job's lines are in the first-level cache "
                   "and its branches are learnt. Under callgrind the C library picks other string functions than "
                   "it picks on the machine itself, and callgrind counts a `rep movsb` copy as one instruction per "
                   "byte.\n")
        parser_table_header(out, "document", COUNTED_PARSERS)
        for document in COUNTED_DOCUMENTS:
            cells = []
            for parser in COUNTED_PARSERS:
                count = counts.get((document, parser))
                if count is None:
                    cells.append("—")
                    continue
                rates = [f"{count / (time * 1e9):.1f}" for time in
                         (xml_time(rows, document, parser), xml_time(rows, f"cold/{document}", parser)) if time]
                cells.append(f"{count:,}" + (f" ({', '.join(rates)}/ns)" if rates else ""))
            out.append(f"| {document} | " + " | ".join(cells) + " |")
        out.append("")
    for document in COUNTED_DOCUMENTS:
        peers = [counts.get((document, parser)) for parser in ["pugixml", "rapidxml"]]
        ours = counts.get((document, "quarvelin"))
        fewest = None if None in peers else min(peers)
        targets.add(f"{document}: our instructions per job / the fewer of pugixml's and RapidXML's (UTF-8 for free)",
                    ratio(ours, fewest), 1.0 - 1e-9, required="< 1.00×")


def report_section(out, report_rows):
    if not report_rows:
        return
    out.append("## Parse report: one entry\n")
    out.append("`AddReportEntry` appending an `unended_start_tag` entry with all three attributes to a report of the "
               "given length (1000 units is the limit: the call returns without work).\n")
    out.append("| report length (units) | time per entry |")
    out.append("|---:|---:|")
    for units in [0, 500, 999, 1000]:
        row = report_rows.get(f"report/AddReportEntry/{units}")
        out.append(f"| {units} | {fmt_time(seconds(row)) if row else '—'} |")
    out.append("")


def fmt_quartiles(row):
    quartiles = row.get("paired_ratio_quartiles")
    return f"{fmt_ratio(quartiles[0])}–{fmt_ratio(quartiles[1])}" if quartiles else "—"


def spool_section(out, message, targets):
    """The module's message path again, with its spool on and the server healthy."""
    out.append("### With the spool on\n")
    labels = {1: "message path with the spool on, 1 thread: module rows/s / prepare-once rows/s, paired per turn",
              8: "message path with the spool on, 8 threads: module rows/s / prepare-once rows/s, paired per turn"}
    if message is None:
        out.append("Not measured in this run.\n")
        for threads in [1, 8]:
            targets.add(labels[threads], None, 0.95, at_most=False)
        return
    out.append("The same forms, the module loaded with `[spool] dir` set and the server healthy: no row goes to "
               "the spool, the replay thread idles.\n")
    out.append("| form | threads | rows/s (median) | client CPU per row | vs prepare-once, paired | its quartiles |")
    out.append("|---|---:|---:|---:|---:|---:|")
    by_key = {(row["form"], row["threads"]): row for row in message["rows"]}
    for row in message["rows"]:
        out.append(f"| {row['label']} | {row['threads']} | {row['rows_per_second']:,.0f} | "
                   f"{fmt_time(row.get('client_cpu_seconds_per_row'))} | "
                   f"{fmt_ratio(row.get('paired_ratio_to_prepare_once'))} | {fmt_quartiles(row)} |")
    out.append("")
    for threads in [1, 8]:
        module = by_key.get(("module", threads))
        targets.add(labels[threads], module.get("paired_ratio_to_prepare_once") if module else None, 0.95,
                    at_most=False)


def load_message_instructions(path):
    """form -> instructions per row, from scripts/bench's "form total rows" lines."""
    if not os.path.exists(path):
        return {}
    counts = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            parts = line.split()
            if len(parts) == 3 and int(parts[2]) > 0:
                counts[parts[0]] = int(parts[1]) / int(parts[2])
    return counts


def message_instructions_section(out, counts, targets):
    """The module's DoMessage against the prepare-once loop's row, in instructions (callgrind)."""
    name = "message path: DoMessage instructions a row above the prepare-once loop's row (callgrind)"
    if "module" not in counts or "loop" not in counts:
        targets.add(name, None, 4000, required="≤ 4,000")
        return
    above = counts["module"] - counts["loop"]
    out.append("Instructions a row under callgrind, group commit off, one thread (`bench_message --forms "
               "prepare_once,module --rows-1 1000 --rows-8 0 --cycles 1`, warm-up rows included): "
               f"`DoMessage` {counts['module']:,.0f}, the prepare-once loop's row {counts['loop']:,.0f}, "
               f"{above:,.0f} above it.\n")
    targets.add(name, above, 4000, shown=f"{above:,.0f}", required="≤ 4,000")


def group_commit_section(out, message, targets):
    """The message path with group commit on, against both single-row loops."""
    out.append("### With group commit on\n")
    checks = [(1, "prepare-once", "paired_ratio_to_prepare_once", 0.97), (8, "prepare-once", "paired_ratio_to_prepare_once", 1.8),
              (16, "prepare-once", "paired_ratio_to_prepare_once", 2.0), (8, "autocommit", "paired_ratio_to_autocommit", 1.5)]
    def label(threads, peer):
        return (f"group commit on, {threads} thread{'s' if threads > 1 else ''}: module rows/s / {peer} rows/s, "
                "paired per turn")
    p99_label = "group commit on, 8 threads: module p99 latency / prepare-once p99 latency"
    if message is None:
        out.append("Not measured in this run.\n")
        for threads, peer, _, limit in checks:
            targets.add(label(threads, peer), None, limit, at_most=False)
        targets.add(p99_label, None, 1.0)
        return
    out.append("The same forms, the module loaded with `group_commit=on` in `[sqlconn]`: rows of messages that "
               "arrive while a commit is in flight share the next transaction. Every cycle's table is checked "
               "to hold exactly the rows stored.\n")
    out.append("| form | threads | rows/s (median) | p50 | p99 | client CPU per row | vs prepare-once, paired | "
               "its quartiles | vs autocommit, paired |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    by_key = {(row["form"], row["threads"]): row for row in message["rows"]}
    for row in message["rows"]:
        out.append(f"| {row['label']} | {row['threads']} | {row['rows_per_second']:,.0f} | "
                   f"{fmt_time(row['p50_seconds'])} | {fmt_time(row['p99_seconds'])} | "
                   f"{fmt_time(row.get('client_cpu_seconds_per_row'))} | "
                   f"{fmt_ratio(row.get('paired_ratio_to_prepare_once'))} | {fmt_quartiles(row)} | "
                   f"{fmt_ratio(row.get('paired_ratio_to_autocommit'))} |")
    out.append("")
    for threads, peer, key, limit in checks:
        module = by_key.get(("module", threads))
        targets.add(label(threads, peer), module.get(key) if module else None, limit, at_most=False)
    module, loop = by_key.get(("module", 8)), by_key.get(("prepare_once", 8))
    targets.add(p99_label, module["p99_seconds"] / loop["p99_seconds"] if module and loop else None, 1.0)


def limits_section(out, limits):
    """The server's own rows per second: the single-row loops with the log flushed at every commit and not."""
    out.append("### The server's limits\n")
    if not any(limits.values()):
        out.append("Not measured in this run.\n")
        return
    out.append("The Connector/C loops alone on the same server, with `innodb_flush_log_at_trx_commit` 1 (the "
               "log flushed to the disk at every commit, as in every run above) and 2 (written at every commit, "
               "flushed once a second): what one row per transaction costs the server with and without the "
               "wait for the disk, on 1 and 8 connections.\n")
    out.append("| form | threads | rows/s, flush at commit (1) | rows/s, flush once a second (2) |")
    out.append("|---|---:|---:|---:|")
    keyed = {flush: {(row["form"], row["threads"]): row for row in run["rows"]} for flush, run in limits.items() if run}
    keys = []
    for run in limits.values():
        for row in (run or {}).get("rows", []):
            if (row["form"], row["threads"]) not in keys:
                keys.append((row["form"], row["threads"]))
    labels = {row["form"]: row["label"] for run in limits.values() for row in (run or {}).get("rows", [])}
    for form, threads in keys:
        cells = []
        for flush in ("1", "2"):
            row = keyed.get(flush, {}).get((form, threads))
            cells.append(f"{row['rows_per_second']:,.0f}" if row else "—")
        out.append(f"| {labels[form]} | {threads} | {cells[0]} | {cells[1]} |")
    out.append("")


def message_section(out, message, cpu_rows, targets, soak):
    out.append("## Message path at the database's limit\n")
    if message is None:
        out.append("Not measured in this run.\n")
        targets.add("message path, 1 thread: module rows/s / prepare-once rows/s, paired per turn", None, 0.95, at_most=False)
        targets.add("message path, 8 threads: module rows/s / prepare-once rows/s, paired per turn", None, 0.95, at_most=False)
    else:
        out.append(message.get("description", "") + "\n")
        out.append("The paired column is the median over every group of turns of the form's turn rate over the "
                   "prepare-once turn's rate in the same group, with the quartiles of those ratios beside it; the "
                   "targets use it. The prepare-once loop run a second time is paired the same way: its ratio is "
                   "what the machine's noise alone makes of two identical forms. Client CPU per row is the "
                   "storing threads' own CPU time over their rows: the module's lead over a loop is set by what "
                   "it adds there, against the server's time per row.\n")
        out.append("| form | threads | rows/s (median) | each cycle | p50 | p99 | client CPU per row | "
                   "vs prepare-once, paired | its quartiles |")
        out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        by_key = {(row["form"], row["threads"]): row for row in message["rows"]}
        for row in message["rows"]:
            versus = row.get("paired_ratio_to_prepare_once")
            cycles = ", ".join(f"{value:,.0f}" for value in row.get("cycles_rows_per_second", []))
            out.append(f"| {row['label']} | {row['threads']} | {row['rows_per_second']:,.0f} | {cycles} | "
                       f"{fmt_time(row['p50_seconds'])} | {fmt_time(row['p99_seconds'])} | "
                       f"{fmt_time(row.get('client_cpu_seconds_per_row'))} | {fmt_ratio(versus)} | "
                       f"{fmt_quartiles(row)} |")
        out.append("")
        for threads in [1, 8]:
            module = by_key.get(("module", threads))
            measured = module.get("paired_ratio_to_prepare_once") if module else None
            targets.add(f"message path, {threads} thread{'s' if threads > 1 else ''}: module rows/s / prepare-once rows/s, paired per turn",
                        measured, 0.95, at_most=False)
    if cpu_rows:
        out.append("The module's CPU per message outside the database (one thread, no server involved; generated "
                   "records, cycled):\n")
        out.append("| step | time per message |")
        out.append("|---|---:|")
        total = 0.0
        for key, label in CPU_STEPS:
            row = cpu_rows.get(f"message_cpu/{key}")
            if row:
                total += seconds(row)
            out.append(f"| {label} | {fmt_time(seconds(row)) if row else '—'} |")
        out.append(f"| all of these | {fmt_time(total)} |")
        for key, label in HOST_CPU_STEPS:
            row = cpu_rows.get(f"message_cpu/{key}")
            out.append(f"| reference host: {label} | {fmt_time(seconds(row)) if row else '—'} |")
        out.append("")
    out.append(f"### Resident size over {soak['messages']:,} messages\n" if soak else
               "### Resident size over 1 000 000 messages\n")
    if soak is None:
        out.append("Not measured in this run.\n")
        targets.add("resident size over 1 000 000 messages: rise after warm-up", None, 0.05, required="≤ 5 %")
        return
    out.append(f"`quarvelin-host run --threads 8` replaying {soak['messages']:,} generated records from standard "
               f"input (`quarvelin-host generate`): {soak['rate']:,.0f} messages per second over {soak['seconds']:.0f} s, "
               f"{soak['failures']} database failures. The host's resident size was sampled every second; messages "
               "are placed by time. The rise is the largest sample after the first tenth of the run over the sample "
               "at that point.\n")
    out.append("| messages (by time) | resident size |")
    out.append("|---:|---:|")
    for messages, rss in soak["table"]:
        out.append(f"| {messages:,.0f} | {rss / 2**20:.1f} MiB |")
    out.append("")
    targets.add(f"resident size over {soak['messages']:,} messages: rise after warm-up", soak["drift"], 0.05,
                shown=f"{soak['drift'] * 100:+.1f} %", required="≤ 5 %")


def load_soak(results):
    """The soak run: samples 'epoch_seconds rss_bytes' and the host's summary."""
    rss_path = os.path.join(results, "soak-rss.txt")
    host_path = os.path.join(results, "soak-host.txt")
    if not (os.path.exists(rss_path) and os.path.exists(host_path)):
        return None
    with open(rss_path, encoding="ascii") as handle:
        samples = [tuple(float(v) for v in line.split()) for line in handle if len(line.split()) == 2]
    with open(host_path, encoding="utf-8", errors="replace") as handle:
        summary = handle.read()
    found = {key: re.search(pattern, summary, re.MULTILINE) for key, pattern in [
        ("messages", r"^messages\s+(\d+)"), ("seconds", r"^elapsed\s+([\d.]+) s"),
        ("failures", r"^database failures\s+(\d+)")]}
    if len(samples) < 3 or not all(found.values()):
        return None
    messages = int(found["messages"].group(1))
    seconds_run = float(found["seconds"].group(1))
    start, end = samples[0][0], samples[-1][0]
    placed = [(messages * (t - start) / (end - start), rss) for t, rss in samples]
    warm = next(i for i, (m, _) in enumerate(placed) if m >= messages / 10)
    base = placed[warm][1]
    drift = (max(rss for _, rss in placed[warm:]) - base) / base
    step = max(1, len(placed) // 10)
    table = placed[::step]
    if table[-1] != placed[-1]:
        table.append(placed[-1])
    return {"messages": messages, "seconds": seconds_run, "rate": messages / seconds_run if seconds_run else 0,
            "failures": int(found["failures"].group(1)), "drift": drift, "table": table}


def markdown_table(lines, heading):
    """The first table after the line `heading`: its header cells and its rows of cells."""
    start = lines.index(heading)
    table = []
    for line in lines[start + 1:]:
        if line.startswith("|"):
            table.append([cell.strip() for cell in line.strip().strip("|").split("|")])
        elif table:
            break
    if len(table) < 3:
        sys.exit(f"render_performance: no table after {heading!r}")
    return table[0], table[2:]


def parse_duration(text):
    number, unit = text.split()
    return float(number.replace(",", "")) * {"ns": 1e-9, "µs": 1e-6, "us": 1e-6, "ms": 1e-3, "s": 1.0}[unit]


def parse_bytes(text):
    number, unit = text.split()
    return float(number) * {"B": 1, "KB": 1000, "KiB": 1024, "MB": 1e6, "MiB": 2**20}[unit]


def figures_from_markdown(path):
    """The XML rows and the message path's rows that the plots need, read back
    from the tables of a performance.md this script wrote; sizes are the
    documents' nominal ones, as the tables give them."""
    with open(path, encoding="utf-8") as handle:
        lines = [line.rstrip("\n") for line in handle]
    by_label = {label: parser for parser, label in PARSER_LABELS.items()}
    rows = {}
    header, table = markdown_table(lines, "### Small documents")
    sizes = [parse_bytes(re.search(r"\((.*)\)", cell).group(1)) for cell in header[1:3]]
    for cells in table:
        parser = by_label.get(cells[0])
        for document, size, cell in zip(["tiny", "typical"], sizes, cells[1:3]):
            if parser:
                rows[f"xml/{document}/{parser}"] = {"doc_bytes": size, "bytes_per_second": size / parse_duration(cell)}
    header, table = markdown_table(lines, "### Large documents (MB/s)")
    for cells in table:
        parser = by_label.get(cells[0])
        for size_name, cell in zip(header[1:], cells[1:]):
            if parser:
                size = parse_bytes(re.sub(r"(KiB|MiB)$", r" \1", size_name))
                rows[f"xml/large/{size_name}/{parser}"] = {"doc_bytes": size,
                                                           "bytes_per_second": float(cell.replace(",", "")) * 1e6}
    header, table = markdown_table(lines, "## Message path at the database's limit")
    column = {name: index for index, name in enumerate(header)}
    message_rows = []
    for cells in table:
        ratio = cells[column["vs prepare-once, paired"]].rstrip("×")
        message_rows.append({"label": cells[column["form"]], "threads": int(cells[column["threads"]]),
                             "rows_per_second": float(cells[column["rows/s (median)"]].replace(",", "")),
                             "paired_ratio_to_prepare_once": float(ratio) if ratio not in ("", "—") else None})
    return rows, {"rows": message_rows}


def redraw_plots(markdown, docs_dir):
    """Draws the two plots again from the figures in `markdown`, into docs_dir."""
    rows, message = figures_from_markdown(markdown)
    work_dir = os.path.join(docs_dir, ".plot-data")
    os.makedirs(work_dir, exist_ok=True)
    try:
        if not write_plot(rows, docs_dir, work_dir) or not write_message_plot(message, docs_dir, work_dir):
            sys.exit("render_performance: gnuplot failed")
    finally:
        for name in os.listdir(work_dir):
            os.remove(os.path.join(work_dir, name))
        os.rmdir(work_dir)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--results", help="folder holding the run's outputs")
    parser.add_argument("--docs", required=True, help="docs folder to write performance.md into")
    parser.add_argument("--plots-from", metavar="PERFORMANCE_MD",
                        help="only draw the two plots again, from the tables of this performance.md")
    parser.add_argument("--notes", help="hand-written notes to include (where the time goes)")
    parser.add_argument("--revision", default="", help="the revision of the tree measured")
    parser.add_argument("--quick", action="store_true", help="say that the figures come from a quick run")
    args = parser.parse_args()
    if args.plots_from:
        redraw_plots(args.plots_from, args.docs)
        return
    if not args.results:
        parser.error("--results is required")

    xml_run = load_json(os.path.join(args.results, "xml.json"))
    rows = medians(xml_run)
    report_rows = medians(load_json(os.path.join(args.results, "report.json")))
    message = load_json(os.path.join(args.results, "message.json"))
    message_spool = load_json(os.path.join(args.results, "message-spool.json"))
    message_group = load_json(os.path.join(args.results, "message-group.json"))
    limits = {flush: load_json(os.path.join(args.results, f"message-limit-flush{flush}.json")) for flush in ("1", "2")}
    cpu_rows = medians(load_json(os.path.join(args.results, "message-cpu.json")))
    soak = load_soak(args.results)
    peaks, memory_header, heap = parse_memory(os.path.join(args.results, "memory.txt"))
    check_line = ""
    check_path = os.path.join(args.results, "xml-check.txt")
    if os.path.exists(check_path):
        with open(check_path, encoding="utf-8") as handle:
            lines = [line.strip() for line in handle if line.strip()]
            check_line = lines[-1] if lines else ""

    facts = machine_facts()
    context = xml_run["context"] if xml_run else {}
    targets = Targets()
    body = []
    allocator = ""
    allocator_path = os.path.join(args.results, "allocator.txt")
    if os.path.exists(allocator_path):
        with open(allocator_path, encoding="utf-8") as handle:
            allocator = handle.read().strip()
    pairs = pair_runs(Pairs(load_json(os.path.join(args.results, "xml-pairs.json")), allocator),
                      Pairs(load_json(os.path.join(args.results, "xml-pairs-default.json")), allocator))
    xml_sections(body, rows, targets, pairs, peaks, memory_header, heap, check_line)
    thread_memory_section(body, parse_threads(os.path.join(args.results, "threads.txt")), targets)
    pairs_section(body, rows, pairs)
    instructions_section(body, rows, targets, load_instructions(os.path.join(args.results, "instructions.txt")))
    report_section(body, report_rows)
    message_section(body, message, cpu_rows, targets, soak)
    spool_section(body, message_spool, targets)
    message_instructions_section(body, load_message_instructions(os.path.join(args.results, "message-instructions.txt")),
                                 targets)
    group_commit_section(body, message_group, targets)
    limits_section(body, limits)
    plot = write_plot(rows, args.docs, args.results)
    message_plot = write_message_plot(message, args.docs, args.results)

    out = ["# Performance\n"]
    if args.quick:
        out.append("**A quick run** (`scripts/bench --quick`): one repetition of short timings, a message path of "
                   "one short cycle and a short memory run. It shows that the pipeline works; its figures are "
                   "not measurements and are not comparable with docs/performance.md.\n")
    out += ["Generated by `scripts/bench` from one run on the machine below; every ratio compares rows of that "
           "same run. Do not edit by hand: run `scripts/bench` again.\n",
           "## Machine and versions\n",
           f"- CPU: {facts['model']}, {facts['cores']} cores; memory {facts['memory']}; Linux {facts['kernel']}",
           f"- Load average when the XML run began: {', '.join(f'{v:.2f}' for v in context.get('load_avg', []))} "
           f"(the machine is shared; every time is the median of {repetitions(xml_run)} repetitions, run in random "
           "order across the rows)",
           f"- Compiler: {facts['compiler']}; build type RelWithDebInfo (-O2 -g)",
           f"- Tree measured: {args.revision or 'unknown'}",
           f"- Run: {context.get('date', 'unknown')}",
           ""]
    out.append("| package | version |")
    out.append("|---|---|")
    for package, version in package_versions():
        out.append(f"| {package} | {version} |")
    out.append("")
    if context.get("peers"):
        out.append(f"As compiled into the benchmark: {context['peers']}.\n")
    if allocator:
        out.append(f"Every benchmark process but the XML pairs on the default allocator ran with "
                   f"`GLIBC_TUNABLES={allocator}` (the fixed allocator): every "
                   "block from the heap, none given back to the system, and no threshold that adjusts itself, so "
                   "no row's time depends on the rows run before it or on which side of a threshold a document's "
                   "copy falls. The XML targets' pairs ran a second time on the C library's default allocator "
                   "(GLIBC_TUNABLES unset: large blocks mapped and unmapped per parse, thresholds that move). "
                   "Every figure holds for the setting it names; the tables, and every target that names no "
                   "setting, are from the fixed allocator.\n")

    out.append("## Targets\n")
    out.append("| target | measured | required | result |")
    out.append("|---|---:|---:|---|")
    for name, measured, required, result in targets.rows:
        out.append(f"| {name} | {measured} | {required} | {result} |")
    out.append("")
    missed = targets.missed()
    out.append(f"{len(targets.rows) - len(missed)} of {len(targets.rows)} targets met." +
               (" Missed targets stand as they are; where the time goes is below." if missed else "") + "\n")

    if plot:
        out.append(f"![Parse throughput relative to pugixml against document size]({plot})\n")
        out.append("The plot shows the parsers that do the whole job, each as its throughput over pugixml's "
                   "(default) at the same size; the figures are in the tables below, expat's with them.\n")
    if message_plot:
        out.append(f"![The message path's rows per second at 1 and 8 threads]({message_plot})\n")
    out.extend(body)
    if args.notes and os.path.exists(args.notes):
        with open(args.notes, encoding="utf-8") as handle:
            out.append(handle.read().rstrip() + "\n")

    with open(os.path.join(args.docs, "performance.md"), "w", encoding="utf-8") as handle:
        handle.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
