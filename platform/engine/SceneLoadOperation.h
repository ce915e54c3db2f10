#pragma once

#include <string>

namespace engine {

// A scene load in the background: done once the new scene has replaced the old one.
class SceneLoadOperation {
public:
    bool IsDone() const { return done_; }
    // 0 when asked, 0.9 once the scene data is read and built, 1 when it is in place.
    float Progress() const { return progress_; }
    // Non-empty when the load failed; the old scene then stays and IsDone stays false.
    const std::string& Error() const { return error_; }
    const std::string& SceneName() const { return sceneName_; }

private:
    friend class Engine;
    std::string sceneName_;
    bool done_ = false;
    float progress_ = 0.0f;
    std::string error_;
};

} // namespace engine
