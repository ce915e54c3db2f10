#include "tools/contentserver/ContentServer.h"

#include "tools/contentserver/PeerSocket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace contentserver {

namespace {

// Requests are routed and answered on one worker thread from start to end, so the fault taken
// before routing reaches the handler through the thread.
thread_local std::optional<Fault> pendingFault;
thread_local std::string loggedFault;

// Enough threads that a few stalled replies do not hold up the others.
constexpr std::size_t kThreads = 32;
constexpr const char* kApiPrefix = "/API_dev/external.php/";

std::string ContentType(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".mp4") {
        return "video/mp4";
    }
    if (ext == ".html") {
        return "text/html; charset=utf-8";
    }
    if (ext == ".csv") {
        return "text/csv; charset=utf-8";
    }
    if (ext == ".json") {
        return "application/json";
    }
    return "application/octet-stream";
}

std::shared_ptr<const std::string> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>());
}

// A name from an address never leaves its folder.
bool SafeRelative(const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
        relative.find('\0') != std::string::npos) {
        return false;
    }
    for (const auto& part : fs::path(relative)) {
        if (part == ".." || part == ".") {
            return false;
        }
    }
    return true;
}

} // namespace

ContentServer::ContentServer(ServerOptions options) : options_(std::move(options)) {
    for (Fault& fault : options_.faults) {
        faults_.Add(fault);
    }
    if (!options_.tlsCert.empty()) {
        server_ =
            std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    AddRoutes();
}

ContentServer::~ContentServer() = default;

std::string ContentServer::Base() const {
    return std::string(options_.tlsCert.empty() ? "http" : "https") + "://" + options_.host + ":" +
           std::to_string(port_);
}

bool ContentServer::Bind(std::string& error) {
    if (!server_->is_valid()) {
        error = "cannot use the certificate " + options_.tlsCert.string() + " with the key " +
                options_.tlsKey.string();
        return false;
    }
    port_ = options_.port == 0
                ? server_->bind_to_any_port(options_.host)
                : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port_ < 0) {
        error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
        return false;
    }
    return true;
}

void ContentServer::Run() {
    server_->listen_after_bind();
}

void ContentServer::Stop() {
    stopping_ = true;
    server_->stop();
}

void ContentServer::AddRoutes() {
    httplib::Server& s = *server_;
    s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        pendingFault.reset();
        loggedFault.clear();
        std::optional<Fault> fault = faults_.Take(request.path, request.method != "HEAD");
        if (!fault) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        loggedFault = fault->mode;
        const std::string relative = request.path.substr(1);
        switch (fault->kind) {
        case Fault::Kind::Status:
            response.status = fault->status;
            response.set_content("status " + std::to_string(fault->status) + "\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        case Fault::Kind::RedirectLoop:
            response.set_redirect(Base() + request.path);
            return httplib::Server::HandlerResponse::Handled;
        case Fault::Kind::RedirectFile:
            response.set_redirect("file://" + fs::absolute(options_.root / relative).string());
            return httplib::Server::HandlerResponse::Handled;
        case Fault::Kind::RedirectFtp:
            response.set_redirect("ftp://" + options_.host + ":" + std::to_string(port_) +
                                  request.path);
            return httplib::Server::HandlerResponse::Handled;
        default:
            pendingFault = std::move(fault);
            return httplib::Server::HandlerResponse::Unhandled;
        }
    });
    s.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::printf("%s %s %d%s%s\n", request.method.c_str(), request.path.c_str(), response.status,
                    loggedFault.empty() ? "" : " fault ", loggedFault.c_str());
        std::fflush(stdout);
    });

    const auto file = [this](const httplib::Request& request, httplib::Response& response) {
        ServeFile(request, response, request.path.substr(1));
    };
    s.Get(R"(/(videos|translations)/.+)", file);
    s.Get(R"(/(online|exhibition)\.html)", file);

    const auto api = [this](const httplib::Request& request, httplib::Response& response) {
        ServeApi(request, response, request.matches[1]);
    };
    const std::string endpoint = std::string(kApiPrefix) + R"(([A-Za-z0-9_\-]+))";
    // The parameters are read and dropped unparsed: the library refuses a multipart form
    // without parts, which is what a client with nothing to send may well send.
    const auto apiWithBody = [api](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& read) {
        const auto drop = [](const char*, std::size_t) { return true; };
        const bool whole = request.is_multipart_form_data()
                               ? read([](const httplib::MultipartFormData&) { return true; }, drop)
                               : read(drop);
        if (!whole) {
            response.status = 200;
            response.set_header("Connection", "close");
        }
        api(request, response);
    };
    s.Get(endpoint, api);
    s.Post(endpoint, apiWithBody);
    s.Put(endpoint, apiWithBody);
}

void ContentServer::ServeFile(const httplib::Request& request, httplib::Response& response,
                              const std::string& relative) {
    const fs::path path = options_.root / relative;
    std::error_code error;
    std::shared_ptr<const std::string> body;
    if (SafeRelative(relative) && fs::is_regular_file(path, error)) {
        body = ReadFile(path);
    }
    if (!body) {
        response.status = 404;
        response.set_content("not found\n", "text/plain");
        return;
    }
    Send(request, response, std::move(body), ContentType(path));
}

