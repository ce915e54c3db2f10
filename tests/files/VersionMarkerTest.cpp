/*
 * Starts the app on prepared data and cache folders and checks when the data folder is emptied.
 * The marker file with the app version decides: without it a start wipes the folder and writes it,
 * with it the files stay. The marker may appear only after a complete wipe, so a partial one is
 * repeated on the next start.
 */
#include "tests/files/FileStoreFixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class VersionMarkerTest : public filestest::FileStoreFixture {
protected:
    // Makes the file impossible to delete, even for root; false where the file system or the
    // process cannot.
    static bool SetImmutable(const fs::path& file, bool on) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        // The present flags are read first, so that setting or clearing the immutable one leaves
        // the others as they were.
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    // Stands in for a new launch of the app: engine and process state are built anew, while the
    // device and the files on disk carry over.
    void Restart() {
        engine_.reset();
        AppManager::ResetProcessState();
        engine_ = std::make_unique<engine::Engine>(
            engine::EngineConfig{MUSEUM_TEST_DATA_DIR "/app-scenes", nullptr, &device_});
        app::RegisterAppTypes(*engine_);
        engine_->Types().Register<apptest::RecordingView>();
        Start();
    }
};

TEST_F(VersionMarkerTest, FirstLaunchWritesTheMarkerAndAMissingMarkerEmptiesTheFolder) {
    // Set before the start, because the marker written there must hold this version.
    device_.SetAppVersion("2.4.1");
    Put(cache_ / "videos" / "Aves_plate001.mp4", "video bytes");
    Put(data_ / "AppTranslate.csv", "downloaded table");
    Start();
    const fs::path marker = data_ / "dmVyc2lvbg==.json";
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(data_ / "AppTranslate.csv")) << "first launch: the folder is emptied";
    EXPECT_EQ(Files().LoadTextFile("dmVyc2lvbg==", "", true, false, "json").Value(), "2.4.1");
    EXPECT_TRUE(fs::exists(cache_ / "videos" / "Aves_plate001.mp4")) << "cached videos stay";

    // A second launch finds the marker and deletes nothing.
    Put(data_ / "AppTranslate.csv", "downloaded table");
    Restart();
    EXPECT_TRUE(fs::exists(data_ / "AppTranslate.csv"));
}

TEST_F(VersionMarkerTest, AnIncompleteWipeWritesNoMarkerSoTheNextStartTriesAgain) {
    const fs::path held = data_ / "old" / "held.bin";
    Put(held, "cannot be deleted");
    if (!SetImmutable(held, true)) {
        GTEST_SKIP() << "files cannot be made undeletable here";
    }
    Start();
    // The outcome is saved and the flag lifted before any check, as the wipe in the restart below
    // can succeed only on a deletable file.
    const bool stayed = fs::exists(held);
    SetImmutable(held, false);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(fs::exists(data_ / "dmVyc2lvbg==.json")) << "no marker without a complete wipe";
    EXPECT_NE(Screens().CurrentInterface(), nullptr) << "the app still starts";

    Restart();
    EXPECT_FALSE(fs::exists(data_ / "old")) << "the next start wipes";
    EXPECT_TRUE(fs::exists(data_ / "dmVyc2lvbg==.json"));
}

} // namespace
