#!/usr/bin/env python3
"""Runs two commands in pairs, in turn, and compares them.

Each round runs both commands once, the first one first in even rounds and
second in odd ones, so that both see the same machine; the ratio of a round
is the first command's wall time over the second's. Printed: the median
ratio with its range, each side's median wall time and peak memory.

    bench/pairs.py [--runs N] [--cwd DIR] [--stdin TEXT] -- COMMAND A ... -- COMMAND B ...

Also imported by the other benches, for run_once and compare.
"""
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, cwd=None, stdin_text=None):
    """Wall seconds and peak resident kilobytes of one run of `command`.

    The peak is taken by /usr/bin/time, a small C program: the peak that
    the kernel reports for a child of this script would include this
    script's own memory, copied into the child before it starts the
    command."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *command],
                                cwd=cwd, input=stdin_text.encode() if stdin_text else None,
                                stdin=None if stdin_text else subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        if result.returncode != 0:
            raise RuntimeError(f"{command[0]} failed with status {result.returncode}")
        return wall, int(report.read().split()[-1])


def compare(first, second, runs, cwd=None, stdin_text=None):
    """Runs both commands `runs` times in turn; a dict of the figures."""
    ratios, walls_a, walls_b, peaks_a, peaks_b = [], [], [], [], []
    for i in range(runs):
        order = (first, second) if i % 2 == 0 else (second, first)
        results = {}
        for command in order:
            results[id(command)] = run_once(command, cwd, stdin_text)
        (wa, pa), (wb, pb) = results[id(first)], results[id(second)]
        ratios.append(wa / wb)
        walls_a.append(wa)
        walls_b.append(wb)
        peaks_a.append(pa)
        peaks_b.append(pb)
    return {
        "ratio": statistics.median(ratios),
        "low": min(ratios),
        "high": max(ratios),
        "wall_a": statistics.median(walls_a),
        "wall_b": statistics.median(walls_b),
        "peak_a_kb": max(peaks_a),
        "peak_b_kb": max(peaks_b),
    }


def main(argv):
    runs = 21
    cwd = None
    stdin_text = None
    while argv and argv[0] != "--":
        flag = argv.pop(0)
        if flag == "--runs":
            runs = int(argv.pop(0))
        elif flag == "--cwd":
            cwd = argv.pop(0)
        elif flag == "--stdin":
            stdin_text = argv.pop(0)
        else:
            sys.exit(f"unknown flag {flag}")
    if argv.count("--") != 2:
        sys.exit(__doc__)
    split = argv.index("--", 1)
    first, second = argv[1:split], argv[split + 1:]
    r = compare(first, second, runs, cwd, stdin_text)
    print(f"ratio {r['ratio']:.2f} (range {r['low']:.2f} to {r['high']:.2f}, {runs} pairs); "
          f"median wall {r['wall_a'] * 1e3:.2f} ms against {r['wall_b'] * 1e3:.2f} ms; "
          f"peak {r['peak_a_kb']} KB against {r['peak_b_kb']} KB")


if __name__ == "__main__":
    main(sys.argv[1:])
