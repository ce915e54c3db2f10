/*
 * Plays generated video files through a VideoSurface and checks its state, the picture on the
 * RawImage beside it and the sound given to the device. Time passes only when a test calls
 * RunFrames, so playback positions follow from the steps taken and not from the speed of the
 * machine. The headless device stands at the other end: tests send it to the background, resume it
 * and pull sound from it.
 */
#include "platform/ui/VideoSurface.h"

#include "platform/ui/RawImage.h"
#include "tests/platform/media/VideoTestFiles.h"
#include "tests/platform/ui/UiFixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

class VideoSurfaceTest : public uitest::UiFixture {};

TEST_F(VideoSurfaceTest, PlaysOntoItsRawImageOnTheEngineClockAndEndsOnce) {
    const auto file = media::test::VideoFile("surface-index", media::test::IndexFixture("mpeg4"));
    auto& root =
        Build(R"({"name": "Video", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
      "children": [{"name": "Screen", "components": [{"type": "RectTransform"}, {"type": "RawImage"},
                                                     {"type": "VideoSurface", "fields": {"autoPlay": true}}]}]})");
    auto* surface = root.Find("Screen")->GetComponent<ui::VideoSurface>();
    auto* picture = root.Find("Screen")->GetComponent<ui::RawImage>();
    int ends = 0;
    // Set before Load, so that no end can go uncounted.
    surface->onEnd = [&] { ++ends; };
    surface->Load(media::test::FileAddress(file));
    EXPECT_EQ(surface->GetState(), ui::VideoSurface::State::Playing) << "auto-play";
    engine_.RunFrames(1, 0.5);
    ASSERT_NE(picture->Texture(), nullptr);
    engine_.RunFrames(1, 0.5);
    // The bars drawn in each picture encode its index. Half a second at 25 pictures a second is
    // 12.5, and the picture on show is the last one begun, 12.
    EXPECT_EQ(media::test::ReadIndexBars(*picture->Texture()), 12)
        << "the first frame shown starts the clock: half a second later, picture 12 of 25 a second";

    device_.MoveToBackground();
    // Two seconds pass in the background, during which the surface has to stay paused.
    engine_.RunFrames(4, 0.5);
    EXPECT_EQ(surface->GetState(), ui::VideoSurface::State::Paused)
        << "no playing in the background";
    device_.Resume();
    engine_.RunFrames(6, 0.5);
    EXPECT_EQ(surface->GetState(), ui::VideoSurface::State::Ended);
    // The count covers the whole run, so neither the pause nor the resume may have reported an
    // end.
    EXPECT_EQ(ends, 1);
}

TEST_F(VideoSurfaceTest, AVideosSoundGoesToTheDeviceAndStopsWithTheSurface) {
    media::test::VideoFixture fixture = media::test::IndexFixture("mpeg4");
    fixture.withAudio = true;
    const auto file = media::test::VideoFile("surface-sound", fixture);
    auto& object = engine_.CreateObject("Screen");
    auto& surface = object.AddComponent<ui::VideoSurface>();
    // Has to be set before Load for the video to start without a call to play it.
    surface.autoPlay = true;
    surface.Load(media::test::FileAddress(file));
    engine_.RunFrames(3, 0.1);
    const device::AudioSource& source = device_.CurrentAudioSource();
    ASSERT_TRUE(source.pull) << "a playing video with sound hands it to the device";
    EXPECT_EQ(source.channels, 2);
    EXPECT_EQ(source.sampleRate, 44100);
    std::vector<float> samples(2048, 0.0f);
    float loudest = 0.0f;
    // Decoded sound may not be ready at the first pull, so silent buffers are allowed for up to 20
    // rounds, with an engine frame after each; the loop ends at the first sample that is not zero.
    for (int i = 0; i < 20 && loudest == 0.0f; ++i) {
        source.pull(samples);
        for (float v : samples) {
            loudest = std::max(loudest, std::abs(v));
        }
        engine_.RunFrames(1, 0.1);
    }
    EXPECT_GT(loudest, 0.01f) << "the tone is there";
    surface.SetEnabled(false);
    EXPECT_FALSE(device_.CurrentAudioSource().pull) << "a disabled surface stops its sound";
}

TEST_F(VideoSurfaceTest, AMissingFileIsAnErrorNotACrash) {
    auto& object = engine_.CreateObject("Screen");
    auto& surface = object.AddComponent<ui::VideoSurface>();
    surface.Load("file:///nowhere/video.mp4");
    // The failure is read from the state after two frames, and the duration stays 0 as no video
    // was opened.
    engine_.RunFrames(2);
    EXPECT_EQ(surface.GetState(), ui::VideoSurface::State::Error);
    EXPECT_EQ(surface.DurationMs(), 0);
}

} // namespace
