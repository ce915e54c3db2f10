#pragma once

#include "platform/base/Result.h"
#include "platform/media/Image.h"

#include <filesystem>
#include <functional>
#include <string>

namespace media {

// How WriteVideoFile encodes: an mp4 with one video stream and, when asked, a sine tone.
struct VideoWriteSettings {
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

// Paints picture `index` (RGBA, width x height) before it is encoded.
using FramePainter = std::function<void(int index, Image& picture)>;

bool HasEncoder(const std::string& name);

// Encodes the pictures the painter makes into an mp4 file (demo content, test fixtures).
base::Status WriteVideoFile(const std::filesystem::path& path, const VideoWriteSettings& settings,
                            const FramePainter& paint);

} // namespace media
