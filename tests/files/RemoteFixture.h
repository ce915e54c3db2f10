#pragma once

#include "server/ServerConfig.h"
#include "tests/files/FileStoreFixture.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/LoopbackServer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace filestest {

// The file store with a loopback server and the test CA trusted, started on the test scenes.
class RemoteFixture : public FileStoreFixture {
protected:
    void SetUp() override {
        ServerConfig config;
        config.server_base = server_.Url("");
        config.ca_file = testsupport::TestCa::Get().CaFile().string();
        ServerConfig::Set(config);
        Start();
    }
    // The client goes before the servers, so that no server waits out a kept connection.
    void TearDown() override { engine_.reset(); }
    ~RemoteFixture() override { ServerConfig::Set(ServerConfig{}); }

    bool RunUntil(const std::function<bool()>& done, double wallSeconds = 5.0) {
        return servertest::RunUntil(*engine_, done, wallSeconds);
    }
    void Run(engine::FrameTask task) { AppManager::GetInstance()->StartTask(std::move(task)); }
    static std::string Pattern(std::size_t n) {
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i) {
            bytes += testsupport::LoopbackServer::PatternByte(i);
        }
        return bytes;
    }
    std::string Unused() const {
        return "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort());
    }

    testsupport::LoopbackServer server_;
};

// What one transfer reported through its callbacks.
struct Outcome {
    std::vector<bool> failToDownload;
    std::vector<std::uint64_t> bytes;
    int fails = 0;
    bool Ended() const { return !failToDownload.empty(); }
};

} // namespace filestest
