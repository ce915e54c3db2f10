/*
 * Builds repeatable synthetic camera sequences of plates and scores a tracker against the known
 * truth. Plates are loaded in a fixed order, sequences are drawn from them with fixed seeds, and
 * Evaluate renders one sequence, runs the tracker on each frame and collects a Figures. Figures of
 * several sequences are then joined with Add and printed. KeepLeastCosts has to come before Add,
 * since it rebuilds the cost lists from the per-frame records, which Add does not join.
 */
#include "Sequences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <numeric>
#include <opencv2/imgcodecs.hpp>

namespace tracking::bench {

// Processor time of the calling thread alone: time spent asleep is left out, and so is work done
// on other threads.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

namespace {

// Takes its own copy because it sorts. The index is rounded to the nearest sample, with no
// interpolation: for ten values and q 0.95, 0.95 * 9 + 0.5 is 9.05, so the largest is returned. An
// empty list gives NaN, which prints as such instead of passing for a zero.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) {
        return NAN;
    }
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5));
    return v[i];
}

double Mean(const std::vector<double>& v) {
    return v.empty() ? NAN
                     : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double Share(const std::vector<double>& v, double limit) {
    if (v.empty()) {
        return NAN;
    }
    return 100.0 *
           static_cast<double>(
               std::count_if(v.begin(), v.end(), [&](double x) { return x <= limit; })) /
           static_cast<double>(v.size());
}

// Goes by name alone; where the corners were reported plays no part here.
bool IsShown(const TrueTarget& t, const TrackingState& state) {
    return std::any_of(state.targets.begin(), state.targets.end(),
                       [&](const TrackedTarget& r) { return r.name == t.name; });
}

// Whether every plate wholly in view is reported.
bool AllShown(const std::vector<TrueTarget>& truth, const TrackingState& state) {
    // A plate partly out of view passes whether reported or not, and a frame with no plates passes
    // too.
    return std::all_of(truth.begin(), truth.end(), [&](const TrueTarget& t) {
        return t.visibleFraction <= 0.999 || IsShown(t, state);
    });
}

} // namespace

// Joins the raw samples and not their medians, so that Print takes its quantiles over all
// sequences together. Counts are summed, while the two peak values keep the larger side.
void Figures::Add(const Figures& o) {
    eligible += o.eligible;
    found += o.found;
    wrong += o.wrong;
    falseOnEmpty += o.falseOnEmpty;
    auto append = [](std::vector<double>& a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
    };
    append(cornerErrors, o.cornerErrors);
    append(firstDisplay, o.firstDisplay);
    append(hideDelay, o.hideDelay);
    append(jitter, o.jitter);
    append(detectMs, o.detectMs);
    append(trackMs, o.trackMs);
    append(allMs, o.allMs);
    append(perTrackedMs, o.perTrackedMs);
    multiFrames += o.multiFrames;
    multiAllFour += o.multiAllFour;
    wallFrames += o.wallFrames;
    wallAll += o.wallAll;
    mostAtOnce = std::max(mostAtOnce, o.mostAtOnce);
    coveredEligible += o.coveredEligible;
    coveredFound += o.coveredFound;
    coveredMost = std::max(coveredMost, o.coveredMost);
    firstFramePlates += o.firstFramePlates;
    firstFrameFound += o.firstFrameFound;
    pictures += o.pictures;
    picturesComplete += o.picturesComplete;
}

