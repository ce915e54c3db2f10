/*
 * Checks the video writer against two witnesses: the synthetic camera, run afresh over the same
 * path, and a real decoder that opens the finished file. A small hand-made reader splits the Y4M
 * file into its header tags and raw frames, so that luma can be compared byte by byte with the
 * camera's pictures. The path has nine frames in one pass, with a fixed seed and no noise, and
 * that is what lets two separate runs be compared at all. Calls that cannot succeed must say why
 * and leave no file.
 */
#include "tools/democontent/CameraVideo.h"

#include "platform/media/detail/VideoDecoder.h"
#include "platform/tracking/SyntheticCamera.h"
#include "platform/tracking/SyntheticPath.h"
#include "tests/tools/ToolProcess.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What ReadY4m could make out of a file. It gives up early on a bad or cut frame and then leaves
// `whole` false, so a test has to check `whole` as well as the number of frames.
struct Y4m {
    std::vector<std::string> header; // the tags after "YUV4MPEG2"
    // Raw planes one after the other, luma first, then the two chroma planes at a quarter of the
    // size each.
    std::vector<std::vector<std::uint8_t>> frames;
    bool whole = false; // no bytes left over after the last frame
};

// Reads a YUV4MPEG2 file of 4:2:0 frames.
Y4m ReadY4m(const fs::path& file, int width, int height) {
    std::ifstream in(file, std::ios::binary);
    Y4m video;
    std::string line;
    std::getline(in, line);
    std::istringstream tags(line);
    std::string tag;
    tags >> tag;
    EXPECT_EQ(tag, "YUV4MPEG2");
    while (tags >> tag) {
        video.header.push_back(tag);
    }
    // Luma is one byte per pixel and the two chroma planes add half as much again: 96x64 gives
    // 6144 + 1536 + 1536 = 9216 bytes.
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3 / 2;
    // Takes the text line before each frame and stops just behind its newline, at the first pixel
    // byte. After the last frame there is nothing to take, which ends the loop.
    while (std::getline(in, line)) {
        // A test for the start of the line only, so parameters after the word are accepted. Stray
        // bytes after the last frame end up here too.
        if (line.rfind("FRAME", 0) != 0) {
            return video;
        }
        std::vector<std::uint8_t> frame(frameBytes);
        // A frame cut short is dropped, not kept half filled.
        if (!in.read(reinterpret_cast<char*>(frame.data()),
                     static_cast<std::streamsize>(frameBytes))) {
            return video;
        }
        video.frames.push_back(std::move(frame));
    }
    // Reached only when no further line could be read. A file that never opened has its fail bit
    // set but not its end bit, so it does not count as whole.
    video.whole = in.eof();
    return video;
}

// A short path of its own: one plate sweeping across a small frame without noise, then the
// empty table.
fs::path WritePath(const fs::path& folder) {
    // Rows come first: 120 high, 90 wide. The marks differ in colour and lie off centre, so a
    // mirrored or turned plate gives another picture.
    cv::Mat plate(120, 90, CV_8UC3, cv::Scalar(40, 180, 220));
    cv::rectangle(plate, {10, 10}, {60, 50}, cv::Scalar(200, 30, 60), cv::FILLED);
    cv::circle(plate, {45, 90}, 20, cv::Scalar(20, 20, 20), cv::FILLED);
    cv::imwrite((folder / "plate.png").string(), plate);
    const nlohmann::json path = {
        {"width", 96},
        {"height", 64},
        {"fov", 60},
        {"seed", 3},
        {"loop", true},
        {"plates", {{{"name", "p"}, {"image", "plate.png"}}}},
        {"segments",
         {{{"frames", 6},
           {"noise", 0},
           {"plates",
            {{{"plate", 0},
              {"from", {{"x", 0.25}, {"area", 0.3}}},
              {"to", {{"x", 0.75}, {"area", 0.4}, {"roll", 25}}}}}}},
          {{"frames", 3}, {"noise", 0}, {"plates", nlohmann::json::array()}}}}};
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // anyone is given its path.
    std::ofstream(folder / "path.json") << path.dump();
    return folder / "path.json";
}

