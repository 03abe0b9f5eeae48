#!/usr/bin/env bash
# Runs every benchmark program of a build folder, one after the other.
#
#   run-benchmarks.sh [build folder] [--brief]
#
# --brief (what `make test` runs): each program once, as briefly as it allows, to show that
# it builds, starts, runs and ends cleanly, not to measure: the first of its cases for a
# moment (a program with rounds of its own at its smallest documented run), under a virtual
# X display when none is set, in a home and runtime folder of their own, each within
# BENCH_SECONDS (120). Every program runs; the ones that fail or time out are listed and
# the run fails.
set -euo pipefail
build=${1:-build/bench}
brief=0
[ "${2:-}" = "--brief" ] && brief=1

if [ "$brief" = 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${VE_BENCH_UNDER_XVFB:-}" ] &&
    command -v xvfb-run >/dev/null; then
    VE_BENCH_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# The brief flags of a program: its first case alone with Google Benchmark's shortest
# timing, or the program's own smallest run where its rounds are counted rather than timed.
brief_flags() {
    case "$(basename "$1")" in
    octree_bench) printf "%s\n" --shape=64x128x128 --frames=2 --rounds=1 --no-peer ;;
    *)
        local first
        first=$("$1" --benchmark_list_tests=true 2>/dev/null | head -n 1 || true)
        echo "--benchmark_min_time=0.01"
        if [ -n "$first" ]; then
            echo "--benchmark_filter=^$(printf '%s' "$first" | sed 's/[][\\.*^$+?(){}|]/\\&/g')\$"
        fi
        ;;
    esac
}

if [ "$brief" = 1 ]; then
    sandbox=$(mktemp -d)
    trap 'rm -rf "$sandbox"' EXIT
    mkdir -p "$sandbox/home" "$sandbox/run"
    chmod 700 "$sandbox/run"
    export HOME=$sandbox/home XDG_RUNTIME_DIR=$sandbox/run
    unset XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME
fi

found=0
failed=()
start=$SECONDS
for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    found=1
    name=$(basename "$b")
    if [ "$brief" = 0 ]; then
        echo "== $name"
        "$b" --benchmark_counters_tabular=true
        continue
    fi
    began=$SECONDS
    mapfile -t flags < <(brief_flags "$b")
    if timeout -k 10 "${BENCH_SECONDS:-120}" "$b" "${flags[@]}" >"$sandbox/$name.out" 2>&1; then
        echo "== $name: ran in $((SECONDS - began)) s"
    else
        code=$?
        echo "== $name: FAILED (exit $code after $((SECONDS - began)) s); its last lines:"
        tail -n 20 "$sandbox/$name.out"
        failed+=("$name")
    fi
done
if [ "$found" = 0 ]; then
    echo "no benchmarks built in $build"
    [ "$brief" = 0 ] || exit 1
elif [ "$brief" = 1 ]; then
    echo "The benchmarks ran once in $((SECONDS - start)) s."
    if [ "${#failed[@]}" -gt 0 ]; then
        echo "Benchmarks that did not end cleanly: ${failed[*]}"
        exit 1
    fi
fi
