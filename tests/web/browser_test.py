#!/usr/bin/python3
"""The browser build in headless Chromium, against the app's content server on loopback.

A visitor script runs the visit in the page (splash, menu, the sections in both languages, a
Libras video, back, "Start" with the camera refused and then granted, the 72 videos downloading,
the camera scene); a reload finds the cached videos and the stored table; the menu drawn in the
browser matches the native app's. Prints the figures (download, page load to the first menu
frame) and writes them as JSON with --figures.

Usage: tests/web/browser_test.py --site build/web/site --native build/default [--work DIR]
"""

import argparse
import gzip
import json
import os
import pathlib
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

SECTIONS = {
    # screen: (Portuguese title, Spanish title)
    "Presentation": ("Apresentação", "Presentación"),
    "Velmar": ("Velmar", "Velmar"),
    "Quorind": ("Quorind", "Quorind"),
    "Tessk": ("Tessk", "Tessk"),
    "Project": ("O projeto", "El proyecto"),
}
BUTTONS = {"Presentation": "PresentationButton", "Velmar": "VelmarButton",
           "Quorind": "QuorindButton", "Tessk": "TesskButton", "Project": "ProjectButton"}


def sections_script(spanish):
    lines = ["wait-until screen Menu 20", "wait 0.3"]
    for screen, titles in SECTIONS.items():
        lines += [f"tap Menu:ButtonContainer/{BUTTONS[screen]}",
                  f"wait-until screen {screen} 5",
                  "wait 0.2",
                  f'expect-text {screen}:Container/TitleContainer/Title "{titles[spanish]}"',
                  f'expect-text {screen}:Container/ButtonContainer/BackButton/Label '
                  f'"{"Volver" if spanish else "Voltar"}"',
                  f"tap {screen}:Container/ButtonContainer/BackButton",
                  "wait-until screen Menu 5"]
    return lines


MENU_SCRIPT = ["wait-until screen Menu 20", "wait-until shown Menu:Header/Plate 5", "wait 0.5",
               "screenshot menu.png"]

# Half a second into a reload: still the splash screen, before any download could end.
RELOAD_SCRIPT = ["wait 0.5"]
# Native and browser runs of the compositor's frame-rate program, in turns.
FPS_PAIRS = 5

VISIT_SCRIPT = MENU_SCRIPT + sections_script(False) + [
    # A Libras video from a section, and back to it.
    "tap Menu:ButtonContainer/PresentationButton",
    "wait-until screen Presentation 5",
    "tap Presentation:Container/TitleContainer/LibrasButton",
    "wait-until scene Video 120",
    "wait-until screen Player 10",
    "wait 1",
    "key back",
    "wait-until scene Foundation 10",
    "wait-until screen Presentation 10",
    "tap Presentation:Container/ButtonContainer/BackButton",
    "wait-until screen Menu 5",
    # "Start": the camera refused, then granted; the videos download; the camera scene opens.
    "tap Menu:ButtonContainer/StartButton",
    "wait 0.5",
    "permission camera deny",
    "wait-until shown Menu:PermissionNotice 5",
    "wait 1",
    "expect screen Menu",
    "permission camera grant",
    "wait-until scene AR 300",
    "wait-until screen AR 30",
    "wait-until log \"StartCamera: true\" 10",
    "wait 1",
]



class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what):
        print(f"{'ok  ' if ok else 'FAIL'} {what}", flush=True)
        if not ok:
            self.items.append(what)
        return ok


def stop_server(process):
    # The server finishes the requests it is answering before it exits: a page loaded in the
    # meantime could still reach it.
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def demo_content(native, out, *flags):
    """The demo content tool's folder at out, made (a complete one is left as it is) with these
    flags."""
    subprocess.run([native / "tools/democontent/museum-demo-content", "--out", out, *flags],
                   check=True, stdout=subprocess.DEVNULL)
    return out


def served_copy(site, served):
    """A fresh copy of the built site at served, for the visitor files a check puts beside it."""
    shutil.rmtree(served, ignore_errors=True)
    shutil.copytree(site, served)
    return served


