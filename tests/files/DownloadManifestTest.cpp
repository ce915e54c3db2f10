/*
 * Checks how a download manifest is parsed, written and hashed, and how a small record vouches for
 * a file already on disk. A table of texts runs through Parse, one test per row, with just the
 * verdict compared, while another test sends entries through Write and back through Parse. The
 * last test uses a real file and follows its record from absent, to matching, to outdated.
 */
#include "files/DownloadManifest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Has the length of a SHA-256 digest in hex, so a refused row that uses it is refused for another
// reason. It must stay above kParseRows, whose initialisers read it.
const std::string kSha(64, 'a');

struct ParseRow {
    const char* name;
    std::string text;
    bool ok;
};

// GoogleTest finds this by argument-dependent lookup and prints the name, not the text, which in
// TooLarge is longer than MAX_BYTES.
void PrintTo(const ParseRow& row, std::ostream* os) {
    *os << row.name;
}

// An empty file list is accepted, a missing version is not. In TooLarge the padding alone is
// MAX_BYTES long, so the keys and braces around it push the text over the limit.
const ParseRow kParseRows[] = {
    {"AManifest",
     R"({"version": "3", "files": [{"name": "a.mp4", "size": 5, "sha256": ")" + kSha + R"("}]})",
     true},
    {"NoFiles", R"({"version": "3", "files": []})", true},
    {"NotJson", "<html>502 Bad Gateway</html>", false},
    {"NoVersion", R"({"files": []})", false},
    {"ANumberForVersion", R"({"version": 3, "files": []})", false},
    {"AShortSha", R"({"version": "3", "files": [{"name": "a.mp4", "size": 5, "sha256": "ab"}]})",
     false},
    {"AnUpperCaseSha",
     R"({"version": "3", "files": [{"name": "a.mp4", "size": 5, "sha256": ")" +
         std::string(64, 'A') + R"("}]})",
     false},
    {"ANegativeSize",
     R"({"version": "3", "files": [{"name": "a.mp4", "size": -5, "sha256": ")" + kSha + R"("}]})",
     false},
    {"ANameTwice",
     R"({"version": "3", "files": [{"name": "a", "size": 1, "sha256": ")" + kSha +
         R"("}, {"name": "a", "size": 2, "sha256": ")" + kSha + R"("}]})",
     false},
    {"TooDeep", R"({"version": "3", "files": [[[[[[]]]]]]})", false},
    {"TooLarge",
     R"({"version": "3", "files": [], "pad": ")" + std::string(DownloadManifest::MAX_BYTES, 'x') +
         R"("})",
     false},
};

class ManifestParse : public testing::TestWithParam<ParseRow> {};

TEST_P(ManifestParse, TakesOnlyAWholeManifest) {
    const base::Result<DownloadManifest> parsed = DownloadManifest::Parse(GetParam().text);
    EXPECT_EQ(parsed.Ok(), GetParam().ok) << parsed.ErrorText();
}

INSTANTIATE_TEST_SUITE_P(Rows, ManifestParse, testing::ValuesIn(kParseRows),
                         [](const testing::TestParamInfo<ParseRow>& row) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so the row names have no spaces.
                             return std::string(row.param.name);
                         });

TEST(DownloadManifest, WhatIsWrittenReadsBack) {
    // The quotation marks survive only if Write escapes them; the other entry has size 0, which
    // must not be refused like a negative one.
    const std::map<std::string, DownloadManifest::Entry> files = {
        {"b \"quoted\".mp4", {12, DownloadManifest::Sha256OfBytes("x")}},
        {"a.mp4", {0, DownloadManifest::Sha256OfBytes("")}}};
    const base::Result<DownloadManifest> parsed =
        DownloadManifest::Parse(DownloadManifest::Write("v1", files));
    ASSERT_TRUE(parsed.Ok()) << parsed.ErrorText();
    EXPECT_EQ(parsed->Version(), "v1");
    EXPECT_EQ(parsed->Size(), 2u);
    ASSERT_NE(parsed->Find("b \"quoted\".mp4"), nullptr);
    EXPECT_EQ(*parsed->Find("b \"quoted\".mp4"), files.at("b \"quoted\".mp4"));
    EXPECT_EQ(parsed->Find("c.mp4"), nullptr);
    // The known digests of "" and "abc".
    EXPECT_EQ(DownloadManifest::Sha256OfBytes(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DownloadManifest::Sha256OfBytes("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DownloadManifest, ARecordHoldsOnlyWhileTheFileIsUntouched) {
    const fs::path folder =
        fs::temp_directory_path() / ("manifest-record-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "v.mp4";
    // The folder "checked" does not exist yet, so WriteRecord has to create it.
    const std::string record = (folder / "checked" / "v.mp4").string();
    // The temporary stream closes at the end of this statement, so all 11 bytes are written before
    // the file is hashed.
    std::ofstream(file, std::ios::binary) << "video bytes";
    const base::Result<std::string> sha = DownloadManifest::Sha256OfFile(file.string());
    ASSERT_TRUE(sha.Ok());
    EXPECT_EQ(sha.Value(), DownloadManifest::Sha256OfBytes("video bytes"));
    const DownloadManifest::Entry entry{11, sha.Value()};
    EXPECT_FALSE(DownloadManifest::RecordMatches(record, file.string(), entry)) << "no record yet";
    ASSERT_TRUE(DownloadManifest::WriteRecord(record, file.string(), entry).Ok());
    EXPECT_TRUE(DownloadManifest::RecordMatches(record, file.string(), entry));
    EXPECT_FALSE(DownloadManifest::RecordMatches(record, file.string(),
                                                 {11, DownloadManifest::Sha256OfBytes("other")}))
        << "another entry";
    // The bytes stay the same and only the time moves, which shows that a record is also tied to
    // the file's modification time.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    EXPECT_FALSE(DownloadManifest::RecordMatches(record, file.string(), entry)) << "touched";
    EXPECT_FALSE(DownloadManifest::Sha256OfFile((folder / "missing").string()).Ok());
    fs::remove_all(folder);
}

} // namespace
