#pragma once

#include "platform/media/DecodeResult.h"
#include "platform/media/Image.h"

#include <filesystem>
#include <functional>
#include <string>

// Writes small mp4 files with FFmpeg's encoders so that the video tests and the benchmark make
// their own fixtures.
namespace media::test {

struct VideoFixture {
    // An FFmpeg encoder name: "mpeg4" (MPEG-4 Part 2) or "libx264" (H.264).
    std::string encoder = "mpeg4";
    int width = 320;
    int height = 240;
    int fps = 25;
    int frames = 50;
    int gopSize = 12;
    int maxBFrames = 2;
    // Adds a stereo 44.1 kHz AAC sine tone as long as the video.
    bool withAudio = false;
};

using FramePainter = std::function<void(int index, Image& picture)>;

// Paints the frame index as eight vertical bars, most significant bit on the left, white for 1.
void PaintIndexBars(int index, Image& picture);
// Reads the index painted by PaintIndexBars back from a decoded picture.
int ReadIndexBars(const Image& picture);

bool HasEncoder(const std::string& name);

// Whether some picture of the file's video is stored before it is shown, as B-frames are.
bool HasReorderedPictures(const std::filesystem::path& path);

// A folder of this process under the system's temporary folder, removed when the process ends.
const std::filesystem::path& VideoTempFolder();

DecodeStatus WriteVideoFile(const std::filesystem::path& path, const VideoFixture& fixture,
                            const FramePainter& paint = PaintIndexBars);

} // namespace media::test
