/*
 * Decodes a video file into timed RGBA images and pushes its sound, as interleaved floats, to a
 * queue. The caller pulls with Next, which asks the video decoder for a picture and calls
 * FeedPacket when it needs more data; sound packets met on the way are decoded there too. Seek
 * just moves the demuxer to a key frame and sets a target; the following Next decodes forward to
 * the picture on screen at that time. An abort flag, checked in Next and by FFmpeg's own blocking
 * calls, can stop the work.
 */
#include "platform/media/detail/VideoDecoder.h"

#include "platform/media/VideoAudioQueue.h"

#include <cmath>
#include <cstring>

namespace media::detail {

namespace {

// Pictures larger than this are refused before any pixel memory is taken.
constexpr int kMaxDimension = 16384;
// Frame times closer than this are the same instant; it is far below any frame duration.
constexpr double kTimeEpsilon = 1e-6;
// How often a seek steps back to an earlier key frame when the one found starts too late.
constexpr int kMaxSeekRetries = 8;

double Rational(AVRational value) {
    return value.den != 0 ? static_cast<double>(value.num) / value.den : 0.0;
}

// Reads one sample as a float, with integer formats scaled so that full negative swing is -1.
// Planar sound has one plane per channel, packed sound has one plane with channels side by side:
// in stereo, index 3 of channel 1 is position 3 of plane 1 or position 7 of plane 0. Unsigned
// 8-bit is centred on 128, so 0 gives -1 and 128 gives 0.
float SampleAt(const AVFrame& frame, AVSampleFormat format, int channel, int index, int channels) {
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const std::uint8_t* base = planar ? frame.extended_data[channel] : frame.extended_data[0];
    const int position = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return (static_cast<float>(base[position]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16:
        return static_cast<float>(reinterpret_cast<const std::int16_t*>(base)[position]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return static_cast<float>(
            static_cast<double>(reinterpret_cast<const std::int32_t*>(base)[position]) /
            2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return static_cast<float>(
            static_cast<double>(reinterpret_cast<const std::int64_t*>(base)[position]) /
            9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(base)[position];
    case AV_SAMPLE_FMT_DBL:
        return static_cast<float>(reinterpret_cast<const double*>(base)[position]);
    default:
        return 0.0f;
    }
}

} // namespace

// The abort flag may be null; otherwise it must outlive the decoder, which keeps the pointer. A
// failure at a later step releases what was opened through the decoder's members.
base::Result<std::unique_ptr<VideoDecoder>> VideoDecoder::Open(const std::filesystem::path& path,
                                                               const std::atomic<bool>* abort) {
    using Result = base::Result<std::unique_ptr<VideoDecoder>>;
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder);
    decoder->abort_ = abort;

    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) {
        return Result::Fail("out of memory opening " + path.string());
    }
    // Set before opening so that a blocked open can be aborted too. The pointer stays valid after
    // the return because moving the unique_ptr does not move the decoder.
    raw->interrupt_callback.callback = &VideoDecoder::InterruptCallback;
    raw->interrupt_callback.opaque = decoder.get();
    // On failure avformat_open_input frees the context itself.
    int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        return Result::Fail("cannot open " + path.string() + ": " + ErrorText(result));
    }
    decoder->format_.reset(raw);
    AVFormatContext* format = decoder->format_.get();
    result = avformat_find_stream_info(format, nullptr);
    if (result < 0) {
        return Result::Fail("cannot read the streams of " + path.string() + ": " +
                            ErrorText(result));
    }

    // Video goes first: OpenAudio passes videoStream_ to FFmpeg to prefer sound that belongs to
    // that picture stream.
    if (base::Status video = decoder->OpenVideo(path); !video) {
        return Result::Fail(video.ErrorText());
    }
    decoder->OpenAudio();

    decoder->frame_.reset(av_frame_alloc());
    decoder->held_.reset(av_frame_alloc());
    decoder->pending_.reset(av_frame_alloc());
    decoder->audioFrame_.reset(av_frame_alloc());
    decoder->packet_.reset(av_packet_alloc());
    if (!decoder->frame_ || !decoder->held_ || !decoder->pending_ || !decoder->audioFrame_ ||
        !decoder->packet_) {
        return Result::Fail("out of memory opening " + path.string());
    }
    return Result(std::move(decoder));
}

base::Status VideoDecoder::OpenVideo(const std::filesystem::path& path) {
    AVFormatContext* format = format_.get();
    const AVCodec* codec = nullptr;
    const int videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // An attached picture is cover art in a sound file, not a video, so it is refused as well.
    if (videoStream < 0 || codec == nullptr ||
        (format->streams[videoStream]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
        return base::Status::Fail("no decodable video stream in " + path.string());
    }
    AVStream* stream = format->streams[videoStream];
    videoStream_ = videoStream;
    video_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* video = video_.get();
    if (video == nullptr || avcodec_parameters_to_context(video, stream->codecpar) < 0) {
        return base::Status::Fail("cannot set up the video decoder for " + path.string());
    }
    // One decoding thread per video keeps a player to one core beside the frame loop.
    video->thread_count = 1;
    const int result = avcodec_open2(video, codec, nullptr);
    if (result < 0) {
        return base::Status::Fail("cannot open the " + std::string(codec->name) + " decoder for " +
                                  path.string() + ": " + ErrorText(result));
    }
    if (video->width <= 0 || video->height <= 0 || video->width > kMaxDimension ||
        video->height > kMaxDimension) {
        return base::Status::Fail("unsupported picture size in " + path.string());
    }
    width_ = video->width;
    height_ = video->height;
    timeBase_ = Rational(stream->time_base);
    // FrameTime subtracts this so that times count from the start of the stream. With a start of
    // 1024 and a time base of 1/12800, timestamp 1536 is 0.04 s.
    startTimestamp_ = stream->start_time != NoTimestamp() ? stream->start_time : 0;
    const double rate = Rational(stream->avg_frame_rate) > 0.0 ? Rational(stream->avg_frame_rate)
                                                               : Rational(stream->r_frame_rate);
    if (rate > 0.0) {
        frameDuration_ = 1.0 / rate;
    }
    // The stream's duration is in its own ticks, the container's in AV_TIME_BASE units, hence the
    // two conversions.
    if (stream->duration > 0 && stream->duration != NoTimestamp()) {
        duration_ = static_cast<double>(stream->duration) * timeBase_;
    } else if (format->duration > 0) {
        duration_ = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    return {};
}

// Sound is optional: a video whose sound cannot be decoded still plays, silently.
void VideoDecoder::OpenAudio() {
    AVFormatContext* format = format_.get();
    const AVCodec* audioCodec = nullptr;
    const int audioStream =
        av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream_, &audioCodec, 0);
    if (audioStream >= 0 && audioCodec != nullptr) {
        CodecContextPtr audio(avcodec_alloc_context3(audioCodec));
        if (audio != nullptr &&
            avcodec_parameters_to_context(audio.get(), format->streams[audioStream]->codecpar) >=
                0 &&
            avcodec_open2(audio.get(), audioCodec, nullptr) >= 0 &&
            audio->ch_layout.nb_channels > 0 && audio->sample_rate > 0) {
            // Stored after the checks pass, so audio_ and audioStream_ are set together or not at
            // all.
            audio_ = std::move(audio);
            audioStream_ = audioStream;
        }
    }
}

VideoDecoder::~VideoDecoder() = default;

// FFmpeg polls this during blocking input calls; a nonzero result makes them return an error,
// which FeedPacket tells apart with Aborted.
int VideoDecoder::InterruptCallback(void* opaque) {
    return static_cast<const VideoDecoder*>(opaque)->Aborted() ? 1 : 0;
}

bool VideoDecoder::Aborted() const {
    return abort_ != nullptr && abort_->load(std::memory_order_relaxed);
}

void VideoDecoder::SetAudioOutput(std::shared_ptr<VideoAudioQueue> queue) {
    audioQueue_ = std::move(queue);
    if (audioQueue_ && audio_) {
        audioQueue_->SetFormat(audio_->ch_layout.nb_channels, audio_->sample_rate);
    }
}

double VideoDecoder::FrameTime(const AVFrame& frame) const {
    std::int64_t timestamp = frame.best_effort_timestamp;
    if (timestamp == NoTimestamp()) {
        timestamp = frame.pts;
    }
    if (timestamp == NoTimestamp()) {
        return 0.0;
    }
    return static_cast<double>(timestamp - startTimestamp_) * timeBase_;
}

std::shared_ptr<const Image> VideoDecoder::Convert(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    // sws_getCachedContext either reuses the old context or frees it and makes another, so
    // ownership must be released to it first.
    scale_.reset(sws_getCachedContext(scale_.release(), frame.width, frame.height, format,
                                      frame.width, frame.height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                      nullptr, nullptr, nullptr));
    if (!scale_) {
        return nullptr;
    }
    // The scaler's vector code writes whole blocks and may run past the end of a tightly
    // packed row: it converts into rows padded to 64 bytes, with a spare row, then copies.
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    // Rounds up to a multiple of 64: width 321 has rows of 1284 bytes and a stride of 1344, while
    // width 320 stays at 1280.
    const std::size_t stride = (row + 63) / 64 * 64;
    scratch_.resize(stride * (static_cast<std::size_t>(frame.height) + 1));
    std::uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    auto image = std::make_shared<Image>(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(image->rgba.data() + static_cast<std::size_t>(y) * row,
                    scratch_.data() + static_cast<std::size_t>(y) * stride, row);
    }
    return image;
}

// Interleaves the channels: 1024 stereo samples become 2048 floats, left and right in turn. The
// queue must be set, which DecodeAudio checks.
void VideoDecoder::PushAudio(const AVFrame& frame) {
    const int channels = frame.ch_layout.nb_channels;
    if (channels <= 0 || frame.nb_samples <= 0) {
        return;
    }
    const auto format = static_cast<AVSampleFormat>(frame.format);
    audioScratch_.resize(static_cast<std::size_t>(frame.nb_samples) *
                         static_cast<std::size_t>(channels));
    std::size_t out = 0;
    for (int i = 0; i < frame.nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            audioScratch_[out++] = SampleAt(frame, format, c, i, channels);
        }
    }
    audioQueue_->Push(audioScratch_);
}

void VideoDecoder::DecodeAudio(const AVPacket& packet) {
    if (!audioQueue_ || !audio_) {
        return;
    }
    // A damaged sound packet costs a moment of silence, never the picture.
    if (avcodec_send_packet(audio_.get(), &packet) < 0) {
        return;
    }
    // One packet may hold several frames. Draining them also keeps the decoder ready to accept the
    // next packet.
    while (avcodec_receive_frame(audio_.get(), audioFrame_.get()) == 0) {
        PushAudio(*audioFrame_);
        av_frame_unref(audioFrame_.get());
    }
}

VideoDecoder::Step VideoDecoder::Fail(std::string message) {
    error_ = std::move(message);
    return Step::Error;
}

// Returns the next picture, or the reason there is none. In normal play a decoded picture goes
// straight out. After a Seek, pictures up to the target are held one at a time, each replacing the
// last, until one past the target shows which was current.
VideoDecoder::Step VideoDecoder::Next(DecodedFrame& out) {
    if (hasPending_) {
        hasPending_ = false;
        return Hand(*pending_, FrameTime(*pending_), out);
    }
    int seekRetries = 0;
    for (;;) {
        if (Aborted()) {
            return Step::Aborted;
        }
        const int result = avcodec_receive_frame(video_.get(), frame_.get());
        if (result == 0) {
            const double time = FrameTime(*frame_);
            if (seeking_) {
                // Seeking to 0.10 at 25 fps, the picture at 0.08 is held; the one at 0.12 ends the
                // search, so 0.08 is returned now and 0.12 by the next call. The tolerance lets a
                // picture exactly at the target count despite rounding.
                if (time <= seekTarget_ + kTimeEpsilon) {
                    // av_frame_move_ref overwrites its destination without releasing it, so the
                    // picture held before must be dropped first.
                    av_frame_unref(held_.get());
                    av_frame_move_ref(held_.get(), frame_.get());
                    hasHeld_ = true;
                    continue;
                }
                if (!hasHeld_ && seekTarget_ > 0.0 && seekRetries < kMaxSeekRetries &&
                    frame_->best_effort_timestamp != NoTimestamp()) {
                    // The key frame found starts after the target: step back to an earlier one.
                    ++seekRetries;
                    // A raw stream timestamp, as av_seek_frame expects, so startTimestamp_ is not
                    // involved. One tick less rules out finding the same key frame again.
                    const std::int64_t before = frame_->best_effort_timestamp - 1;
                    av_frame_unref(frame_.get());
                    if (av_seek_frame(format_.get(), videoStream_, before, AVSEEK_FLAG_BACKWARD) >=
                        0) {
                        avcodec_flush_buffers(video_.get());
                        continue;
                    }
                    seekRetries = kMaxSeekRetries;
                    continue;
                }
                seeking_ = false;
                if (hasHeld_) {
                    hasHeld_ = false;
                    // This picture is already decoded and cannot be fetched again, so it is kept
                    // for the next call.
                    av_frame_move_ref(pending_.get(), frame_.get());
                    hasPending_ = true;
                    return Hand(*held_, FrameTime(*held_), out);
                }
            }
            return Hand(*frame_, time, out);
        }
        if (result == ErrorEof()) {
            // The target lies at or after the last picture, so that one is shown. The decoder
            // keeps reporting the end, and the next call returns End.
            if (seeking_ && hasHeld_) {
                seeking_ = false;
                hasHeld_ = false;
                return Hand(*held_, FrameTime(*held_), out);
            }
            seeking_ = false;
            return Step::End;
        }
        if (result != ErrorAgain()) {
            return Fail("cannot decode the video: " + ErrorText(result));
        }
        if (!FeedPacket()) {
            return Step::Aborted;
        }
    }
}

// Releases the frame whether or not the conversion worked, so that frame_, held_ and pending_ are
// empty for their next use.
VideoDecoder::Step VideoDecoder::Hand(AVFrame& frame, double time, DecodedFrame& out) {
    out = {time, Convert(frame)};
    av_frame_unref(&frame);
    return out.image ? Step::Frame : Fail("cannot convert a picture to RGBA");
}

bool VideoDecoder::FeedPacket() {
    const int result = av_read_frame(format_.get(), packet_.get());
    if (result < 0) {
        // An abort also shows up as a read error, so it is checked before the null packet tells
        // the decoder to give out its last pictures.
        if (Aborted()) {
            return false;
        }
        // A read error ends the stream like its end does: the pictures so far still play.
        avcodec_send_packet(video_.get(), nullptr);
        return true;
    }
    if (packet_->stream_index == videoStream_) {
        // A damaged packet is skipped; the decoder resynchronises on the next one.
        avcodec_send_packet(video_.get(), packet_.get());
    } else if (packet_->stream_index == audioStream_ && !seeking_) {
        // Skipped during a seek, because packets read then lead up to the target and their sound
        // would play too early.
        DecodeAudio(*packet_);
    }
    av_packet_unref(packet_.get());
    return true;
}

base::Status VideoDecoder::Seek(double seconds) {
    // Seconds become stream ticks, offset by the stream's start: 1.5 s at 1/12800 is 19200 ticks
    // after it. The backward flag asks for a key frame at or before that point, from which Next
    // can decode forward.
    const std::int64_t timestamp =
        startTimestamp_ + (timeBase_ > 0.0 ? std::llround(seconds / timeBase_) : 0);
    const int result = av_seek_frame(format_.get(), videoStream_, timestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        return base::Status::Fail("cannot seek: " + ErrorText(result));
    }
    // Drops pictures from the old position, and lets a decoder that had reached the end accept
    // packets again.
    avcodec_flush_buffers(video_.get());
    if (audio_) {
        avcodec_flush_buffers(audio_.get());
    }
    av_frame_unref(held_.get());
    av_frame_unref(pending_.get());
    hasHeld_ = false;
    hasPending_ = false;
    seeking_ = true;
    seekTarget_ = seconds;
    return {};
}

} // namespace media::detail
