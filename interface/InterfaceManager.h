/*
 * Declares the screen list, the copies of the current and previous screen, and the history stack,
 * together with the lookups built on them. Finding a child or a component starts from
 * GetInterfaceGO or the current screen and passes null along when a step fails, so results need a
 * check before use. Init should run for a new scene before screens are switched, because it clears
 * the state tied to the old one.
 */
#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The registry of the current scene's screens ("interfaces") and the only way screens switch:
// one screen at a time (or one over others), each switch recorded in the navigation history,
// with the leaving screen told "_SendClosed" and the new one "_SendOpened". It also shows the
// loading overlay and walks the history back with the back key and back buttons.
class InterfaceManager : public engine::ComponentOf<InterfaceManager> {
public:
    static constexpr std::string_view kTypeName = "InterfaceManager";
    static void Describe(engine::TypeBuilder<InterfaceManager>& t);

    // One registered screen.
    struct InterfaceObject {
        // Looked up without regard to letter case by SetInterface and the getters; the loading
        // overlay is found by exact spelling.
        std::string name;
        base::Ref<engine::SceneObject> main;
        // Extra objects that are switched on and off together with main.
        std::vector<base::Ref<engine::SceneObject>> subInterface;
        // Init opens the entry when the scene starts; if several are flagged, the last one stays
        // open.
        bool initializeWithThis = false;

        static void DescribeStruct(engine::StructBuilder<InterfaceObject>& s) {
            s.Member("name", &InterfaceObject::name);
            s.Member("main", &InterfaceObject::main);
            s.Member("subInterface", &InterfaceObject::subInterface);
            s.Member("initializeWithThis", &InterfaceObject::initializeWithThis);
        }
    };

    // How back requests are treated.
    enum class InterfaceAction : std::int32_t { Free = 0, DontBack = 1, DontBackAndroidButton = 2 };

    // One entry of the navigation history.
    struct InterfaceHistoric {
        // Selects what the two-argument constructor marks: an entry with Scene is later loaded as
        // a scene, not shown as a screen.
        enum class HistoricType : std::int32_t { KeepOtherInterfaces = 0, Scene = 1 };

        explicit InterfaceHistoric(std::string screen) : name(std::move(screen)) {}
        InterfaceHistoric(std::string screen, HistoricType type)
            : name(std::move(screen)), scene(type == HistoricType::Scene),
              keepOtherInterfaces_(type == HistoricType::KeepOtherInterfaces) {}
        // The action runs after the named screen has been shown again, and the entry is used up by
        // it.
        InterfaceHistoric(std::string screen, std::function<void()> action)
            : name(std::move(screen)), onPrevious(std::move(action)) {}

        // The name of a screen, or of the scene to load when scene is true.
        std::string name;
        bool scene = false;
        std::function<void()> onPrevious;
        // Marks an entry that goes away when the sub-history ends.
        bool subHistoric = false;
        void keepOtherInterfaces(bool value) { keepOtherInterfaces_ = value; }

    private:
        bool keepOtherInterfaces_ = false; // recorded, never read
    };

    // --- public fields, prepared per scene
    engine::Event<std::string> onChangeInterface;
    // Used by a back request that finds the history empty, and cleared before it is invoked.
    engine::Event<> onPreviousClickInScene;
    // Invoked once before the next plain screen is shown again by a back request; Init clears it.
    engine::Event<> onPreviousCurrentInterface;
    std::vector<InterfaceObject> interfaceObjects;
    // While one of these is current and there is a history, back requests do nothing. They are not
    // remembered as the previous screen either.
    std::vector<std::string> interfacesDontBack;
    InterfaceAction interfaceAction = InterfaceAction::Free;

