#pragma once

#include "platform/tracking/Camera.h"
#include "platform/tracking/SyntheticCamera.h"

#include <memory>
#include <string>

namespace tracking {

// Makes a camera from its setting: "device:N", "browser", "file:PATH", "synthetic" or
// "synthetic:PATH" (a camera path file). In the browser build "device:N" and "browser" are both
// the browser's camera. The synthetic camera shows the given plates; error receives the reason when
// nothing can be made.
std::unique_ptr<Camera> OpenCamera(const std::string& setting, std::string& error,
                                   SyntheticConfig synthetic = {});

} // namespace tracking
