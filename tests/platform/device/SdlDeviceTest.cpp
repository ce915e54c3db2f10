/*
 * Sends SDL events through SDL's own queue into the window device and checks the device events
 * that come out, then frame display, address filtering and sound. The fixture opens a new 540 by
 * 960 device for each of its tests; Push fills the queue and PollEvents drains it in order, so the
 * expectations go by index. The sound test opens a device of its own, after choosing the dummy
 * audio driver.
 */
#include "platform/device/SdlDevice.h"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// SDL's dummy video driver gives a real window object without a display.
class SdlDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        device_ = device::SdlDevice::Open("museum-ar test", {540, 960}, error);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use
        // device_ without a null check.
        ASSERT_NE(device_, nullptr) << error;
    }
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    std::unique_ptr<device::SdlDevice> device_;
};

TEST_F(SdlDeviceTest, MapsWindowInputToDeviceEvents) {
    using Kind = device::DeviceEvent::Kind;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 0;
    Push(e);
    // SDL_Event is a union, so values left from the button event would be read as fields of the
    // next one.
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 120;
    e.motion.y = 10;
    Push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 5;
    e.button.y = 959;
    Push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    Push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_BACKSPACE;
    Push(e);
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    Push(e);
    e = {};
    e.type = SDL_QUIT;
    Push(e);

    std::vector<device::DeviceEvent> ours;
    device_->PollEvents(ours);
    // Events after the pushed ones are tolerated, but the seven pushed here must come first.
    ASSERT_GE(ours.size(), 7u);
    EXPECT_EQ(ours[0].kind, Kind::PointerDown);
    EXPECT_FLOAT_EQ(ours[0].x, 100.0f);
    // Rows count from the bottom: SDL row 0 of 960 becomes 959, and row 959 becomes 0 further
    // down.
    EXPECT_FLOAT_EQ(ours[0].y, 959.0f) << "the top row is the highest y";
    EXPECT_EQ(ours[1].kind, Kind::PointerMove);
    EXPECT_EQ(ours[2].kind, Kind::PointerUp);
    EXPECT_EQ(ours[2].button, device::PointerButton::Secondary);
    EXPECT_FLOAT_EQ(ours[2].y, 0.0f);
    EXPECT_EQ(ours[3].kind, Kind::BackKey);
    EXPECT_EQ(ours[4].kind, Kind::Text);
    EXPECT_EQ(ours[4].text, "\b");
    EXPECT_EQ(ours[5].kind, Kind::Pause);
    EXPECT_TRUE(device_->InBackground());
    EXPECT_EQ(ours[6].kind, Kind::Quit);
}

TEST_F(SdlDeviceTest, PresentsFramesAndRefusesNonWebAddresses) {
    media::Image frame(540, 960);
    device_->Present(frame);
    EXPECT_FALSE(device_->OpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(device_->OpenUrl("-h"));
}

} // namespace

namespace {

TEST(SdlDeviceSound, TheDevicePullsTheSourceOnItsAudioThreadUntilStopped) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto device = device::SdlDevice::Open("museum-ar sound test", {540, 960}, error);
    ASSERT_NE(device, nullptr) << error;
    // Raised on the audio thread and read on the test thread, hence atomic.
    std::atomic<int> pulls{0};
    device->SetAudioSource({2, 44100, [&](std::span<float> out) {
                                ++pulls;
                                EXPECT_EQ(out.size() % 2, 0u) << "whole stereo frames";
                            }});
    ASSERT_TRUE(device->PlayingAudio());
    // Waits up to 200 times 10 ms, about two seconds, and leaves at the first pull.
    for (int i = 0; i < 200 && pulls.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(pulls.load(), 0);
    // An empty source stops playback. The count is read after this call returns, so a later pull
    // would show as a difference.
    device->SetAudioSource({});
    EXPECT_FALSE(device->PlayingAudio());
    const int after = pulls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pulls.load(), after) << "a stopped source is never called again";
}

} // namespace
