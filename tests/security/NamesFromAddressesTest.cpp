// Every way the app turns an address or a server's answer into a file name, fed addresses
// that try to climb out of their folder. Whatever the name becomes, the file lands in the
// folder it was meant for, or nothing is written at all.
#include "ar/VideoManager.h"
#include "files/DownloadAndSave.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "tests/localization/LocalizationFixture.h"
#include "tests/support/LoopbackServer.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Address tails that try to leave the folder, in the forms a server or a setting could hold.
const std::vector<std::string>& HostileTails() {
    static const std::vector<std::string> tails = {
        "/videos/Aves_plate001.mp4",
        "/videos/../x.mp4",
        "/abs",
        "//etc/passwd",
        "/a/../../b",
        "/videos/%2e%2e",
        "/videos/%2e%2e%2f%2e%2e%2fescaped",
        "/videos/..%2f..%2fescaped",
        "/videos/..\\..\\escaped",
        "/videos/a\\b",
        "/videos/..",
        "/videos/.",
        "/videos/",
        "/get?file=../../escaped",
        "/videos/x.mp4?name=../../escaped",
        "/videos/x.mp4#../../escaped",
        "/videos/x.mp4?n=..",
    };
    return tails;
}

// What the folders hold: every file below them, as paths relative to `top`.
std::set<std::string> Snapshot(const fs::path& top) {
    std::set<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_directory(error)) {
            files.insert(fs::relative(it->path(), top, error).generic_string());
        }
    }
    return files;
}

class NamesFromAddresses : public l10ntest::LocalizationFixture {
protected:
    // A folder of its own around both storage roots, so that a name climbing one level out of
    // either lands where the snapshot sees it, and nothing else writes there.
    NamesFromAddresses()
        : top_(fs::path(testing::TempDir()) / ("names-" + std::to_string(::getpid()))) {
        fs::remove_all(top_);
        fs::remove_all(data_);
        fs::remove_all(cache_);
        data_ = top_ / "data";
        cache_ = top_ / "cache";
        fs::create_directories(data_);
        fs::create_directories(cache_);
        ContentManager::Configure(data_.string(), cache_.string());
    }
    ~NamesFromAddresses() override {
        engine_.reset();
        std::error_code ignored;
        fs::remove_all(top_, ignored);
    }
    void SetUp() override { Start(); }

    // Runs the frames until `done` or the limit.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            engine_->RunFrames(1, 1.0 / 30.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // The files that appeared since `before`, each of which must sit directly in `folder`
    // under a plain name.
    int ExpectOnlyIn(const std::set<std::string>& before, const fs::path& folder,
                     const std::string& what) {
        const fs::path relativeFolder = fs::relative(folder, top_);
        int written = 0;
        for (const std::string& file : Snapshot(top_)) {
            if (before.contains(file)) {
                continue;
            }
            ++written;
            const fs::path path(file);
            EXPECT_EQ(path.parent_path(), relativeFolder) << what << " wrote " << file;
            const std::string name = path.filename().string();
            EXPECT_TRUE(name != "." && name != ".." && !name.empty()) << what << " wrote " << file;
        }
        return written;
    }

    // The queue has nothing left to run: the download ended, however it ended.
    bool QueueIdle() {
        const DownloadManager* queue = AppManager::GetInstance()->GetDownloadManager();
        return queue->pendingDownloads.empty() && queue->runningDownloads.empty();
    }
    // Lets the next case fetch a name an earlier case stored.
    void EmptyVideoFolder() {
        std::error_code ignored;
        fs::remove_all(cache_ / "videos", ignored);
    }

    // A server that answers every path with the same small body.
    testsupport::RawLoopbackServer server_{
        {"HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Length: 38\r\nConnection: "
         "close\r\n\r\nkey,pt_br,es_pe\nmenu.start,Nova,Nueva\n"}};
    fs::path top_;
};

