/*
 * Keeps the loaded plates and one search index over all their descriptors, with tables leading
 * from an index row back to its plate and keypoint. A file can be read on a worker thread, which
 * leaves its result in pendingTargets_ or loadStatus_ under loadMutex_ and then raises loadDone_.
 * The plates and the index are not touched by the worker: they change when MergeBackgroundLoad
 * passes the result to Add. The next background load is refused until that merge, or Clear, has
 * happened.
 */
#include "platform/tracking/detail/TargetLibrary.h"

#include "platform/tracking/TargetDataFile.h"

namespace tracking::detail {

TargetLibrary::~TargetLibrary() {
    // The worker uses this object's members, and destroying a thread that is still joinable ends
    // the program, so destruction waits for a running load.
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TargetLibrary::RebuildIndex() {
    allDescriptors_ = cv::Mat();
    owner_.clear();
    ownerKeypoint_.clear();
    // Both tables grow in step with the descriptor rows. Plates with 3 and 2 descriptors give
    // owners 0 0 0 1 1 and keypoints 0 1 2 0 1, so row 4 is keypoint 1 of plate 1.
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const cv::Mat& d = targets_[i].data.descriptors;
        allDescriptors_.push_back(d);
        for (int r = 0; r < d.rows; ++r) {
            owner_.push_back(static_cast<int>(i));
            ownerKeypoint_.push_back(r);
        }
    }
    index_.Build(allDescriptors_);
}

cv::Point2f TargetLibrary::KeypointOf(int row) const {
    const std::size_t r = static_cast<std::size_t>(row);
    return targets_[static_cast<std::size_t>(owner_[r])]
        .data.keypoints[static_cast<std::size_t>(ownerKeypoint_[r])]
        .pt;
}

// Why the target cannot join the loaded ones and those accepted before it in its batch,
// whose descriptors are `width` bytes wide (0: none yet); empty when it can.
std::string TargetLibrary::Unusable(const TargetData& t, int width,
                                    const std::vector<TargetData>& accepted) const {
    // KeypointOf uses a descriptor's row as its keypoint number, so the two counts must agree.
    if (t.descriptors.empty() || t.templateImage.empty() ||
        t.descriptors.rows != static_cast<int>(t.keypoints.size()) ||
        t.descriptors.type() != CV_8U) {
        return "has no usable features";
    }
    if (width != 0 && t.descriptors.cols != width) {
        return "uses another descriptor size (" + std::to_string(t.descriptors.cols) +
               " bytes, not " + std::to_string(width) + ")";
    }
    const auto sameName = [&t](const std::string& name) { return name == t.name; };
    for (const RuntimeTarget& existing : targets_) {
        if (sameName(existing.data.name)) {
            return "is already loaded";
        }
    }
    for (const TargetData& other : accepted) {
        if (sameName(other.name)) {
            return "is named twice";
        }
    }
    return {};
}

// A refused plate does not stop the others: a failed status lists the refusals, while the rest of
// the batch has been added.
Status TargetLibrary::Add(std::vector<TargetData> batch) {
    std::vector<TargetData> data;
    std::string refused;
    int width = allDescriptors_.empty() ? 0 : allDescriptors_.cols;
    for (TargetData& t : batch) {
        if (const std::string why = Unusable(t, width, data); !why.empty()) {
            refused += (refused.empty() ? "target " : "; target ") + t.name + " " + why;
            continue;
        }
        // The first accepted plate sets the width for an empty library: of plates with 32, 64 and
        // 32 bytes, the second is refused.
        width = t.descriptors.cols;
        data.push_back(std::move(t));
    }
    for (TargetData& t : data) {
        targets_.push_back(MakeRuntimeTarget(std::move(t)));
    }
    RebuildIndex();
    return refused.empty() ? Status::Success() : Status::Fail(refused);
}

void TargetLibrary::Clear() {
    // Joining comes first, so the worker cannot store plates after they are cleared. Marking the
    // load as merged then drops its result and lets a new one start.
    if (worker_.joinable()) {
        worker_.join();
    }
    loadMerged_ = true;
    pendingTargets_.clear();
    targets_.clear();
    RebuildIndex();
}

int TargetLibrary::Find(const std::string& name) const {
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (targets_[i].data.name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TargetLibrary::LoadInBackground(const std::string& path) {
    if (!loadMerged_.load()) {
        return false;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    // Both flags are reset before the thread starts; a quick worker could otherwise have its
    // loadDone_ overwritten, and its result would never be merged.
    loadDone_ = false;
    loadMerged_ = false;
    {
        std::lock_guard lock(loadMutex_);
        loadStatus_ = Status::Success();
    }
    worker_ = std::thread([this, path] {
        Result<std::vector<TargetData>> loaded = LoadTargetFile(path);
        {
            std::lock_guard lock(loadMutex_);
            if (loaded) {
                pendingTargets_ = std::move(loaded.Value());
            } else {
                loadStatus_ = Status::Fail(loaded.Error());
            }
        }
        // Set after the result is stored; the release pairs with the acquire in
        // MergeBackgroundLoad, which then sees the finished result.
        loadDone_.store(true, std::memory_order_release);
    });
    return true;
}

Status TargetLibrary::LoadStatus() const {
    std::lock_guard lock(loadMutex_);
    return loadStatus_;
}

void TargetLibrary::MergeBackgroundLoad() {
    // Returns at once while the file is still being read, so calling this regularly does not hold
    // up the caller.
    if (!loadDone_.load(std::memory_order_acquire) || loadMerged_.load()) {
        return;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    std::vector<TargetData> data;
    {
        std::lock_guard lock(loadMutex_);
        data = std::move(pendingTargets_);
        pendingTargets_.clear();
    }
    if (!data.empty()) {
        // Runs outside the lock, so LoadStatus need not wait for the index to be rebuilt.
        const Status s = Add(std::move(data));
        if (!s) {
            std::lock_guard lock(loadMutex_);
            loadStatus_ = s;
        }
    }
    // Also reached after a failed load, so that another can be started.
    loadMerged_ = true;
}

} // namespace tracking::detail
