/*
 * Runs one HTTP request through a libcurl easy handle and turns its outcome into an HttpResponse.
 * Create checks the request, copies what the handle will point at and sets the options. During the
 * transfer libcurl calls OnHeader and OnBody, and the first body bytes make BeginBody choose
 * between memory and a file. A callback can only stop the transfer, so it leaves the reason in a
 * member. Finish takes the final CURLcode, reads those members and builds the response. Trust
 * holds the extra CA certificates, which are added to each TLS context libcurl presents.
 */
#include "platform/net/detail/Transfer.h"

#include "platform/base/Text.h"
#include "platform/net/detail/Outcome.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace net::detail {

namespace {

constexpr const char* kAllowedProtocols = "http,https";

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The scheme is checked before libcurl sees the address, so that a refused scheme never
// reaches the network and its error reads the same whatever libcurl supports.
bool HasAllowedScheme(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return false;
    }
    bool allowed = false;
    // With no flags set, libcurl rejects an address that has no scheme or one it does not know, so
    // both come out as not allowed.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            allowed = EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https");
            curl_free(scheme);
        }
    }
    curl_url_cleanup(parsed);
    return allowed;
}

// The handle's error buffer tells more than the code alone, but it can be empty; the general text
// for the code then takes its place.
std::string CurlErrorText(CURLcode code, const char* buffer) {
    if (buffer != nullptr && buffer[0] != '\0') {
        std::string text(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }
    return curl_easy_strerror(code);
}

// The first byte of a "bytes FIRST-LAST/TOTAL" Content-Range, with its last byte and total
// (-1 for "*"); false when the value is not of that form.
bool ParseContentRange(std::string_view value, std::int64_t& first, std::int64_t& last,
                       std::int64_t& total) {
    value = base::TrimSpace(value);
    if (!value.starts_with("bytes ")) {
        return false;
    }
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) {
        return false;
    }
    const auto number = [](std::string_view text, std::int64_t& out) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        // from_chars stops at the first character that is not part of a number, so "12a" is caught
        // by the end check and "-3" by the sign check.
        return ec == std::errc() && end == text.data() + text.size() && out >= 0;
    };
    const std::string_view totalText = value.substr(slash + 1);
    total = -1;
    // Both positions are inclusive, so a known total must be greater than the last one. On failure
    // some outputs may already be written; they count only when this returns true.
    return number(value.substr(0, dash), first) &&
           number(value.substr(dash + 1, slash - dash - 1), last) && last >= first &&
           (totalText == "*" || (number(totalText, total) && total > last));
}

} // namespace

void EnsureCurlReady() {
    // A thread that arrives while another runs the global setup waits for it, so no handle is made
    // before libcurl is ready.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Does not return null: a CA file that cannot be used leaves its reason in error_, and Create then
// refuses the request. An empty path is no error and adds no certificates.
std::shared_ptr<const Trust> Trust::From(const HttpClientOptions& options) {
    auto trust = std::make_shared<Trust>();
    if (options.caFile.empty()) {
        return trust;
    }
    std::ifstream in(options.caFile, std::ios::binary);
    if (!in) {
        trust->error_ = "CA file could not be opened";
        return trust;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string pem = text.str();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) {
        trust->error_ = "CA file could not be read";
        return trust;
    }
    // Each certificate read belongs to this object until its destructor frees it. Reading stops at
    // the first call that yields none, which is also how the end of the file shows.
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        trust->certificates_.push_back(certificate);
    }
    BIO_free(bio);
    if (trust->certificates_.empty()) {
        trust->error_ = "CA file holds no PEM certificate";
    }
    return trust;
}

Trust::~Trust() {
    for (X509* certificate : certificates_) {
        X509_free(certificate);
    }
}

void Trust::AddTo(void* sslContext) const {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (X509* certificate : certificates_) {
        // The store takes its own reference; a certificate already there is no error.
        X509_STORE_add_cert(store, certificate);
    }
}

