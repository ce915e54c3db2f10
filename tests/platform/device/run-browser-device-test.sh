#!/bin/sh
# Builds the browser device with emscripten and runs its test in headless Chromium, on a page
# with the app's canvas, with the browser's language set to Brazilian Portuguese.
# Usage: run-browser-device-test.sh SOURCE_ROOT WORK_DIR
set -eu
root=$1
work=$2
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$work/include"
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"
# One file, so that the page loads from the disk.
em++ -std=c++20 -O1 -sSINGLE_FILE=1 -I"$root" -isystem "$work/include" \
  "$root/tests/platform/device/BrowserDeviceTest.cpp" \
  "$root/platform/device/BrowserDevice.cpp" \
  "$root/platform/device/BrowserCameraAccess.cpp" \
  "$root/platform/device/Device.cpp" \
  "$root/platform/device/Locale.cpp" \
  -o "$work/browser_device_test.js"
cat > "$work/page.html" <<'PAGE'
<!doctype html>
<html><head><meta charset="utf-8">
<style>html, body { margin: 0; height: 100%; }
#canvas { display: block; position: fixed; inset: 0; width: 100vw; height: 100vh; }</style>
</head><body><canvas id="canvas"></canvas>
<script src="browser_device_test.js"></script></body></html>
PAGE
browser=$(command -v chromium || command -v chromium-browser)
# Headless Chromium takes its language from the environment and the accepted languages.
LANGUAGE=pt_BR "$browser" --headless --no-sandbox --disable-gpu --lang=pt-BR --accept-lang=pt-BR --window-size=800,600 \
  --virtual-time-budget=10000 --dump-dom "file://$work/page.html" > "$work/dom.html" 2> "$work/chromium.log"
sed -n 's/.*<pre class="failure">\([^<]*\)<\/pre>.*/FAIL \1/p' "$work/dom.html" | sed 's/<\/pre><pre class="failure">/\nFAIL /g'
sed -n 's/.*<pre id="result">\([^<]*\)<\/pre>.*/\1/p' "$work/dom.html" | tee "$work/result"
grep -qx "browser device tests: 0 failed" "$work/result"
