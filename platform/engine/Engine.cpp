/*
 * Drives the scene engine one frame at a time and decides when component hooks run, when objects
 * die and when a scene is swapped. Enabling a component puts it in live_, which the frame steps
 * walk by index; disabling leaves a null slot there until CompactLive closes the gaps between
 * steps. Destroy and LoadScene only record a request, and RunFrame carries it out after the hooks,
 * so a hook does not lose its own object while it runs. Component hooks go through Guarded, which
 * turns an exception into a report and a disabled component.
 */
#include "platform/engine/Engine.h"

#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Component.h"
#include "platform/engine/Console.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"

#include <cassert>
#include <exception>

namespace engine {
namespace {

// Set by the constructor and, for the length of a frame, by RunFrame, so that code in a frame
// reaches the engine that is running it.
thread_local Engine* currentEngine = nullptr;
// The live engines of this thread, newest last: when the current one goes, the newest left
// takes over.
thread_local std::vector<Engine*> liveEngines;

// Hooks may create objects while a scene is torn down; a few passes catch those.
constexpr int kTeardownPasses = 4;
// Destroys requested by destroy hooks are carried out in the same frame, within reason.
constexpr int kDestroyPasses = 16;

// Call this only from inside a catch block: the bare throw raises the exception being handled
// again to learn its type, and with none in flight it would end the program.
std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

// The message reads the object's path and the type's name, so the component must still belong to a
// living object here.
void Engine::ReportFailure(Component& c, std::string_view hook, const std::string& what) {
    Console::Error(std::string(hook) + " of " + c.Object().Path() + " (" + c.Type().name +
                   ") ended with an exception: " + what + "; the component is disabled");
    c.SetEnabled(false);
}

// Nothing the hook throws gets past this point, so the caller's next steps run either way. A
// caller that goes on to use the component must look at its flags again, since the hook or the
// failure report may have changed them.
template <class F> void Engine::Guarded(Component& c, std::string_view hook, F&& call) {
    try {
        call();
    } catch (...) {
        ReportFailure(c, hook, CurrentExceptionText());
    }
}

Engine::Engine(EngineConfig config)
    : clock_(config.clock ? std::move(config.clock) : std::make_unique<ManualClock>()),
      device_(config.device), resources_(config.assetsDir / "resources"), tasks_(time_) {
    // Without a device from the caller the engine makes and owns a headless one; device_ is the
    // pointer used from here on in both cases, and ownedDevice_ only holds the lifetime.
    if (device_ == nullptr) {
        ownedDevice_ = std::make_unique<device::HeadlessDevice>();
        device_ = ownedDevice_.get();
    }
    // Both scenes exist before any load, because Attach, Keep and ActiveScene use them without a
    // null check.
    active_ = std::make_unique<Scene>("", -1);
    kept_ = std::make_unique<Scene>("Kept", -1);
    const std::filesystem::path scenesDir = config.assetsDir / "scenes";
    if (base::Result<BuildList> builds = BuildList::Load(scenesDir); builds.Ok()) {
        builds_ = std::move(builds).Value();
    } else {
        // A build list that cannot be loaded does not stop construction. The engine starts with no
        // entries, and objects can still be created in the unnamed scene.
        builds_ = BuildList(scenesDir, {});
    }
    liveEngines.push_back(this);
    currentEngine = this;
}

Engine::~Engine() {
    for (Scene* scene : {active_.get(), kept_.get()}) {
        for (int pass = 0; pass < kTeardownPasses && !scene->roots_.empty(); ++pass) {
            // The roots are copied as weak references because DestroyObjectNow takes each root out
            // of roots_, which would upset a loop over that vector. A reference whose object has
            // gone meanwhile yields null and is skipped.
            std::vector<base::Ref<SceneObject>> roots;
            for (auto& root : scene->roots_) {
                roots.emplace_back(root.get());
            }
            for (auto& root : roots) {
                if (SceneObject* object = root.Get()) {
                    DestroyObjectNow(*object);
                }
            }
        }
        // Whatever hooks still created in the last pass is dropped here without going through
        // DestroyObjectNow.
        scene->roots_.clear();
    }
    // Left until after the teardown, so that destroy hooks still get the same Current() as before.
    std::erase(liveEngines, this);
    if (currentEngine == this) {
        // With engines A and B made in that order, destroying B makes A current, while destroying
        // A first leaves B current.
        currentEngine = liveEngines.empty() ? nullptr : liveEngines.back();
    }
}

// Null on a thread that has no live engine; each thread has its own value.
Engine* Engine::Current() {
    return currentEngine;
}

// Null when the configuration supplied another kind of clock.
ManualClock* Engine::GetManualClock() const {
    return dynamic_cast<ManualClock*>(clock_.get());
}

// --- frame loop

void Engine::RunFrame() {
    // Remembered so that a frame run from inside another engine's hook hands Current() back to
    // that engine.
    Engine* const outer = currentEngine;
    currentEngine = this;
    // Time moves before any hook runs, so the whole frame sees one value: from time 2.0 with a
    // duration of 0.5, each step of this frame reads 2.5.
    time_.deltaTime = clock_->NextFrameDuration();
    time_.time += time_.deltaTime;
    ++time_.frame;
    // While this is set, LoadSceneNow turns into a deferred load.
    inFrame_ = true;

    ProcessDeviceEvents();
    RunFirstFrameHooks();
    RunFrameHooks();
    tasks_.ResumeDue();
    onRender.Invoke();
    tasks_.ResumeEndOfFrame();
    // Comes after the end-of-frame waits, so objects destroyed during this frame are still there
    // for the hooks and tasks before this step.
    ProcessDestroys();
    // Slots may move only here, when no step of this frame is walking live_ by index.
    CompactLive();
    inFrame_ = false;
    ProcessSceneLoad();
    // Compacts again because replacing the scene disables the old scene's components and leaves
    // new holes.
    CompactLive();
    currentEngine = outer;
}

// The quit flag is checked before each frame: a quit in the third of ten frames lets that frame
// finish and skips the other seven.
void Engine::RunFrames(int count) {
    for (int i = 0; i < count && !quitRequested_; ++i) {
        RunFrame();
    }
}

void Engine::RunFrames(int count, double seconds) {
    ManualClock* manual = GetManualClock();
    assert(manual != nullptr && "RunFrames with a duration needs a manual clock");
    if (manual != nullptr) {
        manual->SetFrameDuration(seconds);
    }
    // Where asserts are compiled out, an engine with another clock still runs the frames, with
    // that clock's own durations.
    RunFrames(count);
}

void Engine::ProcessDeviceEvents() {
    using Kind = device::DeviceEvent::Kind;
    // The buffer is a member reused from frame to frame, so last frame's events must go before the
    // device fills it.
    events_.clear();
    device_->PollEvents(events_);
    // Input takes the whole batch before any notice goes out, so pause and memory listeners
    // already see this frame's input.
    input_.BeginFrame(events_);
    for (const device::DeviceEvent& event : events_) {
        switch (event.kind) {
        case Kind::LowMemory:
            onLowMemory.Invoke();
            break;
        case Kind::Pause:
        case Kind::Resume: {
            const bool paused = event.kind == Kind::Pause;
            onAppPause.Invoke(paused);
            // The count is fixed before the loop: a component enabled by one of these hooks is
            // appended behind it and does not get this notice. Indexing also survives the vector
            // growing during a hook.
            const std::size_t count = live_.size();
            for (std::size_t i = 0; i < count; ++i) {
                if (Component* c = live_[i]) {
                    Guarded(*c, "OnAppPause", [&] { c->OnAppPause(paused); });
                }
            }
            break;
        }
        case Kind::Quit:
            // The current frame still runs to its end; RunFrames stops before the next one.
            quitRequested_ = true;
            break;
        default:
            break;
        }
    }
}

void Engine::RunFirstFrameHooks() {
    // The queue is moved out first, so a component enabled by one of these hooks lands in the
    // fresh queue and waits for the next frame.
    std::vector<base::Ref<Component>> pending = std::move(pendingFirstFrame_);
    pendingFirstFrame_.clear();
    for (const base::Ref<Component>& ref : pending) {
        Component* c = ref.Get();
        // An entry may be stale. A component disabled and enabled again before its first frame is
        // queued twice, and firstFrameDone_ drops the second entry. One that is disabled now is
        // skipped, and EnableComponent queues it again later.
        if (c == nullptr || c->firstFrameDone_ || !c->enableNotified_ || c->destroying_) {
            continue;
        }
        // Set before the call, so a hook that throws is not run a second time. RunFrameHooks
        // follows in the same frame and relies on this flag.
        c->firstFrameDone_ = true;
        Guarded(*c, "OnFirstFrame", [c] { c->OnFirstFrame(); });
    }
}

void Engine::RunFrameHooks() {
    // Components enabled during this step start on the next frame.
    const std::size_t count = live_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = live_[i];
        // Null slots belong to components disabled since the last compaction. One enabled during
        // the first-frame step is already in live_ but has not had OnFirstFrame, so its OnFrame
        // waits as well.
        if (c != nullptr && c->firstFrameDone_) {
            Guarded(*c, "OnFrame", [c] { c->OnFrame(); });
        }
    }
}

void Engine::ProcessDestroys() {
    for (int pass = 0; pass < kDestroyPasses && !pendingDestroy_.empty(); ++pass) {
        // Moved out because destroy hooks may add requests while this list is walked; those are
        // picked up by the next pass.
        std::vector<PendingDestroy> pending = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        bool destroyedAny = false;
        for (PendingDestroy& item : pending) {
            // The tolerance absorbs rounding: a request due at 1.3 is still met on time when the
            // summed frame times come to slightly less than 1.3.
            if (item.due > time_.time + kTimeEpsilon) {
                pendingDestroy_.push_back(std::move(item));
            } else if (SceneObject* object = item.object.Get()) {
                DestroyObjectNow(*object);
                destroyedAny = true;
            } else if (Component* component = item.component.Get()) {
                // Reached only when the object reference is empty. An item whose target has
                // already died, such as a child destroyed along with its parent, matches no branch
                // and is dropped.
                DestroyComponentNow(*component);
                destroyedAny = true;
            }
        }
        // Items that are not yet due go back into the list, so it may never become empty. A pass
        // that destroyed nothing cannot have brought new requests from destroy hooks, and ends the
        // loop.
        if (!destroyedAny) {
            break;
        }
    }
}

void Engine::ProcessSceneLoad() {
    if (!pendingLoad_) {
        return;
    }
    // A background load starts with 1 here. Requested during frame 10, it drops to 0 and shows
    // progress 0.9 at the end of frame 10, and the scene is replaced at the end of frame 11. A
    // plain load starts with 0 and is replaced at the end of the same frame.
    if (pendingLoad_->framesLeft > 0) {
        --pendingLoad_->framesLeft;
        if (pendingLoad_->operation) {
            pendingLoad_->operation->progress_ = 0.9f;
        }
        return;
    }
    // The request is taken out before the scene is replaced, so a load requested by the new
    // scene's hooks is stored as a new request and not wiped by the reset.
    PendingLoad load = std::move(*pendingLoad_);
    pendingLoad_.reset();
    const base::Status status = ReplaceScene(load.name, load.buildIndex);
    if (load.operation) {
        if (status.Ok()) {
            load.operation->progress_ = 1.0f;
            load.operation->done_ = true;
        } else {
            // On failure done_ is not set; the error text is what tells the waiting code that the
            // load is over.
            load.operation->error_ = status.ErrorText();
        }
    }
}

// --- scenes

base::Status Engine::LoadSceneNow(std::string_view name) {
    const int index = builds_.IndexOf(name);
    if (index < 0) {
        const std::string error = "scene '" + std::string(name) + "' is not in the build list";
        Console::Error(error);
        return base::Status::Fail(error);
    }
    if (inFrame_) {
        // Replacing the scene under a running hook would destroy the caller.
        return LoadScene(name);
    }
    pendingLoad_.reset();
    return ReplaceScene(std::string(name), index);
}

// Checks the name and records the request, no more. Success here does not mean the scene file can
// be built; that shows when ProcessSceneLoad runs. There is one slot, so a later request takes the
// place of an earlier one.
base::Status Engine::LoadScene(std::string_view name) {
    const int index = builds_.IndexOf(name);
    if (index < 0) {
        const std::string error = "scene '" + std::string(name) + "' is not in the build list";
        Console::Error(error);
        return base::Status::Fail(error);
    }
    pendingLoad_ = PendingLoad{std::string(name), index, nullptr, false, 0};
    return {};
}

base::Status Engine::LoadScene(int buildIndex) {
    const std::string* name = builds_.NameAt(buildIndex);
    if (name == nullptr) {
        const std::string error = "no scene with build index " + std::to_string(buildIndex);
        Console::Error(error);
        return base::Status::Fail(error);
    }
    return LoadScene(*name);
}

std::shared_ptr<SceneLoadOperation> Engine::LoadSceneInBackground(std::string_view name) {
    auto operation = std::make_shared<SceneLoadOperation>();
    operation->sceneName_ = std::string(name);
    const int index = builds_.IndexOf(name);
    // The caller gets an operation even for an unknown name, with the error already filled in, so
    // the result needs no null check.
    if (index < 0) {
        operation->error_ = "scene '" + std::string(name) + "' is not in the build list";
        Console::Error(operation->error_);
        return operation;
    }
    // The earlier operation is told that it lost its place; otherwise code waiting on it would see
    // neither done nor an error.
    if (pendingLoad_ && pendingLoad_->operation) {
        pendingLoad_->operation->error_ = "replaced by the load of '" + std::string(name) + "'";
    }
    pendingLoad_ = PendingLoad{std::string(name), index, operation, true, 1};
    return operation;
}

base::Status Engine::ReplaceScene(const std::string& name, int buildIndex) {
    // The new tree is built in full before the old scene is touched, so a file with errors leaves
    // the running scene as it was.
    base::Result<SceneLoader::Tree> tree =
        SceneLoader::BuildFile(*this, builds_.FileOf(name).string());
    if (!tree.Ok()) {
        Console::Error(tree.ErrorText());
        return base::Status::Fail(tree.ErrorText());
    }
    // Out with the old scene, hooks and all; kept objects live in their own scene.
    for (int pass = 0; pass < kTeardownPasses && !active_->roots_.empty(); ++pass) {
        std::vector<base::Ref<SceneObject>> roots;
        for (auto& root : active_->roots_) {
            roots.emplace_back(root.get());
        }
        for (auto& root : roots) {
            if (SceneObject* object = root.Get()) {
                DestroyObjectNow(*object);
            }
        }
    }
    // The old scene is freed by this assignment, along with anything its hooks still created in
    // the last pass.
    active_ = std::make_unique<Scene>(name, buildIndex);
    // Weak references are kept beside the owned roots, because hooks run further down may change
    // active_->roots_ while the activation loop is going.
    std::vector<base::Ref<SceneObject>> roots;
    for (auto& root : tree->roots) {
        roots.emplace_back(root.get());
        root->SetSceneRecursive(active_.get());
        active_->roots_.push_back(std::move(root));
    }
    // Done after the roots have joined the scene, because Keep ignores an object without one, and
    // before activation, so creation hooks already find these objects in the kept scene.
    for (SceneObject* kept : tree->kept) {
        Keep(*kept);
    }
    // Activation waits until each root is in place, so a creation hook can look up objects that
    // come later in the file. Inactive roots are skipped and get their hooks on first activation.
    for (auto& root : roots) {
        if (SceneObject* object = root.Get(); object != nullptr && object->ActiveInHierarchy()) {
            ActivateTree(*object, true);
        }
    }
    onSceneLoaded.Invoke(*active_);
    return {};
}

// --- objects

SceneObject& Engine::CreateObject(std::string name) {
    return Attach(std::make_unique<SceneObject>(*this, std::move(name)));
}

SceneObject& Engine::Attach(std::unique_ptr<SceneObject> object, SceneObject* parent) {
    // Taken before the pointer is moved into its new owner; the object itself stays at the same
    // address.
    SceneObject& ref = *object;
    Scene* scene = parent != nullptr ? parent->scene_ : active_.get();
    if (parent != nullptr) {
        object->parent_ = parent;
        parent->children_.push_back(std::move(object));
    } else {
        active_->roots_.push_back(std::move(object));
    }
    ref.SetSceneRecursive(scene);
    // Under a parent that is itself off-scene the scene is null. No hooks run then; they wait
    // until the tree above is attached.
    if (scene != nullptr && ref.ActiveInHierarchy()) {
        ActivateTree(ref, true);
    }
    return ref;
}

void Engine::Destroy(SceneObject& object, double delaySeconds) {
    if (object.destroying_) {
        return;
    }
    // At time 5.0 a delay of 2 gives a due time of 7.0, and a negative delay counts as 0. Asking
    // twice is harmless: the earlier due time wins, and the other entry finds its reference
    // expired.
    pendingDestroy_.push_back(PendingDestroy{
        base::Ref<SceneObject>(object), {}, time_.time + std::max(0.0, delaySeconds)});
}

void Engine::Destroy(Component& component) {
    if (component.destroying_) {
        return;
    }
    pendingDestroy_.push_back(PendingDestroy{{}, base::Ref<Component>(component), time_.time});
}

// Moves the whole tree, whichever of its objects is passed in. No hooks run, since activity does
// not change. An object already kept, or in no scene yet, is left where it is.
void Engine::Keep(SceneObject& object) {
    SceneObject& root = object.Root();
    if (root.scene_ == kept_.get() || root.scene_ == nullptr) {
        return;
    }
    std::unique_ptr<SceneObject> owned = root.DetachFromParent();
    kept_->roots_.push_back(std::move(owned));
    root.SetSceneRecursive(kept_.get());
}

bool Engine::IsKept(const SceneObject& object) const {
    return object.scene_ == kept_.get();
}

SceneObject* Engine::FindActive(std::string_view name) const {
    SceneObject* found = nullptr;
    ForEachObject([&](SceneObject& object) {
        // The walk cannot be stopped early, so the null check is what preserves the first match.
        // The active scene is visited first and wins over a kept object of the same name.
        if (found == nullptr && object.Name() == name && object.ActiveInHierarchy()) {
            found = &object;
        }
    });
    return found;
}

base::Result<SceneObject*> Engine::Instantiate(const std::string& templateName,
                                               SceneObject* parent) {
    base::Result<std::shared_ptr<JsonAsset>> asset = resources_.LoadJson(templateName);
    if (!asset.Ok()) {
        const std::string error = "template '" + templateName + "': " + asset.ErrorText();
        Console::Error(error);
        return base::Result<SceneObject*>::Fail(error);
    }
    return Instantiate(asset.Value()->json, "template '" + templateName + "'", parent);
}

base::Result<SceneObject*> Engine::Instantiate(const nlohmann::json& objectTree,
                                               const std::string& source, SceneObject* parent) {
    base::Result<SceneLoader::Tree> tree =
        SceneLoader::Build(*this, nlohmann::json::array({objectTree}), source);
    // The loader takes a list of trees, so the single tree is wrapped in one; that is why front()
    // is the object wanted below.
    if (!tree.Ok()) {
        Console::Error(tree.ErrorText());
        return base::Result<SceneObject*>::Fail(tree.ErrorText());
    }
    return &Attach(std::move(tree->roots.front()), parent);
}

// --- messages

void Engine::SendMessage(SceneObject& object, std::string_view name, std::any argument) {
    // Checked once, before the loop: a receiver that switches the object off does not stop the
    // remaining components from getting the message.
    if (object.destroying_ || !object.ActiveInHierarchy()) {
        return;
    }
    // Receivers may add components; the ones added now get this message too, by index.
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component* c = object.components_[i].get();
        if (c->destroying_) {
            continue;
        }
        // The enabled state is not consulted, so a disabled component gets messages too. The same
        // argument goes to each receiver in turn.
        if (const MethodInfo* method = c->Type().FindMethod(name)) {
            Guarded(*c, name, [&] { method->invoke(*c, argument); });
        }
    }
}

