#!/usr/bin/env python3
"""Compares two runner traces (one JSON event a line): the same events at the same frames, and
numbers equal to within a tolerance (1e-4 by default). Exit status 0 when they match.

    python3 tools/compare_traces.py before.jsonl after.jsonl [--tolerance 1e-4]
"""
import argparse
import json
import sys


def same(a, b, tol):
    if isinstance(a, bool) or isinstance(b, bool):
        return a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= tol
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k], tol) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y, tol) for x, y in zip(a, b))
    return a == b


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--tolerance", type=float, default=1e-4)
    args = parser.parse_args()
    with open(args.before) as f:
        before = [json.loads(line) for line in f if line.strip()]
    with open(args.after) as f:
        after = [json.loads(line) for line in f if line.strip()]
    for i, (a, b) in enumerate(zip(before, after)):
        if a.get("frame") != b.get("frame") or not same(a, b, args.tolerance):
            print(f"event {i + 1} differs:\n  before {json.dumps(a)}\n  after  {json.dumps(b)}")
            return 1
    if len(before) != len(after):
        print(f"event counts differ: {len(before)} before, {len(after)} after")
        return 1
    print(f"{len(before)} events match")
    return 0


if __name__ == "__main__":
    sys.exit(main())