// Figures without samples are skipped, so a group of sequences prints only the lines its kinds
// produce. Recall and the costs are printed regardless and show NaN when there is nothing to
// divide by.
void Figures::Print(const char* title) const {
    std::printf("  %-34s recall %6.2f%% (%ld/%ld)  wrong %ld  false-on-empty %ld\n", title,
                eligible ? 100.0 * static_cast<double>(found) / static_cast<double>(eligible) : NAN,
                found, eligible, wrong, falseOnEmpty);
    if (!cornerErrors.empty()) {
        std::printf("  %-34s corner error median %.2f px, within 5 px %.1f%%\n", "",
                    Quantile(cornerErrors, 0.5), Share(cornerErrors, 5.0));
    }
    if (!firstDisplay.empty()) {
        std::printf("  %-34s first display median %.1f frames (p95 %.0f, max %.0f)\n", "",
                    Quantile(firstDisplay, 0.5), Quantile(firstDisplay, 0.95),
                    Quantile(firstDisplay, 1.0));
    }
    if (!hideDelay.empty()) {
        std::printf("  %-34s hidden after leaving: median %.1f, max %.0f frames\n", "",
                    Quantile(hideDelay, 0.5), Quantile(hideDelay, 1.0));
    }
    if (!jitter.empty()) {
        std::printf("  %-34s still-camera jitter %.3f px std (worst %.3f)\n", "", Mean(jitter),
                    Quantile(jitter, 1.0));
    }
    if (multiFrames > 0) {
        std::printf("  %-34s four plates shown on %.1f%% of frames after the 4th entered\n", "",
                    100.0 * static_cast<double>(multiAllFour) / static_cast<double>(multiFrames));
    }
    if (wallFrames > 0) {
        std::printf(
            "  %-34s every plate in view shown on %.1f%% of frames from the 10th, at most %zu "
            "at once\n",
            "", 100.0 * static_cast<double>(wallAll) / static_cast<double>(wallFrames), mostAtOnce);
    }
    if (coveredEligible > 0) {
        std::printf(
            "  %-34s followed while covered by a hand (up to 30%%) %.2f%% (%ld/%ld), "
            "most covered %.0f%%\n",
            "", 100.0 * static_cast<double>(coveredFound) / static_cast<double>(coveredEligible),
            coveredFound, coveredEligible, 100.0 * coveredMost);
    }
    if (pictures > 0) {
        std::printf("  %-34s on the first frame: %ld of %ld plates, all of them in %ld of %ld "
                    "pictures\n",
                    "", firstFrameFound, firstFramePlates, picturesComplete, pictures);
    }
    const auto spread = [](const std::vector<double>& v) {
        char text[96];
        std::snprintf(text, sizeof text, "mean %.2f (p95 %.2f, max %.2f)", Mean(v),
                      Quantile(v, 0.95), Quantile(v, 1.0));
        return std::string(text);
    };
    std::printf("  %-34s cpu ms: all frames %s, detection frames %s, tracking-only frames %s, "
                "per tracked plate %s\n",
                "", spread(allMs).c_str(), spread(detectMs).c_str(), spread(trackMs).c_str(),
                spread(perTrackedMs).c_str());
}

// Appends a path to names for each plate it keeps, in the same order, so the two lists match by
// index if names starts empty. A file that cannot be read as an image is left out of both.
std::vector<SyntheticPlate> LoadPlates(const std::string& dir, std::vector<std::string>& names) {
    std::vector<SyntheticPlate> plates;
    std::vector<std::string> files;
    for (const char* group : {"birds", "flora", "founders"}) {
        const std::filesystem::path folder = std::filesystem::path(dir) / group;
        if (!std::filesystem::is_directory(folder)) {
            continue;
        }
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            if (e.path().extension() == ".jpg") {
                files.push_back(e.path().string());
            }
        }
    }
    // Directory order is unspecified, and a plate's index decides both whether it is held out and
    // which sequences draw it, so the paths are sorted to give the same indices on each run.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        SyntheticPlate p;
        p.name = std::filesystem::path(f).stem().string();
        p.image = cv::imread(f, cv::IMREAD_COLOR);
        if (!p.image.empty()) {
            names.push_back(f);
            plates.push_back(std::move(p));
        }
    }
    return plates;
}

// Sets aside one plate in six, at indices 5, 11, 17 and so on.
bool IsHeldOut(int plateIndex) {
    return plateIndex % 6 == 5;
}

