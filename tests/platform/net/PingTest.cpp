/*
 * Sends echo requests through Ping::Send, one per table row, and checks the finished flag, the
 * time and the error text. What a row must give depends on the machine: EchoSocketsAllowed tries
 * to open the socket, and where that is refused, rows with a numeric address must fail with a "not
 * allowed" error instead of their own outcome. Rows whose address is not numeric expect the same
 * error either way.
 */
#include "platform/net/Ping.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using net::Ping;

// Whether this process may open an unprivileged ICMP echo socket at all.
bool EchoSocketsAllowed() {
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

struct PingCase {
    const char* name;
    const char* address;
    double timeoutSeconds;
    bool finishesWhenAllowed;
    const char* errorWhenAllowed; // part of the error text, when not finished
};

void PrintTo(const PingCase& c, std::ostream* os) {
    *os << c.name;
}

class PingTable : public testing::TestWithParam<PingCase> {};

TEST_P(PingTable, ReportsAsExpected) {
    const PingCase& c = GetParam();
    const net::PingResult result = Ping::Send(c.address, c.timeoutSeconds);
    // The expected text doubles as the mark of a non-numeric address, so it must stay equal to the
    // text in the table; a reworded row would count as numeric.
    const bool numeric = std::string(c.errorWhenAllowed) != "not a numeric IP address";
    if (!EchoSocketsAllowed() && numeric) {
        EXPECT_FALSE(result.finished) << c.name;
        EXPECT_NE(result.error.find("not allowed"), std::string::npos)
            << c.name << ": " << result.error;
        return;
    }
    EXPECT_EQ(result.finished, c.finishesWhenAllowed) << c.name << ": " << result.error;
    if (result.finished) {
        EXPECT_GE(result.timeMilliseconds, 0) << c.name;
        EXPECT_EQ(result.error, "") << c.name;
    } else {
        // An unfinished ping carries -1, as 0 is accepted above as a measured time.
        EXPECT_EQ(result.timeMilliseconds, -1) << c.name;
        EXPECT_NE(result.error.find(c.errorWhenAllowed), std::string::npos)
            << c.name << ": " << result.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PingTable,
    testing::Values(PingCase{"loopback_answers", "127.0.0.1", 2.0, true, ""},
                    PingCase{"no_time_given", "127.0.0.1", 0.0, false, "no echo reply in time"},
                    PingCase{"host_name_is_refused", "museum.example", 1.0, false,
                             "not a numeric IP address"},
                    PingCase{"empty_address", "", 1.0, false, "not a numeric IP address"}),
    [](const auto& tc) { return std::string(tc.param.name); });

} // namespace
