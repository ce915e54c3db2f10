#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs the app's main job on its embedded defaults: the demo
# content is made (once) and served on loopback by the content server, and the app runs against
# it: in a window when there is a display, otherwise headless with the demo script. Extra
# arguments go to museum-ar. MUSEUM_AR_HEADLESS=1 runs headless even with a display;
# MUSEUM_AR_BUILD=DIR uses an existing build folder instead of building the default preset;
# MUSEUM_AR_DEMO=DIR puts the demo content, folders and logs there instead of build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${MUSEUM_AR_BUILD:-}" ]; then
  bin=$MUSEUM_AR_BUILD
else
  scripts/bootstrap.sh default
  bin=build/default
fi
demo=${MUSEUM_AR_DEMO:-build/demo}
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
"$bin/tools/democontent/museum-demo-content" --out "$demo/content"

rm -f "$demo/port"
"$bin/tools/contentserver/museum-content-server" --root "$demo/content" --port 0 \
    --port-file "$demo/port" > "$demo/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  [ -s "$demo/port" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$demo/server.log" >&2; exit 1; }
  sleep 0.05
done
port=$(cat "$demo/port")
base="http://127.0.0.1:$port"

app=(--data-dir "$demo/data" --cache-dir "$demo/cache"
     --set "server_base=$base" --set "videos_link=$base/videos/"
     --set "exhibition_url=$base/exhibition.html"
     --set "camera=synthetic:$demo/content/camera-path.json"
     --set "packaged_assets=$demo/content")

rm -rf "$demo/cache/videos"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${MUSEUM_AR_HEADLESS:-}" != 1 ]; then
  "$bin/app/museum-ar" "${app[@]}" "$@"
else
  "$bin/app/museum-ar" --headless --real-time --script assets/scripts/demo.txt "${app[@]}" "$@"
fi