namespace {

// The sequence number varies the crowd: walls cycle through 6, 7 and 8 plates, and still pictures
// alternate between 2 and 3.
int PlatesOf(SequenceKind kind, int i) {
    switch (kind) {
    case SequenceKind::Empty:
        return 0;
    case SequenceKind::Multi:
        return 4;
    case SequenceKind::Wall:
        return 6 + i % 3;
    case SequenceKind::StillSeveral:
        return 2 + i % 2;
    default:
        return 1;
    }
}

// Evaluate runs at 30 frames a second, so 45 frames are 1.5 s. The covered kind needs its 75
// because the hand is still leaving from frame 60 on.
int FramesOf(SequenceKind kind) {
    switch (kind) {
    case SequenceKind::Multi:
    case SequenceKind::Wall:
        return 60;
    case SequenceKind::Covered:
        return 75;
    case SequenceKind::StillSeveral:
        return 30;
    default:
        return 45;
    }
}

std::vector<Sequence> Draw(const std::vector<std::pair<SequenceKind, const char*>>& kinds,
                           int plateCount, bool heldOut, int perKind, std::uint64_t seed) {
    // Only plates on the requested side of the split enter the pool. It must hold as many plates
    // as the largest sequence needs, since the loop below keeps drawing until it has that many
    // different ones: a held-out wall of 8 takes at least 48 plates in all.
    std::vector<int> pool;
    for (int i = 0; i < plateCount; ++i) {
        if (IsHeldOut(i) == heldOut) {
            pool.push_back(i);
        }
    }
    std::vector<Sequence> out;
    // One generator serves all kinds in turn, so adding a kind or changing a count also changes
    // the sequences drawn after it.
    cv::RNG rng(seed);
    auto pick = [&] {
        return pool[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(pool.size())))];
    };
    for (const auto& [kind, label] : kinds) {
        const int count = kind == SequenceKind::Conditions ? perKind * 3 : perKind;
        for (int i = 0; i < count; ++i) {
            Sequence s;
            s.kind = kind;
            s.name = std::string(label) + "-" + std::to_string(i);
            // The sequence carries its own seed, so it can be rendered again on its own without
            // repeating the draws before it.
            s.seed = static_cast<std::uint64_t>(rng.uniform(1, 1000000));
            s.frames = FramesOf(kind);
            const int n = PlatesOf(kind, i);
            while (static_cast<int>(s.plates.size()) < n) {
                const int p = pick();
                // A plate already chosen is drawn again, because scoring tells plates apart by
                // name.
                if (std::find(s.plates.begin(), s.plates.end(), p) == s.plates.end()) {
                    s.plates.push_back(p);
                }
            }
            out.push_back(s);
        }
    }
    return out;
}

} // namespace

// The two sides of the split use different seeds. Labels become name prefixes, so the first still
// picture is called "picture-0".
std::vector<Sequence> MakeSequences(int plateCount, bool heldOut, int perKind) {
    return Draw({{SequenceKind::Conditions, "conditions"},
                 {SequenceKind::Tilt60, "tilt60"},
                 {SequenceKind::Tilt70, "tilt70"},
                 {SequenceKind::Still, "still"},
                 {SequenceKind::Leave, "leave"},
                 {SequenceKind::Empty, "empty"},
                 {SequenceKind::Multi, "multi"},
                 {SequenceKind::Wall, "wall"},
                 {SequenceKind::Covered, "covered"},
                 {SequenceKind::StillSeveral, "picture"}},
                plateCount, heldOut, perKind, heldOut ? 777u : 123u);
}

// Uses seeds of its own, so the steep views are drawn separately from those in MakeSequences.
std::vector<Sequence> MakeSteepSequences(int plateCount, bool heldOut, int count) {
    return Draw({{SequenceKind::Tilt60, "steep60"}, {SequenceKind::Tilt70, "steep70"}}, plateCount,
                heldOut, count, heldOut ? 4242u : 2424u);
}

