#pragma once

#include "platform/engine/Input.h"
#include "platform/engine/TypeBuilder.h"

#include <map>

// Zooms the AR camera with two fingers: spreading them zooms in, pinching zooms out.
class PinchZoom : public engine::ComponentOf<PinchZoom> {
public:
    static constexpr std::string_view kTypeName = "PinchZoom";
    static void Describe(engine::TypeBuilder<PinchZoom>& t) {
        t.Field("CameraZoomSpeed", &PinchZoom::CameraZoomSpeed);
    }

    float CameraZoomSpeed = 0.05f;
    float CurrentCameraZoom = 0.0f;
    engine::Touch touchZero;
    engine::Touch touchOne;
    float touchZeroPrevPosX = 0.0f, touchZeroPrevPosY = 0.0f;
    float touchOnePrevPosX = 0.0f, touchOnePrevPosY = 0.0f;
    float prevTouchDeltaMag = 0.0f;
    float touchDeltaMag = 0.0f;
    float deltaMagnitudediff = 0.0f;

protected:
    void OnFrame() override;

private:
    // Where each touch was in the previous frame, to know how far it moved since.
    std::map<int, std::pair<float, float>> lastPositions_;
};
