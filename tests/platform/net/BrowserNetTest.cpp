// The browser backend of the network layer, built with emscripten and run in node, whose
// fetch is the browser's API, against browser_test_server.py (its port is the argument).
// The frames come from the browser frame loop, so its end is checked as well.
#include "platform/engine/FrameLoop.h"
#include "platform/net/AsyncRequest.h"
#include "platform/net/BlockingHttp.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserStorage.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <emscripten/emscripten.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using net::HttpRequest;
using net::HttpResult;

// Becomes the exit status at the end. A plain int is enough, as neither the worker thread nor the
// async callbacks call Check.
int failures = 0;

// Records a failure and carries on, so one run lists all the checks that fail.
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

// One request and the end it must come to. The function make builds it from the server's base URL;
// during and more may be left empty and are tested before they are called.
struct Case {
    const char* name;
    std::function<std::shared_ptr<HttpRequest>(const std::string& base)> make;
    HttpResult result;
    long status;
    // Otherwise a piece of the text to look for, or "*" to accept any text that isn't empty.
    std::string errorContains; // empty: no error text
    // No value skips the comparison, while an empty string demands an empty body.
    std::optional<std::string> body;
    net::HttpClientOptions options = {};
    // Called at every pump while the request runs, with the pump's number.
    std::function<void(net::HttpClient&, const std::shared_ptr<HttpRequest>&, int)> during = {};
    // Extra checks on the finished request, which Report runs after the common ones.
    std::function<void(const HttpRequest&)> more = {};
};

// Builds part of the pattern expected from the server's /bytes path, where the byte at position i
// is i % 251. Bytes(10, 10) gives the values 10 to 19; position 251 starts again at 0.
std::string Bytes(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i) {
        out += static_cast<char>(i % 251);
    }
    return out;
}

