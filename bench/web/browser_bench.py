#!/usr/bin/python3
"""The browser build's figures against native in one run, on one core where it can be pinned
(or on the cores given, as a phone has several):

- the tracker's time per frame (`museum-tracker-cost`, the same program natively and in the
  page) on the same camera video, with every plate's tracker data registered;
- the video decoder's time per picture (`museum-decode-cost`, likewise) on the three plates'
  videos, at the demo's size and at 1280x720, the build's own FFmpeg decoder in both;
- the camera scene's frame times with three plates playing: the same visitor script in the
  browser (the camera video as Chromium's fake camera, 30 pictures a second; the tracker on its
  own thread, as the page has it, and once more in the frame) and natively (the synthetic
  camera on the same segment of the path, rendering a picture every frame on the frame's own
  thread, the tracker in the frame), each timing its drawn frames with `time-frames`.

Prints the figures and writes them as JSON with --figures. Not part of the test run.

Usage: bench/web/browser_bench.py --site build/web/site --native build/default
           [--work DIR] [--cpus LIST] [--seconds S] [--figures FILE]
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests/web"))
from browser_test import content_server, demo_content, printed, run_page, served_copy  # noqa: E402
from camera_test import browser  # noqa: E402

# The demo camera path's segment with three plates at once, and their planes in the scene.
THREE_FROM = 20.5
THREE_SECONDS = 5
PLANES = ["Targets/ImageTarget1/VideoPlane", "Targets/ImageTarget010/VideoPlane",
          "Targets/ImageTarget05/VideoPlane"]
THREE_VIDEOS = ["velmar1", "Aves_plate010", "flor05"]


def scene_script(seconds, shot):
    shown = " ".join(PLANES)
    return [
        "wait-until screen Menu 30", "wait 0.3",
        "tap Menu:ButtonContainer/StartButton",
        "wait-until scene AR 600",
        f"wait-until shown {shown} 120",
        # The three videos started and running before the frames are timed.
        "wait 2",
        f"wait-until shown {shown} 20",
        f"time-frames {seconds}",
        f"wait-until shown {shown} 20",
        f"screenshot {shot}",
    ]


def program_page(build, served, program, files, arguments):
    """One of the browser build's bench programs on a page of its own: its files copied beside
    it and fetched into /bench/ of its file system before main() runs, its output kept in
    Module.printed."""
    shutil.copytree(build, served)
    folders = sorted({str(pathlib.PurePosixPath("/bench") / pathlib.PurePosixPath(n).parent)
                      for n in files})
    for name, source in files.items():
        (served / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(source, served / name)
    (served / "index.html").write_text(
        "<!doctype html><meta charset='utf-8'><script>"
        f"var Module = {{printed: [], arguments: {json.dumps(arguments)},"
        " preRun: [function() {"
        f"  addRunDependency('bench files'); {json.dumps(folders)}.forEach(d => FS.mkdirTree(d));"
        f"  Promise.all({json.dumps(sorted(files))}.map(n => fetch(n).then(r => r.arrayBuffer())"
        "    .then(b => FS.writeFile('/bench/' + n, new Uint8Array(b)))))"
        "   .then(() => removeRunDependency('bench files'));"
        " }]};"
        "Module.print = Module.printErr = (t) => Module.printed.push([performance.now(), t]);"
        f"</script><script src='{program}.js'></script>\n")


def cores(text):
    """A set of core numbers from "14", "12-15" or "3,5"."""
    out = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        out.update(range(int(first), int(last or first) + 1))
    return out


def line_with(texts, mark):
    return next((t for t in texts if mark in t), None)


def figure(text, before, after=" ms"):
    return float(text.split(before, 1)[1].split(after, 1)[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--native", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path, default=None)
    parser.add_argument("--cpus", type=cores, default=None,
                        help="the cores everything measured runs on, as 14, 12-15 or 3,5 "
                             "(default: the last one)")
    parser.add_argument("--seconds", type=float, default=10.0,
                        help="how long the camera scene's frames are timed")
    parser.add_argument("--figures", type=pathlib.Path, default=None)
    args = parser.parse_args()
    site, native = args.site.resolve(), args.native.resolve()
    work = (args.work or pathlib.Path(tempfile.mkdtemp(prefix="museum-web-bench-"))).resolve()
    work.mkdir(parents=True, exist_ok=True)
    for needed in (site / "museum-ar.wasm", site.parent / "tracker-cost/museum-tracker-cost.js",
                   site.parent / "decode-cost/museum-decode-cost.js",
                   native / "museum-tracker-cost", native / "museum-decode-cost",
                   native / "app/museum-ar"):
        if not needed.exists():
            raise SystemExit(f"missing {needed} (build the default preset and scripts/bootstrap.sh web)")

    # Demo content whose camera video is the path's three plates at once.
    content = demo_content(native, work / "content", "--seconds", "4", "--camera-video-from",
                           str(THREE_FROM), "--camera-video-seconds", str(THREE_SECONDS))
    video = content / "camera-path.y4m"
    # The same plates' videos at 1280x720 too, for the decoder alone.
    content_720 = demo_content(native, work / "content-720", "--seconds", "2", "--size",
                               "1280x720", "--camera-video-seconds", "0.1")
    served = served_copy(site, work / "site")
    (served / "scene.txt").write_text("\n".join(scene_script(args.seconds, "/ar-three.png")) + "\n")
    # The tracker's and the decoder's programs on pages of their own.
    targets = {f"targets/{mtd.name}": mtd for mtd in sorted((content / "targets").glob("*.mtd"))}
    program_page(site.parent / "tracker-cost", served / "tracker-cost", "museum-tracker-cost",
                 {**targets, "camera.y4m": video}, ["/bench/targets", "/bench/camera.y4m", "2"])
    decodes = {}
    for size, folder in (("demo", content), ("720p", content_720)):
        videos = [folder / "videos" / f"{name}.mp4" for name in THREE_VIDEOS]
        decodes[size] = videos
        program_page(site.parent / "decode-cost", served / f"decode-cost-{size}",
                     "museum-decode-cost", {f"videos/{v.name}": v for v in videos},
                     [f"/bench/videos/{v.name}" for v in videos] + ["--passes", "3"])

    port, stop = content_server(native, content, served, work)
    base = f"http://127.0.0.1:{port}"
    settings = [f"server_base={base}", f"videos_link={base}/videos/",
                f"exhibition_url={base}/exhibition.html"]
    query = "&".join("set=" + s for s in settings)
    # Everything measured from here on runs on the chosen cores: this process, the native
    # programs and the browser's processes (they inherit it). The content server stays unpinned.
    cpus = args.cpus or {max(os.sched_getaffinity(0))}
    os.sched_setaffinity(0, cpus)
    figures = {"cpus": sorted(cpus), "load_before": os.getloadavg()}
    texts = {}
    try:
        # The tracker on the same frames, natively then in the page.
        run = subprocess.run([native / "museum-tracker-cost", content / "targets", video, "2"],
                             capture_output=True, text=True)
        texts["tracker native"] = run.stdout.strip() or run.stderr.strip()
        driver = browser(work / "profile-cost", [])
        try:
            _, lines = run_page(driver, f"{base}/app/tracker-cost/index.html", 600,
                                until=("tracker:", "museum-tracker-cost:"))
            texts["tracker browser"] = line_with([t for _, t in lines], "tracker") or \
                "\n".join(t for _, t in lines[-5:])
        finally:
            driver.quit()

        # The decoder on the three plates' videos, natively then in the page, at both sizes.
        for size, videos in decodes.items():
            run = subprocess.run([native / "museum-decode-cost", *videos, "--passes", "3"],
                                 capture_output=True, text=True)
            texts[f"decode {size} native"] = run.stdout.strip() or run.stderr.strip()
            driver = browser(work / f"profile-decode-{size}", [])
            try:
                _, lines = run_page(driver, f"{base}/app/decode-cost-{size}/index.html", 600,
                                    until=("decode:", "museum-decode-cost:"))
                texts[f"decode {size} browser"] = line_with([t for _, t in lines], "decode") or \
                    "\n".join(t for _, t in lines[-5:])
            finally:
                driver.quit()

        # The camera scene with three plates playing, in the browser: the tracker on its own
        # thread (the page's default), then in the frame, for comparison.
        for name, mode in (("scene browser", "auto"), ("scene browser in frame", "off")):
            driver = browser(work / f"profile-scene-{mode}", [
                "--use-fake-ui-for-media-stream", f"--use-file-for-fake-video-capture={video}"])
            try:
                status, lines = run_page(
                    driver, f"{base}/app/?script=scene.txt&{query}&set=tracking_thread={mode}", 900)
                all_lines = [t for _, t in lines]
                texts[name] = line_with(all_lines, "frame times over") or \
                    f"status {status}:\n" + "\n".join(all_lines[-20:])
                shot = driver.execute_script(
                    "try { return Array.from(FS.readFile('/ar-three.png')); } "
                    "catch (e) { return null; }")
                if shot:
                    (work / f"ar-three-browser-{mode}.png").write_bytes(bytes(shot))
            finally:
                driver.quit()

        # The same script natively, on the synthetic camera going round the same segment of
        # the path (a file camera would stop at the video's end; the browser's loops it).
        path = json.loads((content / "camera-path.json").read_text())
        path["segments"] = [seg for seg in path["segments"] if len(seg["plates"]) == 3][:1]
        (content / "camera-three.json").write_text(json.dumps(path))
        native_dir = work / "native-scene"
        shutil.rmtree(native_dir, ignore_errors=True)
        native_dir.mkdir()
        (native_dir / "scene.txt").write_text(
            "\n".join(scene_script(args.seconds, str(native_dir / "ar-three.png"))) + "\n")
        run = subprocess.run([native / "app/museum-ar", "--headless", "--real-time", "--script",
                              native_dir / "scene.txt", "--data-dir", native_dir / "data",
                              "--cache-dir", native_dir / "cache", "--set",
                              f"camera=synthetic:{content / 'camera-three.json'}"]
                             + sum((["--set", s] for s in settings), []),
                             cwd=native_dir, capture_output=True, text=True,
                             env=dict(os.environ, LANG="pt_BR.UTF-8"))
        texts["scene native"] = line_with(run.stdout.splitlines(), "frame times over") or \
            f"status {run.returncode}:\n" + (run.stdout + run.stderr)[-2000:]
    finally:
        stop()
    figures["load_after"] = os.getloadavg()
    figures["lines"] = texts
    ok = True
    for what, text in texts.items():
        print(f"{what}: {text}")
    try:
        native_ms = figure(texts["tracker native"], "per frame mean ")
        browser_ms = figure(texts["tracker browser"], "per frame mean ")
        figures["tracker_ms"] = {"native": native_ms, "browser": browser_ms}
        print(f"figure: the tracker per frame, mean: {browser_ms:.2f} ms in the browser, "
              f"{native_ms:.2f} ms natively ({browser_ms / native_ms:.2f}x; goal <= 2.5x)")
    except (IndexError, ValueError):
        ok = False
    for size in decodes:
        try:
            native_ms = figure(texts[f"decode {size} native"], "per picture ")
            browser_ms = figure(texts[f"decode {size} browser"], "per picture ")
            figures[f"decode_{size}_ms"] = {"native": native_ms, "browser": browser_ms}
            print(f"figure: the decoder per picture, {size} videos: {browser_ms:.2f} ms in the "
                  f"browser, {native_ms:.2f} ms natively ({browser_ms / native_ms:.2f}x)")
        except (IndexError, ValueError):
            ok = False
    for where in ("browser", "browser in frame", "native"):
        try:
            text = texts[f"scene {where}"]
            median, p99 = figure(text, "median "), figure(text, "p99 ")
            figures[f"scene_{where.replace(' ', '_')}_ms"] = {"median": median, "p99": p99}
            print(f"figure: the camera scene with three plates, {where}: median {median:.2f} ms, "
                  f"p99 {p99:.2f} ms (goal: median <= 16.7 ms)")
        except (IndexError, ValueError):
            ok = False
    print(f"load average {figures['load_before']} before, {figures['load_after']} after; "
          f"cores {','.join(str(c) for c in sorted(cpus))}")
    if args.figures:
        args.figures.write_text(json.dumps(figures, indent=2) + "\n")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
