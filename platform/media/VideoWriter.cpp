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
        if (context->pb != nullptr) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};

DecodeStatus Fail(const std::string& what, int code) {
    return DecodeStatus::Fail(what + ": " + ErrorText(code));
}

// Sends one frame (or the flush request) and writes every packet the encoder returns.
DecodeStatus Encode(AVFormatContext* output, AVStream* stream, AVCodecContext* encoder,
                    AVFrame* frame, AVPacket* packet) {
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0) {
        return Fail("cannot encode", result);
    }
    for (;;) {
        result = avcodec_receive_packet(encoder, packet);
        if (result == detail::ErrorAgain() || result == detail::ErrorEof()) {
            return {};
        }
        if (result < 0) {
            return Fail("cannot encode", result);
        }
        // Without a duration the muxer's edit list would cut the last picture off.
        if (packet->duration == 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
            packet->duration = 1;
        }
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = av_interleaved_write_frame(output, packet);
        if (result < 0) {
            return Fail("cannot write a packet", result);
        }
    }
}

} // namespace

bool HasEncoder(const std::string& name) {
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

DecodeStatus WriteVideoFile(const std::filesystem::path& path, const VideoWriteSettings& fixture,
                            const FramePainter& paint) {
    // The encoders' statistics would bury the test output.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name(fixture.encoder.c_str());
    if (codec == nullptr) {
        return DecodeStatus::Fail("no encoder named " + fixture.encoder);
    }
    AVFormatContext* rawOutput = nullptr;
    int result = avformat_alloc_output_context2(&rawOutput, nullptr, fixture.container.c_str(),
                                                path.c_str());
    if (result < 0) {
        return Fail("cannot make a " + fixture.container + " muxer", result);
    }
    std::unique_ptr<AVFormatContext, OutputDeleter> output(rawOutput);
    const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    AVStream* videoStream = avformat_new_stream(output.get(), nullptr);
    CodecContextPtr video(avcodec_alloc_context3(codec));
    video->width = fixture.width;
    video->height = fixture.height;
    video->time_base = AVRational{1, fixture.fps};
    video->framerate = AVRational{fixture.fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = fixture.gopSize;
    video->max_b_frames = fixture.maxBFrames;
    if (fixture.encoder == "libx264") {
        av_opt_set(video->priv_data, "preset", "veryfast", 0);
        av_opt_set(video->priv_data, "crf", "20", 0);
        av_opt_set(video->priv_data, "x264-params", "scenecut=0", 0);
    } else {
        video->bit_rate = static_cast<std::int64_t>(fixture.width) * fixture.height * 20;
    }
    if (globalHeader) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    result = avcodec_open2(video.get(), codec, nullptr);
    if (result < 0) {
        return Fail("cannot open the " + fixture.encoder + " encoder", result);
    }
    avcodec_parameters_from_context(videoStream->codecpar, video.get());
    videoStream->time_base = video->time_base;

    AVStream* audioStream = nullptr;
    CodecContextPtr audio;
    if (fixture.withAudio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (aac == nullptr) {
            return DecodeStatus::Fail("no AAC encoder");
        }
        audioStream = avformat_new_stream(output.get(), nullptr);
        audio.reset(avcodec_alloc_context3(aac));
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = 44100;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->bit_rate = 96000;
        audio->time_base = AVRational{1, audio->sample_rate};
        if (globalHeader) {
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        result = avcodec_open2(audio.get(), aac, nullptr);
        if (result < 0) {
            return Fail("cannot open the AAC encoder", result);
        }
        avcodec_parameters_from_context(audioStream->codecpar, audio.get());
        audioStream->time_base = audio->time_base;
    }

    result = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        return Fail("cannot create " + path.string(), result);
    }
    result = avformat_write_header(output.get(), nullptr);
    if (result < 0) {
        return Fail("cannot write the " + fixture.container + " header", result);
    }

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = fixture.width;
    frame->height = fixture.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return DecodeStatus::Fail("out of memory");
    }
    ScaleContextPtr scale(sws_getContext(fixture.width, fixture.height, AV_PIX_FMT_RGBA,
                                         fixture.width, fixture.height, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
    Image picture(fixture.width, fixture.height);

    FramePtr sound;
    std::int64_t soundSamples = 0;
    if (audio) {
        sound.reset(av_frame_alloc());
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        sound->nb_samples = audio->frame_size > 0 ? audio->frame_size : 1024;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        if (av_frame_get_buffer(sound.get(), 0) < 0) {
            return DecodeStatus::Fail("out of memory");
        }
    }

    for (int index = 0; index < fixture.frames; ++index) {
        paint(index, picture);
        if (av_frame_make_writable(frame.get()) < 0) {
            return DecodeStatus::Fail("out of memory");
        }
        const std::uint8_t* source[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
        const int sourceStride[4] = {fixture.width * 4, 0, 0, 0};
        sws_scale(scale.get(), source, sourceStride, 0, fixture.height, frame->data,
                  frame->linesize);
        frame->pts = index;
        if (DecodeStatus status =
                Encode(output.get(), videoStream, video.get(), frame.get(), packet.get());
            !status) {
            return status;
        }
        // Sound is written up to the end of this picture so that the file stays interleaved.
        const std::int64_t soundEnd = static_cast<std::int64_t>(index + 1) * 44100 / fixture.fps;
        while (audio && soundSamples < soundEnd) {
            if (av_frame_make_writable(sound.get()) < 0) {
                return DecodeStatus::Fail("out of memory");
            }
            for (int channel = 0; channel < 2; ++channel) {
                auto* samples = reinterpret_cast<float*>(sound->data[channel]);
                for (int i = 0; i < sound->nb_samples; ++i) {
                    const double t = static_cast<double>(soundSamples + i) / 44100.0;
                    samples[i] = static_cast<float>(
                        0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * (channel + 1) * t));
                }
            }
            sound->pts = soundSamples;
            soundSamples += sound->nb_samples;
            if (DecodeStatus status =
                    Encode(output.get(), audioStream, audio.get(), sound.get(), packet.get());
                !status) {
                return status;
            }
        }
    }
    if (DecodeStatus status = Encode(output.get(), videoStream, video.get(), nullptr, packet.get());
        !status) {
        return status;
    }
    if (audio) {
        if (DecodeStatus status =
                Encode(output.get(), audioStream, audio.get(), nullptr, packet.get());
            !status) {
            return status;
        }
    }
    result = av_write_trailer(output.get());
    if (result < 0) {
        return Fail("cannot finish the " + fixture.container + " file", result);
    }
    return {};
}

} // namespace media
