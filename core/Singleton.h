#pragma once

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TypeBuilder.h"

#include <mutex>
#include <string>

// A component that exists once: Instance finds it in the loaded scenes or makes it on an
// object of its own that survives scene loads. Once one is destroyed (the app shutting down),
// Instance answers none for that type.
template <class T> class Singleton : public engine::ComponentOf<Singleton<T>> {
public:
    static constexpr std::string_view kTypeName = "Singleton";

    static T* Instance() {
        const std::string typeName(T::kTypeName);
        if (applicationIsQuitting_) {
            engine::Console::Warning(
                "[Singleton] Instance '" + typeName +
                "' already destroyed on application quit. Won't create again - returning null.");
            return nullptr;
        }
        std::lock_guard lock(lock_);
        if (!instance_) {
            engine::Engine& engine = *engine::Engine::Current();
            const std::vector<T*> found = engine.FindAll<T>();
            instance_ = base::Ref<T>(found.empty() ? nullptr : found.front());
            if (found.size() > 1) {
                engine::Console::Error(
                    "[Singleton] Something went really wrong  - there should never be more "
                    "than 1 singleton! Reopening the scene might fix it.");
                return instance_.Get();
            }
            if (found.empty()) {
                engine::SceneObject& object = engine.CreateObject("(singleton) " + typeName);
                instance_ = base::Ref<T>(&object.template AddComponent<T>());
                engine.Keep(object);
                engine::Console::Log("[Singleton] An instance of " + typeName +
                                     " is needed in the scene, so '" + object.Name() +
                                     "' was created with DontDestroyOnLoad.");
            } else {
                engine::Console::Log("[Singleton] Using instance already created: " +
                                     instance_->Object().Name());
            }
        }
        return instance_.Get();
    }

    // A new run in the same process (tests) may make the type again.
    static void ResetProcessState() {
        applicationIsQuitting_ = false;
        instance_.Reset();
    }

protected:
    void OnDestroy() override { applicationIsQuitting_ = true; }

private:
    static inline base::Ref<T> instance_;
    static inline std::mutex lock_;
    static inline bool applicationIsQuitting_ = false;
};
