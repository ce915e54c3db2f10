/*
 * Queues download tasks and gives each its own child object to run on. Add puts a handler into
 * pendingDownloads, OnFrame moves the front one into a new DownloadBehaviour, and that behaviour's
 * closing message arrives at _FinishedDownload or _CancelDownload, where Ended frees its place.
 * The limit is checked against currentDownloads, not against the length of runningDownloads.
 */
#include "files/DownloadManager.h"

#include "platform/engine/Engine.h"

#include <algorithm>

void DownloadManager::Init() {
    pendingDownloads.clear();
    runningDownloads.clear();
    currentDownloads = 0;
    hasStarted_ = false;
}

void DownloadManager::Add(engine::FrameTask downloadTask, const std::string& name,
                          std::function<void()> onDownloaded) {
    if (!name.empty()) {
        const bool pending =
            std::any_of(pendingDownloads.begin(), pendingDownloads.end(),
                        [&](const DownloadHandler& h) { return h.downloadName == name; });
        const bool running =
            std::any_of(runningDownloads.begin(), runningDownloads.end(), [&](const auto& b) {
                return b && b->downloadHandler.downloadName == name;
            });
        // A refused duplicate is dropped together with its callback, and the caller is not told:
        // its onDownloaded will not run.
        if (pending || running) {
            return;
        }
    }
    pendingDownloads.emplace_back(std::move(downloadTask), std::move(onDownloaded), name);
}

bool DownloadManager::Exists(const std::string& downloadName, DownloadBehaviour*& download) const {
    engine::SceneObject* child = Object().FindChild(downloadName);
    download = child != nullptr ? child->GetComponent<DownloadBehaviour>() : nullptr;
    return download != nullptr;
}

void DownloadManager::OnFrame() {
    // With MAX_DOWNLOADS at 4, three running downloads let a fourth start, and four make the queue
    // wait.
    if (pendingDownloads.empty() || currentDownloads > MAX_DOWNLOADS - 1) {
        return;
    }
    DownloadHandler handler = std::move(pendingDownloads.front());
    pendingDownloads.pop_front();
    engine::SceneObject& holder = Object().AddChild("DownloadBehaviour");
    // A download named "map" gets the object name "DownloadBehaviour:map", the full form that
    // Exists must be given. An unnamed one takes its instance id instead.
    holder.SetName("DownloadBehaviour:" + (handler.downloadName.empty()
                                               ? std::to_string(holder.InstanceId())
                                               : handler.downloadName));
    auto& behaviour = holder.AddComponent<DownloadBehaviour>();
    behaviour.downloadHandler = std::move(handler);
    runningDownloads.emplace_back(&behaviour);
    // Counted before it begins: a task that ends in its first step reports its end inside
    // Begin, and that end must find it counted.
    hasStarted_ = true;
    ++currentDownloads;
    behaviour.Begin();
}

void DownloadManager::Ended(DownloadBehaviour* behaviour) {
    --currentDownloads;
    // Also sweeps out references whose behaviour is already gone.
    std::erase_if(runningDownloads, [&](const auto& b) { return !b || b.Get() == behaviour; });
    if (currentDownloads == 0) {
        hasStarted_ = false;
    }
}

void DownloadManager::_FinishedDownload(DownloadBehaviour* finishedBehaviour) {
    Ended(finishedBehaviour);
}

void DownloadManager::_CancelDownload(DownloadBehaviour* finishedBehaviour) {
    Ended(finishedBehaviour);
}
