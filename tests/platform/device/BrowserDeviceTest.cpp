// The browser device, built with emscripten and run in headless Chromium on a page with a
// canvas: the page's events as the app sees them, the picture on the canvas, the browser's
// language. The events are dispatched by the test itself, as the browser would send them.
#include "platform/device/BrowserDevice.h"

#include <cmath>
#include <cstdio>
#include <emscripten/emscripten.h>
#include <string>
#include <vector>

namespace {

using device::DeviceEvent;

// Counted over the whole run; a failed check doesn't stop the ones after it.
int failures = 0;

// Failures are left on the page too, for the runner to read from its text.
EM_JS(void, show_failure, (const char* text), {
    var out = document.createElement("pre");
    out.className = "failure";
    out.textContent = UTF8ToString(text);
    document.body.appendChild(out);
});

// Prints passes and failures alike, but puts only failures on the page, as they happen, so they
// can be read even if the run ends early.
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) {
        ++failures;
        show_failure(what.c_str());
    }
}

// Positions go through the page's layout and its scaling, so a difference of under one and a half
// pixels is accepted.
bool Near(float a, float b) {
    return std::fabs(a - b) < 1.5f;
}

// Dispatches a pointer event at a fraction of the canvas's shown box.
EM_JS(void, send_pointer, (const char* type, const char* pointerType, int id, double fx, double fy),
      {
          var canvas = document.querySelector("#canvas");
          var r = canvas.getBoundingClientRect();
          canvas.dispatchEvent(new PointerEvent(UTF8ToString(type), {
              pointerId : id,
              pointerType : UTF8ToString(pointerType),
              clientX : r.left + r.width * fx,
              clientY : r.top + r.height * fy,
              button : 0,
              buttons : 1,
              bubbles : true
          }));
      });

// Keys are sent to the window, not to the canvas.
EM_JS(void, send_key, (const char* key),
      { window.dispatchEvent(new KeyboardEvent("keydown", {key : UTF8ToString(key)})); });

// Stands for the browser's back button, which a page sees as a popstate event.
EM_JS(void, send_back, (),
      { window.dispatchEvent(new PopStateEvent("popstate", {state : null})); });

// document.hidden is normally read-only, so it is covered by a getter before the event is sent. It
// is configurable because the test replaces it again on later calls.
EM_JS(void, send_visibility, (int hidden), {
    Object.defineProperty(document, "hidden", {configurable : true, get : function() { return !!hidden; }
});
document.dispatchEvent(new Event("visibilitychange"));
});

// Plays the part of the page, which answers a camera request through this function on the module.
EM_JS(void, answer_camera, (int grant), { Module["answerCameraPermission"](!!grant); });

// The canvas pixel at (x, y) as 0xRRGGBBAA.
EM_JS(unsigned, canvas_pixel, (int x, int y), {
    var p = document.querySelector("#canvas").getContext("2d").getImageData(x, y, 1, 1).data;
    return ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]) >>> 0;
});

// The shown box's width over its height.
EM_JS(double, shown_aspect, (), {
    var r = document.querySelector("#canvas").getBoundingClientRect();
    return r.width / r.height;
});

// Has an id of its own, apart from the failures' class, so the final line can be found on the
// page.
EM_JS(void, show_result, (const char* text), {
    var out = document.createElement("pre");
    out.id = "result";
    out.textContent = UTF8ToString(text);
    document.body.appendChild(out);
});

// Starts from an empty list, so a call returns just what arrived since the last one.
std::vector<DeviceEvent> Poll(device::Device& device) {
    std::vector<DeviceEvent> events;
    device.PollEvents(events);
    return events;
}

