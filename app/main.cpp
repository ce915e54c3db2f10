#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Settings.h"
#include "core/ContentManager.h"
#include "platform/storage/UserStorage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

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
#ifdef __EMSCRIPTEN__
    // A page's camera is the browser's, behind the browser's own prompt.
    settings.Set("camera", "browser");
    settings.Set("camera_permission", "browser");
#endif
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

    const storage::UserStorage::Folders folders = storage::UserStorage::Default("museum-ar");
    const std::filesystem::path dataDir =
        line.dataDir.empty() ? folders.data : std::filesystem::path(line.dataDir);
    const std::filesystem::path cacheDir =
        line.cacheDir.empty() ? folders.cache : std::filesystem::path(line.cacheDir);
    for (const auto& dir : {dataDir, cacheDir}) {
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            return Fail(1, "cannot make the folder " + dir.string() + ": " + error.message());
        }
    }
    ContentManager::Configure(dataDir.string(), cacheDir.string());
    const std::string packaged = settings.Get("packaged_assets");
    ContentManager::ConfigurePackagedAssets(packaged.empty() ? (assets / "packaged").string()
                                                             : packaged);
#ifdef __EMSCRIPTEN__
    // In the browser the frames run after main() has gone: the page's event loop leaving main()
    // unwinds its stack, so the app lives on the heap, for as long as the page.
    auto* application = new app::App(line, settings, assets);
    return application->Run();
#else
    app::App application(line, settings, assets);
    return application.Run();
#endif
}
