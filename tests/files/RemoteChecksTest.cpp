/*
 * Checks how the total size and the existence of remote files are found, against a loopback
 * server. Each question has a direct form, which takes the server's base address and returns the
 * answer, and a frame task, which takes full addresses and answers through a callback. The case
 * tables put both through the same lists, and the server's request count shows where a check
 * stops.
 */
#include "platform/engine/ConsoleCapture.h"
#include "tests/files/RemoteFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using Names = std::vector<std::string>;

class RemoteChecksTest : public filestest::RemoteFixture {
protected:
    Names Addresses(const Names& paths) {
        Names urls;
        for (const std::string& path : paths) {
            // An empty path stays empty and does not become the server's root, so both forms meet
            // the same empty entry at the same position.
            urls.push_back(path.empty() ? "" : server_.Url(path));
        }
        return urls;
    }
};

TEST_F(RemoteChecksTest, SizesAddWhatRemainsAndWhatIsStoredWhenAsked) {
    Put(data_ / "stored.bin", "12345");
    // The lists are paired by position: the last address belongs to stored.bin, the one file on
    // disk.
    const Names files = {"/bytes?n=100", "/chunked?n=10", "/status/404", "", "/bytes?n=7"};
    const Names inDisk = {"a.bin", "b.bin", "c.bin", "d.bin", "stored.bin"};
    struct Case {
        const char* name;
        bool returnContentInDisk;
        std::int64_t total;
    };
    // The sum is 100 for the first file, -1 for the chunked one and nothing for the 404 or the
    // empty entry, so 99. With stored content the 5 bytes on disk are added, not the 7 the server
    // would send, giving 104.
    for (const Case& c : {Case{"remaining only", false, 100 - 1}, Case{"with stored", true, 104}}) {
        engine::ConsoleCapture console;
        EXPECT_EQ(Files().GetTotalFileSize(server_.Url(""), files, inDisk, c.returnContentInDisk),
                  c.total)
            << c.name << ": a reply without Content-Length counts -1";
        EXPECT_TRUE(console.Contains("Dont found file: /status/404")) << c.name;

        // An empty optional means no answer yet, which a plain 0 could not show.
        std::optional<std::int64_t> total;
        Run(Files().GetDropboxTotalFileSize([&](std::int64_t t) { total = t; }, files, inDisk,
                                            Addresses(files), c.returnContentInDisk));
        ASSERT_TRUE(RunUntil([&] { return total.has_value(); })) << c.name;
        EXPECT_EQ(*total, c.total) << c.name;
        EXPECT_TRUE(console.Contains("Didnt found file: /status/404")) << c.name;
        EXPECT_TRUE(console.Contains(server_.Url("/bytes?n=100"))) << c.name;
    }
}

TEST_F(RemoteChecksTest, EverythingStoredAndNotAskedForIsZeroWithoutARequest) {
    Put(data_ / "one.bin", "1");
    Put(data_ / "two.bin", "22");
    EXPECT_EQ(Files().GetTotalFileSize(server_.Url(""), {"/bytes?n=1", "/bytes?n=2"},
                                       {"one.bin", "two.bin"}, false),
              0);
    EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(RemoteChecksTest, ExistenceNeedsEveryEntryWithANonZeroLength) {
    struct Case {
        const char* name;
        Names files;
        bool exists;
        int requests;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, true, 0},
        {"all there", {"/bytes?n=5", "/bytes?n=9"}, true, 2},
        {"no Content-Length counts as there", {"/chunked?n=5"}, true, 1},
        {"empty entry first", {"", "/bytes?n=5"}, false, 0},
        {"zero length", {"/bytes?n=0", "/bytes?n=5"}, false, 1},
        {"missing", {"/bytes?n=5", "/status/404", "/bytes?n=5"}, false, 2},
    };
    for (const Case& c : cases) {
        // The server counts across all cases, so each one compares differences.
        int before = server_.RequestCount();
        EXPECT_EQ(Files().AllFilesExists(server_.Url(""), c.files), c.exists) << c.name;
        EXPECT_EQ(server_.RequestCount() - before, c.requests) << c.name << ": stops at the first";

        before = server_.RequestCount();
        int calls = 0;
        // Starts as the opposite of what is expected, so a wrong or unset answer cannot pass.
        bool answer = !c.exists;
        Run(Files().AllFilesExistsDropbox(
            [&](bool exists) {
                answer = exists;
                ++calls;
            },
            c.files, Addresses(c.files)));
        ASSERT_TRUE(RunUntil([&] { return calls > 0; })) << c.name;
        // Extra frames give a second callback the chance to show itself.
        engine_->RunFrames(3);
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(answer, c.exists) << c.name;
        EXPECT_EQ(server_.RequestCount() - before, c.requests) << c.name;
    }
}

} // namespace
