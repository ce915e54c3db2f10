#pragma once

#include "core/ContentManager.h"

#include <string>

// The video catalogue: which videos exist, where each lies in the remote folder and where it
// is cached (the temporary cache folder's "videos/").
class VideoManager {
public:
    // The cache folder of the videos, with a trailing "/".
    static std::string GetBaseVideoPath() { return ContentManager::TempPath() + "/videos/"; }
};
