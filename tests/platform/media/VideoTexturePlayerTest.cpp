/*
 * Tests VideoTexturePlayer against a manual clock, using videos whose pictures carry their own
 * index. A typical test loads a file, calls Play and then Update with chosen times; the first
 * Update after Play becomes time zero, and the picture expected is the elapsed seconds times 25,
 * rounded down. Further tests walk through every pairing of state and call, the end of the video,
 * failed loads, teardown while decoding, and sound. Files come from VideoFile, which shares them
 * by name between tests in one process.
 */
#include "platform/media/VideoTexturePlayer.h"

#include "platform/media/VideoAudioQueue.h"
#include "tests/platform/media/VideoTestFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace media::test {
namespace {

using State = VideoTexturePlayer::State;
using namespace std::chrono_literals;

// Uses the same name and settings as the codec tests do for mpeg4, so the file is shared whichever
// test asks first.
std::filesystem::path Mpeg4File() {
    return VideoFile("index-mpeg4", IndexFixture("mpeg4"));
}

// A wait far longer than any decode, so that every Update shows exactly the picture due.
void Configure(VideoTexturePlayer& player) {
    player.SetFrameWait(10s);
}

// Gives -1 for no picture, which the state table relies on as its expected value.
int Shown(const VideoTexturePlayer& player) {
    const auto frame = player.FrameDueNow();
    return frame ? ReadIndexBars(*frame) : -1;
}

// ---------------------------------------------------------------------------------------------
// The picture shown at given times of a manual clock, for both codecs.

struct ClockCase {
    // Seconds since the first Update after Play, not the raw clock value.
    double seconds;
    int index;
};

// The parameter is the FFmpeg encoder name; it also becomes part of the file name, so each codec
// gets its own video.
class VideoCodecTest : public ::testing::TestWithParam<std::string> {};

TEST_P(VideoCodecTest, ShowsThePictureDueAtEachClockTime) {
    MUSEUM_REQUIRE_ENCODER(GetParam());
    const auto path = VideoFile("index-" + GetParam(), IndexFixture(GetParam()));
    VideoTexturePlayer player;
    Configure(player);
    player.Load(FileAddress(path));
    ASSERT_EQ(player.GetState(), State::Ready) << player.Error();
    EXPECT_EQ(player.Width(), 320);
    EXPECT_EQ(player.Height(), 240);
    EXPECT_EQ(player.DurationMs(), 2000);

    // The clock does not start at 0, so only the time since Play matters.
    const double start = 100.0;
    player.Play();
    // Times rise from row to row, as a clock would. Most of them sit on or just before a picture
    // border: 0.47 s is 11.75 pictures and shows 11, while 0.48 s is exactly 12.
    const std::vector<ClockCase> cases = {{0.0, 0},  {0.02, 0},  {0.039, 0}, {0.04, 1},
                                          {0.08, 2}, {0.2, 5},   {0.47, 11}, {0.48, 12},
                                          {0.5, 12}, {1.0, 25},  {1.3, 32},  {1.5, 37},
                                          {1.9, 47}, {1.96, 49}, {1.99, 49}, {1.999, 49}};
    for (const ClockCase& c : cases) {
        player.Update(start + c.seconds);
        EXPECT_EQ(Shown(player), c.index) << "at " << c.seconds << " s";
        EXPECT_EQ(player.GetState(), State::Playing) << "at " << c.seconds << " s";
    }
    // The end is reached at the full duration of 2.0 s, not when the last picture appears at 1.96
    // s, and that picture stays afterwards.
    player.Update(start + 2.0);
    EXPECT_EQ(player.GetState(), State::Ended);
    EXPECT_EQ(Shown(player), 49);
}

TEST_P(VideoCodecTest, DecodesEveryPictureInPresentationOrder) {
    MUSEUM_REQUIRE_ENCODER(GetParam());
    const auto path = VideoFile("index-" + GetParam(), IndexFixture(GetParam()));
    // Without reordered pictures, storage order and display order would be the same and the loop
    // below could not tell them apart.
    ASSERT_TRUE(HasReorderedPictures(path)) << "the fixture should hold B-frames";
    VideoTexturePlayer player;
    Configure(player);
    player.Load(FileAddress(path));
    ASSERT_EQ(player.GetState(), State::Ready) << player.Error();
    player.Play();
    for (int index = 0; index < 50; ++index) {
        // Advances by exactly one picture per Update, so a picture that is skipped, repeated or
        // swapped gives a wrong index at that step.
        player.Update(index * kFrameSeconds);
        const auto frame = player.FrameDueNow();
        ASSERT_TRUE(frame) << "picture " << index;
        EXPECT_EQ(frame->width, 320) << "picture " << index;
        EXPECT_EQ(frame->height, 240) << "picture " << index;
        EXPECT_EQ(ReadIndexBars(*frame), index) << "picture " << index;
    }
}

// The position is the exact target in milliseconds, not the start of the picture. It differs from
// the target where that lies outside the video: 5000 becomes 2000 and -300 becomes 0.
struct SeekCase {
    std::int64_t milliseconds;
    int index;
    std::int64_t position;
};

TEST_P(VideoCodecTest, SeeksToThePictureShownAtTheTarget) {
    MUSEUM_REQUIRE_ENCODER(GetParam());
    const auto path = VideoFile("index-" + GetParam(), IndexFixture(GetParam()));
    // Key frames fall every 12 pictures, so most targets decode forward from an earlier one.
    const std::vector<SeekCase> cases = {
        {0, 0, 0},        {39, 0, 39},      {40, 1, 40},    {479, 11, 479}, {480, 12, 480},
        {1000, 25, 1000}, {1234, 30, 1234}, {520, 13, 520}, {100, 2, 100},  {1960, 49, 1960},
        {1999, 49, 1999}, {5000, 49, 2000}, {-300, 0, 0}};
    VideoTexturePlayer player;
    Configure(player);
    player.Load(FileAddress(path));
    ASSERT_EQ(player.GetState(), State::Ready) << player.Error();
    player.Play();
    // Starts the clock before pausing, so the seeks below run in the Paused state.
    player.Update(0.0);
    player.Pause();
    double now = 0.0;
    for (const SeekCase& c : cases) {
        player.Seek(c.milliseconds);
        // The clock moves half a second between seeks, yet the position must equal the target, so
        // paused time may not count.
        now += 0.5;
        player.Update(now);
        EXPECT_EQ(Shown(player), c.index) << "paused, seek to " << c.milliseconds << " ms";
        EXPECT_EQ(player.PositionMs(), c.position) << "paused, seek to " << c.milliseconds;
    }
    // While playing, the clock runs on from the target.
    player.Play();
    for (const SeekCase& c : cases) {
        // Leaves out targets whose follow-up would pass the end: 1960 ms plus 0.2 s lies beyond
        // the 2000 ms of the video.
        if (c.position > 1500) {
            continue;
        }
        player.Seek(c.milliseconds);
        now += 0.5;
        // The first Update after a seek shows the target itself; the half second that passed on
        // the clock since the previous Update is not added to it.
        player.Update(now);
        EXPECT_EQ(Shown(player), c.index) << "playing, seek to " << c.milliseconds << " ms";
        // 0.2 s is exactly 5 pictures, so the offset holds from any point within a picture: 479 ms
        // becomes 679 ms, going from picture 11 to 16.
        player.Update(now + 0.2);
        EXPECT_EQ(Shown(player), c.index + 5) << "playing, 0.2 s after seek to " << c.milliseconds;
        now += 0.2;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCodecTest, ::testing::Values("mpeg4", "libx264"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             // The encoder name becomes the test's suffix. GoogleTest accepts just
                             // letters, digits and underscores there, so another encoder name must
                             // fit that or be converted.
                             return param.param;
                         });

// ---------------------------------------------------------------------------------------------
// States: what each call does in each state.

// Brings a new player into `state`; the clock then stands at `now`.
void Reach(VideoTexturePlayer& player, State state, double& now) {
    // Reach expects a newly made player, since it gets to each state from NotReady through public
    // calls alone.
    Configure(player);
    const std::string address = FileAddress(Mpeg4File());
    now = 0.0;
    switch (state) {
    case State::NotReady:
        return;
    case State::Error:
        // A file that does not exist is the simplest way to a failed load.
        player.Load(FileAddress(VideoTempFolder() / "missing.mp4"));
        return;
    case State::Ready:
        player.Load(address);
        player.Update(now);
        return;
    case State::Playing:
    case State::Paused:
    case State::Stopped:
        player.Load(address);
        player.Play();
        // The first Update sets time zero and the second, at 0.2 s, brings position 200 and
        // picture 5. Pausing must keep those values, and stopping must return both to 0.
        player.Update(now);
        now = 0.2;
        player.Update(now);
        if (state == State::Paused) {
            player.Pause();
        } else if (state == State::Stopped) {
            player.Stop();
            player.Update(now);
        }
        return;
    case State::Ended:
        player.Load(address);
        player.Play();
        player.Update(now);
        // Past the 2 s duration, so this single Update ends the playback.
        now = 2.5;
        player.Update(now);
        return;
    }
}

enum class Call { Play, Pause, Stop, Seek, Unload, Load };

const char* Name(Call call) {
    switch (call) {
    case Call::Play:
        return "Play";
    case Call::Pause:
        return "Pause";
    case Call::Stop:
        return "Stop";
    case Call::Seek:
        // The label repeats the target that EachCallInEachState passes to Seek, so the two have to
        // change together.
        return "Seek(1000)";
    case Call::Unload:
        return "Unload";
    case Call::Load:
        return "Load";
    }
    // Reached only by a value outside the enum; it gives the function a result on every path.
    return "?";
}

struct StateCase {
    State from;
    Call call;
    State to;
    // Position after the call and the picture shown by an Update at the same clock time.
    std::int64_t position;
    // -1 stands for no picture at all, as in Shown.
    int index;
};

TEST(VideoTexturePlayerStateTest, EachCallInEachState) {
    // All 42 pairings of 7 states and 6 calls. A seek while Ready leaves the position at 0 but
    // already shows picture 25, while Stopped and Ended ignore a seek. Error is left through
    // Unload or Load alone, and Load leads to Ready from every state.
    const std::vector<StateCase> cases = {
        {State::NotReady, Call::Play, State::NotReady, 0, -1},
        {State::NotReady, Call::Pause, State::NotReady, 0, -1},
        {State::NotReady, Call::Stop, State::NotReady, 0, -1},
        {State::NotReady, Call::Seek, State::NotReady, 0, -1},
        {State::NotReady, Call::Unload, State::NotReady, 0, -1},
        {State::NotReady, Call::Load, State::Ready, 0, 0},
        {State::Ready, Call::Play, State::Playing, 0, 0},
        {State::Ready, Call::Pause, State::Ready, 0, 0},
        {State::Ready, Call::Stop, State::Stopped, 0, 0},
        {State::Ready, Call::Seek, State::Ready, 0, 25},
        {State::Ready, Call::Unload, State::NotReady, 0, -1},
        {State::Ready, Call::Load, State::Ready, 0, 0},
        {State::Playing, Call::Play, State::Playing, 200, 5},
        {State::Playing, Call::Pause, State::Paused, 200, 5},
        {State::Playing, Call::Stop, State::Stopped, 0, 0},
        {State::Playing, Call::Seek, State::Playing, 1000, 25},
        {State::Playing, Call::Unload, State::NotReady, 0, -1},
        {State::Playing, Call::Load, State::Ready, 0, 0},
        {State::Paused, Call::Play, State::Playing, 200, 5},
        {State::Paused, Call::Pause, State::Paused, 200, 5},
        {State::Paused, Call::Stop, State::Stopped, 0, 0},
        {State::Paused, Call::Seek, State::Paused, 1000, 25},
        {State::Paused, Call::Unload, State::NotReady, 0, -1},
        {State::Paused, Call::Load, State::Ready, 0, 0},
        {State::Stopped, Call::Play, State::Playing, 0, 0},
        {State::Stopped, Call::Pause, State::Stopped, 0, 0},
        {State::Stopped, Call::Stop, State::Stopped, 0, 0},
        {State::Stopped, Call::Seek, State::Stopped, 0, 0},
        {State::Stopped, Call::Unload, State::NotReady, 0, -1},
        {State::Stopped, Call::Load, State::Ready, 0, 0},
        {State::Ended, Call::Play, State::Playing, 0, 0},
        {State::Ended, Call::Pause, State::Ended, 2000, 49},
        {State::Ended, Call::Stop, State::Stopped, 0, 0},
        {State::Ended, Call::Seek, State::Ended, 2000, 49},
        {State::Ended, Call::Unload, State::NotReady, 0, -1},
        {State::Ended, Call::Load, State::Ready, 0, 0},
        {State::Error, Call::Play, State::Error, 0, -1},
        {State::Error, Call::Pause, State::Error, 0, -1},
        {State::Error, Call::Stop, State::Error, 0, -1},
        {State::Error, Call::Seek, State::Error, 0, -1},
        {State::Error, Call::Unload, State::NotReady, 0, -1},
        {State::Error, Call::Load, State::Ready, 0, 0},
    };
    for (const StateCase& c : cases) {
        const std::string name = std::string(ToString(c.from)) + " + " + Name(c.call);
        // A new player for each row keeps one row's calls from affecting the next.
        VideoTexturePlayer player;
        double now = 0.0;
        Reach(player, c.from, now);
        // Stops the test here if the starting state is wrong, because the checks after the call
        // would then mean nothing.
        ASSERT_EQ(player.GetState(), c.from) << name << ": cannot reach the state";
        switch (c.call) {
        case Call::Play:
            player.Play();
            break;
        case Call::Pause:
            player.Pause();
            break;
        case Call::Stop:
            player.Stop();
            break;
        case Call::Seek:
            player.Seek(1000);
            break;
        case Call::Unload:
            player.Unload();
            break;
        case Call::Load:
            player.Load(FileAddress(Mpeg4File()));
            break;
        }
        EXPECT_EQ(player.GetState(), c.to) << name;
        EXPECT_EQ(player.PositionMs(), c.position) << name;
        // The clock has not moved since Reach, so this Update adds no playback time and the
        // picture must match what the call alone caused.
        player.Update(now);
        EXPECT_EQ(Shown(player), c.index) << name;
        // Checked a second time because Update may change the state too, as it does at the end of
        // a video.
        EXPECT_EQ(player.GetState(), c.to) << name << ", after an Update";
    }
}

// Position and duration are in milliseconds, as read directly after Reach with no further call.
struct ZeroRuleCase {
    State state;
    std::int64_t position;
    std::int64_t duration;
};

TEST(VideoTexturePlayerStateTest, PositionAndDurationAreZeroOutsideTheirStates) {
    // The duration is known as soon as a file is loaded and is 0 just for NotReady and Error. The
    // position is also 0 for Ready and Stopped, and equals the duration once Ended.
    const std::vector<ZeroRuleCase> cases = {
        {State::NotReady, 0, 0},    {State::Ready, 0, 2000},   {State::Playing, 200, 2000},
        {State::Paused, 200, 2000}, {State::Stopped, 0, 2000}, {State::Ended, 2000, 2000},
        {State::Error, 0, 0}};
    for (const ZeroRuleCase& c : cases) {
        VideoTexturePlayer player;
        double now = 0.0;
        Reach(player, c.state, now);
        ASSERT_EQ(player.GetState(), c.state) << ToString(c.state);
        EXPECT_EQ(player.PositionMs(), c.position) << ToString(c.state);
        EXPECT_EQ(player.DurationMs(), c.duration) << ToString(c.state);
    }
}

TEST(VideoTexturePlayerStateTest, SeekingWhileReadyMovesTheStartOfPlayback) {
    VideoTexturePlayer player;
    Configure(player);
    player.Load(FileAddress(Mpeg4File()));
    // The target is remembered rather than reported: the position reads 0 until the first Update
    // after Play takes it up.
    player.Seek(1000);
    EXPECT_EQ(player.PositionMs(), 0) << "ready";
    player.Play();
    // 7.0 becomes the moment of the 1000 ms target, so 0.4 s later the position is 1400 ms, which
    // is picture 35.
    player.Update(7.0);
    EXPECT_EQ(player.PositionMs(), 1000) << "first Update after Play";
    EXPECT_EQ(Shown(player), 25) << "first Update after Play";
    player.Update(7.4);
    EXPECT_EQ(player.PositionMs(), 1400) << "0.4 s later";
    EXPECT_EQ(Shown(player), 35) << "0.4 s later";
}

// ---------------------------------------------------------------------------------------------
// The end of the video.

TEST(VideoTexturePlayerEndTest, CallsTheEndCallbackOncePerEnd) {
    VideoTexturePlayer player;
    Configure(player);
    int ends = 0;
    std::vector<State> statesSeen;
    // Storing the state seen inside the callback proves that the player has already switched to
    // Ended when it calls.
    player.endReached = [&] {
        ++ends;
        statesSeen.push_back(player.GetState());
    };
    player.Load(FileAddress(Mpeg4File()));
    player.Play();
    double now = 0.0;
    // 181 Updates at 60 a second cover 3 s. The end falls at 2 s, so the Updates of the last
    // second check that the callback does not repeat.
    for (int frame = 0; frame <= 180; ++frame) {
        now = frame / 60.0;
        player.Update(now);
    }
    EXPECT_EQ(ends, 1) << "after 3 s of a 2 s video";
    EXPECT_EQ(player.GetState(), State::Ended);
    EXPECT_EQ(player.PositionMs(), 2000);
    EXPECT_EQ(Shown(player), 49);
    ASSERT_EQ(statesSeen.size(), 1u);
    EXPECT_EQ(statesSeen[0], State::Ended) << "the state seen inside the callback";

    // Playing again starts from 0 and ends once more.
    player.Play();
    // The clock still stands at 3.0 and becomes the replay's time zero, which is why picture 0 is
    // due and not the last one.
    player.Update(now);
    EXPECT_EQ(Shown(player), 0) << "replay";
    const double replay = now;
    // Starts at 1 because the Update above was already the replay's frame 0.
    for (int frame = 1; frame <= 180; ++frame) {
        now = replay + frame / 60.0;
        player.Update(now);
    }
    EXPECT_EQ(ends, 2) << "after the replay";
    EXPECT_EQ(player.GetState(), State::Ended) << "after the replay";
}

struct AutoPlayCase {
    bool autoPlay;
    State afterLoad;
    int indexAfterHalfASecond;
};

TEST(VideoTexturePlayerEndTest, AutoPlayStartsWhenReady) {
    // Half a second is 12.5 pictures, so playback shows 12. Without auto-play the clock moves just
    // as far, but the player stays on picture 0.
    const std::vector<AutoPlayCase> cases = {{true, State::Playing, 12}, {false, State::Ready, 0}};
    for (const AutoPlayCase& c : cases) {
        const std::string name = c.autoPlay ? "auto-play on" : "auto-play off";
        VideoTexturePlayer player;
        Configure(player);
        player.SetAutoPlay(c.autoPlay);
        player.Load(FileAddress(Mpeg4File()));
        EXPECT_EQ(player.GetState(), c.afterLoad) << name;
        // With auto-play no Play call is needed, and this first Update sets time zero, just as it
        // does after Play.
        player.Update(3.0);
        EXPECT_EQ(Shown(player), 0) << name;
        player.Update(3.5);
        EXPECT_EQ(Shown(player), c.indexAfterHalfASecond) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Addresses and files that cannot be played.

struct FailureCase {
    std::string name;
    std::string address;
};

TEST(VideoTexturePlayerLoadTest, UnplayableAddressesEndInTheErrorState) {
    const auto folder = VideoTempFolder();
    std::ofstream(folder / "notes.txt") << "This is a text file, not a video.\n";
    // Opening the stream creates the file, and nothing is written, so its length stays 0.
    std::ofstream(folder / "empty.mp4").flush();
    {
        // The block closes the source file before the cases run. gcount limits the copy to the
        // bytes actually read, so the result holds at most the first 600 bytes of a good video.
        std::ifstream good(Mpeg4File(), std::ios::binary);
        std::vector<char> head(600);
        good.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(folder / "truncated.mp4", std::ios::binary).write(head.data(), good.gcount());
    }
    const std::vector<FailureCase> cases = {
        {"missing file", FileAddress(folder / "missing.mp4")},
        {"text file", FileAddress(folder / "notes.txt")},
        {"empty file", FileAddress(folder / "empty.mp4")},
        {"truncated file", FileAddress(folder / "truncated.mp4")},
        {"folder", FileAddress(folder)},
        {"web address", "https://example.org/video.mp4"},
        {"bare path", Mpeg4File().string()},
        {"scheme only", "file://"},
    };
    for (const FailureCase& c : cases) {
        VideoTexturePlayer player;
        Configure(player);
        // Auto-play is on to check that a failed load does not start playback by itself.
        player.SetAutoPlay(true);
        player.Load(c.address);
        EXPECT_EQ(player.GetState(), State::Error) << c.name;
        EXPECT_FALSE(player.Error().empty()) << c.name;
        EXPECT_EQ(player.DurationMs(), 0) << c.name;
        // Neither Play nor the passing of time may bring the player out of Error; a picture must
        // not appear either.
        player.Play();
        player.Update(1.0);
        EXPECT_EQ(player.GetState(), State::Error) << c.name << ", after Play";
        EXPECT_EQ(player.FrameDueNow(), nullptr) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Handing pictures over and tearing down.

TEST(VideoTexturePlayerFrameTest, KeepsThePointerWhileThePictureStays) {
    VideoTexturePlayer player;
    Configure(player);
    player.Load(FileAddress(Mpeg4File()));
    player.Play();
    player.Update(0.0);
    const auto first = player.FrameDueNow();
    ASSERT_TRUE(first);
    // A picture lasts 0.04 s, so all three times belong to picture 0 and must return the very same
    // pointer, not an equal copy. At 0.04 s picture 1 takes over with a new pointer.
    const std::vector<double> sameTimes = {0.01, 0.02, 0.039};
    for (double t : sameTimes) {
        player.Update(t);
        EXPECT_EQ(player.FrameDueNow(), first) << "at " << t << " s";
    }
    player.Update(0.04);
    EXPECT_NE(player.FrameDueNow(), first) << "at 0.04 s";
    EXPECT_EQ(Shown(player), 1) << "at 0.04 s";
}

// Both ways must end the worker's decoding; Unload leaves a player object that can be questioned
// afterwards.
enum class Teardown { Destroy, Unload };

struct TeardownCase {
    std::string name;
    // What happens before the teardown: seconds of playback, then an optional seek.
    double playSeconds;
    // A negative value means no seek, just as a negative playSeconds means that playback is not
    // started.
    std::int64_t seekMs;
    Teardown how;
};

TEST(VideoTexturePlayerFrameTest, TearsDownWhileTheWorkerDecodes) {
    // The rows reach the worker at different moments: just after loading, after a pause for
    // filling the queue, and with a seek pending. Picture 47 is due at 1900 ms and the key frame
    // before it is picture 36, so that seek has pictures to decode on the way.
    const std::vector<TeardownCase> cases = {
        {"destroy at once after load", -1.0, -1, Teardown::Destroy},
        {"destroy with a full queue", 0.0, -1, Teardown::Destroy},
        {"destroy during a seek", 0.3, 1900, Teardown::Destroy},
        {"unload at once after load", -1.0, -1, Teardown::Unload},
        {"unload with a full queue", 0.5, -1, Teardown::Unload},
        {"unload during a seek", 0.3, 1900, Teardown::Unload},
    };
    for (const TeardownCase& c : cases) {
        auto player = std::make_unique<VideoTexturePlayer>();
        Configure(*player);
        player->Load(FileAddress(Mpeg4File()));
        ASSERT_EQ(player->GetState(), State::Ready) << c.name;
        // Zero counts as playback here, so only the rows with -1.0 go straight from Load to the
        // teardown.
        if (c.playSeconds >= 0.0) {
            player->Play();
            player->Update(0.0);
            player->Update(c.playSeconds);
            // Gives the worker time to fill the queue and block on it.
            std::this_thread::sleep_for(20ms);
        }
        // No Update or wait follows, so the teardown comes while the seek may still be under way.
        if (c.seekMs >= 0) {
            player->Seek(c.seekMs);
        }
        if (c.how == Teardown::Destroy) {
            // Destroys the old player at this exact point; assigning the new one directly would
            // construct it while the old one still existed.
            player.reset();
            // The same file opens again at once: nothing of the old player holds it.
            player = std::make_unique<VideoTexturePlayer>();
            Configure(*player);
            player->Load(FileAddress(Mpeg4File()));
            EXPECT_EQ(player->GetState(), State::Ready) << c.name;
        } else {
            player->Unload();
            // Unload must leave the player as if nothing had been loaded: no picture, no width and
            // the NotReady state.
            EXPECT_EQ(player->GetState(), State::NotReady) << c.name;
            EXPECT_EQ(player->FrameDueNow(), nullptr) << c.name;
            EXPECT_EQ(player->Width(), 0) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sound.

TEST(VideoTexturePlayerAudioTest, DecodesSoundOnlyWhenAsked) {
    VideoFixture fixture = IndexFixture("mpeg4");
    fixture.withAudio = true;
    // The sound variant needs its own name, because VideoFile would otherwise return the silent
    // file already written as index-mpeg4.
    const auto path = VideoFile("index-mpeg4-aac", fixture);
    for (const bool enabled : {true, false}) {
        const std::string name = enabled ? "sound enabled" : "sound disabled";
        VideoTexturePlayer player;
        Configure(player);
        // Set before Load, the call that opens the file.
        player.SetAudioEnabled(enabled);
        player.Load(FileAddress(path));
        ASSERT_EQ(player.GetState(), State::Ready) << name << ": " << player.Error();
        player.Play();
        // 26 Updates from 0 to 1.0 s end on picture 25. Nothing is pulled from the sound queue
        // meanwhile, so the pictures have to advance even if it fills up.
        for (int frame = 0; frame <= 25; ++frame) {
            player.Update(frame * kFrameSeconds);
        }
        EXPECT_EQ(Shown(player), 25) << name << ": the picture does not wait for the sound";
        const auto audio = player.Audio();
        if (!enabled) {
            // Disabled sound means that there is no queue object, rather than one that stays
            // empty.
            EXPECT_EQ(audio, nullptr) << name;
            continue;
        }
        ASSERT_NE(audio, nullptr) << name;
        EXPECT_EQ(audio->Channels(), 2) << name;
        EXPECT_EQ(audio->SampleRate(), 44100) << name;
        // 4096 samples are 2048 stereo frames, about 46 ms at 44100 Hz. That is far less than the
        // second played, so the pull must fill the whole buffer.
        std::vector<float> samples(4096);
        const std::size_t pulled = audio->Pull(samples);
        EXPECT_EQ(pulled, samples.size()) << name;
        float peak = 0.0f;
        for (std::size_t i = 0; i < pulled; ++i) {
            // The absolute value counts troughs as well as crests. The limits below are wide
            // because lossy coding changes the exact height of the tone; they rule out silence and
            // overdriven samples.
            peak = std::max(peak, std::abs(samples[i]));
        }
        EXPECT_GT(peak, 0.1f) << name << ": the tone is heard";
        EXPECT_LT(peak, 0.5f) << name << ": the tone is not distorted";
    }
}

} // namespace
} // namespace media::test

namespace {

// Rows of 360 pixels are no whole number of the scaler's 64-byte blocks; the decoder must not
// write past its pictures (the sanitizer run of this test catches it when it does).
TEST(VideoTexturePlayerSizes, PicturesWhoseRowsAreNotWholeBlocksDecode) {
    media::test::VideoFixture fixture = media::test::IndexFixture("mpeg4");
    // At 4 bytes a pixel a row takes 1440 bytes, which is 22.5 blocks of 64.
    fixture.width = 360;
    fixture.height = 480;
    fixture.frames = 10;
    const auto file = media::test::VideoFile("rows-360", fixture);
    media::VideoTexturePlayer player;
    // The same 10 s wait that Configure sets, written out because that helper is local to the
    // namespace above.
    player.SetFrameWait(std::chrono::milliseconds(10000));
    player.SetAutoPlay(true);
    player.Load(media::test::FileAddress(file));
    // Seven Updates from 0 to 0.24 s lead to picture 6. Auto-play makes the first of them time
    // zero without a Play call.
    for (int i = 0; i <= 6; ++i) {
        player.Update(i * media::test::kFrameSeconds);
    }
    const auto frame = player.FrameDueNow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 360);
    // The pixels are packed without padding between rows: 360 x 480 x 4 is 691200 bytes. Extra
    // space for the scaler must not show up in this size.
    EXPECT_EQ(frame->rgba.size(), 360u * 480u * 4u);
    // Reading the index as well shows that the rows are in place; a wrong row length would shift
    // the bars and change the number.
    EXPECT_EQ(media::test::ReadIndexBars(*frame), 6);
}

} // namespace
