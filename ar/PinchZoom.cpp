/*
 * Turns the changing distance between exactly two touches into a zoom value. Each frame compares
 * the touches with the positions kept from the frame before, adds the scaled difference to a
 * running zoom and passes its whole part to the session.
 */
#include "ar/PinchZoom.h"

#include "platform/engine/Engine.h"
#include "platform/tracking/ArSceneBase.h"

#include <algorithm>
#include <cmath>

void PinchZoom::OnFrame() {
    const std::vector<engine::Touch>& touches = GetEngine().GetInput().Touches();
    std::map<int, std::pair<float, float>> seen;
    for (const engine::Touch& t : touches) {
        seen[t.id] = {t.x, t.y};
    }
    const auto previous = [this](const engine::Touch& t) {
        // A touch that began this frame has not moved yet.
        auto it = lastPositions_.find(t.id);
        return t.phase == engine::Touch::Phase::Began || it == lastPositions_.end()
                   ? std::pair{t.x, t.y}
                   : it->second;
    };
    if (touches.size() == 2) {
        touchZero = touches[0];
        touchOne = touches[1];
        std::tie(touchZeroPrevPosX, touchZeroPrevPosY) = previous(touchZero);
        std::tie(touchOnePrevPosX, touchOnePrevPosY) = previous(touchOne);
        prevTouchDeltaMag =
            std::hypot(touchZeroPrevPosX - touchOnePrevPosX, touchZeroPrevPosY - touchOnePrevPosY);
        touchDeltaMag = std::hypot(touchZero.x - touchOne.x, touchZero.y - touchOne.y);
        deltaMagnitudediff = touchDeltaMag - prevTouchDeltaMag;
        if (tracking::ArSession* session = tracking::ArSceneBase::FindSession(GetEngine())) {
            // With the default speed of 0.05, a distance growing from 200 to 240 adds 2. The
            // fraction stays in the float, so slow pinches still add up.
            CurrentCameraZoom = std::clamp(CurrentCameraZoom + deltaMagnitudediff * CameraZoomSpeed,
                                           0.0f, static_cast<float>(session->MaxZoomValue()));
            session->SetZoomValue(static_cast<int>(CurrentCameraZoom));
        }
    }
    // Replaced as a whole, so touches that have ended are forgotten.
    lastPositions_ = std::move(seen);
}