namespace {

// Plates hanging in two rows on a wall, seen from a few steps back with a slight angle; the
// camera drifts a little.
std::function<SyntheticShot(int)> WallScript(const std::vector<int>& ids, cv::RNG& rng) {
    const std::size_t n = ids.size();
    // Six plates hang as 3 and 3, seven as 4 and 3, eight as 4 and 4.
    const int columns = n <= 6 ? 3 : 4;
    std::vector<PlatePlacement> hung;
    // Axis and tilt are drawn once and shared, as the plates hang on one flat wall; size and roll
    // are drawn for each plate.
    const double axis = rng.uniform(-180.0, 180.0);
    const double tilt = rng.uniform(5.0, 20.0);
    for (std::size_t i = 0; i < n; ++i) {
        PlatePlacement p;
        p.plate = ids[i];
        // The middle of the plate's column: the second of four sits at 1.5 / 4 = 0.375 of the
        // width.
        p.centerX = (static_cast<double>(i % columns) + 0.5) / columns;
        p.centerY = i < static_cast<std::size_t>(columns) ? 0.28 : 0.72;
        p.areaFraction = rng.uniform(0.05, 0.06);
        p.tiltDeg = tilt;
        p.tiltAxisDeg = axis;
        p.rollDeg = rng.uniform(-6.0, 6.0);
        hung.push_back(p);
    }
    return [=](int f) {
        SyntheticShot shot;
        shot.blurSigma = 0.7;
        shot.noiseSigma = 2.0;
        // Works on a copy, so each frame's drift starts from the hung position and does not add
        // up. All plates get the same shift, as they would from a moving camera.
        for (PlatePlacement p : hung) {
            p.centerX += 0.012 * std::sin(f * 0.08);
            p.centerY += 0.01 * std::cos(f * 0.06);
            shot.plates.push_back(p);
        }
        return shot;
    };
}

// One plate followed from the start; from the 15th frame a hand comes in from one side, covers
// part of the plate, moves over it and leaves again.
std::function<SyntheticShot(int)> CoveredScript(int plate, cv::RNG& rng) {
    PlatePlacement p;
    p.plate = plate;
    p.areaFraction = 0.3;
    p.tiltDeg = rng.uniform(5.0, 30.0);
    p.tiltAxisDeg = rng.uniform(-180.0, 180.0);
    p.rollDeg = rng.uniform(-20.0, 20.0);
    // The sign picks the side the hand comes from: 1 for the right, -1 for the left.
    const double fromRight = rng.uniform(0.0, 1.0) < 0.5 ? 1.0 : -1.0;
    const double y = rng.uniform(0.35, 0.65);
    const double depth = rng.uniform(0.22, 0.3); // how far in the palm's centre comes
    return [=](int f) {
        SyntheticShot shot;
        shot.blurSigma = 0.7;
        shot.noiseSigma = 2.0;
        PlatePlacement q = p;
        q.centerX += 0.02 * std::sin(f * 0.07);
        q.centerY += 0.02 * std::cos(f * 0.05);
        shot.plates.push_back(q);
        if (f >= 15) {
            // In over 20 frames, about for 25, out over 15.
            const double in = std::clamp((f - 15) / 20.0, 0.0, 1.0);
            const double out = std::clamp((f - 60) / 15.0, 0.0, 1.0);
            // With a depth of 0.25, frame 25 is halfway in and reaches 0.125, which puts a hand
            // from the right at 0.995. From frame 35 to 60 it stays at full reach, at 0.87, and
            // then goes back.
            const double reach = depth * (in - out);
            shot.hand.size = 0.3;
            shot.hand.x = 0.5 + fromRight * (0.62 - reach);
            shot.hand.y = y + 0.06 * std::sin(f * 0.11);
            shot.hand.angleDeg = fromRight > 0 ? -90.0 + 15.0 * std::sin(f * 0.09) : 90.0;
        }
        return shot;
    };
}

// A still picture of two or three plates side by side.
std::function<SyntheticShot(int)> PictureScript(const std::vector<int>& ids, cv::RNG& rng) {
    SyntheticShot shot;
    shot.blurSigma = 0.7;
    shot.noiseSigma = 2.0;
    const std::size_t n = ids.size();
    for (std::size_t i = 0; i < n; ++i) {
        PlatePlacement p;
        p.plate = ids[i];
        p.centerX = (static_cast<double>(i) + 0.5) / static_cast<double>(n);
        p.centerY = 0.5 + rng.uniform(-0.05, 0.05);
        // Three plates get less area each, so the total stays near 0.27 of the picture.
        p.areaFraction = n == 2 ? 0.14 : 0.09;
        p.tiltDeg = rng.uniform(5.0, 25.0);
        p.tiltAxisDeg = rng.uniform(-180.0, 180.0);
        p.rollDeg = rng.uniform(-10.0, 10.0);
        shot.plates.push_back(p);
    }
    // The frame number is ignored, so the scene is the same throughout.
    return [=](int) { return shot; };
}

} // namespace

