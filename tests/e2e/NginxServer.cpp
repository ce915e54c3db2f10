/*
 * Starts a real nginx on a free loopback port and reports through an error text whether it came
 * up. The constructor lays out the prefix folder once and then calls StartOn up to three times,
 * each time with a new port. StartOn writes what depends on the port, the configuration and the
 * API's answer, starts the process and polls until it listens. error_ and port_ keep the state of
 * the latest attempt, so Base() and Port() are of use only while Error() is empty.
 */
#include "tests/e2e/NginxServer.h"

#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace e2etest {

namespace fs = std::filesystem;

namespace {

// A file that cannot be read gives an empty string; the callers treat that as a bad configuration,
// a bad answer or an empty log.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file that could not be opened is reported here too, since the stream stays failed through the
// write.
bool Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Probes by connecting and closing again without sending anything, so no HTTP request is made.
bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

fs::path NginxServer::Program() {
    // The usual folders come first because sbin is often missing from an ordinary user's PATH.
    std::vector<fs::path> candidates = {"/usr/sbin/nginx", "/usr/bin/nginx",
                                        "/usr/local/sbin/nginx"};
    if (const char* path = std::getenv("PATH")) {
        std::string folders = path;
        // min turns "no colon left" into the end of the text. For "/a:/b" the steps are 0 to 2,
        // then 3 to 5, and the next start of 6 ends the loop.
        for (std::size_t at = 0; at <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', at), folders.size());
            candidates.push_back(fs::path(folders.substr(at, end - at)) / "nginx");
            at = end + 1;
        }
    }
    for (const fs::path& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string NginxServer::Configuration(int port, std::string& error) {
    const fs::path shipped = fs::path(MUSEUM_SOURCE_ROOT_FOR_TESTS) / "deploy" / "nginx.conf";
    std::string config = Read(shipped);
    const std::string listen = "listen 443 ssl;";
    const std::size_t at = config.find(listen);
    // The line must occur exactly once: with none there is nothing to replace, and a second one
    // would still ask for port 443.
    if (config.empty() || at == std::string::npos ||
        config.find(listen, at + 1) != std::string::npos) {
        error = shipped.string() + " has no single \"" + listen + "\" line to put the port in";
        return {};
    }
    // The address is added along with the port, so the server is reachable from this machine only.
    config.replace(at, listen.size(), "listen 127.0.0.1:" + std::to_string(port) + " ssl;");
    return config;
}

NginxServer::NginxServer(const fs::path& prefix, const fs::path& content, const fs::path& site)
    : prefix_(prefix), source_(content) {
    if (Program().empty()) {
        error_ = "nginx is not installed";
        return;
    }
    std::error_code ec;
    fs::remove_all(prefix_, ec);
    for (const char* folder : {"content/API_dev/external.php", "tls", "tmp"}) {
        fs::create_directories(prefix_ / folder, ec);
    }
    for (const auto& entry : fs::directory_iterator(content, ec)) {
        // The API folder is a real one, made above, because StartOn writes the answer into it.
        // Through a link that write would change the shared source content.
        if (entry.path().filename() != "API_dev") {
            fs::create_symlink(entry.path(), Content() / entry.path().filename(), ec);
        }
    }
    if (!site.empty()) {
        fs::create_directory_symlink(fs::absolute(site), prefix_ / "site", ec);
    }
    const testsupport::TestCa& ca = testsupport::TestCa::Get();
    if (!Write(prefix_ / "tls" / "server.pem",
               ca.CertificatePem(testsupport::ServerCertificate::Trusted)) ||
        !Write(prefix_ / "tls" / "server.key",
               ca.KeyPem(testsupport::ServerCertificate::Trusted))) {
        error_ = "cannot write the certificate into " + prefix_.string();
        return;
    }
    // A port taken between the probe and nginx's bind is taken again, on another port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt asks for another port. If all three fail, error_ keeps the reason of the
        // last one.
        if (StartOn(testsupport::UnusedLoopbackPort())) {
            error_.clear();
            return;
        }
    }
}

bool NginxServer::StartOn(int port) {
    // Set first, as Base() builds the address for the API's answer from it.
    port_ = port;
    const std::string config = Configuration(port, error_);
    if (config.empty()) {
        return false;
    }
    // The API's answer names the newer table at this server's own address.
    const fs::path answer = fs::path("API_dev") / "external.php" / "app_translation";
    // Read from the source and not from the copy in the prefix, so every attempt starts from the
    // same answer.
    nlohmann::json reply = nlohmann::json::parse(Read(source_ / answer), nullptr, false);
    if (!reply.is_object()) {
        error_ = (source_ / answer).string() + " is not a JSON object";
        return false;
    }
    reply["translate_url"] = Base() + "/translations/AppTranslate.csv";
    if (!Write(Content() / answer, reply.dump(2) + "\n") ||
        !Write(prefix_ / "nginx.conf", config)) {
        error_ = "cannot write into " + prefix_.string();
        return false;
    }
    // In the foreground, as the test's child. Run as root, the workers would otherwise become
    // an unprivileged user that may not read the test's folders.
    std::string globals = "daemon off; master_process on;";
    if (::geteuid() == 0) {
        globals += " user root;";
    }
    // With -e stderr, messages from before the configuration is read land in nginx.out, where the
    // error texts below pick them up.
    process_ = std::make_unique<apptest::ChildProcess>(
        std::vector<std::string>{Program().string(), "-p", prefix_.string() + "/", "-c",
                                 (prefix_ / "nginx.conf").string(), "-e", "stderr", "-g", globals},
        prefix_ / "nginx.out");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Tested before the port, so an nginx that ended is reported at once and not after the
        // full 10 seconds.
        if (!process_->Running()) {
            error_ = "nginx ended at start: " + Read(prefix_ / "nginx.out") + ErrorLog();
            process_.reset();
            return false;
        }
        if (Listening(port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ =
        "nginx did not listen on port " + std::to_string(port) + ": " + Read(prefix_ / "nginx.out");
    process_.reset();
    return false;
}

NginxServer::~NginxServer() {
    // Null when no attempt succeeded, as a failed StartOn drops its process.
    if (process_) {
        // A fast shutdown: the test is over, nothing is waiting for a request to finish.
        process_->Stop(SIGTERM);
    }
}

std::string NginxServer::AccessLog() const {
    return Read(prefix_ / "access.log");
}

std::string NginxServer::ErrorLog() const {
    return Read(prefix_ / "error.log");
}

} // namespace e2etest
