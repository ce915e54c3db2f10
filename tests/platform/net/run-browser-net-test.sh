#!/bin/sh
# Builds the browser backends of the network layer, the frame loop and the user folders with
# emscripten and runs their test against a loopback server: in node, and where Chromium is
# installed, on a cross-origin isolated page in headless Chromium too.
# Usage: run-browser-net-test.sh SOURCE_ROOT WORK_DIR
set -eu
root=$1
work=$2
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$work/include"
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"

# One file: node would otherwise fetch the .wasm by a path, which its fetch refuses.
em++ -std=c++20 -O1 -pthread -sPTHREAD_POOL_SIZE=2 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1 \
  -Wno-pthreads-mem-growth -I"$root" -isystem "$work/include" \
  "$root/tests/platform/net/BrowserNetTest.cpp" \
  "$root/tests/platform/net/BrowserNetTestDecoders.cpp" \
  "$root/platform/engine/FrameLoopBrowser.cpp" \
  "$root/platform/storage/UserStorageBrowser.cpp" \
  "$root/platform/net/HttpRequest.cpp" \
  "$root/platform/net/detail/Outcome.cpp" \
  "$root/platform/net/detail/MultipartBody.cpp" \
  "$root/platform/net/detail/BrowserFetch.cpp" \
  "$root/platform/net/HttpClientBrowser.cpp" \
  "$root/platform/net/AsyncRequestBrowser.cpp" \
  "$root/platform/net/BlockingHttpBrowser.cpp" \
  -lidbfs.js --pre-js "$root/platform/storage/user-folders.js" \
  -o "$work/browser_net_test.js"

cat > "$work/net.html" <<'PAGE'
<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>
  // The test's lines are kept; its last one ends the page's run, with the failures above it.
  var lines = [];
  var Module = {
    arguments: [location.port],
    print: function (text) {
      lines.push(text);
      if (text.indexOf("browser net tests:") == 0) {
        var out = document.createElement("pre");
        out.id = "result";
        out.textContent = lines.filter(function (l) { return l.indexOf("FAIL") == 0; })
                              .concat([text]).join("\n");
        document.body.appendChild(out);
      }
    },
    printErr: function (text) { lines.push(text); }
  };
</script>
<script src="browser_net_test.js"></script></body></html>
PAGE

python3 "$root/tests/platform/net/browser_test_server.py" "$work" > "$work/port" &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -n1 "$work/port")
timeout 120 node "$work/browser_net_test.js" "$port"

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -n "$browser" ]; then
  rm -rf "$work/profile"
  node --experimental-websocket "$root/tests/support/chromium-page.js" "$browser" \
    "$work/profile" "http://127.0.0.1:$port/site/net.html" 120 | tee "$work/chromium-result"
  [ "$(tail -n1 "$work/chromium-result")" = "browser net tests: 0 failed" ]
fi
