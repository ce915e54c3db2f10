#pragma once

#include <curl/curl.h>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace toolstest {

// Runs a tool to its end; its output goes to `log`. Returns the exit status (-1: not run).
int RunTool(const std::vector<std::string>& args, const std::filesystem::path& log);

// The content server as a real process on loopback for the length of a test.
class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& root, std::vector<std::string> extraArgs);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& scheme, const std::string& path) const;
    std::string Log() const;
    // Ends the server as a signal does; its log is then complete.
    void Stop();

private:
    pid_t pid_ = 0;
    int port_ = 0;
    std::filesystem::path log_;
};

struct FetchOptions {
    bool head = false;
    bool post = false;
    // With post: a multipart form without parts instead of an empty body.
    bool multipart = false;
    bool follow = false;
    std::string caFile;
    // Gives up when less than 4 kB a second arrive for this long (a stall: the body here is
    // small and on loopback, so a burst followed by nothing must not average out).
    long stallSeconds = 2;
    // The whole transfer, at most.
    long timeoutMs = 60000;
    // Further request headers, "Name: value".
    std::vector<std::string> headers;
};

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
    bool HasHeader(const std::string& name) const;
    std::string Header(const std::string& name) const;
};

// One request through libcurl, only http and https allowed, at most 5 redirects.
Fetched Fetch(const std::string& url, const FetchOptions& options = {});

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace toolstest
