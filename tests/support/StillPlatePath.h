#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace apptest {

// A looping synthetic camera path of one plate held still and frontal in the middle of a 640x480
// picture (30% of it), for `frames` pictures with noise of `noise` grey levels.
inline nlohmann::json StillPlatePath(const std::string& name, const std::string& image, int frames,
                                     double noise) {
    const nlohmann::json place = {{"x", 0.5},    {"y", 0.5},        {"area", 0.3},
                                  {"tilt", 0.0}, {"tiltAxis", 0.0}, {"roll", 0.0}};
    return {{"width", 640},
            {"height", 480},
            {"fov", 60},
            {"seed", 1},
            {"loop", true},
            {"plates", {{{"name", name}, {"image", image}}}},
            {"segments",
             {{{"frames", frames},
               {"noise", noise},
               {"plates", {{{"plate", 0}, {"from", place}, {"to", place}}}}}}}};
}

} // namespace apptest
