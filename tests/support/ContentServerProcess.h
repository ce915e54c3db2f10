#pragma once

#include "tests/support/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

// The app's own content server (tools/contentserver), run as a real peer on loopback for the
// length of a test.
class ContentServerProcess {
public:
    // `extra` goes on the command line after the usual flags (--site DIR, say).
    ContentServerProcess(const std::string& program, const std::filesystem::path& root,
                         int translationVersion = 1, const std::vector<std::string>& extra = {}) {
        const std::filesystem::path portFile = root / "port";
        std::vector<std::string> args = {program,
                                         "--root",
                                         root.string(),
                                         "--port",
                                         "0",
                                         "--port-file",
                                         portFile.string(),
                                         "--translation-version",
                                         std::to_string(translationVersion)};
        args.insert(args.end(), extra.begin(), extra.end());
        // The log lies beside the served folder, not in it.
        child_ = std::make_unique<ChildProcess>(std::move(args), root.string() + "-server.log");
        if (!child_->Started()) {
            return;
        }
        for (int i = 0; i < 500 && port_ == 0; ++i) {
            std::ifstream(portFile) >> port_;
            if (port_ == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ContentServerProcess(const ContentServerProcess&) = delete;
    ContentServerProcess& operator=(const ContentServerProcess&) = delete;

    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

} // namespace apptest
