#!/usr/bin/env bash
# The engine's main job: convert an image stack into a project and print its
# layout and timing. With no argument the example writes a BMP stack itself.
set -euo pipefail
build=${1:-build/release}
shift || true
exec "$build/examples/convert_stack" "$@"
