/*
 * Runs the content server as a separate process on folders of made-up files and checks what a curl
 * client gets from it. One group of tests shares a single server that was told, through its
 * command line, to damage the answers for chosen paths, and compares the curl result, status,
 * headers and body with a table. The other tests start servers of their own for the stored
 * translation answer, HTTPS and refused paths, or run the program just for its exit status. Files
 * must be in place before the requests that read them, and a fault with a count is used up by
 * requests, so the order of fetches matters there.
 */
#include "tests/support/LoopbackServer.h"
#include "tests/tools/ToolProcess.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using toolstest::Fetch;
using toolstest::FetchOptions;
using toolstest::ServerProcess;
using toolstest::TempFolder;

// Length of each made-up video; the expected byte counts derive from it, such as 5000 for half,
// 9999 for all but the last byte and 9900 for a length shortened by 100.
constexpr std::size_t kSize = 10000;

// Repeats the alphabet, so a body with bytes lost or shifted does not compare equal. Byte 5000,
// for example, is 'i', because 5000 % 26 is 8.
std::string Body() {
    std::string body(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    return body;
}

// Creates the parent folders first because an ofstream does not. Binary mode keeps the size equal
// to the string's length, and the temporary stream closes at the end of the statement, so the file
// is complete on return.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A content folder with one video per case, so that each case's fault has its own path.
struct Case {
    // Also the file's stem, so "reset1" is fetched as /videos/reset1.mp4. It must be unique, or
    // two rows would share one file and its faults.
    const char* name;
    // The text after '=' in the --fault argument; null: the file gets no fault.
    const char* mode;
    // How the transfer itself ended. An HTTP error is still CURLE_OK here, since its answer
    // arrives in full.
    CURLcode code;
    // The status curl had read when the transfer ended, so a connection reset in the body still
    // shows 200.
    long status;
    // The body bytes that arrive; npos: the whole body.
    std::size_t received;
    bool follow = false;
};

// Two rows show how the declared length decides the result. "longer" promises 10100 bytes and
// sends 10000, so curl reports a partial file; "shorter" promises 9900, so curl stops there and is
// content.
const Case kCases[] = {
    {"plain", nullptr, CURLE_OK, 200, std::string::npos},
    {"status500", "status:500", CURLE_OK, 500, 11},
    {"status503", "status:503", CURLE_OK, 503, 11},
    {"status404", "status:404", CURLE_OK, 404, 11},
    {"reset0", "reset:0", CURLE_RECV_ERROR, 200, 0},
    {"reset1", "reset:1", CURLE_RECV_ERROR, 200, 1},
    {"resethalf", "reset:half", CURLE_RECV_ERROR, 200, kSize / 2},
    {"resetlast", "reset:last", CURLE_RECV_ERROR, 200, kSize - 1},
    {"stallheaders", "stall:0", CURLE_OPERATION_TIMEDOUT, 200, 0},
    {"stallbody", "stall:half", CURLE_OPERATION_TIMEDOUT, 200, kSize / 2},
    {"longer", "length:+100", CURLE_PARTIAL_FILE, 200, kSize},
    {"shorter", "length:-100", CURLE_OK, 200, kSize - 100},
    {"nolength", "length:none", CURLE_OK, 200, std::string::npos},
    {"loop", "redirect:loop", CURLE_TOO_MANY_REDIRECTS, 302, 0, true},
    {"tofile", "redirect:file", CURLE_UNSUPPORTED_PROTOCOL, 302, 0, true},
    {"toftp", "redirect:ftp", CURLE_UNSUPPORTED_PROTOCOL, 302, 0, true},
};

// The server lives for the whole suite, so anything a request changes in it is seen by later
// tests. That is why the counted fault has a file of its own, twice.mp4, which one test alone
// fetches.
class ContentServerFaults : public ::testing::Test {
protected:
    // The files and the fault arguments are collected first, since the faults are handed over when
    // the process starts.
    static void SetUpTestSuite() {
        folder_ = new TempFolder("faults");
        const fs::path root = folder_->Path() / "root";
        std::vector<std::string> args;
        for (const Case& c : kCases) {
            Write(root / "videos" / (std::string(c.name) + ".mp4"), Body());
            if (c.mode != nullptr) {
                args.push_back("--fault");
                // For the row "status500" this gives /videos/status500.mp4=status:500.
                args.push_back(std::string("/videos/") + c.name + ".mp4=" + c.mode);
            }
        }
        Write(root / "videos" / "twice.mp4", Body());
        // The suffix *2 limits the fault to two requests. It is outside kCases because its answer
        // depends on how often it was asked for.
        args.insert(args.end(), {"--fault", "/videos/twice.mp4=status:503*2"});
        server_ = new ServerProcess(root, args);
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves from.
        delete server_;
        delete folder_;
    }

    // Static because gtest makes a new fixture object for each test, while these two must outlast
    // them all.
    static TempFolder* folder_;
    static ServerProcess* server_;
};

TempFolder* ContentServerFaults::folder_ = nullptr;
ServerProcess* ContentServerFaults::server_ = nullptr;

TEST_F(ContentServerFaults, EachFaultShowsAsTheClientSeesIt) {
    // Without a port each row would fail for the same reason, so the test stops here and shows the
    // server's log.
    ASSERT_GT(server_->Port(), 0) << server_->Log();
    const std::string body = Body();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FetchOptions options;
        options.follow = c.follow;
        // Keeps the wait short in the two stall rows, which end only when the client gives up.
        options.stallSeconds = 1;
        const auto got =
            Fetch(server_->Url("http", std::string("/videos/") + c.name + ".mp4"), options);
        EXPECT_EQ(got.code, c.code) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, c.status);
        // Only a 200 has the video as its body, so the received count plays no part in the status
        // and redirect rows.
        if (c.status == 200) {
            const std::size_t n = c.received == std::string::npos ? kSize : c.received;
            EXPECT_EQ(got.body, body.substr(0, n)) << "received " << got.body.size();
        }
    }
}