// --- hooks

// `object` changed its state in the hierarchy; descendants that are off by themselves did
// not, and are left alone.
void Engine::ActivateTree(SceneObject& object, bool active) {
    if (object.destroying_) {
        return;
    }
    // Walks by index because hooks may add components. With components A and B the order is A's
    // OnCreate and OnEnable, then B's, then the children. One added by a hook has usually been
    // handled by AfterComponentAdded, and its flags make this loop pass over it.
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (c.destroying_) {
            continue;
        }
        if (active) {
            if (!object.ActiveInHierarchy()) {
                return; // a hook turned it off again
            }
            // Creation happens once in a component's life; switching the object off and on again
            // repeats only the enable hooks.
            if (!c.created_) {
                c.created_ = true;
                Guarded(c, "OnCreate", [&c] { c.OnCreate(); });
            }
            // Looked at afresh because OnCreate may have disabled the component or switched the
            // object off.
            if (c.enabled_ && !c.enableNotified_ && !c.destroying_ && object.ActiveInHierarchy()) {
                EnableComponent(c);
            }
        } else {
            if (c.enableNotified_) {
                DisableComponent(c);
            }
            // Tasks are stopped even for a component that was not enabled.
            tasks_.StopAll(c);
        }
    }
    for (std::size_t i = 0; i < object.children_.size(); ++i) {
        if (object.children_[i]->activeSelf_) {
            ActivateTree(*object.children_[i], active);
        }
    }
}

