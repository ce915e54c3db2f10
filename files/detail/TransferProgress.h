#pragma once

#include "files/detail/TransferRequest.h"
#include "platform/engine/FrameTime.h"

#include <cstdint>

namespace files::detail {

// What a transfer reports each frame while the body arrives (the batch's fraction, the speed
// label once a second) and the stall rule: a transfer has stalled only when no byte at all
// arrived for the whole limit.
class TransferProgress {
public:
    TransferProgress(const TransferRequest& request, double now, double stallSeconds);

    // One frame of the transfer, `received` bytes in so far of `contentLength` (0 or less:
    // unknown). Answers false once the transfer has stalled.
    bool Step(const TransferRequest& request, const engine::FrameTime& time, std::int64_t received,
              std::int64_t contentLength);

private:
    double stallSeconds_;
    double sampleBytes_ = 0.0;
    double sampleTime_;
    double refreshTimer_ = 0.0;
    double stallTimer_ = 0.0;
    std::int64_t lastReceived_ = 0;
};

} // namespace files::detail
