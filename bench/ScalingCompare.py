#!/usr/bin/env python3
"""Runs bench_scaling of two build folders in turn (A B, B A, A B, ...) and prints one table:
per path and thread count, the efficiency (1 thread / N threads, wall and CPU), CPU ns per call,
voluntary switches per second, allocations per call and processors kept busy of each build side
by side, medians over the runs.

  bench/ScalingCompare.py BEFORE_BUILD AFTER_BUILD [--runs=N] [bench_scaling options ...]

e.g. bench/ScalingCompare.py ../before/build build --runs=5 --paths=displaced_expand,sh_query_order7
"""
import collections
import statistics
import subprocess
import sys


def run(build, options):
    out = subprocess.run([build + "/bin/bench_scaling", "--csv", "--rounds=1"] + options, check=True,
                         capture_output=True, text=True).stdout
    rows = [line.split(",") for line in out.splitlines()[1:] if line]
    return [(r[0], int(r[1]), float(r[2]), float(r[3]), float(r[6]), float(r[7]), float(r[8])) for r in rows]


def main():
    args = sys.argv[1:]
    builds = [a for a in args if not a.startswith("--")]
    if len(builds) != 2:
        sys.exit(__doc__)
    runs = 3
    options = []
    for a in args:
        if a.startswith("--runs="):
            runs = int(a.split("=", 1)[1])
        elif a.startswith("--"):
            options.append(a)
    # figures[(path, threads)][side] = list of [wall, cpu, switches, allocations, busy]
    figures = collections.defaultdict(lambda: ([], []))
    order = []
    for r in range(runs):
        for side in ((0, 1) if r % 2 == 0 else (1, 0)):
            for path, threads, *values in run(builds[side], options):
                key = (path, threads)
                if key not in figures:
                    order.append(key)
                figures[key][side].append(values)

    def med(key, side, field):
        values = [f[field] for f in figures[key][side]]
        return statistics.median(values) if values else float("nan")

    print("A = %s, B = %s, medians of %d runs each" % (builds[0], builds[1], runs))
    print("%-22s %3s | %-13s | %-13s | %-17s | %-15s | %-13s | %-11s" %
          ("path", "thr", "eff wall A/B", "eff cpu A/B", "cpu ns/call A/B", "vol sw/s A/B", "allocs A/B", "busy A/B"))
    for path, threads in order:
        key, one = (path, threads), (path, 1)
        eff = [[med(one, s, f) / med(key, s, f) for s in (0, 1)] for f in (0, 1)]
        print("%-22s %3d | %5.2f / %5.2f | %5.2f / %5.2f | %7.0f / %7.0f | %6.0f / %6.0f | %5.2f / %5.2f | %4.1f / %4.1f" %
              (path, threads, eff[0][0], eff[0][1], eff[1][0], eff[1][1], med(key, 0, 1), med(key, 1, 1),
               med(key, 0, 2), med(key, 1, 2), med(key, 0, 3), med(key, 1, 3), med(key, 0, 4), med(key, 1, 4)))


if __name__ == "__main__":
    main()
