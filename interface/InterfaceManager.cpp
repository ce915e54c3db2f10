/*
 * Shows and hides a scene's screens by switching their scene objects on and off, and keeps a stack
 * of visited names that back requests walk down. Init prepares the state for a scene, then either
 * opens the entries flagged to start or resumes the history. SetInterface does the switching, and
 * SetPreviousInterface goes through it with recording off. They share current_, last_ and
 * historic_. Sub-history entries live on the same stack with a mark, so ResetSubHistoric and
 * CancelSubHistoric can strip the marked run from its top.
 */
#include "interface/InterfaceManager.h"

#include "core/AndroidUtils.h"
#include "core/AppManager.h"
#include "core/ContentManager.h"
#include "core/DebugManager.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Text.h"
#include "widgets/CanvasScreenAutoFix.h"

#include <algorithm>
#include <cctype>

void InterfaceManager::Describe(engine::TypeBuilder<InterfaceManager>& t) {
    t.Field("onChangeInterface", &InterfaceManager::onChangeInterface);
    t.Field("onPreviousClickInScene", &InterfaceManager::onPreviousClickInScene);
    t.Field("onPreviousCurrentInterface", &InterfaceManager::onPreviousCurrentInterface);
    t.Field("interfaceObjects", &InterfaceManager::interfaceObjects);
    t.Field("interfacesDontBack", &InterfaceManager::interfacesDontBack);
    t.Field("interfaceAction", &InterfaceManager::interfaceAction);
    // A member pointer carries no default arguments, so the one-string wrapper is bound under the
    // plain name.
    t.Method("SetInterface", &InterfaceManager::SetInterfaceByName);
    t.Method("SetPreviousInterface", &InterfaceManager::SetPreviousInterface);
}

