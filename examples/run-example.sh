#!/usr/bin/env bash
# The engine's main job, as a user of the Python module runs it: convert image stacks
# into projects with a progress bar, read blocks back as NumPy arrays, then open the
# projects in the engine, let the frames stream them and render each off screen into a
# PNG file. With no argument it converts a real DICOM series (the CT series that
# Debian's python3-pydicom ships), a JPEG-compressed DICOM file of the same package, the
# enhanced multi-frame MR file of python3-nibabel, a real MR head volume of that package
# and then a 16-bit TIFF stack the script writes itself, and renders the head and the
# stack; with an image file or folder (and optionally an output folder) it converts that.
# The renders need an X display: without one they run under xvfb-run.
set -euo pipefail
build=${1:-build/release}
shift || true
build=$(cd "$build" && pwd)
export PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}"
python=/usr/bin/python3
examples=$(cd "$(dirname "$0")" && pwd)

# Renders a project into <project folder>/<name>.png from the build folder, where the
# engine finds its resource archive.
render() {
    local project=$1 picture=${1%.veg}.png
    echo "== Rendering $project"
    local cmd=("$python" "$examples/render_project.py" "$project" "$picture" 480 320)
    if [ -z "${DISPLAY:-}" ]; then
        cmd=(xvfb-run -a -s "-screen 0 1280x1024x24" "${cmd[@]}")
    fi
    # The menu stack reports each push and pop on standard output ("PushState: 2"), as
    # its hosts expect; those lines are not this job's to show.
    (cd "$build" && "${cmd[@]}") | grep --line-buffered -v -E '^(PushState|PopState): [0-9]+$'
}
if [ $# -gt 0 ]; then
    exec "$python" examples/convert_with_python.py "$@"
fi
series=/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N
if [ -d "$series" ]; then
    echo "== DICOM series $series"
    # The series lies in a system folder: the project goes to a fresh temporary one. At
    # 16 x 16 x 5 voxels it is too small to show anatomy: it is converted, not rendered.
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
nicom=/usr/lib/python3/dist-packages/nibabel/nicom/tests/data/philips_mprage.dcm.gz
if [ -f "$nicom" ]; then
    echo "== Enhanced multi-frame MR DICOM $nicom"
    # 176 frames of 256 x 256 in one file, unpacked into a folder of its own. Debian's
    # copy keeps the headers but zeroes the pixels: the project is black, not rendered.
    out=$(mktemp -d "${TMPDIR:-/tmp}/veltrin-dicom-XXXXXX")
    mkdir -p "$out/input/mprage"
    gunzip -c "$nicom" >"$out/input/mprage/mprage.dcm"
    "$python" examples/convert_with_python.py "$out/input/mprage" "$out"
    echo
fi
head=/usr/lib/python3/dist-packages/nibabel/tests/data/example4d.nii.gz
if [ -f "$head" ]; then
    echo "== MR head $head"
    # A real echo-planar MR volume of a head (128 x 96 x 24, the first of its two time
    # points), written as TIFF planes that the engine converts as any TIFF series.
    out=$(mktemp -d "${TMPDIR:-/tmp}/veltrin-head-XXXXXX")
    mkdir -p "$out/input/head"
    "$python" examples/nifti_to_tiffs.py "$head" "$out/input/head" >/dev/null
    "$python" examples/convert_with_python.py "$out/input/head" "$out"
    render "$out/head/head.veg"
    echo
fi
echo "== TIFF stack written by the script"
log=$(mktemp "${TMPDIR:-/tmp}/veltrin-example-XXXXXX.log")
"$python" examples/convert_with_python.py | tee "$log"
stack=$(sed -n 's/^Converting into //p' "$log" | tail -n 1)
rm -f "$log"
echo
render "$stack"
