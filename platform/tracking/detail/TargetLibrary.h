#pragma once

#include "platform/tracking/Result.h"
#include "platform/tracking/detail/BinaryIndex.h"
#include "platform/tracking/detail/RuntimeTarget.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tracking::detail {

// The loaded plates, the one feature index over all of them and a load from a file on a worker
// thread, whose plates join between frames.
class TargetLibrary {
public:
    TargetLibrary() = default;
    ~TargetLibrary();
    TargetLibrary(const TargetLibrary&) = delete;
    TargetLibrary& operator=(const TargetLibrary&) = delete;

    // A bad target is refused alone, with its reason in the answer; the others load.
    Status Add(std::vector<TargetData> batch);
    // Waits for a background load and drops everything.
    void Clear();

    bool LoadInBackground(const std::string& path);
    bool IsLoadComplete() const { return loadDone_.load(std::memory_order_acquire); }
    Status LoadStatus() const;
    // Adds the plates of a finished background load; called between frames.
    void MergeBackgroundLoad();

    bool Empty() const { return targets_.empty(); }
    std::size_t Size() const { return targets_.size(); }
    const RuntimeTarget& operator[](std::size_t i) const { return targets_[i]; }
    const RuntimeTarget& At(std::size_t i) const { return targets_.at(i); }
    int Find(const std::string& name) const;

    BinaryIndex& Index() { return index_; }
    // The plate and the keypoint of one row of the index.
    int Owner(int row) const { return owner_[static_cast<std::size_t>(row)]; }
    cv::Point2f KeypointOf(int row) const;

private:
    void RebuildIndex();
    std::string Unusable(const TargetData& t, int width,
                         const std::vector<TargetData>& accepted) const;

    std::vector<RuntimeTarget> targets_;
    cv::Mat allDescriptors_;
    std::vector<int> owner_;
    std::vector<int> ownerKeypoint_;
    BinaryIndex index_;

    std::thread worker_;
    std::atomic<bool> loadDone_{true};
    std::atomic<bool> loadMerged_{true};
    mutable std::mutex loadMutex_;
    std::vector<TargetData> pendingTargets_;
    Status loadStatus_;
};

} // namespace tracking::detail
