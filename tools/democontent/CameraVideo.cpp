/*
 * Renders a stretch of a camera path with the synthetic camera and writes it as uncompressed
 * video. WriteCameraVideo reads the path file twice: once as the camera's configuration, and once
 * as plain JSON to count the frames of one pass. ToI420 converts each grabbed frame into a buffer
 * that is reused, and the planes are written behind a frame marker. The output grows under a
 * temporary name and is published after the stream has been flushed and closed.
 */
#include "tools/democontent/CameraVideo.h"

#include "platform/tracking/SyntheticCamera.h"
#include "platform/tracking/SyntheticPath.h"
#include "tools/democontent/AtomicFile.h"
#include "tools/democontent/CameraPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace democontent {

namespace {

// Integer studio-range luma, rounded by the 128. Black gives 16 and white 16 + 219 = 235, so the
// result fits a byte without clamping.
std::uint8_t Luma(int r, int g, int b) {
    return static_cast<std::uint8_t>(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
}

// BGR to planar Y, U, V; each chroma sample is the mean of its 2x2 block, which puts it at the
// block's centre.
void ToI420(const cv::Mat& bgr, std::vector<std::uint8_t>& out) {
    // Width and height must be even, which WriteCameraVideo checks before it converts anything. A
    // 640x480 frame takes 307200 bytes of Y and 76800 each of U and V, 460800 in all.
    const int w = bgr.cols, h = bgr.rows;
    out.resize(static_cast<std::size_t>(w) * h * 3 / 2);
    std::uint8_t* y = out.data();
    std::uint8_t* u = y + static_cast<std::size_t>(w) * h;
    std::uint8_t* v = u + static_cast<std::size_t>(w / 2) * (h / 2);
    for (int row = 0; row < h; ++row) {
        const cv::Vec3b* in = bgr.ptr<cv::Vec3b>(row);
        for (int x = 0; x < w; ++x) {
            y[static_cast<std::size_t>(row) * w + x] = Luma(in[x][2], in[x][1], in[x][0]);
        }
    }
    for (int row = 0; row < h / 2; ++row) {
        const cv::Vec3b* top = bgr.ptr<cv::Vec3b>(2 * row);
        const cv::Vec3b* bottom = bgr.ptr<cv::Vec3b>(2 * row + 1);
        for (int x = 0; x < w / 2; ++x) {
            int sum[3] = {0, 0, 0};
            for (const cv::Vec3b& p :
                 {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]}) {
                for (int c = 0; c < 3; ++c) {
                    sum[c] += p[c];
                }
            }
            // Adding 2 before the division rounds to the nearest value: a sum of 7 gives 2, not 1.
            // The channels arrive in BGR order.
            const int b = (sum[0] + 2) / 4, g = (sum[1] + 2) / 4, r = (sum[2] + 2) / 4;
            const std::size_t at = static_cast<std::size_t>(row) * (w / 2) + x;
            // The weights of each line add up to zero, so a grey block gives 128 in both planes.
            // Saturated colours reach 16 and 240 at the extremes, again within a byte.
            u[at] = static_cast<std::uint8_t>(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
            v[at] = static_cast<std::uint8_t>(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
        }
    }
}

} // namespace

bool WriteCameraVideo(const fs::path& pathFile, int fps, int first, int frames,
                      const fs::path& file, std::string& error) {
    auto config = tracking::LoadSyntheticPath(pathFile.string());
    if (!config) {
        error = config.Error();
        return false;
    }
    const int width = config.Value().width, height = config.Value().height;
    if (width % 2 != 0 || height % 2 != 0) {
        error = "camera path " + pathFile.string() + ": a 4:2:0 video needs an even frame size";
        return false;
    }
    // The camera goes round a looping path for ever; one pass is what the segments add up to.
    std::ifstream in(pathFile);
    // The false turns off exceptions: malformed JSON comes back as a discarded value, tested next.
    const auto path = nlohmann::ordered_json::parse(in, nullptr, false);
    if (path.is_discarded() || !path.contains("segments")) {
        error = "camera path " + pathFile.string() + ": no segments";
        return false;
    }
    const int pass = CameraPathFrames(path);
    // A path whose segments add up to no frames is refused here too, even for frame 0.
    if (first < 0 || first >= pass) {
        error = "camera path " + pathFile.string() + ": it has no frame " + std::to_string(first);
        return false;
    }
    // Keeps the video within one pass: with 1080 frames in the pass, 500 asked for from frame 1000
    // on become 80.
    frames = std::min(frames, pass - first);
    // The configuration is moved into the camera, so its width and height had to be read before
    // this.
    tracking::SyntheticCamera camera(std::move(config.Value()));
    if (!camera.Start()) {
        error = "the synthetic camera does not start for " + pathFile.string();
        return false;
    }
    const fs::path temp = PartName(file);
    {
        // The system's reason, taken when the stream first fails (a full disk, usually).
        int reason = 0;
        const auto failed = [&](const std::ofstream& stream) {
            if (!stream && reason == 0) {
                reason = errno;
            }
        };
        // Clears a value left by an earlier call, which would otherwise be reported as the reason.
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        failed(out);
        // C420jpeg declares chroma at the block centres, which has to agree with the averaging in
        // ToI420.
        out << "YUV4MPEG2 W" << width << " H" << height << " F" << fps << ":1 Ip A1:1 C420jpeg\n";
        cv::Mat frame;
        // The camera renders its path in order: the frames before the first are rendered and
        // dropped.
        for (int i = 0; i < first && camera.Grab(frame); ++i) {
        }
        std::vector<std::uint8_t> planes;
        for (int i = 0; i < frames && out && camera.Grab(frame); ++i) {
            ToI420(frame, planes);
            out << "FRAME\n";
            out.write(reinterpret_cast<const char*>(planes.data()),
                      static_cast<std::streamsize>(planes.size()));
            failed(out);
        }
        // Bytes may still sit in the stream's buffer, so a full disk can first show up here.
        out.flush();
        failed(out);
        if (!out) {
            error = "cannot write " + temp.string() +
                    (reason != 0 ? ": " + std::string(std::strerror(reason)) : "");
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    // The block above has ended and closed the stream, so the file is complete before it takes its
    // final name.
    return Publish(temp, file, error);
}

} // namespace democontent
