#include "tools/contentserver/ContentServer.h"

#include "tools/contentserver/BoundedServer.h"
#include "tools/contentserver/ByteRanges.h"
#include "tools/contentserver/FileVersion.h"
#include "tools/contentserver/PeerSocket.h"
#include "tools/contentserver/ReplyBody.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace contentserver {

namespace {

// Requests are routed and answered on one worker thread from start to end, so the fault taken
// before routing reaches the handler through the thread.
thread_local std::optional<Fault> pendingFault;
thread_local std::string loggedFault;

// Enough workers that stalled replies and the connections a client may hold
// (BoundedServer::kPerClient) leave room for the others.
constexpr std::size_t kThreads = 96;
constexpr const char* kApiPrefix = "/API_dev/external.php/";
constexpr const char* kSitePrefix = "/app/";
// A request body, at most: the API's forms are a few fields.
constexpr std::uint64_t kBodyBytes = 64 * 1024;
// An API answer file, at most.
constexpr std::uint64_t kAnswerBytes = 1024 * 1024;

std::string ContentType(const fs::path& file) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".mp4", "video/mp4"},
        {".html", "text/html; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
        {".json", "application/json"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const std::string ext = file.extension().string();
    for (const auto& [known, type] : kTypes) {
        if (ext == known) {
            return type;
        }
    }
    return "application/octet-stream";
}

// True when `real` is `base` or lies below it (both already resolved).
bool Inside(const fs::path& real, const fs::path& base) {
    const std::string r = real.string();
    const std::string b = base.string();
    return r.size() > b.size() && r.compare(0, b.size(), b) == 0 &&
           (b.back() == '/' || r[b.size()] == '/');
}

// Opens the regular file at `path` when its real path, links resolved, lies inside `base`
// (resolved); -1 otherwise.
int OpenInside(const fs::path& base, const fs::path& path, struct stat& info) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error || !Inside(real, base)) {
        return -1;
    }
    const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

bool AcceptsGzip(const std::string& header) {
    std::size_t at = 0;
    while (at < header.size()) {
        const std::size_t end = std::min(header.find(',', at), header.size());
        std::string item = header.substr(at, end - at);
        at = end + 1;
        item.erase(
            std::remove_if(item.begin(), item.end(), [](char c) { return c == ' ' || c == '\t'; }),
            item.end());
        const std::size_t semicolon = item.find(';');
        const std::string name = item.substr(0, semicolon);
        if (name != "gzip" && name != "*") {
            continue;
        }
        // "q=0", "q=0.0" and the like refuse it.
        const std::string params = semicolon == std::string::npos ? "" : item.substr(semicolon);
        const std::size_t q = params.find(";q=");
        if (q == std::string::npos) {
            return true;
        }
        const std::string value = params.substr(q + 3, params.find(';', q + 3) - (q + 3));
        return value.find_first_not_of("0.") != std::string::npos;
    }
    return false;
}

std::optional<std::uint64_t> ContentLength(const httplib::Request& request) {
    if (!request.has_header("Content-Length")) {
        return std::nullopt;
    }
    const std::string text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    return ec == std::errc{} && ptr == text.data() + text.size()
               ? length
               : std::numeric_limits<std::uint64_t>::max();
}

std::string Boundary() {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string boundary = "museum-";
    for (int i = 0; i < 24; ++i) {
        boundary += kHex[random() % 16];
    }
    return boundary;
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
    std::error_code error;
    rootReal_ = fs::canonical(options_.root, error);
    if (!options_.site.empty()) {
        siteReal_ = fs::canonical(options_.site, error);
    }
    server_ =
        std::make_unique<BoundedServer>(options_.tlsCert, options_.tlsKey, options_.requestTimeout);
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_->set_payload_max_length(kBodyBytes);
    // Content and site alike are for this origin's pages only, which lets a cross-origin
    // isolated page load them.
    server_->set_default_headers({{"Cross-Origin-Resource-Policy", "same-origin"}});
    AddRoutes();
}

ContentServer::~ContentServer() = default;

std::string ContentServer::Base() const {
    return std::string(options_.tlsCert.empty() ? "http" : "https") + "://" + options_.host + ":" +
           std::to_string(port_);
}

