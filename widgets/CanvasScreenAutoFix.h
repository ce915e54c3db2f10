#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/RectTransform.h"

// Remembers a screen container's margins when it is created, shifts them on request and puts
// them back (the navigation history does so when it leaves a sub-history).
class CanvasScreenAutoFix : public engine::ComponentOf<CanvasScreenAutoFix> {
public:
    static constexpr std::string_view kTypeName = "CanvasScreenAutoFix";
    static void Describe(engine::TypeBuilder<CanvasScreenAutoFix>& t) {
        t.Method("SetCanvas", &CanvasScreenAutoFix::SetCanvas);
        t.Method("SetStandardCanvas", &CanvasScreenAutoFix::SetStandardCanvas);
    }

    void SetCanvas();
    void SetStandardCanvas();
    void SetSize(ui::Vec2 offsetMax, ui::Vec2 offsetMin);

protected:
    void OnCreate() override;

private:
    base::Ref<ui::RectTransform> canvasRect_;
    ui::Vec2 offsetMax_{};
    ui::Vec2 offsetMin_{};
};
