/*
 * Turns pictures painted by a callback into an mp4, optionally with a generated AAC tone.
 * WriteVideoFile drives the sequence: it makes the muxer, has FileWriter open the encoders,
 * creates the file, writes the header, feeds the pictures, flushes and writes the trailer. The
 * encoders open before the header because the header is built from their parameters. Pictures and
 * sound share one packet and one path through Encode, which moves timestamps from encoder ticks to
 * stream ticks.
 */
#include "platform/media/VideoWriter.h"

#include "platform/media/detail/Ffmpeg.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <numbers>
#include <string>
#include <system_error>
#include <unistd.h>

namespace media {

namespace {

using detail::CodecContextPtr;
using detail::ErrorText;
using detail::FramePtr;
using detail::PacketPtr;
using detail::ScaleContextPtr;

struct OutputDeleter {
    void operator()(AVFormatContext* context) const {
        // pb is still null when WriteVideoFile returns before avio_open; freeing the context would
        // not close the file.
        if (context->pb != nullptr) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};

base::Status Fail(const std::string& what, int code) {
    return base::Status::Fail(what + ": " + ErrorText(code));
}

// Sends one frame (or the flush request) and writes every packet the encoder returns.
base::Status Encode(AVFormatContext* output, AVStream* stream, AVCodecContext* encoder,
                    AVFrame* frame, AVPacket* packet) {
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0) {
        return Fail("cannot encode", result);
    }
    for (;;) {
        result = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder wants another frame before it gives a packet, which is normal
        // with B-frames; EOF ends a flush. Both are success.
        if (result == detail::ErrorAgain() || result == detail::ErrorEof()) {
            return {};
        }
        if (result < 0) {
            return Fail("cannot encode", result);
        }
        // Without a duration the muxer's edit list would cut the last picture off.
        if (packet->duration == 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
            // One tick is one picture in the encoder's 1/fps time base, so this must come before
            // the rescale.
            packet->duration = 1;
        }
        // Writing the header may change the stream's time base, so it is read here, per packet.
        // From 1/25 to 1/12800, for instance, pts 3 becomes 1536.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so it can be filled
        // again without an unref.
        result = av_interleaved_write_frame(output, packet);
        if (result < 0) {
            return Fail("cannot write a packet", result);
        }
    }
}

// An encoder and the stream its packets go to.
struct Track {
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
};

base::Status OpenTrack(AVFormatContext* output, const AVCodec* codec, Track& track,
                       const std::string& name) {
    // Such formats keep codec headers in the file header, not in the packets, and the encoder must
    // know this before it opens.
    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        track.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int result = avcodec_open2(track.encoder.get(), codec, nullptr);
    if (result < 0) {
        return Fail("cannot open the " + name + " encoder", result);
    }
    avcodec_parameters_from_context(track.stream->codecpar, track.encoder.get());
    track.stream->time_base = track.encoder->time_base;
    return {};
}

base::Status AddVideoTrack(AVFormatContext* output, const AVCodec* codec,
                           const VideoWriteSettings& fixture, Track& track) {
    track.stream = avformat_new_stream(output, nullptr);
    track.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* video = track.encoder.get();
    video->width = fixture.width;
    video->height = fixture.height;
    // One tick per picture lets WritePicture use the index as pts: at 25 fps, picture 10 is shown
    // at 0.4 s.
    video->time_base = AVRational{1, fixture.fps};
    video->framerate = AVRational{fixture.fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = fixture.gopSize;
    video->max_b_frames = fixture.maxBFrames;
    // These are x264's private options: crf asks for constant quality in place of a bit rate, and
    // scenecut=0 stops extra key frames at abrupt picture changes, so their spacing follows
    // gopSize.
    if (fixture.encoder == "libx264") {
        av_opt_set(video->priv_data, "preset", "veryfast", 0);
        av_opt_set(video->priv_data, "crf", "20", 0);
        av_opt_set(video->priv_data, "x264-params", "scenecut=0", 0);
    } else {
        // 320 x 240 gives 1,536,000 bits per second; the cast makes the product 64-bit.
        video->bit_rate = static_cast<std::int64_t>(fixture.width) * fixture.height * 20;
    }
    return OpenTrack(output, codec, track, fixture.encoder);
}

constexpr int kSampleRate = 44100;

base::Status AddAudioTrack(AVFormatContext* output, Track& track) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (aac == nullptr) {
        return base::Status::Fail("no AAC encoder");
    }
    track.stream = avformat_new_stream(output, nullptr);
    track.encoder.reset(avcodec_alloc_context3(aac));
    AVCodecContext* audio = track.encoder.get();
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = kSampleRate;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->bit_rate = 96000;
    audio->time_base = AVRational{1, audio->sample_rate};
    return OpenTrack(output, aac, track, "AAC");
}

// A picture frame the painted RGBA images are converted into.
base::Status MakePictureFrame(const VideoWriteSettings& fixture, FramePtr& frame) {
    frame.reset(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = fixture.width;
    frame->height = fixture.height;
    return av_frame_get_buffer(frame.get(), 0) < 0 ? base::Status::Fail("out of memory")
                                                   : base::Status{};
}

// A sound frame of the encoder's frame size.
base::Status MakeSoundFrame(const AVCodecContext* audio, FramePtr& sound) {
    sound.reset(av_frame_alloc());
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    // The encoder sets frame_size when it opens, so this must run after AddAudioTrack; 0 means it
    // does not demand a fixed size.
    sound->nb_samples = audio->frame_size > 0 ? audio->frame_size : 1024;
    av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    return av_frame_get_buffer(sound.get(), 0) < 0 ? base::Status::Fail("out of memory")
                                                   : base::Status{};
}

// The painted pictures, and a tone on both channels beside them.
class FileWriter {
public:
    // Keeps the raw context pointer and a reference to the settings, so both must outlive the
    // writer. Open must succeed before WritePicture; Flush comes last.
    FileWriter(AVFormatContext* output, const VideoWriteSettings& fixture)
        : output_(output), fixture_(fixture), packet_(av_packet_alloc()),
          picture_(fixture.width, fixture.height) {}

    base::Status Open(const AVCodec* codec) {
        if (base::Status added = AddVideoTrack(output_, codec, fixture_, video_); !added) {
            return added;
        }
        if (fixture_.withAudio) {
            if (base::Status added = AddAudioTrack(output_, audio_); !added) {
                return added;
            }
            if (base::Status made = MakeSoundFrame(audio_.encoder.get(), sound_); !made) {
                return made;
            }
        }
        scale_.reset(sws_getContext(fixture_.width, fixture_.height, AV_PIX_FMT_RGBA,
                                    fixture_.width, fixture_.height, AV_PIX_FMT_YUV420P,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr));
        return MakePictureFrame(fixture_, frame_);
    }

    base::Status WritePicture(int index, const FramePainter& paint) {
        paint(index, picture_);
        // The encoder may still hold the previous picture's buffer, for B-frames for example; the
        // frame then gets a buffer of its own, and the waiting picture is not overwritten.
        if (av_frame_make_writable(frame_.get()) < 0) {
            return base::Status::Fail("out of memory");
        }
        const std::uint8_t* source[4] = {picture_.rgba.data(), nullptr, nullptr, nullptr};
        const int sourceStride[4] = {fixture_.width * 4, 0, 0, 0};
        sws_scale(scale_.get(), source, sourceStride, 0, fixture_.height, frame_->data,
                  frame_->linesize);
        frame_->pts = index;
        if (base::Status status = Send(video_, frame_.get()); !status) {
            return status;
        }
        // Sound is written up to the end of this picture so that the file stays interleaved.
        return WriteSoundUpTo(static_cast<std::int64_t>(index + 1) * kSampleRate / fixture_.fps);
    }

    // Drains the encoders.
    base::Status Flush() {
        if (base::Status status = Send(video_, nullptr); !status) {
            return status;
        }
        return audio_.encoder ? Send(audio_, nullptr) : base::Status{};
    }

private:
    base::Status Send(const Track& track, AVFrame* frame) {
        return Encode(output_, track.stream, track.encoder.get(), frame, packet_.get());
    }

    // Writes whole sound frames until the tone reaches soundEnd, so it may overshoot by part of a
    // frame. At 25 fps picture 0 ends at sample 1764, which takes two frames of 1024; picture 1
    // ends at 3528 and takes two more. Without sound the encoder is null and nothing happens.
    base::Status WriteSoundUpTo(std::int64_t soundEnd) {
        while (audio_.encoder && soundSamples_ < soundEnd) {
            if (av_frame_make_writable(sound_.get()) < 0) {
                return base::Status::Fail("out of memory");
            }
            for (int channel = 0; channel < 2; ++channel) {
                auto* samples = reinterpret_cast<float*>(sound_->data[channel]);
                for (int i = 0; i < sound_->nb_samples; ++i) {
                    // Time counts from the start of the file, not of the frame, so the sine does
                    // not jump between frames. Channel 0 gets 440 Hz, channel 1 gets 880 Hz.
                    const double t = static_cast<double>(soundSamples_ + i) / kSampleRate;
                    samples[i] = static_cast<float>(
                        0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * (channel + 1) * t));
                }
            }
            sound_->pts = soundSamples_;
            soundSamples_ += sound_->nb_samples;
            if (base::Status status = Send(audio_, sound_.get()); !status) {
                return status;
            }
        }
        return {};
    }

    AVFormatContext* output_;
    const VideoWriteSettings& fixture_;
    PacketPtr packet_;
    Track video_;
    Track audio_;
    FramePtr frame_;
    FramePtr sound_;
    ScaleContextPtr scale_;
    Image picture_;
    std::int64_t soundSamples_ = 0;
};

} // namespace

bool HasEncoder(const std::string& name) {
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

// Stops at the first failure and leaves on disk what was written by then. The log level it sets
// applies to the whole process and is not restored.
base::Status WriteVideoFile(const std::filesystem::path& path, const VideoWriteSettings& fixture,
                            const FramePainter& paint) {
    // The encoders' statistics would bury the test output.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name(fixture.encoder.c_str());
    if (codec == nullptr) {
        return base::Status::Fail("no encoder named " + fixture.encoder);
    }
    AVFormatContext* rawOutput = nullptr;
    int result = avformat_alloc_output_context2(&rawOutput, nullptr, "mp4", path.c_str());
    if (result < 0) {
        return Fail("cannot make an mp4 muxer", result);
    }
    std::unique_ptr<AVFormatContext, OutputDeleter> output(rawOutput);
    FileWriter writer(output.get(), fixture);
    if (base::Status opened = writer.Open(codec); !opened) {
        return opened;
    }
    // Opening comes after the encoder setup, so a failure there does not create or truncate the
    // file.
    result = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        return Fail("cannot create " + path.string(), result);
    }
    result = avformat_write_header(output.get(), nullptr);
    if (result < 0) {
        return Fail("cannot write the mp4 header", result);
    }
    for (int index = 0; index < fixture.frames; ++index) {
        if (base::Status written = writer.WritePicture(index, paint); !written) {
            return written;
        }
    }
    if (base::Status flushed = writer.Flush(); !flushed) {
        return flushed;
    }
    // This completes the mp4's sample index, which players need to find the packets, so the
    // encoders must be drained first.
    result = av_write_trailer(output.get());
    if (result < 0) {
        return Fail("cannot finish the mp4 file", result);
    }
    return {};
}

} // namespace media
