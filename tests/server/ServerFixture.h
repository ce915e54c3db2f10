#pragma once

#include "server/NetworkService.h"
#include "server/ServerConfig.h"
#include "tests/support/AppFixture.h"
#include "tests/support/LoopbackServer.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace servertest {

// Runs frames of 1/60 s until `done` holds or `wallSeconds` of real time have passed; a
// request completes in real time, so the bound is on the wall clock, never on frame time.
inline bool RunUntil(engine::Engine& engine, const std::function<bool()>& done,
                     double wallSeconds = 5.0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(wallSeconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        engine.RunFrames(1, 1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The app on its test scenes, talking to a server base chosen by the test; the test CA is
// trusted, as the ca_file setting would make it.
class ServerFixture : public apptest::AppFixture {
protected:
    void Configure(const std::string& serverBase) {
        ServerConfig config;
        config.server_base = serverBase;
        config.ca_file = testsupport::TestCa::Get().CaFile().string();
        ServerConfig::Set(config);
    }
    // The client goes before the test's servers, so that no server waits out an open
    // keep-alive connection while it stops.
    void TearDown() override { engine_.reset(); }
    ~ServerFixture() override { ServerConfig::Set(ServerConfig{}); }
    bool RunUntil(const std::function<bool()>& done, double wallSeconds = 5.0) {
        return servertest::RunUntil(*engine_, done, wallSeconds);
    }
};

} // namespace servertest
