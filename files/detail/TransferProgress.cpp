/*
 * Turns the running byte count of a transfer into a batch fraction, a speed text and a verdict on
 * stalling. Step is called once a frame and carries two separate timers, one for the label and one
 * for silence, both summed from frame times.
 */
#include "files/detail/TransferProgress.h"

#include "files/FileManager.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace files::detail {

TransferProgress::TransferProgress(const TransferRequest& /*request*/, double now,
                                   double stallSeconds)
    : stallSeconds_(stallSeconds), sampleTime_(now) {}

bool TransferProgress::Step(const TransferRequest& request, const engine::FrameTime& time,
                            std::int64_t received, std::int64_t contentLength) {
    // Progress counts the bytes that arrived, never more than the file's known size.
    const double b =
        static_cast<double>(contentLength > 0 ? std::min(received, contentLength) : received);
    const double elapsed = time.time - sampleTime_;
    // 250000 bytes over 1.25 seconds give 200. The first step can fall in the frame of
    // construction, where the elapsed time is zero.
    const double speed = elapsed > 0.0 ? (b - sampleBytes_) / elapsed / 1000.0 : 0.0;
    if (request.loadingPercent && request.totalBytes > 0) {
        request.loadingPercent(static_cast<float>((b + static_cast<double>(request.bytesBefore)) /
                                                  static_cast<double>(request.totalBytes)));
    }
    if (request.hasSpeedLabel) {
        if (refreshTimer_ >= 1.0) {
            if (ui::Text* label = request.speedLabel.Get()) {
                label->SetText(FileManager::FormatKbps(speed));
            }
            // The sample moves on even when the label is gone.
            sampleBytes_ = b;
            sampleTime_ = time.time;
            refreshTimer_ = 0.0;
        } else {
            refreshTimer_ += time.deltaTime;
        }
    }
    if (received > lastReceived_) {
        lastReceived_ = received;
        // Any new byte restarts the wait, however slow the transfer; the epsilon below absorbs
        // rounding in the summed frame times.
        stallTimer_ = 0.0;
    } else if (stallTimer_ >= stallSeconds_ - engine::kTimeEpsilon) {
        return false;
    } else {
        stallTimer_ += time.deltaTime;
    }
    return true;
}

} // namespace files::detail
