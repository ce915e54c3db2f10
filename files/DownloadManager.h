#pragma once

#include "files/DownloadBehaviour.h"
#include "files/DownloadHandler.h"
#include "platform/engine/TypeBuilder.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Runs downloads through a bounded queue: first in, first out, at most MAX_DOWNLOADS at once,
// at most one start per frame, a named download dropped while one of that name is queued or
// running, and each running download cancelled after MAX_TIME_TO_DOWNLOAD seconds.
class DownloadManager : public engine::ComponentOf<DownloadManager> {
public:
    static constexpr std::string_view kTypeName = "DownloadManager";
    static void Describe(engine::TypeBuilder<DownloadManager>& t) {
        t.Method("_FinishedDownload", &DownloadManager::_FinishedDownload);
        t.Method("_CancelDownload", &DownloadManager::_CancelDownload);
    }

    static constexpr float MAX_TIME_TO_DOWNLOAD = 18.0f;
    static constexpr int MAX_DOWNLOADS = 4;

    std::deque<DownloadHandler> pendingDownloads;
    std::vector<base::Ref<DownloadBehaviour>> runningDownloads;
    int currentDownloads = 0;

    bool hasStarted() const { return hasStarted_; }
    void hasStarted(bool value) { hasStarted_ = value; }

    void Init();
    void Add(engine::FrameTask downloadTask, const std::string& name,
             std::function<void()> onDownloaded);
    void Add(engine::FrameTask downloadTask) { Add(std::move(downloadTask), "", nullptr); }
    void Add(engine::FrameTask downloadTask, const std::string& name) {
        Add(std::move(downloadTask), name, nullptr);
    }
    void Add(engine::FrameTask downloadTask, std::function<void()> onDownloaded) {
        Add(std::move(downloadTask), "", std::move(onDownloaded));
    }
    // The running download whose object has exactly this name ("DownloadBehaviour:" + name).
    bool Exists(const std::string& downloadName, DownloadBehaviour*& download) const;

    void _FinishedDownload(DownloadBehaviour* finishedBehaviour);
    void _CancelDownload(DownloadBehaviour* finishedBehaviour);

protected:
    void OnFrame() override;

private:
    void Ended(DownloadBehaviour* behaviour);
    bool hasStarted_ = false;
};
