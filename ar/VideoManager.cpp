/*
 * Keeps a local cache of videos filled through the download queue. Request answers from the cache
 * or queues SetVideoToDownloadCo, whose received file is checked against the manifest; a failure
 * comes back to Request's callback, which tries again after a growing pause or gives up.
 * DownloadArVideosCo makes one request per name and ends when each has been answered. Meanwhile
 * the manifest is fetched, and cached files that differ from it are queued for replacement. Init
 * sets the managers and name lists the other methods work with.
 */
#include "ar/VideoManager.h"

#include "core/AppManager.h"
#include "files/DownloadAndSave.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "interface/InterfaceManager.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/net/HttpRequest.h"
#include "server/NetworkService.h"
#include "server/ServerConfig.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

// Pads with a zero to at least two digits: 7 gives "07" and 12 gives "12".
std::string Two(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", i);
    return text;
}

// Text without a slash is taken as a file name already and comes back whole.
std::string AfterLastSlash(const std::string& link) {
    const std::size_t slash = link.rfind('/');
    return slash == std::string::npos ? link : link.substr(slash + 1);
}

// What became of one queued download; the first of its answers wins.
struct Outcome {
    // Set by the first callback to arrive; later ones see it and do nothing.
    bool answered = false;
    // Set once the transfer has returned to its task, which is how CancelWatch tells a finished
    // task from one dropped while waiting.
    bool ended = false;
};

// A download stopped before it answered (the queue's time limit) ends with neither of its
// callbacks: the catalogue counts that as a failed attempt.
struct CancelWatch {
    std::shared_ptr<Outcome> outcome;
    std::function<void()> fail;
    // Destroying a suspended coroutine also destroys its locals, so this runs when the queue drops
    // the task. The fail it is given ignores the call if an answer has already been passed on.
    ~CancelWatch() {
        if (!outcome->ended) {
            fail();
        }
    }
};

// A file's SHA-256, worked out on a thread of its own so that a long video costs no frame. The
// worker writes the result and then raises `finished`; the task reads it only after that.
struct HashJob {
    // Starts as a failure, so a result that was not written cannot pass for a hash.
    base::Result<std::string> result = base::Result<std::string>::Fail("not hashed");
    std::atomic<bool> finished{false};

    // The job is held by a shared pointer of the thread's own, so it outlives the waiting task if
    // that one is dropped first.
    static void Run(std::shared_ptr<HashJob> self, std::string file) {
        self->result = DownloadManifest::Sha256OfFile(file);
        // Pairs with the acquire load in HashOnWorker: a task that sees true also sees the
        // complete result.
        self->finished.store(true, std::memory_order_release);
    }
};

// Starts the job; awaiting the answer goes on once the job has finished.
engine::WaitUntil HashOnWorker(std::string file, std::shared_ptr<HashJob> job) {
    std::thread(&HashJob::Run, job, std::move(file)).detach();
    return engine::WaitUntil([job] { return job->finished.load(std::memory_order_acquire); });
}

// Stands in as the check when the manager is already gone; it finishes without writing a refusal.
engine::FrameTask Nothing() {
    co_return;
}

// Ends a state however the task that holds it ends.
struct FetchingFlag {
    // Held by reference, so the flag has to outlive the task that holds this object.
    bool& flag;
    ~FetchingFlag() { flag = false; }
};

} // namespace

std::string VideoManager::VIDEOS_LINK() {
    return ServerConfig::Get().videos_link;
}

// Takes the root's other managers as they are at the time of the call, so they should exist by
// then. SetVideoToDownload runs this itself if it has not happened yet.
void VideoManager::Init() {
    AppManager* root = AppManager::GetInstance();
    downloadManager_ = base::Ref<DownloadManager>(root->GetDownloadManager());
    interfaceManager_ = base::Ref<InterfaceManager>(root->GetInterfaceManager());
    fileManager_ = base::Ref<FileManager>(root->GetFileManager());
    librasVideos = {"Datasheet", "Velmar", "Tessk", "Quorind", "Presentation", "Project"};
    foundersVideos = {"velmar1", "tessek2", "quorind3"};
    was_init_ = true;
}

// Has to equal the number of names from ArVideoNames, because DownloadArVideosCo waits for this
// many answers. The videos in librasVideos are not part of it.
int VideoManager::Total() const {
    return static_cast<int>(foundersVideos.size()) + AVES_VIDEOS_COUNT + FLOR_VIDEOS_COUNT;
}

