#!/usr/bin/env python3
"""Writes assets/scenes/AR.json: the camera scene with one image target per plate of the
catalogue, each with its video plane, plus the camera view, the loading panel, the top bar and
the close button. Plate proportions come from the plate images (../shared/plates)."""
import json
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PLATES = ROOT.parent / "shared" / "plates"


def jpeg_size(path):
    data = path.read_bytes()
    i = 2
    while i < len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return w, h
        i += 2 + length
    raise ValueError(f"{path}: no frame header")


def rect(**fields):
    return {"type": "RectTransform", "fields": fields}


FULL = {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}


def label(key, size, color="#ffffff", alignment=4, text=""):
    return {"name": "Label", "components": [
        rect(**FULL),
        {"type": "Text", "fields": {"text": text, "fontSize": size, "color": color,
                                    "alignment": alignment, "wrap": True, "raycastTarget": False}},
        {"type": "Localize", "fields": {"key": key}}]}


def target(object_name, stem, video, image):
    w, h = jpeg_size(image)
    return {"name": object_name, "components": [
        # The tracker sizes the target to the printed plate; the plane spans its width.
        {"type": "Transform"},
        {"type": "ImageTarget", "fields": {"targetName": video, "dataFile": f"targets/{video}.mtd", "storage": 0}},
        {"type": "TargetConfig", "fields": {"fileString": stem, "quadReversed": "QuadReversed"}}],
        "children": [{"name": "VideoPlane", "components": [
            {"type": "Transform", "fields": {"localScale": {"x": 1, "y": round(h / w, 4), "z": 1}}},
            {"type": "MeshFilter", "fields": {"mesh": "Quad"}},
            # Hidden until the tracker first finds the plate: no video loads before then.
            {"type": "MeshRenderer", "enabled": False},
            {"type": "Collider", "enabled": False},
            {"type": "VideoSurface", "fields": {"playAudio": False}},
            {"type": "EngineVideoPlayer"}]}]}


def targets():
    rows = []
    for i in range(1, 49):
        rows.append((f"ImageTarget{i:03d}", "Aves_plate", f"Aves_plate{i:03d}", PLATES / "birds" / f"Aves_plate{i:03d}.jpg"))
    for i in range(1, 22):
        rows.append((f"ImageTarget{i:02d}", "flor", f"flor{i:02d}", PLATES / "flora" / f"flor{i:02d}.jpg"))
    for i, stem in ((1, "velmar"), (2, "tessek"), (3, "quorind")):
        rows.append((f"ImageTarget{i}", stem, f"{stem}{i}", PLATES / "founders" / f"{stem}{i}.jpg"))
    return [target(*row) for row in rows]


def scene():
    return {"objects": [
        {"name": "AppManager", "components": [{"type": "AppManager"}], "children": [
            {"name": "InterfaceManager", "components": [{"type": "InterfaceManager", "fields": {
                "interfaceObjects": [{"name": "AR", "main": "Canvas/ARView", "initializeWithThis": True}]}}]},
            {"name": "DebugManager", "components": [{"type": "DebugManager"}]}]},
        {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
        {"name": "ARCamera", "components": [
            {"type": "Transform"}, {"type": "Camera", "fields": {"fieldOfView": 47}}]},
        {"name": "AR", "components": [
            {"type": "AR", "fields": {"topBar": "Canvas/ARView/TopBar", "loadingPanel": "Canvas/ARView/LoadingPanel",
                                      "closeButton": "Canvas/ARView/CloseButton", "arCamera": "ARCamera",
                                      "trackingMode": "multi"}},
            {"type": "PinchZoom"}]},
        {"name": "CameraView", "components": [rect(), {"type": "Canvas", "fields": {"sortingOrder": -10}}],
         "children": [{"name": "Background", "components": [rect(**FULL), {"type": "CameraBackground"}]}]},
        {"name": "Canvas", "components": [rect(), {"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [
            {"name": "ARView", "components": [rect(**FULL)], "children": [
                {"name": "TopBar", "components": [
                    rect(anchorMin=[0, 1], anchorMax=[1, 1], pivot=[0.5, 1], sizeDelta=[0, 120]),
                    {"type": "Image", "fields": {"color": "#1f4e5fe0", "raycastTarget": False}}],
                 "children": [label("ar.hint", 26)]},
                {"name": "LoadingPanel", "components": [
                    rect(**FULL), {"type": "Image", "fields": {"color": "#1f4e5ff0"}}],
                 "children": [label("ar.loading", 30)]},
                {"name": "CloseButton", "components": [
                    rect(anchorMin=[1, 0], anchorMax=[1, 0], pivot=[1, 0], anchoredPosition=[-24, 24], sizeDelta=[96, 96]),
                    {"type": "Image", "fields": {"color": "#000000a0"}}, {"type": "Button"}],
                 "children": [{"name": "Label", "components": [rect(**FULL), {"type": "Text", "fields": {
                     "text": "✕", "fontSize": 40, "color": "#ffffff", "alignment": 4, "raycastTarget": False}}]}]}]}]},
        {"name": "Targets", "components": [{"type": "Transform"}], "children": targets()}]}


def main():
    out = ROOT / "assets" / "scenes" / "AR.json"
    out.write_text(json.dumps(scene(), ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    print(f"wrote {out}")


if __name__ == "__main__":
    sys.exit(main())
