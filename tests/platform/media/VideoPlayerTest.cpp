/*
 * Drives VideoPlayer with a manual clock and identifies the picture shown by the index painted
 * into it. Each test sets an address, calls Play and then passes times to Update; the first Update
 * after Play marks time zero of the playback. The tests cover the prepared callback, stopping and
 * replaying, addresses that cannot be opened and a change of address during playback.
 */
#include "platform/media/VideoPlayer.h"

#include "tests/platform/media/VideoTestFiles.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace media::test {
namespace {

using namespace std::chrono_literals;

// Gives -1 when no picture is due, a value that no painted index can have.
int Shown(const VideoPlayer& player) {
    const auto frame = player.FrameDueNow();
    return frame ? ReadIndexBars(*frame) : -1;
}

struct PreparedCase {
    std::string encoder;
    int width;
    int height;
};

TEST(VideoPlayerTest, RaisesPreparedOnceWithThePictureSize) {
    const std::vector<PreparedCase> cases = {
        {"mpeg4", 320, 240}, {"mpeg4", 176, 144}, {"libx264", 640, 360}, {"libx264", 320, 240}};
    for (const PreparedCase& c : cases) {
        const std::string name =
            c.encoder + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        if (!HasEncoder(c.encoder)) {
            // GTEST_SKIP leaves the whole test, not just this row, so the mpeg4 rows stand first
            // and have run by the time a missing libx264 ends it.
            GTEST_SKIP() << name << ": this FFmpeg has no " << c.encoder << " encoder";
        }
        VideoFixture fixture = IndexFixture(c.encoder);
        fixture.width = c.width;
        fixture.height = c.height;
        fixture.frames = 10;
        const auto path = VideoFile(name, fixture);

        VideoPlayer player;
        // A generous wait lets Update hold out for the picture that is due, so slow decoding does
        // not change the result.
        player.SetFrameWait(10s);
        player.SetAddress(FileAddress(path));
        std::vector<std::pair<int, int>> sizesSeen;
        player.prepared = [&](VideoPlayer& sender) {
            sizesSeen.emplace_back(sender.Width(), sender.Height());
        };
        EXPECT_FALSE(player.IsPlaying()) << name << ", before Play";
        EXPECT_FALSE(player.IsPrepared()) << name << ", before Play";
        player.Play();
        EXPECT_TRUE(player.IsPlaying()) << name << ": " << player.Error();
        // Five Updates at 0 to 0.16 s end on picture 4, and they give a callback that repeats the
        // chance to show itself.
        for (int frame = 0; frame < 5; ++frame) {
            player.Update(frame * kFrameSeconds);
        }
        ASSERT_EQ(sizesSeen.size(), 1u) << name;
        EXPECT_EQ(sizesSeen[0], std::make_pair(c.width, c.height)) << name;
        EXPECT_TRUE(player.IsPrepared()) << name;
        ASSERT_TRUE(player.FrameDueNow()) << name;
        EXPECT_EQ(player.FrameDueNow()->width, c.width) << name;
        EXPECT_EQ(Shown(player), 4) << name;
    }
}

TEST(VideoPlayerTest, PlayStopAndTheEnd) {
    const auto path = VideoFile("index-mpeg4", IndexFixture("mpeg4"));
    VideoPlayer player;
    player.SetFrameWait(10s);
    player.SetAddress(FileAddress(path));
    player.Play();
    player.Update(0.0);
    // 0.4 s after the first Update at 25 pictures a second is picture 10.
    player.Update(0.4);
    EXPECT_TRUE(player.IsPlaying()) << "playing";
    EXPECT_EQ(Shown(player), 10) << "playing";

    player.Stop();
    EXPECT_FALSE(player.IsPlaying()) << "stopped";
    // The clock moves on, but a stopped player must show picture 0 and not the one for 0.8 s.
    player.Update(0.8);
    EXPECT_EQ(Shown(player), 0) << "stopped: back at the start";

    player.Play();
    // This Update is the new time zero, so 1.2 means 0.2 s of playback, which is picture 5.
    player.Update(1.0);
    player.Update(1.2);
    EXPECT_EQ(Shown(player), 5) << "played again after Stop";

    // Four seconds into a video of 50 pictures lasting 2 s: playback has ended and the last index,
    // 49, remains.
    player.Update(5.0);
    EXPECT_FALSE(player.IsPlaying()) << "after the end";
    EXPECT_EQ(Shown(player), 49) << "after the end the last picture stays";
    player.Play();
    EXPECT_TRUE(player.IsPlaying()) << "played again after the end";
    player.Update(6.0);
    EXPECT_EQ(Shown(player), 0) << "played again after the end";
}

TEST(VideoPlayerTest, AnUnplayableAddressNeverPlays) {
    const std::vector<std::string> addresses = {FileAddress(VideoTempFolder() / "missing.mp4"),
                                                "https://example.org/a.mp4", ""};
    for (const std::string& address : addresses) {
        VideoPlayer player;
        bool prepared = false;
        player.prepared = [&](VideoPlayer&) { prepared = true; };
        player.SetAddress(address);
        player.Play();
        player.Update(0.0);
        EXPECT_FALSE(player.IsPlaying()) << "\"" << address << "\"";
        EXPECT_FALSE(player.Error().empty()) << "\"" << address << "\"";
        EXPECT_FALSE(prepared) << "\"" << address << "\"";
        EXPECT_EQ(player.Width(), 0) << "\"" << address << "\"";
    }
}

TEST(VideoPlayerTest, ChangingTheAddressWhileDecodingReleasesTheOldVideo) {
    const auto first = VideoFile("index-mpeg4", IndexFixture("mpeg4"));
    VideoFixture small = IndexFixture("mpeg4");
    small.width = 176;
    small.height = 144;
    small.frames = 10;
    // VideoFile keeps files by name alone, so changed settings need a name of their own; reusing
    // index-mpeg4 would return the larger video.
    const auto second = VideoFile("small-mpeg4", small);
    VideoPlayer player;
    player.SetFrameWait(10s);
    int prepared = 0;
    player.prepared = [&](VideoPlayer&) { ++prepared; };
    player.SetAddress(FileAddress(first));
    player.Play();
    player.Update(0.0);
    // The first video is still playing here. The change alone must stop it and take its picture
    // away, before any further Play or Update.
    player.SetAddress(FileAddress(second));
    EXPECT_FALSE(player.IsPlaying()) << "after the change";
    EXPECT_EQ(player.FrameDueNow(), nullptr) << "after the change";
    player.Play();
    player.Update(1.0);
    // The callback belongs to an opened video, not to the player, so the second address raises it
    // again.
    EXPECT_EQ(prepared, 2) << "once per opened video";
    EXPECT_EQ(player.Width(), 176);
    EXPECT_EQ(player.Height(), 144);
}

} // namespace
} // namespace media::test
