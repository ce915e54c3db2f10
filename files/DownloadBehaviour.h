#pragma once

#include "files/DownloadHandler.h"
#include "platform/engine/TypeBuilder.h"

// One running download on its own object below the download manager: it runs the task, counts
// its time from frame durations and cancels it past the limit, and reports to the manager by
// "_FinishedDownload" or "_CancelDownload".
class DownloadBehaviour : public engine::ComponentOf<DownloadBehaviour> {
public:
    static constexpr std::string_view kTypeName = "DownloadBehaviour";

    DownloadHandler downloadHandler;
    float _time = 0.0f;
    bool startTimer = false;

    void Begin();
    void Stop();
    void Set(engine::FrameTask downloadTask) {
        downloadHandler.downloadTask = std::move(downloadTask);
    }
    void Set(engine::FrameTask downloadTask, std::function<void()> onDownloaded) {
        downloadHandler.downloadTask = std::move(downloadTask);
        downloadHandler.onDownloaded = std::move(onDownloaded);
    }

protected:
    void OnFrame() override;

private:
    engine::FrameTask Download();
    void Report(const char* message);
    engine::TaskHandle task_;
    bool ended_ = false;
};
