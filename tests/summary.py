#!/usr/bin/python3
"""Counts what one `make test` ran, over all its stages, and prints one line
of the form `total: N passed, N failed, N skipped`; exits 1 when anything
failed or a stage left no record.

    tests/summary.py --ctest BUILD_DIR ... --fuzz FUZZ_LOG ...

A CTest stage is read from its LastTest.log: each test program's own totals
(Qt Test's `Totals:` line, the end-to-end runner's closing line), and one
failure for a program that failed without saying so (a crash, a time-out).
A fuzz run counts as passed when its log ends with libFuzzer's `Done`.
"""
import argparse
import os
import re
import sys

TOTALS = re.compile(r"^(?:Totals: )?(\d+) passed, (\d+) failed, (\d+) skipped", re.M)


class Counts:
    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def add(self, passed, failed, skipped):
        self.passed += passed
        self.failed += failed
        self.skipped += skipped

    def line(self):
        return f"{self.passed} passed, {self.failed} failed, {self.skipped} skipped"


def ctest_programs(log_text):
    """(output, passed) of each test program in a LastTest.log."""
    for section in re.split(r"^\d+/\d+ Testing: ", log_text, flags=re.M)[1:]:
        output = section.split("<end of output>", 1)[0]
        yield output, "\nTest Passed." in section


def count_ctest(build_dir, counts):
    log = os.path.join(build_dir, "Testing", "Temporary", "LastTest.log")
    if not os.path.exists(log):
        print(f"{build_dir}: no test record (the stage did not run)")
        counts.add(0, 1, 0)
        return
    stage = Counts()
    with open(log, encoding="utf-8", errors="replace") as f:
        programs = list(ctest_programs(f.read()))
    for output, passed in programs:
        totals = [tuple(map(int, found)) for found in TOTALS.findall(output)]
        for found in totals:
            stage.add(*found)
        if not passed and not any(failed for _, failed, _ in totals):
            stage.add(0, 1, 0)
    if not programs:
        stage.add(0, 1, 0)
    print(f"{build_dir}: {len(programs)} test programs, {stage.line()}")
    counts.add(stage.passed, stage.failed, stage.skipped)


def count_fuzz(logs, counts):
    for log in logs:
        done = False
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                done = any(line.startswith("Done ") for line in f)
        print(f"{log}: {'passed' if done else 'failed'}")
        counts.add(int(done), int(not done), 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctest", nargs="*", default=[], help="CTest build folders")
    parser.add_argument("--fuzz", nargs="*", default=[], help="fuzz run logs")
    args = parser.parse_args()
    counts = Counts()
    for build_dir in args.ctest:
        count_ctest(build_dir, counts)
    count_fuzz(args.fuzz, counts)
    print(f"total: {counts.line()}")
    sys.exit(1 if counts.failed else 0)


if __name__ == "__main__":
    main()