std::string InterfaceManager::Lower(const std::string& text) {
    std::string lower = text;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Compares the exact spelling, unlike Matches, so names in interfacesDontBack must have the same
// letter case as the registered entry.
bool InterfaceManager::InDontBack(const std::string& name) const {
    return std::find(interfacesDontBack.begin(), interfacesDontBack.end(), name) !=
           interfacesDontBack.end();
}

// Switches the main object and its sub-objects together. References that yield null are skipped,
// so an entry may be partly empty.
void InterfaceManager::SetEntryActive(const InterfaceObject& entry, bool active) {
    if (engine::SceneObject* main = entry.main.Get()) {
        main->SetActive(active);
    }
    for (const auto& sub : entry.subInterface) {
        if (engine::SceneObject* object = sub.Get()) {
            object->SetActive(active);
        }
    }
}

// Drops what belonged to the previous scene before any screen opens. The history outlives the call
// only when resetHistoric is false.
void InterfaceManager::Init(bool resetHistoric) {
    eventSystem_.Reset();
    if (engine::SceneObject* events = GetEngine().FindActive("EventSystem")) {
        eventSystem_ = base::Ref<ui::EventSystem>(events->GetComponent<ui::EventSystem>());
    }
    // Must be empty before the opening below: SetInterface returns at once when the current name
    // equals the requested one, even if that name came from the previous scene.
    current_.reset();
    onPreviousClickInScene.Clear();
    onPreviousCurrentInterface.Clear();
    if (resetHistoric) {
        historic_.clear();
    }
    last_.reset();
    // A back step that loaded a scene continues here. Its scene entry is already popped, so
    // SetPreviousInterface shows the entry beneath it, provided the history was kept. The flag is
    // cleared first because that call sets it again when the next entry is a scene too.
    if (enterInSceneHistoric_) {
        enterInSceneHistoric_ = false;
        SetPreviousInterface();
        return;
    }
    // In the scene with build index 0 the start screens leave no history entry.
    const bool record = GetEngine().ActiveScene().BuildIndex() != 0;
    // Opening a screen may change the list (a view's set-up); walk a copy of the names.
    std::vector<std::string> starts;
    for (const InterfaceObject& entry : interfaceObjects) {
        if (entry.initializeWithThis) {
            starts.push_back(entry.name);
        }
    }
    // Each opening hides the entries before it, so the last flagged one stays visible. With A and
    // B flagged in a recording scene, A opens, then B replaces it, and the history reads A, B.
    for (const std::string& name : starts) {
        SetInterface(name, false, record);
    }
}

void InterfaceManager::SetInterface(const std::string& name, bool keepOthersInterfaces,
                                    bool setOnHistoric) {
    if (current_ && current_->name == name) {
        return;
    }
    if (current_) {
        // The leaving screen is told while it is still active, before the loop below hides it, and
        // receives the name of the incoming one. A screen that stays underneath gets no message.
        if (!keepOthersInterfaces) {
            if (engine::SceneObject* main = current_->main.Get()) {
                GetEngine().SendMessage(*main, "_SendClosed", name);
            }
        }
        // Names in interfacesDontBack are never remembered as the previous screen. Going from Home
        // to a listed Popup and then to Shop leaves last_ at Home.
        if (!InDontBack(current_->name)) {
            last_ = current_;
        }
    }
    bool matched = false;
    // Iterates over a copy, as Init does, so a change to interfaceObjects during the loop cannot
    // invalidate it.
    const std::vector<InterfaceObject> entries = interfaceObjects;
    for (const InterfaceObject& entry : entries) {
        if (Matches(entry.name, name)) {
            SetEntryActive(entry, true);
            current_ = entry;
            matched = true;
        } else if (!keepOthersInterfaces) {
            SetEntryActive(entry, false);
        }
    }
    // This name, in any letter case, is a command and needs no registered entry: with
    // keepOthersInterfaces false, the loop has already hidden every entry that did not match.
    const bool deactivateAll = Lower(name) == "deactiveall";
    if (!matched && !deactivateAll) {
        DebugManager::LogError("Don't exist the Interface called \"" + name +
                               "\". Please verify the list of parameters.");
        return;
    }
    if (current_) {
        if (setOnHistoric) {
            DebugManager::Log("SET ON HISTORIC: " + current_->name);
            // The same name is not stacked twice in a row. If Shop was closed by
            // DeactivateInterface without touching the history, opening it again finds Shop on top
            // and adds nothing.
            if (historic_.empty() || historic_.back().name != current_->name) {
                InterfaceHistoric entry =
                    keepOthersInterfaces
                        ? InterfaceHistoric(current_->name,
                                            InterfaceHistoric::HistoricType::KeepOtherInterfaces)
                        : InterfaceHistoric(current_->name);
                // Carries the sub-history mark, so a screen opened during a sub-history is removed
                // with it.
                entry.subHistoric = subHistoricActive_;
                historic_.push_back(std::move(entry));
            }
        }
        onChangeInterface.Invoke(current_->name);
    }
    if (deactivateAll) {
        current_.reset();
    } else if (current_) {
        // Comes after the history and the change event, so a view's opening code runs when the
        // switch is already recorded.
        if (engine::SceneObject* main = current_->main.Get()) {
            GetEngine().SendMessage(*main, "_SendOpened");
        }
    }
    ContentManager::CleanMemory();
}

// Hides the matching entries without sending "_SendClosed", then makes last_ current without
// activating it. That fits a screen laid over another, where the one beneath is still showing.
// With onHistoric the top history entry goes as well.
void InterfaceManager::DeactivateInterface(const std::string& name, bool onHistoric) {
    bool matched = false;
    for (const InterfaceObject& entry : interfaceObjects) {
        if (Matches(entry.name, name)) {
            SetEntryActive(entry, false);
            matched = true;
        }
    }
    if (onHistoric && !historic_.empty()) {
        historic_.pop_back();
    }
    current_ = last_;
    if (!matched) {
        DebugManager::LogError("The Interface called \"" + name +
                               "\" doesn't exist. Please verify the list of parameters.");
    }
}

// Only changes visibility: current_, the history and the views' open and close hooks are not
// involved.
void InterfaceManager::ActiveAll() {
    for (const InterfaceObject& entry : interfaceObjects) {
        SetEntryActive(entry, true);
    }
}

// An empty string means that no screen is current.
std::string InterfaceManager::GetActiveInterface() const {
    return current_ ? current_->name : std::string();
}

// Compares exact spelling, so the letter case of the names matters here. False when no screen is
// current.
bool InterfaceManager::AnyThisInterfacesOn(const std::vector<std::string>& names) const {
    return current_ && std::find(names.begin(), names.end(), current_->name) != names.end();
}

// The first entry with a matching name decides. If its main object is gone, the search ends with
// the logged error and null, and later duplicates are not tried. The object found may well be
// inactive.
engine::SceneObject* InterfaceManager::GetInterfaceGO(const std::string& name) const {
    for (const InterfaceObject& entry : interfaceObjects) {
        if (Matches(entry.name, name)) {
            if (engine::SceneObject* main = entry.main.Get()) {
                return main;
            }
            break;
        }
    }
    engine::Console::Error("Don't exist the Interface called \"" + name +
                           "\". Please verify the list of parameters.");
    return nullptr;
}

// An empty interfaceName means the current screen. Null comes back when there is no such screen or
// no such child; only an unknown interface name logs an error.
engine::SceneObject* InterfaceManager::FindChild(const std::string& name,
                                                 const std::string& interfaceName) const {
    engine::SceneObject* root = nullptr;
    if (interfaceName.empty()) {
        root = current_ ? current_->main.Get() : nullptr;
    } else {
        root = GetInterface(interfaceName);
    }
    return root != nullptr ? root->Find(name) : nullptr;
}

ui::Button* InterfaceManager::FindButton(const std::string& name,
                                         const std::string& interfaceName) const {
    return FindChild<ui::Button>(name, interfaceName);
}

engine::SceneObject* InterfaceManager::GetSubInterface(const std::string& interfaceName,
                                                       const std::string& subInterfaceName) const {
    for (const InterfaceObject& entry : interfaceObjects) {
        if (!Matches(entry.name, interfaceName)) {
            continue;
        }
        engine::SceneObject* found = nullptr;
        // Runs through the whole list, so among sub-objects with the same name the last one is
        // returned.
        for (const auto& sub : entry.subInterface) {
            if (engine::SceneObject* object = sub.Get();
                object != nullptr && Matches(object->Name(), subInterfaceName)) {
                found = object;
            }
        }
        if (found != nullptr) {
            return found;
        }
        break;
    }
    engine::Console::Error("Don't exist the Interface called \"" + interfaceName +
                           "\" or SubInterface Name called \"" + subInterfaceName +
                           "\". Please verify the list of parameters.");
    return nullptr;
}

// Tests the first touch only, and reports false without a current screen, an event system or a
// touch.
bool InterfaceManager::ClickOnInterface() const {
    if (!current_ || !eventSystem_) {
        return false;
    }
    const ui::GraphicRaycaster* raycaster = nullptr;
    // The raycaster may sit on the screen itself or on a parent canvas; the nearest one going
    // upwards is used.
    for (engine::SceneObject* o = current_->main.Get(); o != nullptr && raycaster == nullptr;
         o = o->Parent()) {
        raycaster = o->GetComponent<ui::GraphicRaycaster>();
    }
    const auto& touches = GetEngine().GetInput().Touches();
    if (raycaster == nullptr || touches.empty()) {
        return false;
    }
    std::vector<ui::RaycastResult> hits;
    raycaster->Raycast({touches.front().x, touches.front().y}, hits);
    return !hits.empty();
}

std::string InterfaceManager::GetCurrentSceneName() const {
    return GetEngine().ActiveScene().Name();
}

// Shows or hides the overlay outside the normal switching, so the current screen and the history
// stay as they are. Back requests are blocked while it is on; turning it off sets interfaceAction
// to Free whatever it held before.
void InterfaceManager::SetLoading(bool active, const std::string& message) {
    interfaceAction = active ? InterfaceAction::DontBack : InterfaceAction::Free;
    for (const InterfaceObject& entry : interfaceObjects) {
        // Compared exactly, so an entry spelled "loading" is not treated as the overlay.
        if (entry.name != "Loading") {
            continue;
        }
        engine::SceneObject* main = entry.main.Get();
        if (main == nullptr) {
            continue;
        }
        main->SetActive(active);
        if (!active) {
            continue;
        }
        if (engine::SceneObject* label = main->Find("Container/Message")) {
            // Without a message the label is hidden, which keeps a text from an earlier load from
            // showing again.
            if (message.empty()) {
                label->SetActive(false);
            } else {
                label->SetActive(true);
                if (auto* text = label->GetComponent<ui::Text>()) {
                    text->SetText(message);
                }
            }
        }
    }
}

bool InterfaceManager::IsLoading() const {
    for (const InterfaceObject& entry : interfaceObjects) {
        if (entry.name == "Loading") {
            const engine::SceneObject* main = entry.main.Get();
            return main != nullptr && main->ActiveSelf();
        }
    }
    return false;
}

// Replaces only the stored copy: nothing is activated, announced or recorded. Null means no
// current screen.
void InterfaceManager::CurrentInterface(const InterfaceObject* screen) {
    if (screen == nullptr) {
        current_.reset();
    } else {
        current_ = *screen;
    }
}

// --- history

void InterfaceManager::OnFrame() {
    // Only the manager of the root that lives on handles the key: a later scene's duplicate
    // root (and its manager) stays for one second and must not go back a second time.
    AppManager* root = AppManager::GetInstance();
    if (root == nullptr || root->GetInterfaceManager() != this) {
        return;
    }
    // DontBackAndroidButton stops the key alone, and other callers can still go back. DontBack is
    // checked inside SetPreviousInterface and stops both.
    if (interfaceAction != InterfaceAction::DontBackAndroidButton &&
        GetEngine().GetInput().BackKeyDown()) {
        SetPreviousInterface();
    }
}

// Goes one step back. The top of the history decides whether that means showing a screen, loading
// a scene or running a stored action.
void InterfaceManager::SetPreviousInterface() {
    if (interfaceAction == InterfaceAction::DontBack) {
        return;
    }
    if (historic_.empty()) {
        if (onPreviousClickInScene.Count() > 0) {
            // The handlers are copied and cleared before they run, so each serves one back request
            // and may register a successor that is not wiped afterwards.
            engine::Event<> action = onPreviousClickInScene;
            onPreviousClickInScene.Clear();
            action.Invoke();
        } else if (GetEngine().ActiveScene().BuildIndex() == 0) {
            AndroidUtils::MoveTaskBack();
        }
        return;
    }
    bool popped = false;
    if (current_) {
        // With a history present, a current screen listed in interfacesDontBack swallows the back
        // request.
        if (InDontBack(current_->name)) {
            return;
        }
        const InterfaceHistoric& top = historic_.back();
        // A plain top entry that names the current screen is the screen being left, so it is
        // popped. With Home, Shop stacked and Shop showing, Shop goes and Home is opened below.
        // Scene and action entries are kept here because they are consumed further down. If the
        // current screen was never recorded, the top is already the target.
        if (current_->name == top.name && !top.scene && !top.onPrevious) {
            // The last entry stays on the stack while the app is sent to the back; the later
            // SetInterface then finds this screen current and returns at once.
            if (historic_.size() == 1) {
                AndroidUtils::MoveTaskBack();
            } else {
                historic_.pop_back();
                popped = true;
            }
        }
    }
    // Taken as a copy because the pops and calls below can change the vector.
    InterfaceHistoric entry = historic_.back();
    DebugManager::Log("currentInterfaceHistoric.name: " + entry.name + " - " +
                      (popped ? "True" : "False"));
    if (entry.scene) {
        // Tells the next Init to resume the history. The scene entry is popped before loading, so
        // that Init finds the entry beneath it.
        enterInSceneHistoric_ = true;
        historic_.pop_back();
        // The engine reports a scene it cannot load on the console.
        static_cast<void>(GetEngine().LoadScene(entry.name));
        return;
    }
    // One-time handlers for the next back step; they are kept for later when the entry brings its
    // own action.
    if (onPreviousCurrentInterface.Count() > 0 && !entry.onPrevious) {
        engine::Event<> action = onPreviousCurrentInterface;
        onPreviousCurrentInterface.Clear();
        action.Invoke();
    }
    // Recording is off because the entry being shown is already on the stack.
    SetInterface(entry.name, false, false);
    if (entry.onPrevious) {
        // The entry leaves before its action runs, so one that the action adds is not popped in
        // its place. With Home and Home plus an action stacked while Home shows, the screen stays,
        // the action runs once and plain Home remains.
        historic_.pop_back();
        entry.onPrevious();
    }
}

// Only ever adds the sub-history mark; an entry that arrives marked keeps it.
void InterfaceManager::AddHistoric(InterfaceHistoric entry) {
    if (subHistoricActive_) {
        entry.subHistoric = true;
    }
    historic_.push_back(std::move(entry));
}

// Ties the action to the screen that is current now, so going back shows that screen first and
// then runs the action.
void InterfaceManager::AddPreviousAction(std::function<void()> action) {
    AddPreviousAction(GetActiveInterface(), std::move(action));
}

void InterfaceManager::AddPreviousAction(const std::string& interfaceName,
                                         std::function<void()> action) {
    AddHistoric(InterfaceHistoric(interfaceName, std::move(action)));
}

// Turns the top entry into a plain one and leaves it on the stack, so the next back request treats
// it as an ordinary screen.
void InterfaceManager::ResetPreviousAction() {
    if (!historic_.empty() && historic_.back().onPrevious) {
        historic_.back().onPrevious = nullptr;
    }
}

void InterfaceManager::RemoveHistoricLastOne() {
    if (!historic_.empty()) {
        historic_.pop_back();
    }
}

// Marks the current top as well, so the screen the sub-history started from is dropped with it.
// From Home, Shop, starting and then opening Cart marks Shop and Cart, and ending leaves Home. A
// second start changes nothing.
void InterfaceManager::StartSubHistoric() {
    if (subHistoricActive_) {
        return;
    }
    subHistoricActive_ = true;
    if (!historic_.empty()) {
        historic_.back().subHistoric = true;
    }
}

// Ends the sub-history and returns true only when older entries remain. False means that none was
// running or that the stack ran empty; in the latter case the callback still runs.
bool InterfaceManager::ResetSubHistoric() {
    engine::Console::Log(std::string("_subHistoricActive: ") +
                         (subHistoricActive_ ? "True" : "False"));
    if (!subHistoricActive_) {
        return false;
    }
    while (!historic_.empty() && historic_.back().subHistoric) {
        historic_.pop_back();
    }
    // Cleared before the callback or the switch below, so that entries they add are not marked.
    subHistoricActive_ = false;
    if (historic_.empty()) {
        if (subHistoricCallback_) {
            // Moved out and cleared before the call, so it runs once and can register a new
            // callback itself.
            auto callback = std::move(subHistoricCallback_);
            subHistoricCallback_ = nullptr;
            callback();
        }
        return false;
    }
    if (current_) {
        // Done while current_ is still the screen being left, using the nearest fitting component
        // at or above it.
        for (engine::SceneObject* o = current_->main.Get(); o != nullptr; o = o->Parent()) {
            if (auto* fit = o->GetComponent<CanvasScreenAutoFix>()) {
                fit->SetStandardCanvas();
                break;
            }
        }
    }
    engine::Console::Log("SUBHISTORIC");
    if (subHistoricCallback_) {
        engine::Console::Log("SUBHISTORIC CALLBACK");
        auto callback = std::move(subHistoricCallback_);
        subHistoricCallback_ = nullptr;
        callback();
    } else {
        // Without a callback, the entry now on top is shown; it is already recorded.
        SetInterface(historic_.back().name, false, false);
    }
    return true;
}

// Drops the marked entries and the callback without showing a screen or running anything, for a
// caller that decides itself what comes next.
void InterfaceManager::CancelSubHistoric() {
    while (!historic_.empty() && historic_.back().subHistoric) {
        historic_.pop_back();
    }
    subHistoricCallback_ = nullptr;
    subHistoricActive_ = false;
}
