#!/usr/bin/env python3
"""Prints the medians of a hyperfine JSON export side by side, each against the first command.

    bench/median_table.py times.json
"""
import json
import statistics
import sys


def main():
    with open(sys.argv[1]) as source:
        results = json.load(source)["results"]
    first = statistics.median(results[0]["times"])
    print("| command | median [s] | runs | against the first |")
    print("|---|---:|---:|---:|")
    for result in results:
        median = statistics.median(result["times"])
        print(f"| {result['command']} | {median:.3f} | {len(result['times'])} | {median / first:.2f}x |")


if __name__ == "__main__":
    main()
