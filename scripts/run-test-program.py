#!/usr/bin/env python3
"""Runs one GoogleTest program for ctest (cmake/VeltrinModule.cmake registers each program
through this script) and names its failing cases.

By default the program runs whole, all its cases in one process. With VE_TEST_SEED set to a
number from 1 to 99999 the cases run in the order that seed shuffles them into (the same
seed gives the same order again); scripts/run-tests.sh sets it. With VE_TEST_CASES=1 every
case runs alone in a process of its own instead (`make test-cases`).

A run that died of LeakSanitizer's own tracer at exit, after every case had passed, gets one
second attempt; the attempt and its reason are printed and written to the folder
VE_TEST_NOTES names, from which scripts/run-tests.sh lists them after the summary.

Usage: run-test-program.py <program> [<gtest filter>]
"""
import os
import re
import subprocess
import sys

RUN = re.compile(r"^\[ RUN      \] (\S+)")
ENDED = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+) \(")
TRACER_CRASH = ("LeakSanitizer has encountered a fatal error", "Tracer caught signal")


def run(command):
    """The program's exit status and its output, which is passed on as it comes."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")
    lines = []
    for line in process.stdout:
        sys.stdout.write(line)
        lines.append(line.rstrip("\n"))
    sys.stdout.flush()
    return process.wait(), lines


def cases_of(lines):
    """Which cases started, and how each that ended did, in the order they ran."""
    started, ended = [], {}
    for line in lines:
        if m := RUN.match(line):
            started.append(m.group(1))
        elif m := ENDED.match(line):
            ended[m.group(2)] = m.group(1)
    return started, ended


def tracer_crash_only(status, lines):
    """Whether the only fault is the leak checker's own crash after all cases passed."""
    started, ended = cases_of(lines)
    text = "\n".join(lines)
    return (status != 0 and all(crash in text for crash in TRACER_CRASH)
            and started and all(ended.get(case) in ("OK", "SKIPPED") for case in started)
            and "ERROR: LeakSanitizer: detected memory leaks" not in text)


def note(program, text):
    """Prints a second attempt and records it for the summary of the whole run."""
    print(f"\n*** {text}", flush=True)
    folder = os.environ.get("VE_TEST_NOTES")
    if folder:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, os.path.basename(program) + ".txt"), "a") as out:
            out.write(text + "\n")


def run_with_second_attempt(program, command):
    status, lines = run(command)
    if tracer_crash_only(status, lines):
        arguments = f" {' '.join(command[1:])}" if command[1:] else ""
        note(program, f"{os.path.basename(program)}{arguments} needed a second attempt: "
             "LeakSanitizer's tracer crashed at exit after every case had passed")
        status, lines = run(command)
    return status, lines


def report(program, status, lines):
    """The failing cases by name; a program that died names the case it died in."""
    started, ended = cases_of(lines)
    failed = [case for case in started if ended.get(case) == "FAILED"]
    died = [case for case in started if case not in ended]
    if status == 0 and not failed:
        return 0
    name = os.path.basename(program)
    for case in failed:
        print(f"{name}: case {case} FAILED")
    for case in died:
        print(f"{name}: the program ended (status {status}) inside case {case}")
    if not failed and not died:
        print(f"{name}: the program ended with status {status} after its cases")
    return status or 1


def listed_cases(program, extra):
    """The program's cases as its --gtest_list_tests names them."""
    output = subprocess.run([program, "--gtest_list_tests"] + extra, capture_output=True,
                            text=True, check=True).stdout
    cases, suite = [], None
    for line in output.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            cases.append(suite + line.split("#")[0].strip())
    return cases


def main():
    program = os.path.abspath(sys.argv[1])
    extra = [f"--gtest_filter={sys.argv[2]}"] if len(sys.argv) > 2 else []
    if os.environ.get("VE_TEST_CASES") == "1":
        # Each case alone: no case may need another to have run before it.
        worst = 0
        for case in listed_cases(program, extra):
            status, lines = run_with_second_attempt(
                program, [program, f"--gtest_filter={case}"])
            worst = report(program, status, lines) or worst
        return worst
    seed = os.environ.get("VE_TEST_SEED", "")
    if seed.isdigit() and 1 <= int(seed) <= 99999:
        extra += ["--gtest_shuffle", f"--gtest_random_seed={seed}"]
    status, lines = run_with_second_attempt(program, [program] + extra)
    return report(program, status, lines)


if __name__ == "__main__":
    sys.exit(main())
