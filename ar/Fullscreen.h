#pragma once

#include <string>

// Opens the full-screen player scene "Video" for one cached video.
class Fullscreen {
public:
    Fullscreen() = delete;

    // The address the player scene loads: "file://" + the video cache folder + name + ".mp4".
    static inline std::string Filename;

    static void SetFullscreen(const std::string& videoName);
};
