/*
 * Decides how the app's managers are made, what each is given and in which order they start. The
 * constructor only registers makers, and a manager is connected to the others when its maker runs.
 * Links between managers are functions that ask the root when called, not stored pointers.
 * StartManagers then initialises them, HandOverTo passes the state of a later root's managers to
 * the first root, and CheckCurrentVersion empties the data folder when its version marker is
 * absent.
 */
#include "app/AppRoot.h"

#include "ar/VideoManager.h"
#include "core/ComponentUtils.h"
#include "core/ContentManager.h"
#include "core/DebugManager.h"
#include "core/SceneChangeScreens.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "interface/InterfaceManager.h"
#include "localization/LocalizationManager.h"
#include "platform/engine/Console.h"
#include "server/Database.h"
#include "server/InternetManager.h"
#include "server/WebManager.h"

#include <functional>

namespace app {

// `connect` runs inside the maker, before the manager is returned, so whoever asked for it gets it
// with its collaborators already set. Without a `connect` the manager is returned as found.
template <class T> void AppRoot::ProvideChild(std::function<void(T&)> connect) {
    Managers().Provide<T>(std::function<T*()>([this, connect = std::move(connect)] {
        T* manager = GetManager<T>();
        if (connect) {
            connect(*manager);
        }
        return manager;
    }));
}

// The accessor is called only when the link is used, so a manager can be linked to one that does
// not exist yet. The root is held by a Ref that is checked each time: once the root is gone the
// link answers null and does not touch a dead object.
template <class T> Collaborator<T> AppRoot::Link(T* (AppManager::*accessor)()) {
    return Collaborator<T>([root = base::Ref<AppManager>(this), accessor]() -> T* {
        AppManager* live = root.Get();
        return live != nullptr ? (live->*accessor)() : nullptr;
    });
}

AppRoot::AppRoot() {
    ProvideChild<FileManager>([this](FileManager& files) {
        files.Connect(Link(&AppManager::GetDebugManager), Link(&AppManager::GetDownloadManager));
    });
    ProvideChild<InterfaceManager>();
    ProvideChild<DebugManager>();
    ProvideChild<DownloadManager>();
    ProvideChild<LocalizationManager>([this](LocalizationManager& texts) {
        texts.Connect(Link(&AppManager::GetFileManager), Link(&AppManager::GetDatabase),
                      Link(&AppManager::GetDownloadManager));
    });
    ProvideChild<Database>();
    ProvideChild<WebManager>();
    ProvideChild<InternetManager>();
    ProvideChild<VideoManager>([this](VideoManager& videos) {
        videos.Connect(Link(&AppManager::GetDownloadManager),
                       Link(&AppManager::GetInterfaceManager), Link(&AppManager::GetFileManager));
    });
    // A second role for the same object: whoever asks for SceneChangeScreens gets the
    // InterfaceManager, not a new component.
    Managers().Provide<SceneChangeScreens, InterfaceManager>(
        [this] { return GetInterfaceManager(); });
}

// The calls run strictly in sequence, so a manager's Init can count on those above it. Keep a new
// manager below the ones its Init uses.
void AppRoot::StartManagers() {
    ContentManager::Init();
    GetFileManager()->Init();
    GetDatabase()->Init();
    GetInterfaceManager()->Init(true);
    GetDebugManager()->Init();
    GetLocalizationManager()->Init();
    GetDownloadManager()->Init();
    GetInternetManager()->Init();
    GetVideoManager()->Init();
}

// Each copy comes before the Init of the same manager, so that Init starts from the values handed
// over. The interface manager gets false here where a normal start passes true. The first root's
// other managers are not touched.
void AppRoot::HandOverTo(AppManager& first) {
    Lib::ComponentUtils::CopyComponent(*GetManager<InterfaceManager>(),
                                       *first.GetInterfaceManager(), {"interfaceHistoricTree"});
    first.GetInterfaceManager()->Init(false);
    Lib::ComponentUtils::CopyComponent(*GetManager<DebugManager>(), *first.GetDebugManager());
    first.GetDebugManager()->Init();
}

// Only the presence of the marker file is tested; its content is not read back. The wipe has to
// precede the write, since it would otherwise delete the new marker along with the rest.
void AppRoot::CheckCurrentVersion() {
    FileManager* files = GetFileManager();
    // A data folder that cannot be written was reported at start; nothing here could change.
    if (files == nullptr || files->HasFile(versionFileName + ".json", false) ||
        ContentManager::DocumentsReadOnly()) {
        return;
    }
    // The marker says the folder was emptied: without a complete wipe it is not written, and
    // the next start tries again.
    if (base::Status s = files->RemoveFolder("", false); !s.Ok()) {
        engine::Console::Error("version check: " + s.ErrorText());
        return;
    }
    if (base::Status s = files->SaveTextFile(versionFileName, GetEngine().GetDevice().AppVersion(),
                                             "", true, false, "json");
        !s.Ok()) {
        engine::Console::Error("version check: " + s.ErrorText());
    }
}

} // namespace app
