#!/usr/bin/env python3
"""Check that every colouring step's grey layer has the size its rub threshold expects.

A step is done when the child has rubbed T percent of the canvas. The grey layer of that step (its
cover group, else its fill) must be big enough that T is reachable without rubbing every last
corner, and small enough that T still asks for most of it: its share of the canvas must lie in
[T / 0.85, T / 0.6] percent. Prints one line per step and exits 1 if any step is out of range.

    python3 tools/art/coverage.py [--level N] [--keep DIR]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402

THRESHOLDS = {
    1: [15, 23, 34, 46, 55],
    2: [9, 21, 33, 45, 62],
    3: [15, 23, 28, 39],
    4: [8, 19, 31, 62, 39],
    5: [14, 25, 34, 63, 34],
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--level", type=int, choices=sorted(THRESHOLDS), help="check one level only")
    ap.add_argument("--keep", metavar="DIR", help="also write each silhouette as DIR/level_N_stepM.png")
    args = ap.parse_args()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)

    ok_all = True
    print("%-5s %-4s %7s %9s %15s  %s" % ("level", "step", "share%", "threshold", "range%", "result"))
    for number in [args.level] if args.level else sorted(THRESHOLDS):
        thresholds = THRESHOLDS[number]
        try:
            level = svgart.Level(svgart.level_path(number))
        except (OSError, ValueError) as e:
            print("level %d: %s" % (number, e))
            ok_all = False
            continue
        if len(level.steps) != len(thresholds):
            print("level %d: %d steps, expected %d" % (number, len(level.steps), len(thresholds)))
            ok_all = False
        for step, t in zip(level.steps, thresholds):
            keep = os.path.join(args.keep, "level_%d_step%d.png" % (number, step.number)) if args.keep else None
            share = 100.0 * svgart.silhouette_share(level, step, keep)
            lo, hi = t / 0.85, t / 0.6
            ok = lo <= share <= hi
            ok_all = ok_all and ok
            print("%-5d %-4d %7.2f %9d %7.2f..%-6.2f  %s" % (number, step.number, share, t, lo, min(hi, 100.0),
                                                          "ok" if ok else "FAIL"))
    return 0 if ok_all else 1


if __name__ == "__main__":
    sys.exit(main())
