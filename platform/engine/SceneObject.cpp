/*
 * Keeps the object tree consistent while objects are added, moved and switched on or off.
 * Ownership runs downward through children_ or the scene's roots_, while parent_ and scene_ are
 * plain back pointers that must change together with it. SetActive and SetParent compare the
 * effective activity before and after a change and call the engine only when it differs. Lookups
 * of children and components pass over those being destroyed.
 */
#include "platform/engine/SceneObject.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace engine {
namespace {

// Atomic, so objects made on different threads still get different numbers. Counting starts at 1.
std::uint64_t NextInstanceId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

} // namespace

SceneObject::SceneObject(Engine& engine, std::string name)
    : engine_(&engine), instanceId_(NextInstanceId()), name_(std::move(name)) {}

// Without the explicit clears, members would die in reverse order of declaration, which takes
// components_ before children_.
SceneObject::~SceneObject() {
    // Children go first, then this object's components: the written teardown order.
    children_.clear();
    components_.clear();
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
        if (!o->activeSelf_) {
            return false;
        }
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    // The object's own flag may change without any effect: under an inactive parent both readings
    // are false and the engine is not called.
    const bool before = ActiveInHierarchy();
    activeSelf_ = active;
    const bool after = ActiveInHierarchy();
    if (before != after && scene_ != nullptr && !destroying_) {
        engine_->ActivateTree(*this, after);
    }
}

SceneObject& SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent_ != nullptr) {
        o = o->parent_;
    }
    return *o;
}

SceneObject& SceneObject::AddChild(std::string name) {
    auto child = std::make_unique<SceneObject>(*engine_, std::move(name));
    child->parent_ = this;
    child->scene_ = scene_;
    children_.push_back(std::move(child));
    return *children_.back();
}

// Hands ownership to the caller, or null for an object with neither parent nor scene. It leaves
// scene_ as it was, so the caller must set it if the object moves to another scene.
std::unique_ptr<SceneObject> SceneObject::DetachFromParent() {
    std::vector<std::unique_ptr<SceneObject>>* siblings = nullptr;
    if (parent_ != nullptr) {
        siblings = &parent_->children_;
    } else if (scene_ != nullptr) {
        siblings = &scene_->roots_;
    }
    if (siblings == nullptr) {
        return nullptr;
    }
    auto it = std::find_if(siblings->begin(), siblings->end(),
                           [this](const auto& o) { return o.get() == this; });
    assert(it != siblings->end());
    // Ownership is taken out before the slot is erased; otherwise the erase would destroy this
    // very object.
    std::unique_ptr<SceneObject> self = std::move(*it);
    siblings->erase(it);
    parent_ = nullptr;
    return self;
}

void SceneObject::SetParent(SceneObject* parent) {
    if (parent == parent_ || parent == this) {
        return;
    }
    // Walks up from the new parent. Meeting this object there would mean a cycle, in which the
    // subtree owns itself.
    for (SceneObject* p = parent; p != nullptr; p = p->parent_) {
        assert(p != this && "an object cannot become its own descendant");
        if (p == this) {
            return;
        }
    }
    if (scene_ == nullptr && parent_ == nullptr) {
        // Not in a scene yet: only the engine's Attach can take ownership of it.
        return;
    }
    // Must be read before detaching, which clears parent_ and so cuts off the ancestors' flags.
    const bool before = ActiveInHierarchy();
    std::unique_ptr<SceneObject> self = DetachFromParent();
    Scene* scene = parent != nullptr ? parent->scene_ : scene_;
    if (parent != nullptr) {
        parent_ = parent;
        parent->children_.push_back(std::move(self));
    } else {
        scene->roots_.push_back(std::move(self));
    }
    // Each object stores its own scene pointer, so the whole subtree has to be updated.
    SetSceneRecursive(scene);
    const bool after = ActiveInHierarchy();
    if (before != after && scene_ != nullptr) {
        engine_->ActivateTree(*this, after);
    }
}

void SceneObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& child : children_) {
        child->SetSceneRecursive(scene);
    }
}

SceneObject* SceneObject::FindChild(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->name_ == name && !child->destroying_) {
            return child.get();
        }
    }
    return nullptr;
}

// An empty path gives this object. For "a/b" the loop finds "a", then looks for "b" among its
// children; a trailing slash, as in "a/", still gives "a".
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* current = this;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        current = current->FindChild(part);
        if (current == nullptr) {
            return nullptr;
        }
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(current);
}

std::string SceneObject::Path() const {
    std::string path = name_;
    for (const SceneObject* p = parent_; p != nullptr; p = p->parent_) {
        path = p->name_ + "/" + path;
    }
    return path;
}

// The component must not belong to an object yet. In a live scene the engine is told at once,
// after the component is stored and its back pointer set.
Component& SceneObject::AddComponent(std::unique_ptr<Component> component) {
    assert(component && component->object_ == nullptr);
    component->object_ = this;
    components_.push_back(std::move(component));
    Component& added = *components_.back();
    if (scene_ != nullptr && !destroying_) {
        engine_->AfterComponentAdded(added);
    }
    return added;
}

// IsA lets a base type match a derived component; with several matches the one added first wins.
Component* SceneObject::GetComponent(const TypeInfo& type) const {
    for (const auto& c : components_) {
        if (!c->destroying_ && c->Type().IsA(type)) {
            return c.get();
        }
    }
    return nullptr;
}

} // namespace engine
