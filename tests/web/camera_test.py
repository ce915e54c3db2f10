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
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from browser_test import Failures, content_server, printed  # noqa: E402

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
    "screenshot /ar.png",
]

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
    content = work / "content"
    subprocess.run([native / "tools/democontent/museum-demo-content", "--out", content,
                    "--seconds", "2", "--size", "320x180", "--camera-video-seconds", "6"],
                   check=True, stdout=subprocess.DEVNULL)
    # The visits beside the site's files, where the page finds them.
    served = work / "site"
    shutil.rmtree(served, ignore_errors=True)
    shutil.copytree(site, served)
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
            shot = driver.execute_script(
                "try { return Array.from(FS.readFile('/ar.png')); } catch (e) { return null; }")
            if failures.check(shot is not None, "the camera scene's screenshot"):
                (work / "ar-browser.png").write_bytes(bytes(shot))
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
