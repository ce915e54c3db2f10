#pragma once

#include <filesystem>
#include <string>

namespace democontent {

// Writes the frames the synthetic camera renders for a camera path file as a YUV4MPEG2 video
// (8-bit 4:2:0, chroma centred, studio range), the form a browser's fake camera plays. At most
// `frames` frames from frame `first` of the path on, to the end of one pass. The file appears
// only once it is whole.
bool WriteCameraVideo(const std::filesystem::path& pathFile, int fps, int first, int frames,
                      const std::filesystem::path& file, std::string& error);

} // namespace democontent
