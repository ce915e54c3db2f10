// Runs the same synthetic sequences through the tracker and the plain baseline and prints the
// figures of both, for the tuning plates and the held-out plates separately. A second part runs
// the tracker with 200 registered targets beside the 72 plates alone, to see what a larger set
// costs on a detection frame and in recall at steep views.

#include "BaselineTracker.h"
#include "Sequences.h"
#include "platform/tracking/ImageTracker.h"
#include "platform/tracking/TargetBuilder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <set>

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

// TRACKING_BENCH_ONLY=wall,covered runs only the sequences whose names start so.
bool Selected(const tb::Sequence& s) {
    const char* env = std::getenv("TRACKING_BENCH_ONLY");
    if (env == nullptr || *env == 0) {
        return true;
    }
    const std::string list = std::string(",") + env + ",";
    const std::string label = s.name.substr(0, s.name.rfind('-'));
    return list.find("," + label + ",") != std::string::npos;
}

int PerKind() {
    const char* env = std::getenv("TRACKING_BENCH_PER_KIND");
    return env ? std::max(1, std::atoi(env)) : 3;
}

void Register(tracking::ImageTracker& tracker, const std::vector<tracking::TargetData>& targets) {
    const base::Status added = tracker.AddTargets(targets);
    if (!added) {
        std::fprintf(stderr, "targets not registered: %s\n", added.Error().c_str());
        std::exit(1);
    }
}