std::vector<std::string> VideoManager::ArVideoNames() const {
    std::vector<std::string> names = foundersVideos;
    for (int i = 1; i <= AVES_VIDEOS_COUNT; ++i) {
        // The fixed 0 and the two padded digits make three: 7 gives "Aves_plate007", while the
        // names below have two, as in "flor07".
        names.push_back("Aves_plate0" + Two(i));
    }
    for (int i = 1; i <= FLOR_VIDEOS_COUNT; ++i) {
        names.push_back("flor" + Two(i));
    }
    return names;
}

// Uses link only when filename is empty; Request passes a bare file name as the link, which works
// because it has no slash. With the error code, a failed lookup counts as no file instead of
// throwing.
bool VideoManager::CheckFile(const std::string& link, const std::string& filename) const {
    const std::string name = filename.empty() ? AfterLastSlash(link) : filename;
    std::error_code error;
    return std::filesystem::is_regular_file(GetBaseVideoPath() + name, error);
}

std::string VideoManager::getDownloadProgress() const {
    return std::to_string(videosDownloaded) + "/" + std::to_string(Total());
}

void VideoManager::DownloadVideo(const std::string& video, Response response) {
    Request(video, std::move(response), [video] { engine::Console::Log(video + " video failed"); });
}

// onFailed runs when Request gives up on the video, not after each failed attempt, and may be
// empty.
void VideoManager::DownloadVideo(const std::string& video, Response response,
                                 std::function<void()> onFailed) {
    Request(video, std::move(response), [video, onFailed] {
        engine::Console::Log(video + " video failed");
        if (onFailed) {
            onFailed();
        }
    });
}

// A failed attempt is renewed up to MAX_RENEWALS times in a row without progress, but not at all
// when the file could not be stored. The final failure callback therefore comes after the last
// attempt only.
void VideoManager::Request(const std::string& video, Response response,
                           std::function<void()> onFinalFailure) {
    std::error_code error;
    // A missing file sets the error and does not give 0, so only an existing empty file is
    // removed. Left in place, it would pass CheckFile below as a cached video.
    if (std::filesystem::file_size(GetBaseVideoPath() + video + ".mp4", error) == 0 && !error) {
        // An empty file is never a video.
        std::filesystem::remove(GetBaseVideoPath() + video + ".mp4", error);
    }
    if (CheckFile(video + ".mp4")) {
        if (response) {
            response("VIDEO ALREADY DOWNLOADED");
        }
        return;
    }
    const std::string link = VIDEOS_LINK() + video + ".mp4";
    // The failure callback can run much later, so it goes through this reference and stops if the
    // manager is gone.
    base::Ref<VideoManager> self(this);
    SetVideoToDownload(
        link, "",
        [response, link](const std::string&) {
            if (response) {
                response("VIDEO DOWNLOADED AT: " + link);
            }
        },
        [self, video, response, onFinalFailure] {
            VideoManager* manager = self.Get();
            if (manager == nullptr) {
                return;
            }
            const std::string cached = "videos/" + video + ".mp4";
            FileManager* files = manager->fileManager_.Get();
            // erase returns 0 when the name was not in the set, so this line both reads and clears
            // the mark that SetVideoToDownloadCo sets just before it reports the failure.
            const bool stored = manager->notStored_.erase(video + ".mp4") == 0;
            // An attempt that added to the bytes kept for the next one (which then asks for
            // the rest only) is progress, not a lost try.
            if (files != nullptr && files->LastAttemptAdded(cached, true)) {
                manager->renewals_[video] = 0;
            }
            // Counts from 1, also right after the reset above, so an attempt that added bytes gets
            // the shortest pause again.
            const int renewal = ++manager->renewals_[video];
            if (!stored || renewal > MAX_RENEWALS) {
                if (files != nullptr) {
                    files->DiscardPart(cached, true);
                }
                if (onFinalFailure) {
                    onFinalFailure();
                }
                return;
            }
            // The pause doubles with each renewal: renewals 1, 2 and 3 wait 1, 2 and 4 times
            // FIRST_RENEWAL_PAUSE.
            const double pause = FIRST_RENEWAL_PAUSE * static_cast<double>(1 << (renewal - 1));
            // Raised before the pause starts, so DownloadArVideosCo does not take the empty queue
            // for lost downloads.
            ++manager->pendingRenewals_;
            manager->StartTask(manager->RenewLater(video, response, onFinalFailure, pause));
        });
}

