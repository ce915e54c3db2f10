#pragma once

#include "platform/tracking/SyntheticCamera.h"
#include "platform/tracking/TargetData.h"
#include "platform/tracking/TrackingState.h"

#include <functional>
#include <string>
#include <vector>

namespace tracking::bench {

enum class SequenceKind {
    Conditions,
    Tilt60,
    Tilt70,
    Still,
    Leave,
    Empty,
    Multi,
    // Six to eight small plates hanging side by side, each at 5-6% of the frame.
    Wall,
    // One plate with a hand moving over it, covering up to about 30% of it.
    Covered,
    // A still picture holding two or three plates from the first frame on.
    StillSeveral,
};
constexpr int kSequenceKinds = 10;

struct Sequence {
    std::string name;
    SequenceKind kind;
    int frames;
    std::uint64_t seed;
    std::vector<int> plates; // indices into the plate list
};

// One frame's cost, and what the tracker did on it.
struct FrameCost {
    double ms = 0.0;
    bool detected = false;
    std::size_t tracked = 0;
};

struct Figures {
    long eligible = 0;     // frames where a fully visible plate should be shown
    long found = 0;        // of those, shown with the right name
    long wrong = 0;        // reports of a plate that is not there or far from its place
    long falseOnEmpty = 0; // reports on frames without plates
    std::vector<double> cornerErrors;
    std::vector<double> firstDisplay;
    std::vector<double> hideDelay;
    std::vector<double> jitter;
    std::vector<double> detectMs, trackMs, allMs;
    std::vector<double> perTrackedMs;
    // The costs above, frame by frame in order, of one sequence.
    std::vector<FrameCost> frames;
    long multiFrames = 0, multiAllFour = 0;
    // Frames (from the tenth on) with every plate in view shown, and the most shown at once.
    long wallFrames = 0, wallAll = 0;
    std::size_t mostAtOnce = 0;
    // Frames where a hand covers part (at most 30%) of a plate followed for ten frames.
    long coveredEligible = 0, coveredFound = 0;
    double coveredMost = 0.0;
    // Plates of still pictures reported on the first frame, and pictures with all of them.
    long firstFramePlates = 0, firstFrameFound = 0, pictures = 0, picturesComplete = 0;
    void Add(const Figures& o);
    // Takes each frame's cost of another run of the same sequence where it is lower and the
    // tracker did the same kind of work, so that what the machine's other work adds to a frame
    // falls away; returns the frames where the runs differed in that work.
    long KeepLeastCosts(const Figures& other);
    void Print(const char* title) const;
};

// The CPU time of the calling thread so far.
double ThreadCpuMs();

std::vector<SyntheticPlate> LoadPlates(const std::string& dir, std::vector<std::string>& names);
// Every sixth plate is kept out of tuning.
bool IsHeldOut(int plateIndex);
std::vector<Sequence> MakeSequences(int plateCount, bool heldOut, int perKind);
// Only steep views (60 and 70 degrees), count of each, drawn apart from MakeSequences.
std::vector<Sequence> MakeSteepSequences(int plateCount, bool heldOut, int count);
SyntheticConfig MakeConfig(const Sequence& s, const std::vector<SyntheticPlate>& plates);

using TrackFn = std::function<const TrackingState&(const cv::Mat&, double)>;
Figures Evaluate(const Sequence& s, const std::vector<SyntheticPlate>& plates, const TrackFn& track,
                 const std::function<bool()>& detectedLastFrame);

} // namespace tracking::bench
