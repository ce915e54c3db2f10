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
};

} // namespace scripting