engine::FrameTask VideoManager::RenewLater(std::string video, Response response,
                                           std::function<void()> onFinalFailure, double pause) {
    co_await engine::WaitSeconds(pause);
    // Lowered right before Request queues the next attempt. Nothing suspends in between, so the
    // idle test in DownloadArVideosCo cannot fall into the gap.
    --pendingRenewals_;
    Request(video, std::move(response), std::move(onFinalFailure));
}

void VideoManager::DownloadSingleLibrasVideo(const std::string& videoName) {
    DownloadVideo(videoName, [videoName](const std::string&) {
        engine::Console::Log(videoName + " video downloaded");
    });
}

void VideoManager::DownloadLibrasVideos() {
    for (const std::string& name : librasVideos) {
        DownloadVideo(name,
                      [](const std::string&) { engine::Console::Log("Libras video downloaded"); });
    }
}

void VideoManager::DownloadArVideos() {
    StartTask(DownloadArVideosCo());
}

void VideoManager::RefreshManifest() {
    if (!fetchingManifest_) {
        // Raised before the task starts: a second call does nothing while a fetch runs, and
        // CheckAgainstManifest waits for the flag to drop.
        fetchingManifest_ = true;
        StartTask(FetchManifestCo());
    }
}

engine::FrameTask VideoManager::FetchManifestCo() {
    // Lowers the flag on every way out, early returns included; if it stayed up, the tasks waiting
    // in CheckAgainstManifest would not go on.
    FetchingFlag fetching{fetchingManifest_};
    const std::string address = VIDEOS_LINK() + std::string(DownloadManifest::kFileName);
    auto request = net::HttpRequest::Get(address);
    request->SetTimeout(FileManager::HEAD_TIMEOUT);
    NetworkService::Get().Send(request);
    co_await net::HttpRequestAwaiter(request);
    // No manifest (none there, or no answer): the videos are taken as they come.
    manifest_.reset();
    if (request->Result() != net::HttpResult::Success || request->Status() != 200) {
        co_return;
    }
    base::Result<DownloadManifest> parsed = DownloadManifest::Parse(request->Text());
    if (!parsed.Ok()) {
        engine::Console::Error("VideoManager: " + address + ": " + parsed.ErrorText() +
                               "; the videos are not checked");
        co_return;
    }
    manifest_ = std::move(parsed).Value();
    engine::Console::Log("VideoManager: manifest " + manifest_->Version() + ", " +
                         std::to_string(manifest_->Size()) + " files");
    std::vector<std::string> names;
    for (const std::string& name : ArVideoNames()) {
        names.push_back(name + ".mp4");
    }
    for (const std::string& name : librasVideos) {
        names.push_back(name + ".mp4");
    }
    // Runs as a task of its own, so the fetching flag drops without waiting for files to be
    // hashed.
    StartTask(CheckCachedCo(std::move(names)));
}

// Decides for each cached file with the cheapest test first: the record of an earlier check, then
// the size, then the SHA-256. Names that are not in the manifest or not cached are skipped.
engine::FrameTask VideoManager::CheckCachedCo(std::vector<std::string> names) {
    checkingCached_ = true;
    FetchingFlag checking{checkingCached_};
    for (const std::string& filename : names) {
        const std::string file = GetBaseVideoPath() + filename;
        std::error_code error;
        const DownloadManifest::Entry* found = manifest_ ? manifest_->Find(filename) : nullptr;
        if (found == nullptr || !std::filesystem::is_regular_file(file, error)) {
            continue;
        }
        // Copied because a new fetch may replace the manifest while the hash is awaited, which
        // would leave the pointer dangling.
        const DownloadManifest::Entry entry = *found;
        if (DownloadManifest::RecordMatches(RecordPath(filename), file, entry)) {
            continue;
        }
        // Unknown to the record (new, changed or touched since): its bytes decide.
        bool same = false;
        if (std::filesystem::file_size(file, error) == static_cast<std::uintmax_t>(entry.size)) {
            auto job = std::make_shared<HashJob>();
            co_await HashOnWorker(file, job);
            same = job->result.Ok() && job->result.Value() == entry.sha256;
        }
        if (same) {
            // Written so that a later check can accept the file by its record without hashing it
            // again.
            const base::Status noted =
                DownloadManifest::WriteRecord(RecordPath(filename), file, entry);
            if (!noted.Ok()) {
                engine::Console::Error("VideoManager: " + noted.ErrorText());
            }
            continue;
        }
        engine::Console::Log("VideoManager: " + filename +
                             " differs from the manifest; fetching it again");
        downloadManager_->Add(ReplaceCo(filename), filename);
    }
}