SyntheticConfig MakeConfig(const Sequence& s, const std::vector<SyntheticPlate>& plates) {
    SyntheticConfig c;
    c.width = 640;
    c.height = 480;
    c.plates = plates;
    c.seed = s.seed;
    c.frames = s.frames;
    // The values below come from one seeded generator, so the order of the draws is part of the
    // result. A draw inside a condition happens only for the kinds that need it; moving or adding
    // one changes the sequences that follow the same path.
    cv::RNG rng(s.seed);
    const double tilt = s.kind == SequenceKind::Tilt60   ? 60.0
                        : s.kind == SequenceKind::Tilt70 ? 70.0
                                                         : rng.uniform(0.0, 45.0);
    const double axis = rng.uniform(-180.0, 180.0);
    const double roll = rng.uniform(-180.0, 180.0);
    // Steep views stay a little smaller so the whole plate remains in the frame.
    const double area = s.kind == SequenceKind::Conditions ? rng.uniform(0.18, 0.5)
                        : (s.kind == SequenceKind::Tilt60 || s.kind == SequenceKind::Tilt70) ? 0.3
                                                                                             : 0.4;
    const double blur = s.kind == SequenceKind::Conditions ? rng.uniform(0.0, 1.5) : 0.7;
    // Drawn evenly on a logarithmic scale, so darkening and brightening by the same factor are
    // equally likely. The middle of the range is about 0.72, the geometric mean of 0.35 and 1.5.
    const double gain = s.kind == SequenceKind::Conditions
                            ? std::exp(rng.uniform(std::log(0.35), std::log(1.5)))
                            : 1.0;
    const double gamma = s.kind == SequenceKind::Conditions
                             ? std::exp(rng.uniform(std::log(0.5), std::log(2.2)))
                             : 1.0;
    const double phase = rng.uniform(0.0, 6.28);
    // These three kinds bring scripts of their own, which continue with the same generator and
    // leave the shot's gain and gamma at their defaults.
    if (s.kind == SequenceKind::Wall) {
        c.script = WallScript(s.plates, rng);
        return c;
    }
    if (s.kind == SequenceKind::Covered) {
        c.script = CoveredScript(s.plates.front(), rng);
        return c;
    }
    if (s.kind == SequenceKind::StillSeveral) {
        c.script = PictureScript(s.plates, rng);
        return c;
    }
    // Local copies let the script carry just these two values, where using s inside it would copy
    // the whole sequence.
    const SequenceKind kind = s.kind;
    const std::vector<int> ids = s.plates;
    c.script = [=](int f) {
        SyntheticShot shot;
        shot.gain = gain;
        shot.gamma = gamma;
        shot.blurSigma = blur;
        shot.noiseSigma = 2.0;
        if (kind == SequenceKind::Empty) {
            return shot;
        }
        if (kind == SequenceKind::Multi) {
            const double cx[4] = {0.25, 0.75, 0.25, 0.75};
            const double cy[4] = {0.27, 0.27, 0.73, 0.73};
            for (int i = 0; i < 4; ++i) {
                // The fourth plate enters at frame 20; CountCrowds starts judging at frame 30,
                // which leaves the tracker ten frames to find it.
                if (i == 3 && f < 20) {
                    continue;
                }
                PlatePlacement p;
                p.plate = ids[static_cast<std::size_t>(i)];
                // Adding i to the phase makes the four plates sway out of step with one another.
                p.centerX = cx[i] + 0.01 * std::sin(f * 0.1 + i);
                p.centerY = cy[i] + 0.01 * std::cos(f * 0.1 + i);
                p.areaFraction = 0.15;
                p.tiltDeg = 15.0;
                p.tiltAxisDeg = axis + 40.0 * i;
                p.rollDeg = 10.0 * i;
                shot.plates.push_back(p);
            }
            return shot;
        }
        PlatePlacement p;
        p.plate = ids.front();
        p.areaFraction = area;
        p.tiltAxisDeg = axis;
        p.rollDeg = roll;
        p.tiltDeg = tilt;
        // Nothing about a still plate depends on f, so movement in the reported corners is the
        // tracker's own and can be measured as jitter.
        if (kind == SequenceKind::Still) {
            p.tiltDeg = 20.0;
        } else if (kind == SequenceKind::Leave) {
            p.tiltDeg = 20.0;
            p.areaFraction = 0.25;
            // Stands still for 15 frames, then moves right by 0.05 of the width per frame: at
            // frame 25 its centre is on the right edge.
            p.centerX = 0.5 + (f < 15 ? 0.0 : 0.05 * (f - 15));
        } else {
            p.centerX = 0.5 + 0.06 * std::sin(f * 0.07 + phase);
            p.centerY = 0.5 + 0.05 * std::cos(f * 0.05 + phase);
            p.rollDeg = roll + 8.0 * std::sin(f * 0.04);
            if (kind == SequenceKind::Conditions) {
                p.tiltDeg = std::clamp(tilt + 4.0 * std::sin(f * 0.06), 0.0, 45.0);
            } else {
                // Swings only downward, between 58 and 60 degrees for a 60 degree sequence, so the
                // named tilt is never exceeded.
                p.tiltDeg = tilt - 2.0 * (1.0 + std::sin(f * 0.06)) / 2.0;
            }
        }
        shot.plates.push_back(p);
        return shot;
    };
    return c;
}

