/*
 * Gives FFmpeg's macro constants and error codes plain C++ forms, and frees its objects for the
 * smart pointers that own them.
 */
#include "platform/media/detail/Ffmpeg.h"

#include <cerrno>

namespace media::detail {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
int ErrorEof() {
    return AVERROR_EOF;
}
int ErrorAgain() {
    return AVERROR(EAGAIN);
}
std::int64_t NoTimestamp() {
    return AV_NOPTS_VALUE;
}
#pragma GCC diagnostic pop

std::string ErrorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buffer, sizeof buffer) < 0) {
        return "FFmpeg error " + std::to_string(code);
    }
    return buffer;
}

// Suits contexts opened for input, since it also closes the file. FFmpeg nulls the pointer it is
// given, which here is just the local copy.
void FormatContextDeleter::operator()(AVFormatContext* context) const {
    avformat_close_input(&context);
}
void CodecContextDeleter::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}
void FrameDeleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}
void PacketDeleter::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}
void ScaleContextDeleter::operator()(SwsContext* context) const {
    sws_freeContext(context);
}

} // namespace media::detail
