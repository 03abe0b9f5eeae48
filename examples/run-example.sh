#!/usr/bin/env bash
# The engine's main job for now: build a volume in memory and work on it.
set -euo pipefail
build=${1:-build/release}
exec "$build/examples/volume_pipeline"
