/*
 * Runs one HTTP request through the page's fetch and hands its response to a callback. Start
 * passes the request to a script that calls back through the exported C functions: Scratch lends a
 * buffer for text, OnHeaders parses it, OnChunk lends room for body bytes and OnEnd closes the
 * exchange. End stops the request from the C++ side, and both ways meet in Finish. The flags
 * ended_ here and live in the script keep a request from ending twice. The script fills a lent
 * buffer after the call returns, so the bytes are used in a later call.
 */
#include "platform/net/detail/BrowserFetch.h"

#include "platform/base/Text.h"
#include "platform/net/detail/MultipartBody.h"
#include "platform/net/detail/Outcome.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <emscripten/emscripten.h>
#include <filesystem>
#include <string_view>

using net::detail::BrowserFetch;

// What the page's fetch calls back, with the BrowserFetch it was started for. The script
// stops calling for a fetch as soon as it is cancelled, so the pointer is live when called.
extern "C" {
EMSCRIPTEN_KEEPALIVE char* museum_fetch_scratch(BrowserFetch* fetch, int size) {
    return fetch->Scratch(size);
}
EMSCRIPTEN_KEEPALIVE void museum_fetch_headers(BrowserFetch* fetch, int status, int textSize) {
    fetch->OnHeaders(status, textSize);
}
EMSCRIPTEN_KEEPALIVE std::uint8_t* museum_fetch_chunk(BrowserFetch* fetch, int size) {
    return fetch->OnChunk(size);
}
EMSCRIPTEN_KEEPALIVE void museum_fetch_end(BrowserFetch* fetch, int ending, int textSize) {
    fetch->OnEnd(ending, textSize);
}
}

namespace {

// Starts the browser's fetch for `self`. Headers come one a line as "name:value"; the body
// is copied out of the module's memory before this returns. The time-out covers the whole
// request, body included. Redirects are followed by the browser, and its HTTP cache is left
// out, so every request reaches the server as it would from the desktop.
EM_JS(
    void, museum_fetch_start,
    (BrowserFetch * self, const char* method, const char* url, const char* headers,
     const std::uint8_t* body, int bodySize, int timeoutMs),
    {
        var all = Module["museumFetches"] || (Module["museumFetches"] = new Map());
        var state = {live : true, controller : new AbortController(), timedOut : false, timer : 0};
        all.set(self, state);
        var encoder = new TextEncoder();
        var put = function(text) {
            var bytes = encoder.encode(text);
            var at = _museum_fetch_scratch(self, bytes.length);
            // HEAPU8 is looked up after the scratch call, because an allocation there can grow the
            // module's memory and replace the view.
            HEAPU8.set(bytes, at);
            return bytes.length;
        };
        var finish = function(ending, text) {
            if (!state.live) {
                return;
            }
            state.live = false;
            clearTimeout(state.timer);
            all.delete(self);
            // put runs first, as an argument, so the text is in the scratch buffer when OnEnd
            // starts. The state is already removed by then, so a cancel from inside the call finds
            // nothing to do.
            _museum_fetch_end(self, ending, put(text));
        };
        var init = {
            method : UTF8ToString(method),
            headers : new Headers(),
            signal : state.controller.signal,
            redirect : "follow",
            cache : "no-store",
            credentials : "same-origin"
        };
        var target = UTF8ToString(url);
        var lines = UTF8ToString(headers).split('\n');
        var bytes = body ? HEAPU8.slice(body, body + bodySize) : null;
        if (timeoutMs > 0) {
            state.timer = setTimeout(
                function() {
                    // Set before the abort, which rejects the pending fetch or read: the catch
                    // below picks ending 2 over 1 by this flag.
                    state.timedOut = true;
                    state.controller.abort();
                },
                timeoutMs);
        }
        var run = async function() {
            // Inside the async function, a header the browser rejects turns into a rejected
            // promise and a normal ending instead of an exception out of the start call.
            for (var i = 0; i < lines.length; ++i) {
                var colon = lines[i].indexOf(':');
                if (colon > 0) {
                    init.headers.append(lines[i].slice(0, colon), lines[i].slice(colon + 1));
                }
            }
            if (bytes) {
                init.body = bytes;
            }
            var response = await fetch(target, init);
            if (!state.live) {
                return;
            }
            var text = [response.statusText];
            response.headers.forEach(function(value, name) { text.push(name + ": " + value); });
            _museum_fetch_headers(self, response.status, put(text.join('\n')));
            if (response.body) {
                var reader = response.body.getReader();
                for (;;) {
                    var part = await reader.read();
                    if (!state.live || part.done) {
                        break;
                    }
                    var at = _museum_fetch_chunk(self, part.value.length);
                    if (!at) {
                        return; // too large: ended and cancelled by now
                    }
                    HEAPU8.set(part.value, at);
                }
            }
            finish(0, "");
        };
        run().catch(function(error) {
            finish(state.timedOut ? 2 : 1,
                   (error && error.message) ? error.message : String(error));
        });
    });

// A request that may not go out still ends from the page's event loop, like any other.
EM_JS(void, museum_fetch_refuse, (BrowserFetch * self), {
    var all = Module["museumFetches"] || (Module["museumFetches"] = new Map());
    var state = {live : true, controller : null, timedOut : false, timer : 0};
    all.set(self, state);
    state.timer = setTimeout(
        function() {
            state.live = false;
            all.delete(self);
            _museum_fetch_end(self, 3, 0);
        },
        0);
});

// Stops the script's calls for `self` and the transfer itself.
EM_JS(void, museum_fetch_cancel, (BrowserFetch * self), {
    var all = Module["museumFetches"];
    var state = all && all.get(self);
    if (!state) {
        return;
    }
    state.live = false;
    clearTimeout(state.timer);
    all.delete(self);
    if (state.controller) {
        state.controller.abort();
    }
});

// Must equal the literal that museum_fetch_refuse passes as its ending; finish uses 0 for a
// complete reply, 1 for a failure and 2 for a time-out.
constexpr int kRefused = 3;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool HasAllowedScheme(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view scheme = url.substr(0, colon);
    return EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https");
}

} // namespace