TEST_F(NamesFromAddresses, TheSavedNameRuleKeepsOnlyAPlainName) {
    for (const std::string& tail : HostileTails()) {
        const std::string url = "https://museum.example" + tail;
        const auto name = FileManager::SavedName(DownloadAndSave(url, "videos/", ""));
        if (!name.Ok()) {
            continue;
        }
        const std::string saved = name.Value();
        EXPECT_FALSE(saved.empty()) << url;
        EXPECT_EQ(saved.find('/'), std::string::npos) << url << " -> " << saved;
        EXPECT_EQ(saved.find('\\'), std::string::npos) << url << " -> " << saved;
        EXPECT_TRUE(saved != "." && saved != "..") << url << " -> " << saved;
        const fs::path file = fs::path("/cache/videos") / saved;
        EXPECT_EQ(file.lexically_normal().parent_path(), "/cache/videos") << url << " -> " << saved;
    }
    // Escapes are names, not paths: nothing decodes them on the way to the disk.
    const auto encoded = FileManager::SavedName(
        DownloadAndSave("https://museum.example/videos/%2e%2e%2fx", "videos/", ""));
    ASSERT_TRUE(encoded.Ok());
    EXPECT_EQ(encoded.Value(), "%2e%2e%2fx");
    EXPECT_EQ(FileManager::GetFilename("a/../../b"), "b");
    EXPECT_EQ(FileManager::GetFilename("/abs"), "abs");
}

TEST_F(NamesFromAddresses, ADownloadNamedByItsAddressStaysInItsFolder) {
    int stored = 0;
    for (const std::string& tail : HostileTails()) {
        const std::string url = server_.Url(tail);
        const std::set<std::string> before = Snapshot(top_);
        DownloadAndSave record(url, "videos/", "");
        record.isTemporary = true;
        bool ended = false;
        auto task = [&]() -> engine::FrameTask {
            co_await Files().DownloadTextureWithoutFeedback(
                record, [&] { ended = true; }, [&](const std::string&) { ended = true; }, 2);
        };
        AppManager::GetInstance()->StartTask(task());
        EXPECT_TRUE(RunUntil([&] { return ended; })) << url;
        stored += ExpectOnlyIn(before, cache_ / "videos", url);
        EmptyVideoFolder();
    }
    EXPECT_GE(stored, 10) << "most of the addresses name a file that is then written";
}

TEST_F(NamesFromAddresses, AVideoNamedByItsLinkStaysInTheVideoFolder) {
    VideoManager& videos = *AppManager::GetInstance()->GetVideoManager();
    int stored = 0;
    for (const std::string& tail : HostileTails()) {
        const std::string link = server_.Url(tail);
        const std::set<std::string> before = Snapshot(top_);
        bool answered = false;
        videos.SetVideoToDownload(
            link, "", [&](const std::string&) { answered = true; }, [&] { answered = true; });
        EXPECT_TRUE(RunUntil([&] { return answered; })) << link;
        stored += ExpectOnlyIn(before, cache_ / "videos", link);
        EmptyVideoFolder();
        // The check looks in the video folder only, whatever the link says.
        EXPECT_FALSE(videos.CheckFile("../" + data_.filename().string()));
    }
    EXPECT_GE(stored, 10) << "most of the links name a file that is then written";
}

TEST_F(NamesFromAddresses, ANewerTableIsStoredUnderItsOwnNameWhateverItsAddress) {
    int version = 1;
    int stored = 0;
    for (const std::string& tail : HostileTails()) {
        const std::string url = server_.Url(tail);
        const std::set<std::string> before = Snapshot(top_);
        fs::remove(data_ / "AppTranslate.csv");
        ++version;
        Manager().OnTranslationReply(R"({"translate_version": )" + std::to_string(version) +
                                     R"(, "translate_url": ")" + url + R"("})");
        engine_->RunFrames(2);
        EXPECT_TRUE(RunUntil([&] { return QueueIdle(); })) << url;
        ExpectOnlyIn(before, data_, url);
        stored += fs::is_regular_file(data_ / "AppTranslate.csv") ? 1 : 0;
    }
    EXPECT_GE(stored, 10) << "most of the addresses deliver the table";
}

} // namespace