// The speed of the core at the moment: OpenCV's own corner search on a fixed picture, the least
// of 15 times. It does not change with the tracker, so two runs whose figures differ and whose
// reference differs alike ran on a core slowed by another guest's load.
double ReferenceMs(const Shared& d) {
    cv::Mat picture;
    cv::resize(d.plates.front().image, picture, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    if (picture.channels() != 1) {
        cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
    }
    const cv::Ptr<cv::ORB> orb = cv::ORB::create(500);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    double least = INFINITY;
    for (int i = 0; i < 15; ++i) {
        const double t0 = tb::ThreadCpuMs();
        orb->detectAndCompute(picture, cv::noArray(), keypoints, descriptors);
        least = std::min(least, tb::ThreadCpuMs() - t0);
    }
    return least;
}

// Each sequence runs this many times (TRACKING_BENCH_RUNS), a fresh tracker each time, and a
// frame counts with the least it cost: the tracker does the same work on the same frame, while
// what the machine's other work adds to a frame differs from run to run.
int Runs() {
    const char* env = std::getenv("TRACKING_BENCH_RUNS");
    return env ? std::max(1, std::atoi(env)) : 3;
}

tb::Figures EvaluateOnce(const tb::Sequence& s, const Shared& d, bool baseline) {
    if (baseline) {
        tb::BaselineTracker tracker(d.targets);
        return tb::Evaluate(
            s, d.plates,
            [&](const cv::Mat& m, double t) -> const tracking::TrackingState& {
                return tracker.Track(m, t);
            },
            [] { return true; });
    }
    tracking::ImageTracker tracker;
    Register(tracker, d.targets);
    tracking::TrackingOptions o;
    o.mode = tracking::TrackingMode::MultiTarget;
    tracker.SetOptions(o);
    tracker.Start();
    return tb::Evaluate(
        s, d.plates,
        [&](const cv::Mat& m, double t) -> const tracking::TrackingState& {
            return tracker.Track(m, t);
        },
        [&] { return tracker.LastFrameDetected(); });
}

// TRACKING_BENCH_SLOW=12 names every detection frame dearer than 12 ms.
void PrintSlowFrames(const tb::Sequence& s, const tb::Figures& f) {
    const char* env = std::getenv("TRACKING_BENCH_SLOW");
    if (env == nullptr) {
        return;
    }
    const double limit = std::atof(env);
    for (std::size_t i = 0; i < f.frames.size(); ++i) {
        const tb::FrameCost& c = f.frames[i];
        if (c.detected && c.ms > limit) {
            std::printf("  slow frame %-14s %3zu %6.2f ms, %zu followed\n", s.name.c_str(), i, c.ms,
                        c.tracked);
        }
    }
}

void Run(benchmark::State& st, bool heldOut, bool baseline) {
    cv::setNumThreads(1);
    const Shared& d = Data();
    tb::Figures total;
    std::map<int, tb::Figures> byKind;
    long differed = 0;
    // The baseline, many times slower, is there for its accuracy and its mean cost.
    const int runs = baseline ? 1 : Runs();
    const double referenceBefore = ReferenceMs(d);
    for (auto _ : st) {
        for (const tb::Sequence& s :
             tb::MakeSequences(static_cast<int>(d.plates.size()), heldOut, PerKind())) {
            if (!Selected(s)) {
                continue;
            }
            tb::Figures f = EvaluateOnce(s, d, baseline);
            for (int run = 1; run < runs; ++run) {
                differed += f.KeepLeastCosts(EvaluateOnce(s, d, baseline));
            }
            if (std::getenv("TRACKING_BENCH_VERBOSE") != nullptr) {
                std::printf("  sequence %-14s plates", s.name.c_str());
                for (int p : s.plates) {
                    std::printf(" %s", d.plates[static_cast<std::size_t>(p)].name.c_str());
                }
                std::printf("\n");
                f.Print("");
            }
            PrintSlowFrames(s, f);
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
                           "3 tracked + 4th",
                           "wall of 6-8 small plates",
                           "covered by a hand",
                           "still picture, 2-3 plates"};
    std::printf("\n== %s on %s plates ==\n", baseline ? "BASELINE" : "TRACKER",
                heldOut ? "HELD-OUT" : "tuning");
    std::printf("  cpu ms: each frame's least of %d runs of its sequence, a fresh tracker each; "
                "frames where the runs did different work, counted with the first run's: %ld\n",
                runs, differed);
    std::printf("  reference (the core's speed): OpenCV's corner search of a fixed picture %.2f ms "
                "before the sequences, %.2f ms after\n",
                referenceBefore, ReferenceMs(d));
    for (const auto& [k, f] : byKind) {
        f.Print(names[k]);
    }
    st.counters["wrong"] = static_cast<double>(total.wrong);
    st.counters["false_on_empty"] = static_cast<double>(total.falseOnEmpty);
}

constexpr std::size_t kLargeSet = 200;

// Targets that are not among the plates but look like printed plates to the detector: mirrored
// prints of every plate, then negatives of plates spread over the set. ORB is not mirror
// invariant and a negative reverses its intensity tests, so each has a feature set of its
// own, with the texture and feature count of a real plate.
std::vector<tracking::TargetData> OtherTargets(const std::vector<tracking::SyntheticPlate>& plates,
                                               std::size_t count, int& mirrored, int& negatives) {
    std::vector<tracking::TargetData> out;
    tracking::TargetBuilder builder;
    mirrored = 0;
    negatives = 0;
    auto add = [&](const cv::Mat& image, const std::string& name, int& counter) {
        auto t = builder.Build(image, name, 0.3f);
        if (t) {
            out.push_back(std::move(t.Value()));
            ++counter;
        }
    };
    for (std::size_t i = 0; i < plates.size() && out.size() < count; ++i) {
        cv::Mat flipped;
        cv::flip(plates[i].image, flipped, 1);
        add(flipped, plates[i].name + "-mirrored", mirrored);
    }
    const std::size_t rest = count - std::min(count, out.size());
    for (std::size_t k = 0; k < rest && out.size() < count; ++k) {
        const tracking::SyntheticPlate& p = plates[k * plates.size() / rest];
        cv::Mat negative;
        cv::bitwise_not(p.image, negative);
        add(negative, p.name + "-negative", negatives);
    }
    return out;
}

double MeanOf(const std::vector<double>& v) {
    return v.empty() ? NAN
                     : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double Recall(const tb::Figures& f) {
    return f.eligible ? 100.0 * static_cast<double>(f.found) / static_cast<double>(f.eligible)
                      : NAN;
}

// The tracker on every sequence (tuning and held-out plates) twice, once with the 72 plates
// registered and once with the 72 and other targets up to 200, in alternating order so that a
// change in the machine's load falls on both alike.
void LargeSet(benchmark::State& st) {
    cv::setNumThreads(1);
    const Shared& d = Data();
    int mirrored = 0, negatives = 0;
    std::vector<tracking::TargetData> large = d.targets;
    std::vector<tracking::TargetData> others = OtherTargets(
        d.plates, kLargeSet - std::min(kLargeSet, d.targets.size()), mirrored, negatives);
    std::set<std::string> otherNames;
    for (tracking::TargetData& t : others) {
        otherNames.insert(t.name);
        large.push_back(std::move(t));
    }
    tracking::TargetBuilder::RateSet(large);
    // How distinct the other targets are: the largest share of one target's features that also
    // match one other target, beside the same figure of the plates among themselves.
    float otherConfusion = 0.0f, plateConfusion = 0.0f;
    for (std::size_t i = d.targets.size(); i < large.size(); ++i) {
        otherConfusion = std::max(otherConfusion, large[i].confusion);
    }
    for (const tracking::TargetData& t : d.targets) {
        plateConfusion = std::max(plateConfusion, t.confusion);
    }

    // [0]: the 72 plates; [1]: the large set. Detection frames with plates in view and frames
    // without plates are kept apart: the second have no tracked plate to mask out.
    tb::Figures withPlates[2], empty[2];
    std::map<int, tb::Figures> byKind[2];
    long otherReported = 0;
    int index = 0;
    for (auto _ : st) {
        for (const bool heldOut : {false, true}) {
            const int plates = static_cast<int>(d.plates.size());
            std::vector<tb::Sequence> sequences = tb::MakeSequences(plates, heldOut, PerKind());
            // More steep views: that is where a larger set costs recall.
            for (tb::Sequence& s : tb::MakeSteepSequences(plates, heldOut, 2 * PerKind())) {
                sequences.push_back(std::move(s));
            }
            for (const tb::Sequence& s : sequences) {
                if (!Selected(s)) {
                    continue;
                }
                for (int pass = 0; pass < 2; ++pass) {
                    const int which = (pass + index) % 2;
                    tracking::ImageTracker tracker;
                    Register(tracker, which == 0 ? d.targets : large);
                    tracking::TrackingOptions o;
                    o.mode = tracking::TrackingMode::MultiTarget;
                    tracker.SetOptions(o);
                    tracker.Start();
                    const tb::Figures f = tb::Evaluate(
                        s, d.plates,
                        [&](const cv::Mat& m, double t) -> const tracking::TrackingState& {
                            const tracking::TrackingState& state = tracker.Track(m, t);
                            for (const tracking::TrackedTarget& r : state.targets) {
                                otherReported += otherNames.count(r.name) ? 1 : 0;
                            }
                            return state;
                        },
                        [&] { return tracker.LastFrameDetected(); });
                    (s.kind == tb::SequenceKind::Empty ? empty : withPlates)[which].Add(f);
                    byKind[which][static_cast<int>(s.kind)].Add(f);
                }
                ++index;
            }
        }
    }

    const std::size_t small = d.targets.size();
    std::printf("\n== TRACKER with %zu registered targets against %zu ==\n", large.size(), small);
    std::printf("  other targets: %d mirrored plates, %d negatives; worst confusion %.1f%% (the "
                "plates among themselves: %.1f%%)\n",
                mirrored, negatives, 100.0 * static_cast<double>(otherConfusion),
                100.0 * static_cast<double>(plateConfusion));
    double worst = 0.0;
    auto line = [&](const char* title, const tb::Figures(&f)[2]) {
        const double a = MeanOf(f[0].detectMs), b = MeanOf(f[1].detectMs);
        worst = std::max(worst, b / a);
        std::printf("  %-34s detection frames cpu ms: %zu targets %.2f (%zu frames), %zu targets "
                    "%.2f (%zu frames), ratio %.2f\n",
                    title, small, a, f[0].detectMs.size(), large.size(), b, f[1].detectMs.size(),
                    b / a);
    };
    line("plates in view", withPlates);
    line("no plates", empty);
    std::printf("  %-34s recall with %zu / %zu:", "", small, large.size());
    const char* kinds[] = {"tilt<=45", "tilt 60", "tilt 70", "still",   "leaving",
                           "none",     "multi",   "wall",    "covered", "picture"};
    for (const auto& [k, f] : byKind[0]) {
        if (f.eligible > 0) {
            std::printf(" %s %.1f / %.1f%%", kinds[k], Recall(f), Recall(byKind[1][k]));
        }
    }
    std::printf("\n  %-34s wrong %ld / %ld, false-on-empty %ld / %ld, other targets reported %ld\n",
                "", withPlates[0].wrong + empty[0].wrong, withPlates[1].wrong + empty[1].wrong,
                empty[0].falseOnEmpty, empty[1].falseOnEmpty, otherReported);
    std::printf("  detection cost, %zu targets vs %zu: ratio %.2f (the larger of the two)\n",
                large.size(), small, worst);
    st.counters["ratio"] = worst;
    st.counters["wrong"] = static_cast<double>(withPlates[1].wrong + empty[1].wrong);
}

} // namespace

BENCHMARK_CAPTURE(Run, tracker_tuning, false, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Run, baseline_tuning, false, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Run, tracker_heldout, true, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Run, baseline_heldout, true, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(LargeSet)->Iterations(1)->Unit(benchmark::kSecond);
