#pragma once

#include "platform/media/Image.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ui {
class Font;
}

namespace democontent {

struct VideoOptions {
    double seconds = 3.0;
    int fps = 25;
    int width = 240;
    int height = 320;
};

// One video to make: a plate's (AR) or a labelled stand-in (Libras) when there is no picture.
struct VideoJob {
    std::string name;
    std::filesystem::path picture;
    std::string caption;
    std::filesystem::path file;
};

// Paints and encodes demo videos. Each shows its own name in large letters and moves all the
// time (a zoom over the plate or a signing figure, a sweeping bar and a running clock), so a
// single screenshot tells which video plays and that it plays. One maker per thread: the font
// is not shared.
class VideoMaker {
public:
    explicit VideoMaker(VideoOptions options);
    ~VideoMaker();

    bool Ok() const { return font_ != nullptr; }
    bool Make(const VideoJob& job, std::string& error);

private:
    void Paint(const VideoJob& job, const media::Image& plate, int index, int frames,
               media::Image& picture) const;

    VideoOptions options_;
    std::shared_ptr<ui::Font> font_;
};

} // namespace democontent
