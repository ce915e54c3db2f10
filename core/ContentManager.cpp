/*
 * Resolves the storage folders, runs and counts memory clean-ups, and changes scenes as a frame
 * task. The functions share one process-wide Folders value behind State(): what the app configures
 * is what the path getters read later, and an empty data or cache folder sends them to the
 * environment instead. LoadApp hands LoadAppCo to the AppManager, and that task informs the
 * screens, waits, starts the background load and polls it once a frame.
 */
#include "core/ContentManager.h"

#include "core/AppManager.h"
#include "core/SceneChangeScreens.h"
#include "platform/engine/Engine.h"

#include <cstdlib>
#include <filesystem>

namespace {

struct Folders {
    std::string data;
    std::string cache;
    std::string packaged;
    bool dataReadOnly = false;
    int cleanups = 0;
};

Folders& State() {
    static Folders folders;
    return folders;
}

// A variable that is set but empty counts as unset. With XDG_CACHE_HOME=/c the result is
// /c/museum-ar; without it, HOME=/h and the fallback .cache give /h/.cache/museum-ar, and without
// HOME the path is relative to the working directory.
std::string UserFolder(const char* xdgVariable, const char* fallback) {
    if (const char* dir = std::getenv(xdgVariable); dir != nullptr && *dir != '\0') {
        return (std::filesystem::path(dir) / "museum-ar").string();
    }
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home != nullptr ? home : ".") / fallback / "museum-ar").string();
}

// The size test keeps a lone "/" whole, while "/data//" becomes "/data". An empty path stays
// empty, which the getters take as not configured.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    return path;
}

} // namespace

void ContentManager::Configure(const std::string& dataFolder, const std::string& cacheFolder) {
    State().data = WithoutTrailingSlash(dataFolder);
    State().cache = WithoutTrailingSlash(cacheFolder);
}

void ContentManager::SetDocumentsReadOnly(bool readOnly) {
    State().dataReadOnly = readOnly;
}

bool ContentManager::DocumentsReadOnly() {
    return State().dataReadOnly;
}

void ContentManager::ConfigurePackagedAssets(const std::string& folder) {
    State().packaged = WithoutTrailingSlash(folder);
}

std::string ContentManager::PackagedAssetsPath() {
    return State().packaged;
}

std::string ContentManager::DocumentsPath() {
    const std::string& data = State().data;
    return (data.empty() ? UserFolder("XDG_DATA_HOME", ".local/share") : data) + "/";
}

std::string ContentManager::TempPath() {
    const std::string& cache = State().cache;
    return cache.empty() ? UserFolder("XDG_CACHE_HOME", ".cache") : cache;
}

// An engine must be current before this is called.
void ContentManager::Init() {
    engine::Engine* engine = engine::Engine::Current();
    // The handler stays for the life of the process: once per engine.
    engine->onLowMemory.Add([] { CleanMemory(); });
}

void ContentManager::CleanMemory() {
    // Counted even when no engine is current, so the number tells calls, not unloads.
    ++State().cleanups;
    if (engine::Engine* engine = engine::Engine::Current()) {
        engine->GetResources().UnloadUnused();
    }
}

int ContentManager::CleanMemoryCount() {
    return State().cleanups;
}

void ContentManager::LoadApp(const std::string& scene, bool hasLoadingInterface,
                             std::function<void()> onIsDone) {
    AppManager::GetInstance()->StartTask(
        LoadAppCo(scene, hasLoadingInterface, std::move(onIsDone)));
}

// The scene name and callback are taken by value because the task runs on after LoadApp has
// returned; references would dangle after the first wait.
engine::FrameTask ContentManager::LoadAppCo(std::string scene, bool hasLoadingInterface,
                                            std::function<void()> onIsDone) {
    engine::Engine& engine = *engine::Engine::Current();
    // Used before the first wait only: the screens may go with the scene being left.
    if (auto* screens = AppManager::GetInstance()->Managers().Get<SceneChangeScreens>()) {
        if (hasLoadingInterface) {
            screens->ShowLoadingOverlay();
        }
        screens->RecordSceneLeft(engine.ActiveScene().Name());
    }
    co_await engine::WaitSeconds(1.0);
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();
    const auto operation = engine.LoadSceneInBackground(scene);
    for (;;) {
        // Only a finished load calls onIsDone. A failed one ends the task without it, so callers
        // must not rely on the callback to undo their own state.
        if (operation->IsDone()) {
            if (onIsDone) {
                onIsDone();
            }
            co_return;
        }
        if (!operation->Error().empty()) {
            co_return; // the loader has reported it; nothing will ever finish
        }
        co_await engine::NextFrame();
    }
}
