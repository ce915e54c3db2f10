#pragma once

#include "app/AppTypes.h"
#include "ar/VideoManager.h"
#include "core/AppManager.h"
#include "core/BackKeyHandler.h"
#include "core/ContentManager.h"
#include "interface/InterfaceManager.h"
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "server/ServerConfig.h"
#include "tests/support/ArVideos.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace screenstest {

namespace fs = std::filesystem;

inline fs::path SourceRoot() {
    return MUSEUM_SOURCE_ROOT_FOR_TESTS;
}

// The app's own assets (the first scene as it ships, its resources and the player scene),
// with the small test camera scene standing in for "AR": the screens are tested on what a
// visitor sees.
inline fs::path AssembleAssets(const fs::path& into) {
    fs::remove_all(into);
    fs::create_directories(into / "scenes");
    fs::copy(SourceRoot() / "assets/resources", into / "resources", fs::copy_options::recursive);
    fs::copy_file(SourceRoot() / "assets/scenes/Foundation.json", into / "scenes/Foundation.json");
    fs::copy_file(SourceRoot() / "assets/scenes/Video.json", into / "scenes/Video.json");
    fs::copy_file(fs::path(MUSEUM_TEST_DATA_DIR) / "app-scenes/scenes/CameraStandIn.json",
                  into / "scenes/AR.json");
    fs::copy_file(SourceRoot() / "assets/settings.json", into / "settings.json");
    std::ofstream(into / "scenes/build.json") << R"({"scenes": ["Foundation", "AR", "Video"]})";
    return into;
}

// The first scene on a headless engine with the manual clock, fresh folders, and a video
// folder that refuses at once (port 1 on loopback), so that only cached videos are ever in.
class ScreensFixture : public testing::Test {
protected:
    ScreensFixture() {
        AppManager::ResetProcessState();
        Singleton<BackKeyHandler>::ResetProcessState();
        const fs::path base =
            fs::path(testing::TempDir()) / ("screens-" + std::to_string(::getpid()));
        data_ = base / "data";
        cache_ = base / "cache";
        fs::remove_all(data_);
        fs::remove_all(cache_);
        fs::create_directories(data_);
        fs::create_directories(cache_ / "videos");
        assets_ = AssembleAssets(base / "assets");
        ContentManager::Configure(data_.string(), cache_.string());
        ServerConfig config;
        config.server_base = "http://127.0.0.1:1";
        config.videos_link = "http://127.0.0.1:1/videos/";
        ServerConfig::Set(config);
        device_.SetScreenSize({540, 960});
        engine_ =
            std::make_unique<engine::Engine>(engine::EngineConfig{assets_, nullptr, &device_});
        app::RegisterAppTypes(*engine_);
    }
    ~ScreensFixture() override {
        engine_.reset();
        ServerConfig::Set(ServerConfig{});
    }

    // Puts stand-ins for videos in the cache: the screens only ask whether the file is there.
    void Cache(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            std::ofstream(cache_ / "videos" / (name + ".mp4")) << "video";
        }
    }
    void CacheAllArVideos(int leaveOut = 0) {
        std::vector<std::string> all = apptest::ArVideoNames();
        all.resize(all.size() - static_cast<std::size_t>(leaveOut));
        Cache(all);
    }

    // A new launch in the same folders: the cache and the stored files stay.
    void Relaunch() {
        engine_.reset();
        AppManager::ResetProcessState();
        Singleton<BackKeyHandler>::ResetProcessState();
        engine_ =
            std::make_unique<engine::Engine>(engine::EngineConfig{assets_, nullptr, &device_});
        app::RegisterAppTypes(*engine_);
    }

    void Start() {
        ASSERT_TRUE(engine_->LoadSceneNow("Foundation").Ok());
        engine_->RunFrames(1);
    }
    // Starts and runs the splash's three seconds.
    void StartOnMenu() {
        Start();
        RunUntil([this] { return Screens().GetActiveInterface() == "Menu"; }, 400);
        ASSERT_EQ(Screens().GetActiveInterface(), "Menu");
    }

    InterfaceManager& Screens() { return *AppManager::GetInstance()->GetInterfaceManager(); }
    VideoManager& Videos() { return *AppManager::GetInstance()->GetVideoManager(); }
    std::vector<std::string> History() {
        std::vector<std::string> names;
        for (const auto& entry : Screens().Historic()) {
            names.push_back(entry.scene ? "scene:" + entry.name : entry.name);
        }
        return names;
    }
    engine::SceneObject* Find(const std::string& screen, const std::string& path) {
        engine::SceneObject* main = Screens().GetInterfaceGO(screen);
        return main != nullptr ? main->Find(path) : nullptr;
    }
    bool Shown(const std::string& screen, const std::string& path) {
        engine::SceneObject* object = Find(screen, path);
        return object != nullptr && object->ActiveInHierarchy();
    }
    void Click(const std::string& screen, const std::string& path) {
        engine::SceneObject* object = Find(screen, path);
        ASSERT_NE(object, nullptr) << screen << ":" << path;
        auto* button = object->GetComponent<ui::Button>();
        ASSERT_NE(button, nullptr) << screen << ":" << path;
        button->onClick.Invoke();
    }
    std::string Label(const std::string& screen, const std::string& path) {
        engine::SceneObject* object = Find(screen, path);
        auto* text = object != nullptr ? object->GetComponentInChildren<ui::Text>(true) : nullptr;
        return text != nullptr ? text->GetText() : "(no label)";
    }
    // Frames of 1/60 s until the condition holds or `frames` have run; network answers come
    // from other threads, so each frame leaves them a moment.
    bool RunUntil(const std::function<bool()>& condition, int frames = 6000) {
        for (int i = 0; i < frames; ++i) {
            if (condition()) {
                return true;
            }
            engine_->RunFrames(1, 1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return condition();
    }
    std::string Scene() { return engine_->ActiveScene().Name(); }

    fs::path data_;
    fs::path cache_;
    fs::path assets_;
    device::HeadlessDevice device_;
    std::unique_ptr<engine::Engine> engine_;
};

} // namespace screenstest
