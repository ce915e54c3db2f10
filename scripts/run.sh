#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs the app's main job on its embedded defaults: the demo
# content is made (once) and served on loopback by the content server, and the app visits it
# headless with the demo script. Extra arguments go to museum-ar.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh default

bin=build/default
demo=build/demo
mkdir -p "$demo"
"$bin/tools/democontent/museum-demo-content" --plates ../shared/plates --out "$demo/content"

rm -f "$demo/port"
"$bin/tools/contentserver/museum-content-server" --root "$demo/content" --port 0 \
    --port-file "$demo/port" > "$demo/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$demo/port" ] && break
  sleep 0.05
done
port=$(cat "$demo/port")
base="http://127.0.0.1:$port"

rm -rf "$demo/cache/videos"
"$bin/app/museum-ar" --headless --real-time --script assets/scripts/demo.txt \
    --data-dir "$demo/data" --cache-dir "$demo/cache" \
    --set "server_base=$base" --set "videos_link=$base/videos/" \
    --set "exhibition_url=$base/exhibition.html" "$@"
