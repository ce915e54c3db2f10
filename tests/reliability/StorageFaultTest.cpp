// The storage rows of the fault matrix: a read-only cache or persistent folder, and a disk that
// fills up during a write. Each folder is a small tmpfs mounted by the test; where mounting is
// not allowed the row is skipped and says why.
#include "platform/engine/ConsoleCapture.h"
#include "tests/reliability/FaultFixture.h"
#include "tests/support/ArVideos.h"

#include <gtest/gtest.h>

namespace {

using reliability::Body;
using reliability::ReadAll;
using reliability::SmallFilesystem;
using reliability::TemporaryFiles;
namespace fs = std::filesystem;

// Each test mounts a filesystem over one of the fixture's folders first and puts files there
// afterwards, since a mount hides what the folder held before. Read-only rows are sealed once
// filled, and only then does the app start. The helpers derive each video's bytes from its name,
// so what reached the cache can be checked without asking the server.
class StorageFaultTest : public reliability::FaultFixture {
protected:
    ~StorageFaultTest() override {
        // The folders go before their mounts do.
        engine_.reset();
        // This destructor runs before the base class's own, so the engine and the mounts are both
        // gone by the time FaultFixture tears down.
        mounts_.clear();
    }
    // A tmpfs of `bytes` over `folder`; false (and the test skipped) when it cannot be made.
    SmallFilesystem* Mount(const fs::path& folder, std::size_t bytes) {
        // The entry stays in the list even when mounting failed, because MOUNT_OR_SKIP then asks
        // the last one for the reason. The list owns the object; the pointer handed out stays good
        // as the list grows, since the elements are unique_ptrs.
        mounts_.push_back(std::make_unique<SmallFilesystem>(folder, bytes));
        return mounts_.back()->Mounted() ? mounts_.back().get() : nullptr;
    }
    // The size must be the one later given to ExpectCachedVideosWhole, which builds the same
    // bodies again to compare.
    void PublishArVideos(std::size_t size) {
        for (const std::string& name : ArNames()) {
            Put(content_ / "videos" / (name + ".mp4"), Body(name, size));
        }
    }
    static std::vector<std::string> ArNames() { return apptest::ArVideoNames(); }
    // Runs the AR batch to its end.
    void FetchArVideos() {
        // A timeout ends only this helper, as a fatal assertion returns from the function it
        // stands in; the calling test goes on to its own checks.
        Videos().DownloadArVideos();
        ASSERT_TRUE(RunUntil([&] { return Videos().videosLoaded; }, 60.0))
            << Videos().getDownloadProgress();
    }
    // Every video under its final name is the server's whole copy, except the older one.
    int ExpectCachedVideosWhole(std::size_t size) {
        // A missing video is not an error here, only not counted, so the caller decides how many
        // there should be. velmar1 is passed over because the tests put an older copy under that
        // name.
        int whole = 0;
        for (const std::string& name : ArNames()) {
            const fs::path file = cache_ / "videos" / (name + ".mp4");
            if (name == "velmar1" || !fs::exists(file)) {
                continue;
            }
            EXPECT_EQ(ReadAll(file), Body(name, size)) << name << " is not whole";
            ++whole;
        }
        return whole;
    }

    std::vector<std::unique_ptr<SmallFilesystem>> mounts_;

