#pragma once

#include "platform/base/Result.h"

#include <functional>
#include <string>

namespace engine {
class SceneObject;
}

namespace scripting {

// What the app answers a visitor script about its screens; without them the screen commands
// fail.
struct ScriptHooks {
    std::function<std::string()> currentScreen;
    std::function<engine::SceneObject*(const std::string& screen)> screenMain;
    std::function<base::Status(const std::string& file)> screenshot;
    // true: from the next frame on, draw and time every frame; false: stop and print the times.
    std::function<void(bool on)> timeFrames;
};

} // namespace scripting
