#include "widgets/LoadingIcon.h"

#include "platform/engine/Engine.h"

#include <cmath>

void LoadingIcon::OnFirstFrame() {
    rectComponent_ = base::Ref<ui::RectTransform>(Object().GetComponent<ui::RectTransform>());
}

void LoadingIcon::OnFrame() {
    if (ui::RectTransform* rect = rectComponent_.Get()) {
        const double turned = static_cast<double>(rect->rotation) +
                              static_cast<double>(rotateSpeed) * GetEngine().Time().deltaTime;
        // Whole turns are dropped so that the angle keeps its precision over a long wait.
        rect->rotation = static_cast<float>(std::fmod(turned, 360.0));
    }
}
