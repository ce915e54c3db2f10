#include "core/AppManager.h"

AppManager* AppManager::GetInstance() {
    if (instance_) {
        return instance_.Get();
    }
    engine::Engine* engine = engine::Engine::Current();
    const std::string name(kTypeName);
    if (engine::SceneObject* found = engine->FindActive(name)) {
        instance_ = base::Ref<AppManager>(found->GetComponent<AppManager>());
        return instance_.Get();
    }
    // Made by type name, as scene data would make it: the app's root is the composition root.
    std::unique_ptr<engine::Component> made = engine->Types().Create(kTypeName);
    if (dynamic_cast<AppManager*>(made.get()) == nullptr) {
        made = std::make_unique<AppManager>();
    }
    auto* root = static_cast<AppManager*>(made.get());
    engine->CreateObject(name).AddComponent(std::move(made));
    instance_ = base::Ref<AppManager>(root);
    return instance_.Get();
}

void AppManager::ResetProcessState() {
    appWasInit = false;
    currentPlataform_ = Plataform::Standalone;
    firstTimeInScene_ = true;
    instance_.Reset();
}

FileManager* AppManager::GetFileManager() {
    return managers_.Get<FileManager>();
}

InterfaceManager* AppManager::GetInterfaceManager() {
    return managers_.Get<InterfaceManager>();
}

DownloadManager* AppManager::GetDownloadManager() {
    return managers_.Get<DownloadManager>();
}

LocalizationManager* AppManager::GetLocalizationManager() {
    return managers_.Get<LocalizationManager>();
}

Database* AppManager::GetDatabase() {
    return managers_.Get<Database>();
}

WebManager* AppManager::GetWebManager() {
    return managers_.Get<WebManager>();
}

InternetManager* AppManager::GetInternetManager() {
    return managers_.Get<InternetManager>();
}

VideoManager* AppManager::GetVideoManager() {
    return managers_.Get<VideoManager>();
}

DebugManager* AppManager::GetDebugManager() {
    return managers_.Get<DebugManager>();
}

void AppManager::SetPlataform(const std::string& isMobilePlatform) {
    currentPlataform_ = isMobilePlatform == "true" ? Plataform::Mobile : Plataform::Standalone;
}

void AppManager::Init() {
    if (CheckExistManager(instance_)) {
        HandOverTo(*instance_);
        return;
    }
    GetEngine().onSceneLoaded.AddFor(
        *this, [this](const engine::Scene& scene) { OnLevelFinishedLoading(scene); });
    SetPlataform("true");
    StartManagers();
    // The duplicate test only sees a recorded root. A first scene whose start screens do not
    // ask for the root would otherwise let the next scene's root start up as a second one.
    if (!instance_ && Object().Name() == kTypeName) {
        GetInstance();
    }
    CheckCurrentVersion();
}

void AppManager::OnLevelFinishedLoading(const engine::Scene& scene) {
    if (scene.BuildIndex() != 0) {
        firstTimeInScene_ = false;
    } else {
        GetEngine().GetDevice().SetOrientation(device::Orientation::Portrait);
    }
}

engine::FrameTask AppManager::SetOrientation() {
    const int buildIndex = GetEngine().ActiveScene().BuildIndex();
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();
    if (buildIndex == 0) {
        GetEngine().GetDevice().SetOrientation(device::Orientation::Portrait);
    }
}
