#!/usr/bin/env bash
# Runs every benchmark program of a build folder, one after the other.
#
#   run-benchmarks.sh [build folder] [--brief]
#
# --brief (what `make test` runs): each program once, as briefly as it allows, to show that
# it builds, starts, runs and ends cleanly, not to measure: the first of its cases for a
# moment on the small input it documents (its flags or environment settings below; a
# program with rounds of its own at its smallest documented run), under a virtual
# X display when none is set, in a home and runtime folder of their own, each within
# BENCH_SECONDS (120). Every program runs; the seconds of each and the slowest five are
# printed, and the ones that fail or time out are listed and the run fails.
set -euo pipefail
build=${1:-build/bench}
brief=0
[ "${2:-}" = "--brief" ] && brief=1

if [ "$brief" = 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${VE_BENCH_UNDER_XVFB:-}" ] &&
    command -v xvfb-run >/dev/null; then
    VE_BENCH_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# The small input a program documents for a run that only shows it works, where its default
# one (a study, a movie, a volume made and indexed at the start) takes minutes to make.
brief_input() {
    case "$(basename "$1")" in
    pacs_peer_bench) printf "%s\n" --slices=4 --rows=16 --studies=5 ;;
    video_peer_bench) printf "%s\n" --size=320x240 --seconds=1 ;;
    esac
}

# The same for programs whose inputs are sized by their documented environment settings:
# NAME=value lines.
brief_env() {
    case "$(basename "$1")" in
    maskstats_peer_bench) echo VE_MASKSTATS_SIDE=64 ;;
    skeleton_files_bench | skeleton_peer_bench) echo VE_SKELETON_ROWS=10000 ;;
    tracing_peer_bench) printf "%s\n" VE_TRACING_POINTS=10000 VE_SHOLL_POINTS=10000 ;;
    csv_peer_bench) echo VE_CSV_ROWS=10000 ;;
    molecule_peer_bench) echo VE_MOLECULE_ATOMS=10000 ;;
    roitool_peer_bench) echo VE_ROITOOL_ROUNDS=1 ;;
    esac
}

# The brief flags of a program: its first case alone with Google Benchmark's shortest
# timing on its small input, or the program's own smallest run where its rounds are counted
# rather than timed.
brief_flags() {
    case "$(basename "$1")" in
    octree_bench) printf "%s\n" --shape=64x128x128 --frames=2 --rounds=1 --no-peer ;;
    *)
        local first settings
        # Listed with the same settings: the case names carry their counted rounds.
        mapfile -t settings < <(brief_env "$1")
        first=$(env "${settings[@]}" "$1" --benchmark_list_tests=true 2>/dev/null | head -n 1 || true)
        brief_input "$1"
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
times=()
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
    mapfile -t settings < <(brief_env "$b")
    if env "${settings[@]}" timeout -k 10 "${BENCH_SECONDS:-120}" "$b" "${flags[@]}" \
        >"$sandbox/$name.out" 2>&1; then
        echo "== $name: ran in $((SECONDS - began)) s"
    else
        code=$?
        echo "== $name: FAILED (exit $code after $((SECONDS - began)) s); its last lines:"
        tail -n 20 "$sandbox/$name.out"
        failed+=("$name")
    fi
    times+=("$((SECONDS - began)) $name")
done
if [ "$found" = 0 ]; then
    echo "no benchmarks built in $build"
    [ "$brief" = 0 ] || exit 1
elif [ "$brief" = 1 ]; then
    echo "The benchmarks ran once in $((SECONDS - start)) s; the slowest:"
    printf "%s\n" "${times[@]}" | sort -rn | head -n 5 | sed 's/^\([0-9]*\) \(.*\)/  \2: \1 s/'
    if [ "${#failed[@]}" -gt 0 ]; then
        echo "Benchmarks that did not end cleanly: ${failed[*]}"
        exit 1
    fi
fi