bool ContentServer::Bind(std::string& error) {
    if (!server_->Valid()) {
        error = "cannot use the certificate " + options_.tlsCert.string() + " with the key " +
                options_.tlsKey.string();
        return false;
    }
    port_ = server_->Bind(options_.host, options_.port);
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
        if (Refuse(request, response)) {
            return httplib::Server::HandlerResponse::Handled;
        }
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
        ServeFile(request, response, rootReal_, request.path.substr(1), false);
    };
    s.Get(R"(/(videos|translations)/.+)", file);
    s.Get(R"(/(online|exhibition)\.html)", file);

    if (!options_.site.empty()) {
        s.Get("/app", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(kSitePrefix, 301);
        });
        s.Get(R"(/app/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            // The page may use threads, which a browser allows only to a cross-origin
            // isolated page.
            response.set_header("Cross-Origin-Opener-Policy", "same-origin");
            response.set_header("Cross-Origin-Embedder-Policy", "require-corp");
            std::string relative = request.matches[1];
            if (relative.empty() || relative.back() == '/') {
                relative += "index.html";
            }
            ServeFile(request, response, siteReal_, relative, true);
        });
    }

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
            BoundedServer::CloseAfterReply();
        }
        api(request, response);
    };
    s.Get(endpoint, api);
    s.Post(endpoint, apiWithBody);
    s.Put(endpoint, apiWithBody);
}

// Requests answered before their body is read: a body where none is taken, or one larger than
// any form. Their connection then ends, as what is left of the body is never read.
bool ContentServer::Refuse(const httplib::Request& request, httplib::Response& response) const {
    const std::optional<std::uint64_t> length = ContentLength(request);
    const bool body = length ? *length > 0 : request.has_header("Transfer-Encoding");
    if (!body) {
        return false;
    }
    const bool takesBody = (request.method == "POST" || request.method == "PUT") &&
                           request.path.starts_with(kApiPrefix);
    if (takesBody && (!length || *length <= kBodyBytes)) {
        return false;
    }
    BoundedServer::CloseAfterReply();
    if (request.method == "GET" || request.method == "HEAD") {
        // Served as usual; the body is not read as the next request.
        return false;
    }
    response.status = takesBody ? 413 : 404;
    response.set_content(takesBody ? "body too large\n" : "not found\n", "text/plain");
    return true;
}

void ContentServer::ServeFile(const httplib::Request& request, httplib::Response& response,
                              const fs::path& base, const std::string& relative, bool site) {
    const fs::path path = base / relative;
    struct stat info {};
    int fd = -1;
    std::string encoding;
    if (SafeRelative(relative)) {
        // A site file may lie beside its compressed copy, sent to a client that takes it.
        const bool compressed = site && fs::exists(path.string() + ".gz");
        if (compressed) {
            response.set_header("Vary", "Accept-Encoding");
            if (AcceptsGzip(request.get_header_value("Accept-Encoding"))) {
                fd = OpenInside(base, path.string() + ".gz", info);
                encoding = fd >= 0 ? "gzip" : "";
            }
        }
        if (fd < 0) {
            fd = OpenInside(base, path, info);
        }
    }
    if (fd < 0) {
        response.status = 404;
        response.set_content("not found\n", "text/plain");
        return;
    }
    if (site) {
        // A site file is revalidated on every use (its name stays from build to build); the
        // validators below answer a copy the client already holds with 304, so the service
        // worker's own copy of a file the page has just loaded costs no second download.
        response.set_header("Cache-Control", "no-cache");
    }
    auto body = std::make_shared<ReplyBody>(fd);
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    const std::string type = ContentType(path);
    if (!encoding.empty()) {
        response.set_header("Content-Encoding", encoding);
    }
    response.set_header("Accept-Ranges", "bytes");
    // The validators let a client keep what it has: a copy still current (304), or the first
    // part of this very version, whose rest it asks for with If-Range.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const FileVersion version(static_cast<std::uint64_t>(info.st_ino), size, info.st_mtim, now);
    response.set_header("ETag", version.ETag());
    response.set_header("Last-Modified", version.LastModified());
    switch (version.Preconditions(
        request.get_header_value("If-Match"), request.get_header_value("If-Unmodified-Since"),
        request.get_header_value("If-None-Match"), request.get_header_value("If-Modified-Since"))) {
    case FileVersion::Answer::Send:
        break;
    case FileVersion::Answer::NotModified:
        // A 304 has no body; its length, if any, must be the file's (the library's own
        // default would be 0).
        response.status = 304;
        response.set_header("Content-Length", std::to_string(size));
        return;
    case FileVersion::Answer::Failed:
        response.status = 412;
        response.set_content("precondition failed\n", "text/plain");
        return;
    }
    // A range of another version than the client's would mix two files: it gets the whole.
    const bool heedRange = version.RangeHolds(request.get_header_value("If-Range"));
    const ByteRanges ranges =
        ByteRanges::Read(heedRange ? request.get_header_value("Range") : std::string(), size);
    const std::string total = "/" + std::to_string(size);
    switch (ranges.answer) {
    case ByteRanges::Answer::Whole:
        if (size > 0) {
            body->AddFile(0, size);
        }
        Send(request, response, std::move(body), type);
        return;
    case ByteRanges::Answer::Unsatisfiable:
        response.status = 416;
        response.set_header("Content-Range", "bytes *" + total);
        response.set_content("range not satisfiable\n", "text/plain");
        return;
    case ByteRanges::Answer::Partial:
        break;
    }
    response.status = 206;
    const auto span = [&](const ByteRanges::Range& r) {
        return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) +
               total;
    };
    if (ranges.ranges.size() == 1) {
        response.set_header("Content-Range", span(ranges.ranges.front()));
        body->AddFile(ranges.ranges.front().start, ranges.ranges.front().length);
        Send(request, response, std::move(body), type);
        return;
    }
    const std::string boundary = Boundary();
    for (const ByteRanges::Range& r : ranges.ranges) {
        body->AddText("\r\n--" + boundary + "\r\nContent-Type: " + type +
                      "\r\nContent-Range: " + span(r) + "\r\n\r\n");
        body->AddFile(r.start, r.length);
    }
    body->AddText("\r\n--" + boundary + "--\r\n");
    Send(request, response, std::move(body), "multipart/byteranges; boundary=" + boundary);
}

