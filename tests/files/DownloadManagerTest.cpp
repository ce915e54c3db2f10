/*
 * Drives the download queue frame by frame with coroutines that stand for downloads, and checks
 * starting, limits, duplicates, cancelling and naming. The coroutines write to a shared log, so
 * most tests compare the order of its lines after a number of frames. Nothing moves between calls
 * to RunFrames, which makes the frame counts in the tests exact.
 */
#include "files/DownloadManager.h"

#include "tests/files/FileStoreFixture.h"

#include <gtest/gtest.h>

namespace {

using Log = std::vector<std::string>;

// A download that takes a number of frames and writes when it starts and ends.
engine::FrameTask FakeDownload(Log* log, std::string name, int frames) {
    // Written when the body first runs, not when the download is added. The name is taken by value
    // because the coroutine lives on after the call; the log is only pointed to and must outlive
    // it.
    log->push_back("start " + name);
    for (int i = 0; i < frames; ++i) {
        co_await engine::NextFrame();
    }
    log->push_back("end " + name);
}

class DownloadManagerTest : public filestest::FileStoreFixture {
protected:
    void SetUp() override { Start(); }
    // Looked up on each call, so no test keeps a pointer from before the engine was started.
    DownloadManager& Queue() { return *AppManager::GetInstance()->GetDownloadManager(); }
    Log log_;
};

TEST_F(DownloadManagerTest, FiveDownloadsStartOnePerFrameAtMostFourAtOnce) {
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        // The callback copies the loop's name pointer, as it runs long after the loop has moved
        // on.
        Queue().Add(FakeDownload(&log_, name, 10), name,
                    [this, name] { log_.push_back(std::string("done ") + name); });
    }
    EXPECT_FALSE(Queue().hasStarted());
    for (int frame = 1; frame <= 4; ++frame) {
        engine_->RunFrames(1);
        // One start per frame makes the running count equal the frame number. Ten frames per
        // download means that none ends before the fourth has started.
        EXPECT_EQ(Queue().currentDownloads, frame);
    }
    EXPECT_TRUE(Queue().hasStarted());
    EXPECT_EQ(log_, (Log{"start a", "start b", "start c", "start d"}));
    engine_->RunFrames(10);
    EXPECT_EQ(log_[4], "end a");
    // The callback comes directly after its own download's end, before another line is logged.
    EXPECT_EQ(log_[5], "done a");
    EXPECT_NE(std::find(log_.begin(), log_.end(), "start e"), log_.end())
        << "the fifth starts once one has ended";
    engine_->RunFrames(20);
    EXPECT_EQ(Queue().currentDownloads, 0);
    EXPECT_FALSE(Queue().hasStarted());
    EXPECT_TRUE(Queue().runningDownloads.empty());
}

engine::FrameTask EndsAtOnce(Log* log, std::string name) {
    log->push_back("ended " + name);
    // The co_return is what makes this a coroutine although it never waits.
    co_return;
}

