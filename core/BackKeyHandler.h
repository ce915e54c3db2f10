#pragma once

#include "core/SceneStackManager.h"
#include "core/Singleton.h"

// Loads the previous scene of the scene stack when the back key goes down.
class BackKeyHandler : public engine::ComponentOf<BackKeyHandler, Singleton<BackKeyHandler>> {
public:
    static constexpr std::string_view kTypeName = "BackKeyHandler";

protected:
    void OnFrame() override {
        if (GetEngine().GetInput().BackKeyDown()) {
            SceneStackManager::Instance().LoadPrevious();
        }
    }
};