// An answer file under API_dev/external.php/ is served as it is, except that a relative
// "translate_url" is made absolute on this server's own address (never the request's Host
// header) and --translation-version replaces the version. Without a file, "app_translation"
// offers translations/AppTranslate.csv.
void ContentServer::ServeApi(const httplib::Request& request, httplib::Response& response,
                             const std::string& endpoint) {
    struct stat info {};
    const int fd = OpenInside(rootReal_, rootReal_ / "API_dev" / "external.php" / endpoint, info);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    std::optional<std::string> stored;
    if (fd >= 0) {
        ReplyBody file(fd);
        std::string text(static_cast<std::size_t>(std::min(size, kAnswerBytes)), '\0');
        file.AddFile(0, text.size());
        text.resize(text.empty() ? 0 : file.Read(0, text.data(), text.size()));
        stored = std::move(text);
    }
    nlohmann::json answer;
    if (stored) {
        answer = nlohmann::json::parse(*stored, nullptr, false);
        if (!answer.is_object()) {
            // Served as it is: a malformed answer is a case worth testing too.
            Send(request, response, std::make_shared<ReplyBody>(std::move(*stored)),
                 "application/json");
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
    Send(request, response, std::make_shared<ReplyBody>(answer.dump()), "application/json");
}

void ContentServer::Send(const httplib::Request& request, httplib::Response& response,
                         std::shared_ptr<const ReplyBody> body, const std::string& contentType) {
    std::optional<Fault> fault = std::exchange(pendingFault, std::nullopt);
    const std::uint64_t size = body->Size();
    if (!fault && size == 0) {
        // The library sends a provider's empty body as one without a length.
        response.set_content(std::string(), contentType);
        return;
    }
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
    // Bytes sent so far in this reply.
    auto sent = std::make_shared<std::uint64_t>(0);
    auto buffer = std::make_shared<std::vector<char>>(chunk);
    // Writes body bytes from `offset` up to `end`, at the rate; false when the client is gone
    // or the file was cut short under the server.
    auto pump = [this, body, buffer, chunk, rate, start,
                 sent](std::uint64_t offset, std::uint64_t end, httplib::DataSink& sink) {
        while (offset < end && !stopping_) {
            if (rate > 0) {
                std::this_thread::sleep_until(
                    start + std::chrono::duration<double>(static_cast<double>(*sent) /
                                                          static_cast<double>(rate)));
            }
            const std::size_t n =
                body->Read(offset, buffer->data(),
                           static_cast<std::size_t>(std::min<std::uint64_t>(chunk, end - offset)));
            if (n == 0 || !sink.write(buffer->data(), n)) {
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
