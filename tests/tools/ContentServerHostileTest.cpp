// The content server against hostile clients: replies that would multiply the file, bodies far
// beyond any form, requests that never end, crowds of idle connections. Each row must leave the
// server serving the others, and the run prints the server's peak memory over all of them.
#include "tests/support/LoopbackServer.h"
#include "tests/tools/RawConnection.h"
#include "tests/tools/ToolProcess.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using toolstest::Fetch;
using toolstest::FetchOptions;
using toolstest::RawConnection;
using toolstest::ServerProcess;
using toolstest::TempFolder;

// Large enough that repeating it is costly: 2600 copies of 32 MB would come to about 81 GB for a
// single reply.
constexpr std::size_t kVideoSize = 32 * 1024 * 1024;
// In seconds, and text because it goes onto the server's command line. The waits in the row with
// the slow and idle clients are chosen around it.
constexpr const char* kRequestTimeout = "3";

std::string Pattern(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The second term shifts the letters by one more with each 4096 bytes, so blocks that
        // change places are noticed. Byte 1 is 'h'; byte 4096 is (28672 + 1) % 26 = 21, a 'v'.
        body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    }
    return body;
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Sends `head`, then `filler` again and again up to `limit` bytes while the server takes them
// and has not answered; the bytes it took. The answer, read until the server closes or for
// three seconds, goes to `reply`.
std::size_t Flood(RawConnection& connection, const std::string& head, const std::string& filler,
                  std::size_t limit, std::string& reply) {
    // `reply` must be empty on entry, or nothing after the head is sent. The limit is looked at
    // before each piece, so the result can pass it by up to one filler; a result below it means
    // that the server answered or stopped taking bytes.
    std::size_t sent = 0;
    if (connection.Send(head)) {
        sent += head.size();
        while (sent < limit && reply.empty() && connection.Send(filler)) {
            sent += filler.size();
            // A look without waiting after each piece, so that an early refusal ends the flood at
            // once.
            reply += connection.Receive(0);
        }
    }
    reply += connection.Receive(3);
    return sent;
}

// A row opens its own connections and gets the server handed in; the name marks its failures in
// the output.
struct Row {
    const char* name;
    std::function<void(ServerProcess&)> run;
};

