/*
 * Matches the setting against each known form in turn and builds the matching camera. Start() is
 * not called here, so a device that will not open or a missing video shows up only when the caller
 * starts the camera. The synthetic path file is the exception: it is read at once and its error
 * text passed on. Each null return comes after error has been set.
 */
#include "platform/tracking/CameraFactory.h"

#ifdef __EMSCRIPTEN__
#include "platform/tracking/BrowserCamera.h"
#endif
#include "platform/tracking/DeviceCamera.h"
#include "platform/tracking/FileCamera.h"
#include "platform/tracking/SyntheticPath.h"

#include <charconv>

namespace tracking {

std::unique_ptr<Camera> OpenCamera(const std::string& setting, std::string& error,
                                   SyntheticConfig synthetic) {
    error.clear();
    if (setting.rfind("device:", 0) == 0) {
        // The prefix has 7 characters, so "device:2" leaves "2".
        const std::string number = setting.substr(7);
        int index = -1;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
        // The whole rest must be a number: "device:1x" stops at the x, "device:" gives an error
        // code, and "device:-1" parses but is negative.
        if (ec != std::errc() || end != number.data() + number.size() || index < 0) {
            error = "invalid camera device in '" + setting + "'";
            return nullptr;
        }
#ifdef __EMSCRIPTEN__
        // A page has the one camera the browser gives it.
        return std::make_unique<BrowserCamera>();
#else
        return std::make_unique<DeviceCamera>(index);
#endif
    }
    if (setting == "browser") {
#ifdef __EMSCRIPTEN__
        return std::make_unique<BrowserCamera>();
#else
        error = "the browser's camera is there only in the browser build";
        return nullptr;
#endif
    }
    if (setting.rfind("file:", 0) == 0) {
        if (setting.size() == 5) {
            error = "missing path in camera setting '" + setting + "'";
            return nullptr;
        }
        return std::make_unique<FileCamera>(setting.substr(5));
    }
    if (setting.rfind("synthetic:", 0) == 0) {
        base::Result<SyntheticConfig> path = LoadSyntheticPath(setting.substr(10));
        if (!path) {
            error = path.Error();
            return nullptr;
        }
        // The synthetic argument is not used here; the path file gives the whole configuration.
        return std::make_unique<SyntheticCamera>(std::move(path.Value()));
    }
    if (setting == "synthetic") {
        return std::make_unique<SyntheticCamera>(std::move(synthetic));
    }
    error = "unknown camera '" + setting +
            "' (expected device:N, browser, file:PATH, synthetic or synthetic:PATH)";
    return nullptr;
}

} // namespace tracking
