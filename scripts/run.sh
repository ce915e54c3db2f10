#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs the app's main job on its embedded defaults: the demo
# content is made (once) and served on loopback by the content server, and the app runs against
# it: in a window when there is a display, otherwise headless with the demo script. Extra
# arguments go to museum-ar. MUSEUM_AR_HEADLESS=1 runs headless even with a display;
# MUSEUM_AR_BUILD=DIR uses an existing build folder instead of building the default preset;
# MUSEUM_AR_DEMO=DIR puts the demo content, folders, screenshots and logs there instead of
# build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
say() { echo "run.sh: $*"; }

if [ -n "${MUSEUM_AR_BUILD:-}" ]; then
  bin=$MUSEUM_AR_BUILD
else
  bin=build/default
  if [ -x "$bin/app/museum-ar" ]; then
    say "building the app and its two tools (only what changed)"
  else
    say "first build of the app, the demo-content tool and the content server:" \
        "about 3 minutes on 8 cores, 13 minutes of CPU time (the tests build with scripts/test.sh)"
  fi
  # Only what the main job runs; scripts/test.sh builds everything.
  scripts/bootstrap.sh default museum-ar museum-demo-content museum-content-server
fi
bin=$(cd "$bin" && pwd)
demo=${MUSEUM_AR_DEMO:-build/demo}
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)

say "demo content in $demo/content (made once; well under a minute)"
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
say "content server on $base (its log: $demo/server.log)"

app=(--data-dir "$demo/data" --cache-dir "$demo/cache"
     --set "server_base=$base" --set "videos_link=$base/videos/"
     --set "exhibition_url=$base/exhibition.html"
     --set "camera=synthetic:$demo/content/camera-path.json"
     --set "packaged_assets=$demo/content")

# Every run fetches the AR videos anew, as a first visit does.
rm -rf "$demo/cache/videos"
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${MUSEUM_AR_HEADLESS:-}" != 1 ]; then
  say "the app in a window (close it to end)"
  "$bin/app/museum-ar" "${app[@]}" "$@" 2>&1 | tee "$demo/app.log" || status=$?
  say "app log: $demo/app.log; server log: $demo/server.log;" \
      "stored texts: $demo/data; downloaded videos: $demo/cache"
else
  say "the app headless, on the demo visit (assets/scripts/demo.txt, about a minute)"
  # Run in the demo folder: the visit's screenshots land there.
  (cd "$demo" && "$bin/app/museum-ar" --headless --real-time \
      --script "$root/assets/scripts/demo.txt" "${app[@]}" "$@") 2>&1 |
    tee "$demo/app.log" || status=$?
  say "screenshots: $demo/*.png; app log: $demo/app.log; server log: $demo/server.log;" \
      "stored texts: $demo/data; downloaded videos: $demo/cache"
fi
exit "$status"
