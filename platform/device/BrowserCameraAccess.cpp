/*
 * Carries the browser's camera permission over to a Device by polling. The JavaScript functions
 * keep their record in Module.museumCameraAccess, where browser callbacks write whenever they
 * fire; Update reads it and passes changes and prompt answers on. The constructor creates the
 * record and the destructor deletes it, so only one BrowserCameraAccess can use it at a time. A
 * granted prompt also leaves its stream in Module.museumCameraStream.
 */
#include "platform/device/BrowserCameraAccess.h"

#include <cstdio>
#include <emscripten/emscripten.h>

namespace device {

namespace {

// Module.museumCameraAccess: the browser's permission state ("granted", "denied", "prompt" or
// "" while unknown), whether it changed since the last look, and the answer of a prompt.
EM_JS(void, museum_access_open, (), {
    var a = {state : "", changed : false, answer : -1, failure : "", status : null};
    Module["museumCameraAccess"] = a;
    if (!navigator.permissions || !navigator.permissions.query) {
        // The record stays unchanged from here on, so museum_access_state keeps answering -1 and
        // only a prompt can settle the permission.
        return;
    }
    navigator.permissions.query({name : "camera"})
        .then(
            function(status) {
                a.status = status;
                a.state = status.state;
                // The first state counts as a change too, so that the next Update picks it up.
                a.changed = true;
                status.onchange = function() {
                    a.state = status.state;
                    a.changed = true;
                };
            },
            function(){});
});

EM_JS(void, museum_access_close, (), {
    var a = Module["museumCameraAccess"];
    if (a && a.status) {
        // The status object can outlive the record; without this its handler would go on writing
        // to a record nobody reads.
        a.status.onchange = null;
    }
    delete Module["museumCameraAccess"];
});

// 2 granted, 1 refused, 0 still to ask, -1 unknown or unchanged since the last call.
EM_JS(int, museum_access_state, (), {
    var a = Module["museumCameraAccess"];
    if (!a || !a.changed) {
        return -1;
    }
    a.changed = false;
    return a.state == "granted" ? 2 : a.state == "denied" ? 1 : a.state == "prompt" ? 0 : -1;
});

// The browser's prompt: the stream it opens is kept for the camera.
EM_JS(void, museum_access_ask, (), {
    var a = Module["museumCameraAccess"];
    a.answer = -1;
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
        a.failure = "this browser gives pages no camera (a secure address is needed)";
        a.answer = 0;
        return;
    }
    navigator.mediaDevices
        .getUserMedia({
            audio : false,
            video : {
                facingMode : {ideal : "environment"},
                width : {ideal : 640},
                height : {ideal : 480}
            }
        })
        .then(
            function(stream) {
                var old = Module["museumCameraStream"];
                if (old) {
                    // A repeated prompt replaces the stream, and the old one's tracks must be
                    // stopped first or they would keep running with no reference left here.
                    old.getTracks().forEach(function(t) { t.stop(); });
                }
                Module["museumCameraStream"] = stream;
                a.answer = 1;
            },
            function(e) {
                a.failure = e.name + ": " + e.message;
                a.answer = 0;
            });
});

// The prompt's answer: 1 granted, 0 refused, -1 none yet.
EM_JS(int, museum_access_answer, (char* failure, int size), {
    var a = Module["museumCameraAccess"];
    var answer = a.answer;
    if (answer == 0) {
        // Writes at most `size` bytes including the terminator, so a longer message is cut off.
        stringToUTF8(a.failure, failure, size);
    }
    a.answer = -1;
    return answer;
});

} // namespace

BrowserCameraAccess::BrowserCameraAccess() {
    museum_access_open();
}

BrowserCameraAccess::~BrowserCameraAccess() {
    museum_access_close();
}

void BrowserCameraAccess::Update(Device& device) {
    if (!seeded_) {
        // Until the browser says, the app asks when it needs the camera.
        device.SetCameraPermission(CameraPermission::Ask);
        seeded_ = true;
    }
    // Read after the seeding above, so a state the browser has already reported replaces the
    // initial Ask. Reading clears the change mark, so each change is acted on in this call or not
    // at all.
    const int state = museum_access_state();
    if (state == 2 && !device.HasCameraPermission()) {
        // This can happen while a prompt is still open; asking_ then stays set and the prompt's
        // own answer is collected below as usual.
        device.AnswerCameraPermission(true);
    } else if (state == 1 && !asking_) {
        // A waiting request gets the refusal as its answer, without a prompt; otherwise only the
        // state is set. While a prompt is open this branch is skipped, since the refusal arrives
        // as the prompt's answer.
        if (device.CameraPermissionRequestWaiting()) {
            device.AnswerCameraPermission(false);
        } else {
            device.SetCameraPermission(CameraPermission::Denied);
        }
    } else if (state == 0 && !device.CameraPermissionRequestWaiting()) {
        // A request that is already waiting is left alone, so that the last branch below can open
        // the prompt for it.
        device.SetCameraPermission(CameraPermission::Ask);
    }
    if (asking_) {
        char failure[256] = {};
        const int answer = museum_access_answer(failure, sizeof failure);
        if (answer >= 0) {
            asking_ = false;
            if (answer == 0) {
                std::printf("browser camera: refused (%s)\n", failure);
                std::fflush(stdout);
            }
            device.AnswerCameraPermission(answer == 1);
        }
    } else if (device.CameraPermissionRequestWaiting() ||
               (retry_ && !device.HasCameraPermission())) {
        // Set before the call and cleared only by an answer, which keeps a second prompt from
        // opening meanwhile. The answer is read in a later Update at the earliest, even when the
        // browser has no camera interface.
        asking_ = true;
        museum_access_ask();
    }
    // Cleared even if it was not used: a Retry during an open prompt is dropped, not saved for
    // afterwards.
    retry_ = false;
}

} // namespace device
