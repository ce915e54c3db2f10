#pragma once

#include "platform/media/Image.h"

#include <filesystem>
#include <string>

namespace poster {

// Writes a one-page PDF whose page, `widthPt` x `heightPt` points, is the picture, stored
// losslessly (Flate-compressed RGB; alpha is dropped). `title` (UTF-8) goes into the document
// information. The file appears under its name only once it is whole.
bool WritePdfPage(const media::Image& picture, double widthPt, double heightPt,
                  const std::string& title, const std::filesystem::path& file, std::string& error);

} // namespace poster