namespace {

// A frame goes to either the detection or the tracking list. The cost per plate is taken from
// tracking frames alone: 6 ms with three plates counts as 2 ms.
void CountCost(const FrameCost& c, Figures& fig) {
    fig.allMs.push_back(c.ms);
    if (c.detected) {
        fig.detectMs.push_back(c.ms);
        return;
    }
    fig.trackMs.push_back(c.ms);
    if (c.tracked > 0) {
        fig.perTrackedMs.push_back(c.ms / static_cast<double>(c.tracked));
    }
}

// Rebuilds the four lists from the per-frame records, so it can be run again after a record has
// changed.
void CountCosts(Figures& fig) {
    fig.allMs.clear();
    fig.detectMs.clear();
    fig.trackMs.clear();
    fig.perTrackedMs.clear();
    for (const FrameCost& c : fig.frames) {
        CountCost(c, fig);
    }
}

// Plates wholly in view for ten frames (and covered by at most 30%) count for recall.
void CountRecall(const std::vector<TrueTarget>& truth, const TrackingState& state,
                 const std::map<std::string, int>& appeared, int f, Figures& fig) {
    for (const TrueTarget& t : truth) {
        const bool reported = IsShown(t, state);
        const auto since = appeared.find(t.name);
        // The ten frames run from the first time the plate was wholly in view, so one seen at
        // frame 0 counts from frame 10. A plate that never came wholly into view does not count.
        if (t.visibleFraction > 0.999 && since != appeared.end() && f - since->second >= 10 &&
            t.coveredFraction <= 0.3) {
            ++fig.eligible;
            fig.found += reported ? 1 : 0;
            if (t.coveredFraction > 0.0) {
                fig.coveredMost = std::max(fig.coveredMost, t.coveredFraction);
                ++fig.coveredEligible;
                fig.coveredFound += reported ? 1 : 0;
            }
        }
    }
}

// The figures of the kinds with several plates in view.
void CountCrowds(SequenceKind kind, int f, const std::vector<TrueTarget>& truth,
                 const TrackingState& state, Figures& fig) {
    fig.mostAtOnce = std::max(fig.mostAtOnce, state.targets.size());
    if (kind == SequenceKind::Wall && f >= 10) {
        ++fig.wallFrames;
        fig.wallAll += AllShown(truth, state) ? 1 : 0;
    }
    // Only the very first frame is judged, when the tracker has no earlier frame of this sequence
    // to build on.
    if (kind == SequenceKind::StillSeveral && f == 0) {
        ++fig.pictures;
        fig.picturesComplete += AllShown(truth, state) ? 1 : 0;
        for (const TrueTarget& t : truth) {
            ++fig.firstFramePlates;
            fig.firstFrameFound += IsShown(t, state) ? 1 : 0;
        }
    }
    if (kind == SequenceKind::Multi && f >= 30) {
        ++fig.multiFrames;
        // Counts the reported targets without comparing their names.
        fig.multiAllFour += state.targets.size() == 4 ? 1 : 0;
    }
}

// The corners' standard deviation over the frames of a still camera, averaged over the eight
// coordinates.
double Jitter(const std::vector<std::array<cv::Point2f, 4>>& still) {
    // The list must not be empty, which the caller ensures. The variance is the mean square less
    // the squared mean: values 10 and 12 give 122 - 121 = 1. Rounding can push a tiny variance
    // below zero, and the square root would then be NaN, hence the floor at 0.
    double acc = 0.0;
    for (std::size_t c = 0; c < 4; ++c) {
        for (int axisIndex = 0; axisIndex < 2; ++axisIndex) {
            double m = 0.0, m2 = 0.0;
            for (const auto& q : still) {
                const double v = axisIndex == 0 ? q[c].x : q[c].y;
                m += v;
                m2 += v * v;
            }
            m /= static_cast<double>(still.size());
            acc += std::sqrt(std::max(0.0, m2 / static_cast<double>(still.size()) - m * m));
        }
    }
    return acc / 8.0;
}

} // namespace

