/*
 * Tests how image targets are stored, loaded into the tracker and rated. Targets from a shared
 * plate set are serialized, then parsed back from memory or loaded from a temporary file. A file
 * damaged as a whole must load nothing, while a well-formed file with one bad target must load the
 * others and still report an error. The builder tests check that images without enough detail are
 * refused and that look-alike targets lower each other's rating.
 */
#include "TestPlates.h"
#include "platform/tracking/ImageTracker.h"
#include "platform/tracking/TargetBuilder.h"
#include "platform/tracking/TargetDataFile.h"
#include "tests/support/Plates.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tracking {
namespace {

// Only makes up a name and creates nothing, so tests that write to it remove the file themselves.
// The process id keeps parallel runs from sharing files.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("tracking_tests_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// Binary mode stops newline translation from altering bytes on platforms that do it, and
// truncation drops the rest of a longer earlier file. The stream closes on return, so the file is
// complete when the tracker opens it.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(TargetData, RoundTripKeepsEverything) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    ASSERT_FALSE(set.targets.empty());
    const std::vector<TargetData> original(set.targets.begin(), set.targets.begin() + 2);
    base::Result<std::vector<TargetData>> parsed = ParseTargets(SerializeTargets(original));
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    ASSERT_EQ(parsed->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const TargetData& a = original[i];
        const TargetData& b = parsed.Value()[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.rating, b.rating);
        EXPECT_FLOAT_EQ(a.physicalWidth, b.physicalWidth);
        ASSERT_EQ(a.keypoints.size(), b.keypoints.size());
        // The last keypoint stands for the rest: with equal counts, a slip in reading an earlier
        // one would shift it.
        EXPECT_EQ(a.keypoints.back().pt, b.keypoints.back().pt);
        // The Hamming norm counts differing bits, so 0 means identical descriptors. OpenCV also
        // raises an error here if the two differ in size or type.
        EXPECT_EQ(cv::norm(a.descriptors, b.descriptors, cv::NORM_HAMMING), 0.0);
        EXPECT_EQ(cv::norm(a.templateImage, b.templateImage, cv::NORM_L1), 0.0);
    }
}

// One way to spoil a good file: the function edits the bytes in place, and the expected word must
// turn up in the parser's error.
struct DamageCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* expected;
};

// Each damage is tried twice, as bytes handed to the parser and as a file handed to a new tracker.
TEST(TargetData, DamagedTruncatedOrForeignFileIsRefused) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    ASSERT_FALSE(set.targets.empty());
    const std::vector<std::uint8_t> good = SerializeTargets({set.targets.front()});
    // The expected words tell which check has to catch the damage. One flipped bit in the middle
    // is left to the checksum, 100 missing bytes count as truncated and one extra byte as
    // trailing, while 10 bytes or none are too short to be examined further.
    const DamageCase cases[] = {
        {"flipped payload byte", [](auto& b) { b[b.size() / 2] ^= 0x40; }, "checksum"},
        {"truncated", [](auto& b) { b.resize(b.size() - 100); }, "truncated"},
        {"trailing bytes", [](auto& b) { b.push_back(0); }, "trailing"},
        {"foreign magic", [](auto& b) { b[0] = 'P'; }, "magic"},
        {"future version", [](auto& b) { b[4] = 99; }, "version"},
        {"header only", [](auto& b) { b.resize(10); }, "too short"},
        {"empty", [](auto& b) { b.clear(); }, "too short"},
    };
    for (const DamageCase& c : cases) {
        // Every case starts from an untouched copy, so damages do not add up.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const base::Result<std::vector<TargetData>> r = ParseTargets(bytes);
        EXPECT_FALSE(r.Ok()) << c.name;
        EXPECT_NE(r.Error().find(c.expected), std::string::npos) << c.name << ": " << r.Error();

        const std::string path = TempPath("damaged.mtd");
        WriteBytes(path, bytes);
        ImageTracker tracker;
        const base::Status s = tracker.AddData(path);
        EXPECT_FALSE(s.Ok()) << c.name;
        // The tracker's error has to name the file, which the parser cannot do as it is given only
        // bytes.
        EXPECT_NE(s.ErrorText().find(path), std::string::npos) << c.name << ": " << s.ErrorText();
        EXPECT_EQ(tracker.TargetCount(), 0) << c.name << ": nothing may be half-loaded";
        std::filesystem::remove(path);
    }
}

TEST(TargetData, MissingFileIsRefused) {
    ImageTracker tracker;
    const base::Status s = tracker.AddData(TempPath("does-not-exist.mtd"));
    EXPECT_FALSE(s.Ok());
    EXPECT_NE(s.ErrorText().find("cannot open"), std::string::npos) << s.ErrorText();
}

TEST(TargetData, SavedFileLoadsIntoTracker) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    ASSERT_GE(set.targets.size(), 2u);
    const std::string path = TempPath("two.mtd");
    ASSERT_TRUE(SaveTargetFile(path, {set.targets[0], set.targets[1]}).Ok());
    ImageTracker tracker;
    const base::Status s = tracker.AddData(path);
    EXPECT_TRUE(s.Ok()) << s.ErrorText();
    EXPECT_EQ(tracker.TargetCount(), 2);
    // Ids count from 0 in the order of the file, so the second target gets 1.
    EXPECT_EQ(tracker.TargetId(set.targets[1].name), 1);
    // Adding the same names again refuses every target of the file.
    EXPECT_FALSE(tracker.AddData(path).Ok());
    // The refused second load must leave the count where it was, neither doubling the targets nor
    // dropping them.
    EXPECT_EQ(tracker.TargetCount(), 2);
    std::filesystem::remove(path);
}