// The rows fill Case by position, so one that sets only more has to pass {} for options and during
// first.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    // The expected echo texts read as method, space, query, then content type, X-Museum header and
    // body, parted by bars. With only a query this gives "GET a=1|||".
    cases.push_back({"get", [](auto& b) { return HttpRequest::Get(b + "/echo?a=1"); },
                     HttpResult::Success, 200, "", "GET a=1|||"});
    cases.push_back({"get-with-header",
                     [](auto& b) {
                         auto r = HttpRequest::Get(b + "/echo");
                         r->SetHeader("X-Museum", "kiosk-7");
                         return r;
                     },
                     HttpResult::Success, 200, "", "GET ||kiosk-7|"});
    cases.push_back({"head-has-length-and-no-body",
                     [](auto& b) { return HttpRequest::Head(b + "/bytes?n=1000"); },
                     HttpResult::Success,
                     200,
                     "",
                     "",
                     {},
                     {},
                     [](const HttpRequest& r) {
                         // The body is empty, so this length can only come from the response
                         // header, not from counting received bytes.
                         Check(r.ContentLength() == 1000, "head: declared length 1000");
                     }});
    cases.push_back({"put-sends-body-and-type",
                     [](auto& b) {
                         return HttpRequest::Put(b + "/echo", R"({"plate":12})",
                                                 "application/json");
                     },
                     HttpResult::Success, 200, "", R"(PUT |application/json||{"plate":12})"});
    cases.push_back(
        {"post-multipart",
         [](auto& b) {
             net::MultipartForm form;
             form.AddField("lang", "pt").AddFile("note", "n.txt", "two\nlines", "text/plain");
             return HttpRequest::Post(b + "/echo", std::move(form));
         },
         HttpResult::Success,
         200,
         "",
         std::nullopt,
         {},
         {},
         [](const HttpRequest& r) {
             // The whole text isn't compared, since it contains the form's boundary. Instead the
             // start and the file part are checked, including the bare line feed inside the file,
             // which must not turn into CRLF.
             const std::string t = r.Text();
             Check(t.starts_with("POST |multipart/form-data; boundary="), "post: multipart type");
             Check(t.find("name=\"note\"; filename=\"n.txt\"\r\nContent-Type: "
                          "text/plain\r\n\r\ntwo\nlines\r\n") != std::string::npos,
                   "post: file part framed");
         }});
    cases.push_back({"range",
                     [](auto& b) {
                         auto r = HttpRequest::Get(b + "/bytes?n=1000");
                         // Both ends of a byte range are included, so 10-19 asks for ten bytes,
                         // and status 206 marks the answer as partial.
                         r->SetHeader("Range", "bytes=10-19");
                         return r;
                     },
                     HttpResult::Success, 206, "", Bytes(10, 10)});
    // An error status is a finished exchange: the result is ProtocolError, yet the status and the
    // body stay readable.
    cases.push_back({"error-status-keeps-body",
                     [](auto& b) { return HttpRequest::Get(b + "/status?code=404"); },
                     HttpResult::ProtocolError, 404, "HTTP 404 Not Found", "status page"});
    cases.push_back({"time-out",
                     [](auto& b) {
                         auto r = HttpRequest::Get(b + "/delay?ms=3000");
                         // 0.2 seconds against a delay of 3000 ms, so the limit passes before an
                         // answer and the status stays 0.
                         r->SetTimeout(0.2);
                         return r;
                     },
                     HttpResult::ConnectionError, 0, "Request timeout", ""});
    cases.push_back({"abort",
                     [](auto& b) { return HttpRequest::Get(b + "/delay?ms=3000"); },
                     HttpResult::ConnectionError,
                     0,
                     "Request aborted",
                     "",
                     {},
                     [](net::HttpClient& client, const std::shared_ptr<HttpRequest>& r, int pump) {
                         // By the third pump the request is under way but its answer is normally
                         // still far off. The test for equality makes the abort happen once,
                         // although the hook runs at each pump until the request is done.
                         if (pump == 3) {
                             client.Abort(r);
                         }
                     }});
    cases.push_back({"refused-scheme", [](auto&) { return HttpRequest::Get("ftp://127.0.0.1/x"); },
                     HttpResult::ConnectionError, 0, "Unsupported protocol", ""});
    cases.push_back({"malformed-header",
                     [](auto& b) {
                         auto r = HttpRequest::Get(b + "/echo");
                         // The line break would split the value into two header lines. The request
                         // must end with DataProcessingError and status 0.
                         r->SetHeader("X-Bad", "one\r\nX-Smuggled: two");
                         return r;
                     },
                     HttpResult::DataProcessingError, 0, "Malformed request header", ""});
    cases.push_back({"no-server", [](auto&) { return HttpRequest::Get("http://127.0.0.1:9/x"); },
                     HttpResult::ConnectionError, 0, "Could not reach the server", ""});
    // The status arrives before the transfer fails, so it stays 200 while the body must end up
    // empty. The error wording is left open with "*".
    cases.push_back({"short-body", [](auto& b) { return HttpRequest::Get(b + "/short"); },
                     HttpResult::ConnectionError, 200, "*", ""});
    net::HttpClientOptions small;
    // Half of the 1000 bytes requested below, so the limit is passed after status 200 has come in.
    // The part already received must not show up as a body.
    small.maxBodyBytes = 500;
    cases.push_back(
        {"body-too-large", [](auto& b) { return HttpRequest::Get(b + "/bytes?n=1000"); },
         HttpResult::ConnectionError, 200, "Response body larger than 500 bytes", "", small});
    return cases;
}

