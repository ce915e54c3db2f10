#pragma once

#include "platform/base/Result.h"
#include "platform/media/Image.h"

#include <string>

namespace ui {

// Writes the image as an 8-bit RGBA PNG. The data goes to a temporary file beside the target,
// is flushed to disk and then renamed over it, so a reader never sees a half-written picture.
base::Status WritePng(const media::Image& image, const std::string& path);

} // namespace ui
