#pragma once

#include "platform/base/Result.h"
#include "platform/device/Device.h"
#include "platform/engine/BuildList.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Event.h"
#include "platform/engine/FrameTime.h"
#include "platform/engine/Input.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneLoadOperation.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TaskScheduler.h"
#include "platform/engine/TypeRegistry.h"

#include <any>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;
class SceneObject;

struct EngineConfig {
    std::filesystem::path assetsDir;  // holds scenes/ and resources/
    std::unique_ptr<Clock> clock;     // a ManualClock when empty
    device::Device* device = nullptr; // not owned; must outlive the engine
};

// The scene engine: the tree of scene objects, the frame loop, frame tasks, named messages,
// scenes, resources and time. A hook that throws disables its component and the frame goes
// on. One frame runs, in order: input (the device's events), the
// first-frame hooks, every component's OnFrame, the frame-task step, the end-of-frame
// waits, deferred destruction, then a scene replacement that is due.
class Engine {
public:
    explicit Engine(EngineConfig config);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // The engine running on this thread; process-wide helpers that the app's own code
    // defines as static (its root manager's lookup, for one) reach the scene through it.
    static Engine* Current();

    // --- frame loop and time
    void RunFrame();
    void RunFrames(int count);
    // Only with a manual clock: `count` frames of `seconds` each.
    void RunFrames(int count, double seconds);
    const FrameTime& Time() const { return time_; }
    ManualClock* GetManualClock() const;
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    // --- objects
    // A new, empty top-level object in the active scene.
    SceneObject& CreateObject(std::string name);
    // Destroys the object (with its children and components) at the end of this frame, or
    // at the end of the first frame at least `delaySeconds` later.
    void Destroy(SceneObject& object, double delaySeconds = 0.0);
    void Destroy(Component& component);
    // Keeps a top-level object (or the top of the object given) across scene loads.
    void Keep(SceneObject& object);
    bool IsKept(const SceneObject& object) const;
    // The first active object of that name in any loaded scene, depth first.
    SceneObject* FindActive(std::string_view name) const;
    // Every active, not destroyed component of type T in the loaded scenes.
    template <class T> std::vector<T*> FindAll() const {
        std::vector<T*> found;
        ForEachObject([&](SceneObject& o) {
            if (o.ActiveInHierarchy()) {
                for (T* t : o.GetComponents<T>()) {
                    found.push_back(t);
                }
            }
        });
        return found;
    }
    template <class T> T* FindFirst() const {
        auto all = FindAll<T>();
        return all.empty() ? nullptr : all.front();
    }
    // Builds a template (a JSON resource of one object tree) under `parent`, or at the top
    // of the active scene. A bad template is reported and nothing of it is made.
    base::Result<SceneObject*> Instantiate(const std::string& templateName,
                                           SceneObject* parent = nullptr);
    base::Result<SceneObject*> Instantiate(const nlohmann::json& objectTree,
                                           const std::string& source,
                                           SceneObject* parent = nullptr);
    // Moves an object built off-scene into the scene (under `parent`, or at the top) and
    // runs its components' creation and enable hooks.
    SceneObject& Attach(std::unique_ptr<SceneObject> object, SceneObject* parent = nullptr);

    // --- messages
    // Calls the method registered under `name` on every component of the object, base
    // types' methods included, synchronously. Inactive objects get no messages; an object
    // without a receiver is not an error.
    void SendMessage(SceneObject& object, std::string_view name, std::any argument = {});

    // --- scenes
    Scene& ActiveScene() { return *active_; }
    const Scene& ActiveScene() const { return *active_; }
    // The objects kept across scene loads.
    const Scene& KeptScene() const { return *kept_; }
    const BuildList& Builds() const { return builds_; }
    void SetBuildList(BuildList builds) { builds_ = std::move(builds); }
    // Replaces the active scene now (start-up). The error names file, object and field.
    base::Status LoadSceneNow(std::string_view name);
    // Replaces the active scene at the end of this frame.
    base::Status LoadScene(std::string_view name);
    base::Status LoadScene(int buildIndex);
    // Loads over the next frames; the operation's done flag is set once it is in place.
    std::shared_ptr<SceneLoadOperation> LoadSceneInBackground(std::string_view name);
    // Raised after a scene is in place and its objects' creation hooks have run.
    Event<const Scene&> onSceneLoaded;

    // --- platform notices
    Event<> onLowMemory;
    // Raised once per frame after the frame-task step, when the frame's picture is made.
    Event<> onRender;
    Event<bool> onAppPause;

    // --- services
    TypeRegistry& Types() { return types_; }
    const TypeRegistry& Types() const { return types_; }
    Resources& GetResources() { return resources_; }
    TaskScheduler& Tasks() { return tasks_; }
    const Input& GetInput() const { return input_; }
    device::Device& GetDevice() const { return *device_; }

    // Counters for tests and benchmarks.
    std::size_t LiveComponentCount() const;

    // An exception out of a component's hook or frame task is reported once, naming the
    // object, the component and the hook, and the component is disabled; the app runs on.
    static void ReportFailure(Component& component, std::string_view hook, const std::string& what);

private:
    friend class SceneObject;
    friend class Component;

    struct PendingDestroy {
        base::Ref<SceneObject> object;
        base::Ref<Component> component;
        double due = 0.0;
    };
    struct PendingLoad {
        std::string name;
        int buildIndex = -1;
        std::shared_ptr<SceneLoadOperation> operation;
        bool background = false;
        int framesLeft = 0;
    };

    template <class F> void ForEachObject(F&& visit) const;

    void ProcessDeviceEvents();
    void RunFirstFrameHooks();
    void RunFrameHooks();
    void ProcessDestroys();
    void ProcessSceneLoad();
    base::Status ReplaceScene(const std::string& name, int buildIndex);

    template <class F> void Guarded(Component& component, std::string_view hook, F&& call);

    // Hook plumbing used by SceneObject and Component.
    void ActivateTree(SceneObject& object, bool active);
    void AfterComponentAdded(Component& component);
    void EnableComponent(Component& component);
    void DisableComponent(Component& component);
    void DestroyObjectNow(SceneObject& object);
    void DestroyComponentNow(Component& component);
    void RunDestroyHooks(SceneObject& object);
    void StopAndExpire(SceneObject& object);
    void CompactLive();

    std::unique_ptr<Clock> clock_;
    device::Device* device_;
    std::unique_ptr<device::Device> ownedDevice_;
    FrameTime time_;
    TypeRegistry types_;
    Resources resources_;
    BuildList builds_;
    TaskScheduler tasks_;
    Input input_;
    std::vector<device::DeviceEvent> events_;

    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> kept_;
    std::vector<Component*> live_;
    bool liveHasHoles_ = false;
    std::vector<base::Ref<Component>> pendingFirstFrame_;
    std::vector<PendingDestroy> pendingDestroy_;
    std::optional<PendingLoad> pendingLoad_;
    bool quitRequested_ = false;
    bool inFrame_ = false;
};

// Visits every object of the active scene, then of the kept objects, depth first.
template <class F> void Engine::ForEachObject(F&& visit) const {
    auto walk = [&](auto& self, SceneObject& object) -> void {
        if (object.destroying_) {
            return;
        }
        visit(object);
        for (const auto& child : object.children_) {
            self(self, *child);
        }
    };
    for (const Scene* scene : {active_.get(), kept_.get()}) {
        for (const auto& root : scene->roots_) {
            walk(walk, *root);
        }
    }
}

} // namespace engine