// Fetches a file again although a cached one exists, which Request would not do. A failure is only
// logged here, without a renewal.
engine::FrameTask VideoManager::ReplaceCo(std::string filename) {
    FileManager* files = fileManager_.Get();
    if (files == nullptr) {
        co_return;
    }
    DownloadAndSave record(VIDEOS_LINK() + filename, "videos/", filename);
    record.isTemporary = true;
    base::Ref<VideoManager> self(this);
    // The older copy stays in place until a whole, matching one replaces it.
    const FileManager::Fail kept = [filename] {
        engine::Console::Log("VideoManager: " + filename + " could not be fetched again; the " +
                             "cached copy stays");
    };
    const FileManager::OnDownloaded replaced = [self, filename](const std::string&) {
        if (self) {
            self->NoteVerified(filename);
        }
    };
    const FileManager::Check check = [self, filename](std::string part,
                                                      FileManager::Refusal refusal) {
        return self ? self->CheckAgainstManifest(filename, std::move(part), std::move(refusal))
                    : Nothing();
    };
    co_await files->DownloadTextureWithoutFeedback(record, kept, replaced, 1, nullptr, check);
}

// Reports a mismatch by writing the reason to *refusal and otherwise leaves it untouched. It first
// waits for a running manifest fetch, so a video that arrives before the manifest is still
// compared. Without a manifest, or without an entry for the file, there is nothing to compare and
// no refusal.
engine::FrameTask VideoManager::CheckAgainstManifest(std::string filename, std::string part,
                                                     std::shared_ptr<std::string> refusal) {
    co_await engine::WaitUntil([this] { return !fetchingManifest_; });
    const DownloadManifest::Entry* found = manifest_ ? manifest_->Find(filename) : nullptr;
    if (found == nullptr) {
        co_return;
    }
    // Copied for the same reason as in CheckCachedCo: the manifest may change during the wait for
    // the hash.
    const DownloadManifest::Entry entry = *found;
    std::error_code error;
    const auto size = std::filesystem::file_size(part, error);
    // A wrong size settles the matter without the cost of a hash.
    if (error || size != static_cast<std::uintmax_t>(entry.size)) {
        *refusal = "the body has " + std::to_string(error ? 0 : size) +
                   " bytes where the manifest has " + std::to_string(entry.size);
        co_return;
    }
    auto job = std::make_shared<HashJob>();
    co_await HashOnWorker(part, job);
    // A hash that could not be worked out also counts as a refusal.
    if (!job->result.Ok()) {
        *refusal = job->result.ErrorText();
    } else if (job->result.Value() != entry.sha256) {
        *refusal = "the body's SHA-256 is not the manifest's";
    }
}

// Writes the record that CheckCachedCo looks for, from the file in the cache folder, so it must
// run after the download is stored there. Without an entry there is nothing to record.
void VideoManager::NoteVerified(const std::string& filename) {
    const DownloadManifest::Entry* entry = manifest_ ? manifest_->Find(filename) : nullptr;
    if (entry == nullptr) {
        return;
    }
    const base::Status noted =
        DownloadManifest::WriteRecord(RecordPath(filename), GetBaseVideoPath() + filename, *entry);
    if (!noted.Ok()) {
        engine::Console::Error("VideoManager: " + noted.ErrorText());
    }
}

