#pragma once

#include "platform/base/Result.h"
#include "platform/tracking/SyntheticCamera.h"

#include <string>

namespace tracking {

// Reads a camera path file: the plates to show (images relative to the file) and segments of
// frames over which each plate's placement moves linearly from "from" to "to":
//   {"width": 640, "height": 480, "fov": 60, "seed": 1, "loop": true,
//    "plates": [{"name": "Aves_plate001", "image": "camera-plates/Aves_plate001.jpg"}],
//    "segments": [{"frames": 90, "gain": 1, "gamma": 1, "blur": 0, "noise": 2,
//                  "plates": [{"plate": 0, "from": {"x": 0.5, "y": 0.5, "area": 0.3, "tilt": 0,
//                              "tiltAxis": 0, "roll": 0}, "to": {...}}]}]}
// A segment with no plates shows the empty table.
base::Result<SyntheticConfig> LoadSyntheticPath(const std::string& path);

} // namespace tracking
