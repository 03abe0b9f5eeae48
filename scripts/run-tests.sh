#!/usr/bin/env bash
# Runs every test of a build folder with ctest; under a virtual X display when
# none is set, so that windowed OpenGL tests can open their windows.
set -euo pipefail
build=${1:-build/tests}
jobs=${2:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# LeakSanitizer's stop-the-world tracer can itself crash at exit of a test whose
# body passed (it trips over the software GL driver's threads); such a test gets
# one more run, while a test that fails twice still fails the suite.
cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2)
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "${cmd[@]}"
fi
exec "${cmd[@]}"
