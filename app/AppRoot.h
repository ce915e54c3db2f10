#pragma once

#include "core/AppManager.h"
#include "core/Collaborator.h"

#include <functional>
#include <string_view>

namespace app {

// The composition root: the one place that knows every manager. Scene data and
// AppManager::GetInstance() make the root by its type name, which names this type in the app,
// so every root of a run is one: it says how each manager is made and what it is given, and
// starts them in their order.
class AppRoot : public engine::ComponentOf<AppRoot, AppManager> {
public:
    static constexpr std::string_view kTypeName = AppManager::kTypeName;

    AppRoot();

    void CheckCurrentVersion() override;

protected:
    void StartManagers() override;
    void HandOverTo(AppManager& first) override;

private:
    // Role T is the manager of that type on the root's child of its name, given what it uses
    // by `connect` when it is made.
    template <class T> void ProvideChild(std::function<void(T&)> connect = nullptr);
    // The collaborator that this root's accessor answers, for as long as the root lives.
    template <class T> Collaborator<T> Link(T* (AppManager::*accessor)());
};

} // namespace app
