#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Settings.h"
#include "core/ContentManager.h"
#include "platform/scripting/VisitorScript.h"
#include "platform/storage/UserStorage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

// One of the two storage folders, and where its name came from, for the messages about it.
struct Folder {
    std::filesystem::path path;
    std::string what;   // "data folder"
    std::string source; // "--data-dir", or the default and the flag that changes it
};

Folder ChooseFolder(const std::string& flagValue, const std::filesystem::path& fallbackPath,
                    const char* flag, const char* what, const char* xdgVariable,
                    const char* fallback) {
    if (!flagValue.empty()) {
        return {flagValue, what, flag};
    }
    const char* xdg = std::getenv(xdgVariable);
    const std::string origin = xdg != nullptr && *xdg != '\0' ? std::string("$") + xdgVariable
                                                              : std::string("~/") + fallback;
    return {fallbackPath, what,
            "the default below " + origin + "; " + flag + " DIR chooses another"};
}

// Whether a file can be made in the folder; the error says why not.
bool Writable(const std::filesystem::path& folder, std::error_code& error) {
    const std::filesystem::path probe = folder / ".museum-ar-write-test";
    {
        errno = 0;
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out || !(out << 'w') || !out.flush()) {
            error = errno != 0 ? std::error_code(errno, std::generic_category())
                               : std::make_error_code(std::errc::permission_denied);
            return false;
        }
    }
    std::filesystem::remove(probe, error);
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    base::Result<app::CommandLine> parsed = app::CommandLine::Parse(args);
    if (!parsed.Ok()) {
        return Fail(kExitUsage, parsed.ErrorText());
    }
    const app::CommandLine& line = parsed.Value();

    app::Settings settings;
    const std::filesystem::path assets = AssetsDir();
    if (base::Status s = settings.MergeFile((assets / "settings.json").string()); !s.Ok()) {
        return Fail(kExitUsage, s.ErrorText());
    }
#ifdef __EMSCRIPTEN__
    // A page's camera is the browser's, behind the browser's own prompt.
    for (const char* key : {"camera", "camera_permission"}) {
        if (base::Status s = settings.Set(key, "browser"); !s.Ok()) {
            return Fail(kExitUsage, s.ErrorText());
        }
    }
#endif
    if (!line.settingsFile.empty()) {
        if (base::Status s = settings.MergeFile(line.settingsFile); !s.Ok()) {
            return Fail(kExitUsage, s.ErrorText());
        }
    }
    if (base::Status s = settings.MergeEnvironment(); !s.Ok()) {
        return Fail(kExitUsage, s.ErrorText());
    }
    for (const auto& [key, value] : line.sets) {
        if (base::Status s = settings.Set(key, value); !s.Ok()) {
            // "--set window: expected ...", without echoing the value (it may be a secret).
            std::string why = s.ErrorText();
            if (const std::string mark = "setting " + key + ": "; why.rfind(mark, 0) == 0) {
                why = why.substr(mark.size());
            }
            return Fail(kExitUsage, "--set " + key + ": " + why);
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

    // Before any folder is made or the engine starts: a script that cannot run stops here.
    std::unique_ptr<scripting::VisitorScript> script;
    if (!line.scriptFile.empty()) {
        base::Result<scripting::VisitorScript> loaded =
            scripting::VisitorScript::Load(line.scriptFile);
        if (!loaded.Ok()) {
            return Fail(kExitUsage, "--script: " + loaded.ErrorText());
        }
        script = std::make_unique<scripting::VisitorScript>(std::move(loaded.Value()));
    }

    const storage::UserStorage::Folders defaults = storage::UserStorage::Default("museum-ar");
    const Folder data = ChooseFolder(line.dataDir, defaults.data, "--data-dir", "data folder",
                                     "XDG_DATA_HOME", ".local/share");
    const Folder cache = ChooseFolder(line.cacheDir, defaults.cache, "--cache-dir", "cache folder",
                                      "XDG_CACHE_HOME", ".cache");
    for (const Folder* folder : {&data, &cache}) {
        std::error_code error;
        std::filesystem::create_directories(folder->path, error);
        if (error || !std::filesystem::is_directory(folder->path)) {
            return Fail(kExitUsage, "cannot make the " + folder->what + " " +
                                        folder->path.string() + " (" + folder->source +
                                        "): " + (error ? error.message() : "not a folder"));
        }
        if (!Writable(folder->path, error)) {
            // Told once here; the app still runs, on what it ships with.
            std::fprintf(stderr, "museum-ar: the %s %s (%s) cannot be written (%s): %s\n",
                         folder->what.c_str(), folder->path.string().c_str(),
                         folder->source.c_str(), error.message().c_str(),
                         folder == &data ? "nothing is kept between runs (the version marker, "
                                           "a newer translation table)"
                                         : "no video can be downloaded");
            if (folder == &data) {
                ContentManager::SetDocumentsReadOnly(true);
            }
        }
    }
    const std::filesystem::path dataDir = data.path;
    const std::filesystem::path cacheDir = cache.path;
    ContentManager::Configure(dataDir.string(), cacheDir.string());
    const std::string packaged = settings.Get("packaged_assets");
    ContentManager::ConfigurePackagedAssets(packaged.empty() ? PackagedDir(assets).string()
                                                             : packaged);
#ifdef __EMSCRIPTEN__
    // In the browser the frames run after main() has gone: the page's event loop leaving main()
    // unwinds its stack, so the app lives on the heap, for as long as the page.
    auto* application = new app::App(line, settings, assets, std::move(script));
    return application->Run();
#else
    app::App application(line, settings, assets, std::move(script));
    return application.Run();
#endif
}
