#pragma once

#include "platform/engine/Engine.h"
#include "platform/engine/TypeBuilder.h"

#include <string>

// The base of the root manager: generic lookups of the one instance and of child managers.
// On creation it asks the platform to keep running in the background, then runs Init.
class BaseManager : public engine::ComponentOf<BaseManager> {
public:
    static constexpr std::string_view kTypeName = "BaseManager";

    virtual void Init() {}

    // The active object named after T, anywhere in the loaded scenes; when there is none, a new
    // top-level object of that name with a T (whose creation hook runs at once).
    template <class T> static T* GetInstance() {
        engine::Engine* engine = engine::Engine::Current();
        const std::string name(T::kTypeName);
        if (engine::SceneObject* found = engine->FindActive(name)) {
            return found->GetComponent<T>();
        }
        return &engine->CreateObject(name).template AddComponent<T>();
    }

    // The direct child named after T, made (with a T) and attached when missing.
    template <class T> T* GetManager() {
        const std::string name(T::kTypeName);
        if (engine::SceneObject* child = Object().FindChild(name)) {
            if (T* manager = child->GetComponent<T>()) {
                return manager;
            }
            return &child->AddComponent<T>();
        }
        engine::SceneObject& made = GetEngine().CreateObject(name);
        T& manager = made.AddComponent<T>();
        AppendManager(made);
        return &manager;
    }

    void AppendManager(engine::SceneObject& controller) { controller.SetParent(&Object()); }

    // A live instance means this root is a duplicate: it goes one second from now (true).
    // Otherwise this root survives scene loads (false).
    template <class T> bool CheckExistManager(const base::Ref<T>& instance) {
        if (instance) {
            GetEngine().Destroy(Object(), 1.0);
            return true;
        }
        GetEngine().Keep(Object());
        return false;
    }

protected:
    void OnCreate() override {
        GetEngine().GetDevice().SetRunInBackground(true);
        Init();
    }
};
