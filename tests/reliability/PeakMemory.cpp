// The memory figure of the fault matrix: most rows run the app's managers inside the test
// process, so its own peak is theirs; the rows that start the app binary print its peak too.
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

class PeakMemory : public testing::Environment {
public:
    void TearDown() override {
        rusage usage{};
        if (::getrusage(RUSAGE_SELF, &usage) == 0) {
            std::printf("app peak resident memory in this run of the fault matrix: %.1f MB\n",
                        static_cast<double>(usage.ru_maxrss) / 1024.0);
        }
    }
};

[[maybe_unused]] testing::Environment* const kPeakMemory =
    testing::AddGlobalTestEnvironment(new PeakMemory);

} // namespace
