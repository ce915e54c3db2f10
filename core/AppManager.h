#pragma once

#include "core/BaseManager.h"
#include "core/Plataform.h"

#include <string>

class Database;
class DebugManager;
class DownloadManager;
class FileManager;
class InterfaceManager;
class InternetManager;
class LocalizationManager;
class VideoManager;
class WebManager;

// The root of the running app. The first root to start survives every scene load, starts the
// managers in their fixed order and is what every part reaches through GetInstance(); a root
// that starts in a later scene hands its scene's screens and debug settings over and goes.
class AppManager : public engine::ComponentOf<AppManager, BaseManager> {
public:
    static constexpr std::string_view kTypeName = "AppManager";

    // The app server's API base address (a setting), ending in "/"; the API client appends
    // endpoint names to the same address.
    static std::string WRAPPER_URL();
    // This build talks to the development API ("/API_dev/").
    static constexpr bool DEV_MODE = true;

    // The recorded root; when none is recorded, found or made by name and recorded.
    static AppManager* GetInstance();

    FileManager* GetFileManager();
    InterfaceManager* GetInterfaceManager();
    DebugManager* GetDebugManager();
    DownloadManager* GetDownloadManager();
    LocalizationManager* GetLocalizationManager();
    Database* GetDatabase();
    WebManager* GetWebManager();
    InternetManager* GetInternetManager();
    VideoManager* GetVideoManager();

    void Init() override;
    static void SetPlataform(const std::string& isMobilePlatform);
    void OnLevelFinishedLoading(const engine::Scene& scene);
    // Empties the persistent data folder when the stored version marker is missing, then
    // writes the marker (enciphered) with the app's version.
    void CheckCurrentVersion();
    engine::FrameTask SetOrientation();

    static Plataform currentPlataform() { return currentPlataform_; }
    static void currentPlataform(Plataform value) { currentPlataform_ = value; }
    static bool FirstTimeInScene() { return firstTimeInScene_; }

    // Set when the menu first initialises; the splash screen then skips its wait.
    static inline bool appWasInit = false;

    // The name of the stored version marker: the Base64 of "version".
    const std::string versionFileName = "dmVyc2lvbg==";

    // A new run in the same process (tests) starts from the process-wide state of a launch.
    static void ResetProcessState();

private:
    static inline Plataform currentPlataform_ = Plataform::Standalone;
    static inline bool firstTimeInScene_ = true;
    static inline base::Ref<AppManager> instance_;

    base::Ref<FileManager> fileManager_;
    base::Ref<InterfaceManager> interfaceManager_;
    base::Ref<DebugManager> debugManager_;
    base::Ref<DownloadManager> downloadManager_;
    base::Ref<LocalizationManager> localizationManager_;
    base::Ref<Database> database_;
    base::Ref<WebManager> webManager_;
    base::Ref<InternetManager> internetManager_;
    base::Ref<VideoManager> videoManager_;
};
