// Runs the same synthetic sequences through the tracker and the plain baseline and prints the
// figures of both, for the tuning plates and the held-out plates separately.

#include "BaselineTracker.h"
#include "Sequences.h"
#include "platform/tracking/ImageTracker.h"
#include "platform/tracking/TargetBuilder.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace tb = tracking::bench;

namespace {

struct Shared {
    std::vector<tracking::SyntheticPlate> plates;
    std::vector<tracking::TargetData> targets;
};

const Shared& Data() {
    static const Shared shared = [] {
        Shared s;
        std::vector<std::string> files;
        s.plates = tb::LoadPlates(MUSEUM_PLATES_DIR, files);
        tracking::TargetBuilder builder;
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto t = builder.Build(s.plates[i].image, s.plates[i].name, 0.3f);
            if (t) {
                s.targets.push_back(std::move(t.Value()));
            }
        }
        tracking::TargetBuilder::RateSet(s.targets);
        std::printf("%zu plates, %zu targets\n", s.plates.size(), s.targets.size());
        return s;
    }();
    return shared;
}

int PerKind() {
    const char* env = std::getenv("TRACKING_BENCH_PER_KIND");
    return env ? std::max(1, std::atoi(env)) : 3;
}

void Run(benchmark::State& st, bool heldOut, bool baseline) {
    cv::setNumThreads(1);
    const Shared& d = Data();
    tb::Figures total;
    std::map<int, tb::Figures> byKind;
    for (auto _ : st) {
        for (const tb::Sequence& s :
             tb::MakeSequences(static_cast<int>(d.plates.size()), heldOut, PerKind())) {
            tb::Figures f;
            if (baseline) {
                tb::BaselineTracker tracker(d.targets);
                f = tb::Evaluate(
                    s, d.plates,
                    [&](const cv::Mat& m, double t) -> const tracking::TrackingState& {
                        return tracker.Track(m, t);
                    },
                    [] { return true; });
            } else {
                tracking::ImageTracker tracker;
                tracker.AddTargets(d.targets);
                tracking::TrackingOptions o;
                o.mode = tracking::TrackingMode::MultiTarget;
                tracker.SetOptions(o);
                tracker.Start();
                f = tb::Evaluate(
                    s, d.plates,
                    [&](const cv::Mat& m, double t) -> const tracking::TrackingState& {
                        return tracker.Track(m, t);
                    },
                    [&] { return tracker.LastFrameDetected(); });
            }
            if (std::getenv("TRACKING_BENCH_VERBOSE") != nullptr) {
                std::printf("  sequence %-14s plates", s.name.c_str());
                for (int p : s.plates) {
                    std::printf(" %s", d.plates[static_cast<std::size_t>(p)].name.c_str());
                }
                std::printf("\n");
                f.Print("");
            }
            byKind[static_cast<int>(s.kind)].Add(f);
            total.Add(f);
        }
    }
    const char* names[] = {"conditions (tilt<=45, blur, light)",
                           "tilt 60",
                           "tilt 70",
                           "still camera",
                           "leaving the frame",
                           "no plates",
                           "3 tracked + 4th"};
    std::printf("\n== %s on %s plates ==\n", baseline ? "BASELINE" : "TRACKER",
                heldOut ? "HELD-OUT" : "tuning");
    for (const auto& [k, f] : byKind) {
        f.Print(names[k]);
    }
    st.counters["wrong"] = static_cast<double>(total.wrong);
    st.counters["false_on_empty"] = static_cast<double>(total.falseOnEmpty);
}

} // namespace

BENCHMARK_CAPTURE(Run, tracker_tuning, false, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Run, baseline_tuning, false, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Run, tracker_heldout, true, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Run, baseline_heldout, true, true)->Iterations(1)->Unit(benchmark::kSecond);
