#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/RectTransform.h"

// Spins a loading indicator about the axis out of the screen while its object is active, by
// rotateSpeed degrees a second whatever the frame rate (negative turns it clockwise).
class LoadingIcon : public engine::ComponentOf<LoadingIcon> {
public:
    static constexpr std::string_view kTypeName = "LoadingIcon";
    static void Describe(engine::TypeBuilder<LoadingIcon>& t) {
        t.Field("rotateSpeed", &LoadingIcon::rotateSpeed);
    }

    float rotateSpeed = -200.0f;

protected:
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    base::Ref<ui::RectTransform> rectComponent_;
};
