#pragma once

#include "platform/device/Device.h"

namespace device {

// The camera permission as the browser keeps it, mirrored on a device once a frame: the
// browser's state when the page opens (granted, refused, or still to ask), the browser's
// prompt when the app asks and the answer is not known yet, and afterwards every change the
// browser reports (the visitor allowing the camera in the site's settings), so that a refused
// permission turns granted without another request. Where the browser does not report its
// state, Retry() asks again, as on the visitor's next press. The stream the prompt opened is
// kept for the browser camera, which takes it over. Main thread only.
class BrowserCameraAccess {
public:
    BrowserCameraAccess();
    ~BrowserCameraAccess();
    BrowserCameraAccess(const BrowserCameraAccess&) = delete;
    BrowserCameraAccess& operator=(const BrowserCameraAccess&) = delete;

    void Update(Device& device);
    // Asks the browser again on the next Update, when it is not asking already.
    void Retry() { retry_ = true; }

private:
    bool seeded_ = false;
    bool asking_ = false;
    bool retry_ = false;
};

} // namespace device