    // GETs of the AR videos the server logged.
    static int VideoGets(const reliability::ContentServer& server) {
        int gets = 0;
        for (const std::string& name : ArNames()) {
            gets += server.Requests("GET", "/videos/" + name + ".mp4");
        }
        return gets;
    }
    // Console lines that name a cause, and whether each names the folder too.
    static std::vector<std::string> LinesNaming(const engine::ConsoleCapture& console,
                                                const std::string& cause) {
        // The whole line is kept, one entry for each time it was printed, so callers can check
        // both that a cause was told once and that its text holds the folder.
        std::vector<std::string> lines;
        for (const auto& line : console.Lines()) {
            if (line.text.find(cause) != std::string::npos) {
                lines.push_back(line.text);
            }
        }
        return lines;
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it is written in, which
// must be the test body. It also declares `mounted` in the test's scope, so it can stand there
// only once.
#define MOUNT_OR_SKIP(folder, bytes)                                                               \
    SmallFilesystem* mounted = Mount(folder, bytes);                                               \
    if (mounted == nullptr) {                                                                      \
        GTEST_SKIP() << "a small filesystem cannot be mounted here (" << mounts_.back()->Why()     \
                     << "); the row needs the right to mount a tmpfs";                             \
    }

// A cache that cannot be written is no network failure: it is named once, with its folder,
// and nothing is fetched that could not be stored.
struct ReadOnlyRow {
    // Becomes the end of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    bool videoFolder; // the videos folder exists, with an older copy in it
};

// GoogleTest finds this by argument type and prints the row's name in place of the struct's raw
// bytes.
void PrintTo(const ReadOnlyRow& row, std::ostream* os) {
    *os << row.name;
}

class ReadOnlyCacheTest : public StorageFaultTest,
                          public testing::WithParamInterface<ReadOnlyRow> {};

TEST_P(ReadOnlyCacheTest, NamesTheCauseOnceAndFetchesNothing) {
    MOUNT_OR_SKIP(cache_, 1 << 20);
    const bool older = GetParam().videoFolder;
    if (older) {
        // Must come before MakeReadOnly, after which the test could not write here either. Put on
        // the mount, the copy also brings the videos folder into being; the other row has none.
        Put(cache_ / "videos" / "velmar1.mp4", "older cached copy");
    }
    ASSERT_TRUE(mounted->MakeReadOnly());
    PublishArVideos(4096);
    reliability::ContentServer& server = Serve({});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    // Made before Start, so that a cause told during start-up counts towards the single line
    // expected.
    engine::ConsoleCapture console;
    Start();

    FetchArVideos();
    // There are 72 videos; with velmar1 already cached, 72 - 1 = 71 are left to fail.
    EXPECT_EQ(Videos().FailedCount(), older ? 71 : 72)
        << "every video but the cached one fails, and the visitor is told";
    const std::vector<std::string> named = LinesNaming(console, "Read-only file system");
    ASSERT_EQ(named.size(), 1u) << "the cause is named once";
    EXPECT_NE(named[0].find((cache_ / "videos").string()), std::string::npos) << named[0];
    // Without the videos folder, going on to open a file in it after failing to create it would
    // give this text and hide the real cause.
    EXPECT_FALSE(console.Contains("No such file or directory"));
    EXPECT_EQ(console.Count("FAIL ON IMAGE DOWNLOAD TRY"), 0u) << "no network failure is told";
    EXPECT_EQ(VideoGets(server), 0) << "nothing is fetched that cannot be stored";
    if (older) {
        EXPECT_EQ(ReadAll(cache_ / "videos" / "velmar1.mp4"), "older cached copy");
        EXPECT_TRUE(Videos().CheckFile("velmar1.mp4")) << "what is cached is still offered";
    }
    EXPECT_EQ(ExpectCachedVideosWhole(4096), 0);
    EXPECT_TRUE(TemporaryFiles(cache_).empty());
}

const ReadOnlyRow kReadOnlyRows[] = {{"WithAnOlderCopy", true}, {"WithoutItsVideoFolder", false}};

INSTANTIATE_TEST_SUITE_P(Rows, ReadOnlyCacheTest, testing::ValuesIn(kReadOnlyRows),
                         [](const testing::TestParamInfo<ReadOnlyRow>& row) {
                             return std::string(row.param.name);
                         });

// With 4 KiB pages the older copy takes 4 of the 160 KiB, and the remaining 156 hold at most nine
// videos of 16 KiB. So at least 72 - 1 - 9 = 62 videos must fail, while the first ones still
// succeed.
TEST_F(StorageFaultTest, ADiskThatFillsUpDuringTheFetch) {
    // Room for the older copy and a few videos; the fetch runs out of space part way.
    MOUNT_OR_SKIP(cache_, 160 * 1024);
    Put(cache_ / "videos" / "velmar1.mp4", "older cached copy");
    PublishArVideos(16 * 1024);
    reliability::ContentServer& server = Serve({});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    engine::ConsoleCapture console;
    Start();

    FetchArVideos();
    const int whole = ExpectCachedVideosWhole(16 * 1024);
    EXPECT_GT(whole, 0) << "the first videos fit";
    EXPECT_GT(Videos().FailedCount(), 0);
    // The 1 is velmar1, which is neither fetched whole nor failed. With nine stored, the sum is 9
    // + 1 + 62 = 72; a video that was lost silently, or counted twice, would break it.
    EXPECT_EQ(whole + 1 + Videos().FailedCount(), 72) << "each video is either whole or failed";
    const std::vector<std::string> named = LinesNaming(console, "No space left on device");
    ASSERT_EQ(named.size(), 1u) << "the cause is named once: " << testing::PrintToString(named);
    EXPECT_NE(named[0].find((cache_ / "videos").string()), std::string::npos) << named[0];
    EXPECT_EQ(console.Count("FAIL ON IMAGE DOWNLOAD TRY"), 0u);
    // At most one and not exactly one: a video whose turn comes after the disk is full need not be
    // requested at all.
    for (const std::string& name : ArNames()) {
        EXPECT_LE(server.Requests("GET", "/videos/" + name + ".mp4"), 1)
            << name << " is not fetched again because it could not be written";
    }
    EXPECT_EQ(ReadAll(cache_ / "videos" / "velmar1.mp4"), "older cached copy");
    EXPECT_TRUE(TemporaryFiles(cache_).empty()) << "a write cut short leaves nothing behind";
}

// Builds a translation table whose menu.title is `word` in both languages, so a lookup tells which
// table is in use. Whole filler rows are added until `size` is reached, so the text may run over
// by part of a row: for "Antigo" and 100, the first two lines take 41 bytes and two fillers of 31
// bring it to 103.
std::string Table(const std::string& word, std::size_t size) {
    std::string text = "key,pt_br,es_pe\nmenu.title," + word + "," + word + "\n";
    for (int i = 0; text.size() < size; ++i) {
        text += "filler." + std::to_string(i) + "," + Body(word + std::to_string(i), 20) + ",\n";
    }
    return text;
}

TEST_F(StorageFaultTest, AReadOnlyPersistentFolder) {
    MOUNT_OR_SKIP(data_, 1 << 20);
    // Keeps start-up from taking this for a first launch, in which the folder would be emptied;
    // the older table has to be there to fall back on.
    Put(data_ / "dmVyc2lvbg==.json", "marker");
    const std::string older = Table("Antigo", 2000);
    Put(data_ / "AppTranslate.csv", older);
    ASSERT_TRUE(mounted->MakeReadOnly());
    Put(content_ / "translations" / "AppTranslate.csv", Table("Novo", 8000));
    reliability::ContentServer& server = Serve({});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    engine::ConsoleCapture console;
    Start();
    ASSERT_EQ(Texts().GetValue("menu.title"), "Antigo");

    // The queue is idle before the check gets going, so waiting for idleness alone could end at
    // once. The flag remembers that it was seen running, and only a stop after that ends the wait.
    bool started = false;
    Texts().CheckLocalization();
    ASSERT_TRUE(RunUntil([&] {
        started = started || Queue().hasStarted();
        return started && !Queue().hasStarted();
    }));
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "Read-only file system"))
        << "the failed write is reported";
    EXPECT_EQ(ReadAll(data_ / "AppTranslate.csv"), older);
    EXPECT_EQ(Texts().GetValue("menu.title"), "Antigo") << "the older table stays in use";
    EXPECT_EQ(server.Requests("GET", "/translations/AppTranslate.csv"), 4) << "tried and retried";
    EXPECT_TRUE(TemporaryFiles(data_).empty());
}

TEST_F(StorageFaultTest, AReadOnlyPersistentFolderAtTheFirstLaunch) {
    // No version marker, and a folder that cannot be emptied or written: start-up reports it
    // and goes on.
    MOUNT_OR_SKIP(data_, 64 * 1024);
    // Removing a file that is not there is no error for fs::remove, so this holds whether or not
    // the mounted folder has a marker.
    fs::remove(data_ / "dmVyc2lvbg==.json");
    Put(data_ / "AppTranslate.csv", Table("Antigo", 100));
    ASSERT_TRUE(mounted->MakeReadOnly());
    engine::ConsoleCapture console;
    Start();
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "version check:"));
    // The table outlives the attempt to empty the folder, which shows that start-up went on past
    // the failure.
    EXPECT_TRUE(fs::exists(data_ / "AppTranslate.csv"));
    EXPECT_NE(AppManager::GetInstance()->GetInterfaceManager(), nullptr);
}

