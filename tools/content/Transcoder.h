#pragma once

#include <filesystem>
#include <string>

namespace content {

// What a source video holds, as far as the build needs to know before it writes anything.
struct SourceInfo {
    bool ok = false;
    std::string problem; // why the file cannot be used
    int width = 0;
    int height = 0;
    bool hasAudio = false;
    std::string videoCodec; // FFmpeg's codec names
    std::string audioCodec;
    double seconds = 0.0;
};

// How videos are made for phones: H.264 (main profile, 4:2:0) that phones decode in hardware,
// AAC when the source has sound, the picture reduced to `longSide` (never enlarged), and the
// index at the front of the file so that playback starts before the file is whole.
struct TranscodeOptions {
    int longSide = 1280;
    int videoBitrate = 2'000'000;
    int audioBitrate = 128'000;
    int fps = 30; // at most; a slower source keeps its own rate
};

// Keeps FFmpeg to its errors: the encoders' statistics would bury the progress line. Called once,
// before any thread transcodes.
void QuietCodecLogs();

// Opens the file with FFmpeg and finds a video stream it can decode.
SourceInfo ProbeVideo(const std::filesystem::path& file);

// Transcodes `source` into `target` (an .mp4); false with `error` when it cannot.
bool Transcode(const std::filesystem::path& source, const std::filesystem::path& target,
               const TranscodeOptions& options, std::string& error);

} // namespace content