TEST_F(DownloadManagerTest, ATaskThatEndsInItsFirstStepLeavesNothingStarted) {
    struct Case {
        const char* what;
        int alongside; // frames of a download running beside it, 0 for none
        bool startedAfter;
        int runningAfter;
    };
    // Alone, the queue must be back at zero in the same frame; beside a download of 50 frames,
    // exactly that one must still count.
    const Case cases[] = {{"alone", 0, false, 0}, {"beside a longer one", 50, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        if (c.alongside > 0) {
            Queue().Add(FakeDownload(&log_, "long", c.alongside), "long");
            // One frame lets the long download start before the short one is added.
            engine_->RunFrames(1);
        }
        bool done = false;
        Queue().Add(EndsAtOnce(&log_, "cached"), "cached", [&] { done = true; });
        engine_->RunFrames(1);
        EXPECT_TRUE(done);
        EXPECT_EQ(Queue().hasStarted(), c.startedAfter);
        EXPECT_EQ(Queue().currentDownloads, c.runningAfter);
        // Two frames more than the long download takes, so 52 in the second case, before the next
        // one begins.
        engine_->RunFrames(c.alongside + 2);
        EXPECT_FALSE(Queue().hasStarted());
        EXPECT_EQ(Queue().currentDownloads, 0);
    }
}

TEST_F(DownloadManagerTest, NamedDuplicatesAreDroppedUntilTheFirstHasEnded) {
    Queue().Add(FakeDownload(&log_, "first", 3), "Aves_plate001");
    // This twin arrives while the first is still waiting, the next one after it has started; both
    // must be dropped.
    Queue().Add(FakeDownload(&log_, "pending twin", 3), "Aves_plate001");
    engine_->RunFrames(1);
    Queue().Add(FakeDownload(&log_, "running twin", 3), "Aves_plate001");
    Queue().Add(FakeDownload(&log_, "unnamed", 1));
    Queue().Add(FakeDownload(&log_, "unnamed", 1));
    DownloadBehaviour* running = nullptr;
    EXPECT_FALSE(Queue().Exists("Aves_plate001", running)) << "the bare name finds nothing";
    EXPECT_TRUE(Queue().Exists("DownloadBehaviour:Aves_plate001", running));
    engine_->RunFrames(10);
    // The first runs for 3 frames and the unnamed ones for 1, starting in later frames, so one
    // unnamed download ends before the first and the other after it.
    EXPECT_EQ(log_, (Log{"start first", "start unnamed", "start unnamed", "end unnamed",
                         "end first", "end unnamed"}))
        << "both unnamed ones run; the twins never do";
    // Once the first has ended its name is free and can be used again.
    Queue().Add(FakeDownload(&log_, "again", 1), "Aves_plate001");
    engine_->RunFrames(3);
    EXPECT_EQ(log_.back(), "end again");
}

TEST_F(DownloadManagerTest, ARunningDownloadIsCancelledAfterEighteenSeconds) {
    bool called = false;
    // Far more frames than the test runs, so this download can only go away by being cancelled.
    Queue().Add(FakeDownload(&log_, "slow", 100000), "slow", [&] { called = true; });
    Queue().Add(FakeDownload(&log_, "next", 1), "next");
    engine_->RunFrames(1, 1.0 / 60.0);
    engine::SceneObject* holder =
        AppManager::GetInstance()->GetDownloadManager()->Object().FindChild(
            "DownloadBehaviour:slow");
    ASSERT_NE(holder, nullptr);
    // The reference turns false once the object is gone, where the plain pointer could no longer
    // be used.
    base::Ref<engine::SceneObject> ref(holder);
    // At 60 frames a second this makes 1079 frames in all, about 17.98 s; the three after it bring
    // 1082, about 18.03 s, just past the limit.
    engine_->RunFrames(18 * 60 - 2);
    EXPECT_TRUE(ref) << "not yet past 18 s";
    engine_->RunFrames(3);
    EXPECT_FALSE(ref) << "cancelled and gone";
    // A cancelled download neither calls back nor runs to its end, but it does give up its place
    // in the count.
    EXPECT_FALSE(called);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "end slow"), 0);
    EXPECT_EQ(Queue().currentDownloads, 0);
    EXPECT_NE(std::find(log_.begin(), log_.end(), "end next"), log_.end());
}

TEST_F(DownloadManagerTest, UnnamedDownloadsAreNamedByTheirObjectNumber) {
    Queue().Add(FakeDownload(&log_, "x", 5));
    engine_->RunFrames(1);
    const auto& children = Queue().Object().Children();
    ASSERT_EQ(children.size(), 1u);
    const std::string name = children.front()->Name();
    // Searching backwards from position 0 matches only at the very start of the name.
    ASSERT_EQ(name.rfind("DownloadBehaviour:", 0), 0u);
    // 18 is the length of "DownloadBehaviour:", so what remains is the number alone.
    EXPECT_EQ(name.substr(18), std::to_string(children.front()->InstanceId()));
}

} // namespace
