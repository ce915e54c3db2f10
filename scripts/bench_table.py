#!/usr/bin/env python3
"""Runs the benchmarks of a bench build and prints their figures as one Markdown table.

Usage: bench_table.py BUILD_DIR [--cpu N] [--repeat N]

One-core figures run pinned to one core with taskset; short benchmarks run --repeat times
(3 by default) and the table shows the median with the range of the runs beside it.
"""

import argparse
import concurrent.futures
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def log(text):
    # One write a line: the tracker's runs report from a thread of their own.
    sys.stderr.write(f"bench: {text}\n")
    sys.stderr.flush()


def run(cmd, cpu=None, env=None, timeout=900):
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    merged = dict(os.environ)
    merged.update(env or {})
    done = subprocess.run(cmd, capture_output=True, text=True, env=merged, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} exited with {done.returncode}:\n"
                           f"{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    return done.stdout


def gbench(binary, filt, cpu, repeat):
    """Google Benchmark runs of one benchmark: a list of its per-repetition results."""
    out = run([binary, "--benchmark_format=json", f"--benchmark_filter={filt}",
               f"--benchmark_repetitions={repeat}"], cpu=cpu)
    data = json.loads(out[out.index("{"):])
    runs = [b for b in data["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs:
        raise RuntimeError(f"{binary}: no results for {filt}")
    return runs


def to_ms(value, unit):
    return value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


class Figure:
    """One row: the median of the runs, their range and the goal."""

    def __init__(self, name, values, fmt, goal, met, note=""):
        self.name = name
        self.values = values
        self.fmt = fmt
        self.goal = goal
        self.met = met
        self.note = note

    def value(self):
        if isinstance(self.values, str):
            return self.values
        return self.fmt.format(statistics.median(self.values))

    def spread(self):
        if isinstance(self.values, str) or len(self.values) < 2:
            return "1 run"
        lo, hi = min(self.values), max(self.values)
        return f"{self.fmt.format(lo)} – {self.fmt.format(hi)} ({len(self.values)} runs)"


def met_text(ok):
    if ok is None:
        return "no number set"
    return "yes" if ok else "**no**"


def engine_figures(build, cpu, repeat):
    runs = gbench(f"{build}/bench/platform/engine/engine_bench", "BM_FrameLoop", cpu, repeat)
    ms = [to_ms(r["cpu_time"], r["time_unit"]) for r in runs]
    comps = int(runs[0].get("components", 0))
    tasks = int(runs[0].get("tasks", 0))
    return [Figure(f"engine frame, {comps:,} components + {tasks:,} frame tasks (CPU ms/frame)",
                   ms, "{:.3f} ms", "< 1 ms, one core", max(ms) < 1.0)]


def ui_figures(build, cpu, repeat):
    runs = gbench(f"{build}/bench/platform/ui/ui_bench", "BM_MenuComposite$", cpu, repeat)
    fps = [1000.0 / to_ms(r["cpu_time"], r["time_unit"]) for r in runs]
    return [Figure("compositor, menu-like 540x960 screen (frames per CPU second)", fps,
                   "{:.0f} fps", "≥ 240 fps, one core", min(fps) >= 240)]


def media_figures(build, cpu, repeat):
    runs = gbench(f"{build}/bench/platform/media/media_bench", "BM_VideoTexturePlayer720p", cpu,
                  repeat)
    if any("error_message" in r for r in runs):
        raise RuntimeError(runs[0]["error_message"])
    factor = [r["realtime_factor"] for r in runs]
    per_frame = [r["cpu_ms_per_frame"] for r in runs]
    peak = [r["peak_rss_MB"] for r in runs]
    return [
        Figure("video decode, 1280x720 30 fps H.264 (real-time factor)", factor, "{:.1f}x",
               "≥ 4x real time, one core", min(factor) >= 4.0),
        Figure("video decode, CPU per presented frame", per_frame, "{:.2f} ms",
               "(cost reported)", None),
        Figure("video decode, peak memory while playing", peak, "{:.0f} MB",
               "(reported)", None),
    ]


def download_figures(build, repeat):
    ratio, app_s, curl_s, worst, over = [], [], [], [], []
    for _ in range(repeat):
        out = run([f"{build}/bench/files/download_bench"])
        app_s.append(float(re.search(r"^app \(.*\): ([\d.]+) s", out, re.M).group(1)))
        curl_s.append(float(re.search(r"^curl .*: ([\d.]+) s", out, re.M).group(1)))
        ratio.append(app_s[-1] / curl_s[-1])
        m = re.search(r"worst ([\d.]+) ms, (\d+) of (\d+) frames over 20 ms", out)
        worst.append(float(m.group(1)))
        over.append(int(m.group(2)))
    return [
        Figure("download 72 x 2 MB over loopback, app / curl time", ratio, "{:.2f}",
               "≤ 1.2", max(ratio) <= 1.2,
               f"app {statistics.median(app_s):.2f} s, curl {statistics.median(curl_s):.2f} s"),
        Figure("download, worst frame of the app's loop during the fetch", worst, "{:.1f} ms",
               "no frame over 20 ms", max(over) == 0,
               f"frames over 20 ms per run: {', '.join(map(str, over))}"),
    ]


KINDS = ["conditions (tilt<=45, blur, light)", "tilt 60", "tilt 70", "still camera",
         "leaving the frame", "no plates", "3 tracked + 4th", "wall of 6-8 small plates",
         "covered by a hand", "still picture, 2-3 plates"]
WALL, COVERED, PICTURE = KINDS[7], KINDS[8], KINDS[9]


def parse_tracking(text):
    """{(who, plates): {kind: {figure: value}}} from the tracking benchmark's report."""
    sections = {}
    current = None
    kind = None
    num = r"([\d.]+|nan)"
    for line in text.splitlines():
        m = re.match(r"== (TRACKER|BASELINE) on (tuning|HELD-OUT) plates ==", line)
        if m:
            current = sections.setdefault((m.group(1).lower(), m.group(2).lower()), {})
            kind = None
            continue
        if line.startswith("== "):
            current = None  # a section of another kind, parsed on its own
            kind = None
            continue
        if current is None:
            continue
        m = re.match(r"  (.+?)\s+recall\s+" + num + r"% \((\d+)/(\d+)\)\s+wrong (\d+)\s+"
                     r"false-on-empty (\d+)", line)
        if m:
            kind = m.group(1).strip()
            current[kind] = {"recall": float(m.group(2)), "found": int(m.group(3)),
                             "eligible": int(m.group(4)), "wrong": int(m.group(5)),
                             "false": int(m.group(6))}
            continue
        if kind is None:
            continue
        f = current[kind]
        for pattern, keys in [
            (r"corner error median " + num + r" px, within 5 px " + num + "%",
             ("corner", "within5")),
            (r"first display median " + num + r" frames \(p95 " + num + ", max " + num + r"\)",
             ("first", "first_p95", "first_max")),
            (r"hidden after leaving: median " + num + ", max " + num, ("hide", "hide_max")),
            (r"still-camera jitter " + num + r" px std \(worst " + num + r"\)",
             ("jitter", "jitter_worst")),
            (r"cpu ms: all frames mean " + num + r" \(p95 " + num + ", max " + num +
             r"\), detection frames mean " + num + r" \(p95 " + num + ", max " + num +
             r"\), tracking-only frames mean " + num + r" \(p95 " + num + ", max " + num +
             r"\), per tracked plate mean " + num,
             ("cpu_mean", "cpu_mean_p95", "cpu_mean_max", "cpu_detect", "cpu_detect_p95",
              "cpu_detect_max", "cpu_track", "cpu_track_p95", "cpu_track_max", "cpu_plate")),
            (r"every plate in view shown on " + num + r"% of frames from the 10th, at most " +
             num + " at once", ("all_shown", "most")),
            (r"followed while covered by a hand \(up to 30%\) " + num + r"% \((\d+)/(\d+)\), "
             r"most covered " + num + "%", ("covered", "covered_found", "covered_frames",
                                           "covered_most")),
            (r"on the first frame: (\d+) of (\d+) plates, all of them in (\d+) of (\d+) "
             "pictures", ("first_found", "first_plates", "pictures_complete", "pictures")),
        ]:
            m = re.search(pattern, line)
            if m:
                for key, value in zip(keys, m.groups()):
                    f[key] = float(value)
    return sections


def tracking_figures(build, cpus, baseline_per_kind):
    """The tracker's two runs (tuning and held-out plates) side by side, each pinned to a core of
    its own, and only then the baseline's two and the 200-target run: the tracker's slowest
    frames are its own, not those of a neighbour's load on the shared cache. The baseline, many
    times slower, runs on fewer sequences."""
    binary = f"{build}/bench/platform/tracking/tracking_bench"
    per_kind = max(1, int(os.environ.get("TRACKING_BENCH_PER_KIND", "3")))

    def start(i, filt, env=None):
        return subprocess.Popen(
            ["taskset", "-c", str(cpus[i % len(cpus)]), binary, f"--benchmark_filter={filt}"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)

    def finish(procs):
        text = ""
        for p in procs:
            stdout, stderr = p.communicate(timeout=1200)
            if p.returncode != 0:
                raise RuntimeError(f"tracking_bench exited with {p.returncode}: "
                                   f"{stderr[-2000:]}")
            text += stdout
        return text

    out = finish([start(0, "Run/tracker_tuning/"), start(1, "Run/tracker_heldout/")])
    baseline_env = dict(os.environ, TRACKING_BENCH_PER_KIND=str(baseline_per_kind))
    out += finish([start(2, "Run/baseline_tuning/", baseline_env),
                   start(3, "Run/baseline_heldout/", baseline_env),
                   # 200 registered targets against 72.
                   start(0, "LargeSet")])
    # The whole report, for the figures of each kind the table leaves out.
    with open(f"{build}/tracking.txt", "w") as raw:
        raw.write(out)
    s = parse_tracking(out)
    groups = [("tracker", "tuning"), ("tracker", "held-out"), ("baseline", "tuning"),
              ("baseline", "held-out")]
    missing = [g for g in groups if g not in s]
    if missing:
        raise RuntimeError(f"tracking_bench: no report for {missing}")

    def get(group, kind, key):
        return s[group].get(kind, {}).get(key, float("nan"))

    def worst(group, key, kinds=KINDS):
        values = [get(group, k, key) for k in kinds]
        values = [v for v in values if v == v]
        return max(values) if values else float("nan")

    def lowest(group, key):
        values = [get(group, k, key) for k in KINDS]
        values = [v for v in values if v == v]
        return min(values) if values else float("nan")

    def show(value, fmt):
        return fmt.format(value) if value == value else "—"

    def cell(fn, fmt):
        t = " / ".join(show(fn(("tracker", p)), fmt) for p in ("tuning", "held-out"))
        b = " / ".join(show(fn(("baseline", p)), fmt) for p in ("tuning", "held-out"))
        return f"{t} (baseline {b})"

    def tracker_values(fn):
        return [fn(("tracker", p)) for p in ("tuning", "held-out")]

    rows = []

    def add(name, fn, fmt, goal, ok):
        values = tracker_values(fn)
        rows.append(Figure(name, cell(fn, fmt), fmt, goal, ok(values)))

    def recall(kind):
        return lambda g: get(g, kind, "recall")

    add("tracker recall, tilt ≤ 45°, blur, light", recall(KINDS[0]), "{:.1f}%", "≥ 99%",
        lambda v: min(v) >= 99)
    rows[-1].note = (f"tracker: tuning / held-out plates, {per_kind} sequences a kind "
                     f"({3 * per_kind} of the first); baseline: {baseline_per_kind} a kind")
    add("tracker recall, tilt 60°", recall(KINDS[1]), "{:.1f}%", "100%",
        lambda v: min(v) >= 100)
    add("tracker recall, tilt 70°", recall(KINDS[2]), "{:.1f}%", "≥ 95%",
        lambda v: min(v) >= 95)
    add("tracker recall, wall of 6–8 plates at 5–6% of the frame", recall(WALL), "{:.1f}%",
        "≥ 95%", lambda v: min(v) >= 95)
    add("tracker plates tracked at once, wall of 6–8 plates: frames with every plate in view "
        "shown", lambda g: get(g, WALL, "all_shown"), "{:.1f}%",
        "every plate in view, up to 8", lambda v: min(v) >= 95)
    rows[-1].note = "most at once, tracker: " + " / ".join(
        show(get(("tracker", p), WALL, "most"), "{:.0f}") for p in ("tuning", "held-out"))
    add("tracker frames followed while a hand covers up to 30% of the plate",
        lambda g: get(g, COVERED, "covered"), "{:.1f}%", "≥ 95%", lambda v: min(v) >= 95)
    rows[-1].note = "most covered: " + " / ".join(
        show(get(("tracker", p), COVERED, "covered_most"), "{:.0f}%")
        for p in ("tuning", "held-out"))
    add("tracker still picture of 2–3 plates: plates reported on the first frame",
        lambda g: 100.0 * get(g, PICTURE, "first_found") / get(g, PICTURE, "first_plates"),
        "{:.0f}%", "all of them", lambda v: min(v) >= 100)
    rows[-1].note = "pictures with all plates, tracker: " + " / ".join(
        f"{get(('tracker', p), PICTURE, 'pictures_complete'):.0f} of "
        f"{get(('tracker', p), PICTURE, 'pictures'):.0f}" for p in ("tuning", "held-out"))
    add("tracker wrong plates + plates on empty frames",
        lambda g: sum(get(g, k, "wrong") + get(g, k, "false") for k in KINDS), "{:.0f}",
        "0", lambda v: max(v) == 0)
    def worst_note(key, fmt, highest=True):
        def one(group):
            values = [(get(group, k, key), k) for k in KINDS]
            values = [v for v in values if v[0] == v[0]]
            if not values:
                return "—"
            value, kind = max(values) if highest else min(values)
            return f"{fmt.format(value)} ({kind})"
        return "worst kind, tracker: " + " / ".join(
            one(("tracker", p)) for p in ("tuning", "held-out"))

    conditions = KINDS[0]
    add("tracker corner error while tracking, median (tilt ≤ 45°, blur, light)",
        lambda g: get(g, conditions, "corner"), "{:.2f} px", "≤ 1 px", lambda v: max(v) <= 1.0)
    rows[-1].note = worst_note("corner", "{:.2f} px")
    add("tracker frames with corners within 5 px (tilt ≤ 45°, blur, light)",
        lambda g: get(g, conditions, "within5"), "{:.1f}%", "≥ 97%", lambda v: min(v) >= 97)
    rows[-1].note = worst_note("within5", "{:.1f}%", highest=False)
    add("tracker jitter, still camera (corner std)", lambda g: get(g, KINDS[3], "jitter"),
        "{:.3f} px", "≤ 0.3 px", lambda v: max(v) <= 0.3)
    add("tracker first display, median (tilt ≤ 45°, blur, light)",
        lambda g: get(g, conditions, "first"), "{:.1f} frames", "median ≤ 4 frames",
        lambda v: max(v) <= 4)
    rows[-1].note = worst_note("first", "{:.1f} frames")
    add("tracker first display, 95th percentile (tilt ≤ 45°, blur, light)",
        lambda g: get(g, conditions, "first_p95"), "{:.0f} frames", "≤ 10 frames",
        lambda v: max(v) <= 10)
    rows[-1].note = worst_note("first_p95", "{:.0f} frames")
    add("tracker hidden after the plate leaves, max", lambda g: get(g, KINDS[4], "hide_max"),
        "{:.0f} frames", "≤ 3 frames", lambda v: max(v) <= 3)
    def worst_with_kind(key):
        def one(group):
            values = [(get(group, k, key), k) for k in KINDS]
            values = [v for v in values if v[0] == v[0]]
            return max(values) if values else (float("nan"), "—")
        return one

    def spread_note(key):
        parts = []
        for p in ("tuning", "held-out"):
            value, kind = worst_with_kind(key)(("tracker", p))
            g = ("tracker", p)
            parts.append(f"{kind}: mean {show(get(g, kind, key), '{:.2f}')}, p95 "
                         f"{show(get(g, kind, key + '_p95'), '{:.2f}')}, max "
                         f"{show(get(g, kind, key + '_max'), '{:.2f}')} ms")
        return "worst kind, tracker: " + " / ".join(parts)

    add("tracker CPU per tracked plate (worst kind)", lambda g: worst(g, "cpu_plate", KINDS),
        "{:.2f} ms", "≤ 3 ms, one core", lambda v: max(v) <= 3)
    add("tracker CPU on a detection frame, 95th percentile (worst kind, every kind)",
        lambda g: worst(g, "cpu_detect_p95", KINDS), "{:.2f} ms", "≤ 10 ms, one core",
        lambda v: max(v) <= 10)
    rows[-1].note = spread_note("cpu_detect")
    add("tracker CPU on a detection frame, maximum (worst kind, every kind)",
        lambda g: worst(g, "cpu_detect_max", KINDS), "{:.2f} ms", "≤ 14 ms, one core",
        lambda v: max(v) <= 14)
    runs = re.search(r"cpu ms: each frame's least of (\d+) runs", out)
    if runs:
        rows[-1].note = (f"every tracker CPU figure counts a frame with the least of its "
                         f"{runs.group(1)} runs of the sequence, a fresh tracker each")
    speeds = re.findall(r"== TRACKER on (tuning|HELD-OUT) plates ==.*?reference \(the core's "
                        r"speed\): .*? ([\d.]+) ms before the sequences, ([\d.]+) ms after",
                        out, re.S)
    if speeds:
        rows[-1].note += "; the core's speed, OpenCV's corner search of a fixed picture: " + \
            ", ".join(f"{p.lower()} {a}–{b} ms" for p, a, b in speeds)
    add("tracker CPU per frame, average (worst kind, with the empty view, 4 and 6–8 plates)",
        lambda g: worst(g, "cpu_mean", KINDS), "{:.2f} ms", "≤ 6 ms, one core",
        lambda v: max(v) <= 6)
    rows[-1].note = spread_note("cpu_mean")
    m = re.search(r"detection cost, (\d+) targets vs (\d+): ratio ([\d.]+|nan)", out)
    if m:
        ms = re.findall(r"^  (plates in view|no plates)\s+detection frames cpu ms: \d+ targets "
                        r"([\d.]+|nan) .*?, \d+ targets ([\d.]+|nan) .*?, ratio ([\d.]+|nan)",
                        out, re.M)
        wrong = re.search(r"wrong (\d+) / (\d+), false-on-empty (\d+) / (\d+), other targets "
                          r"reported (\d+)", out)
        note = "; ".join(f"{k}: {a} / {b} ms, ratio {r}" for k, a, b, r in ms)
        if wrong:
            note += (f"; with {m.group(1)}: wrong plates {wrong.group(2)}, on empty frames "
                     f"{wrong.group(4)}, other targets reported {wrong.group(5)}")
        empty_ratio = [float(r) for k, a, b, r in ms if k == "no plates"]
        rows.append(Figure(f"frames without plates, {m.group(1)} targets vs {m.group(2)} "
                           "(detection cost ratio)", empty_ratio or "not measured (failed)",
                           "{:.2f}", "≤ 1.3, one core",
                           bool(empty_ratio) and empty_ratio[0] <= 1.3, note))
        steep = {}
        line = re.search(r"recall with \d+ / \d+:(.*)$", out, re.M)
        if line:
            for kind, a, b in re.findall(r"(tilt 60|tilt 70) ([\d.]+|nan) / ([\d.]+|nan)%",
                                         line.group(1)):
                steep[kind] = (float(a), float(b))
        text = ", ".join(f"{k}: {a:.1f}% / {b:.1f}%" for k, (a, b) in steep.items())
        rows.append(Figure(f"recall at 60° / 70°, {m.group(2)} targets / {m.group(1)}",
                           text or "not measured (failed)", "", "no lower with the larger set",
                           bool(steep) and all(b >= a for a, b in steep.values()),
                           "tuning and held-out plates together, with extra steep sequences"))
    else:
        rows.append(Figure("detection cost, 200 targets vs 72 (ratio)", "not measured (failed)",
                           "", "≤ 1.3, one core", False))
    return rows, out


def ar_figures(build, cpu, repeat):
    med, p99, med_nocam, peak, plates = [], [], [], [], []
    for _ in range(repeat):
        out = run([f"{build}/bench/ar/ar_scene_bench"], cpu=cpu)
        m = re.search(r"frame ms, all:\s+median ([\d.]+)\s+p99 ([\d.]+)", out)
        med.append(float(m.group(1)))
        p99.append(float(m.group(2)))
        m = re.search(r"without rendering the camera:\s+median ([\d.]+)\s+p99 ([\d.]+)", out)
        med_nocam.append((float(m.group(1)), float(m.group(2))))
        peak.append(float(re.search(r"peak memory ([\d.]+) MB", out).group(1)))
        plates.append(float(re.search(r"plates tracked per frame ([\d.]+)", out).group(1)))
    # The goal counts tracking, video decoding, warping and compositing; the synthetic camera
    # also renders its own picture on the same thread, which a real camera does not.
    nocam_med = [v[0] for v in med_nocam]
    nocam_p99 = [v[1] for v in med_nocam]
    return [
        Figure("AR scene, 3 plates playing, frame time median (tracking, video, warping, "
               "compositing)", nocam_med, "{:.1f} ms", "≤ 16.7 ms (60 fps), one core",
               max(nocam_med) <= 16.7,
               f"with the synthetic camera rendering its picture too: median "
               f"{statistics.median(med):.1f} ms ({min(med):.1f}–{max(med):.1f})"),
        Figure("AR scene, 3 plates playing, frame time p99 (tracking, video, warping, "
               "compositing)", nocam_p99, "{:.1f} ms", "≤ 12 ms, one core",
               max(nocam_p99) <= 12.0,
               f"with the synthetic camera rendering its picture too: p99 "
               f"{statistics.median(p99):.1f} ms ({min(p99):.1f}–{max(p99):.1f}); "
               f"plates tracked per frame {statistics.median(plates):.2f}"),
        Figure("AR scene, 3 plates playing, peak memory (process high-water mark)", peak,
               "{:.0f} MB", "(reported)", None),
    ]


def launch_figures(build, repeat):
    """Wall time from starting museum-ar to its first drawn menu frame, less the splash wait.

    The app reports the first presented frame showing the menu and the splash screen's wait
    (timed on its own clock); the launch is timed here, from just before the process is made,
    so the dynamic loading before main() counts too.
    """
    app = f"{build}/app/museum-ar"
    pattern = re.compile(r"first menu frame drawn ([\d.]+) s after launch, ([\d.]+) s without "
                         r"the splash screen's wait of ([\d.]+) s")
    outside, inside = [], []
    for _ in range(repeat):
        home = tempfile.mkdtemp(prefix="museum-bench-launch-")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        cmd = [app, "--frames", "1200", "--data-dir", f"{home}/data", "--cache-dir",
               f"{home}/cache"]
        start = time.monotonic()
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                env=env)
        found = None
        try:
            for line in proc.stdout:
                found = pattern.search(line)
                if found:
                    seen = time.monotonic()
                    break
        finally:
            proc.terminate()
            proc.wait(timeout=30)
            shutil.rmtree(home, ignore_errors=True)
        if not found:
            raise RuntimeError("museum-ar printed no first menu frame")
        splash = float(found.group(3))
        outside.append((seen - start - splash) * 1000.0)
        inside.append(float(found.group(2)) * 1000.0)
    return [Figure("launch to the first drawn menu frame, splash wait excluded", outside,
                   "{:.0f} ms", "(reported)", None,
                   f"after the program's own initialisation: {statistics.median(inside):.0f} "
                   "ms; first launch, empty folders, window on SDL's dummy driver")]


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    cores = os.cpu_count()
    allowed = len(os.sched_getaffinity(0))
    return model, cores, allowed, platform.release()


def source_state():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        head = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", root, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True).stdout.strip()
    except OSError:
        return "unknown"
    return f"commit {head}" + (" with uncommitted changes" if dirty else "")


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--cpu", type=int, default=None,
                        help="the core one-core figures run on (default: the last allowed)")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", default="",
                        help="a subset: engine,ui,media,download,tracking,ar,launch")
    parser.add_argument("--baseline-per-kind", type=int, default=1,
                        help="sequences of each kind the baseline tracker runs (the tracker: 3)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cpu = args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))
    usable = sorted(os.sched_getaffinity(0))
    tracking_cpus = [c for c in reversed(usable) if c != cpu][:4] or [cpu]
    model, cores, allowed, kernel = machine()
    load_before = load()
    began = time.monotonic()

    steps = [
        ("engine", "engine frame loop", lambda: engine_figures(build, cpu, args.repeat)),
        ("ui", "compositor", lambda: ui_figures(build, cpu, args.repeat)),
        ("media", "video decoding", lambda: media_figures(build, cpu, args.repeat)),
        ("download", "download against curl", lambda: download_figures(build, args.repeat)),
        ("tracking", "tracker against the baseline",
         lambda: tracking_figures(build, tracking_cpus, args.baseline_per_kind)[0]),
        ("ar", "AR scene", lambda: ar_figures(build, cpu, args.repeat)),
        ("launch", "launch to menu", lambda: launch_figures(build, args.repeat)),
    ]
    if args.only:
        wanted = args.only.split(",")
        steps = [step for step in steps if step[0] in wanted]

    def measure(title, step):
        log(f"{title} ...")
        t = time.monotonic()
        try:
            rows = step()
        except Exception as error:  # one broken benchmark still leaves the others' figures
            log(f"{title} failed: {error}")
            rows = [Figure(title, "not measured (failed)", "", "", False)]
        log(f"{title}: {time.monotonic() - t:.0f} s")
        return rows

    # The tracker's long runs go on cores of their own while the rest run on the pinned one.
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
        background = {key: pool.submit(measure, title, step)
                      for key, title, step in steps if key == "tracking"}
        results = {key: measure(title, step) for key, title, step in steps if key != "tracking"}
        results.update({key: future.result() for key, future in background.items()})
    rows = [row for key, _, _ in steps for row in results[key]]
    failed = [row for row in rows if row.values == "not measured (failed)"]

    print(f"Machine: {model}, {cores} cores ({allowed} usable), Linux {kernel}")
    print(f"Source: {source_state()}")
    print(f"Load average (1, 5, 15 min): {load_before} at the start, {load()} at the end; "
          f"one-core figures pinned to core {cpu}, the tracker's four runs to cores "
          f"{', '.join(map(str, tracking_cpus))}; {time.monotonic() - began:.0f} s in all")
    print()
    print("| figure | median | runs | goal | met | note |")
    print("| --- | --- | --- | --- | --- | --- |")
    for r in rows:
        print(f"| {r.name} | {r.value()} | {r.spread()} | {r.goal} | {met_text(r.met)} "
              f"| {r.note} |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
