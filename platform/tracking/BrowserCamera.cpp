#include "platform/tracking/BrowserCamera.h"

#include <cstdio>
#include <emscripten/emscripten.h>
#include <opencv2/imgproc.hpp>

namespace tracking {

namespace {

// The camera's state lives on Module.museumCamera: its video element, the canvas a picture is
// read through, whether a picture came since the last grab, the failure if any, and the count
// of pictures grabbed.
EM_JS(void, museum_camera_start, (int width, int height), {
    var old = Module["museumCamera"];
    if (old) {
        old.stop();
    }
    // grabs: the pictures handed to the app, for whoever drives the page.
    var c = {fresh : false, error : "", video : null, stream : null, stopped : false, grabs : 0};
    Module["museumCamera"] = c;
    c.stop = function() {
        c.stopped = true;
        if (c.stream) {
            c.stream.getTracks().forEach(function(t) { t.stop(); });
        }
        if (c.video) {
            c.video.srcObject = null;
        }
    };
    var play = function(stream) {
        if (c.stopped) {
            stream.getTracks().forEach(function(t) { t.stop(); });
            return;
        }
        c.stream = stream;
        var video = document.createElement("video");
        video.muted = true;
        video.playsInline = true;
        video.setAttribute("playsinline", "");
        video.srcObject = stream;
        c.video = video;
        // A new picture is known exactly where the browser says so, else by the video's time.
        c.lastTime = -1;
        if (video.requestVideoFrameCallback) {
            var next = function() {
                c.fresh = true;
                if (!c.stopped) {
                    video.requestVideoFrameCallback(next);
                }
            };
            video.requestVideoFrameCallback(next);
        } else {
            c.polled = true;
        }
        video.play().catch(
            function(e) { c.error = "the camera's video did not play: " + e.message; });
    };
    var kept = Module["museumCameraStream"];
    Module["museumCameraStream"] = null;
    if (kept && kept.active) {
        play(kept);
        return;
    }
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
        c.error = "this browser gives pages no camera (a secure address is needed)";
        return;
    }
    navigator.mediaDevices
        .getUserMedia({
            audio : false,
            video : {
                facingMode : {ideal : "environment"},
                width : {ideal : width},
                height : {ideal : height}
            }
        })
        .then(
            play, function(e) { c.error = "no camera: " + e.name + " " + e.message; });
});

EM_JS(void, museum_camera_stop, (), {
    var c = Module["museumCamera"];
    if (c) {
        c.stop();
        delete Module["museumCamera"];
    }
});

// 1 when a picture came since the last grab (or the camera failed), else 0.
EM_JS(int, museum_camera_waiting, (), {
    var c = Module["museumCamera"];
    if (!c) {
        return 0;
    }
    if (c.error) {
        return 1;
    }
    var v = c.video;
    if (c.polled && v && v.readyState >= 2 && v.currentTime != c.lastTime) {
        return 1;
    }
    return c.fresh ? 1 : 0;
});

// The newest picture's size as width * 65536 + height, 0 while there is none, -1 on failure.
EM_JS(int, museum_camera_size, (), {
    var c = Module["museumCamera"];
    if (!c || c.error) {
        return -1;
    }
    var v = c.video;
    if (!v || v.readyState < 2 || v.videoWidth == 0) {
        return 0;
    }
    return v.videoWidth * 65536 + v.videoHeight;
});

// Copies the newest picture, `width` x `height` RGBA, into `out`; 0 when it no longer has that
// size.
EM_JS(int, museum_camera_read, (unsigned char* out, int width, int height), {
    var c = Module["museumCamera"];
    var v = c.video;
    if (v.videoWidth != width || v.videoHeight != height) {
        return 0;
    }
    if (!c.canvas || c.canvas.width != width || c.canvas.height != height) {
        c.canvas = typeof OffscreenCanvas != "undefined" ? new OffscreenCanvas(width, height)
                                                         : document.createElement("canvas");
        c.canvas.width = width;
        c.canvas.height = height;
        c.ctx = c.canvas.getContext("2d", {willReadFrequently : true});
    }
    c.ctx.drawImage(v, 0, 0, width, height);
    var pixels = c.ctx.getImageData(0, 0, width, height).data;
    HEAPU8.set(pixels, out);
    c.fresh = false;
    c.lastTime = v.currentTime;
    c.grabs++;
    return 1;
});

// The failure's text into `out` (at most `size` bytes with the end), answering its length.
EM_JS(int, museum_camera_error, (char* out, int size), {
    var c = Module["museumCamera"];
    var text = c ? c.error : "";
    stringToUTF8(text, out, size);
    return lengthBytesUTF8(text);
});

} // namespace

BrowserCamera::BrowserCamera(int width, int height, double fov)
    : width_(width), height_(height), fov_(fov) {}

BrowserCamera::~BrowserCamera() {
    Stop();
}

bool BrowserCamera::Start() {
    error_.clear();
    museum_camera_start(width_, height_);
    running_ = true;
    return true;
}

void BrowserCamera::Stop() {
    if (running_) {
        museum_camera_stop();
        running_ = false;
    }
}

bool BrowserCamera::FrameWaiting() const {
    return running_ && museum_camera_waiting() != 0;
}

bool BrowserCamera::GrabRaw(cv::Mat& frame) {
    if (!running_) {
        return false;
    }
    const int size = museum_camera_size();
    if (size < 0) {
        if (error_.empty()) {
            char text[256] = {};
            museum_camera_error(text, sizeof text);
            error_ = text;
            std::printf("browser camera: %s\n", error_.c_str());
            std::fflush(stdout);
        }
        return false;
    }
    if (size == 0) {
        return false;
    }
    const int width = size / 65536;
    const int height = size % 65536;
    rgba_.resize(static_cast<std::size_t>(width) * height * 4);
    if (museum_camera_read(rgba_.data(), width, height) == 0) {
        return false;
    }
    width_ = width;
    height_ = height;
    const cv::Mat rgba(height, width, CV_8UC4, rgba_.data());
    cv::cvtColor(rgba, frame, cv::COLOR_RGBA2BGR);
    return true;
}

} // namespace tracking
