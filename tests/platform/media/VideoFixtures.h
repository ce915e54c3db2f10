#pragma once

#include "platform/base/Result.h"
#include "platform/media/Image.h"
#include "platform/media/VideoWriter.h"

#include <filesystem>
#include <functional>
#include <string>

// Writes small mp4 files with FFmpeg's encoders so that the video tests and the benchmark make
// their own fixtures.
namespace media::test {

using VideoFixture = VideoWriteSettings;
using media::HasEncoder;

// Paints the frame index as eight vertical bars, most significant bit on the left, white for 1.
void PaintIndexBars(int index, Image& picture);
// Reads the index painted by PaintIndexBars back from a decoded picture.
int ReadIndexBars(const Image& picture);

// Whether some picture of the file's video is stored before it is shown, as B-frames are.
bool HasReorderedPictures(const std::filesystem::path& path);

// A folder of this process under the system's temporary folder, removed when the process ends.
const std::filesystem::path& VideoTempFolder();

inline base::Status WriteVideoFile(const std::filesystem::path& path, const VideoFixture& fixture,
                                   const FramePainter& paint = PaintIndexBars) {
    return media::WriteVideoFile(path, fixture, paint);
}

} // namespace media::test
