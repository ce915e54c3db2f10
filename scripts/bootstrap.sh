#!/usr/bin/env bash
# Installs the missing Debian packages, then configures and builds one preset: all of it, or
# only the targets named after it.
# Usage: scripts/bootstrap.sh [PRESET [TARGET...]]   (default: "default", everything)
# "web" is the browser build: emscripten, the libraries built from Debian's sources
# (scripts/web-deps.sh, cached outside the tree) and the site in build/web/site.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
targets=("${@:2}")

missing=()
while read -r pkg; do
  pkg=${pkg%%#*}
  pkg=$(echo "$pkg" | tr -d '[:space:]')
  [ -n "$pkg" ] || continue
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < <(cat deps/debian-packages.txt; [ "$preset" != web ] || cat deps/web-packages.txt)

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi

extra=()
# CI treats warnings as errors; a developer build only shows them.
if [ "${CI:-}" = "true" ]; then extra+=(-DMUSEUM_WERROR=ON); fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$preset" = web ]; then
  MUSEUM_WEB_JOBS=$jobs scripts/web-deps.sh
  export NODE_PATH=/usr/share/nodejs
fi
cmake --preset "$preset" "${extra[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}"
else
  cmake --build --preset "$preset" -j "$jobs"
fi