namespace net::detail {

std::unique_ptr<BrowserFetch> BrowserFetch::Start(const HttpRequest& request,
                                                  const HttpClientOptions& options, Done done) {
    std::unique_ptr<BrowserFetch> fetch(new BrowserFetch());
    fetch->method_ = request.Method();
    fetch->kind_ = request.Kind();
    fetch->maxBodyBytes_ = options.maxBodyBytes;
    fetch->maxFileBodyBytes_ = options.maxFileBodyBytes;
    fetch->bodyFile_ = request.BodyFile();
    fetch->resumeAt_ = request.ResumeAt();
    fetch->done_ = std::move(done);
    std::string refusal;
    if (!HasAllowedScheme(request.Url())) {
        refusal = "Unsupported protocol: only http and https addresses are accepted";
    } else {
        refusal = RefusedHeader(request);
    }
    if (!refusal.empty()) {
        fetch->scratch_ = std::move(refusal);
        museum_fetch_refuse(fetch.get());
        return fetch;
    }

    std::string headers;
    for (const auto& [name, value] : request.Headers()) {
        headers += name + ":" + value + "\n";
    }
    std::string body;
    switch (request.Method()) {
    case HttpMethod::Get:
    case HttpMethod::Head:
        break;
    case HttpMethod::Put:
        body = request.Body();
        break;
    case HttpMethod::Post:
        if (request.Form().Empty()) {
            body = request.Body();
        } else {
            MultipartBody encoded = MultipartBody::Encode(request.Form());
            // The type has to come from the same Encode call as the bytes, since a multipart
            // content type names the boundary that separates the parts.
            headers += "Content-Type:" + encoded.contentType + "\n";
            body = std::move(encoded.bytes);
        }
        break;
    }
    // fetch throws if a GET or HEAD carries a body, so those pass a null pointer; an empty PUT or
    // POST still passes a valid one and sends zero bytes.
    const bool sendsBody =
        request.Method() == HttpMethod::Put || request.Method() == HttpMethod::Post;
    if (request.Timeout() > 0.0) {
        // Rounded to whole milliseconds, but at least 1, because the script reads 0 as no limit:
        // 2.5 s gives 2500, while 0.0004 s would round to 0 and gives 1.
        fetch->timeoutMs_ = std::max(1L, std::lround(request.Timeout() * 1000.0));
    }
    const std::string method(ToString(request.Method()));
    museum_fetch_start(fetch.get(), method.c_str(), request.Url().c_str(), headers.c_str(),
                       sendsBody ? reinterpret_cast<const std::uint8_t*>(body.data()) : nullptr,
                       static_cast<int>(body.size()), static_cast<int>(fetch->timeoutMs_));
    return fetch;
}

BrowserFetch::~BrowserFetch() {
    // Without the cancel the script would go on calling back with the address of a destroyed
    // object.
    if (!ended_) {
        museum_fetch_cancel(this);
    }
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// Writes the chunk lent out by the previous OnChunk, which the script has filled since; true when
// there is nothing to write.
bool BrowserFetch::FlushChunk() {
    if (file_ == nullptr || chunk_.empty()) {
        return true;
    }
    const bool written = std::fwrite(chunk_.data(), 1, chunk_.size(), file_) == chunk_.size();
    // Emptied even after a failed write, so that the flush inside End does not write the same
    // bytes again.
    chunk_.clear();
    return written && std::fflush(file_) == 0;
}

void BrowserFetch::End(HttpResult result, std::string error) {
    if (ended_) {
        return;
    }
    // The cancel comes first, so the script makes no further call; then the last chunk is written,
    // which leaves the file with the bytes taken in so far. Status and headers that had arrived
    // stay in the response.
    museum_fetch_cancel(this);
    FlushChunk();
    HttpResponse response = std::move(response_);
    response.result = result;
    response.error = std::move(error);
    response.bytesReceived = BytesReceived();
    Finish(std::move(response));
}

char* BrowserFetch::Scratch(int size) {
    // The extra byte keeps the buffer non-empty for an empty text. Each call overwrites the text
    // before it, and the earlier pointer may no longer be valid.
    scratch_.assign(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    return scratch_.data();
}

void BrowserFetch::OnHeaders(int status, int textSize) {
    const std::string_view text(scratch_.data(), static_cast<std::size_t>(textSize));
    response_.status = status;
    response_.headers.clear();
    response_.contentLength = -1;
    std::size_t start = 0;
    bool first = true;
    // With <= an empty text still yields its first line. For "OK\nA: b" the lines start at 0 and
    // 3, and start then becomes 8, past the size of 7, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            // The browser does not say which HTTP version answered.
            first = false;
            response_.statusLine = "HTTP " + std::to_string(status);
            if (!base::TrimSpace(line).empty()) {
                response_.statusLine += " " + std::string(base::TrimSpace(line));
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = base::TrimSpace(line.substr(0, colon));
        const std::string_view value = base::TrimSpace(line.substr(colon + 1));
        response_.headers.emplace_back(std::string(name), std::string(value));
        if (EqualsNoCase(name, "Content-Length")) {
            std::int64_t length = -1;
            const auto [at, ec] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            // The whole value has to be a number: "120" is taken, while "120, 120", as the browser
            // joins two such headers, leaves the length at -1.
            if (ec == std::errc() && at == value.data() + value.size() && length >= 0) {
                response_.contentLength = length;
            }
        } else if (EqualsNoCase(name, "Content-Encoding") && !EqualsNoCase(value, "identity")) {
            // The browser hands over the decoded body while Content-Length counts the encoded
            // bytes, so the two need not agree; OnEnd passes this on to Conclude.
            uncompressed_ = true;
        }
    }
    headersIn_ = true;
    // With no file opened, body bytes go to memory: an error page must not overwrite a kept file,
    // and a HEAD reply has no body to write.
    if (bodyFile_.empty() || status < 200 || status >= 300 || method_ == HttpMethod::Head) {
        return;
    }
    // A 206 from where the kept bytes end adds to them; any other 2xx rewrites the file.
    const bool resumes = status == 206 && resumeAt_ > 0;
    std::error_code error;
    if (resumes) {
        // Cuts off bytes past the resume point, so that appending continues there: with resumeAt_
        // at 1000 and a file of 1200 bytes, the last 200 go.
        std::filesystem::resize_file(bodyFile_, static_cast<std::uintmax_t>(resumeAt_), error);
    }
    file_ = error ? nullptr : std::fopen(bodyFile_.c_str(), resumes ? "ab" : "wb");
    if (file_ == nullptr) {
        const std::string why = error ? error.message() : std::strerror(errno);
        End(HttpResult::StorageError, bodyFile_ + ": " + why);
    }
}

// Lends room for the next body bytes, or answers null once the request has ended, which makes the
// script stop. The pointer holds only until the next call.
std::uint8_t* BrowserFetch::OnChunk(int size) {
    if (ended_) {
        return nullptr;
    }
    if (file_ != nullptr) {
        if (!FlushChunk()) {
            End(HttpResult::StorageError, bodyFile_ + ": " + std::strerror(errno));
            return nullptr;
        }
        received_ += std::max(size, 0);
        if (received_ > maxFileBodyBytes_) {
            End(HttpResult::ConnectionError,
                "Response body larger than " + std::to_string(maxFileBodyBytes_) + " bytes");
            return nullptr;
        }
        chunk_.resize(static_cast<std::size_t>(std::max(size, 0)));
        return chunk_.data();
    }
    const std::size_t grown = body_.size() + static_cast<std::size_t>(std::max(size, 0));
    // Checked before the buffer grows. A body of exactly the bound passes; with the default of
    // 8388608 bytes, 8388000 held and 1000 more make 8389000 and end the request.
    if (static_cast<std::int64_t>(grown) > maxBodyBytes_) {
        End(HttpResult::ConnectionError,
            "Response body larger than " + std::to_string(maxBodyBytes_) + " bytes");
        return nullptr;
    }
    const std::size_t at = body_.size();
    body_.resize(grown);
    received_ = static_cast<std::int64_t>(grown);
    return body_.data() + at;
}

void BrowserFetch::OnEnd(int ending, int textSize) {
    if (ended_) {
        return;
    }
    if (ending == kRefused) {
        Finish(SetupFailure(scratch_));
        return;
    }
    // The last chunk has no later OnChunk to write it, so it goes out here; a failure turns even a
    // complete transfer into a storage error.
    if (!FlushChunk()) {
        End(HttpResult::StorageError, bodyFile_ + ": " + std::strerror(errno));
        return;
    }
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    HttpResponse response = std::move(response_);
    response.bytesReceived = BytesReceived();
    if (ending == kComplete) {
        Conclude(response, method_, kind_, std::move(body_), !uncompressed_);
        Finish(std::move(response));
        return;
    }
    response.result = HttpResult::ConnectionError;
    if (ending == kTimedOut) {
        response.error = "Request timeout: Operation timed out after " +
                         std::to_string(timeoutMs_) + " milliseconds with " +
                         std::to_string(response.bytesReceived) + " bytes received";
    } else {
        const std::string why(scratch_.data(), static_cast<std::size_t>(std::max(textSize, 0)));
        response.error = "Could not reach the server: " + (why.empty() ? "network error" : why);
    }
    Finish(std::move(response));
}

void BrowserFetch::Finish(HttpResponse response) {
    // Set before the callback runs, so an End or OnEnd made from inside it returns at once and the
    // destructor has nothing to cancel.
    ended_ = true;
    // A partial body is never handed out as if it were the answer.
    if (response.result == HttpResult::ConnectionError) {
        response.body.clear();
    }
    body_.clear();
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) {
        done(std::move(response));
    }
}

} // namespace net::detail
