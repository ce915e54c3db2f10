#!/bin/sh
# Builds the user folders' browser backend with emscripten and runs its test in headless
# Chromium twice, on one profile: a file written in the first run is there in the second.
# The browser runs in real time, driven over its DevTools protocol (chromium-page.js).
# Usage: run-browser-storage-test.sh SOURCE_ROOT WORK_DIR
set -eu
root=$1
work=$2
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$work"
# One file, so that the page loads from the disk.
em++ -std=c++20 -O1 -sSINGLE_FILE=1 -I"$root" \
  "$root/tests/platform/storage/BrowserStorageTest.cpp" \
  "$root/platform/storage/UserStorageBrowser.cpp" \
  -lidbfs.js --pre-js "$root/platform/storage/user-folders.js" \
  -o "$work/browser_storage_test.js"
for step in write read; do
  cat > "$work/$step.html" <<PAGE
<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>var Module = {arguments: ["$step"]};</script>
<script src="browser_storage_test.js"></script></body></html>
PAGE
done
browser=$(command -v chromium || command -v chromium-browser)
rm -rf "$work/profile"
run() {
  node --experimental-websocket "$root/tests/support/chromium-page.js" "$browser" \
    "$work/profile" "file://$work/$1.html" || true
}
written=$(run write)
echo "first page: $written"
found=$(run read)
echo "second page: $found"
[ "$written" = "written" ] && [ "$found" = '{"plates":72} video bytes whole' ]
