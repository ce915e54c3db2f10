#pragma once

#include "platform/base/Ref.h"
#include "platform/engine/Component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class Scene;

// A named node of the scene tree. A parent owns its children and their components.
// Objects are created through the engine (Engine::CreateObject) or as children.
class SceneObject : public base::Trackable {
public:
    SceneObject(Engine& engine, std::string name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    Engine& GetEngine() const { return *engine_; }

    // The scene this object belongs to; null while it is being built, before it is attached.
    Scene* GetScene() const { return scene_; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    SceneObject* Parent() const { return parent_; }
    SceneObject& Root();
    const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children_; }
    SceneObject& AddChild(std::string name);
    // Moves this object under `parent` (null: to the top level of its scene).
    void SetParent(SceneObject* parent);
    // A direct child by name, or a descendant by "a/b/c" path.
    SceneObject* FindChild(std::string_view name) const;
    SceneObject* Find(std::string_view path) const;
    // "Root/child/grandchild", for logs and errors.
    std::string Path() const;

    Component& AddComponent(std::unique_ptr<Component> component);
    template <class T, class... Args> T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        AddComponent(std::move(component));
        return ref;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    Component* GetComponent(const TypeInfo& type) const;
    template <class T> T* GetComponent() const {
        for (const auto& c : components_) {
            if (auto* found = dynamic_cast<T*>(c.get()); found != nullptr && !c->destroying_) {
                return found;
            }
        }
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroying_) {
                found.push_back(t);
            }
        }
        return found;
    }
    // The first T on this object or its descendants, depth first.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) {
            return nullptr;
        }
        if (T* own = GetComponent<T>()) {
            return own;
        }
        for (const auto& child : children_) {
            if (T* found = child->GetComponentInChildren<T>(includeInactive)) {
                return found;
            }
        }
        return nullptr;
    }

    bool IsDestroying() const { return destroying_; }
    // A number that tells this object from every other made while the process runs.
    std::uint64_t InstanceId() const { return instanceId_; }

private:
    friend class Engine;
    friend class Scene;

    void SetSceneRecursive(Scene* scene);
    void OnHierarchyActivation(bool active);
    std::unique_ptr<SceneObject> DetachFromParent();

    Engine* engine_;
    std::uint64_t instanceId_;
    std::string name_;
    Scene* scene_ = nullptr;
    SceneObject* parent_ = nullptr;
    bool activeSelf_ = true;
    bool destroying_ = false;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

} // namespace engine
