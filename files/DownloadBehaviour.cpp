/*
 * Runs one download under a time limit and reports its end to the download manager. Begin starts
 * the Download task while OnFrame adds up frame time; a finished task reports itself, and a late
 * one is ended by Stop. Both ways set ended_ and destroy the object.
 */
#include "files/DownloadBehaviour.h"

#include "core/AppManager.h"
#include "files/DownloadManager.h"
#include "platform/engine/Engine.h"

void DownloadBehaviour::Begin() {
    if (Object().IsDestroying()) {
        return;
    }
    startTimer = true;
    task_ = StartTask(Download());
}

void DownloadBehaviour::Report(const char* message) {
    if (DownloadManager* manager = AppManager::GetInstance()->GetDownloadManager()) {
        GetEngine().SendMessage(manager->Object(), message, this);
    }
}

engine::FrameTask DownloadBehaviour::Download() {
    if (!downloadHandler.downloadTask.Valid()) {
        co_return;
    }
    // Held by this task's frame, so stopping the task ends the download's own work with it.
    engine::FrameTask work = std::move(downloadHandler.downloadTask);
    co_await work;
    // Set before the callback and the report, so a Stop called from either returns at once and
    // sends no cancel message.
    ended_ = true;
    startTimer = false;
    if (downloadHandler.onDownloaded) {
        downloadHandler.onDownloaded();
    }
    Report("_FinishedDownload");
    GetEngine().Destroy(Object());
}

void DownloadBehaviour::OnFrame() {
    if (!startTimer || ended_) {
        return;
    }
    _time += static_cast<float>(GetEngine().Time().deltaTime);
    // The same limit as DownloadManager::MAX_TIME_TO_DOWNLOAD, written out here: change both
    // together.
    if (_time > 18.0f) {
        Stop();
    }
}

void DownloadBehaviour::Stop() {
    if (ended_) {
        return;
    }
    ended_ = true;
    startTimer = false;
    Report("_CancelDownload");
    StopTask(task_);
    GetEngine().Destroy(Object());
}