// The previous test sees how a transfer ends; this one checks the headers that cause it. The
// loop's Location is its own URL, so following it cannot end, and the other two redirects keep the
// same file but change the scheme.
TEST_F(ContentServerFaults, DeclaredLengthsAndRedirectTargetsAreTheFaultsOwn) {
    const struct {
        const char* name;
        const char* header;
        std::string expected; // empty: the header is absent
    } rows[] = {
        {"plain", "Content-Length", std::to_string(kSize)},
        {"longer", "Content-Length", std::to_string(kSize + 100)},
        {"shorter", "Content-Length", std::to_string(kSize - 100)},
        {"nolength", "Content-Length", ""},
        {"loop", "Location", server_->Url("http", "/videos/loop.mp4")},
        {"tofile", "Location",
         "file://" + fs::absolute(folder_->Path() / "root" / "videos" / "tofile.mp4").string()},
        {"toftp", "Location", server_->Url("ftp", "/videos/toftp.mp4")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = Fetch(server_->Url("http", std::string("/videos/") + row.name + ".mp4"));
        // An absent header reads as an empty string below, so its presence is checked separately
        // to tell it from an empty value.
        EXPECT_EQ(got.HasHeader(row.header), !row.expected.empty()) << got.headers;
        EXPECT_EQ(got.Header(row.header), row.expected);
    }
}

// The fetches of twice.mp4 must stay in this order: the first two use up the count, and the third
// gets the untouched file.
TEST_F(ContentServerFaults, ACountedFaultPassesAfterItsCountAndHeadUsesNoBodyFault) {
    const std::string url = server_->Url("http", "/videos/twice.mp4");
    EXPECT_EQ(Fetch(url).status, 503);
    EXPECT_EQ(Fetch(url).status, 503);
    const auto third = Fetch(url);
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.body, Body());

    // A size check sees the length a body fault declares, and leaves the fault in place.
    FetchOptions head;
    head.head = true;
    const auto checked = Fetch(server_->Url("http", "/videos/resethalf.mp4"), head);
    EXPECT_EQ(checked.code, CURLE_OK);
    EXPECT_EQ(checked.Header("Content-Length"), std::to_string(kSize));
    // The full request after the HEAD still breaks off, which shows that the HEAD did not remove
    // the fault.
    EXPECT_EQ(Fetch(server_->Url("http", "/videos/resethalf.mp4")).code, CURLE_RECV_ERROR);
}

