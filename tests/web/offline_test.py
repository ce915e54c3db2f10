#!/usr/bin/python3
"""The site kept offline, in headless Chromium: a first visit with the content server, which
downloads the videos and lets the service worker keep the app; then the server stops and the
same visit runs again in the same browser profile, reaching the menu, a section and the camera
scene with what was kept. Also checks the manifest and its icons.

Usage: tests/web/offline_test.py --site build/web/site --native build/default [--work DIR]
"""

import argparse
import json
import pathlib
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from browser_test import (Failures, content_server, demo_content, printed,  # noqa: E402
                          read_png, served_copy)
from camera_test import browser, script_status, wait_for  # noqa: E402

VISIT = [
    "wait-until screen Menu 30", "wait 0.3",
    "tap Menu:ButtonContainer/PresentationButton",
    "wait-until screen Presentation 5",
    'expect-text Presentation:Container/TitleContainer/Title "Apresentação"',
    "tap Presentation:Container/ButtonContainer/BackButton",
    "wait-until screen Menu 5",
    "tap Menu:ButtonContainer/StartButton",
    "wait-until scene AR 300",
    # The plates' tracker data: fetched from the site in the first visit, kept in the data
    # folder for the visit without the server.
    "wait-until log \"AR: tracker data in for\" 120",
    "wait 1",
]


def check_tracker_data(failures, texts, visit):
    """The camera scene loaded all 72 plates' tracker data, none of it failing."""
    failures.check(any("AR: tracker data in for 72 plates" in t for t in texts) and
                   not any("asset extraction:" in t for t in texts),
                   f"{visit} loads the tracker data of the 72 plates")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--native", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path, default=None)
    args = parser.parse_args()
    site, native = args.site.resolve(), args.native.resolve()
    work = (args.work or pathlib.Path(tempfile.mkdtemp(prefix="museum-offline-"))).resolve()
    work.mkdir(parents=True, exist_ok=True)
    if not (site / "sw.js").exists():
        raise SystemExit(f"no browser build with its service worker in {site}")
    failures = Failures()

    manifest = json.loads((site / "manifest.webmanifest").read_text())
    failures.check(manifest.get("orientation") == "portrait" and manifest.get("name"),
                   "the manifest names the app and holds it in portrait")
    for icon in manifest.get("icons", []):
        file = site / icon["src"]
        size = int(icon["sizes"].split("x")[0])
        ok = file.exists() and read_png(file.read_bytes())[:2] == (size, size)
        failures.check(ok, f"the icon {icon['src']} is a {icon['sizes']} picture")

    # The site with the visit beside it, so that the visit is kept like any file of the site.
    served = served_copy(site, work / "site")
    (served / "visit.txt").write_text("\n".join(VISIT) + "\n")
    content = demo_content(native, work / "content", "--seconds", "2", "--size", "320x180",
                           "--camera-video-seconds", "1")
    port, stop = content_server(native, content, served, work)
    base = f"http://127.0.0.1:{port}"
    query = "&".join("set=" + s for s in [f"server_base={base}", f"videos_link={base}/videos/",
                                          f"exhibition_url={base}/exhibition.html"])
    url = f"{base}/app/?script=visit.txt&{query}"

    driver = browser(work / "profile", ["--use-fake-ui-for-media-stream"])
    try:
        driver.get(url)
        wait_for(driver, 400, lambda: script_status(driver) is not None)
        texts = [t for _, t in printed(driver)]
        if not failures.check(script_status(driver) == 0, "the first visit, with the server"):
            print("\n".join(texts[-30:]))
        check_tracker_data(failures, texts, "the first visit")
        kept = wait_for(driver, 60, lambda: driver.execute_script(
            "return !!(window.Module && Module.offlineReady)"))
        failures.check(kept, "the service worker keeps the app")
        # The folders' last write-through to IndexedDB.
        time.sleep(2)
        # Once more with the server, now through the service worker, which keeps the visit's
        # script as it keeps any other file beside the page.
        driver.get(url)
        wait_for(driver, 60, lambda: any("System Language" in t for _, t in printed(driver)))
        time.sleep(3)

        stop()
        stop = lambda: None  # noqa: E731
        driver.get(url)
        wait_for(driver, 400, lambda: script_status(driver) is not None)
        texts = [t for _, t in printed(driver)]
        if not failures.check(script_status(driver) == 0, "the same visit with the server "
                              "stopped reaches the menu, a section and the camera scene"):
            print("\n".join(texts[-30:]))
        failures.check(any("72 of 72 AR videos cached" in t for t in texts),
                       "the videos downloaded in the first visit are there")
        check_tracker_data(failures, texts, "the visit without the server")
    finally:
        driver.quit()
        stop()

    if failures.items:
        print(f"{len(failures.items)} failed")
        return 1
    print("offline tests: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
