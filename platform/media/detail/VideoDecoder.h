#pragma once

#include "platform/base/Result.h"
#include "platform/media/Image.h"
#include "platform/media/detail/Ffmpeg.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace media {
class VideoAudioQueue;
}

namespace media::detail {

// One decoded picture and the time it is shown, in seconds from the start of the video.
struct DecodedFrame {
    double time = 0.0;
    std::shared_ptr<const Image> image;
};

// Reads a video file and decodes its pictures, in presentation order, into RGBA images, and its
// sound, when asked, into float samples. Not thread-safe: one thread drives it at a time.
class VideoDecoder {
public:
    enum class Step { Frame, End, Aborted, Error };

    // Opens the file and the decoder of its first video stream. `abort`, when given, is polled
    // while reading so that a waiting owner can cut a long read or seek short.
    static base::Result<std::unique_ptr<VideoDecoder>>
    Open(const std::filesystem::path& path, const std::atomic<bool>* abort = nullptr);

    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Length of the video stream in seconds (of the file when the stream does not say).
    double Duration() const { return duration_; }
    // How long one picture stays, from the stream's nominal frame rate.
    double FrameDuration() const { return frameDuration_; }
    bool HasAudio() const { return audioStream_ >= 0; }

    // Sound is decoded into `queue` from now on; null stops decoding it.
    void SetAudioOutput(std::shared_ptr<VideoAudioQueue> queue);

    // Decodes the next picture. After a seek the first picture is the one shown at the target.
    Step Next(DecodedFrame& out);
    // Moves to the key frame at or before `seconds`; the following Next decodes forward from
    // there and returns the picture shown at `seconds`.
    base::Status Seek(double seconds);
    // Why the last step failed.
    const std::string& Error() const { return error_; }

private:
    VideoDecoder() = default;
    static int InterruptCallback(void* opaque);
    bool Aborted() const;
    double FrameTime(const AVFrame& frame) const;
    std::shared_ptr<const Image> Convert(const AVFrame& frame);
    void DecodeAudio(const AVPacket& packet);
    void PushAudio(const AVFrame& frame);
    Step Fail(std::string message);
    // The picture stream of the opened file, its decoder, size and timing.
    base::Status OpenVideo(const std::filesystem::path& path);
    // The sound stream, when there is one the decoder can play.
    void OpenAudio();
    // Hands `frame` out as the picture at `time`, and lets it go.
    Step Hand(AVFrame& frame, double time, DecodedFrame& out);
    // Reads the next packet into its decoder; false when the read was aborted.
    bool FeedPacket();

    const std::atomic<bool>* abort_ = nullptr;
    FormatContextPtr format_;
    CodecContextPtr video_;
    CodecContextPtr audio_;
    ScaleContextPtr scale_;
    std::vector<std::uint8_t> scratch_; // padded rows the scaler writes into
    FramePtr frame_;
    FramePtr held_;
    FramePtr pending_;
    FramePtr audioFrame_;
    PacketPtr packet_;
    std::shared_ptr<VideoAudioQueue> audioQueue_;
    std::vector<float> audioScratch_;
    int videoStream_ = -1;
    int audioStream_ = -1;
    int width_ = 0;
    int height_ = 0;
    double duration_ = 0.0;
    double frameDuration_ = 0.04;
    double timeBase_ = 0.0;
    std::int64_t startTimestamp_ = 0;
    bool seeking_ = false;
    bool hasHeld_ = false;
    bool hasPending_ = false;
    double seekTarget_ = 0.0;
    std::string error_;
};

} // namespace media::detail