// An answer file under API_dev/external.php/ is served as it is, except that a relative
// "translate_url" is made absolute on this server's own address (never the request's Host
// header) and --translation-version replaces the version. Without a file, "app_translation"
// offers translations/AppTranslate.csv.
void ContentServer::ServeApi(const httplib::Request& request, httplib::Response& response,
                             const std::string& endpoint) {
    const fs::path path = options_.root / "API_dev" / "external.php" / endpoint;
    std::shared_ptr<const std::string> stored = ReadFile(path);
    nlohmann::json answer;
    if (stored) {
        answer = nlohmann::json::parse(*stored, nullptr, false);
        if (!answer.is_object()) {
            // Served as it is: a malformed answer is a case worth testing too.
            Send(request, response, std::move(stored), "application/json");
            return;
        }
    } else if (endpoint == "app_translation") {
        answer = {{"translate_version", 1}, {"translate_url", "translations/AppTranslate.csv"}};
    } else {
        response.status = 404;
        response.set_content("{}", "application/json");
        return;
    }
    if (endpoint == "app_translation") {
        if (options_.translationVersion) {
            answer["translate_version"] = *options_.translationVersion;
        }
        if (answer.contains("translate_url") && answer["translate_url"].is_string()) {
            std::string url = answer["translate_url"];
            if (url.find("://") == std::string::npos) {
                answer["translate_url"] =
                    Base() + "/" + (url.starts_with("/") ? url.substr(1) : url);
            }
        }
    }
    Send(request, response, std::make_shared<const std::string>(answer.dump()), "application/json");
}

void ContentServer::Send(const httplib::Request& request, httplib::Response& response,
                         std::shared_ptr<const std::string> body, const std::string& contentType) {
    std::optional<Fault> fault = std::exchange(pendingFault, std::nullopt);
    if (!fault && options_.rate == 0) {
        response.set_content(*body, contentType);
        return;
    }
    const std::uint64_t size = body->size();
    // The body is sent up to `limit`; what happens there depends on the fault.
    std::uint64_t declared = size;
    std::uint64_t limit = size;
    if (fault) {
        switch (fault->kind) {
        case Fault::Kind::Reset:
        case Fault::Kind::Stall:
            limit = fault->at.In(size);
            break;
        case Fault::Kind::LengthMore:
            declared = size + fault->lengthDelta;
            break;
        case Fault::Kind::LengthLess:
            declared = limit = size - std::min(size, fault->lengthDelta);
            break;
        default:
            break;
        }
    }
    const std::uint64_t rate = options_.rate;
    const std::size_t chunk =
        rate == 0 ? std::size_t{64 * 1024}
                  : static_cast<std::size_t>(std::clamp<std::uint64_t>(rate / 20, 1, 64 * 1024));
    const int localPort = request.local_port;
    const int remotePort = request.remote_port;
    const auto start = std::chrono::steady_clock::now();
    // Bytes sent so far in this reply; a range reply starts at its own offset.
    auto sent = std::make_shared<std::uint64_t>(0);
    // Writes body bytes from `offset` up to `end`, at the rate; false when the client is gone.
    auto pump = [this, body, chunk, rate, start, sent](std::uint64_t offset, std::uint64_t end,
                                                       httplib::DataSink& sink) {
        while (offset < end && !stopping_) {
            if (rate > 0) {
                std::this_thread::sleep_until(
                    start + std::chrono::duration<double>(static_cast<double>(*sent) /
                                                          static_cast<double>(rate)));
            }
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk, end - offset));
            if (!sink.write(body->data() + offset, n)) {
                return false;
            }
            offset += n;
            *sent += n;
        }
        return !stopping_;
    };
    const Fault::Kind kind = fault ? fault->kind : Fault::Kind::Status;
    if (kind == Fault::Kind::LengthNone) {
        response.set_content_provider(contentType,
                                      [pump, size](std::size_t offset, httplib::DataSink& sink) {
                                          pump(offset, size, sink);
                                          // Only the close ends a body without a length, and a
                                          // failed write is what makes the library close the
                                          // connection.
                                          return false;
                                      });
        return;
    }
    response.set_content_provider(
        declared, contentType,
        [this, pump, limit, kind, localPort, remotePort](std::size_t offset, std::size_t length,
                                                         httplib::DataSink& sink) {
            const std::uint64_t wanted = std::uint64_t{offset} + length;
            if (!pump(offset, std::min(wanted, limit), sink)) {
                return false;
            }
            if (wanted > limit) {
                // The fault's point: the declared length promised more than is sent.
                const PeerSocket peer(localPort, remotePort);
                if (kind == Fault::Kind::Reset) {
                    peer.Reset();
                } else if (kind == Fault::Kind::Stall) {
                    while (!stopping_ && !peer.ClosedByPeer()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                }
                return false;
            }
            return true;
        });
}

} // namespace contentserver