struct BatchCase {
    const char* name;
    // Spoils the second of three good targets.
    std::function<void(TargetData&)> spoil;
    // Follows directly after "target", the name and a space in the tracker's message.
    const char* reason;
};

// The spoiled batch goes through the normal save, so its checksum is right and the file parses.
// The fault is left for the tracker to find, target by target.
TEST(TargetData, AFileWithAValidChecksumAndABadTargetLoadsTheOthers) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    ASSERT_GE(set.targets.size(), 3u);
    const BatchCase cases[] = {
        {"another descriptor width",
         [](TargetData& t) {
             // Doubles the columns and keeps the rows, so there are still as many descriptors as
             // before and only their width disagrees with the other targets.
             t.descriptors =
                 cv::Mat(t.descriptors.rows, t.descriptors.cols * 2, CV_8U, cv::Scalar::all(7));
         },
         "uses another descriptor size"},
        {"no keypoints",
         [](TargetData& t) {
             // Keypoints and descriptors are emptied together to stay in step, and the column
             // count is kept so that the descriptor size is not what gets the target refused.
             t.keypoints.clear();
             t.descriptors = cv::Mat(0, t.descriptors.cols, CV_8U);
         },
         "has no usable features"},
        {"a name the batch already has", [&set](TargetData& t) { t.name = set.targets[0].name; },
         "is named twice"},
    };
    for (const BatchCase& c : cases) {
        std::vector<TargetData> batch = {set.targets[0], set.targets[1], set.targets[2]};
        // Copying a cv::Mat shares its data, so without the clone a spoiler writing into the
        // descriptors would change the shared set for later cases and tests.
        batch[1].descriptors = batch[1].descriptors.clone();
        c.spoil(batch[1]);
        const std::string path = TempPath("batch.mtd");
        ASSERT_TRUE(SaveTargetFile(path, batch).Ok()) << c.name;
        const base::Result<std::vector<TargetData>> parsed = LoadTargetFile(path);
        ASSERT_TRUE(parsed.Ok()) << c.name << ": " << parsed.Error();
        ImageTracker tracker;
        const base::Status s = tracker.AddData(path);
        EXPECT_FALSE(s.Ok()) << c.name;
        // The name is read after spoiling, so in the duplicate case the message is expected to
        // carry the first target's name.
        EXPECT_NE(s.ErrorText().find("target " + batch[1].name + " " + c.reason), std::string::npos)
            << c.name << ": " << s.ErrorText();
        // The status is an error although two targets were loaded, so a caller cannot take a
        // failed status to mean that nothing was added.
        EXPECT_EQ(tracker.TargetCount(), 2) << c.name << ": the good ones load";
        // The refused target uses up no id: the first gets 0 and the third gets 1, not 2.
        EXPECT_EQ(tracker.TargetId(set.targets[2].name), 1) << c.name;
        std::filesystem::remove(path);
    }
}

TEST(TargetBuilder, RefusesUnusableImages) {
    TargetBuilder builder;
    EXPECT_FALSE(builder.Build(cv::Mat(), "empty", 0.3f).Ok());
    EXPECT_FALSE(builder.Build(cv::Mat(32, 32, CV_8UC3, cv::Scalar::all(128)), "tiny", 0.3f).Ok());
    // Large enough at 300 by 400 pixels but of one even grey, so it has no corners to find and
    // must fail for its lack of features and not for its size.
    const base::Result<TargetData> flat =
        builder.Build(cv::Mat(400, 300, CV_8UC3, cv::Scalar::all(200)), "flat", 0.3f);
    EXPECT_FALSE(flat.Ok());
    EXPECT_NE(flat.Error().find("too few features"), std::string::npos) << flat.Error();
}

TEST(TargetBuilder, RatingFlagsAPlateThatIsEasilyConfused) {
    ASSERT_TRUE(apptest::HavePlates());
    const test::PlateSet& set = test::SmallSet();
    ASSERT_GE(set.targets.size(), 3u);
    // Works on copies because RateSet writes ratings into the targets it is given, and the plate
    // set is shared with other tests.
    std::vector<TargetData> targets(set.targets.begin(), set.targets.begin() + 3);
    TargetBuilder::RateSet(targets);
    for (const TargetData& t : targets) {
        EXPECT_GE(t.rating, kLowRatingThreshold) << t.name;
        EXPECT_LT(t.confusion, 0.05f) << t.name;
    }
    // A second copy of a plate under another name cannot be told apart from the first.
    TargetData copy = targets.front();
    copy.name = "copy";
    targets.push_back(copy);
    // Ratings depend on the whole set, so they have to be worked out again after a target is
    // added. The original drops below the threshold together with its copy, though nothing in it
    // has changed.
    TargetBuilder::RateSet(targets);
    EXPECT_LT(targets.front().rating, kLowRatingThreshold);
    EXPECT_LT(targets.back().rating, kLowRatingThreshold);
    EXPECT_GT(targets.back().confusion, 0.5f);
}

} // namespace
} // namespace tracking