def content_server(native, root, site, work):
    """The app's content server on loopback, with the site at /app/; answers its port and a
    function that stops it and returns once it has exited (its port closed)."""
    binary = native / "tools/contentserver/museum-content-server"
    port_file = work / "port"
    port_file.unlink(missing_ok=True)
    log = open(work / "server.log", "w")
    process = subprocess.Popen([binary, "--root", root, "--site", site, "--port", "0",
                                "--port-file", port_file], stdout=log, stderr=subprocess.STDOUT)
    for _ in range(400):
        if port_file.exists() and port_file.read_text().strip():
            return int(port_file.read_text()), lambda: stop_server(process)
        if process.poll() is not None:
            break
        time.sleep(0.05)
    process.terminate()
    raise SystemExit("the content server did not start: " + (work / "server.log").read_text())


def browser(profile, language):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={profile}",
                 f"--lang={language}", "--window-size=540,960"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"intl.accept_languages": language})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def printed(driver):
    text = driver.execute_script(
        "return JSON.stringify(window.Module && window.Module.printed ? window.Module.printed : [])")
    return json.loads(text or "[]")


def run_page(driver, url, timeout, until=None):
    """Loads the page and waits for the visitor script's end (or for a printed line); answers
    the status (None when it did not end) and the printed lines."""
    driver.get(url)
    deadline = time.time() + timeout
    status = None
    while time.time() < deadline:
        status = driver.execute_script(
            "return window.Module && typeof window.Module.scriptStatus === 'number' ? "
            "window.Module.scriptStatus : null")
        if status is not None:
            break
        if until and any(mark in text for _, text in printed(driver)
                         for mark in ((until,) if isinstance(until, str) else until)):
            break
        time.sleep(0.25)
    return status, printed(driver)


def fps_of(lines):
    """The frames per second in the frame-rate program's line, if it printed one."""
    for text in lines:
        if "compositor:" in text and " fps" in text:
            return float(text.rsplit(": ", 1)[1].split(" fps")[0])
    return None


