#pragma once

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>

namespace e2etest {

// nginx serving a museum's content folder with the repository's deploy/nginx.conf, over HTTPS
// with the test CA's certificate for 127.0.0.1, on a loopback port of its own. The prefix folder
// is laid out as the configuration expects (content/, site/, tls/, tmp/), with the configuration's
// logs and pid file inside it; the server runs in the foreground as the test's child.
class NginxServer {
public:
    // The nginx program, or empty when it is not installed.
    static std::filesystem::path Program();

    // `content` is served as the prefix's content/ folder: its entries are linked in, except
    // the API's answer, which is written for this server's address. `site`, when given, is
    // linked in as the site/ folder.
    NginxServer(const std::filesystem::path& prefix, const std::filesystem::path& content,
                const std::filesystem::path& site = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Empty once the server answers; otherwise why it does not.
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& Prefix() const { return prefix_; }
    std::filesystem::path Content() const { return prefix_ / "content"; }
    std::string AccessLog() const;
    std::string ErrorLog() const;
    // The configuration nginx runs with: the shipped one with the port substituted.
    static std::string Configuration(int port, std::string& error);

private:
    bool StartOn(int port);

    std::filesystem::path prefix_;
    std::filesystem::path source_;
    int port_ = 0;
    std::string error_;
    std::unique_ptr<apptest::ChildProcess> process_;
};

} // namespace e2etest