std::vector<cv::Mat> CameraFrames(const fs::path& path, int count) {
    auto config = tracking::LoadSyntheticPath(path.string());
    EXPECT_TRUE(config) << config.Error();
    tracking::SyntheticCamera camera(std::move(config.Value()));
    EXPECT_TRUE(camera.Start());
    std::vector<cv::Mat> frames(static_cast<std::size_t>(count));
    for (cv::Mat& frame : frames) {
        EXPECT_TRUE(camera.Grab(frame));
        // Gives each kept frame pixels of its own, so that a later Grab into a shared buffer
        // cannot change it.
        frame = frame.clone();
    }
    return frames;
}

// The mean difference per channel of the pictures' 2x2 block means.
double BlockDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat smallA, smallB;
    cv::resize(a, smallA, {a.cols / 2, a.rows / 2}, 0, 0, cv::INTER_AREA);
    cv::resize(b, smallB, {b.cols / 2, b.rows / 2}, 0, 0, cv::INTER_AREA);
    // The norm sums over blocks and channels, hence both divisions. For 96x64 there are 48 * 32 =
    // 1536 blocks, so a sum of 9216 gives 9216 / 1536 / 3 = 2.0.
    return cv::norm(smallA, smallB, cv::NORM_L1) / static_cast<double>(smallA.total()) / 3;
}

TEST(CameraVideo, HoldsTheSyntheticCamerasFramesOfOnePass) {
    toolstest::TempFolder folder("camera-video");
    const fs::path path = WritePath(folder.Path());
    const fs::path file = folder.Path() / "path.y4m";
    // The path loops, yet 500 frames asked for give nine: the writer stops after one pass. Each
    // case writes over the same file, and the last one's is used by the checks below.
    const struct {
        int asked;
        int written;
    } cases[] = {{4, 4}, {9, 9}, {500, 9}};
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(democontent::WriteCameraVideo(path, 30, 0, c.asked, file, error)) << error;
        const Y4m video = ReadY4m(file, 96, 64);
        EXPECT_EQ(video.header,
                  (std::vector<std::string>{"W96", "H64", "F30:1", "Ip", "A1:1", "C420jpeg"}));
        EXPECT_EQ(video.frames.size(), static_cast<std::size_t>(c.written)) << c.asked;
        EXPECT_TRUE(video.whole) << c.asked;
        EXPECT_FALSE(fs::exists(folder.Path() / "path.part.y4m"));
    }

    // Luma is the camera's own picture to within rounding.
    const std::vector<cv::Mat> camera = CameraFrames(path, 9);
    const Y4m video = ReadY4m(file, 96, 64);
    ASSERT_EQ(video.frames.size(), 9u);
    // First, middle and last frame of the sweep, then the last of the empty table.
    for (int f : {0, 3, 5, 8}) {
        int worst = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 96; ++x) {
                const cv::Vec3b p = camera[f].at<cv::Vec3b>(y, x);
                // Pixels are stored blue, green, red, so p[2] is red. The scale is the narrow
                // video range: black gives 16 and white 16 + 219.859 * 255 / 256, about 235.
                const double luma = 16 + (65.738 * p[2] + 129.057 * p[1] + 25.064 * p[0]) / 256;
                worst = std::max(worst, static_cast<int>(std::abs(video.frames[f][y * 96 + x] -
                                                                  std::lround(luma))));
            }
        }
        EXPECT_LE(worst, 1) << "frame " << f;
    }

    // A real decoder reads it back as the same pictures, in colour, at the path's rate.
    auto decoder = media::detail::VideoDecoder::Open(file);
    ASSERT_TRUE(decoder) << decoder.Error();
    EXPECT_EQ(decoder.Value()->Width(), 96);
    EXPECT_EQ(decoder.Value()->Height(), 64);
    EXPECT_NEAR(decoder.Value()->FrameDuration(), 1.0 / 30, 1e-6);
    // Only the sweep is compared, since each frame needs a different one after it; for frame 5
    // that is frame 6, the first without a plate.
    for (int f = 0; f < 6; ++f) {
        media::detail::DecodedFrame decoded;
        ASSERT_EQ(decoder.Value()->Next(decoded), media::detail::VideoDecoder::Step::Frame) << f;
        // Wraps the decoder's pixels without copying them, so `decoded` must outlive it. The cast
        // is there for the constructor's signature; the pixels are only read.
        cv::Mat rgba(64, 96, CV_8UC4, const_cast<std::uint8_t*>(decoded.image->rgba.data()));
        cv::Mat bgr;
        cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
        // Colour is kept once per 2x2 block, so the pictures are compared block by block.
        const double same = BlockDifference(bgr, camera[f]);
        EXPECT_LT(same, 2.0) << "frame " << f;
        // The sweep moves the plate far enough that the next frame is clearly another picture.
        const double next = BlockDifference(bgr, camera[f + 1]);
        // With a difference of 1.5 to its own frame, a picture must be more than 5 away from the
        // next, so a video shifted by one frame cannot pass.
        EXPECT_GT(next, 2 * same + 2) << "frame " << f;
    }
}

