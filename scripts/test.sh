#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs the test suite.
# Usage: scripts/test.sh [PRESET]   (default or asan)
# With the default preset the browser build is made too and tested in headless Chromium;
# MUSEUM_SKIP_WEB=1 leaves it out.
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

# The browser build against the native tools (demo content, content server, the native menu).
if [ "$preset" = default ] && [ "${MUSEUM_SKIP_WEB:-}" != 1 ]; then
  scripts/bootstrap.sh web || status=1
  if [ -f build/web/site/museum-ar.wasm ]; then
    /usr/bin/python3 tests/web/browser_test.py --site build/web/site --native build/default \
      --work build/web/test --figures build/web/test/figures.json || status=1
    # The browser's camera (its permission, the camera path as the camera) and the site kept
    # offline by its service worker.
    /usr/bin/python3 tests/web/camera_test.py --site build/web/site --native build/default \
      --work build/web/test-camera || status=1
    /usr/bin/python3 tests/web/offline_test.py --site build/web/site --native build/default \
      --work build/web/test-offline || status=1
  fi
fi
exit "$status"
