#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs the test suite.
# Usage: scripts/test.sh [PRESET]   (default or asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/bootstrap.sh "$preset"
jobs=$(nproc 2>/dev/null || echo 2)
ctest --preset "$preset" -j "$jobs"