    // --- screens
    void Init(bool resetHistoric = true);
    // Called without arguments it hides every screen. keepOthersInterfaces leaves the others
    // visible under the new one; setOnHistoric false shows the screen without recording it.
    void SetInterface(const std::string& name = "DeactiveAll", bool keepOthersInterfaces = false,
                      bool setOnHistoric = true);
    // For bindings in scene data (a button opening a screen): SetInterface(name).
    void SetInterfaceByName(const std::string& name) { SetInterface(name); }
    void DeactivateInterface(const std::string& name, bool onHistoric = false);
    void ActiveAll();
    std::string GetActiveInterface() const;
    bool AnyThisInterfacesOn(const std::vector<std::string>& names) const;
    engine::SceneObject* GetInterfaceGO(const std::string& name) const;
    engine::SceneObject* GetInterface(const std::string& name) const {
        return GetInterfaceGO(name);
    }
    // Null can mean an unknown screen, which is also logged, or a screen without a T, which is
    // not.
    template <class T> T* GetInterface(const std::string& name) const {
        engine::SceneObject* object = GetInterfaceGO(name);
        return object != nullptr ? object->GetComponent<T>() : nullptr;
    }
    engine::SceneObject* FindChild(const std::string& name,
                                   const std::string& interfaceName = "") const;
    template <class T>
    T* FindChild(const std::string& name, const std::string& interfaceName = "") const {
        engine::SceneObject* object = FindChild(name, interfaceName);
        return object != nullptr ? object->GetComponent<T>() : nullptr;
    }
    ui::Button* FindButton(const std::string& name, const std::string& interfaceName = "") const;
    // Finds a child of the parent that is named after T's kTypeName and returns its T, so the
    // object's name in the scene must equal the type name.
    template <class T>
    T* FindForTypeChild(const std::string& parentName,
                        const std::string& interfaceName = "") const {
        engine::SceneObject* parent = FindChild(parentName, interfaceName);
        engine::SceneObject* child =
            parent != nullptr ? parent->FindChild(std::string(T::kTypeName)) : nullptr;
        return child != nullptr ? child->GetComponent<T>() : nullptr;
    }
    engine::SceneObject* GetSubInterface(const std::string& interfaceName,
                                         const std::string& subInterfaceName) const;
    bool ClickOnInterface() const;
    std::string GetCurrentSceneName() const;
    void SetLoading(bool active, const std::string& message = "");
    bool IsLoading() const;
    // Points into the manager's own copy, so its content changes with the next switch and the
    // pointer should not be kept.
    const InterfaceObject* CurrentInterface() const { return current_ ? &*current_ : nullptr; }
    void CurrentInterface(const InterfaceObject* screen);

    // --- history
    void SetPreviousInterface();
    void AddHistoric(InterfaceHistoric entry);
    void AddPreviousAction(std::function<void()> action);
    void AddPreviousAction(const std::string& interfaceName, std::function<void()> action);
    void ResetPreviousAction();
    void RemoveHistoricLastOne();
    // Leaves a running sub-history active, so entries added afterwards are still marked.
    void ResetHistoric() { historic_.clear(); }
    // Null until a screen that is not in interfacesDontBack has been left since the last Init.
    const InterfaceObject* GetPreviousInterface() const { return last_ ? &*last_ : nullptr; }
    // There is one slot: a new callback replaces the old one. It takes the place of reopening the
    // top screen when the sub-history ends.
    void AddSubHistoricCallback(std::function<void()> callback) {
        subHistoricCallback_ = std::move(callback);
    }
    void StartSubHistoric();
    bool ResetSubHistoric();
    void CancelSubHistoric();
    bool SubHistoricActive() const { return subHistoricActive_; }
    // The history, bottom first.
    const std::vector<InterfaceHistoric>& Historic() const { return historic_; }

protected:
    void OnFrame() override;

private:
    static std::string Lower(const std::string& text);
    // Folds both sides, so "Shop" and "SHOP" are the same screen.
    static bool Matches(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }
    static void SetEntryActive(const InterfaceObject& entry, bool active);
    bool InDontBack(const std::string& name) const;

    // While set, new history entries get the sub-history mark.
    bool subHistoricActive_ = false;
    std::function<void()> subHistoricCallback_;
    // A stack whose back is the top; going back works from there.
    std::vector<InterfaceHistoric> historic_;
    // Copies, not pointers into the list: a scene load replaces the list.
    std::optional<InterfaceObject> last_;
    // Set when a back step loads a scene and consumed by the next Init, so this object has to live
    // through the load for the history to resume.
    bool enterInSceneHistoric_ = false;
    base::Ref<ui::EventSystem> eventSystem_;
    // A copy of the entry taken at the switch; later edits to interfaceObjects do not reach it.
    std::optional<InterfaceObject> current_;
};
