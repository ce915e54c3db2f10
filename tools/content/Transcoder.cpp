/*
 * Probes video files and converts them to MP4 with H.264 pictures and, where the source has sound,
 * AAC, using the FFmpeg libraries. Transcode sets up decoders, encoders and muxer, then pushes
 * packets through one at a time: pictures are scaled and placed on a fixed frame clock, sound is
 * resampled and cut into encoder-sized chunks by way of a FIFO, and Encode hands both to the
 * muxer. At the end the stages are flushed in the order the data takes. Failures come back as
 * text, and the unique_ptr types free what was opened on an early return.
 */
#include "tools/content/Transcoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace fs = std::filesystem;

namespace content {

namespace {

std::string Text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's closing call wants the address of a pointer, which it sets to null. The parameter's own
// address will do, as the unique_ptr has no more use for the value.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        // avformat_free_context doesn't close the file, so that comes first, while pb can still be
        // reached. pb is null if setup ended before avio_open.
        if (c->pb != nullptr) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;

bool Open(const fs::path& file, Input& input, std::string& error) {
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
    if (result < 0) {
        error = "cannot open: " + Text(result);
        return false;
    }
    // avformat_open_input frees its context on failure, so there is nothing to own before this
    // point.
    input.reset(raw);
    result = avformat_find_stream_info(raw, nullptr);
    if (result < 0) {
        error = "cannot read: " + Text(result);
        return false;
    }
    return true;
}

bool OpenDecoder(AVStream* stream, Codec& decoder, std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
        return false;
    }
    decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    // The codec parameters carry no time base, so the decoder is told here which unit the packet
    // times are in.
    decoder->pkt_timebase = stream->time_base;
    const int result = avcodec_open2(decoder.get(), codec, nullptr);
    if (result < 0) {
        error = "cannot decode: " + Text(result);
        return false;
    }
    return true;
}

// The output size: the long side at most `longSide`, the aspect kept, both sides even.
void FitSize(int width, int height, int longSide, int& outWidth, int& outHeight) {
    // The cap of 1.0 keeps small sources at their own size. 1000x563 with a long side of 500 gives
    // 0.5, then 500 and 281, which the whole-number division by 2 turns into 280. 4:2:0 pictures
    // need even sides, as their colour planes are halved both ways.
    const double scale = std::min(1.0, static_cast<double>(longSide) / std::max(width, height));
    outWidth = std::max(2, static_cast<int>(width * scale) / 2 * 2);
    outHeight = std::max(2, static_cast<int>(height * scale) / 2 * 2);
}

// Sends a frame (or the end) to an encoder and writes what comes out.
bool Encode(AVFormatContext* output, AVStream* stream, AVCodecContext* encoder, AVFrame* frame,
            std::string& error) {
    // A null frame starts the flush: the encoder gives up the packets it held back and then takes
    // no more frames, so null may be sent only once, at the end.
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0) {
        error = "cannot encode: " + Text(result);
        return false;
    }
    Packet packet(av_packet_alloc());
    for (;;) {
        result = avcodec_receive_packet(encoder, packet.get());
        // Neither is a failure: EAGAIN means the encoder wants more frames before the next packet,
        // and EOF that the flush is complete.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            error = "cannot encode: " + Text(result);
            return false;
        }
        // The muxer may choose its own stream time base when the header is written, so encoder
        // ticks are converted packet by packet.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves the packet blank for the next round. It also
        // queues packets so that sound and pictures are stored in time order.
        result = av_interleaved_write_frame(output, packet.get());
        if (result < 0) {
            error = "cannot write: " + Text(result);
            return false;
        }
    }
}

} // namespace

// Sets the level for the whole process, not for one file; errors still appear.
void QuietCodecLogs() {
    av_log_set_level(AV_LOG_ERROR);
}

