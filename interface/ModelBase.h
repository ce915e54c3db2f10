#pragma once

#include "platform/engine/Engine.h"
#include "platform/engine/TypeBuilder.h"

#include <string>

// The base of data components kept on one shared object, "MVC/Model".
class ModelBase : public engine::ComponentOf<ModelBase> {
public:
    static constexpr std::string_view kTypeName = "ModelBase";

    const std::string mvcModelName = "MVC/Model";

    // The cached model: on first use a new T on the shared object (made, named like this
    // model's own object, when it is missing).
    template <class T> T* GetInstance() {
        if (!instance_) {
            engine::Engine& engine = GetEngine();
            engine::SceneObject* holder = nullptr;
            for (const engine::Scene* scene :
                 {&std::as_const(engine).ActiveScene(), &std::as_const(engine).KeptScene()}) {
                if (holder == nullptr) {
                    holder = scene->Find(mvcModelName);
                }
            }
            if (holder == nullptr || !holder->ActiveInHierarchy()) {
                holder = &engine.CreateObject(Object().Name());
            }
            instance_ = base::Ref<ModelBase>(&holder->template AddComponent<T>());
        }
        return static_cast<T*>(instance_.Get());
    }

private:
    base::Ref<ModelBase> instance_;
};