// Every case at once on one client, pumped once a frame; then the other forms.
class Run {
public:
    // Starts everything at once; Frame then follows the requests and Report judges them. The
    // callbacks and the worker thread capture this, so a Run must not be moved or copied after
    // construction.
    explicit Run(std::string base) : base_(std::move(base)), cases_(Cases()) {
        for (const Case& c : cases_) {
            // Each case gets a client of its own because the options belong to the client, not to
            // the request.
            clients_.push_back(std::make_unique<net::HttpClient>(c.options));
            requests_.push_back(clients_.back()->Send(c.make(base_)));
        }
        // Five chunks of 20000 bytes make the total of 100000 that Frame and Report compare with.
        progress_ = client_.Send(HttpRequest::Get(base_ + "/slow?chunks=5&size=20000"));
        watched_ = std::make_unique<net::AsyncRequest>();
        // The 0.3 second watchdog must fire long before the answer, which is delayed by 3 seconds.
        watched_->Begin(
            *HttpRequest::Get(base_ + "/delay?ms=3000"),
            [this](const net::HttpResponse&) { ++callbacks_; }, 0.3);
        async_ = std::make_unique<net::AsyncRequest>();
        async_->Begin(*HttpRequest::Get(base_ + "/echo?async=1"),
                      [this](const net::HttpResponse&) { ++callbacks_; });
        // Perform blocks its caller, which the browser's main thread can't afford, so this request
        // gets a real thread.
        worker_ = std::thread([this] {
            auto request = HttpRequest::Get(base_ + "/echo?worker=1");
            request->SetTimeout(5.0);
            const net::BlockingHttp http;
            workerResponse_ = http.Perform(*request);
            // Stored after the response is written, and with release order, so a frame that loads
            // true with acquire order also sees the finished response.
            workerDone_.store(true, std::memory_order_release);
        });
    }

    // Does the work of one frame and returns true as long as another is needed. Nothing in here
    // waits: control has to go back to the browser between frames for the fetches to make
    // progress.
    bool Frame() {
        ++pump_;
        bool running = false;
        for (std::size_t i = 0; i < cases_.size(); ++i) {
            // Pumped before Done is asked, so a request that ends in this very pump doesn't get
            // its hook called again.
            clients_[i]->Pump();
            if (!requests_[i]->Done()) {
                if (cases_[i].during) {
                    cases_[i].during(*clients_[i], requests_[i], pump_);
                }
                running = true;
            }
        }
        client_.Pump();
        if (!progress_->Done()) {
            // Stays true once set. It takes a frame that finds some but not all of the 100000
            // bytes, with the full length already declared.
            sawPartial_ = sawPartial_ ||
                          (progress_->BytesReceived() > 0 && progress_->BytesReceived() < 100000 &&
                           progress_->ContentLength() == 100000);
            running = true;
        }
        // These three are not pumped here, only polled, so they have to finish without help from
        // this loop.
        running = running || !watched_->Done() || !async_->Done() ||
                  !workerDone_.load(std::memory_order_acquire);
        // The frame limit ends a run in which a request hangs; Report then shows it as a failed
        // "done" check.
        return running && pump_ < 100000;
    }

