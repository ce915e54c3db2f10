#pragma once

#include "platform/base/Ref.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ui {
class Text;
} // namespace ui

namespace files::detail {

// One file to fetch and store, with whom to tell how it goes: what the file store's transfer
// overloads take apart into their parameters.
struct TransferRequest {
    std::string url;
    std::string folder;   // the folder the file is stored in, made when missing
    std::string fileName; // its name there
    // The size when it is known; negative: asked for with a HEAD request first.
    std::int64_t fileSize = -1;
    // Stored enciphered.
    bool encode = false;

    // Progress over a batch: the bytes of the files before this one, and the batch's total
    // (0: no progress is reported).
    std::uint64_t bytesBefore = 0;
    std::int64_t totalBytes = 0;
    std::function<void(float fraction)> loadingPercent;
    // The label that shows the speed; it may go while the transfer runs.
    base::Ref<ui::Text> speedLabel;
    bool hasSpeedLabel = false;

    // Told true on the final failure, false on success.
    std::function<void(bool failed)> failToDownload;
    // Told the file's size once it is stored.
    std::function<void(std::uint64_t bytes)> bytesDownloaded;
    // Called on the final failure.
    std::function<void()> fail;
};

} // namespace files::detail
