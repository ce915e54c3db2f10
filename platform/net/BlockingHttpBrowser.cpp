#include "platform/net/BlockingHttp.h"
#include "platform/net/detail/BrowserFetch.h"
#include "platform/net/detail/Outcome.h"

#include <condition_variable>
#include <emscripten/threading.h>
#include <mutex>

namespace net {

namespace {

// One request handed to the main thread, where the page's fetch runs it, and waited for on
// the worker that asked.
struct Job {
    const HttpRequest* request = nullptr;
    const HttpClientOptions* options = nullptr;
    std::unique_ptr<detail::BrowserFetch> fetch; // made, run and ended on the main thread
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    HttpResponse response;
};

void StartOnMainThread(Job* job) {
    job->fetch = detail::BrowserFetch::Start(*job->request, *job->options, [job](HttpResponse r) {
        std::scoped_lock lock(job->mutex);
        job->response = std::move(r);
        job->done = true;
        job->ended.notify_one();
    });
}

} // namespace

BlockingHttp::BlockingHttp(HttpClientOptions options) : options_(std::move(options)) {}

const HttpResponse& BlockingHttp::Perform(HttpRequest& request) const {
    if (emscripten_is_main_runtime_thread()) {
        // Waiting here would stop the page, and with it the fetch being waited for.
        request.Complete(detail::Failure(HttpResult::ConnectionError,
                                         "Blocking request refused on the browser's main thread: " +
                                             request.Url()));
        return request.Response();
    }
    Job job;
    job.request = &request;
    job.options = &options_;
    emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, &StartOnMainThread, &job);
    std::unique_lock lock(job.mutex);
    job.ended.wait(lock, [&] { return job.done; });
    request.Complete(std::move(job.response));
    return request.Response();
}

} // namespace net