TEST(CameraVideo, StartsWhereAskedAndEndsWithThePass) {
    toolstest::TempFolder folder("camera-video-from");
    const fs::path path = WritePath(folder.Path());
    const fs::path file = folder.Path() / "path.y4m";
    const std::vector<cv::Mat> camera = CameraFrames(path, 9);
    // From frame 5 of nine there are 9 - 5 = 4 left, however many are asked for.
    const struct {
        int first;
        int asked;
        int written;
    } cases[] = {{5, 2, 2}, {5, 100, 4}, {8, 1, 1}};
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(democontent::WriteCameraVideo(path, 30, c.first, c.asked, file, error))
            << error;
        const Y4m video = ReadY4m(file, 96, 64);
        ASSERT_EQ(video.frames.size(), static_cast<std::size_t>(c.written)) << c.first;
        // Each frame is the camera's frame that many frames into the path (luma to rounding).
        for (int f = 0; f < c.written; ++f) {
            const cv::Mat& expected = camera[static_cast<std::size_t>(c.first + f)];
            int worst = 0;
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 96; ++x) {
                    const cv::Vec3b p = expected.at<cv::Vec3b>(y, x);
                    const double luma = 16 + (65.738 * p[2] + 129.057 * p[1] + 25.064 * p[0]) / 256;
                    worst = std::max(worst, static_cast<int>(std::abs(
                                                video.frames[static_cast<std::size_t>(f)]
                                                            [static_cast<std::size_t>(y * 96 + x)] -
                                                std::lround(luma))));
                }
            }
            EXPECT_LE(worst, 1) << "from " << c.first << ", frame " << f;
        }
    }
    // Past the end of the pass: refused, nothing written.
    fs::remove(file);
    std::string error;
    // Frames count from 0, so 9 is the first one past the pass. The file of the last case had to
    // go first, or the check below would find it.
    EXPECT_FALSE(democontent::WriteCameraVideo(path, 30, 9, 1, file, error));
    EXPECT_NE(error.find("no frame 9"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file));
}

// The JSON itself parses; it is the picture it names that does not exist, and the error has to
// name that picture.
TEST(CameraVideo, AnUnreadablePathFailsAndLeavesNoFile) {
    toolstest::TempFolder folder("camera-video-bad");
    std::ofstream(folder.Path() / "path.json")
        << R"({"plates": [{"name": "p", "image": "none.png"}]})";
    std::string error;
    EXPECT_FALSE(democontent::WriteCameraVideo(folder.Path() / "path.json", 30, 0, 10,
                                               folder.Path() / "path.y4m", error));
    EXPECT_NE(error.find("none.png"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder.Path() / "path.y4m"));
    EXPECT_FALSE(fs::exists(folder.Path() / "path.part.y4m"));
}

} // namespace
