/*
 * Draws short demo videos and has them encoded frame by frame. Make decodes the job's picture
 * once, passes the writer a callback that runs Paint for a frame index, and publishes the finished
 * file. Paint works out the whole picture from that index and keeps nothing between frames. The
 * constructor loads the font used for the text, so check Ok() before calling Make.
 */
#include "tools/democontent/VideoMaker.h"

#include "platform/media/ImageDecoder.h"
#include "platform/media/VideoWriter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"
#include "tools/democontent/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace democontent {

// A font that does not load is not an error here: font_ stays null, and Ok() tells the caller.
VideoMaker::VideoMaker(VideoOptions options) : options_(options) {
    auto font = ui::Font::LoadDefault();
    if (font.Ok()) {
        font_ = font.Value();
    }
}

VideoMaker::~VideoMaker() = default;

bool VideoMaker::Make(const VideoJob& job, std::string& error) {
    media::Image plate;
    // A job without a picture leaves plate empty, which makes Paint draw the signing figure
    // instead.
    if (!job.picture.empty()) {
        std::ifstream in(job.picture, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        auto decoded = media::ImageDecoder::Decode(bytes);
        if (!decoded.Ok()) {
            error = job.picture.string() + ": " + decoded.Error();
            return false;
        }
        plate = std::move(decoded).Value();
    }
    // 3 seconds at 25 frames a second give 75 frames. There is at least one frame, however short
    // the time.
    const int frames = std::max(1, static_cast<int>(std::lround(options_.seconds * options_.fps)));
    media::VideoWriteSettings settings;
    settings.width = options_.width;
    settings.height = options_.height;
    settings.fps = options_.fps;
    settings.frames = frames;
    const fs::path temp = PartName(job.file);
    // The callback refers to locals of this method, so it must not be kept beyond this call.
    const base::Status written =
        media::WriteVideoFile(temp, settings, [&](int index, media::Image& picture) {
            Paint(job, plate, index, frames, picture);
        });
    if (!written.Ok()) {
        // Removes whatever part of the video was written before the failure.
        std::error_code ec;
        fs::remove(temp, ec);
        error = job.file.string() + ": " + written.Error();
        return false;
    }
    return Publish(temp, job.file, error);
}

void VideoMaker::Paint(const VideoJob& job, const media::Image& plate, int index, int frames,
                       media::Image& picture) const {
    ui::Painter painter(picture);
    const float w = static_cast<float>(options_.width);
    const float h = static_cast<float>(options_.height);
    // Runs from 0 on the first frame to exactly 1 on the last: index 74 of 75 frames gives 74 /
    // 74. The max keeps a single frame from dividing by zero.
    const float t = static_cast<float>(index) / static_cast<float>(std::max(1, frames - 1));
    const ui::Color paper = ui::Color::FromRgba8(235, 220, 200);
    if (!plate.Empty()) {
        // A slow zoom and drift over the plate, which fills the picture.
        painter.Clear(ui::Color::FromRgba8(244, 239, 228));
        // The larger ratio covers the picture in both directions and lets the excess hang over. A
        // 1200x800 plate in 240x320 has ratios 0.2 and 0.4, and 0.4 makes it 480x320.
        const float fill =
            std::max(w / static_cast<float>(plate.width), h / static_cast<float>(plate.height));
        const float zoom = fill * (1.0f + 0.25f * t);
        const float pw = static_cast<float>(plate.width) * zoom;
        const float ph = static_cast<float>(plate.height) * zoom;
        // The drift goes from 0 to 0.3 and back, so the factor below stays between 0.5 and 0.8.
        // Below 1 it cannot uncover an edge: that 480 wide plate is 540 wide halfway, starts at
        // -240 and ends at 300, past the width of 240.
        const float drift = 0.3f * std::sin(t * 3.1416f);
        painter.DrawImage(plate, ui::Rect{(w - pw) * (0.5f + drift), (h - ph) * 0.5f, pw, ph});
    } else {
        // A signing figure whose hands move.
        painter.Clear(ui::Color::FromRgba8(31, 78, 95));
        // Two full swings and three lifts fit into the video, so the hands end where they began.
        // The opposite signs below move them against each other.
        const float swing = std::sin(t * 6.2832f * 2.0f) * w * 0.12f;
        const float lift = std::cos(t * 6.2832f * 3.0f) * h * 0.05f;
        painter.FillRect({w * 0.42f, h * 0.34f, w * 0.16f, h * 0.30f}, paper);
        painter.FillRect({w * 0.44f, h * 0.24f, w * 0.12f, w * 0.12f}, paper);
        painter.FillRect({w * 0.25f + swing, h * 0.45f + lift, w * 0.1f, w * 0.1f}, paper);
        painter.FillRect({w * 0.65f - swing, h * 0.45f - lift, w * 0.1f, w * 0.1f}, paper);
    }
    const ui::Color band{0, 0, 0, 0.6f};
    ui::TextSettings text;
    text.font = font_;
    text.color = ui::Color::White();
    text.horizontal = ui::HorizontalAlign::Center;
    text.vertical = ui::VerticalAlign::Middle;

    // The name, large, at the top.
    painter.FillRect({0, 0, w, h * 0.16f}, band);
    // The width limits the size in narrow pictures and the height in flat ones: 240x320 gives the
    // smaller of 26.7 and 32, cut to 26.
    text.fontSize = std::max(8, static_cast<int>(std::min(w / 9.0f, h * 0.1f)));
    ui::TextLayout::DrawText(painter, job.name, text, {0, 0, w, h * 0.16f});

    // The caption and the clock below, over a bar that sweeps with the time.
    painter.FillRect({0, h * 0.82f, w, h * 0.18f}, band);
    painter.FillRect({0, h * 0.82f, w * t, h * 0.025f}, ui::Color::FromRgba8(242, 178, 51));
    const float square = h * 0.05f;
    // Travels the width less its own side, so it still lies wholly inside the picture on the last
    // frame.
    painter.FillRect({(w - square) * t, h * 0.8f - square, square, square},
                     ui::Color::FromRgba8(242, 178, 51));
    char clock[32];
    // The clock counts from the frame rate, not from t, so it shows playing time: frame 50 at 25
    // frames a second reads "2.0 s".
    std::snprintf(clock, sizeof clock, "%.1f s",
                  static_cast<double>(index) / static_cast<double>(options_.fps));
    text.fontSize = std::max(6, static_cast<int>(std::min(w / 16.0f, h * 0.06f)));
    ui::TextLayout::DrawText(painter, job.caption + "  " + clock, text,
                             {0, h * 0.845f, w, h * 0.155f});
}

} // namespace democontent
