// Replays each fuzzer's corpus (seeds and the inputs of past findings) through the same entry
// function the fuzzer runs. A broken promise aborts the run, naming the file last announced.
#include "fuzz/app/SettingsInput.h"
#include "fuzz/files/StoredTextInput.h"
#include "fuzz/localization/CsvTableInput.h"
#include "fuzz/platform/engine/SceneInput.h"
#include "fuzz/platform/tracking/CameraPathInput.h"
#include "fuzz/platform/tracking/TargetDataInput.h"
#include "fuzz/server/ServerReplyInput.h"
#include "fuzz/widgets/DateTimeFieldInput.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Entry = int (*)(const std::uint8_t*, std::size_t);

void Replay(const std::string& corpus, Entry entry) {
    const fs::path folder = fs::path(MUSEUM_FUZZ_CORPUS_DIR) / corpus;
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(folder)) {
        if (item.is_regular_file()) {
            files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << folder << " holds no inputs";
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        // On stderr before the run, so that an abort still names its input.
        std::fprintf(stderr, "replaying %s\n", file.c_str());
        EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0)
            << file;
    }
}

TEST(FuzzCorpus, CsvTable) {
    Replay("csv_table", fuzzing::CsvTableInput);
}
TEST(FuzzCorpus, StoredText) {
    Replay("stored_text", fuzzing::StoredTextInput);
}
TEST(FuzzCorpus, ServerReply) {
    Replay("server_reply", fuzzing::ServerReplyInput);
}
TEST(FuzzCorpus, Scene) {
    Replay("scene", fuzzing::SceneInput);
}
TEST(FuzzCorpus, TargetData) {
    Replay("target_data", fuzzing::TargetDataInput);
}
TEST(FuzzCorpus, CameraPath) {
    Replay("camera_path", fuzzing::CameraPathInput);
}
TEST(FuzzCorpus, Settings) {
    Replay("settings", fuzzing::SettingsInput);
}
TEST(FuzzCorpus, DateField) {
    Replay("date_field", fuzzing::DateFieldInput);
}
TEST(FuzzCorpus, TimeField) {
    Replay("time_field", fuzzing::TimeFieldInput);
}

} // namespace
