/*
 * Keeps the camera permission and at most one waiting callback: a decided permission answers a
 * request at once, an undecided one holds it until AnswerCameraPermission.
 */
#include "platform/device/Device.h"

#include <utility>

namespace device {

// Leaves a waiting request waiting; AnswerCameraPermission is what calls it.
void Device::SetCameraPermission(CameraPermission permission) {
    cameraPermission_ = permission;
}

void Device::RequestCameraPermission(std::function<void(bool)> answered) {
    switch (cameraPermission_) {
    case CameraPermission::Granted:
        answered(true);
        return;
    case CameraPermission::Denied:
        answered(false);
        return;
    case CameraPermission::Ask:
        permissionAnswer_ = std::move(answered);
        return;
    }
}

void Device::AnswerCameraPermission(bool grant) {
    cameraPermission_ = grant ? CameraPermission::Granted : CameraPermission::Denied;
    if (permissionAnswer_) {
        // Moved out first: the answer may ask again.
        auto answer = std::move(permissionAnswer_);
        // A moved-from std::function is unspecified, so it is emptied explicitly.
        permissionAnswer_ = nullptr;
        answer(grant);
    }
}

} // namespace device
