/*
 * Joins the page to the app's Device interface: EM_JS bodies do the browser's side, and
 * BrowserDevice calls them. Open claims the canvas and creates Module.museumDevice, which holds
 * the event queue, the cached picture, the wake lock and the audio node until the destructor
 * removes it. There is a single such object, so one device can be open at a time. Listeners queue
 * small records, which PollEvents fetches as JSON and turns into DeviceEvents. Frames go the other
 * way through Present, while sound is pulled: the page's audio callback calls back into C++ for
 * samples.
 */
#include "platform/device/BrowserDevice.h"

#include <algorithm>
#include <cstdio>
#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

// Called from JavaScript only, as _museum_device_audio_pull: extern "C" keeps the name unmangled,
// and EMSCRIPTEN_KEEPALIVE stops the linker from dropping a function that no C++ code calls.
extern "C" EMSCRIPTEN_KEEPALIVE const float* museum_device_audio_pull(device::BrowserDevice* self,
                                                                      int count) {
    return self->PullAudio(count);
}

namespace device {

namespace {

// Takes over the canvas: its size, the fit into the window, and the listeners that queue the
// page's events for PollEvents. Answers 0 when the page has no such canvas.
EM_JS(int, museum_device_open, (const char* selector, int width, int height), {
    var canvas = document.querySelector(UTF8ToString(selector));
    if (!canvas) {
        return 0;
    }
    var d = {
        canvas : canvas,
        events : [],
        listeners : [],
        ctx : null,
        image : null,
        keepAwake : false,
        wakeLock : null
    };
    Module["museumDevice"] = d;
    canvas.width = width;
    canvas.height = height;
    canvas.style.touchAction = "none";
    // Portrait picture in any window: as large as fits, centred, never stretched.
    d.fit = function() {
        // The smaller ratio wins, so neither side overflows. A 540 x 960 canvas in a 1920 x 1080
        // window gets min(3.56, 1.125) = 1.125: 607 x 1080 pixels, with left at 656 and top at 0.
        var scale = Math.min(window.innerWidth / canvas.width, window.innerHeight / canvas.height);
        var w = Math.floor(canvas.width * scale);
        var h = Math.floor(canvas.height * scale);
        var s = canvas.style;
        s.position = "fixed";
        s.width = w + "px";
        s.height = h + "px";
        s.left = Math.floor((window.innerWidth - w) / 2) + "px";
        s.top = Math.floor((window.innerHeight - h) / 2) + "px";
        s.right = "auto";
        s.bottom = "auto";
    };
    // A touch or a key lets the page's sound start.
    d.wake = function() {
        // Browsers let a context start only from a visitor's gesture, so this has to run inside
        // the input handlers and not later from PollEvents.
        if (d.audio && d.audio.context.state == "suspended") {
            d.audio.context.resume();
        }
    };
    var listen = function(target, type, handler, options) {
        // Each registration is kept whole, because museum_device_close must pass the same function
        // object to removeEventListener for it to take effect.
        target.addEventListener(type, handler, options);
        d.listeners.push([ target, type, handler, options ]);
    };
    var point = function(kind, e) {
        // Event positions are in window pixels and the canvas is scaled by its style, so they are
        // converted to canvas pixels: 100 pixels from the left of a 540-wide canvas shown 270 wide
        // gives x 200.
        var r = canvas.getBoundingClientRect();
        d.events.push({
            k : kind,
            id : e.pointerType == "mouse" ? 0 : 1 + (e.pointerId % 1000),
            x : (e.clientX - r.left) * canvas.width / r.width,
            y : (e.clientY - r.top) * canvas.height / r.height,
            b : e.button == 2 ? 1 : 0
        });
    };
    listen(
        canvas, "pointerdown", function(e) {
            // Of the mouse's buttons only left (0) and right (2) press; a finger or pen passes
            // whatever its button value.
            if (e.pointerType == "mouse" && e.button != 0 && e.button != 2) {
                return;
            }
            // Capture throws when the pointer is no longer active; the press is still queued then.
            try {
                // Moves past the canvas's edge still belong to it.
                canvas.setPointerCapture(e.pointerId);
            } catch (error) {
            }
            point("down", e);
            d.wake();
            e.preventDefault();
        });
    listen(
        canvas, "pointermove", function(e) {
            // Bit 1 of buttons is the left button: a mouse that merely hovers, or drags with the
            // right button alone, queues no moves.
            if (e.pointerType == "mouse" && (e.buttons & 1) == 0) {
                return;
            }
            point("move", e);
        });
    listen(
        canvas, "pointerup", function(e) { point("up", e); });
    listen(
        canvas, "pointercancel", function(e) { point("up", e); });
    listen(
        window, "keydown", function(e) {
            d.wake();
            if (e.key == "Escape") {
                d.events.push({k : "back"});
            } else if (e.key == "Backspace") {
                // Editing keys travel as control characters within the text events. The default is
                // prevented so the browser does not act on Backspace as well.
                d.events.push({k : "text", t : "\b"});
                e.preventDefault();
            } else if (e.key == "Enter") {
                d.events.push({k : "text", t : "\n"});
            } else if (Array.from(e.key).length == 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
                // Named keys such as "Shift" are longer than one character and fall through.
                // Array.from counts code points, so a character stored as two UTF-16 units still
                // passes as one.
                d.events.push({k : "text", t : e.key});
            }
        });
    listen(
        document, "visibilitychange", function() {
            d.events.push({k : document.hidden ? "pause" : "resume"});
            // A hidden page gets no frames, so the app hears of it only once it is back: the
            // sound stops here meanwhile.
            if (d.audio) {
                if (document.hidden) {
                    d.audio.context.suspend();
                } else {
                    d.audio.context.resume();
                }
            }
            // The browser releases a screen wake lock when the page is hidden, so it is requested
            // again on return if keepAwake still says it is wanted.
            if (!document.hidden && d.keepAwake && navigator.wakeLock) {
                navigator.wakeLock.request("screen").then(
                    function(l) { d.wakeLock = l; }, function(){});
            }
        });
    // The browser's back: a history entry of the app's own is always there to go back from.
    history.pushState({museumBack : true}, "");
    listen(
        window, "popstate", function() {
            // Going back has used up the pushed entry; without a new one the next back would leave
            // the page.
            d.events.push({k : "back"});
            history.pushState({museumBack : true}, "");
        });
    listen(window, "resize", d.fit);
    listen(window, "orientationchange", d.fit);
    Module["answerCameraPermission"] = function(grant) {
        // The answer joins the queue like any input, so the app's callback runs inside PollEvents
        // and not inside the page's call.
        d.events.push({k : "camera", g : !!grant});
    };
    d.fit();
    return 1;
});

EM_JS(void, museum_device_close, (), {
    var d = Module["museumDevice"];
    if (!d) {
        return;
    }
    d.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    if (d.wakeLock) {
        d.wakeLock.release();
    }
    if (d.audio) {
        // The audio callback holds a raw pointer to the device, so the node is cut off before the
        // C++ object is gone.
        d.audio.node.disconnect();
        d.audio.context.close();
    }
    delete Module["museumDevice"];
    delete Module["answerCameraPermission"];
});

// The queued events as JSON into `out`, answering the text's length; when that is `size` or
// more, nothing was taken and the caller asks again with room enough.
EM_JS(int, museum_device_take, (char* out, int size), {
    var d = Module["museumDevice"];
    if (!d || d.events.length == 0) {
        return 0;
    }
    var text = JSON.stringify(d.events);
    var length = lengthBytesUTF8(text);
    if (length >= size) {
        // The length leaves out the terminating zero, so a text of exactly `size` bytes does not
        // fit either. The queue is left as it was for the second call.
        return length;
    }
    stringToUTF8(text, out, size);
    d.events = [];
    return length;
});

// Needs an open device and width * height * 4 readable bytes at rgba, whose first row is drawn at
// the top.
EM_JS(void, museum_device_present, (const unsigned char* rgba, int width, int height), {
    var d = Module["museumDevice"];
    var canvas = d.canvas;
    if (canvas.width != width || canvas.height != height) {
        // Assigning a size clears the canvas even if it is the same, hence the comparison first.
        // The cached image has the old size and is dropped, and the fit is redone for the new
        // proportions.
        canvas.width = width;
        canvas.height = height;
        d.image = null;
        d.fit();
    }
    if (!d.ctx) {
        d.ctx = canvas.getContext("2d");
    }
    if (!d.image) {
        // Made once and refilled for later frames, until the size changes.
        d.image = d.ctx.createImageData(width, height);
    }
    // Copied: a picture cannot be made straight from memory shared with worker threads.
    d.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    d.ctx.putImageData(d.image, 0, 0);
});

// 0 portrait, 1 upside down, 2 landscape left, 3 landscape right.
EM_JS(int, museum_device_orientation, (), {
    var type = (screen.orientation && screen.orientation.type) ||
               (window.innerWidth > window.innerHeight ? "landscape-primary" : "portrait-primary");
    var held =
        [ "portrait-primary", "portrait-secondary", "landscape-primary", "landscape-secondary" ];
    return Math.max(0, held.indexOf(type));
});

EM_JS(void, museum_device_lock_orientation, (const char* lock), {
    if (!screen.orientation) {
        return;
    }
    var wanted = UTF8ToString(lock);
    try {
        // A refusal can come in two ways: as a rejected promise, swallowed by catch, or as an
        // exception where the call itself is unsupported, swallowed by the try.
        if (wanted) {
            screen.orientation.lock(wanted).catch(function(){});
        } else {
            screen.orientation.unlock();
        }
    } catch (e) {
    }
});

EM_JS(void, museum_device_keep_awake, (int on), {
    var d = Module["museumDevice"];
    d.keepAwake = !!on;
    if (!navigator.wakeLock) {
        return;
    }
    if (on && !d.wakeLock) {
        // The request is asynchronous: wakeLock stays null until the browser grants it, and a
        // refusal is ignored.
        navigator.wakeLock.request("screen").then(
            function(l) { d.wakeLock = l; }, function(){});
    } else if (!on && d.wakeLock) {
        d.wakeLock.release();
        d.wakeLock = null;
    }
});

// Writes as much as fits but answers the full length, so the caller can tell that the tag was cut.
EM_JS(int, museum_device_language, (char* out, int size), {
    var tag = navigator.language || "";
    stringToUTF8(tag, out, size);
    return lengthBytesUTF8(tag);
});

EM_JS(int, museum_device_online, (), { return navigator.onLine ? 1 : 0; });

// Sound from the source, pulled on the main thread as the page's audio needs it; 0 channels
// stops it. The browser keeps a new context silent until the visitor's first touch or key.
EM_JS(void, museum_device_audio, (device::BrowserDevice * self, int channels, int rate), {
    var d = Module["museumDevice"];
    if (d.audio) {
        // The old sound is torn down before anything else, so a failure further down leaves
        // silence and not the previous source.
        d.audio.node.disconnect();
        d.audio.context.close();
        d.audio = null;
    }
    var Context = window.AudioContext || window.webkitAudioContext;
    if (channels <= 0 || !Context) {
        return;
    }
    var context;
    try {
        // Throws for a sample rate the browser does not support; the app then runs on without
        // sound.
        context = new Context({sampleRate : rate});
    } catch (e) {
        return;
    }
    var node = context.createScriptProcessor(4096, 0, channels);
    node.onaudioprocess = function(e) {
        var frames = e.outputBuffer.length;
        // The pull answers a byte address, and the shift by 2 makes it an index into the float
        // view: 1024 becomes 256. HEAPF32 is read only after the call, since memory growth during
        // it can replace the view.
        var at = _museum_device_audio_pull(self, frames * channels) >> 2;
        for (var c = 0; c < channels; ++c) {
            var out = e.outputBuffer.getChannelData(c);
            for (var i = 0; i < frames; ++i) {
                // Interleaved samples are split by channel: in stereo, frame 3 of channel 1 is at
                // + 7.
                out[i] = HEAPF32[at + i * channels + c];
            }
        }
    };
    node.connect(context.destination);
    d.audio = {context : context, node : node};
});

EM_JS(int, museum_device_open_tab, (const char* address), {
    var tab = window.open(UTF8ToString(address), "_blank");
    if (!tab) {
        return 0;
    }
    try {
        // Leaves the opened page no handle on this one.
        tab.opener = null;
    } catch (e) {
    }
    return 1;
});

} // namespace

std::unique_ptr<BrowserDevice> BrowserDevice::Open(const std::string& canvasSelector,
                                                   ScreenSize size, std::string& error) {
    // Runs before the object exists, so a failed open never reaches the destructor and its
    // museum_device_close.
    if (museum_device_open(canvasSelector.c_str(), size.width, size.height) == 0) {
        error = "the page has no canvas " + canvasSelector;
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot call.
    std::unique_ptr<BrowserDevice> device(new BrowserDevice());
    device->size_ = size;
    return device;
}

BrowserDevice::~BrowserDevice() {
    museum_device_close();
}

void BrowserDevice::UseBrowserCameraPermission() {
    cameraAccess_ = std::make_unique<BrowserCameraAccess>();
    cameraAccess_->Update(*this);
}

void BrowserDevice::PollEvents(std::vector<DeviceEvent>& out) {
    // Updated before the queue is taken, on every poll, even when there are no events.
    if (cameraAccess_) {
        cameraAccess_->Update(*this);
    }
    events_.resize(4096);
    int length = museum_device_take(events_.data(), static_cast<int>(events_.size()));
    // A text of 5000 bytes answers 5000 to the first call, the buffer grows to 5001 and the second
    // call takes it. No event can slip in between, as listeners run on this same thread.
    if (static_cast<std::size_t>(length) >= events_.size()) {
        events_.resize(static_cast<std::size_t>(length) + 1);
        length = museum_device_take(events_.data(), static_cast<int>(events_.size()));
    }
    if (length <= 0) {
        return;
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which is no
    // array and ends the poll below.
    const nlohmann::json events =
        nlohmann::json::parse(events_.data(), events_.data() + length, nullptr, false);
    if (!events.is_array()) {
        return;
    }
    for (const nlohmann::json& e : events) {
        const std::string kind = e.value("k", "");
        DeviceEvent event;
        if (kind == "down" || kind == "move" || kind == "up") {
            event.kind = kind == "down"   ? DeviceEvent::Kind::PointerDown
                         : kind == "move" ? DeviceEvent::Kind::PointerMove
                                          : DeviceEvent::Kind::PointerUp;
            // With 960 rows, a y of 100 from the page becomes 859.
            event.pointerId = e.value("id", 0);
            event.x = e.value("x", 0.0f);
            // Canvas rows run down; the app's screen coordinates run up.
            event.y = static_cast<float>(size_.height - 1) - e.value("y", 0.0f);
            event.button = e.value("b", 0) == 1 ? PointerButton::Secondary : PointerButton::Primary;
        } else if (kind == "back") {
            event.kind = DeviceEvent::Kind::BackKey;
        } else if (kind == "text") {
            event.kind = DeviceEvent::Kind::Text;
            event.text = e.value("t", "");
        } else if (kind == "pause" || kind == "resume") {
            const bool hidden = kind == "pause";
            // Only real changes pass: a resume while in the foreground is dropped. A queued pause
            // and resume both pass in one poll, because background_ flips between them.
            if (hidden == background_) {
                continue;
            }
            background_ = hidden;
            event.kind = hidden ? DeviceEvent::Kind::Pause : DeviceEvent::Kind::Resume;
        } else if (kind == "camera") {
            // Settled here and not handed on as a DeviceEvent; a waiting request's callback runs
            // before the later events are read.
            AnswerCameraPermission(e.value("g", false));
            continue;
        } else {
            continue;
        }
        out.push_back(std::move(event));
    }
}

Orientation BrowserDevice::GetOrientation() const {
    static constexpr Orientation kHeld[] = {Orientation::Portrait, Orientation::PortraitUpsideDown,
                                            Orientation::LandscapeLeft,
                                            Orientation::LandscapeRight};
    // The order of kHeld must match the numbers museum_device_orientation answers. An unknown type
    // is 0 there, so it counts as portrait.
    return kHeld[museum_device_orientation() & 3];
}

void BrowserDevice::SetOrientation(Orientation orientation) {
    // These names pair with the values in the same way as in GetOrientation, so a granted lock
    // reads back as the orientation asked for.
    switch (orientation) {
    case Orientation::Portrait:
        museum_device_lock_orientation("portrait-primary");
        break;
    case Orientation::PortraitUpsideDown:
        museum_device_lock_orientation("portrait-secondary");
        break;
    case Orientation::LandscapeLeft:
        museum_device_lock_orientation("landscape-primary");
        break;
    case Orientation::LandscapeRight:
        museum_device_lock_orientation("landscape-secondary");
        break;
    case Orientation::AutoRotation:
        museum_device_lock_orientation("");
        break;
    }
}

void BrowserDevice::SetKeepAwake(bool keepAwake) {
    museum_device_keep_awake(keepAwake ? 1 : 0);
}

std::string BrowserDevice::SystemLanguage() const {
    // A language that was set is returned as it stands, without going through LanguageFromTag.
    if (!language_.empty()) {
        return language_;
    }
    std::string tag(32, '\0');
    int length = museum_device_language(tag.data(), static_cast<int>(tag.size()));
    if (static_cast<std::size_t>(length) >= tag.size()) {
        tag.resize(static_cast<std::size_t>(length) + 1);
        length = museum_device_language(tag.data(), static_cast<int>(tag.size()));
    }
    // Cuts the zero padding off, so LanguageFromTag sees the tag alone.
    tag.resize(static_cast<std::size_t>(length));
    return LanguageFromTag(tag);
}

Reachability BrowserDevice::GetReachability() const {
    return museum_device_online() != 0 ? Reachability::ViaLocalArea : Reachability::NotReachable;
}

bool BrowserDevice::OpenUrl(const std::string& address) {
    // rfind from position 0 tests the prefix only. The test is case-sensitive, and other schemes
    // never reach window.open.
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) {
        return false;
    }
    return museum_device_open_tab(address.c_str()) != 0;
}

void BrowserDevice::Present(const media::Image& frame) {
    // A canvas image cannot have a zero side; the last picture stays up.
    if (frame.Empty()) {
        return;
    }
    museum_device_present(frame.rgba.data(), frame.width, frame.height);
}

void BrowserDevice::SetAudioSource(AudioSource source) {
    audio_ = std::move(source);
    // A source lacking any of the three is stored as an empty one, so PlayingAudio answers false
    // and the page is told to stop.
    const bool plays = audio_.pull && audio_.channels > 0 && audio_.sampleRate > 0;
    if (!plays) {
        audio_ = {};
    }
    museum_device_audio(this, plays ? audio_.channels : 0, plays ? audio_.sampleRate : 0);
}

const float* BrowserDevice::PullAudio(int count) {
    // Zeroed before each pull, so samples the source does not write are silent, as is everything
    // without a source. The buffer is reused: the returned pointer holds only until the next call.
    samples_.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0f);
    if (audio_.pull) {
        audio_.pull(samples_);
    }
    return samples_.data();
}

bool BrowserDevice::OpenAppSettings() {
    std::printf("browser device: the app's settings page is open (camera permission)\n");
    std::fflush(stdout);
    // Without UseBrowserCameraPermission nobody is asked again, and the call only prints its line.
    if (cameraAccess_) {
        cameraAccess_->Retry();
    }
    return true;
}

} // namespace device
