#pragma once

#include <stack>
#include <string>

// A stack of scene names with "load the previous one": a small back mechanism of its own.
class SceneStackManager {
public:
    static SceneStackManager& Instance();

    void LoadScene(const std::string& previousName, const std::string& nextName);
    void LoadPrevious();

    std::stack<std::string> sceneStack;
};