void Engine::AfterComponentAdded(Component& c) {
    if (!c.object_->ActiveInHierarchy()) {
        return; // created on the object's first activation
    }
    // Set before the hook, so that an activation started from inside OnCreate does not call it
    // again.
    c.created_ = true;
    Guarded(c, "OnCreate", [&c] { c.OnCreate(); });
    if (c.enabled_ && !c.enableNotified_ && !c.destroying_ && c.object_->ActiveInHierarchy()) {
        EnableComponent(c);
    }
}

void Engine::EnableComponent(Component& c) {
    // The bookkeeping is complete before OnEnable runs, because that hook may disable the
    // component at once, and DisableComponent needs a valid liveIndex_.
    c.enableNotified_ = true;
    c.liveIndex_ = static_cast<int>(live_.size());
    live_.push_back(&c);
    if (!c.firstFrameDone_) {
        pendingFirstFrame_.emplace_back(&c);
    }
    Guarded(c, "OnEnable", [&c] { c.OnEnable(); });
}

void Engine::DisableComponent(Component& c) {
    c.enableNotified_ = false;
    if (c.liveIndex_ >= 0) {
        // The slot is emptied, not erased, since a frame step may be walking live_ by index and
        // erasing would make it skip a component.
        live_[static_cast<std::size_t>(c.liveIndex_)] = nullptr;
        c.liveIndex_ = -1;
        liveHasHoles_ = true;
    }
    Guarded(c, "OnDisable", [&c] { c.OnDisable(); });
}