// All rows run one after the other against the same server process, so what one leaves behind
// weighs on the next, and the peak memory printed at the end covers them all.
TEST(ContentServerHostileInput, EveryRowLeavesTheServerSmallAndServingOthers) {
    TempFolder folder("hostile");
    const fs::path root = folder.Path() / "root";
    const std::string video = Pattern(kVideoSize);
    Write(root / "videos" / "big.mp4", video);
    Write(root / "online.html", "<p>online</p>\n");
    Write(root / "API_dev" / "external.php" / "app_translation",
          R"({"translate_version": 2, "translate_url": "translations/AppTranslate.csv"})");
    ServerProcess server(root, {"--request-timeout", kRequestTimeout});
    ASSERT_GT(server.Port(), 0) << server.Log();
    const std::string size = std::to_string(kVideoSize);
    // Far less than the 1.5 GB that two of the rows announce. Staying below it shows that the
    // server cut the sender off and did not swallow what it was given.
    const std::size_t kFlood = 32 * 1024 * 1024;

    // The functions hold the test's locals by reference, so they may run only within this test, as
    // the loop below does.
    const Row rows[] = {
        {"four requests of 2600 whole ranges at once",
         [&](ServerProcess& s) {
             // One range here and 2599 from the loop. All of them cover the whole file, so the
             // reply must be a single copy of it.
             std::string range = "Range: bytes=0-";
             for (int i = 1; i < 2600; ++i) {
                 range += ",0-";
             }
             // Sized before the threads start, because each thread writes through a reference to
             // its element; a vector that grew meanwhile would move them.
             std::vector<toolstest::Fetched> got(4);
             std::vector<std::thread> clients;
             for (auto& result : got) {
                 clients.emplace_back([&s, &result, range] {
                     FetchOptions options;
                     options.headers = {range};
                     result = Fetch(s.Url("http", "/videos/big.mp4"), options);
                 });
             }
             // The results may be read only after every thread has finished.
             for (auto& client : clients) {
                 client.join();
             }
             for (const auto& result : got) {
                 EXPECT_EQ(result.status, 206);
                 EXPECT_EQ(result.Header("Content-Range"),
                           "bytes 0-" + std::to_string(kVideoSize - 1) + "/" + size);
                 EXPECT_EQ(result.Header("Content-Length"), size);
                 // Compared as a plain condition, since an EXPECT_EQ that failed would try to
                 // print both 32 MB strings.
                 EXPECT_TRUE(result.body == video) << "received " << result.body.size();
             }
         }},
        {"two plain GETs at once",
         [&](ServerProcess& s) {
             toolstest::Fetched first, second;
             std::thread other([&] { first = Fetch(s.Url("http", "/videos/big.mp4")); });
             second = Fetch(s.Url("http", "/videos/big.mp4"));
             // Joined before `first` is read, as the other thread writes it.
             other.join();
             EXPECT_TRUE(first.body == video) << "received " << first.body.size();
             EXPECT_TRUE(second.body == video) << "received " << second.body.size();
         }},
        {"a 1.5 GB POST to a page",
         [&](ServerProcess& s) {
             RawConnection c(s.Port());
             std::string reply;
             EXPECT_LT(Flood(c,
                             "POST /online.html HTTP/1.1\r\nHost: x\r\n"
                             "Content-Length: 1500000000\r\n\r\n",
                             std::string(65536, 'x'), kFlood, reply),
                       kFlood);
             EXPECT_TRUE(reply.starts_with("HTTP/1.1 404 ")) << reply;
             // The rest of the announced body never comes, so the connection cannot be used for
             // another request and has to be closed.
             EXPECT_TRUE(c.ClosedWithin(3));
         }},
        {"a 1.5 GB POST to the API",
         [&](ServerProcess& s) {
             RawConnection c(s.Port());
             std::string reply;
             EXPECT_LT(Flood(c,
                             "POST /API_dev/external.php/app_translation HTTP/1.1\r\nHost: "
                             "x\r\nContent-Length: 1500000000\r\n\r\n",
                             std::string(65536, 'x'), kFlood, reply),
                       kFlood);
             // The announced length alone is enough to refuse, before the body has arrived.
             EXPECT_TRUE(reply.starts_with("HTTP/1.1 413 ")) << reply;
             EXPECT_TRUE(c.ClosedWithin(3));
         }},
        {"an endless chunked POST to the API",
         [&](ServerProcess& s) {
             RawConnection c(s.Port());
             std::string reply;
             // No length is announced here, so the server has to count as it reads. Each piece is
             // one complete chunk: 10000 in hexadecimal is 65536 bytes. The chunk of size zero
             // that would end the body never comes.
             EXPECT_LT(Flood(c,
                             "POST /API_dev/external.php/app_translation HTTP/1.1\r\nHost: "
                             "x\r\nTransfer-Encoding: chunked\r\n\r\n",
                             "10000\r\n" + std::string(65536, 'x') + "\r\n", kFlood, reply),
                       kFlood);
             EXPECT_TRUE(c.ClosedWithin(3));
         }},
        {"a head of endless header lines",
         [&](ServerProcess& s) {
             RawConnection c(s.Port());
             std::string reply;
             // Each line is 10 + 4000 + 2 = 4012 bytes and harmless by itself; the blank line that
             // would end the head never follows.
             EXPECT_LT(Flood(c, "GET /online.html HTTP/1.1\r\n",
                             "X-Filler: " + std::string(4000, 'x') + "\r\n", kFlood, reply),
                       kFlood);
             EXPECT_TRUE(c.ClosedWithin(3));
         }},
        {"40 clients sending a header line a second, 200 idle ones",
         [&](ServerProcess& s) {
             // From addresses of their own: the bound on one client's connections must not
             // fall on the client that is served meanwhile.
             std::vector<std::unique_ptr<RawConnection>> slow;
             std::vector<std::unique_ptr<RawConnection>> idle;
             for (int i = 0; i < 40; ++i) {
                 slow.push_back(std::make_unique<RawConnection>(s.Port(), "127.0.0.2"));
                 slow.back()->Send("GET /online.html HTTP/1.1\r\n");
             }
             for (int i = 0; i < 200; ++i) {
                 idle.push_back(std::make_unique<RawConnection>(s.Port(), "127.0.0.3"));
             }
             for (const auto& c : slow) {
                 // A failed assertion leaves only this row's function; the check that others are
                 // served still follows.
                 ASSERT_TRUE(c->Connected());
             }
             for (const auto& c : idle) {
                 ASSERT_TRUE(c->Connected());
             }
             FetchOptions quick;
             // Shorter than the three seconds of the request time, so the answer has to come while
             // the crowd is still connected and not after it was cleared away.
             quick.timeoutMs = 2000;
             const auto served = Fetch(s.Url("http", "/online.html"), quick);
             EXPECT_EQ(served.code, CURLE_OK) << curl_easy_strerror(served.code);
             EXPECT_EQ(served.body, "<p>online</p>\n");

             // Each of them is closed once its request time is over; the slow ones keep
             // sending until then.
             const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(7);
             // Starts at 240 so that the loop is entered; each pass then counts again from zero.
             std::size_t open = slow.size() + idle.size();
             while (open > 0 && std::chrono::steady_clock::now() < until) {
                 open = 0;
                 for (auto& c : slow) {
                     if (!c->ClosedWithin(0)) {
                         // Keeps the connection busy with one more line a second. That must not
                         // buy it more time, since the limit is for the whole request and not for
                         // the pause between lines.
                         c->Send("X-Slow: 1\r\n");
                         ++open;
                     }
                 }
                 for (auto& c : idle) {
                     open += c->ClosedWithin(0) ? 0 : 1;
                 }
                 // A second between passes while any are open, and no wait after the last one has
                 // gone.
                 std::this_thread::sleep_for(std::chrono::milliseconds(open > 0 ? 1000 : 0));
             }
             EXPECT_EQ(open, 0u) << "connections still open after their request time";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.run(server);
        // Whatever the row did, the others are served.
        FetchOptions quick;
        quick.timeoutMs = 2000;
        EXPECT_EQ(Fetch(server.Url("http", "/online.html"), quick).status, 200);
    }

    // Stopped before the log is read, so that the figure found there takes in every row.
    server.Stop();
    const std::string log = server.Log();
    const std::size_t at = log.find("museum-content-server: peak memory ");
    // Only the last 2000 characters of the log are shown on a failure.
    ASSERT_NE(at, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    // Cut at the end of the line; if there is no newline, the rest of the log is taken.
    const std::string line = log.substr(at, log.find('\n', at) - at);
    std::cout << "[ figure   ] content server over the hostile rows (a " << kVideoSize / 1048576
              << " MB video): " << line.substr(line.find("peak memory")) << std::endl;
    // Skips the seven characters of "memory " and so records the figure without the words.
    RecordProperty("server_peak_memory", line.substr(line.find("memory ") + 7));
}

// Over TLS the handshake is part of the request's time: connections that never start it, or
// stop half-way, are closed, and a client that does is served meanwhile.
TEST(ContentServerHostileInput, TlsHandshakesThatNeverEndAreClosedInTheRequestTime) {
    // The request time is one second here, which keeps the wait for sixty stuck connections short.
    TempFolder folder("hostile-tls");
    const fs::path root = folder.Path() / "root";
    Write(root / "online.html", "<p>online</p>\n");
    const auto& ca = testsupport::TestCa::Get();
    Write(folder.Path() / "cert.pem", ca.CertificatePem(testsupport::ServerCertificate::Trusted));
    Write(folder.Path() / "key.pem", ca.KeyPem(testsupport::ServerCertificate::Trusted));
    ServerProcess server(root, {"--tls-cert", (folder.Path() / "cert.pem").string(), "--tls-key",
                                (folder.Path() / "key.pem").string(), "--request-timeout", "1"});
    ASSERT_GT(server.Port(), 0) << server.Log();

    // Silent ones, and ones that send the start of a ClientHello and no more.
    std::vector<std::unique_ptr<RawConnection>> stuck;
    for (int i = 0; i < 60; ++i) {
        stuck.push_back(std::make_unique<RawConnection>(server.Port(), "127.0.0.2"));
        ASSERT_TRUE(stuck.back()->Connected());
        // Every second connection, thirty of the sixty, sends something; the others stay silent
        // from the start.
        if (i % 2 == 1) {
            // The length is spelled out because there are zero bytes inside; without it only the
            // first four would be sent.
            stuck.back()->Send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc", 9));
        }
    }
    FetchOptions options;
    // The client checks the server's certificate against the test authority, so a completed fetch
    // also means a completed handshake.
    options.caFile = ca.CaFile().string();
    options.timeoutMs = 2000;
    const auto served = Fetch(server.Url("https", "/online.html"), options);
    EXPECT_EQ(served.code, CURLE_OK) << curl_easy_strerror(served.code);
    EXPECT_EQ(served.body, "<p>online</p>\n");
    int open = 0;
    for (auto& c : stuck) {
        // Waits up to three seconds for each in turn. They were opened at nearly the same time, so
        // once the first has been closed the others should need hardly any waiting.
        open += c->ClosedWithin(3) ? 0 : 1;
    }
    EXPECT_EQ(open, 0) << "connections still open after their request time";
}

} // namespace