HttpResponse Transfer::Failure(HttpResult result, std::string error) {
    return detail::Failure(result, std::move(error));
}

HttpResponse Transfer::SetupFailure(const std::string& error) {
    return detail::SetupFailure(error);
}

base::Result<std::unique_ptr<Transfer>> Transfer::Create(const HttpRequest& request,
                                                         const HttpClientOptions& options,
                                                         std::shared_ptr<const Trust> trust) {
    using R = base::Result<std::unique_ptr<Transfer>>;
    EnsureCurlReady();
    if (!HasAllowedScheme(request.Url())) {
        return R::Fail("Unsupported protocol: only http and https addresses are accepted");
    }
    if (trust && !trust->Error().empty()) {
        return R::Fail("Trusted CA setting unusable: " + trust->Error());
    }
    // Passed on word for word, because SetupFailure recognises a bad header by the start of this
    // text.
    if (std::string refused = RefusedHeader(request); !refused.empty()) {
        return R::Fail(refused);
    }

    std::unique_ptr<Transfer> t(new Transfer());
    t->easy_ = curl_easy_init();
    if (t->easy_ == nullptr) {
        return R::Fail("Request could not be set up");
    }
    // Shared ownership keeps the certificates alive for OnSslContext, which runs during the
    // transfer, after Create has returned.
    t->trust_ = std::move(trust);
    t->method_ = request.Method();
    t->kind_ = request.Kind();
    t->url_ = request.Url();
    // libcurl does not copy a body given through POSTFIELDS; it reads this member while sending,
    // so the member must stay unchanged until the transfer is over.
    t->body_ = request.Body();
    t->maxBodyBytes_ = options.maxBodyBytes;
    t->maxFileBodyBytes_ = options.maxFileBodyBytes;
    t->bodyFile_ = request.BodyFile();
    // A resume point counts only when there is a file to continue; a body kept in memory is asked
    // for from its start.
    t->resumeAt_ = t->bodyFile_.empty() ? 0 : request.ResumeAt();

    t->SetOptions(request, options);
    t->SetMethod(request);
    // libcurl keeps this pointer instead of copying the list, so the list must outlive the handle.
    curl_easy_setopt(t->easy_, CURLOPT_HTTPHEADER, t->headerList_);
    return R(std::move(t));
}

void Transfer::SetOptions(const HttpRequest& request, const HttpClientOptions& options) {
    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Several threads run transfers: signals would reach the wrong one.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    // HasAllowedScheme sees the first address only; this holds the targets of redirects to the
    // same two schemes.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    // With no redirects allowed, a 3xx reply is itself the answer and reaches Conclude like other
    // replies below 400. A negative limit becomes 0 because libcurl reads -1 as unlimited.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, std::max(0L, options.maxRedirects));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
    if (request.Timeout() > 0.0) {
        // libcurl takes 0 as no timeout at all, so a very short one is raised to a millisecond:
        // 0.0004 seconds rounds to 0 and becomes 1.
        const long ms = std::max(1L, std::lround(request.Timeout() * 1000.0));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms);
    }
    if (trust_ && trust_->HasExtra()) {
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnSslContext);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
        // The shared CA cache would carry the extra certificates into other handles' stores.
        curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    if (resumeAt_ > 0) {
        // A resume point of 500 sends "500-", meaning from byte 500 to the end. A server may
        // ignore it and answer 200 with the whole file, which BeginBody then writes from 0.
        rangeText_ = std::to_string(resumeAt_) + "-";
        curl_easy_setopt(e, CURLOPT_RANGE, rangeText_.c_str());
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    // The callbacks get this object as a plain pointer, so it must stay at one address for as long
    // as the handle can run.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);

    for (const auto& [name, value] : request.Headers()) {
        headerList_ = curl_slist_append(headerList_, (name + ": " + value).c_str());
    }
    // A body is sent at once rather than after waiting for an interim 100 reply.
    headerList_ = curl_slist_append(headerList_, "Expect:");
}

