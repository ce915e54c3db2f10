#include "app/CommandLine.h"
#include "app/Heartbeat.h"
#include "app/Settings.h"
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;
constexpr int kDefaultFrames = 180;

int Fail(int status, const std::string& text) {
    std::fprintf(stderr, "museum-ar: %s\n", text.c_str());
    return status;
}

std::filesystem::path AssetsDir() {
    if (const char* dir = std::getenv("MUSEUM_AR_ASSETS")) {
        return dir;
    }
    return MUSEUM_ASSETS_DIR;
}

std::filesystem::path UserDir(const char* xdgVariable, const char* fallback) {
    if (const char* dir = std::getenv(xdgVariable); dir != nullptr && *dir != '\0') {
        return std::filesystem::path(dir) / "museum-ar";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / fallback / "museum-ar";
}

void Count(const engine::SceneObject& object, int& objects, int& components) {
    ++objects;
    components += static_cast<int>(object.Components().size());
    for (const auto& child : object.Children()) {
        Count(*child, objects, components);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    engine::Result<app::CommandLine> parsed = app::CommandLine::Parse(args);
    if (!parsed.Ok()) {
        return Fail(kExitUsage, parsed.ErrorText());
    }
    const app::CommandLine& line = parsed.Value();

    app::Settings settings;
    const std::filesystem::path assets = AssetsDir();
    if (engine::Status s = settings.MergeFile((assets / "settings.json").string()); !s.Ok()) {
        return Fail(kExitUsage, s.ErrorText());
    }
    if (!line.settingsFile.empty()) {
        if (engine::Status s = settings.MergeFile(line.settingsFile); !s.Ok()) {
            return Fail(kExitUsage, s.ErrorText());
        }
    }
    if (engine::Status s = settings.MergeEnvironment(); !s.Ok()) {
        return Fail(kExitUsage, s.ErrorText());
    }
    for (const auto& [key, value] : line.sets) {
        if (engine::Status s = settings.Set(key, value); !s.Ok()) {
            return Fail(kExitUsage, "--set " + s.ErrorText());
        }
    }

    if (line.help) {
        std::printf("%s\nsettings (assets/settings.json, MUSEUM_AR_<KEY>, --set KEY=VALUE):\n",
                    app::CommandLine::Usage().c_str());
        const std::vector<std::string> values = settings.Describe();
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::printf("  %-48s %s\n", values[i].c_str(), app::Settings::Keys()[i].meaning);
        }
        return 0;
    }

    const std::filesystem::path dataDir = line.dataDir.empty()
                                              ? UserDir("XDG_DATA_HOME", ".local/share")
                                              : std::filesystem::path(line.dataDir);
    const std::filesystem::path cacheDir = line.cacheDir.empty()
                                               ? UserDir("XDG_CACHE_HOME", ".cache")
                                               : std::filesystem::path(line.cacheDir);
    for (const auto& dir : {dataDir, cacheDir}) {
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            return Fail(1, "cannot make the folder " + dir.string() + ": " + error.message());
        }
    }

    if (!line.headless) {
        engine::Console::Warning("no window backend in this build yet: running headless");
    }

    device::HeadlessDevice device;
    engine::Engine engine(
        engine::EngineConfig{assets, std::make_unique<engine::ManualClock>(), &device});
    engine.Types().Register<app::Heartbeat>();
    const std::string* first = engine.Builds().NameAt(0);
    if (first == nullptr) {
        return Fail(1, "the build list " + (assets / "scenes/build.json").string() +
                           " names no scene");
    }
    if (engine::Status s = engine.LoadSceneNow(*first); !s.Ok()) {
        return Fail(1, s.ErrorText());
    }

    const int frames = line.frames > 0 ? line.frames : kDefaultFrames;
    engine.RunFrames(frames);

    int objects = 0;
    int components = 0;
    const engine::Engine& view = engine;
    for (const engine::Scene* scene : {&view.ActiveScene(), &view.KeptScene()}) {
        for (const auto& root : scene->Roots()) {
            Count(*root, objects, components);
        }
    }
    int beats = 0;
    for (app::Heartbeat* heart : engine.FindAll<app::Heartbeat>()) {
        beats += heart->beats;
    }
    std::printf("museum-ar: ran the scene engine headless: scene '%s' (build index %d), "
                "%d objects, %d components, %llu frames, %.2f s of clock time, %d heartbeats.\n"
                "museum-ar: the app's screens, downloads and camera are not built yet; "
                "this run shows the engine only.\n",
                engine.ActiveScene().Name().c_str(), engine.ActiveScene().BuildIndex(), objects,
                components, static_cast<unsigned long long>(engine.Time().frame),
                engine.Time().time, beats);
    return 0;
}
