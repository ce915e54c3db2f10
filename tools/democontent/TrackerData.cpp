/*
 * Builds one tracker data file per plate on several threads, rates the finished set on the calling
 * thread and swaps it in as a whole folder. Results and errors are kept at the plate's own index,
 * so neither the order nor the reported error depends on which thread finishes first.
 * HasTrackerData uses the same file naming to tell whether a set is there.
 */
#include "tools/democontent/TrackerData.h"

#include "platform/tracking/TargetBuilder.h"
#include "platform/tracking/TargetDataFile.h"
#include "tools/democontent/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace democontent {

namespace {

constexpr float kPlateWidthMetres = 0.3f;

fs::path DataFile(const fs::path& folder, const std::string& name) {
    return folder / (name + ".mtd");
}

} // namespace

// Tests only that the files exist, so a changed picture goes unnoticed. An empty plate list counts
// as complete.
bool HasTrackerData(const std::vector<Plate>& plates, const fs::path& folder) {
    for (const Plate& plate : plates) {
        if (!fs::is_regular_file(DataFile(folder, plate.name))) {
            return false;
        }
    }
    return true;
}

bool MakeTrackerData(const std::vector<Plate>& plates, const fs::path& folder, int threads,
                     std::string& error) {
    std::vector<std::optional<tracking::TargetData>> built(plates.size());
    std::vector<std::string> errors(plates.size());
    std::atomic<std::size_t> next{0};
    const tracking::TargetBuilder builder;
    auto work = [&] {
        // The atomic counter gives each index to one thread, which writes only that index's slots,
        // so no lock is needed. With 3 plates and 2 threads, the values 3 and 4 end the loops.
        for (std::size_t i = next++; i < plates.size(); i = next++) {
            base::Result<tracking::TargetData> target =
                builder.BuildFromFile(plates[i].image.string(), kPlateWidthMetres);
            if (!target) {
                errors[i] = target.Error();
                continue;
            }
            // The saved file is named after this, and HasTrackerData looks for the plate's name.
            target->name = plates[i].name;
            built[i] = std::move(target.Value());
        }
    };
    std::vector<std::thread> pool;
    // A thread count of zero or less still gives one worker.
    for (int t = 0; t < std::max(1, threads); ++t) {
        pool.emplace_back(work);
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
    std::vector<tracking::TargetData> targets;
    for (std::size_t i = 0; i < plates.size(); ++i) {
        // Reports the first failed plate in list order, before anything on disk has been touched.
        if (!built[i]) {
            error = plates[i].image.string() + ": " + errors[i];
            return false;
        }
        targets.push_back(std::move(*built[i]));
    }
    tracking::TargetBuilder::RateSet(targets);

    const fs::path temp = PartName(folder);
    std::error_code ec;
    // Clears what an interrupted run may have left, which would otherwise end up in the new set.
    fs::remove_all(temp, ec);
    fs::create_directories(temp, ec);
    if (ec) {
        error = "cannot make " + temp.string() + ": " + ec.message();
        return false;
    }
    for (const tracking::TargetData& target : targets) {
        const base::Status saved =
            tracking::SaveTargetFile(DataFile(temp, target.name).string(), {target});
        if (!saved) {
            error = saved.ErrorText();
            return false;
        }
    }
    // The old set goes only after each new file has been saved, so a failed save leaves it in
    // place. Removing it whole also drops files of plates no longer in the list.
    fs::remove_all(folder, ec);
    return Publish(temp, folder, error);
}

} // namespace democontent
