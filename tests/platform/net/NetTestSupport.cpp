/*
 * Holds the request cases shared by the network tests, together with the helpers that run and
 * judge them. A case builds its request from a CaseServers, a test sends it and calls
 * PumpUntilDone, and ExpectCase then compares the finished request with the expected result,
 * status, error and body before it runs the case's own extra check. Cases that store a body in a
 * file agree on its path through a tag, which BodyFile, BodyFilePath and ReadBodyFile turn into
 * the same name.
 */
#include "tests/platform/net/NetTestSupport.h"

#include "tests/platform/media/MediaFixtures.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace nettest {

using net::HttpRequest;
using net::HttpResult;
using net::MultipartForm;
using testsupport::LoopbackServer;
using testsupport::RawLoopbackServer;

// Starts a server that plays one scripted reply and returns its address. The server is kept in
// `raw`, so it lives as long as the CaseServers; a local one would be gone before the request is
// sent.
std::string CaseServers::Raw(RawLoopbackServer::Script script, const std::string& path) {
    raw.push_back(std::make_unique<RawLoopbackServer>(std::move(script)));
    return raw.back()->Url(path);
}

namespace {

// The process id keeps test programs that run at the same time apart, and the tag keeps the cases
// of one program apart. Two cases with the same tag would share a file.
std::string BodyFilePath(const std::string& tag) {
    return testing::TempDir() + "body-file-" + std::to_string(::getpid()) + "-" + tag;
}

// A file for a case's body, holding `content` before the request.
std::string BodyFile(const std::string& tag, const std::string& content = "") {
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the path is handed out. Older content from an earlier run is cut off.
    std::ofstream(BodyFilePath(tag), std::ios::binary | std::ios::trunc) << content;
    return BodyFilePath(tag);
}

// Takes the same tag as BodyFile. A file that cannot be opened reads as an empty string, just like
// an empty file.
std::string ReadBodyFile(const std::string& tag) {
    std::ifstream in(BodyFilePath(tag), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

// Returns true once every request in the list is done, and false when kRequestLimitSeconds run out
// first. An empty list gives true after one Pump.
bool PumpUntilDone(net::HttpClient& client,
                   const std::vector<std::shared_ptr<net::HttpRequest>>& requests) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kRequestLimitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Pumped before the check, since a request only becomes done through Pump. The requests
        // are then asked in the same round, without another sleep.
        client.Pump();
        bool all = true;
        for (const auto& request : requests) {
            all = all && request->Done();
        }
        if (all) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Must be called after the request is done. The ASSERT leaves only this function, not the calling
// test, so a caller that goes on has to check for itself.
void ExpectCase(const RequestCase& c, const net::HttpRequest& request, CaseServers& servers) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(request.Done()) << c.name;
    testing::Test::RecordProperty("error_text", request.Error());
    EXPECT_EQ(ToString(request.Result()), ToString(c.result)) << c.name << ": " << request.Error();
    EXPECT_EQ(request.Status(), c.status) << c.name;
    // Three kinds of expectation: an empty text demands that there is no error, kAnyError demands
    // some error of whatever wording, and any other text must occur somewhere in the error.
    if (c.errorContains.empty()) {
        EXPECT_EQ(request.Error(), "") << c.name;
    } else if (c.errorContains == kAnyError) {
        EXPECT_FALSE(request.Error().empty()) << c.name;
    } else {
        EXPECT_NE(request.Error().find(c.errorContains), std::string::npos)
            << c.name << ": error was \"" << request.Error() << "\"";
    }
    // An unset body means the case does not check it; an empty string is a real expectation that
    // the body is empty.
    if (c.body) {
        EXPECT_EQ(request.Text(), *c.body) << c.name;
    }
    // Holds for every case that ends this way, even where a status of 200 and a byte count remain
    // from the part that did arrive.
    if (request.Result() == HttpResult::ConnectionError) {
        EXPECT_TRUE(request.Bytes().empty()) << c.name << ": a failed request kept a body";
    }
    // Runs last, with the servers still alive, so it can compare what the server saw with what the
    // request holds.
    if (c.more) {
        c.more(request, servers);
    }
}

namespace {

// Builds the first n bytes of the body the loopback server produces, from the server's own
// PatternByte, so expected and sent data cannot drift apart.
std::string Pattern(std::size_t n) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        text[i] = LoopbackServer::PatternByte(i);
    }
    return text;
}

std::string AsString(const media::test::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Two rows of three pixels with three bytes each make the 18 bytes of packedRows. The texture case
// expects this width and height back.
std::string SmallPng() {
    media::test::PngFixture png;
    png.width = 3;
    png.height = 2;
    png.colorType = 2; // RGB
    png.packedRows = media::test::Bytes(3 * 2 * 3, 0x80);
    return AsString(media::test::EncodePng(png));
}

// 4410 frames at 22050 per second last 0.2 seconds, and the single amplitude gives one channel.
// The audio case expects exactly these numbers.
std::string ShortTone() {
    return AsString(media::test::EncodeVorbisSine(22050, 4410, 440.0, {0.5f}));
}

// The braces fill a case in this order: name, request builder, result, status, error text, body,
// extra check, and at the end the client options, which stay at their defaults when left out. The
// builders run later, once per test, and so get fresh servers.
std::vector<RequestCase> MakeCases() {
    std::vector<RequestCase> cases;
    auto add = [&](RequestCase c) { cases.push_back(std::move(c)); };

    // The escaped %26 and %3D belong to the value: `pair` must arrive as "a&b=c". If they were
    // decoded before the query is split, the server would see a separate parameter `b`.
    add({"get-with-percent-encoded-query",
         [](CaseServers& s) {
             return HttpRequest::Get(s.http.Url("/echo?name=caf%C3%A9%20au%20lait&pair=a%26b%3Dc"));
         },
         HttpResult::Success, 200, "", "GET name=café au lait&pair=a&b=c",
         [](const HttpRequest& r, CaseServers& s) {
             const auto seen = s.http.LastRequest();
             EXPECT_EQ(seen.method, "GET");
             EXPECT_EQ(seen.params.find("pair")->second, "a&b=c");
             EXPECT_EQ(r.Response().Header("content-type"), "text/plain");
         }});

    // The reply holds only the method and an empty query, hence "PUT " with its trailing space.
    // The body and the headers are checked in what the server recorded.
    add({"put-json-with-content-type-and-header",
         [](CaseServers& s) {
             auto r = HttpRequest::Put(s.http.Url("/echo"), R"({"plate":12,"seen":true})",
                                       "application/json");
             r->SetHeader("X-Museum-Device", "kiosk-7");
             return r;
         },
         HttpResult::Success, 200, "", "PUT ",
         [](const HttpRequest&, CaseServers& s) {
             const auto seen = s.http.LastRequest();
             EXPECT_EQ(seen.method, "PUT");
             EXPECT_EQ(seen.body, R"({"plate":12,"seen":true})");
             EXPECT_EQ(seen.Header("Content-Type"), "application/json");
             EXPECT_EQ(seen.Header("X-Museum-Device"), "kiosk-7");
         }});

    add({"post-multipart-form-with-fields",
         [](CaseServers& s) {
             MultipartForm form;
             form.AddField("visitor", "Ana Lúcia").AddField("lang", "pt");
             form.AddFile("note", "note.txt", "line one\nline two", "text/plain");
             return HttpRequest::Post(s.http.Url("/echo"), std::move(form));
         },
         HttpResult::Success, 200, "", std::nullopt,
         [](const HttpRequest&, CaseServers& s) {
             const auto seen = s.http.LastRequest();
             EXPECT_EQ(seen.method, "POST");
             EXPECT_NE(seen.Header("Content-Type").find("multipart/form-data"), std::string::npos);
             std::map<std::string, testsupport::RecordedRequest::FilePart> parts;
             for (const auto& p : seen.parts) {
                 // Keyed by name, so the count of 3 below also shows that the three names arrived
                 // distinct.
                 parts[p.name] = p;
             }
             ASSERT_EQ(parts.size(), 3u);
             EXPECT_EQ(parts["visitor"].content, "Ana Lúcia");
             EXPECT_EQ(parts["lang"].content, "pt");
             EXPECT_EQ(parts["note"].fileName, "note.txt");
             EXPECT_EQ(parts["note"].contentType, "text/plain");
             EXPECT_EQ(parts["note"].content, "line one\nline two");
         }});

    // The length comes from the header alone while no body byte arrives. A request count of 1
    // shows that no second request was made to learn the size.
    add({"head-reports-content-length-without-body",
         [](CaseServers& s) { return HttpRequest::Head(s.http.Url("/bytes?n=1234")); },
         HttpResult::Success, 200, "", "",
         [](const HttpRequest& r, CaseServers& s) {
             EXPECT_EQ(r.ContentLength(), 1234);
             EXPECT_EQ(r.BytesReceived(), 0);
             EXPECT_EQ(s.http.RequestCount(), 1);
         }});

    add({"get-large-body-counts-every-byte",
         [](CaseServers& s) { return HttpRequest::Get(s.http.Url("/bytes?n=300000")); },
         HttpResult::Success, 200, "", Pattern(300000),
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_EQ(r.BytesReceived(), 300000);
             EXPECT_EQ(r.ContentLength(), 300000);
             EXPECT_EQ(r.DownloadProgress(), 1.0);
         }});

    // A chunked reply announces no total, so ContentLength() stays at -1 while the received bytes
    // are still counted.
    add({"chunked-body-has-no-content-length",
         [](CaseServers& s) { return HttpRequest::Get(s.http.Url("/chunked?n=5000")); },
         HttpResult::Success, 200, "", Pattern(5000),
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_EQ(r.ContentLength(), -1);
             EXPECT_EQ(r.BytesReceived(), 5000);
         }});

