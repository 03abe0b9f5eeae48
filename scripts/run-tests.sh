#!/usr/bin/env bash
# Runs every test of a build folder with ctest; under a virtual X display when
# none is set, so that windowed OpenGL tests can open their windows.
#
# Each GoogleTest program is one ctest test and runs whole (scripts/run-test-program.py),
# its cases shuffled by a seed taken from the commit, so that the same commit runs them in
# the same order and each commit in another; VE_TEST_SEED=<1..99999> gives the seed,
# VE_TEST_SEED=none the written order. With VE_TEST_CASES=1 (`make test-cases`) every
# case runs alone in a process of its own instead. No test is run twice, except a program
# that died of LeakSanitizer's own tracer after all its cases had passed: the run lists
# those second attempts after ctest's summary. A third argument runs only the tests whose names
# match that regular expression (a build that made only some programs).
set -euo pipefail
build=${1:-build/tests}
jobs=${2:-$(nproc)}
only=${3:-}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A ThreadSanitizer build (VE_TSAN): the first race ends the program, and a lock-order
# report shows where both locks were taken.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VE_TEST_SEED:-}" ]; then
    head=$(git -C "$here" rev-parse HEAD 2>/dev/null || true)
    if [ -n "$head" ]; then
        VE_TEST_SEED=$(( 16#${head:0:8} % 99999 + 1 ))
    else
        VE_TEST_SEED=$(( RANDOM % 99999 + 1 ))
    fi
fi
export VE_TEST_SEED
if [ "${VE_TEST_CASES:-}" = "1" ]; then
    echo "Every case of the test programs runs alone."
elif [ "$VE_TEST_SEED" = "none" ]; then
    echo "The cases of each test program run whole, in their written order."
else
    echo "The cases of each test program run whole, shuffled by seed $VE_TEST_SEED" \
         "(VE_TEST_SEED=$VE_TEST_SEED repeats the order)."
fi
notes=$(mktemp -d)
export VE_TEST_NOTES=$notes
trap 'rm -rf "$notes"' EXIT
cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600)
if [ -n "$only" ]; then
    cmd+=(-R "$only")
fi
status=0
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${cmd[@]}" || status=$?
else
    "${cmd[@]}" || status=$?
fi
if compgen -G "$notes/*.txt" >/dev/null; then
    echo
    echo "Second attempts in this run:"
    cat "$notes"/*.txt
fi
exit $status
