#!/usr/bin/env bash
# Runs the libFuzzer programs of a fuzz build (make fuzz-build) for a bounded time
# each, and prints per target the inputs executed, the edges covered and whether it
# found something. Settings, from the environment:
#   FUZZ_SECONDS   seconds per target (180)
#   FUZZ_RUNS      inputs per target after which it stops sooner (no limit)
#   FUZZ_TARGETS   names of the targets to run, separated by spaces (all)
#   FUZZ_JOBS      targets run side by side (1), each on one core at the lowest priority
#   FUZZ_RSS_MB    memory limit of a target, also the largest single allocation (2048)
#   FUZZ_TIMEOUT   seconds one input may take (25)
#   FUZZ_MERGE=1   instead of fuzzing, minimise each corpus into fuzz/corpus/<name>
#                  (libFuzzer's -merge=1 over the repository's seeds and the finds)
# Inputs a target finds go to <build>/corpus/<name>, crashes, leaks, timeouts and
# out-of-memory inputs to <build>/findings/<name>, the output to <build>/logs/<name>.log.
# Exit status 1 when any target found something.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-180}
jobs=${FUZZ_JOBS:-1}
rss=${FUZZ_RSS_MB:-2048}
per_input=${FUZZ_TIMEOUT:-25}
targets=${FUZZ_TARGETS:-$(ls fuzz/*.cpp | xargs -n1 basename | sed 's/\.cpp$//')}

# Files the targets make from inputs live in memory, in a folder of this run.
export VE_FUZZ_TMPDIR=$(mktemp -d /dev/shm/ve-fuzz-run-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$VE_FUZZ_TMPDIR"' EXIT
# Leaks count as findings; the engine's own reports of bad input go to the log only.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Reports name functions and lines (llvm-16 brings the symbolizer).
[ -x /usr/lib/llvm-16/bin/llvm-symbolizer ] &&
    export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}

mkdir -p "$build/logs" "$build/corpus" "$build/findings"

program_of() { echo "$build/fuzz/fuzz_$1"; }

# ASAN_OPTIONS of one target, the run's own and what the target adds.
#   hdf5: libhdf5 1.10 allocates an object header's chunk at the length the file claims
#   before it checks that against the end of the file, and never touches it (see
#   fuzz/library-faults/README.md). A single allocation beyond the memory limit returns
#   null, as a system that cannot give it does, and the library reports the object
#   damaged; memory in use still counts against -rss_limit_mb.
asan_options_of() {
    case $1 in
    hdf5) echo "$ASAN_OPTIONS:max_allocation_size_mb=$rss" ;;
    *) echo "$ASAN_OPTIONS" ;;
    esac
}

run_one() {
    local name=$1 program dict=()
    program=$(program_of "$name")
    mkdir -p "$build/corpus/$name" "$build/findings/$name"
    [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
    ASAN_OPTIONS=$(asan_options_of "$name") nice -n 19 timeout --kill-after=30 $((seconds + 300)) "$program" \
        -max_total_time="$seconds" -runs="${FUZZ_RUNS:--1}" -rss_limit_mb="$rss" -timeout="$per_input" \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$build/findings/$name/" \
        "${dict[@]}" "$build/corpus/$name" "fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1
}

merge_one() {
    local name=$1 program fresh
    program=$(program_of "$name")
    fresh=$(mktemp -d)
    mkdir -p "$build/corpus/$name"
    ASAN_OPTIONS=$(asan_options_of "$name") nice -n 19 "$program" -merge=1 -rss_limit_mb="$rss" -timeout="$per_input" -close_fd_mask=1 \
        "$fresh" "fuzz/corpus/$name" "$build/corpus/$name" >"$build/logs/$name.merge.log" 2>&1 &&
        [ -n "$(ls -A "$fresh")" ] || { echo "$name: merge failed, see $build/logs/$name.merge.log"; rm -rf "$fresh"; return 1; }
    rm -rf "fuzz/corpus/$name"
    mkdir -p "fuzz/corpus/$name"
    cp "$fresh"/* "fuzz/corpus/$name/"
    rm -rf "$fresh"
    echo "$name: $(ls "fuzz/corpus/$name" | wc -l) inputs, $(du -sk "fuzz/corpus/$name" | cut -f1) kB"
}

report_one() {
    local name=$1 log="$build/logs/$1.log" runs cov found
    # -a: the engine's log lines in the output may quote an input's bytes.
    runs=$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    cov=$(grep -a -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    found=$(ls "$build/findings/$name" | wc -l)
    printf '%-24s %12s %8s %s\n' "$name" "${runs:-?}" "${cov:-?}" \
        "$([ "$found" -eq 0 ] && echo none || echo "$found in $build/findings/$name")"
    [ "$found" -eq 0 ]
}

for name in $targets; do
    if [ ! -x "$(program_of "$name")" ]; then
        echo "no program for the target $name in $build (make fuzz-build)" >&2
        exit 2
    fi
done

if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    status=0
    for name in $targets; do merge_one "$name" || status=1; done
    exit $status
fi

for name in $targets; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_one "$name" &
done
wait

status=0
printf '%-24s %12s %8s %s\n' target executions edges findings
for name in $targets; do report_one "$name" || status=1; done
exit $status
