#pragma once

#include "platform/engine/FrameTask.h"

#include <functional>
#include <string>

// One waiting download: its work, what to call when that ended normally, and a name that
// refuses duplicates (empty: never compared).
struct DownloadHandler {
    engine::FrameTask downloadTask;
    std::function<void()> onDownloaded;
    std::string downloadName;

    DownloadHandler() = default;
    DownloadHandler(engine::FrameTask task, std::function<void()> done, std::string name)
        : downloadTask(std::move(task)), onDownloaded(std::move(done)),
          downloadName(std::move(name)) {}
};
