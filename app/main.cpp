#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Settings.h"
#include "core/ContentManager.h"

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
    // An installed app keeps its assets below its prefix, beside bin/.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed =
            program.parent_path().parent_path() / MUSEUM_INSTALL_ASSETS;
        if (std::filesystem::is_regular_file(installed / "settings.json", error)) {
            return installed;
        }
    }
    return MUSEUM_ASSETS_DIR;
}

// The tracker data shipped with the app: in the assets of an installed app, else the data the
// build made from the plates.
std::filesystem::path PackagedDir(const std::filesystem::path& assets) {
    std::error_code error;
    if (std::filesystem::is_directory(assets / "packaged", error)) {
        return assets / "packaged";
    }
    return MUSEUM_PACKAGED_DIR;
}

std::filesystem::path UserDir(const char* xdgVariable, const char* fallback) {
    if (const char* dir = std::getenv(xdgVariable); dir != nullptr && *dir != '\0') {
        return std::filesystem::path(dir) / "museum-ar";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / fallback / "museum-ar";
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
    ContentManager::Configure(dataDir.string(), cacheDir.string());
    const std::string packaged = settings.Get("packaged_assets");
    ContentManager::ConfigurePackagedAssets(packaged.empty() ? PackagedDir(assets).string()
                                                             : packaged);
    app::App application(line, settings, assets);
    return application.Run();
}