TEST(ContentServer, ServesTheContentFolderAndTheTranslationAnswer) {
    TempFolder folder("content");
    const fs::path root = folder.Path() / "root";
    Write(root / "online.html", "<p>online</p>\n");
    Write(root / "translations" / "AppTranslate.csv", "key,pt_br,es_pe\nmenu.site,Novo,Nuevo\n");
    Write(root / "videos" / "flor01.mp4", Body());
    // Here external.php is a folder and the answer a plain file in it. Its link is stored
    // relative, while the server is expected to send it as an absolute URL.
    Write(root / "API_dev" / "external.php" / "app_translation",
          R"({"translate_version": 2, "translate_url": "translations/AppTranslate.csv"})");
    // This file does exist under the root, so a 404 for it below comes from a refusal and not from
    // a missing file. Its text is what the rows search each body for.
    Write(root / "secret.txt", "not served");

    // Each pass starts its own server on the same files: the stored version 2 is expected first,
    // then 9 from the option.
    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden ? "with --translation-version" : "as stored");
        ServerProcess server(root, overridden
                                       ? std::vector<std::string>{"--translation-version", "9"}
                                       : std::vector<std::string>{});
        ASSERT_GT(server.Port(), 0) << server.Log();
        // The app's form without fields, an empty multipart form, a plain GET.
        for (const auto& [post, multipart] :
             {std::pair{true, false}, {true, true}, {false, false}}) {
            SCOPED_TRACE(post ? (multipart ? "empty multipart" : "empty form") : "GET");
            FetchOptions options;
            options.post = post;
            options.multipart = multipart;
            const auto answer =
                Fetch(server.Url("http", "/API_dev/external.php/app_translation"), options);
            ASSERT_EQ(answer.status, 200);
            const auto json = nlohmann::json::parse(answer.body);
            EXPECT_EQ(json.at("translate_version"), overridden ? 9 : 2);
            const std::string url = json.at("translate_url");
            EXPECT_EQ(url, server.Url("http", "/translations/AppTranslate.csv"));
            // Fetches the link exactly as it was given, so an address that only looks right would
            // fail here.
            EXPECT_NE(Fetch(url).body.find("menu.site,Novo"), std::string::npos);
        }
    }

    ServerProcess server(root, {});
    // The last two secret.txt rows try to climb out of videos/, once with plain dots and once with
    // %2e, the encoded dot.
    const struct {
        std::string path;
        long status;
    } rows[] = {
        {"/online.html", 200},
        {"/videos/flor01.mp4", 200},
        {"/videos/missing.mp4", 404},
        {"/secret.txt", 404},
        {"/videos/../secret.txt", 404},
        {"/videos/%2e%2e/secret.txt", 404},
        {"/API_dev/external.php/unknown", 404},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const auto got = Fetch(server.Url("http", row.path));
        EXPECT_EQ(got.status, row.status);
        EXPECT_EQ(got.body.find("not served"), std::string::npos);
    }
    FetchOptions head;
    head.head = true;
    EXPECT_EQ(Fetch(server.Url("http", "/videos/flor01.mp4"), head).Header("Content-Length"),
              std::to_string(kSize));
}

TEST(ContentServer, HttpsAndAThrottledBodyArriveWhole) {
    TempFolder folder("tls");
    const fs::path root = folder.Path() / "root";
    Write(root / "videos" / "Aves_plate001.mp4", Body());
    Write(root / "translations" / "AppTranslate.csv", "key,pt_br,es_pe\n");
    const auto& ca = testsupport::TestCa::Get();
    // The certificate and key are written beside the root, not in it, so they are not part of the
    // served content.
    Write(folder.Path() / "cert.pem", ca.CertificatePem(testsupport::ServerCertificate::Trusted));
    Write(folder.Path() / "key.pem", ca.KeyPem(testsupport::ServerCertificate::Trusted));

    ServerProcess server(root, {"--tls-cert", (folder.Path() / "cert.pem").string(), "--tls-key",
                                (folder.Path() / "key.pem").string(), "--rate", "40000"});
    ASSERT_GT(server.Port(), 0) << server.Log();
    FetchOptions options;
    // Curl accepts the server's certificate only with this file; the last fetch leaves it out and
    // must fail.
    options.caFile = ca.CaFile().string();
    const auto video = Fetch(server.Url("https", "/videos/Aves_plate001.mp4"), options);
    EXPECT_EQ(video.code, CURLE_OK) << curl_easy_strerror(video.code);
    EXPECT_EQ(video.body, Body());

    options.post = true;
    const auto answer =
        Fetch(server.Url("https", "/API_dev/external.php/app_translation"), options);
    ASSERT_EQ(answer.code, CURLE_OK);
    // The link has to follow the scheme of the server, so over TLS it starts with https.
    EXPECT_EQ(nlohmann::json::parse(answer.body).at("translate_url"),
              server.Url("https", "/translations/AppTranslate.csv"));

    // Without the test CA the certificate is refused.
    EXPECT_EQ(Fetch(server.Url("https", "/videos/Aves_plate001.mp4")).code,
              CURLE_PEER_FAILED_VERIFICATION);
}

TEST(ContentServer, BadCommandLinesAreRefusedWithStatusTwo) {
    TempFolder folder("usage");
    const std::string root = folder.Path().string();
    // Each row spoils one thing: an absent root, a fault without '=', an unknown mode, a reset
    // position that is neither a number nor a known word, a count of zero, a rate of zero, a
    // certificate without its key, and an option without its value.
    const std::vector<std::vector<std::string>> rows = {
        {"--root", (folder.Path() / "absent").string()},
        {"--root", root, "--fault", "/videos/*"},
        {"--root", root, "--fault", "*=explode"},
        {"--root", root, "--fault", "*=reset:some"},
        {"--root", root, "--fault", "*=status:503*0"},
        {"--root", root, "--rate", "0"},
        {"--root", root, "--tls-cert", "cert.pem"},
        {"--root", root, "--port"},
    };
    for (const auto& row : rows) {
        // The program's own path comes first, as the arguments are a whole command line.
        std::vector<std::string> args = {MUSEUM_CONTENT_SERVER};
        args.insert(args.end(), row.begin(), row.end());
        std::string line;
        for (const auto& a : row) {
            line += a + " ";
        }
        EXPECT_EQ(toolstest::RunTool(args, folder.Path() / "out.log"), 2) << line;
    }
}

} // namespace
