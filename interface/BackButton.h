#pragma once

#include "platform/engine/TypeBuilder.h"

// Goes back one step in the navigation history; bound to a button's click in scene data.
class BackButton : public engine::ComponentOf<BackButton> {
public:
    static constexpr std::string_view kTypeName = "BackButton";
    static void Describe(engine::TypeBuilder<BackButton>& t) {
        t.Method("Click", &BackButton::Click);
    }

    void Click();
};
