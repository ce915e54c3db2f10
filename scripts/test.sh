#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs the test suite.
# Usage: scripts/test.sh [PRESET]   (default or asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/bootstrap.sh "$preset"
jobs=$(nproc 2>/dev/null || echo 2)
status=0
ctest --preset "$preset" -j "$jobs" || status=$?

# No secret of the stored-text cipher (password, salt, derived key or IV, in any of their
# written forms) may show in the run's log; the scan names only what kind it found.
scan=build/$preset/tests/security/museum-secret-scan
log=build/$preset/Testing/Temporary/LastTest.log
if [ -x "$scan" ] && [ -f "$log" ]; then
  "$scan" --settings assets/settings.json "$log" || status=1
else
  echo "test.sh: the secret scan cannot run (missing $scan or $log)" >&2
  status=1
fi
exit "$status"
