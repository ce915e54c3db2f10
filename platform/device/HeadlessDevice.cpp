/*
 * Plays a device from the caller's side: input methods push events onto a queue, and PollEvents
 * drains it in order. InBackground changes at once, while the matching Pause or Resume waits for
 * the next poll.
 */
#include "platform/device/HeadlessDevice.h"

#include <cstdio>

namespace device {
namespace {

// The defaults serve events without a pointer; text is left empty for Type to fill in.
DeviceEvent Make(DeviceEvent::Kind kind, int id = 0, float x = 0.0f, float y = 0.0f,
                 PointerButton button = PointerButton::Primary) {
    DeviceEvent event;
    event.kind = kind;
    event.pointerId = id;
    event.x = x;
    event.y = y;
    event.button = button;
    return event;
}

} // namespace

HeadlessDevice::HeadlessDevice() = default;

void HeadlessDevice::PollEvents(std::vector<DeviceEvent>& out) {
    // Appends to `out` without clearing it, and leaves the queue empty.
    while (!pending_.empty()) {
        out.push_back(std::move(pending_.front()));
        pending_.pop_front();
    }
}

bool HeadlessDevice::OpenUrl(const std::string& address) {
    // A refused address is not recorded in OpenedUrls.
    if (!browser_) {
        return false;
    }
    opened_.push_back(address);
    std::printf("headless device: open in the browser: %s\n", address.c_str());
    std::fflush(stdout);
    return true;
}

bool HeadlessDevice::OpenAppSettings() {
    ++settingsOpened_;
    std::printf("headless device: the app's settings page is open (camera permission)\n");
    std::fflush(stdout);
    return true;
}

void HeadlessDevice::MoveToBackground() {
    // A repeated call queues no second Pause.
    if (background_) {
        return;
    }
    background_ = true;
    Push(Make(DeviceEvent::Kind::Pause));
}

void HeadlessDevice::Resume() {
    // A new device starts in the foreground, so Resume before any MoveToBackground queues nothing.
    if (!background_) {
        return;
    }
    background_ = false;
    Push(Make(DeviceEvent::Kind::Resume));
}

void HeadlessDevice::PressBack() {
    Push(Make(DeviceEvent::Kind::BackKey));
}

void HeadlessDevice::LowMemory() {
    Push(Make(DeviceEvent::Kind::LowMemory));
}

// Coordinates pass unchanged, so the caller gives them with y up.
void HeadlessDevice::PointerDown(float x, float y, PointerButton button, int id) {
    Push(Make(DeviceEvent::Kind::PointerDown, id, x, y, button));
}

void HeadlessDevice::PointerMove(float x, float y, int id) {
    Push(Make(DeviceEvent::Kind::PointerMove, id, x, y));
}

void HeadlessDevice::PointerUp(float x, float y, PointerButton button, int id) {
    Push(Make(DeviceEvent::Kind::PointerUp, id, x, y, button));
}

void HeadlessDevice::Type(std::string text) {
    DeviceEvent event = Make(DeviceEvent::Kind::Text);
    event.text = std::move(text);
    Push(std::move(event));
}

} // namespace device
