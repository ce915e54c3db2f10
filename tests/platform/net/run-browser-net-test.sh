#!/bin/sh
# Builds the browser backends of the network layer, the frame loop and the user folders with
# emscripten and runs their test in node against a loopback server.
# Usage: run-browser-net-test.sh SOURCE_ROOT WORK_DIR
set -eu
root=$1
work=$2
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$work/include"
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"
if ! printf '#include <coroutine>\n' | em++ -std=c++20 -x c++ -fsyntax-only - 2>/dev/null; then
  cat > "$work/include/coroutine" <<'SHIM'
#pragma once
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}
SHIM
fi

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

python3 "$root/tests/platform/net/browser_test_server.py" > "$work/port" &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
timeout 120 node "$work/browser_net_test.js" "$(head -n1 "$work/port")"
