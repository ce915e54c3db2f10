// The rows of the fault matrix that only a manifest of the video folder catches: a body that is
// consistent in itself but not the published file, a file changed on the server, and a cached
// copy that was damaged since it was fetched.
#include "files/DownloadManifest.h"
#include "tests/reliability/FaultFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

using reliability::Body;
using reliability::ReadAll;
using reliability::TemporaryFiles;
namespace fs = std::filesystem;

constexpr const char* kVideo = "flor05";
constexpr std::size_t kSize = 64 * 1024;

// What the server's file is, beside the published one its manifest describes.
enum class Served { Published, Truncated, ErrorPage };
// What the cache holds before the run.
enum class Cached { Nothing, PublishedWithRecord, PublishedWithoutRecord, Older, Damaged };
// What the cache must hold after it.
enum class After { Published, Nothing, Older, AsServed };

// One row sets up the server and the cache, then says what must be left. The fields up to `cached`
// are the set-up, the rest the expectation.
struct VerifyRow {
    const char* name;
    bool manifest;
    Served served;
    // The part after the "=" of the server's --fault flag; nullptr passes no flag.
    const char* fault; // a content server fault on the video, or none
    Cached cached;
    After after;
    // The lower bound is waited for before the run counts as settled; the upper one is checked
    // after some further frames. They are equal in every row, so the count is exact.
    int getsMin;
    int getsMax;
};

void PrintTo(const VerifyRow& row, std::ostream* os) {
    *os << row.name;
}

// Renewals allow four rounds of two tries for a fresh video; a replacement has one round.
const VerifyRow kRows[] = {
    {"AWholeBodyIsTakenAndRecorded", true, Served::Published, nullptr, Cached::Nothing,
     After::Published, 1, 1},
    {"AShortBodyDeclaredConsistentlyIsRefused", true, Served::Truncated, nullptr, Cached::Nothing,
     After::Nothing, 8, 8},
    {"AnErrorPageIsRefused", true, Served::ErrorPage, nullptr, Cached::Nothing, After::Nothing, 8,
     8},
    {"ABodyShorterThanTheFileIsRefused", true, Served::Published, "length:-100", Cached::Nothing,
     After::Nothing, 8, 8},
    {"AnUnchangedCachedCopyIsNotFetched", true, Served::Published, nullptr,
     Cached::PublishedWithRecord, After::Published, 0, 0},
    {"ACachedCopyWithoutItsRecordIsHashedNotFetched", true, Served::Published, nullptr,
     Cached::PublishedWithoutRecord, After::Published, 0, 0},
    {"AChangedFileIsFetchedOnceAndReplacesTheOldCopy", true, Served::Published, nullptr,
     Cached::Older, After::Published, 1, 1},
    {"ADamagedCachedFileIsFetchedAgain", true, Served::Published, nullptr, Cached::Damaged,
     After::Published, 1, 1},
    {"AChangedFileThatArrivesShortLeavesTheOldCopy", true, Served::Truncated, nullptr,
     Cached::Older, After::Older, 2, 2},
    {"WithoutAManifestAShortFileIsTakenAsServed", false, Served::Truncated, nullptr,
     Cached::Nothing, After::AsServed, 1, 1},
};

class VerifiedDownloadTest : public reliability::FaultFixture,
                             public testing::WithParamInterface<VerifyRow> {};

// Goes through a scratch file because the hash is taken from a path. The file is removed again, so
// the next call can use the same path. If hashing fails the entry carries an empty hash.
DownloadManifest::Entry EntryOf(const std::string& bytes, const fs::path& scratch) {
    reliability::WriteAll(scratch, bytes);
    const base::Result<std::string> sha = DownloadManifest::Sha256OfFile(scratch.string());
    fs::remove(scratch);
    return {static_cast<std::int64_t>(bytes.size()), sha.Ok() ? sha.Value() : ""};
}