// The method, and the body or multipart form it sends.
void Transfer::SetMethod(const HttpRequest& request) {
    CURL* e = easy_;
    switch (request.Method()) {
    case HttpMethod::Get:
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        break;
    case HttpMethod::Head:
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        break;
    case HttpMethod::Put:
        // POSTFIELDS alone would send a POST; the custom verb replaces the word in the request
        // line while the body goes out the same way.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        break;
    case HttpMethod::Post:
        if (request.Form().Empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
            break;
        }
        mime_ = curl_mime_init(e);
        for (const MultipartForm::Part& part : request.Form().Parts()) {
            curl_mimepart* p = curl_mime_addpart(mime_);
            curl_mime_name(p, part.name.c_str());
            // The length is passed explicitly, so the data may contain zero bytes.
            curl_mime_data(p, part.data.data(), part.data.size());
            if (!part.fileName.empty()) {
                curl_mime_filename(p, part.fileName.c_str());
            }
            if (!part.contentType.empty()) {
                curl_mime_type(p, part.contentType.c_str());
            }
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, mime_);
        break;
    }
}

Transfer::~Transfer() {
    CloseBodyFile();
    // The handle goes before the form and the header list because it still points at both.
    if (easy_ != nullptr) {
        curl_easy_cleanup(easy_);
    }
    if (mime_ != nullptr) {
        curl_mime_free(mime_);
    }
    curl_slist_free_all(headerList_);
}

void Transfer::TakeHeaders(long& status,
                           std::vector<std::pair<std::string, std::string>>& headers) {
    // The same lock guards the writes in BeginBody, so the status and headers copied here belong
    // together.
    std::scoped_lock lock(publishMutex_);
    status = publishedStatus_;
    headers = publishedHeaders_;
}

bool Transfer::OpenBodyFile(std::int64_t start) {
    // Only a start at 0 empties an existing file on opening; a resumed one keeps its bytes until
    // its length has been checked.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (start == 0 ? O_TRUNC : 0);
    fd_ = ::open(bodyFile_.c_str(), flags, 0644);
    if (fd_ < 0) {
        storageError_ = std::strerror(errno);
        return false;
    }
    if (start > 0) {
        struct stat info {};
        // The bytes before the resume point must all be there: a shorter file cannot be
        // continued, and cutting it back to the resume point drops what a cancelled reply
        // wrote past it.
        if (::fstat(fd_, &info) != 0 || info.st_size < start) {
            rangeError_ = "Stored part is shorter than the resumed reply's start";
            CloseBodyFile();
            return false;
        }
        // With 800 bytes stored and a start of 500, the file is cut to 500 bytes. Cutting does not
        // move the write position, which is still 0 after opening, hence the seek.
        if (::ftruncate(fd_, start) != 0 || ::lseek(fd_, start, SEEK_SET) != start) {
            storageError_ = std::strerror(errno);
            CloseBodyFile();
            return false;
        }
    }
    bodyStart_ = start;
    return true;
}

void Transfer::CloseBodyFile() {
    if (fd_ >= 0) {
        // Some file systems report a failed write only on closing. An error noted earlier is kept,
        // since it came first. Setting fd_ to -1 lets both Finish and the destructor call this
        // without closing twice.
        if (::close(fd_) != 0 && storageError_.empty()) {
            storageError_ = std::strerror(errno);
        }
        fd_ = -1;
    }
}

