#pragma once

#include "core/ContentManager.h"
#include "files/DownloadManifest.h"
#include "platform/engine/TypeBuilder.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class DownloadManager;
class FileManager;
class InterfaceManager;

// The video catalogue: which videos exist (the founders' and plates' AR videos, the Libras
// videos), where each lies in the remote folder (VIDEOS_LINK + name + ".mp4") and where it is
// cached ("videos/" in the temporary cache folder). It queues downloads and counts the answers
// of an AR batch.
//
// A video that keeps failing is renewed a few times per batch, with a growing pause, and then
// counted as answered and failed, as is one cancelled at the queue's time limit: a batch always
// ends, and FailedCount() tells how many of its videos could not be fetched. An attempt that
// added to the bytes kept of the video does not count against it, so a slow link gets there
// piece by piece; a video that could not be stored is not fetched again.
//
// Where the video folder holds a manifest (VIDEOS_LINK + "manifest.json"), fetched once per AR
// batch, every fetched video must match its entry (size and SHA-256) before it takes its final
// name; a cached video is checked against it once (its record in "videos-checked/" then tells it
// unchanged), and one that differs is fetched again and replaces the old copy once whole.
// Without a manifest nothing is checked.
class VideoManager : public engine::ComponentOf<VideoManager> {
public:
    static constexpr std::string_view kTypeName = "VideoManager";

    using Response = std::function<void(const std::string& text)>;

    static constexpr int AVES_VIDEOS_COUNT = 48;
    static constexpr int FLOR_VIDEOS_COUNT = 21;
    // Renewals of a failed video within one batch, and the pause before the first one.
    static constexpr int MAX_RENEWALS = 3;
    static constexpr double FIRST_RENEWAL_PAUSE = 1.0;

    bool videosLoaded = false;
    bool updateProgress = false;
    int videosDownloaded = 0;
    std::vector<std::string> librasVideos;
    std::vector<std::string> foundersVideos;

    // The remote folder, ending in "videos/" (the `videos_link` setting).
    static std::string VIDEOS_LINK();
    // The cache folder of the videos, with a trailing "/".
    static std::string GetBaseVideoPath() { return ContentManager::TempPath() + "/videos/"; }

    void Init();
    bool WasInit() const { return was_init_; }
    bool CheckFile(const std::string& link, const std::string& filename = "") const;
    void DownloadVideo(const std::string& video, Response response = nullptr);
    // The same, telling `onFailed` when the video could not be fetched after its renewals.
    void DownloadVideo(const std::string& video, Response response, std::function<void()> onFailed);
    void DownloadSingleLibrasVideo(const std::string& videoName);
    void DownloadLibrasVideos();
    void DownloadArVideos();
    engine::FrameTask DownloadArVideosCo();
    std::string getDownloadProgress() const;
    int Total() const;
    // Videos of the current AR batch counted as answered because they could not be fetched.
    int FailedCount() const { return videosFailed_; }
    // The AR videos in batch order: founders, birds, flora.
    std::vector<std::string> ArVideoNames() const;

    // The record of the manifest entry a cached video was last found to match.
    static std::string RecordPath(const std::string& filename) {
        return ContentManager::TempPath() + "/videos-checked/" + filename;
    }
    // The manifest of the last fetch, when the server offered one.
    const std::optional<DownloadManifest>& Manifest() const { return manifest_; }
    // Whether a manifest fetch, or the check of the cached videos that follows it, is under way.
    bool FetchingManifest() const { return fetchingManifest_ || checkingCached_; }
    // Fetches the manifest again, then checks the cached videos against it.
    void RefreshManifest();

    // A cached video that did not open: it is removed and fetched again.
    void Unplayable(const std::string& video);

    using Downloaded = std::function<void(const std::string& savedFile)>;
    void SetVideoToDownload(const std::string& link, std::string filename, Downloaded onDownloaded,
                            std::function<void()> onError);
    engine::FrameTask SetVideoToDownloadCo(std::string link, std::string filename,
                                           Downloaded onDownloaded, std::function<void()> onError);

private:
    void Request(const std::string& video, Response response, std::function<void()> onFinalFailure);
    engine::FrameTask RenewLater(std::string video, Response response,
                                 std::function<void()> onFinalFailure, double pause);

    engine::FrameTask FetchManifestCo();
    engine::FrameTask CheckCachedCo(std::vector<std::string> names);
    engine::FrameTask ReplaceCo(std::string filename);
    // Refuses a fetched video that does not match its manifest entry.
    engine::FrameTask CheckAgainstManifest(std::string filename, std::string part,
                                           std::shared_ptr<std::string> refusal);
    void NoteVerified(const std::string& filename);

    bool was_init_ = false;
    bool fetchingManifest_ = false;
    bool checkingCached_ = false;
    std::optional<DownloadManifest> manifest_;
    int videosFailed_ = 0;
    int pendingRenewals_ = 0;             // renewals waiting out their pause
    std::map<std::string, int> renewals_; // per video, within the current batch
    std::set<std::string> notStored_;     // file names whose last try could not be stored
    base::Ref<FileManager> fileManager_;
    base::Ref<InterfaceManager> interfaceManager_;
    base::Ref<DownloadManager> downloadManager_;
};
