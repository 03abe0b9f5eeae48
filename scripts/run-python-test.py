#!/usr/bin/env python3
"""Runs one Python test file for ctest as its own program would run it, and fails it when
it ran no test case.

The file runs as __main__ (its own `if __name__ == "__main__":` block decides how its
cases run: tests/generated/python/bindingtest.main() or unittest.main()), with its folder
first on the path and the arguments after its name. Every case any unittest runner
starts is counted: a file that ends without starting one (no __main__ block, a block
that runs nothing, a filter that matches nothing) fails, and a file whose every case was
skipped ends with status 77, which ctest shows as not run (SKIP_RETURN_CODE).

Usage: run-python-test.py <file> [<arguments>...]
"""
import os
import runpy
import sys
import unittest

NOT_RUN = 77


class Count:
    started = 0
    skipped = 0
    failed = 0


def count_cases():
    """Counts the cases every result object of unittest sees, whatever runner made it."""
    result = unittest.TestResult
    start, skip = result.startTest, result.addSkip
    error, failure = result.addError, result.addFailure

    def start_test(self, test):
        Count.started += 1
        start(self, test)

    def add_skip(self, test, reason):
        Count.skipped += 1
        skip(self, test, reason)

    def add_error(self, test, err):
        Count.failed += 1
        error(self, test, err)

    def add_failure(self, test, err):
        Count.failed += 1
        failure(self, test, err)

    result.startTest, result.addSkip = start_test, add_skip
    result.addError, result.addFailure = add_error, add_failure


def main():
    path = os.path.abspath(sys.argv[1])
    sys.argv = [path] + sys.argv[2:]
    sys.path[0] = os.path.dirname(path)
    count_cases()
    status = 0
    try:
        runpy.run_path(path, run_name="__main__")
    except SystemExit as end:
        status = end.code if isinstance(end.code, int) else (0 if end.code is None else 1)
    name = os.path.basename(path)
    if status == 0 and Count.failed:
        status = 1
    if Count.started == 0:
        print(f"{name}: no test case ran; a test file ends in\n"
              '    if __name__ == "__main__":\n        bindingtest.main()\n'
              "(or unittest.main()), which runs its cases", file=sys.stderr)
        return status or 1
    print(f"{name}: {Count.started} cases ran, {Count.skipped} of them skipped",
          file=sys.stderr)
    if status == 0 and Count.skipped == Count.started:
        print(f"{name}: every case was skipped", file=sys.stderr)
        return NOT_RUN
    return status


if __name__ == "__main__":
    sys.exit(main())