// Called for the first body bytes, when the reply's headers are in. Publishes the status and
// headers for other threads, then settles where the body goes. False stops the transfer, with the
// reason in rangeError_ or storageError_.
bool Transfer::BeginBody() {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    {
        std::scoped_lock lock(publishMutex_);
        publishedStatus_ = status;
        publishedHeaders_ = responseHeaders_;
    }
    // Set after the copies are stored, so a thread that reads true with acquire ordering finds
    // them through TakeHeaders.
    headersReady.store(true, std::memory_order_release);
    sink_ = Sink::Memory;
    // Bodies outside the 2xx range go to memory even when a file was asked for, so a 404 page does
    // not overwrite bytes already stored.
    if (bodyFile_.empty() || status < 200 || status >= 300) {
        return true;
    }
    // A 2xx reply other than 206 is taken as the whole body: it starts at 0 and replaces what the
    // file held.
    std::int64_t start = 0;
    if (status == 206) {
        std::int64_t first = 0, last = 0, total = 0;
        std::string range;
        for (const auto& [name, value] : responseHeaders_) {
            if (EqualsNoCase(name, "Content-Range")) {
                range = value;
            }
        }
        // After asking from byte 500, only a range that starts at 500 fits; one from 400 would
        // repeat bytes and one from 600 would leave a gap. A 206 that answers a request without a
        // resume point is refused too.
        if (resumeAt_ == 0 || !ParseContentRange(range, first, last, total) || first != resumeAt_) {
            rangeError_ = "Partial reply does not continue the stored bytes";
            return false;
        }
        start = first;
    }
    sink_ = Sink::File;
    return OpenBodyFile(start);
}

