#!/usr/bin/env bash
# The engine's main job, as a user of the Python module runs it: convert image stacks
# into projects with a progress bar, then open each project and read blocks back as
# NumPy arrays. With no argument it converts a real DICOM series (the CT series that
# Debian's python3-pydicom ships), a JPEG-compressed DICOM file of the same package and
# then a 16-bit TIFF stack the script writes itself;
# with an image file or folder (and optionally an output folder) it converts that.
set -euo pipefail
build=${1:-build/release}
shift || true
export PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}"
python=/usr/bin/python3
if [ $# -gt 0 ]; then
    exec "$python" examples/convert_with_python.py "$@"
fi
series=/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N
if [ -d "$series" ]; then
    echo "== DICOM series $series"
    # The series lies in a system folder: the project goes to a fresh temporary one.
    out=$(mktemp -d "${TMPDIR:-/tmp}/veltrin-dicom-XXXXXX")
    "$python" examples/convert_with_python.py "$series" "$out"
    echo
fi
jpeg=/usr/lib/python3/dist-packages/pydicom/data/test_files/JPEG-lossy.dcm
if [ -f "$jpeg" ]; then
    echo "== JPEG-compressed DICOM $jpeg"
    # Its folder holds unrelated DICOM files that a series would gather: the file is
    # converted from a folder of its own.
    out=$(mktemp -d "${TMPDIR:-/tmp}/veltrin-dicom-XXXXXX")
    mkdir "$out/jpeg"
    cp "$jpeg" "$out/jpeg/"
    "$python" examples/convert_with_python.py "$out/jpeg" "$out"
    echo
fi
echo "== TIFF stack written by the script"
exec "$python" examples/convert_with_python.py
