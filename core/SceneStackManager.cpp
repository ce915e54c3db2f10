#include "core/SceneStackManager.h"

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"

SceneStackManager& SceneStackManager::Instance() {
    static SceneStackManager instance;
    return instance;
}

void SceneStackManager::LoadScene(const std::string& previousName, const std::string& nextName) {
    sceneStack.push(previousName);
    // The engine reports a scene it cannot load on the console; the stack keeps its order.
    static_cast<void>(engine::Engine::Current()->LoadScene(nextName));
}

void SceneStackManager::LoadPrevious() {
    if (sceneStack.empty()) {
        engine::Console::Log("Last scene");
        return;
    }
    const std::string previous = sceneStack.top();
    sceneStack.pop();
    // The engine reports a scene it cannot load on the console.
    static_cast<void>(engine::Engine::Current()->LoadScene(previous));
}
