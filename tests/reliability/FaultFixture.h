#pragma once

#include "ar/VideoManager.h"
#include "files/DownloadManager.h"
#include "localization/LocalizationManager.h"
#include "server/ServerConfig.h"
#include "tests/files/FileStoreFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace reliability {

namespace fs = std::filesystem;

// Which certificate an HTTPS content server shows; None serves plain HTTP.
enum class Tls { None, Trusted, Expired, WrongHost, Untrusted };

inline std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteAll(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Bytes that tell their file apart: a file cut anywhere differs from the whole.
inline std::string Body(const std::string& name, std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    std::uint32_t state = 2166136261u;
    for (char c : name) {
        state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>('a' + (state >> 16) % 26);
    }
    return bytes;
}

// Files whose names mark them as being written; a whole run leaves none behind.
inline std::vector<fs::path> TemporaryFiles(const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename().string().find(".museum-tmp-") != std::string::npos) {
            found.push_back(it->path());
        }
    }
    return found;
}

// The app's content server as a real process, with faults, a rate limit or a certificate; its
// request log (one line a request) goes to a file the test reads.
class ContentServer {
public:
    ContentServer(const fs::path& root, std::vector<std::string> flags, Tls tls = Tls::None,
                  int translationVersion = 2)
        : stem_(NextStem(root)), log_(stem_ + ".log") {
        const fs::path portFile = stem_ + ".port";
        fs::remove(portFile);
        std::vector<std::string> args = {MUSEUM_CONTENT_SERVER,
                                         "--root",
                                         root.string(),
                                         "--port",
                                         "0",
                                         "--port-file",
                                         portFile.string(),
                                         "--translation-version",
                                         std::to_string(translationVersion)};
        if (tls != Tls::None) {
            const testsupport::TestCa& ca = testsupport::TestCa::Get();
            const auto which = tls == Tls::Trusted     ? testsupport::ServerCertificate::Trusted
                               : tls == Tls::Expired   ? testsupport::ServerCertificate::Expired
                               : tls == Tls::WrongHost ? testsupport::ServerCertificate::WrongHost
                                                       : testsupport::ServerCertificate::Untrusted;
            const fs::path cert = stem_ + "-cert.pem";
            const fs::path key = stem_ + "-key.pem";
            WriteAll(cert, ca.CertificatePem(which));
            WriteAll(key, ca.KeyPem(which));
            args.insert(args.end(), {"--tls-cert", cert.string(), "--tls-key", key.string()});
            scheme_ = "https";
        }
        args.insert(args.end(), flags.begin(), flags.end());
        child_ = std::make_unique<apptest::ChildProcess>(std::move(args), log_);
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
    ~ContentServer() {
        child_.reset();
        std::error_code ignored;
        for (const char* ext : {".log", ".port", "-cert.pem", "-key.pem"}) {
            fs::remove(stem_ + ext, ignored);
        }
    }
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    int Port() const { return port_; }
    std::string Base() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
    // Logged requests whose line starts with "METHOD PATH "; an empty method counts every
    // request. A reply is logged once it has ended, so a stalled one may still be missing.
    int Requests(const std::string& method, const std::string& path) const {
        std::istringstream lines(ReadAll(log_));
        const std::string start = method + " " + path + " ";
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (method.empty()) {
                for (const char* m : {"GET /", "HEAD /", "POST /", "PUT /"}) {
                    count += line.starts_with(m) ? 1 : 0;
                }
            } else {
                count += line.starts_with(start) ? 1 : 0;
            }
        }
        return count;
    }
    // Waits up to `seconds` for at least `count` such requests to be logged.
    int AwaitRequests(const std::string& method, const std::string& path, int count,
                      double seconds = 3.0) const {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        int seen = Requests(method, path);
        while (seen < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = Requests(method, path);
        }
        return seen;
    }
    std::string Log() const { return ReadAll(log_); }

private:
    // Each server of a test has files of its own beside the content folder.
    static std::string NextStem(const fs::path& root) {
        static int serial = 0;
        return root.string() + "-" + std::to_string(serial++);
    }

    std::string stem_;
    fs::path log_;
    std::string scheme_ = "http";
    std::unique_ptr<apptest::ChildProcess> child_;
    int port_ = 0;
};

// A small tmpfs mounted over a test folder, read-only or nearly full on demand; unmounted
// when the test ends. Needs the right to mount (root in the test machine's namespace).
class SmallFilesystem {
public:
    SmallFilesystem(const fs::path& at, std::size_t bytes) : at_(at) {
        fs::create_directories(at_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) {
            why_ = std::error_code(errno, std::generic_category()).message();
        }
    }
    ~SmallFilesystem() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    bool MakeReadOnly() {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

// The app's managers on the test scenes, with folders of their own and content served from a
// folder the test fills.
class FaultFixture : public filestest::FileStoreFixture {
protected:
    FaultFixture() {
        content_ = data_.parent_path() / ("fault-content-" + std::to_string(::getpid()));
        fs::remove_all(content_);
        fs::create_directories(content_ / "videos");
        fs::create_directories(content_ / "translations");
        // Present, so that start-up keeps what the test puts in the persistent folder.
        Put(data_ / "dmVyc2lvbg==.json", "marker");
    }
    ~FaultFixture() override {
        engine_.reset();
        servers_.clear();
        ServerConfig::Set(ServerConfig{});
        std::error_code ignored;
        fs::remove_all(content_, ignored);
    }

    ContentServer& Serve(std::vector<std::string> flags, Tls tls = Tls::None) {
        servers_.push_back(std::make_unique<ContentServer>(content_, std::move(flags), tls));
        return *servers_.back();
    }
    void Point(const std::string& videosBase, const std::string& apiBase) {
        ServerConfig config;
        config.server_base = apiBase;
        config.videos_link = videosBase + "/videos/";
        config.ca_file = testsupport::TestCa::Get().CaFile().string();
        ServerConfig::Set(config);
    }

    VideoManager& Videos() { return *AppManager::GetInstance()->GetVideoManager(); }
    DownloadManager& Queue() { return *AppManager::GetInstance()->GetDownloadManager(); }
    LocalizationManager& Texts() { return *AppManager::GetInstance()->GetLocalizationManager(); }

    // Frames of `step` seconds of engine time with a short real pause between them, until
    // `done` or `wallSeconds` of real time. The engine's clock runs ahead of the wall clock, so
    // the rules that count engine time (stall, time limit, renewal pauses) pass in moments.
    bool RunUntil(const std::function<bool()>& done, double wallSeconds = 20.0, double step = 0.05,
                  int pauseMs = 1) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(wallSeconds));
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            engine_->RunFrames(1, step);
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        return true;
    }
    // The same on engine time that follows the wall clock.
    bool RunRealTimeUntil(const std::function<bool()>& done, double wallSeconds) {
        auto last = std::chrono::steady_clock::now();
        const auto deadline =
            last + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(wallSeconds));
        while (!done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                return false;
            }
            engine_->RunFrames(1, std::chrono::duration<double>(now - last).count());
            last = now;
        }
        return true;
    }

    fs::path content_;
    std::vector<std::unique_ptr<ContentServer>> servers_;
};

} // namespace reliability
