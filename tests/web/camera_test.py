#!/usr/bin/python3
"""The browser's camera in headless Chromium, against the app's content server on loopback.

- The permission: the browser refuses the camera, the menu shows its notice; the camera is then
  allowed in the browser (as in the site's settings) and the visit goes on to the camera scene
  without another press, where the fake camera's pictures reach the app.
- End to end: the demo content's camera path plays as the camera; Aves_plate001 is recognised,
  its plane shown; the screenshot is kept as ar-browser.png.

Usage: tests/web/camera_test.py --site build/web/site --native build/default [--work DIR]
"""

import argparse
import json
import pathlib
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from browser_test import (Failures, content_server, demo_content, printed,  # noqa: E402
                          read_png, served_copy)

PERMISSION_SCRIPT = [
    "wait-until screen Menu 20", "wait 0.3",
    "tap Menu:ButtonContainer/StartButton",
    "wait-until shown Menu:PermissionNotice 10",
    "wait 1",
    "expect screen Menu",
    # No second press: the browser's change alone lets the visit go on.
    "wait-until scene AR 300",
    "wait 2",
]

PLATE_SCRIPT = [
    "wait-until screen Menu 20", "wait 0.3",
    "tap Menu:ButtonContainer/StartButton",
    "wait-until scene AR 300",
    "wait-until shown Targets/ImageTarget001/VideoPlane 60",
    "wait 1.5",
    # Still found when the picture is taken, so that its video is on it.
    "wait-until shown Targets/ImageTarget001/VideoPlane 10",
    "screenshot /ar.png",
]
PLANE = "Targets/ImageTarget001/VideoPlane"

def browser(profile, extra):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={profile}",
                 "--lang=pt-BR", "--window-size=540,960", "--use-fake-device-for-media-stream",
                 *extra):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"intl.accept_languages": "pt-BR"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def set_camera(driver, origin, setting):
    driver.execute_cdp_cmd("Browser.setPermission", {
        "origin": origin, "permission": {"name": "camera"}, "setting": setting})


def script_status(driver):
    return driver.execute_script(
        "return window.Module && typeof window.Module.scriptStatus === 'number' ? "
        "window.Module.scriptStatus : null")


def wait_for(driver, timeout, done):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if done():
            return True
        time.sleep(0.25)
    return False


def camera_state(driver):
    return json.loads(driver.execute_script(
        "var c = window.Module && Module.museumCamera; return JSON.stringify(c ? "
        "{grabs: c.grabs, error: c.error, width: c.video ? c.video.videoWidth : 0, "
        "height: c.video ? c.video.videoHeight : 0} : null)"))


def drawn_picture(texts, shot, plane):
    """Where the app says it laid a plane's picture in a screenshot: the picture's size and
    pairs of (its corner in its own pixels, where it landed on the screen)."""
    mark = f"{shot} shows {plane}'s "
    for text in texts:
        if mark in text:
            size, _, corners = text.split(mark, 1)[1].partition(" picture at ")
            width, height = (int(v) for v in size.split("x"))
            pairs = []
            for corner in corners.split():
                source, screen = corner.split(">")
                pairs.append((tuple(float(v) for v in source.split(",")),
                              tuple(float(v) for v in screen.split(","))))
            return width, height, pairs
    return None