void Engine::CompactLive() {
    if (!liveHasHoles_) {
        return;
    }
    liveHasHoles_ = false;
    // With slots A, null, C the list becomes A, C, and C's liveIndex_ goes from 2 to 1. Without
    // that update a later disable would empty the wrong slot.
    std::erase(live_, nullptr);
    for (std::size_t i = 0; i < live_.size(); ++i) {
        live_[i]->liveIndex_ = static_cast<int>(i);
    }
}

std::size_t Engine::LiveComponentCount() const {
    // Counts non-null slots, since live_ may hold holes between compactions.
    return static_cast<std::size_t>(
        std::count_if(live_.begin(), live_.end(), [](const Component* c) { return c != nullptr; }));
}

// Teardown runs in a fixed order: disable and destroy hooks, then tasks are stopped and
// references expire, then the object leaves its parent and is freed.
void Engine::DestroyObjectNow(SceneObject& object) {
    if (object.destroying_) {
        return;
    }
    RunDestroyHooks(object);
    StopAndExpire(object);
    // Takes ownership away from the parent or scene; the tree is freed when this goes out of
    // scope, so the reference passed in is dead after the call.
    std::unique_ptr<SceneObject> owned = object.DetachFromParent();
}

void Engine::RunDestroyHooks(SceneObject& object) {
    // Marked before any hook runs: from now on Destroy and SendMessage ignore the object, and
    // searches skip it with its children.
    object.destroying_ = true;
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (c.destroying_) {
            continue;
        }
        c.destroying_ = true;
        if (c.enableNotified_) {
            DisableComponent(c);
        }
        // A component whose object was never active had no OnCreate, and so gets no OnDestroy.
        if (c.created_) {
            Guarded(c, "OnDestroy", [&c] { c.OnDestroy(); });
        }
    }
    for (std::size_t i = 0; i < object.children_.size(); ++i) {
        RunDestroyHooks(*object.children_[i]);
    }
}

// Runs after the destroy hooks of the whole tree, so those hooks can still follow references to
// siblings and children.
void Engine::StopAndExpire(SceneObject& object) {
    for (auto& c : object.components_) {
        tasks_.StopAll(*c);
        c->Expire();
    }
    for (auto& child : object.children_) {
        StopAndExpire(*child);
    }
    object.Expire();
}

void Engine::DestroyComponentNow(Component& c) {
    if (c.destroying_) {
        return;
    }
    c.destroying_ = true;
    if (c.enableNotified_) {
        DisableComponent(c);
    }
    if (c.created_) {
        Guarded(c, "OnDestroy", [&c] { c.OnDestroy(); });
    }
    tasks_.StopAll(c);
    c.Expire();
    // The vector is reached through c before the erase, which frees c; nothing may use the
    // component afterwards.
    auto& components = c.object_->components_;
    std::erase_if(components, [&](const auto& owned) { return owned.get() == &c; });
}

} // namespace engine
