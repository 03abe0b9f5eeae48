#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says, naming each
# file; `make format` formats them. Run by `make test` before the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=$(git ls-files '*.cpp' '*.h' | xargs -P "$(nproc)" -n 50 clang-format --dry-run 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
    echo "These files are not formatted as .clang-format says (make format formats them):"
    printf '  %s\n' $unformatted
    exit 1
fi
echo "Every C++ file is formatted as .clang-format says."