def homography(pairs):
    """The projective map taking each source point to its screen point (four pairs)."""
    rows, rhs = [], []
    for (x, y), (u, v) in pairs:
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rhs.append(u)
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        rhs.append(v)
    # Gaussian elimination with partial pivoting on the 8x8 system.
    m = [row + [b] for row, b in zip(rows, rhs)]
    for col in range(8):
        pivot = max(range(col, 8), key=lambda r: abs(m[r][col]))
        m[col], m[pivot] = m[pivot], m[col]
        for r in range(8):
            if r != col:
                f = m[r][col] / m[col][col]
                m[r] = [a - f * b for a, b in zip(m[r], m[col])]
    h = [m[i][8] / m[i][i] for i in range(8)] + [1.0]

    def apply(x, y):
        w = h[6] * x + h[7] * y + h[8]
        return (h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w
    return apply


def video_on_plate(png, picture):
    """Whether the demo video's own look is where the app says it laid it: its bands at the top
    and the bottom (the picture under them darkened to four tenths, the catalogue name in white
    on the top one) with the undarkened picture just below the top band. The camera's plate
    has no such bands, so this holds only where the video is drawn at the plate's pose.
    Answers (holds, what was seen)."""
    width, height, channels, rows = read_png(png)
    w, h, pairs = picture
    to_screen = homography(pairs)

    def samples(v0, v1, nu=60, nv=8):
        out = []
        for i in range(nu):
            for j in range(nv):
                x, y = to_screen(w * (0.05 + 0.9 * (i + 0.5) / nu),
                                 h * (v0 + (v1 - v0) * (j + 0.5) / nv))
                if 0 <= x < width and 0 <= y < height:
                    out.append(rows[int(y)][int(x) * channels:int(x) * channels + 3])
        return out

    top, below, bottom = samples(0.02, 0.14), samples(0.19, 0.29), samples(0.87, 0.97)
    if min(len(top), len(below), len(bottom)) < 240:
        return False, "the plane is mostly off the screen"
    white = lambda ps: [p for p in ps if min(p) > 200]
    rest = lambda ps: [p for p in ps if min(p) <= 200]
    dark = lambda ps: sum(1 for p in rest(ps) if max(p) <= 115) / max(1, len(rest(ps)))
    luma = lambda ps: sum(0.299 * r + 0.587 * g + 0.114 * b for r, g, b in ps) / max(1, len(ps))
    seen = (f"top band {dark(top):.0%} dark with {len(white(top))} white samples (the name), "
            f"bottom band {dark(bottom):.0%} dark; the picture below the top band "
            f"{luma(below):.0f} against the band's {luma(rest(top)):.0f}")
    held = (dark(top) >= 0.85 and dark(bottom) >= 0.85 and len(white(top)) >= 5 and
            luma(below) > 1.5 * luma(rest(top)))
    return held, seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--native", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path, default=None)
    args = parser.parse_args()
    site, native = args.site.resolve(), args.native.resolve()
    work = (args.work or pathlib.Path(tempfile.mkdtemp(prefix="museum-camera-"))).resolve()
    work.mkdir(parents=True, exist_ok=True)
    if not (site / "museum-ar.wasm").exists():
        raise SystemExit(f"no browser build in {site} (scripts/bootstrap.sh web)")

    # Short videos, and the camera path's first seconds: Aves_plate001 alone, centred.
    content = demo_content(native, work / "content", "--seconds", "2", "--size", "320x180",
                           "--camera-video-seconds", "6")
    # The visits beside the site's files, where the page finds them.
    served = served_copy(site, work / "site")
    for name, lines in (("permission.txt", PERMISSION_SCRIPT), ("plate.txt", PLATE_SCRIPT)):
        (served / name).write_text("\n".join(lines) + "\n")
    port, stop = content_server(native, content, served, work)
    base = f"http://127.0.0.1:{port}"
    query = "&".join("set=" + s for s in [f"server_base={base}", f"videos_link={base}/videos/",
                                          f"exhibition_url={base}/exhibition.html"])

    failures = Failures()
    try:
        # Refused, then allowed in the browser.
        driver = browser(work / "profile-permission", [])
        try:
            driver.get(f"{base}/app/index.html?blank")
            set_camera(driver, base, "denied")
            driver.get(f"{base}/app/?script=permission.txt&{query}")
            # The notice opens the settings page, which the headless device reports.
            refused = wait_for(driver, 120, lambda: any(
                "settings page is open (camera permission)" in t for _, t in printed(driver)))
            failures.check(refused, "the browser's refusal reaches the menu's notice")
            time.sleep(2)
            failures.check(script_status(driver) is None,
                           "the visit waits on the notice while the camera is refused")
            set_camera(driver, base, "granted")
            wait_for(driver, 400, lambda: script_status(driver) is not None)
            status = script_status(driver)
            texts = [t for _, t in printed(driver)]
            if not failures.check(status == 0, "allowed in the browser, the visit goes on to the "
                                  "camera scene without another press"):
                print("\n".join(texts[-30:]))
            camera = camera_state(driver)
            print(f"camera: {camera}")
            failures.check(camera is not None and not camera["error"] and camera["grabs"] >= 10,
                           "the camera's pictures reach the app")
            failures.check(camera is not None and (camera["width"], camera["height"]) in
                           ((640, 480), (1280, 720), (480, 640), (720, 1280)),
                           "the camera is 640x480 or 1280x720")
        finally:
            driver.quit()

        # The camera path as the camera: the plate's video on the plate.
        video = content / "camera-path.y4m"
        driver = browser(work / "profile-plate", [
            "--use-fake-ui-for-media-stream", f"--use-file-for-fake-video-capture={video}"])
        try:
            driver.get(f"{base}/app/?script=plate.txt&{query}")
            wait_for(driver, 400, lambda: script_status(driver) is not None)
            status = script_status(driver)
            texts = [t for _, t in printed(driver)]
            if not failures.check(status == 0, "Aves_plate001 is recognised and its plane shown"):
                print("\n".join(texts[-30:]))
            failures.check(any("tracked beside the frame" in t for t in texts),
                           "the page's frame hands the camera's pictures to the tracking thread")
            shot = driver.execute_script(
                "try { return Array.from(FS.readFile('/ar.png')); } catch (e) { return null; }")
            if failures.check(shot is not None, "the camera scene's screenshot"):
                (work / "ar-browser.png").write_bytes(bytes(shot))
                picture = drawn_picture(texts, "/ar.png", PLANE)
                if failures.check(picture is not None, "the app laid a picture on the plate in "
                                  "the screenshot"):
                    print(f"{PLANE}: {picture}")
                    held, seen = video_on_plate(bytes(shot), picture)
                    failures.check(held, f"the screenshot shows the plate's video on the plate "
                                   f"at its pose ({seen})")
        finally:
            driver.quit()
    finally:
        stop()

    if failures.items:
        print(f"{len(failures.items)} failed")
        return 1
    print("camera tests: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