Figures Evaluate(const Sequence& s, const std::vector<SyntheticPlate>& plates, const TrackFn& track,
                 const std::function<bool()>& detectedLastFrame) {
    Figures fig;
    SyntheticCamera camera(MakeConfig(s, plates));
    camera.Start();
    cv::Mat frame;
    // Each map holds the first frame at which something happened to a plate: wholly in view,
    // reported, or wholly out of view.
    std::map<std::string, int> appeared, shown, left;
    std::vector<std::array<cv::Point2f, 4>> still;
    int f = 0;
    while (camera.Grab(frame)) {
        // Only the tracker's call is timed; rendering the frame and scoring it stay outside.
        const double t0 = ThreadCpuMs();
        const TrackingState& state = track(frame, f / 30.0);
        const double ms = ThreadCpuMs() - t0;
        fig.frames.push_back({ms, detectedLastFrame(), state.targets.size()});
        const auto& truth = camera.Truth();
        if (truth.empty() && !state.targets.empty()) {
            fig.falseOnEmpty += static_cast<long>(state.targets.size());
        }
        for (const TrueTarget& t : truth) {
            if (t.visibleFraction > 0.999 && !appeared.count(t.name)) {
                appeared[t.name] = f;
            }
            if (t.visibleFraction <= 0.0 && !left.count(t.name)) {
                left[t.name] = f;
            }
        }
        for (const TrackedTarget& r : state.targets) {
            const auto it = std::find_if(truth.begin(), truth.end(),
                                         [&](const TrueTarget& t) { return t.name == r.name; });
            // A report for a plate that is absent or out of view is wrong, except after it has
            // left. The loop above has already noted the departure, so even the first frame out of
            // view is not counted as wrong.
            if (it == truth.end() || it->visibleFraction <= 0.0) {
                if (it != truth.end() && left.count(r.name)) {
                    continue; // counted as hide delay below
                }
                ++fig.wrong;
                continue;
            }
            double sum = 0.0;
            std::vector<double> errs;
            for (std::size_t i = 0; i < 4; ++i) {
                const cv::Point2f d = r.corners[i] - it->corners[i];
                errs.push_back(std::hypot(d.x, d.y));
                sum += errs.back();
            }
            // Judged by the mean over four corners: errors of 10, 20, 30 and 60 px average 30 and
            // count as wrong. Such a report does not count as a first display either. With half
            // the plate or less in view, the position is not judged.
            if (sum / 4.0 > 25.0 && it->visibleFraction > 0.5) {
                ++fig.wrong;
                continue;
            }
            if (it->visibleFraction > 0.999) {
                fig.cornerErrors.insert(fig.cornerErrors.end(), errs.begin(), errs.end());
            }
            // The wait runs from the first full view: in view at frame 0 and first reported well
            // at frame 2 gives 2.
            if (!shown.count(r.name) && appeared.count(r.name)) {
                shown[r.name] = f;
                fig.firstDisplay.push_back(f - appeared[r.name]);
            }
        }
        CountRecall(truth, state, appeared, f, fig);
        // A leaving sequence has a single plate, so the front of the list is the one that left.
        // The first frame without a report fixes the delay: gone at frame 30 and last reported at
        // 31 gives 2.
        if (s.kind == SequenceKind::Leave && left.count(truth.front().name)) {
            const bool reported = !state.targets.empty();
            if (!reported && fig.hideDelay.empty()) {
                fig.hideDelay.push_back(f - left[truth.front().name]);
            }
        }
        if (s.kind == SequenceKind::Still && f >= 10 && state.targets.size() == 1) {
            still.push_back(state.targets.front().corners);
        }
        CountCrowds(s.kind, f, truth, state, fig);
        ++f;
    }
    // The plate was still reported when the sequence ended, so the delay is taken up to the end
    // and is a lower bound.
    if (s.kind == SequenceKind::Leave && fig.hideDelay.empty() && !left.empty()) {
        fig.hideDelay.push_back(f - left.begin()->second);
    }
    if (still.size() > 5) {
        fig.jitter.push_back(Jitter(still));
    }
    CountCosts(fig);
    return fig;
}

// Keeps the lower cost of each frame from two runs of the same sequence, as a slower run mostly
// shows the machine's other work: 4.0 and 3.2 ms become 3.2. Frames where the runs differ in
// detection or in the number of targets did different work, so they keep their cost and are
// counted in the result.
long Figures::KeepLeastCosts(const Figures& other) {
    long differed = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The length is tested first, so a shorter second run is not read past its end; its absent
        // frames count as different.
        if (i >= other.frames.size() || other.frames[i].detected != frames[i].detected ||
            other.frames[i].tracked != frames[i].tracked) {
            ++differed;
            continue;
        }
        frames[i].ms = std::min(frames[i].ms, other.frames[i].ms);
    }
    CountCosts(*this);
    return differed;
}

} // namespace tracking::bench
