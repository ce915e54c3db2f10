// The app's server on this machine, for the demo and the end-to-end tests: the remote video
// folder, the connectivity page, the exhibition page, and the API's "app_translation" answer
// with the address of a newer translation table. It listens on the loopback address unless
// told otherwise.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>

namespace fs = std::filesystem;

namespace {

httplib::Server* running = nullptr;

void Stop(int) {
    if (running != nullptr) {
        running->stop();
    }
}

int Usage(const std::string& error) {
    std::fprintf(
        stderr,
        "museum-content-server: %s\n"
        "usage: museum-content-server --root DIR [--host 127.0.0.1] [--port N (0: any)] "
        "[--port-file FILE] [--translation-version N]\n",
        error.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path root;
    std::string host = "127.0.0.1";
    int port = 8770;
    fs::path portFile;
    int translationVersion = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return Usage(arg + ": needs a value");
        }
        const std::string value = argv[++i];
        if (arg == "--root") {
            root = value;
        } else if (arg == "--host") {
            host = value;
        } else if (arg == "--port" || arg == "--translation-version") {
            char* end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || number < 0 || number > 65535) {
                return Usage(arg + ": expected a number, got '" + value + "'");
            }
            (arg == "--port" ? port : translationVersion) = static_cast<int>(number);
        } else if (arg == "--port-file") {
            portFile = value;
        } else {
            return Usage(arg + ": unknown flag");
        }
    }
    if (root.empty() || !fs::is_directory(root)) {
        return Usage("--root must name a folder (make one with museum-demo-content)");
    }

    httplib::Server server;
    // Static files: GET and HEAD, with paths that cannot leave their folder. A folder that is
    // not there is simply not served (no translations folder: no newer table is offered).
    for (const char* folder : {"videos", "translations"}) {
        server.set_mount_point(std::string("/") + folder, (root / folder).string());
    }
    for (const char* page : {"/online.html", "/exhibition.html"}) {
        server.Get(page, [root, page](const httplib::Request&, httplib::Response& response) {
            std::ifstream in(root / (page + 1), std::ios::binary);
            if (!in) {
                response.status = 404;
                return;
            }
            const std::string body((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            response.set_content(body, "text/html; charset=utf-8");
        });
    }
    int bound = -1;
    // The address comes from what this server listens on, never from the request's headers.
    const auto translation = [&](const httplib::Request&, httplib::Response& response) {
        nlohmann::json answer;
        answer["translate_version"] = translationVersion;
        answer["translate_url"] =
            "http://" + host + ":" + std::to_string(bound) + "/translations/AppTranslate.csv";
        response.set_content(answer.dump(), "application/json");
    };
    const std::string api = "/API_dev/external.php/app_translation";
    server.Get(api, translation);
    server.Post(api, translation);
    server.Put(api, translation);

    bound =
        port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "museum-content-server: cannot listen on %s:%d\n", host.c_str(),
                     port);
        return 1;
    }
    if (!portFile.empty()) {
        std::ofstream(portFile) << bound << "\n";
    }
    std::printf("museum-content-server: serving %s on http://%s:%d\n", root.c_str(),
                host.c_str(), bound);
    std::fflush(stdout);
    running = &server;
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    server.listen_after_bind();
    return 0;
}