TEST_F(StorageFaultTest, ADiskThatFillsUpDuringTheTableWrite) {
    MOUNT_OR_SKIP(data_, 64 * 1024);
    Put(data_ / "dmVyc2lvbg==.json", "marker");
    const std::string older = Table("Antigo", 8000);
    Put(data_ / "AppTranslate.csv", older);
    // Leaves too little room for the new table but enough to begin it. With 4 KiB pages the marker
    // takes 4 KiB, the older table 8 and this file 40, so about 12 of 64 KiB are free, while 30000
    // bytes need 32.
    Put(data_ / "filler", std::string(40 * 1024, 'f'));
    Put(content_ / "translations" / "AppTranslate.csv", Table("Novo", 30000));
    reliability::ContentServer& server = Serve({});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    engine::ConsoleCapture console;
    Start();

    bool started = false;
    Texts().CheckLocalization();
    ASSERT_TRUE(RunUntil([&] {
        started = started || Queue().hasStarted();
        return started && !Queue().hasStarted();
    }));
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "No space left on device"));
    // The older table is still complete after a write that broke off part way, so the new one must
    // not be written over it in place.
    EXPECT_EQ(ReadAll(data_ / "AppTranslate.csv"), older);
    EXPECT_EQ(Texts().GetValue("menu.title"), "Antigo");
    EXPECT_EQ(Texts().CheckCurrentVersion(), 0);
    EXPECT_TRUE(TemporaryFiles(data_).empty());
}

} // namespace