def read_png(data):
    """Width, height and RGBA rows of an 8-bit RGBA or RGB PNG (what the app writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, kind = 8, b"", 0, 0, 6
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), "unexpected PNG format"
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind_of_filter == 1:
                line[x] = (line[x] + a) & 255
            elif kind_of_filter == 2:
                line[x] = (line[x] + b) & 255
            elif kind_of_filter == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def compare(first, second):
    """The share of pixels differing by more than a little, and the largest difference."""
    w1, h1, c1, rows1 = read_png(first)
    w2, h2, c2, rows2 = read_png(second)
    if (w1, h1) != (w2, h2):
        return 1.0, 255
    differing, largest = 0, 0
    for r1, r2 in zip(rows1, rows2):
        for x in range(w1):
            d = max(abs(r1[x * c1 + k] - r2[x * c2 + k]) for k in range(3))
            largest = max(largest, d)
            differing += d > 24
    return differing / (w1 * h1), largest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--native", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path, default=None)
    parser.add_argument("--figures", type=pathlib.Path, default=None)
    args = parser.parse_args()
    sys.stdout.reconfigure(errors="replace")
    site, native = args.site.resolve(), args.native.resolve()
    work = (args.work or pathlib.Path(tempfile.mkdtemp(prefix="museum-web-"))).resolve()
    work.mkdir(parents=True, exist_ok=True)
    if not (site / "museum-ar.wasm").exists():
        raise SystemExit(f"no browser build in {site} (scripts/bootstrap.sh web)")

    # Small demo videos: the visit needs all 72 of them and a Libras one, not their length.
    content = demo_content(native, work / "content", "--seconds", "2", "--size", "320x180",
                           "--camera-video-seconds", "1")
    # The site as built, with the visitor scripts beside the page (the content server serves
    # only the app's own paths from the content folder).
    served = served_copy(site, work / "site")
    (served / "visit").mkdir()
    for name, lines in (("visit.txt", VISIT_SCRIPT), ("sections-es.txt", sections_script(True)),
                        ("menu.txt", MENU_SCRIPT), ("reload.txt", RELOAD_SCRIPT)):
        (served / "visit" / name).write_text("\n".join(lines) + "\n")
    # The compositor's frame-rate program and the cipher's vectors beside it, on pages of their
    # own.
    for folder, program in (("fps", "museum-compositor-fps"), ("cipher-tests", "museum-cipher-tests")):
        shutil.copytree(site.parent / folder, served / folder)
        (served / folder / "index.html").write_text(
            "<!doctype html><meta charset='utf-8'><script>var Module = {printed: []};"
            "Module.print = Module.printErr = (t) => Module.printed.push([performance.now(), t]);"
            f"</script><script src='{program}.js'></script>\n")
    port, stop = content_server(native, content, served, work)
    base = f"http://127.0.0.1:{port}"
    settings = [f"server_base={base}", f"videos_link={base}/videos/",
                f"exhibition_url={base}/exhibition.html", "camera_permission=ask"]
    query = "&".join("set=" + s for s in settings)

    failures = Failures()
    figures = {}
    try:
        # The whole visit, in Portuguese.
        driver = browser(work / "profile-pt", "pt-BR")
        try:
            status, lines = run_page(driver, f"{base}/app/?script=visit/visit.txt&{query}", 600)
            texts = [text for _, text in lines]
            if not failures.check(status == 0, "the visit (Portuguese) passes in the browser"):
                print("\n".join(texts[-40:]))
            failures.check(any("72 of 72 AR videos cached" in t for t in texts),
                           "the 72 AR videos are in the cache after the visit")
            menu = driver.execute_script(
                "try { return Array.from(FS.readFile('/menu.png')); } catch (e) { return null; }")
            browser_menu = bytes(menu) if menu else None
            # A reload of the page finds what the visit stored in IndexedDB.
            status, lines = run_page(driver, f"{base}/app/?script=visit/reload.txt&{query}", 60)
            texts = [text for _, text in lines]
            failures.check(status == 0 and any(
                "the stored table replaces the shipped one" in t for t in texts),
                "a reload reads the stored table")
            failures.check(any("screen 'Splash'" in t and "72 of 72 AR videos cached" in t
                               for t in texts), "a reload finds the 72 videos in the cache")
        finally:
            driver.quit()

        # The sections in Spanish, from the browser's language.
        driver = browser(work / "profile-es", "es-PE")
        try:
            status, lines = run_page(driver, f"{base}/app/?script=visit/sections-es.txt&{query}",
                                     180)
            if not failures.check(status == 0, "the sections in Spanish pass in the browser"):
                print("\n".join(text for _, text in lines[-20:]))
        finally:
            driver.quit()

        # The menu drawn natively from the same script, against the browser's.
        native_dir = work / "native-menu"
        shutil.rmtree(native_dir, ignore_errors=True)
        native_dir.mkdir()
        run = subprocess.run([native / "app/museum-ar", "--headless", "--real-time", "--script",
                              served / "visit/menu.txt", "--data-dir", native_dir / "data",
                              "--cache-dir", native_dir / "cache"] +
                             sum((["--set", s] for s in settings), []),
                             cwd=native_dir, capture_output=True, text=True,
                             env=dict(os.environ, LANG="pt_BR.UTF-8"))
        failures.check(run.returncode == 0, "the native app draws the menu")
        if browser_menu and (native_dir / "menu.png").exists():
            share, largest = compare(browser_menu, (native_dir / "menu.png").read_bytes())
            figures["menu_pixels_differing"] = share
            failures.check(share <= 0.01, f"the browser's menu matches the native one "
                           f"({share:.4%} of the pixels differ by more than 24 levels; "
                           f"largest difference {largest})")
            (work / "menu-browser.png").write_bytes(browser_menu)
        else:
            failures.check(False, "both menus were drawn")

        # The figures: the first visit's download and the page load to the first menu frame.
        # The first visit loads the files of the page itself; the tracker data below packaged/
        # comes only with the camera scene.
        download = 0
        for file in site.iterdir():
            if file.is_file() and file.suffix != ".gz":
                packed = file.with_name(file.name + ".gz")
                download += (packed.stat().st_size if packed.exists()
                             else len(gzip.compress(file.read_bytes(), 6)))
        figures["download_bytes_gzip"] = download
        print(f"figure: the site's download, compressed: {download / 1e6:.2f} MB")
        tracker = sum(f.stat().st_size for f in (site / "packaged").rglob("*.gz"))
        figures["tracker_data_bytes_gzip"] = tracker
        print(f"figure: the plates' tracker data, fetched when the camera scene first opens, "
              f"compressed: {tracker / 1e6:.2f} MB")
        # A first visit's page load to its first menu frame drawn on the canvas: the app says
        # when it drew it and how long the splash screen waited before it.
        driver = browser(work / "profile-load", "pt-BR")
        try:
            _, lines = run_page(driver, f"{base}/app/?{query}", 60, until="first menu frame drawn")
            for at, text in lines:
                if "first menu frame drawn" in text:
                    splash = float(text.rsplit("wait of ", 1)[1].split(" s")[0])
                    figures["page_load_to_menu_seconds"] = at / 1000.0 - splash
                    print(f"figure: page load to the first drawn menu frame: {at / 1000.0:.2f} s, "
                          f"{at / 1000.0 - splash:.2f} s without the splash screen's "
                          f"{splash:.2f} s")
            # The plates' tracker data waits for the camera scene.
            fetched = driver.execute_script(
                "return performance.getEntriesByType('resource').map((e) => e.name)"
                ".filter((name) => name.includes('/packaged/'))")
            failures.check(fetched == [], "the first visit's menu fetches no tracker data "
                           f"({len(fetched)} files fetched)")
            if failures.check("page_load_to_menu_seconds" in figures,
                              "a first visit draws the menu on the page"):
                time.sleep(1)
                driver.save_screenshot(str(work / "menu-page.png"))
        finally:
            driver.quit()

        # The cipher's pinned vectors (GoogleTest) in the browser.
        driver = browser(work / "profile-cipher", "pt-BR")
        try:
            _, lines = run_page(driver, f"{base}/app/cipher-tests/index.html", 60,
                                until=("[  PASSED  ]", "[  FAILED  ]"))
            texts = [text for _, text in lines]
            passed = any(t.startswith("[  PASSED  ]") for t in texts)
            if not failures.check(passed and not any("FAILED" in t for t in texts),
                                  "the cipher's vectors pass in the browser"):
                print("\n".join(texts[-20:]))
        finally:
            driver.quit()

        # The compositor's frames per second, natively and in the browser, in turns: the
        # machine's load moves between runs, so each ratio sets two neighbouring runs side by
        # side and the figure is their median.
        pairs = []
        driver = browser(work / "profile-fps", "pt-BR")
        try:
            for _ in range(FPS_PAIRS):
                run = subprocess.run([native / "museum-compositor-fps", "2"],
                                     capture_output=True, text=True)
                native_fps = fps_of([run.stdout])
                _, lines = run_page(driver, f"{base}/app/fps/index.html", 60, until="compositor:")
                browser_fps = fps_of([text for _, text in lines])
                if native_fps and browser_fps:
                    pairs.append((native_fps, browser_fps))
        finally:
            driver.quit()
        if failures.check(len(pairs) == FPS_PAIRS, "the compositor's frame rate is measured"):
            ratios = sorted(b / n for n, b in pairs)
            figures["compositor_fps"] = {
                "native": statistics.median(n for n, _ in pairs),
                "browser": statistics.median(b for _, b in pairs),
                "ratio_median": statistics.median(ratios),
                "ratio_range": [ratios[0], ratios[-1]],
                "pairs": pairs,
            }
            print(f"figure: compositor, menu-like screen, browser against native: "
                  f"{statistics.median(ratios):.2f} (median of {len(pairs)} turns, "
                  f"{ratios[0]:.2f} - {ratios[-1]:.2f}; " +
                  ", ".join(f"{b:.0f} against {n:.0f} fps" for n, b in pairs) + ")")
    finally:
        stop()
    if args.figures:
        args.figures.write_text(json.dumps(figures, indent=2) + "\n")
    if failures.items:
        print(f"{len(failures.items)} browser check(s) failed", file=sys.stderr)
        return 1
    print("all browser checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
