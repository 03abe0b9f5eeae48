#!/usr/bin/env bash
# The engine's main job: convert image stacks into projects and print their layout and
# timing. With no argument it converts a real DICOM series (the CT series that Debian's
# python3-pydicom ships) and then a 512 x 512 x 300 BMP stack it writes itself; with an
# image file or folder it converts that.
set -euo pipefail
build=${1:-build/release}
shift || true
if [ $# -gt 0 ]; then
    exec "$build/examples/convert_stack" "$@"
fi
series=/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N
if [ -d "$series" ]; then
    echo "== DICOM series $series"
    "$build/examples/convert_stack" "$series"
    echo
fi
echo "== Synthetic BMP stack"
exec "$build/examples/convert_stack"
