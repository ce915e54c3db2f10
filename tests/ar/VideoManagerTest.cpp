/*
 * Checks the video catalogue, the cache lookup and the batch download, first with files planted in
 * the cache and then against a content server process. SetUp starts the app, so Videos() reaches
 * the manager through the live AppManager. The batch tests prepare files under the catalogue's
 * names, call DownloadArVideos and read the outcome from videosLoaded, the progress text,
 * FailedCount and the captured console.
 */
#include "ar/VideoManager.h"

#include "files/DownloadManager.h"
#include "platform/engine/ConsoleCapture.h"
#include "server/ServerConfig.h"
#include "tests/files/FileStoreFixture.h"
#include "tests/support/ContentServerProcess.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

class VideoManagerTest : public filestest::FileStoreFixture {
protected:
    void SetUp() override { Start(); }
    VideoManager& Videos() { return *AppManager::GetInstance()->GetVideoManager(); }
    // Plants plain text, not a playable video: the tests that use it depend on file names and
    // counts, not on content.
    void Cache(const std::string& name) { Put(cache_ / "videos" / (name + ".mp4"), "video"); }
};

TEST_F(VideoManagerTest, TheCatalogueNamesEveryVideo) {
    const std::vector<std::string> names = Videos().ArVideoNames();
    ASSERT_EQ(names.size(), 72u);
    EXPECT_EQ(names[0], "velmar1");
    // Three names come before the plates, so index 3 + 6 is the seventh plate, 007.
    EXPECT_EQ(names[3 + 6], "Aves_plate007");
    EXPECT_EQ(names[3 + 47], "Aves_plate048");
    // The 48 plates end at index 50, so flor01 belongs at 51 and flor07 at 57; 72 - 51 leaves 21
    // entries from there on.
    EXPECT_EQ(names[3 + 48 + 6], "flor07");
    EXPECT_EQ(Videos().librasVideos,
              (std::vector<std::string>{"Datasheet", "Velmar", "Tessk", "Quorind", "Presentation",
                                        "Project"}));
    EXPECT_EQ(Videos().getDownloadProgress(), "0/72");
    EXPECT_EQ(VideoManager::GetBaseVideoPath(), cache_.string() + "/videos/");
    Cache("flor01");
    EXPECT_TRUE(Videos().CheckFile("flor01.mp4"));
    // Only the last part of the path counts: the file lies directly in the videos folder, not
    // under a/b.
    EXPECT_TRUE(Videos().CheckFile("a/b/flor01.mp4"));
    EXPECT_FALSE(Videos().CheckFile("a/b/flor02.mp4"));
}

TEST_F(VideoManagerTest, AFullCacheEndsTheBatchInItsFirstStep) {
    for (const std::string& name : Videos().ArVideoNames()) {
        Cache(name);
    }
    engine::ConsoleCapture console;
    // No frame runs before the checks, so with every file cached the whole batch has to finish
    // inside this call.
    Videos().DownloadArVideos();
    EXPECT_TRUE(Videos().videosLoaded);
    EXPECT_EQ(Videos().getDownloadProgress(), "72/72");
    EXPECT_TRUE(console.Contains("Total videos loaded = 1"));
    EXPECT_TRUE(console.Contains("Total videos loaded = 72"));
    EXPECT_EQ(Videos().FailedCount(), 0);
}

TEST_F(VideoManagerTest, ASecondRequestForAQueuedLibrasVideoIsDropped) {
    engine::ConsoleCapture console;
    Videos().DownloadSingleLibrasVideo("Presentation");
    // No frame has run since the first request, so that one is still pending when this one
    // arrives.
    Videos().DownloadSingleLibrasVideo("Presentation");
    auto* queue = AppManager::GetInstance()->GetDownloadManager();
    EXPECT_EQ(queue->pendingDownloads.size(), 1u);
    EXPECT_FALSE(console.Contains("Presentation video downloaded"));
}

TEST_F(VideoManagerTest, ABatchEndsEvenWhenSomeVideosCannotBeFetched) {
    // The process id keeps test processes that run side by side out of each other's folder.
    const fs::path root = data_.parent_path() / ("videos-" + std::to_string(::getpid()));
    fs::create_directories(root / "videos");
    const std::vector<std::string> names = Videos().ArVideoNames();
    for (const std::string& name : names) {
        // Two names are left out, so the server has 70 of the 72 videos.
        if (name != "Aves_plate013" && name != "flor21") {
            std::ofstream(root / "videos" / (name + ".mp4")) << "bytes of " << name;
        }
    }
    apptest::ContentServerProcess server(MUSEUM_CONTENT_SERVER, root);
    ASSERT_GT(server.Port(), 0);
    ServerConfig config;
    config.videos_link = server.Base() + "/videos/";
    ServerConfig::Set(config);

    engine::ConsoleCapture console;
    Videos().DownloadArVideos();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Downloads move on as frames run. The 60 second limit turns a batch that never ends into a
    // failed check instead of a hang.
    while (!Videos().videosLoaded && std::chrono::steady_clock::now() < deadline) {
        engine_->RunFrames(1, 1.0 / 30.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(Videos().videosLoaded) << Videos().getDownloadProgress();
    // Progress counts finished videos, failed ones too: 70 fetched + 2 failed = 72.
    EXPECT_EQ(Videos().getDownloadProgress(), "72/72");
    EXPECT_EQ(Videos().FailedCount(), 2);
    EXPECT_TRUE(console.Contains("Aves_plate013 video failed"));
    EXPECT_TRUE(fs::exists(cache_ / "videos" / "Aves_plate001.mp4"));
    EXPECT_FALSE(fs::exists(cache_ / "videos" / "flor21.mp4")) << "no file for a failed video";
    // The settings are shared by the whole process, so the defaults go back for later tests.
    ServerConfig::Set(ServerConfig{});
    fs::remove_all(root);
}

} // namespace