    // No header arrives before the 0.2 seconds are over, so the status stays 0.
    add({"timeout-before-headers",
         [](CaseServers& s) {
             auto r = HttpRequest::Get(s.http.Url("/stall-headers"));
             r->SetTimeout(0.2);
             return r;
         },
         HttpResult::ConnectionError, 0, "Request timeout", std::nullopt, nullptr});

    // The stall comes after 3000 of 10000 bytes. Status, length and count survive the timeout, but
    // the 3000 bytes themselves must be gone, which ExpectCase checks for every connection error.
    add({"timeout-mid-body-keeps-no-partial-body",
         [](CaseServers& s) {
             auto r = HttpRequest::Get(s.http.Url("/stall-body?n=10000&after=3000"));
             r->SetTimeout(0.3);
             return r;
         },
         HttpResult::ConnectionError, 200, "Request timeout", std::nullopt,
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_EQ(r.BytesReceived(), 3000);
             EXPECT_EQ(r.ContentLength(), 10000);
         }});

    // Unlike a connection error, a protocol error keeps the body the server sent, and its error
    // text is the status line.
    add({"status-404-is-protocol-error",
         [](CaseServers& s) { return HttpRequest::Get(s.http.Url("/status/404")); },
         HttpResult::ProtocolError, 404, "HTTP/1.1 404 Not Found", "status 404", nullptr});

    add({"status-500-is-protocol-error",
         [](CaseServers& s) { return HttpRequest::Get(s.http.Url("/status/500")); },
         HttpResult::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error", "status 500",
         [](const HttpRequest& r, CaseServers&) {
             // Equality is needed here because the table's error text is only searched for as a
             // part.
             EXPECT_EQ(r.Error(), "HTTP/1.1 500 Internal Server Error");
         }});

    // "onnect" without its first letter matches the word in either case.
    add({"connection-refused-is-connection-error",
         [](CaseServers&) {
             return HttpRequest::Get(
                 "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/x");
         },
         HttpResult::ConnectionError, 0, "onnect", std::nullopt, nullptr});

    // The second value of the script is the number of bytes to send: the length of the headers
    // plus 300. The connection is thus reset after 300 of the 1000 announced body bytes, when
    // status 200 is already known.
    add({"reset-mid-body-is-connection-error",
         [](CaseServers& s) {
             return HttpRequest::Get(
                 s.Raw({"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x'),
                        std::string("HTTP/1.1 200 OK\r\nContent-Length: "
                                    "1000\r\n\r\n")
                                .size() +
                            300,
                        true}));
         },
         HttpResult::ConnectionError, 200, kAnyError, std::nullopt, nullptr});

    // Here npos sends the whole script and the connection closes normally. Only the announced
    // length reveals the loss: 40 of 100 bytes arrived, so this must not count as success.
    add({"body-shorter-than-content-length-is-connection-error",
         [](CaseServers& s) {
             return HttpRequest::Get(
                 s.Raw({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" +
                            std::string(40, 'y'),
                        std::string::npos, false}));
         },
         HttpResult::ConnectionError, 200, kAnyError, std::nullopt,
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_EQ(r.ContentLength(), 100);
             EXPECT_EQ(r.BytesReceived(), 40);
         }});

    // The counterpart of the case above: with no announced length, the close of the connection is
    // the regular end of the body.
    add({"missing-content-length-reads-to-close",
         [](CaseServers& s) {
             return HttpRequest::Get(s.Raw({"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                                            "no length here",
                                            std::string::npos, false}));
         },
         HttpResult::Success, 200, "", "no length here",
         [](const HttpRequest& r, CaseServers&) { EXPECT_EQ(r.ContentLength(), -1); }});

    // The invented reason phrase shows that the error repeats the line from the wire and not a
    // standard text looked up by number.
    add({"error-status-line-as-received",
         [](CaseServers& s) {
             return HttpRequest::Get(s.Raw({"HTTP/1.1 418 Teapot Of The Museum\r\nContent-Length: "
                                            "0\r\nConnection: close\r\n\r\n",
                                            std::string::npos, false}));
         },
         HttpResult::ProtocolError, 418, "HTTP/1.1 418 Teapot Of The Museum", "", nullptr});

    add({"redirects-within-bound-are-followed",
         [](CaseServers& s) { return HttpRequest::Get(s.http.Url("/redirect?n=3")); },
         HttpResult::Success, 200, "", "arrived", nullptr});

    // Three redirects are followed and six are not, so the bound lies between them. The status is
    // that of the last redirect reply received.
    add({"redirects-past-bound-are-refused",
         [](CaseServers& s) { return HttpRequest::Get(s.http.Url("/redirect?n=6")); },
         HttpResult::ConnectionError, 302, "redirects", std::nullopt, nullptr});

    add({"redirect-to-ftp-is-refused",
         [](CaseServers& s) {
             return HttpRequest::Get(s.http.Url("/redirect-to?url=ftp%3A%2F%2F127.0.0.1%2Fx"));
         },
         HttpResult::ConnectionError, 302, "ftp", std::nullopt, nullptr});

    // A reply from the network must not lead the client to a local file, so besides the error the
    // body has to be empty.
    add({"redirect-to-file-is-refused",
         [](CaseServers& s) {
             return HttpRequest::Get(s.http.Url("/redirect-to?url=file%3A%2F%2F%2Fetc%2Fpasswd"));
         },
         HttpResult::ConnectionError, 302, kAnyError, std::nullopt,
         [](const HttpRequest& r, CaseServers&) { EXPECT_TRUE(r.Bytes().empty()); }});

    // Refused before any server is involved, which leaves the status at 0.
    add({"file-address-is-refused",
         [](CaseServers&) { return HttpRequest::Get("file:///etc/passwd"); },
         HttpResult::ConnectionError, 0, "Unsupported protocol", std::nullopt, nullptr});

    add({"ftp-address-is-refused",
         [](CaseServers&) { return HttpRequest::Get("ftp://127.0.0.1/plates.zip"); },
         HttpResult::ConnectionError, 0, "Unsupported protocol", std::nullopt, nullptr});

    // Sent as it stands, the value would end its own line and start a second header, X-Injected.
    // The request must fail before it leaves, so the server counts none.
    add({"header-with-line-break-is-refused",
         [](CaseServers& s) {
             auto r = HttpRequest::Get(s.http.Url("/echo"));
             r->SetHeader("X-Note", "a\r\nX-Injected: 1");
             return r;
         },
         HttpResult::DataProcessingError, 0, "Malformed request header", std::nullopt,
         [](const HttpRequest&, CaseServers& s) { EXPECT_EQ(s.http.RequestCount(), 0); }});

    // The picture is registered inside the builder, so the server knows the path before the
    // request is sent.
    add({"texture-download-decodes-png",
         [](CaseServers& s) {
             s.http.Serve("/plate.png", SmallPng(), "image/png");
             return HttpRequest::GetTexture(s.http.Url("/plate.png"));
         },
         HttpResult::Success, 200, "", std::nullopt,
         [](const HttpRequest& r, CaseServers&) {
             ASSERT_TRUE(r.Response().texture.has_value());
             EXPECT_EQ(r.Response().texture->width, 3);
             EXPECT_EQ(r.Response().texture->height, 2);
         }});

    // The transfer itself worked, so the status stays 200; only the decoding afterwards turns the
    // result into an error.
    add({"texture-download-of-garbage-is-data-processing-error",
         [](CaseServers& s) {
             s.http.Serve("/broken.png", "this is no picture", "image/png");
             return HttpRequest::GetTexture(s.http.Url("/broken.png"));
         },
         HttpResult::DataProcessingError, 200, "Texture could not be decoded", std::nullopt,
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_FALSE(r.Response().texture.has_value());
         }});

    add({"audio-download-decodes-vorbis",
         [](CaseServers& s) {
             s.http.Serve("/tone.ogg", ShortTone(), "audio/ogg");
             return HttpRequest::GetAudio(s.http.Url("/tone.ogg"));
         },
         HttpResult::Success, 200, "", std::nullopt,
         [](const HttpRequest& r, CaseServers&) {
             ASSERT_TRUE(r.Response().audio.has_value());
             EXPECT_EQ(r.Response().audio->channels, 1);
             EXPECT_EQ(r.Response().audio->sampleRate, 22050);
             EXPECT_EQ(r.Response().audio->FrameCount(), 4410u);
         }});

    add({"audio-download-of-garbage-is-data-processing-error",
         [](CaseServers& s) {
             s.http.Serve("/broken.ogg", "OggS but not really", "audio/ogg");
             return HttpRequest::GetAudio(s.http.Url("/broken.ogg"));
         },
         HttpResult::DataProcessingError, 200, "Audio could not be decoded", std::nullopt,
         nullptr});

    // Needs a name because the options are changed after construction. A body of 50000 bytes meets
    // a bound of 1000.
    RequestCase tooLarge{
        "body-over-memory-bound-fails-like-a-broken-connection",
        [](CaseServers& s) { return HttpRequest::Get(s.http.Url("/bytes?n=50000")); },
        HttpResult::ConnectionError,
        200,
        "larger than 1000 bytes",
        std::nullopt,
        nullptr,
        {}};
    tooLarge.options.maxBodyBytes = 1000;
    add(std::move(tooLarge));

    // 8388608 is 8 * 1024 * 1024, so 9000000 bytes exceed the bound that applies when the options
    // set none.
    add({"default-memory-bound-is-a-few-megabytes",
         [](CaseServers& s) { return HttpRequest::Get(s.http.Url("/bytes?n=9000000")); },
         HttpResult::ConnectionError, 200, "larger than 8388608 bytes", std::nullopt, nullptr});

    // Bodies that go to a file instead of memory.
    add({"body-file-takes-a-body-beyond-the-memory-bound",
         [](CaseServers& s) {
             auto r = HttpRequest::Get(s.http.Url("/bytes?n=9000000"));
             r->SaveBodyTo(BodyFile("large", "older bytes"));
             return r;
         },
         HttpResult::Success, 200, "", "",
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_EQ(r.Response().bodyStart, 0);
             const std::string stored = ReadBodyFile("large");
             ASSERT_EQ(stored.size(), 9000000u);
             // The pattern repeats after 26 letters, so the 27th character is 'a' again.
             EXPECT_EQ(stored.substr(0, 27), "abcdefghijklmnopqrstuvwxyza");
             EXPECT_EQ(stored.back(), LoopbackServer::PatternByte(8999999));
         }});
    // The reply covers bytes 400 to 999, which is 600 bytes. They follow the 400 kept ones, so the
    // file ends at 1000 bytes with no trace of the junk. BytesReceived() counts this reply only,
    // without the part already stored.
    add({"body-file-continues-at-the-resume-point",
         [](CaseServers& s) {
             s.http.Serve("/part.mp4", Pattern(1000), "video/mp4");
             // What a cancelled reply wrote past the resume point goes.
             auto r = HttpRequest::Get(s.http.Url("/part.mp4"));
             r->SaveBodyTo(BodyFile("resumed", Pattern(400) + "junk past the point"), 400);
             return r;
         },
         HttpResult::Success, 206, "", "",
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_EQ(r.Response().Header("Content-Range"), "bytes 400-999/1000");
             EXPECT_EQ(r.Response().bodyStart, 400);
             EXPECT_EQ(r.BytesReceived(), 600);
             EXPECT_EQ(ReadBodyFile("resumed"), Pattern(1000));
         }});
    // With 100 bytes stored, writing at 400 would leave a gap of 300 bytes that no reply ever
    // filled. The request fails instead and the file keeps what it had.
    add({"body-file-shorter-than-the-resume-point-is-refused",
         [](CaseServers& s) {
             s.http.Serve("/short.mp4", Pattern(1000), "video/mp4");
             auto r = HttpRequest::Get(s.http.Url("/short.mp4"));
             r->SaveBodyTo(BodyFile("short", Pattern(100)), 400);
             return r;
         },
         HttpResult::ConnectionError, 206, "shorter", "",
         [](const HttpRequest&, CaseServers&) {
             EXPECT_EQ(ReadBodyFile("short"), Pattern(100)) << "nothing is added to it";
         }});
    // Status 200 instead of 206 means that the body starts at byte 0, whatever resume point was
    // asked for. Keeping the first 10 stale bytes would mix two versions, so the file is rewritten
    // from its start and bodyStart is 0.
    add({"body-file-rewritten-by-a-whole-reply",
         [](CaseServers& s) {
             // A server without ranges answers the whole file.
             auto r = HttpRequest::Get(
                 s.Raw({"HTTP/1.1 200 OK\r\nContent-Length: 300\r\nConnection: close\r\n\r\n" +
                            Pattern(300),
                        std::string::npos, false}));
             r->SaveBodyTo(BodyFile("whole", "stale bytes of another version"), 10);
             return r;
         },
         HttpResult::Success, 200, "", "",
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_EQ(r.Response().bodyStart, 0);
             EXPECT_EQ(ReadBodyFile("whole"), Pattern(300));
         }});
    // The text of an error page must not replace stored data. It stays in memory, where Text()
    // finds it, and bodyStart is -1 because nothing went to the file.
    add({"body-file-keeps-out-an-error-reply",
         [](CaseServers& s) {
             auto r = HttpRequest::Get(s.http.Url("/status/404"));
             r->SaveBodyTo(BodyFile("error", "kept"));
             return r;
         },
         HttpResult::ProtocolError, 404, "404", "status 404",
         [](const HttpRequest& r, CaseServers&) {
             EXPECT_EQ(r.Response().bodyStart, -1);
             EXPECT_EQ(ReadBodyFile("error"), "kept");
         }});
    // A successful reply without a single body byte must still clear the older content.
    add({"body-file-of-an-empty-reply-is-empty",
         [](CaseServers& s) {
             s.http.Serve("/empty.mp4", "", "video/mp4");
             auto r = HttpRequest::Get(s.http.Url("/empty.mp4"));
             r->SaveBodyTo(BodyFile("empty", "older"));
             return r;
         },
         HttpResult::Success, 200, "", "",
         [](const HttpRequest&, CaseServers&) { EXPECT_EQ(ReadBodyFile("empty"), ""); }});
    // The path lies in a folder that was never created, so opening the file fails. Status 200
    // shows that the reply had begun, and the result is kept apart from network failures.
    add({"body-file-that-cannot-be-written-is-a-storage-error",
         [](CaseServers& s) {
             auto r = HttpRequest::Get(s.http.Url("/bytes?n=300"));
             r->SaveBodyTo(BodyFilePath("missing") + "-folder/video.mp4");
             return r;
         },
         HttpResult::StorageError, 200, "No such file or directory", "", nullptr});
    // Files have a bound of their own, maxFileBodyBytes, separate from the one for bodies in
    // memory.
    RequestCase fileTooLarge{"body-file-beyond-its-bound-fails-like-a-broken-connection",
                             [](CaseServers& s) {
                                 auto r = HttpRequest::Get(s.http.Url("/bytes?n=50000"));
                                 r->SaveBodyTo(BodyFile("bounded"));
                                 return r;
                             },
                             HttpResult::ConnectionError,
                             200,
                             "larger than 1000 bytes",
                             std::nullopt,
                             nullptr,
                             {}};
    fileTooLarge.options.maxFileBodyBytes = 1000;
    add(std::move(fileTooLarge));
    return cases;
}

} // namespace

// Built on the first call and then shared, so it is ready whenever a test file asks for it while
// registering its tests, whatever the order in which static objects are set up.
const std::vector<RequestCase>& RequestCases() {
    static const std::vector<RequestCase> cases = MakeCases();
    return cases;
}

} // namespace nettest