engine::FrameTask VideoManager::DownloadArVideosCo() {
    // Comes before the requests, so the fetching flag is up by the time a downloaded file reaches
    // its check.
    RefreshManifest();
    videosDownloaded = 0;
    videosFailed_ = 0;
    // Each new round gives every video its full number of renewals again.
    renewals_.clear();
    const auto answer = [this](bool failed) {
        // Counts answers, failed ones included, because the loop below waits for Total() of them
        // and a failure must not hold it up.
        ++videosDownloaded;
        if (failed) {
            ++videosFailed_;
        }
        engine::Console::Log("Total videos loaded = " + std::to_string(videosDownloaded));
        if (updateProgress && interfaceManager_) {
            interfaceManager_->SetLoading(true, getDownloadProgress());
        }
    };
    for (const std::string& name : ArVideoNames()) {
        // A video already in the cache answers inside this call, so the count can be complete
        // before the loop below starts.
        Request(
            name, [answer](const std::string&) { answer(false); },
            [answer, name] {
                engine::Console::Log(name + " video failed");
                answer(true);
            });
    }
    for (;;) {
        if (videosDownloaded >= Total()) {
            videosLoaded = true;
            co_return;
        }
        // Nothing queued, running or waiting to be renewed while answers are missing: those
        // downloads ended with neither callback (a retry the queue cancelled) and are lost.
        DownloadManager* queue = downloadManager_.Get();
        const bool idle =
            queue == nullptr || (queue->currentDownloads == 0 && queue->pendingDownloads.empty());
        // A pause before a renewal also leaves the queue empty, so both conditions are needed. If
        // 3 answers are missing, answer(true) runs three times, and the next pass finds the total
        // reached and ends the task.
        if (idle && pendingRenewals_ == 0) {
            while (videosDownloaded < Total()) {
                answer(true);
            }
            continue;
        }
        co_await engine::NextFrame();
    }
}

void VideoManager::Unplayable(const std::string& video) {
    std::error_code error;
    // Has to come before DownloadVideo, which would otherwise find the damaged file, report it as
    // already downloaded and fetch nothing.
    std::filesystem::remove(GetBaseVideoPath() + video + ".mp4", error);
    engine::Console::Error("VideoManager: " + video + ".mp4 does not open; fetching it again");
    DownloadVideo(video);
}

void VideoManager::SetVideoToDownload(const std::string& link, std::string filename,
                                      Downloaded onDownloaded, std::function<void()> onError) {
    if (!was_init_) {
        Init();
    }
    // An empty name means the last part of the link, so a link ending in "/flor01.mp4" is stored
    // as "flor01.mp4".
    if (filename.empty()) {
        filename = AfterLastSlash(link);
    }
    // filename is copied into the task and not moved, because the queue gets it as well and the
    // order in which arguments are evaluated is not fixed.
    downloadManager_->Add(
        SetVideoToDownloadCo(link, filename, std::move(onDownloaded), std::move(onError)),
        filename);
}

// Makes one attempt at a transfer. Whether it succeeds, fails, is retried or is cancelled, the
// shared outcome lets a single answer through to the caller. The parameters are taken by value
// because the task runs on after its caller has returned.
engine::FrameTask VideoManager::SetVideoToDownloadCo(std::string link, std::string filename,
                                                     Downloaded onDownloaded,
                                                     std::function<void()> onError) {
    FileManager* files = fileManager_.Get();
    if (files == nullptr) {
        co_return;
    }
    if (files->HasFile("videos/" + filename, true)) {
        // Stored meanwhile (by another app on the same cache, say): it answers as fetched.
        onDownloaded(GetBaseVideoPath() + filename);
        co_return;
    }
    DownloadAndSave record(link, "videos/", filename);
    record.isTemporary = true;
    // Shared: the transfer's own second try may answer after this task has ended.
    const auto outcome = std::make_shared<Outcome>();
    const std::function<void()> fail = [outcome, onError] {
        if (!outcome->answered) {
            // Set before the callback runs, so that an answer arriving from inside it is ignored.
            outcome->answered = true;
            onError();
        }
    };
    const FileManager::OnDownloaded done = [outcome, onDownloaded](const std::string& saved) {
        if (!outcome->answered) {
            outcome->answered = true;
            onDownloaded(saved);
        }
    };
    base::Ref<VideoManager> self(this);
    const std::function<void()> notStored = [self, filename, fail] {
        if (self) {
            // The mark must be in the set before fail() runs, because Request's failure callback
            // uses it to tell a storage failure, which is not renewed, from a failed transfer.
            self->notStored_.insert(filename);
        }
        fail();
    };
    const FileManager::OnDownloaded verified = [self, filename, done](const std::string& saved) {
        if (self) {
            self->NoteVerified(filename);
        }
        done(saved);
    };
    const FileManager::Check check = [self, filename](std::string part,
                                                      FileManager::Refusal refusal) {
        return self ? self->CheckAgainstManifest(filename, std::move(part), std::move(refusal))
                    : Nothing();
    };
    // Created after the early returns, so only a task dropped during the transfer below is
    // reported as failed by it.
    const CancelWatch watch{outcome, fail};
    co_await files->DownloadTextureWithoutFeedback(record, fail, verified, 1, notStored, check);
    // From here on the watch stays silent even if no callback has run yet, since a second try may
    // still answer.
    outcome->ended = true;
}
