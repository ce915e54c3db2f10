/*
 * Starts the application root and gives access to its managers. Each getter keeps a reference to a
 * child manager and looks it up, or makes it, when that reference is empty. Init either takes on
 * the role of root and starts the managers in order, or hands its scene's settings to the recorded
 * root and stops. The recorded root, the platform and the first-scene flag are static, so they
 * outlive any single root object. The version check needs the file manager to have been fetched
 * first.
 */
#include "core/AppManager.h"

#include "ar/VideoManager.h"
#include "core/ComponentUtils.h"
#include "core/ContentManager.h"
#include "core/DebugManager.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "interface/InterfaceManager.h"
#include "localization/LocalizationManager.h"
#include "platform/engine/Console.h"
#include "server/Database.h"
#include "server/InternetManager.h"
#include "server/ServerConfig.h"
#include "server/WebManager.h"

AppManager* AppManager::GetInstance() {
    if (!instance_) {
        // When no root object exists, the lookup makes one, and its creation hook runs Init before
        // this assignment takes place. Init can therefore call back into this method while the
        // outer call is still under way.
        instance_ = base::Ref<AppManager>(BaseManager::GetInstance<AppManager>());
    }
    return instance_.Get();
}

// Restores the same values as the initialisers in the class; a new static with run state needs a
// line here too. The references to child managers belong to the root object and are not touched.
void AppManager::ResetProcessState() {
    appWasInit = false;
    currentPlataform_ = Plataform::Standalone;
    firstTimeInScene_ = true;
    instance_.Reset();
}

// The child is searched under this object, so a duplicate root reaches its own managers here and
// not those of the recorded root. The other getters work the same way.
InterfaceManager* AppManager::GetInterfaceManager() {
    if (!interfaceManager_) {
        interfaceManager_ = base::Ref<InterfaceManager>(GetManager<InterfaceManager>());
    }
    return interfaceManager_.Get();
}

FileManager* AppManager::GetFileManager() {
    if (!fileManager_) {
        fileManager_ = base::Ref<FileManager>(GetManager<FileManager>());
    }
    return fileManager_.Get();
}

DownloadManager* AppManager::GetDownloadManager() {
    if (!downloadManager_) {
        downloadManager_ = base::Ref<DownloadManager>(GetManager<DownloadManager>());
    }
    return downloadManager_.Get();
}

LocalizationManager* AppManager::GetLocalizationManager() {
    if (!localizationManager_) {
        localizationManager_ = base::Ref<LocalizationManager>(GetManager<LocalizationManager>());
    }
    return localizationManager_.Get();
}

Database* AppManager::GetDatabase() {
    if (!database_) {
        database_ = base::Ref<Database>(GetManager<Database>());
    }
    return database_.Get();
}

// Init does not call this getter, so the manager is looked up or made when first asked for.
WebManager* AppManager::GetWebManager() {
    if (!webManager_) {
        webManager_ = base::Ref<WebManager>(GetManager<WebManager>());
    }
    return webManager_.Get();
}

InternetManager* AppManager::GetInternetManager() {
    if (!internetManager_) {
        internetManager_ = base::Ref<InternetManager>(GetManager<InternetManager>());
    }
    return internetManager_.Get();
}

VideoManager* AppManager::GetVideoManager() {
    if (!videoManager_) {
        videoManager_ = base::Ref<VideoManager>(GetManager<VideoManager>());
    }
    return videoManager_.Get();
}

DebugManager* AppManager::GetDebugManager() {
    if (!debugManager_) {
        debugManager_ = base::Ref<DebugManager>(GetManager<DebugManager>());
    }
    return debugManager_.Get();
}

void AppManager::SetPlataform(const std::string& isMobilePlatform) {
    // Only the exact text "true" selects Mobile; "True" or "1" gives Standalone.
    currentPlataform_ = isMobilePlatform == "true" ? Plataform::Mobile : Plataform::Standalone;
}

