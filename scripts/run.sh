#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs the app's main job on its embedded defaults.
# Extra arguments go to museum-ar (for example --frames 600 or --set window=540x960).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh default
exec build/default/app/museum-ar --headless "$@"
