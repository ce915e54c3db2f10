// The app's server on this machine, for the demo and the end-to-end tests: the remote video
// folder, the connectivity and exhibition pages, and the API's "app_translation" answer with
// the address of a newer translation table, and the browser build's site under /app/; over HTTP
// or HTTPS, at full speed or a set rate, and with faults on request. It listens on the loopback
// address unless told otherwise, and says its peak memory when it stops.
#include "tools/contentserver/ContentServer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

contentserver::ContentServer* running = nullptr;

void Stop(int) {
    if (running != nullptr) {
        running->Stop();
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<contentserver::ServerOptions> options =
        contentserver::ParseServerOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "museum-content-server: %s\n%s", error.c_str(),
                     contentserver::kServerUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(contentserver::kServerUsage, stdout);
        return 0;
    }
    contentserver::ContentServer server(*options);
    if (!server.Bind(error)) {
        std::fprintf(stderr, "museum-content-server: %s\n", error.c_str());
        return 1;
    }
    if (!options->portFile.empty()) {
        // Written whole under another name first, so a reader never sees half a number.
        const std::filesystem::path temp = options->portFile.string() + ".part";
        std::ofstream(temp) << server.Port() << "\n";
        std::filesystem::rename(temp, options->portFile);
    }
    std::printf("museum-content-server: serving %s on %s\n", options->root.c_str(),
                server.Base().c_str());
    std::fflush(stdout);
    running = &server;
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    std::signal(SIGPIPE, SIG_IGN);
    server.Run();
    // This program's own high-water mark: getrusage's would also count what the process that
    // started it held before the exec.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            std::printf("museum-content-server: peak memory %.1f MB\n",
                        std::stod(line.substr(6)) / 1024.0);
        }
    }
    return 0;
}