void AppManager::Init() {
    if (CheckExistManager(instance_)) {
        // A duplicate: pass this scene's screens and debug settings on, then go.
        AppManager& root = *instance_;
        // The unqualified GetManager reads this duplicate's child, while root supplies the target.
        // The duplicate is destroyed only after one second, so its children are still there to
        // copy from.
        Lib::ComponentUtils::CopyComponent(*GetManager<InterfaceManager>(),
                                           *root.GetInterfaceManager(), {"interfaceHistoricTree"});
        // Must follow the copy, so that the surviving manager initialises with the new scene's
        // values. The false sets this call apart from the first start, which passes true.
        root.GetInterfaceManager()->Init(false);
        Lib::ComponentUtils::CopyComponent(*GetManager<DebugManager>(), *root.GetDebugManager());
        root.GetDebugManager()->Init();
        return;
    }
    // Subscribed only past the duplicate test, so a root that is about to go does not handle scene
    // loads as well.
    GetEngine().onSceneLoaded.AddFor(
        *this, [this](const engine::Scene& scene) { OnLevelFinishedLoading(scene); });
    SetPlataform("true");
    ContentManager::Init();
    // Files come first among the managers started through getters; this call also fills
    // fileManager_, which CheckCurrentVersion reads directly.
    GetFileManager()->Init();
    GetDatabase()->Init();
    GetInterfaceManager()->Init(true);
    GetDebugManager()->Init();
    GetLocalizationManager()->Init();
    GetDownloadManager()->Init();
    GetInternetManager()->Init();
    GetVideoManager()->Init();
    // The duplicate test only sees a recorded root. A first scene whose start screens do not
    // ask for the root would otherwise let the next scene's root start up as a second one.
    if (!instance_ && Object().Name() == kTypeName) {
        // GetInstance searches by type name, hence the name test above: for an object with another
        // name the search could miss this root and make a second one.
        GetInstance();
    }
    CheckCurrentVersion();
}

std::string AppManager::WRAPPER_URL() {
    return ServerConfig::Get().ApiBase();
}

void AppManager::CheckCurrentVersion() {
    // Reads the stored reference without the getter, so the check never creates a file manager;
    // when there is none it simply returns.
    FileManager* files = fileManager_.Get();
    // A data folder that cannot be written was reported at start; nothing here could change.
    if (files == nullptr || files->HasFile(versionFileName + ".json", false) ||
        ContentManager::DocumentsReadOnly()) {
        // Only the marker's presence counts; the version stored in it is not compared. An existing
        // marker therefore leaves the folder as it is.
        return;
    }
    // The marker says the folder was emptied: without a complete wipe it is not written, and
    // the next start tries again.
    if (base::Status s = files->RemoveFolder("", false); !s.Ok()) {
        engine::Console::Error("version check: " + s.ErrorText());
        return;
    }
    // Written after the wipe, which would otherwise remove the marker too. If saving fails, the
    // error is logged and the marker may be absent, in which case the next start empties the
    // folder again.
    if (base::Status s = files->SaveTextFile(versionFileName, GetEngine().GetDevice().AppVersion(),
                                             "", true, false, "json");
        !s.Ok()) {
        engine::Console::Error("version check: " + s.ErrorText());
    }
}

void AppManager::OnLevelFinishedLoading(const engine::Scene& scene) {
    if (scene.BuildIndex() != 0) {
        // Stays false once a scene other than index 0 has loaded, even after a return to scene 0;
        // ResetProcessState sets it back to true.
        firstTimeInScene_ = false;
    } else {
        GetEngine().GetDevice().SetOrientation(device::Orientation::Portrait);
    }
}

engine::FrameTask AppManager::SetOrientation() {
    // Read before the two waits, so the decision rests on the scene active when the task's body
    // starts, not on one loaded in the meantime.
    const int buildIndex = GetEngine().ActiveScene().BuildIndex();
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();
    if (buildIndex == 0) {
        GetEngine().GetDevice().SetOrientation(device::Orientation::Portrait);
    }
}