bool Transfer::WriteToFile(const char* data, std::size_t bytes) {
    // The limit covers the whole file, including the part stored earlier: with a start of 600, 300
    // bytes written and 200 arriving, a limit of 1000 is exceeded by 100 and nothing of this chunk
    // is written.
    if (bodyStart_ + fileBytes_ + static_cast<std::int64_t>(bytes) > maxFileBodyBytes_) {
        bodyTooLarge_ = true;
        return false;
    }
    std::size_t done = 0;
    while (done < bytes) {
        // A write may take fewer bytes than offered, so the rest is offered again. EINTR means a
        // signal came before any byte was taken, and the same write is repeated.
        const ssize_t n = ::write(fd_, data + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            storageError_ = std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Counts this reply's bytes without the resumed start, as the reply's own Content-Length does,
    // so Conclude can compare the two.
    fileBytes_ += static_cast<std::int64_t>(bytes);
    bytesReceived.store(fileBytes_, std::memory_order_relaxed);
    return true;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    if (t->sink_ == Sink::Undecided && !t->BeginBody()) {
        return 0; // ends the transfer with a write error
    }
    if (t->sink_ == Sink::File) {
        return t->WriteToFile(data, bytes) ? bytes : 0;
    }
    // The chunk that would cross the limit is dropped whole: with 900 bytes held, 200 arriving and
    // a limit of 1000, the 900 stay until Finish discards them.
    if (static_cast<std::int64_t>(t->responseBody_.size() + bytes) > t->maxBodyBytes_) {
        t->bodyTooLarge_ = true;
        return 0; // ends the transfer with a write error
    }
    t->responseBody_.insert(t->responseBody_.end(), data, data + bytes);
    t->bytesReceived.store(static_cast<std::int64_t>(t->responseBody_.size()),
                           std::memory_order_relaxed);
    return bytes;
}

// libcurl passes one complete header line per call. The full count is returned even for lines that
// are not used, such as the blank one that ends the headers, because another count would stop the
// transfer.
std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    const std::string_view line = base::TrimSpace(std::string_view(data, bytes));
    if (line.starts_with("HTTP/")) {
        // A new response (an interim reply or a redirect's target) replaces the last one.
        t->statusLine_ = std::string(line);
        t->responseHeaders_.clear();
        t->contentLength.store(-1, std::memory_order_relaxed);
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return bytes;
    }
    const std::string_view name = base::TrimSpace(line.substr(0, colon));
    const std::string_view value = base::TrimSpace(line.substr(colon + 1));
    t->responseHeaders_.emplace_back(std::string(name), std::string(value));
    if (EqualsNoCase(name, "Content-Length")) {
        std::int64_t length = -1;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        // A value that is not wholly a number leaves the length at -1, and Conclude then skips its
        // length check.
        if (ec == std::errc() && end == value.data() + value.size() && length >= 0) {
            t->contentLength.store(length, std::memory_order_relaxed);
        }
    }
    return bytes;
}

CURLcode Transfer::OnSslContext(CURL* /*easy*/, void* sslContext, void* self) {
    static_cast<Transfer*>(self)->trust_->AddTo(sslContext);
    return CURLE_OK;
}

// To be called once, when the transfer is over, since it moves the headers and the body out of
// this object. It settles a reply without body bytes, closes the file, maps a failed code to an
// error, checks where a partial reply ends and leaves the rest to Conclude.
HttpResponse Transfer::Finish(CURLcode code) {
    HttpResponse response;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    response.statusLine = statusLine_;
    response.headers = std::move(responseHeaders_);
    response.bytesReceived =
        sink_ == Sink::File ? fileBytes_ : static_cast<std::int64_t>(responseBody_.size());
    response.contentLength = contentLength.load(std::memory_order_relaxed);
    if (code == CURLE_OK && sink_ == Sink::Undecided && !bodyFile_.empty() && status >= 200 &&
        status < 300) {
        // A reply without a body byte: an empty 200 leaves an empty file, and a 206 without
        // one cannot continue anything.
        if (status == 206) {
            rangeError_ = "Partial reply without a body";
        } else if (OpenBodyFile(0)) {
            sink_ = Sink::File;
        }
        if (!rangeError_.empty() || !storageError_.empty()) {
            code = CURLE_WRITE_ERROR;
        }
    }
    // Closing comes before the code is judged because it can fail itself and turn a finished
    // transfer into a storage error.
    CloseBodyFile();
    if (sink_ == Sink::File) {
        response.bodyStart = bodyStart_;
        if (code == CURLE_OK && !storageError_.empty()) {
            code = CURLE_WRITE_ERROR; // the file's last bytes did not reach the disk
        }
    }

    if (code != CURLE_OK) {
        // libcurl reports a callback that stopped the transfer as a write error whatever the
        // cause, so the members tell a full disk from a wrong range or an oversized body.
        if (code == CURLE_WRITE_ERROR && !storageError_.empty()) {
            response.result = HttpResult::StorageError;
            // The system's reason alone: the caller knows the file and names its folder.
            response.error = storageError_;
        } else if (code == CURLE_WRITE_ERROR && !rangeError_.empty()) {
            response.result = HttpResult::ConnectionError;
            response.error = rangeError_;
        } else if (code == CURLE_WRITE_ERROR && bodyTooLarge_) {
            response.result = HttpResult::ConnectionError;
            response.error =
                "Response body larger than " +
                std::to_string(sink_ == Sink::File ? maxFileBodyBytes_ : maxBodyBytes_) + " bytes";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            response.result = HttpResult::ConnectionError;
            response.error = "Request timeout: " + CurlErrorText(code, errorBuffer_);
        } else {
            response.result = HttpResult::ConnectionError;
            response.error = CurlErrorText(code, errorBuffer_);
        }
        // A partial body is never handed out as if it were the answer.
        response.body.clear();
        return response;
    }
    if (status < 400 && sink_ == Sink::File && status == 206) {
        std::int64_t first = 0, last = 0, total = 0;
        // A server may send less than was asked for: "bytes 500-799/1000" ends at byte 799, and
        // 800 is not 1000, so the file is still incomplete although this reply arrived whole. An
        // unknown total cannot be checked and passes.
        if (ParseContentRange(response.Header("Content-Range"), first, last, total) && total >= 0 &&
            last + 1 != total) {
            response.result = HttpResult::ConnectionError;
            response.error = "Partial reply ends before the file does";
            return response;
        }
    }
    // The handle is not told to undo a Content-Encoding, so the bytes counted are those declared
    // and the length check can stay on. For a body written to a file, the one passed here is
    // empty.
    Conclude(response, method_, kind_, std::move(responseBody_));
    return response;
}

} // namespace net::detail