TEST_P(VerifiedDownloadTest, OnlyThePublishedBytesTakeTheFinalName) {
    const VerifyRow& row = GetParam();
    const std::string filename = std::string(kVideo) + ".mp4";
    const std::string published = Body(kVideo, kSize);
    // Ten bytes shorter than the published file, 65526 against 65536, so the two differ in size as
    // well as in content.
    const std::string older = Body("older flor05", kSize - 10);
    // 65536 / 3 gives 21845 bytes. The server's own file is this short, so the length it declares
    // agrees with the body and only the manifest can tell that bytes are missing.
    const std::string truncated = published.substr(0, kSize / 3);
    const std::string served = row.served == Served::Published ? published
                               : row.served == Served::Truncated
                                   ? truncated
                                   : std::string("<html><body>502 Bad Gateway</body></html>");
    Put(content_ / "videos" / filename, served);
    const fs::path scratch = content_ / "scratch";
    const DownloadManifest::Entry entry = EntryOf(published, scratch);
    if (row.manifest) {
        // The entry always describes the published bytes, whatever the server really holds; that
        // gap is what the refusing rows test.
        Put(content_ / "videos" / "manifest.json",
            DownloadManifest::Write("7", {{filename, entry}, {"flor06.mp4", entry}}));
    }
    std::vector<std::string> flags;
    if (row.fault != nullptr) {
        // For the row with a fault this reads "/videos/flor05.mp4=length:-100".
        flags = {"--fault", "/videos/" + filename + "=" + row.fault};
    }
    reliability::ContentServer& server = Serve(flags);
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    Start();
    const fs::path file = cache_ / "videos" / filename;
    const std::string record = VideoManager::RecordPath(filename);
    // The cache is filled after Start and before the manifest is asked for, so the app first
    // judges these files with the download below.
    switch (row.cached) {
    case Cached::Nothing:
        break;
    case Cached::PublishedWithRecord:
    case Cached::Damaged:
        Put(file, published);
        ASSERT_TRUE(DownloadManifest::WriteRecord(record, file.string(), entry).Ok());
        if (row.cached == Cached::Damaged) {
            // The damaged copy starts as a good one with a matching record. One flipped bit leaves
            // the size as it was, so a size check cannot notice it.
            std::string damaged = published;
            damaged[kSize / 2] ^= 1;
            Put(file, damaged);
            // Moves the time on by a second, so that it differs from the one at which the record
            // was made even if both writes fell within one clock tick.
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
        }
        break;
    case Cached::PublishedWithoutRecord:
        Put(file, published);
        break;
    case Cached::Older:
        Put(file, older);
        // The record fits the older bytes, so this copy is intact and merely no longer the one the
        // manifest lists.
        ASSERT_TRUE(
            DownloadManifest::WriteRecord(record, file.string(), EntryOf(older, scratch)).Ok());
        break;
    }

    std::optional<std::string> answer;
    bool failed = false;
    // The download is asked for straight away, without waiting for the manifest, as a caller in
    // the app may do; the wait below covers both.
    Videos().RefreshManifest();
    Videos().DownloadVideo(
        kVideo, [&](const std::string& text) { answer = text; }, [&] { failed = true; });
    // Empty for After::Nothing, where the file's absence is checked and this text is not compared.
    const std::string expected = row.after == After::Published  ? published
                                 : row.after == After::Older    ? older
                                 : row.after == After::AsServed ? served
                                                                : std::string();
    const auto gets = [&] { return server.Requests("GET", "/videos/" + filename); };
    // An answer alone does not end the wait, as an older copy may be offered while its replacement
    // is still on the way. The request count matters where the old copy must stay: the file
    // already equals `expected` at the outset, so only the two requests show that the replacement
    // was tried.
    const auto settled = [&] {
        return (answer.has_value() || failed) && !Videos().FetchingManifest() &&
               Queue().currentDownloads == 0 && Queue().pendingDownloads.empty() &&
               gets() >= row.getsMin &&
               (row.after == After::Nothing ? !fs::exists(file) : ReadAll(file) == expected);
    };
    ASSERT_TRUE(RunUntil(settled, 30.0)) << server.Log();
    // Frames enough for a late check or a second fetch to show itself.
    engine_->RunFrames(40, 0.05);

    // A refused replacement is not a failure to the caller, who still has the older copy; only a
    // video with nothing to show calls the failure handler.
    EXPECT_EQ(failed, row.after == After::Nothing);
    EXPECT_LE(gets(), row.getsMax) << server.Log();
    // Holds for the row without a manifest too: a missing one is asked for once and not retried.
    EXPECT_EQ(server.Requests("GET", "/videos/manifest.json"), 1);
    if (row.after == After::Nothing) {
        EXPECT_FALSE(fs::exists(file)) << "a refused body never takes the final name";
    } else {
        EXPECT_EQ(ReadAll(file), expected);
    }
    // Whatever matches the manifest is known to match at the next start without hashing.
    EXPECT_EQ(DownloadManifest::RecordMatches(record, file.string(), entry),
              row.manifest && row.after == After::Published);
    EXPECT_TRUE(TemporaryFiles(cache_).empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, VerifiedDownloadTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<VerifyRow>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