// Opens the decoder as well as the container, so a codec this FFmpeg can't decode shows up here as
// a problem. ok is set only once all checks have passed.
SourceInfo ProbeVideo(const fs::path& file) {
    SourceInfo info;
    Input input;
    if (!Open(file, input, info.problem)) {
        return info;
    }
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) {
        info.problem = "no video stream";
        return info;
    }
    Codec decoder;
    if (!OpenDecoder(input->streams[video], decoder, info.problem)) {
        return info;
    }
    if (decoder->width <= 0 || decoder->height <= 0) {
        info.problem = "no picture size";
        return info;
    }
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    info.hasAudio = audio >= 0;
    info.videoCodec = avcodec_get_name(input->streams[video]->codecpar->codec_id);
    if (info.hasAudio) {
        info.audioCodec = avcodec_get_name(input->streams[audio]->codecpar->codec_id);
    }
    info.width = decoder->width;
    info.height = decoder->height;
    // The duration counts microseconds: 12,500,000 gives 12.5. An unknown one is a negative marker
    // and becomes 0.
    info.seconds = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0.0;
    info.ok = true;
    return info;
}

bool Transcode(const fs::path& source, const fs::path& target, const TranscodeOptions& options,
               std::string& error) {
    Input input;
    if (!Open(source, input, error)) {
        return false;
    }
    const int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        error = "no video stream";
        return false;
    }
    const int audioIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVStream* inVideo = input->streams[videoIndex];
    Codec videoDecoder;
    if (!OpenDecoder(inVideo, videoDecoder, error)) {
        return false;
    }
    Codec audioDecoder;
    // Sound is optional, but a sound stream that can't be decoded fails the whole file. After
    // this, a set audioDecoder means there is sound.
    if (audioIndex >= 0 && !OpenDecoder(input->streams[audioIndex], audioDecoder, error)) {
        return false;
    }

    AVFormatContext* rawOutput = nullptr;
    int result = avformat_alloc_output_context2(&rawOutput, nullptr, "mp4", target.c_str());
    if (result < 0) {
        error = "cannot make an mp4: " + Text(result);
        return false;
    }
    Output output(rawOutput);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr) {
        error = "this FFmpeg has no libx264 encoder";
        return false;
    }
    Codec video(avcodec_alloc_context3(h264));
    FitSize(videoDecoder->width, videoDecoder->height, options.longSide, video->width,
            video->height);
    AVRational rate = av_guess_frame_rate(input.get(), inVideo, nullptr);
    // An unknown rate, or one above the limit, becomes the limit: with fps at 30, a 60 fps source
    // gives 30 and a 24 fps source stays at 24.
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > options.fps) {
        rate = AVRational{options.fps, 1};
    }
    // One tick is one picture, so a picture's pts is simply its number.
    video->time_base = av_inv_q(rate);
    video->framerate = rate;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->bit_rate = options.videoBitrate;
    // The peak is 1.5 times the average and the buffer holds two seconds at the average: 2,000,000
    // gives 3,000,000 and 4,000,000.
    video->rc_max_rate = options.videoBitrate * 3 / 2;
    video->rc_buffer_size = options.videoBitrate * 2;
    // A key frame at least about every two seconds limits how much a seek must decode: 30 fps
    // gives 60, 30000/1001 gives 59.
    video->gop_size = std::max(1, static_cast<int>(av_q2d(rate) * 2));
    video->profile = FF_PROFILE_H264_MAIN;
    av_opt_set(video->priv_data, "preset", "medium", 0);
    av_opt_set(video->priv_data, "profile", "main", 0);
    // MP4 keeps the codec's parameter sets in its header, not in the stream, and the encoder has
    // to know this before it is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    result = avcodec_open2(video.get(), h264, nullptr);
    if (result < 0) {
        error = "cannot open libx264: " + Text(result);
        return false;
    }
    AVStream* outVideo = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_from_context(outVideo->codecpar, video.get());
    outVideo->time_base = video->time_base;

    Codec audio;
    AVStream* outAudio = nullptr;
    std::unique_ptr<SwrContext, ResampleCloser> resample;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    if (audioDecoder) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (aac == nullptr) {
            error = "this FFmpeg has no AAC encoder";
            return false;
        }
        audio.reset(avcodec_alloc_context3(aac));
        audio->sample_rate = 48000;
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->bit_rate = options.audioBitrate;
        audio->time_base = AVRational{1, audio->sample_rate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER) {
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        result = avcodec_open2(audio.get(), aac, nullptr);
        if (result < 0) {
            error = "cannot open the AAC encoder: " + Text(result);
            return false;
        }
        outAudio = avformat_new_stream(output.get(), nullptr);
        avcodec_parameters_from_context(outAudio->codecpar, audio.get());
        outAudio->time_base = audio->time_base;
        SwrContext* rawResample = nullptr;
        result =
            swr_alloc_set_opts2(&rawResample, &audio->ch_layout, audio->sample_fmt,
                                audio->sample_rate, &audioDecoder->ch_layout,
                                audioDecoder->sample_fmt, audioDecoder->sample_rate, 0, nullptr);
        // Ownership comes before the check, so a context whose swr_init fails is freed too.
        resample.reset(rawResample);
        if (result < 0 || swr_init(rawResample) < 0) {
            error = "cannot resample the sound";
            return false;
        }
        // frame_size is known only once the encoder is open. It is just the starting capacity, as
        // the FIFO grows when more is written.
        fifo.reset(av_audio_fifo_alloc(audio->sample_fmt, 2, audio->frame_size));
    }

    // Opened only after the encoders, so a missing encoder or a refused setting leaves an existing
    // target untouched.
    result = avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        error = "cannot write " + target.string() + ": " + Text(result);
        return false;
    }
    AVDictionary* muxing = nullptr;
    // The index goes to the front once the file is whole: playback starts at the first bytes.
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    result = avformat_write_header(output.get(), &muxing);
    av_dict_free(&muxing);
    if (result < 0) {
        error = "cannot write the header: " + Text(result);
        return false;
    }

    std::unique_ptr<SwsContext, ScaleCloser> scale;
    Frame decoded(av_frame_alloc());
    Frame picture(av_frame_alloc());
    picture->format = video->pix_fmt;
    picture->width = video->width;
    picture->height = video->height;
    av_frame_get_buffer(picture.get(), 0);
    // The next picture and sound sample to send, each in its encoder's ticks. They only count up,
    // so output times rise evenly whatever the source's times do.
    std::int64_t nextPicture = 0;
    std::int64_t nextSample = 0;
    const double frameSeconds = av_q2d(video->time_base);

    const auto emitPictures = [&](AVFrame* frame) -> bool {
        // A picture for every output tick up to this frame's time: a faster source drops
        // pictures, a source with gaps repeats them.
        const std::int64_t pts = frame->best_effort_timestamp;
        // Seconds since the stream's start, so a source that begins at 5 s still starts at 0. A
        // frame without a time lands on the next tick.
        const double at =
            pts == AV_NOPTS_VALUE
                ? nextPicture * frameSeconds
                : (pts - std::max<std::int64_t>(
                             0, inVideo->start_time == AV_NOPTS_VALUE ? 0 : inVideo->start_time)) *
                      av_q2d(inVideo->time_base);
        // The call hands back the old context if size and format still match, or else frees it and
        // makes another, so the unique_ptr must let go of it first. This lets the picture size
        // change midway.
        scale.reset(sws_getCachedContext(
            scale.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            video->width, video->height, video->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
        bool scaled = false;
        // With ticks of 0.04 s and tick 1 next, a frame at 0.01 s reaches only 0.03 and is
        // dropped; one at 0.12 s reaches 0.14 and fills ticks 1, 2 and 3.
        while (nextPicture * frameSeconds <= at + frameSeconds / 2) {
            if (!scaled) {
                // The encoder may still hold the last picture's buffer; scaling into it would
                // change a picture not yet encoded.
                av_frame_make_writable(picture.get());
                sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height,
                          picture->data, picture->linesize);
                scaled = true;
            }
            picture->pts = nextPicture++;
            if (!Encode(output.get(), outVideo, video.get(), picture.get(), error)) {
                return false;
            }
        }
        return true;
    };
    // The AAC encoder wants full frames, and only the last may be shorter. With 2500 samples
    // queued and 1024 a frame, two chunks go out and 452 wait for more sound or the flush.
    const auto emitSound = [&](bool flush) -> bool {
        const int size = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (av_audio_fifo_size(fifo.get()) >= size ||
               (flush && av_audio_fifo_size(fifo.get()) > 0)) {
            Frame chunk(av_frame_alloc());
            chunk->nb_samples = std::min(size, av_audio_fifo_size(fifo.get()));
            chunk->format = audio->sample_fmt;
            chunk->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&chunk->ch_layout, &audio->ch_layout);
            av_frame_get_buffer(chunk.get(), 0);
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->data),
                               chunk->nb_samples);
            chunk->pts = nextSample;
            nextSample += chunk->nb_samples;
            if (!Encode(output.get(), outAudio, audio.get(), chunk.get(), error)) {
                return false;
            }
        }
        return true;
    };
    const auto takeSound = [&](AVFrame* frame) -> bool {
        // An upper bound that includes samples the resampler holds back; a null frame asks for
        // just those. swr_convert returns the true count, and only that many go to the FIFO.
        const int room = swr_get_out_samples(resample.get(), frame ? frame->nb_samples : 0);
        if (room <= 0) {
            return true;
        }
        Frame converted(av_frame_alloc());
        converted->nb_samples = room;
        converted->format = audio->sample_fmt;
        av_channel_layout_copy(&converted->ch_layout, &audio->ch_layout);
        av_frame_get_buffer(converted.get(), 0);
        const int got =
            swr_convert(resample.get(), converted->data, room,
                        frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                        frame ? frame->nb_samples : 0);
        if (got < 0) {
            error = "cannot resample: " + Text(got);
            return false;
        }
        av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted->data), got);
        return emitSound(false);
    };
    // Drains a decoder after a packet (or at the end) into the encoders.
    const auto drain = [&](AVCodecContext* decoder) -> bool {
        for (;;) {
            const int got = avcodec_receive_frame(decoder, decoded.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
                return true;
            }
            if (got < 0) {
                error = "cannot decode: " + Text(got);
                return false;
            }
            const bool ok = decoder == videoDecoder.get() ? emitPictures(decoded.get())
                                                          : takeSound(decoded.get());
            // Released before the result is checked, as the same frame is filled again on the next
            // round.
            av_frame_unref(decoded.get());
            if (!ok) {
                return false;
            }
        }
    };

    Packet packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        AVCodecContext* decoder = packet->stream_index == videoIndex ? videoDecoder.get()
                                  : packet->stream_index == audioIndex && audioDecoder
                                      ? audioDecoder.get()
                                      : nullptr;
        if (decoder != nullptr) {
            // drain emptied the decoder after the packet before, so there is room for this one. A
            // packet the decoder refuses is passed over and reading goes on.
            avcodec_send_packet(decoder, packet.get());
            if (!drain(decoder)) {
                return false;
            }
        }
        av_packet_unref(packet.get());
    }
    // A null packet makes the decoder give out the frames it kept for reordering, so the encoder
    // may be flushed only after them.
    avcodec_send_packet(videoDecoder.get(), nullptr);
    if (!drain(videoDecoder.get()) ||
        !Encode(output.get(), outVideo, video.get(), nullptr, error)) {
        return false;
    }
    if (audioDecoder) {
        avcodec_send_packet(audioDecoder.get(), nullptr);
        // Follows the sound's path: decoder, resampler, FIFO, encoder. Flushing a later stage
        // first would lose what the earlier ones still hold.
        if (!drain(audioDecoder.get()) || !takeSound(nullptr) || !emitSound(true) ||
            !Encode(output.get(), outAudio, audio.get(), nullptr, error)) {
            return false;
        }
    }
    if (nextPicture == 0) {
        error = "no picture decoded";
        return false;
    }
    // Writes the packets still queued and the index, without which an MP4 can't be played.
    result = av_write_trailer(output.get());
    if (result < 0) {
        error = "cannot finish the file: " + Text(result);
        return false;
    }
    return true;
}

} // namespace content
