#pragma once

#include "platform/engine/FrameTask.h"

#include <functional>
#include <string>

// The storage folders, memory clean-up and scene changes behind the loading overlay.
class ContentManager {
public:
    ContentManager() = delete;

    // Sets the persistent data folder and the temporary cache folder for this process (the
    // app does so at start from its flags; both default to the user's data and cache homes).
    static void Configure(const std::string& dataFolder, const std::string& cacheFolder);

    // The data folder cannot be written (the app says so once at start): nothing is stored.
    static void SetDocumentsReadOnly(bool readOnly);
    static bool DocumentsReadOnly();

    // The folder of the files packaged with the app (tracker data), without a trailing
    // separator; the app sets it at start.
    static void ConfigurePackagedAssets(const std::string& folder);
    static std::string PackagedAssetsPath();

    // The persistent data folder followed by "/".
    static std::string DocumentsPath();
    // The temporary cache folder, without a trailing separator.
    static std::string TempPath();

    // Registers CleanMemory with the platform's low-memory notice.
    static void Init();
    // Drops every loaded asset that nothing holds any more.
    static void CleanMemory();
    static int CleanMemoryCount();

    // Loads another scene behind the overlay, on the root so that it outlives this scene.
    static void LoadApp(const std::string& scene, bool hasLoadingInterface = true,
                        std::function<void()> onIsDone = nullptr);
    static engine::FrameTask LoadAppCo(std::string scene, bool hasLoadingInterface,
                                       std::function<void()> onIsDone);
};
