#include "tests/files/FileStoreFixture.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class VersionMarkerTest : public filestest::FileStoreFixture {};

TEST_F(VersionMarkerTest, FirstLaunchWritesTheMarkerAndAMissingMarkerEmptiesTheFolder) {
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
    engine_.reset();
    AppManager::ResetProcessState();
    engine_ = std::make_unique<engine::Engine>(
        engine::EngineConfig{MUSEUM_TEST_DATA_DIR "/app-scenes", nullptr, &device_});
    app::RegisterAppTypes(*engine_);
    engine_->Types().Register<apptest::RecordingView>();
    Start();
    EXPECT_TRUE(fs::exists(data_ / "AppTranslate.csv"));
}

} // namespace
