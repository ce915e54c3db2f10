/*
 * Checks how a list of network interfaces is turned into one reachability value. The table feeds
 * made-up lists to Reachability::Classify, so those rows do not depend on the machine's network.
 * The last test uses the machine's own interfaces instead and asks only that Current agrees with
 * Classify, because the actual value differs from one machine to the next.
 */
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

namespace {

using net::NetworkReachability;
using net::Reachability;
using Interface = Reachability::Interface;

struct ReachCase {
    const char* name;
    // The rows fill each Interface by position, and four of its fields are bools, so reordering
    // them in that struct would change what the rows mean without a compile error.
    std::vector<Interface> interfaces;
    NetworkReachability expected;
};

void PrintTo(const ReachCase& c, std::ostream* os) {
    *os << c.name;
}

class ReachabilityTable : public testing::TestWithParam<ReachCase> {};

// One interface has to meet every condition by itself: wlan0 that is up but not running gives
// NotReachable, while in "one_of_several" the same wlan0, now running, is enough although eth0 is
// down.
TEST_P(ReachabilityTable, Classifies) {
    const ReachCase& c = GetParam();
    EXPECT_EQ(static_cast<int>(Reachability::Classify(c.interfaces)), static_cast<int>(c.expected))
        << c.name;
}

// Fields: name, up, running, loopback, has an address.
INSTANTIATE_TEST_SUITE_P(Interfaces, ReachabilityTable,
                         testing::Values(ReachCase{"none", {}, NetworkReachability::NotReachable},
                                         ReachCase{"loopback_only",
                                                   {{"lo", true, true, true, true}},
                                                   NetworkReachability::NotReachable},
                                         ReachCase{"ethernet_up_with_address",
                                                   {{"lo", true, true, true, true},
                                                    {"eth0", true, true, false, true}},
                                                   NetworkReachability::ReachableViaLocalArea},
                                         ReachCase{"ethernet_down",
                                                   {{"eth0", false, false, false, true}},
                                                   NetworkReachability::NotReachable},
                                         ReachCase{"up_but_no_carrier",
                                                   {{"wlan0", true, false, false, true}},
                                                   NetworkReachability::NotReachable},
                                         ReachCase{"up_without_address",
                                                   {{"eth0", true, true, false, false}},
                                                   NetworkReachability::NotReachable},
                                         ReachCase{"one_of_several",
                                                   {{"eth0", false, false, false, true},
                                                    {"wlan0", true, true, false, true}},
                                                   NetworkReachability::ReachableViaLocalArea}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(Reachability, CurrentClassifiesTheSystemInterfaces) {
    const auto interfaces = Reachability::Interfaces();
    // The two sides come from separate calls, so the comparison relies on the interfaces keeping
    // their state in between.
    EXPECT_EQ(static_cast<int>(Reachability::Current()),
              static_cast<int>(Reachability::Classify(interfaces)));
    for (const Interface& i : interfaces) {
        EXPECT_FALSE(i.name.empty());
        // Checked in one direction only: a loopback interface may have another name, and a machine
        // without "lo" passes too.
        if (i.name == "lo") {
            EXPECT_TRUE(i.loopback) << "the loopback interface is not marked as such";
        }
    }
}

} // namespace
