/*
 * Starts programs with their output sent to a log file, and makes HTTP requests against the
 * content server started that way. A tool is waited for at once; the server stays running until it
 * is stopped, and its port is learnt from a file it writes. Each child that starts must be waited
 * for once, and a pid of 0 marks that nothing is left to wait for. Fetch gathers body and headers
 * into strings, which the header lookups then search.
 */
#include "tests/tools/ToolProcess.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace toolstest {

namespace {

// Returns 0 when the program could not be started. argv[0] must be a path, as posix_spawn does not
// search PATH.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
    // argv needs writable strings, and its pointers go into this copy, which therefore has to
    // outlive the posix_spawn call.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The order matters: descriptor 1 is already the log here, so 2 joins it. The other way round,
    // stderr would go to the parent's stdout.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) {
        pid = 0;
    }
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// libcurl aborts the transfer when the returned count differs from what it handed over.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

} // namespace

int RunTool(const std::vector<std::string>& args, const fs::path& log) {
    const pid_t pid = Spawn(args, log);
    if (pid <= 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerProcess::ServerProcess(const fs::path& root, std::vector<std::string> extraArgs)
    : log_(root.parent_path() / (root.filename().string() + "-server.log")) {
    const fs::path portFile = root.parent_path() / (root.filename().string() + "-port");
    // A port file left by an earlier server on the same root would be read as this one's port.
    fs::remove(portFile);
    std::vector<std::string> args = {
        MUSEUM_CONTENT_SERVER, "--root",         root.string(), "--port", "0",
        "--port-file",         portFile.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = Spawn(args, log_);
    // The server writes the port file whole once it listens; it may also have refused to start.
    for (int i = 0; i < 1000 && pid_ > 0 && port_ == 0; ++i) {
        std::ifstream(portFile) >> port_;
        if (port_ == 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // waitpid has already reaped the child, so forgetting the pid keeps Stop from
                // signalling a process that may since have taken the same number.
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

ServerProcess::~ServerProcess() {
    Stop();
}

void ServerProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }
}

std::string ServerProcess::Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string ServerProcess::Log() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Fetched::HasHeader(const std::string& name) const {
    // The leading newline ties the match to the start of a line, so "Type" does not match
    // "Content-Type". The status line comes first, so even the first header has a newline before
    // it.
    return Lower(headers).find("\n" + Lower(name) + ":") != std::string::npos;
}

std::string Fetched::Header(const std::string& name) const {
    const std::string lower = Lower(headers);
    const std::size_t at = lower.find("\n" + Lower(name) + ":");
    if (at == std::string::npos) {
        return {};
    }
    // Skips the newline, the name and the colon: for "ETag" that is 4 + 2 = 6 characters. Lowering
    // keeps the length, so a position in the lowered copy also fits the original, whose case is
    // returned.
    std::size_t start = at + name.size() + 2;
    while (start < headers.size() && headers[start] == ' ') {
        ++start;
    }
    const std::size_t end = headers.find_first_of("\r\n", start);
    return headers.substr(start, end - start);
}

// The transfer's outcome is in code and the server's answer in status, which stays 0 when no
// response came. After redirects, headers holds those of every response in turn, and Header finds
// the first match.
Fetched Fetch(const std::string& url, const FetchOptions& options) {
    Fetched result;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Paths go out as written, so that ".." reaches the server.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 4096L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    curl_slist* headers = nullptr;
    for (const std::string& header : options.headers) {
        headers = curl_slist_append(headers, header.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    curl_mime* form = nullptr;
    // head takes precedence over post, and multipart has no effect without post.
    if (options.head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (options.post && options.multipart) {
        form = curl_mime_init(curl);
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    } else if (options.post) {
        // The app's translation check: a form without fields, which goes out as an empty body.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
    }
    if (!options.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    }
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // The form and the header list must live until the transfer is over, as libcurl does not copy
    // them. Both calls accept null.
    curl_mime_free(form);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

TempFolder::TempFolder(const std::string& name)
    : path_(fs::temp_directory_path() / ("museum-tools-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

} // namespace toolstest