    // Call it once, after the last frame: it takes the async responses out of their requests and
    // joins the worker.
    void Report() {
        for (std::size_t i = 0; i < cases_.size(); ++i) {
            const Case& c = cases_[i];
            const HttpRequest& r = *requests_[i];
            const std::string name = c.name;
            Check(r.Done(), name + ": done");
            Check(r.Result() == c.result,
                  name + ": result " + std::string(net::ToString(r.Result())));
            Check(r.Status() == c.status, name + ": status " + std::to_string(r.Status()));
            if (c.errorContains.empty()) {
                Check(r.Error().empty(), name + ": no error (" + r.Error() + ")");
            } else if (c.errorContains != "*") {
                Check(r.Error().find(c.errorContains) != std::string::npos,
                      name + ": error " + r.Error());
            } else {
                Check(!r.Error().empty(), name + ": some error (" + r.Error() + ")");
            }
            if (c.body) {
                Check(r.Text() == *c.body, name + ": body '" + r.Text() + "'");
            }
            if (c.more) {
                c.more(r);
            }
        }
        Check(progress_->Response().Succeeded() && progress_->Bytes().size() == 100000,
              "slow body arrives whole");
        Check(sawPartial_, "progress seen part way, with the declared length");
        Check(watched_->WatchdogFired(), "watchdog fired");
        auto watched = watched_->TakeResponse();
        // Tests the optional before using it, so a missing response fails the check instead of
        // being dereferenced.
        Check(watched && watched->error.find("Request timeout") != std::string::npos,
              "watchdog: error names a time-out");
        auto async = async_->TakeResponse();
        Check(async && async->Succeeded() && async->Text() == "GET async=1|||", "async request");
        // Both async requests raise the same counter, so their total must be two.
        Check(callbacks_ == 2, "each async callback ran once");
        // Comes before the read of workerResponse_, which the worker writes. A thread still
        // joinable when Run is destroyed would also terminate the program.
        worker_.join();
        Check(workerResponse_.Succeeded() && workerResponse_.Text() == "GET worker=1|||",
              "blocking request on a worker: " + workerResponse_.error);
        auto onMain = HttpRequest::Get(base_ + "/echo");
        // Waiting here would stop the event loop that fetch depends on and never end. The call
        // must therefore return at once with an error that names the main thread.
        net::BlockingHttp().Perform(*onMain);
        Check(onMain->Result() == HttpResult::ConnectionError &&
                  onMain->Error().find("main thread") != std::string::npos,
              "blocking request on the main thread is refused");
    }

private:
    std::string base_;
    // This and the next two vectors run in parallel: index i means the same case in all three.
    std::vector<Case> cases_;
    std::vector<std::unique_ptr<net::HttpClient>> clients_;
    std::vector<std::shared_ptr<HttpRequest>> requests_;
    net::HttpClient client_;
    std::shared_ptr<HttpRequest> progress_;
    bool sawPartial_ = false;
    std::unique_ptr<net::AsyncRequest> watched_;
    std::unique_ptr<net::AsyncRequest> async_;
    int callbacks_ = 0;
    std::thread worker_;
    net::HttpResponse workerResponse_;
    std::atomic<bool> workerDone_{false};
    // Raised at the start of each frame, so hooks see the first pump as number 1.
    int pump_ = 0;
};

void CheckUserFolders() {
    // The name passed in must not appear in the result, as both folders are expected at the paths
    // the page sets.
    const storage::UserStorage::Folders folders = storage::UserStorage::Default("unused");
    Check(folders.data == "/museum-ar/data" && folders.cache == "/museum-ar/cache",
          "user folders named by the page: " + folders.data.string() + ", " +
              folders.cache.string());
    Check(std::filesystem::is_directory(folders.data) &&
              std::filesystem::is_directory(folders.cache),
          "user folders made before main");
    // The temporary stream closes at the end of the statement, so all four bytes of "kept" are in
    // the file before its size is read.
    std::ofstream(folders.data / "kept.txt") << "kept";
    storage::UserStorage::Persist(); // without IndexedDB, nothing to write through
    Check(std::filesystem::file_size(folders.data / "kept.txt") == 4, "a file written in them");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: BrowserNetTest PORT\n");
        // Differs from the 1 used for failed checks, so a caller can tell wrong usage from a
        // failing test.
        return 2;
    }
    CheckUserFolders();
    // The loop keeps this stack frame alive: the locals serve every frame.
    Run run("http://127.0.0.1:" + std::string(argv[1]));
    int frames = 0;
    // The first function decides after each frame whether to go on; the second runs when it has
    // returned false. Both refer to run and frames by reference.
    engine::FrameLoop::Run(
        [&] {
            ++frames;
            return run.Frame();
        },
        [&] {
            run.Report();
            // A single frame would mean that the loop ended without ever coming back for another.
            Check(frames > 1, "frame loop ran " + std::to_string(frames) + " frames and ended");
            std::printf("browser net tests: %d failed\n", failures);
            // Ends node too, with the pool's worker threads still waiting for work.
            emscripten_force_exit(failures == 0 ? 0 : 1);
        },
        60.0);
    // The test's exit status comes from the forced exit in the end function, not from this return.
    return 0;
}
