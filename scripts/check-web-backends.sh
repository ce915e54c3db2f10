#!/bin/sh
# Compiles the browser backends of the platform layer with emscripten, without the rest of
# the browser build: a quick check that they build against the platform headers.
# Usage: scripts/check-web-backends.sh   (needs emscripten's em++)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Header-only dependencies the platform headers use, from the system.
mkdir -p "$scratch/include"
ln -s /usr/include/nlohmann "$scratch/include/nlohmann"

sources="
platform/engine/FrameLoopBrowser.cpp
platform/storage/UserStorageBrowser.cpp
platform/net/HttpRequest.cpp
platform/net/detail/Outcome.cpp
platform/net/detail/MultipartBody.cpp
platform/net/detail/BrowserFetch.cpp
platform/net/HttpClientBrowser.cpp
platform/net/AsyncRequestBrowser.cpp
platform/net/BlockingHttpBrowser.cpp
platform/net/PingBrowser.cpp
platform/net/ReachabilityBrowser.cpp
platform/device/BrowserDevice.cpp
"
status=0
for source in $sources; do
  [ -f "$root/$source" ] || continue
  if em++ -std=c++20 -pthread -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Werror \
       -Wno-gnu-zero-variadic-macro-arguments -Wno-dollar-in-identifier-extension \
       -I"$root" -isystem "$scratch/include" -c "$root/$source" -o "$scratch/out.o"; then
    echo "ok   $source"
  else
    echo "FAIL $source"
    status=1
  fi
done
exit $status