// One device serves all the checks after the first, so their order matters: events are drained
// before the next group is sent. Without a canvas the rest can't run and the function returns.
void Run() {
    std::string error;
    Check(device::BrowserDevice::Open("#missing", {540, 960}, error) == nullptr &&
              error.find("#missing") != std::string::npos,
          "a missing canvas is an error: " + error);
    auto device = device::BrowserDevice::Open("#canvas", {540, 960}, error);
    Check(device != nullptr, "opens the page's canvas");
    if (!device) {
        return;
    }
    // The shown box may be of another size than 540 by 960, but must keep its proportions.
    Check(std::fabs(shown_aspect() - 540.0 / 960.0) < 0.01, "fitted into the window unstretched");

    // Two fingers, then the mouse; y is counted from the bottom.
    send_pointer("pointerdown", "touch", 7, 0.25, 0.75);
    // A second finger goes down while the first is still held, so the two must keep separate ids.
    // The first then lifts after the second has moved.
    send_pointer("pointerdown", "touch", 8, 0.75, 0.25);
    send_pointer("pointermove", "touch", 8, 0.5, 0.5);
    send_pointer("pointerup", "touch", 7, 0.25, 0.75);
    send_pointer("pointerdown", "mouse", 1, 0.5, 0.0);
    std::vector<DeviceEvent> events = Poll(*device);
    struct Expected {
        DeviceEvent::Kind kind;
        int id;
        float x;
        float y;
    };
    // Touch ids come out one higher than the browser's, 7 as 8, which leaves 0 for the mouse. A
    // fraction of 0.25 across is 135 of 540; 0.75 down is 720 of 960, which counted from the
    // bottom is 959 - 720 = 239.
    const Expected expected[] = {{DeviceEvent::Kind::PointerDown, 8, 135.0f, 959.0f - 720.0f},
                                 {DeviceEvent::Kind::PointerDown, 9, 405.0f, 959.0f - 240.0f},
                                 {DeviceEvent::Kind::PointerMove, 9, 270.0f, 959.0f - 480.0f},
                                 {DeviceEvent::Kind::PointerUp, 8, 135.0f, 959.0f - 720.0f},
                                 {DeviceEvent::Kind::PointerDown, 0, 270.0f, 959.0f}};
    Check(events.size() == std::size(expected), "pointer events: " + std::to_string(events.size()));
    // Stops at the shorter list, so a wrong count is reported above without reading past the end.
    for (std::size_t i = 0; i < std::size(expected) && i < events.size(); ++i) {
        const DeviceEvent& e = events[i];
        Check(e.kind == expected[i].kind && e.pointerId == expected[i].id &&
                  Near(e.x, expected[i].x) && Near(e.y, expected[i].y),
              "pointer event " + std::to_string(i) + ": id " + std::to_string(e.pointerId) +
                  " at " + std::to_string(e.x) + ", " + std::to_string(e.y));
    }
    Check(Poll(*device).empty(), "events are handed over once");

    send_key("Escape");
    send_back();
    send_key("a");
    send_key("Backspace");
    send_visibility(1);
    // Hidden a second time on purpose: only a change of state may give an event.
    send_visibility(1);
    send_visibility(0);
    events = Poll(*device);
    const std::vector<DeviceEvent::Kind> kinds = {
        DeviceEvent::Kind::BackKey, DeviceEvent::Kind::BackKey, DeviceEvent::Kind::Text,
        DeviceEvent::Kind::Text,    DeviceEvent::Kind::Pause,   DeviceEvent::Kind::Resume};
    // The sizes are compared first, so the loop indexes only when they match.
    bool same = events.size() == kinds.size();
    for (std::size_t i = 0; same && i < kinds.size(); ++i) {
        same = events[i].kind == kinds[i];
    }
    Check(same, "Escape and the browser's back are the back key; keys are text; a hidden page "
                "pauses once and resumes");
    // Backspace arrives as text too, as the "\b" character.
    Check(events.size() > 3 && events[2].text == "a" && events[3].text == "\b", "typed text");
    Check(!device->InBackground(), "back in front");

    device->SetCameraPermission(device::CameraPermission::Ask);
    // Counts the calls, so the check below also catches a callback that runs twice.
    int answers = 0;
    bool held = false;
    device->RequestCameraPermission([&](bool h) {
        ++answers;
        held = h;
    });
    Check(answers == 0, "an asked permission waits");
    answer_camera(1);
    // The answer is looked for after a poll, which gives the device its turn to pass it on.
    Poll(*device);
    Check(answers == 1 && held && device->HasCameraPermission(), "the page answers the request");

    // Only one pixel is given a colour: red 200 and alpha 255. 200 is 0xC8, so the canvas should
    // read C80000FF there. An x and y that differ would show up a swapped or flipped picture.
    media::Image frame(540, 960);
    frame.Pixel(10, 20)[0] = 200; // rows from the top, as the compositor makes them
    frame.Pixel(10, 20)[3] = 255;
    device->Present(frame);
    Check(canvas_pixel(10, 20) == 0xC80000FFu, "the frame is drawn on the canvas");

    // Depends on the browser having been started in Brazilian Portuguese; the language comes back
    // as an English name, not as a code.
    Check(device->SystemLanguage() == "Portuguese",
          "the browser's language (--lang=pt-BR): " + device->SystemLanguage());
    Check(device->GetReachability() == device::Reachability::ViaLocalArea, "online");
    // A javascript: address would run script in the page, so it must be refused.
    Check(!device->OpenUrl("javascript:alert(1)"), "only web addresses open");
}

} // namespace

int main() {
    Run();
    // The failure count goes to the output and to the page; the exit code stays 0 either way, so
    // the text carries the outcome.
    const std::string result = "browser device tests: " + std::to_string(failures) + " failed";
    std::printf("%s\n", result.c_str());
    show_result(result.c_str());
    return 0;
}
