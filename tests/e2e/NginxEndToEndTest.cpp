// The real museum-ar binary against a web server we did not write: nginx, run with the
// repository's deploy/nginx.conf over HTTPS, serving the demo content.
#include "platform/net/BlockingHttp.h"
#include "platform/net/HttpRequest.h"
#include "tests/e2e/NginxServer.h"
#include "tests/security/SecretScan.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Plates.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2etest::NginxServer;

// A missing or unreadable file gives an empty string and no error, so callers that depend on the
// content must check for that themselves. Binary mode keeps the bytes as they are on disk, which
// the byte-for-byte comparisons below need.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The demo content, made once for the build tree: every test case runs in a process of its
// own, and a fresh set takes several seconds. The generator leaves a complete folder alone,
// and the lock keeps test processes that run at the same time from making it twice at once.
const fs::path& DemoContent(std::string& error) {
    // The path is fixed at build time and shared by the test processes, unlike base_, which
    // carries the process id.
    static const fs::path folder = MUSEUM_E2E_CONTENT_DIR;
    // The lambda runs once per process and its result is kept, failure included: a later call
    // repeats the same message without starting the generator again.
    static std::string made = [] {
        fs::create_directories(folder.parent_path());
        const std::string lockFile = folder.string() + ".lock";
        // The lock file lies beside the folder, not in it, so it can exist before the folder does;
        // only the parent must be there first. O_CLOEXEC keeps the descriptor out of the
        // generator: an flock lock lasts until the last copy of its descriptor is closed, so an
        // inherited one could outlive the close below.
        const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // LOCK_EX blocks until another test process has let go of the lock; by then the folder is
        // usually complete and the generator has nothing to do.
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            // The open may have succeeded and only the lock failed, so the descriptor is closed
            // just in that case.
            if (lock >= 0) {
                ::close(lock);
            }
            return std::string("cannot lock ") + lockFile;
        }
        // The camera's video is for the browser's fake camera; one second keeps the folder small.
        apptest::ChildProcess maker({MUSEUM_DEMO_CONTENT, "--out", folder.string(), "--plates",
                                     apptest::PlatesDir().string(), "--camera-video-seconds", "1"},
                                    folder.string() + ".log");
        // The lock is held for the whole run of the generator and released by the close after it,
        // whatever the status.
        const int status = maker.Wait(std::chrono::seconds(600));
        ::close(lock);
        // A zero status alone is not enough: the marker file must be there too, so a folder
        // without it is never handed to nginx.
        if (status != 0 || !fs::is_regular_file(folder / "content-complete.json")) {
            return "museum-demo-content failed: " + maker.Output();
        }
        return std::string();
    }();
    // Set on every call, with an empty string for success, so a caller need not clear its variable
    // first.
    error = made;
    return folder;
}

// Gives each test its own running nginx. SetUp builds in a fixed order: the shared content, the
// site, then the server that links both into its prefix folder. Everything a test writes lies
// below base_.
class NginxEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        // The skip comes before anything is made, so TearDown, which still runs, finds server_
        // null and base_ empty and has nothing to stop or remove.
        if (NginxServer::Program().empty()) {
            GTEST_SKIP() << "nginx is not installed (Debian package nginx, listed in "
                            "deps/debian-packages.txt); the real-server test cannot run";
        }
        ASSERT_TRUE(apptest::HavePlates());
        // The process id keeps tests that run at the same time apart. Ids are reused, so a folder
        // kept by an earlier failed run may have the same name and is cleared first.
        base_ = fs::path(testing::TempDir()) / ("nginx-e2e-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        std::string error;
        content_ = DemoContent(error);
        ASSERT_TRUE(error.empty()) << error;
        // This also creates base_ itself, as create_directories makes missing parents; RunApp
        // later writes its script and log there.
        WriteSite(base_ / "site");
        server_ = std::make_unique<NginxServer>(base_ / "nginx", content_, base_ / "site");
        // The constructor reports a failed start through Error() and does not throw, so without
        // this check a test would go on against a server that is not running.
        ASSERT_TRUE(server_->Error().empty()) << server_->Error();
    }
    void TearDown() override {
        // nginx is stopped before its folder goes, since its logs and pid file are inside. After a
        // failure the folder stays, with the app's log, the screenshots and nginx's logs to look
        // at.
        server_.reset();
        if (!HasFailure()) {
            // The error_code overload does not throw, so a file that cannot be removed does not
            // turn a passed test into a failed one.
            std::error_code ignored;
            fs::remove_all(base_, ignored);
        }
    }

    // Runs the app headless on the wall clock with the visitor script, against nginx.
    int RunApp(const std::string& script, std::string& output) {
        const fs::path scriptFile = base_ / "visit.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the app is started to read it.
        std::ofstream(scriptFile) << script;
        const std::string base = server_->Base();
        std::vector<std::string> args =
            apptest::HeadlessVisitArgs(MUSEUM_AR_BINARY, scriptFile, base_, base);
        // These settings point the app at this server and let it accept the certificate: ca_file
        // names the test CA that signed it. The camera is a synthetic one that follows the path
        // file from the demo content, so no device is needed.
        args.insert(args.end(), {"--set", "exhibition_url=" + base + "/exhibition.html", "--set",
                                 "ca_file=" + testsupport::TestCa::Get().CaFile().string(), "--set",
                                 "packaged_assets=" + content_.string(), "--set",
                                 "camera=synthetic:" + (content_ / "camera-path.json").string()});
        // The language matters to the script, which expects Portuguese labels such as "Iniciar"
        // and the pt_br column of the table. HOME inside base_ keeps files written there within
        // the test's folder.
        apptest::ChildProcess app(
            std::move(args), base_ / "app.log",
            {"LANG=pt_BR.UTF-8", "HOME=" + base_.string(), "PATH=/usr/bin:/bin"});
        // The limit covers the whole visit, so the waits in a script should be read together with
        // these 300 seconds.
        const int status = app.Wait(std::chrono::seconds(300));
        // Filled whatever the status is, so a caller can print the end of the output when the
        // visit fails.
        output = app.Output();
        return status;
    }

    // A stand-in for the browser build's site: a page, its script, its module beside a
    // compressed copy (any bytes: nginx does not look inside), a data file and a plate's
    // tracker data below packaged/ with its compressed copy.
    static void WriteSite(const fs::path& site) {
        // The files are written from the constants below, and the site test compares the answers
        // with the same constants, so a change to one needs no second edit.
        fs::create_directories(site);
        std::ofstream(site / "index.html") << kSitePage;
        std::ofstream(site / "app.js") << kSiteScript;
        std::ofstream(site / "app.wasm", std::ios::binary) << SiteModule();
        // These bytes are not a compression of app.wasm. Getting exactly them back for a gzip
        // request therefore shows that nginx sent the stored copy and did not compress the module
        // itself.
        std::ofstream(site / "app.wasm.gz", std::ios::binary) << kSiteModuleGz;
        std::ofstream(site / "app.data", std::ios::binary) << "packed assets";
        // One call makes both levels, packaged/ and targets/.
        fs::create_directories(site / "packaged/targets");
        std::ofstream(site / "packaged/targets/flor01.mtd", std::ios::binary) << kTrackerData;
        std::ofstream(site / "packaged/targets/flor01.mtd.gz", std::ios::binary) << kTrackerDataGz;
    }
    static std::string SiteModule() {
        // The explicit length of 8 is needed because the header begins with a zero byte; without
        // it the string would end there and be empty. With the 300 filler bytes the module is 308
        // bytes long.
        return std::string("\0asm\1\0\0\0", 8) + std::string(300, 'm');
    }
    static constexpr const char* kSitePage = "<!doctype html><script src=app.js></script>\n";
    // WriteSite puts no .gz file beside app.js, so a compressed answer for it has to be made by
    // nginx while serving. Its exact bytes are then unknown, and the site test checks only how
    // they begin.
    static constexpr const char* kSiteScript =
        "console.log('the museum in a browser, a script long enough to be worth compressing');\n";
    // The space after \x8b also ends the hex escape, which would otherwise take in any hex digits
    // that follow.
    static constexpr const char* kSiteModuleGz = "\x1f\x8b stand-in for the compressed module";
    static constexpr const char* kTrackerData = "a plate's tracker data";
    static constexpr const char* kTrackerDataGz = "\x1f\x8b stand-in for the compressed data";

    fs::path base_;
    fs::path content_;
    // A pointer, so the server can be started late in SetUp and stopped in TearDown before the
    // folder is removed.
    std::unique_ptr<NginxServer> server_;
};

// The end of the app's output, where a script's failure is named.
std::string Tail(const std::string& output) {
    // The size is compared before subtracting because it is unsigned and would wrap for short
    // output. With 10000 characters the result starts at 6000; with 4000 or fewer it is the whole
    // text.
    return output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
}

// The pt_br text of a row of a translation table.
std::string TableText(const std::string& table, const std::string& key) {
    // The newline in front ties the key to the start of a row and the comma behind it to the whole
    // key, so "menu.site" does not match a longer key that begins the same way. The table's very
    // first line has no newline before it and is never found.
    const std::size_t row = table.find("\n" + key + ",");
    if (row == std::string::npos) {
        return {};
    }
    // The 2 is for the newline and the comma around the key: with a row found at 100 and the 9
    // characters of "menu.site", the text starts at 111. It runs to the next comma, or to the end
    // of the table if there is none.
    const std::size_t start = row + key.size() + 2;
    return table.substr(start, table.find(',', start) - start);
}

// Runs one scripted visit and then checks what it left behind: the cached videos, the stored
// table, the screenshots, nginx's access log, and the absence of secrets in the texts written.
TEST_F(NginxEndToEnd, AWholeVisitOverHttpsFromNginx) {
    const std::string newerTable = Read(content_ / "translations" / "AppTranslate.csv");
    // The label is taken from the table nginx serves, not written into the test. Seeing it on the
    // menu after the log reports version 2 shows that the downloaded table reached the screen.
    const std::string siteLabel = TableText(newerTable, "menu.site");
    ASSERT_FALSE(siteLabel.empty());
    const fs::path shots = base_ / "shots";
    // Made before the run so the screenshot commands have a folder to write to.
    fs::create_directories(shots);
    // One command per line. The label and the two screenshot paths are spliced in between raw
    // strings, so the newlines at the edges of those strings matter: without them two commands
    // would run together. The order matters too: a tap or drag that follows a change of screen or
    // scene comes after a wait for it, as the buttons belong to that screen.
    const std::string script = R"(wait-until screen Menu 10
wait 0.2
expect-text Menu:ButtonContainer/StartButton Iniciar
wait-until log "table version 2 is in use" 30
wait 0.2
expect-text Menu:ButtonContainer/SiteButton ")" +
                               siteLabel + R"("
tap Menu:ButtonContainer/PresentationButton
wait-until screen Presentation 5
drag Presentation:Container/ScrollView 0 420 0.6
wait 0.5
tap Presentation:Container/TitleContainer/LibrasButton
wait-until scene Video 120
wait-until screen Player 10
wait 1.5
screenshot )" + (shots / "player.png").string() +
                               R"(
key back
wait-until scene Foundation 10
wait-until screen Presentation 10
tap Presentation:Container/ButtonContainer/BackButton
wait-until screen Menu 5
tap Menu:ButtonContainer/StartButton
wait-until scene AR 120
wait-until shown Targets/ImageTarget001/VideoPlane 60
wait 1
screenshot )" + (shots / "ar.png").string() +
                               R"(
tap AR:CloseButton
wait-until scene Foundation 10
wait-until screen Menu 10
)";
    std::string output;
    const int status = RunApp(script, output);
    // An EXPECT, so the checks below still run after a failed visit and show how far it came.
    EXPECT_EQ(status, 0) << Tail(output) << "\nnginx errors:\n" << server_->ErrorLog();

    // Every video the visit needed is in the cache, byte for byte what nginx served.
    int videos = 0;
    for (const auto& entry : fs::directory_iterator(content_ / "videos")) {
        const fs::path cached = base_ / "cache" / "videos" / entry.path().filename();
        const std::string name = entry.path().stem().string();
        if (entry.path().filename() == "manifest.json") {
            continue; // what the videos are checked against, not a video
        }
        // The script opens the Libras video of the presentation alone, so the videos of the other
        // sections are not required in the cache.
        const bool librasOfOtherSections = name == "Datasheet" || name == "Velmar" ||
                                           name == "Quorind" || name == "Tessk" ||
                                           name == "Project";
        if (librasOfOtherSections) {
            continue;
        }
        // Checked before the comparison, because Read gives an empty string for a missing file and
        // the message would then be about content instead of absence.
        ASSERT_TRUE(fs::is_regular_file(cached)) << name << " is not in the cache";
        EXPECT_EQ(Read(cached), Read(entry.path())) << name;
        ++videos;
    }
    // The count guards the loop above: with an empty or incomplete videos folder it would have
    // compared little and still passed. The total expected is 73.
    EXPECT_EQ(videos, 72 + 1) << "the AR videos and the presentation's Libras video";
    // The table is stored under data/, apart from the video cache, and must be the newer one
    // unchanged.
    EXPECT_EQ(Read(base_ / "data" / "AppTranslate.csv"), newerTable);
    for (const char* shot : {"player.png", "ar.png"}) {
        // A missing file counts as 0 bytes, since file_size would throw for it. The limit only
        // rules out an empty or broken picture; what the picture shows is not compared.
        EXPECT_GT(fs::exists(shots / shot) ? fs::file_size(shots / shot) : 0u, 1000u) << shot;
    }

    // What nginx saw: the app's calls, each answered without an error.
    const std::string access = server_->AccessLog();
    // Each text is the quoted request line together with the status behind it, so a call that was
    // made but refused does not match.
    for (const char* call : {"\"POST /API_dev/external.php/app_translation HTTP/1.1\" 200",
                             "\"GET /translations/AppTranslate.csv HTTP/1.1\" 200",
                             "\"GET /videos/Aves_plate001.mp4 HTTP/1.1\" 200",
                             "\"GET /videos/Presentation.mp4 HTTP/1.1\" 200"}) {
        EXPECT_NE(access.find(call), std::string::npos) << call << "\n" << Tail(access);
    }
    // The quote in the pattern is the one that closes the request line, so the number tested is
    // the status and not the size after it: HTTP/1.1" 404 153 matches, HTTP/1.1" 200 512 does not.
    const std::regex failed(R"re(" [45]\d\d )re");
    EXPECT_FALSE(std::regex_search(access, failed)) << Tail(access);

    // Nothing the run wrote shows a secret of the stored-text cipher.
    const auto secrets = securitytest::SecretFormsFromSettings(
        fs::path(MUSEUM_SOURCE_ROOT_FOR_TESTS) / "assets" / "settings.json");
    // Fatal, because without the forms to look for the search below would find nothing and pass.
    ASSERT_TRUE(secrets.error.empty()) << secrets.error;
    for (const auto& [what, text] :
         {std::pair{"the app's output", output}, std::pair{"nginx's access log", access},
          std::pair{"nginx's error log", server_->ErrorLog()}}) {
        // The failure names the text, the line and a label, which is enough to find the place
        // without printing the line itself.
        for (const auto& found : securitytest::FindSecrets(text, secrets.forms)) {
            ADD_FAILURE() << what << " line " << found.line << " shows " << found.label;
        }
    }
}

// The shipped configuration itself: the app's paths and methods answered, nothing else served.
TEST_F(NginxEndToEnd, TheShippedConfigurationServesOnlyWhatTheAppAsksFor) {
    net::HttpClientOptions options;
    // nginx presents a certificate of the test CA, so the client has to be given that CA before
    // any request here can succeed.
    options.caFile = testsupport::TestCa::Get().CaFile();
    const net::BlockingHttp http(options);
    const std::string base = server_->Base();
    const std::string video = Read(content_ / "videos" / "Aves_plate001.mp4");
    ASSERT_FALSE(video.empty());

    struct Case {
        const char* name;
        // Shared, since the loop performs the request and the checks after it read the answer from
        // the same object.
        std::shared_ptr<net::HttpRequest> request;
        long status;
        const char* contentType; // nullptr: not checked
    };
    net::MultipartForm form;
    form.AddField("app", "museum-ar");
    // Built ahead of the table because it needs a header. Both ends of a byte range count, so 0-9
    // asks for ten bytes, which is what substr(0, 10) is compared with below.
    auto range = net::HttpRequest::Get(base + "/videos/Aves_plate001.mp4");
    range->SetHeader("Range", "bytes=0-9");
    // The checks after the loop reach rows 2, 4, 5 and 6 by position: the POST answer, the video's
    // size, the video and its range. A new row belongs after those, or the numbers have to change
    // with it.
    const std::vector<Case> cases = {
        {"the connectivity page", net::HttpRequest::Get(base + "/online.html"), 200,
         "text/html; charset=utf-8"},
        {"the exhibition page", net::HttpRequest::Get(base + "/exhibition.html"), 200,
         "text/html; charset=utf-8"},
        {"the API answer to POST",
         net::HttpRequest::Post(base + "/API_dev/external.php/app_translation", form), 200,
         "application/json"},
        {"the API answer to GET",
         net::HttpRequest::Get(base + "/API_dev/external.php/app_translation"), 200,
         "application/json"},
        {"a video's size", net::HttpRequest::Head(base + "/videos/Aves_plate001.mp4"), 200,
         "video/mp4"},
        {"a video", net::HttpRequest::Get(base + "/videos/Aves_plate001.mp4"), 200, "video/mp4"},
        {"a range of a video", range, 206, "video/mp4"},
        {"the newer table", net::HttpRequest::Get(base + "/translations/AppTranslate.csv"), 200,
         "text/csv; charset=utf-8"},
        {"a missing video", net::HttpRequest::Get(base + "/videos/Aves_plate999.mp4"), 404,
         nullptr},
        {"a missing API answer",
         net::HttpRequest::Post(base + "/API_dev/external.php/app_nothing", form), 404, nullptr},
        {"the top", net::HttpRequest::Get(base + "/"), 404, nullptr},
        {"the tracker data", net::HttpRequest::Get(base + "/targets/Aves_plate001.mtd"), 404,
         nullptr},
        {"the camera path", net::HttpRequest::Get(base + "/camera-path.json"), 404, nullptr},
        {"the completion marker", net::HttpRequest::Get(base + "/content-complete.json"), 404,
         nullptr},
        {"the private key", net::HttpRequest::Get(base + "/../tls/server.key"), 404, nullptr},
        // nginx itself refuses an escaped climb above the root.
        {"the private key, escaped",
         net::HttpRequest::Get(base + "/videos/..%2f..%2ftls/server.key"), 400, nullptr},
        {"the configuration", net::HttpRequest::Get(base + "/nginx.conf"), 404, nullptr},
    };
    for (const Case& c : cases) {
        const net::HttpResponse& response = http.Perform(*c.request);
        EXPECT_EQ(response.status, c.status) << c.name << ": " << response.error;
        if (c.contentType != nullptr) {
            // The whole value is compared, so a lost or different charset fails as well as a wrong
            // type.
            EXPECT_EQ(response.Header("Content-Type"), c.contentType) << c.name;
        }
    }
    // A HEAD answer gives the length the file would have but carries no body, so both are checked.
    EXPECT_EQ(cases[4].request->Response().contentLength, static_cast<std::int64_t>(video.size()));
    EXPECT_TRUE(cases[4].request->Response().body.empty());
    EXPECT_EQ(cases[5].request->Text(), video);
    EXPECT_EQ(cases[6].request->Text(), video.substr(0, 10));
    // The last argument turns exceptions off: text that is not JSON gives a value that is no
    // object, and the next line fails with the text received.
    const nlohmann::json answer = nlohmann::json::parse(cases[2].request->Text(), nullptr, false);
    ASSERT_TRUE(answer.is_object()) << cases[2].request->Text();
    // The default of 0 makes a missing key fail the comparison.
    EXPECT_EQ(answer.value("translate_version", 0), 2);
    // The address includes the port picked for this run, so it matches only if the server wrote
    // the answer for itself.
    EXPECT_EQ(answer.value("translate_url", ""), base + "/translations/AppTranslate.csv");

    // Plain http on the same port is no way in, and without the test CA nothing is trusted.
    auto plain = net::HttpRequest::Get("http://127.0.0.1:" + std::to_string(server_->Port()) +
                                       "/online.html");
    // The port speaks TLS, so a plain request may get an error answer or none; the test asks only
    // that the page is not served.
    EXPECT_NE(http.Perform(*plain).status, 200);
    auto untrusted = net::HttpRequest::Get(base + "/online.html");
    // A client with default options does not know the test CA, so the certificate cannot be
    // verified.
    const net::HttpResponse& refused = net::BlockingHttp().Perform(*untrusted);
    EXPECT_FALSE(refused.Succeeded());
    // Zero tells a connection given up before any answer from one that was answered with an error
    // status.
    EXPECT_EQ(refused.status, 0) << "no answer is read from a server that is not trusted";
}

// The browser build's site under /app/: the right types, compressed for a client that takes it,
// and cross-origin isolated, with the content beside it loadable by the isolated page.
TEST_F(NginxEndToEnd, TheShippedConfigurationServesTheSiteCrossOriginIsolated) {
    net::HttpClientOptions options;
    options.caFile = testsupport::TestCa::Get().CaFile();
    const net::BlockingHttp http(options);
    const std::string base = server_->Base();
    // The two bytes that open a gzip stream. As a row's expected body they mean that only the
    // beginning is compared.
    const std::string gzipMagic = "\x1f\x8b";
    const struct {
        const char* path;
        bool gzip; // sends Accept-Encoding: gzip
        long status;
        const char* type;     // nullptr: not checked
        const char* encoding; // "": identity
        std::string body;     // "\x1f\x8b": any gzip stream; empty: not checked
    } rows[] = {
        {"/app/", false, 200, "text/html; charset=utf-8", "", kSitePage},
        {"/app/index.html", false, 200, "text/html; charset=utf-8", "", kSitePage},
        {"/app/app.js", false, 200, "text/javascript; charset=utf-8", "", kSiteScript},
        {"/app/app.js", true, 200, "text/javascript; charset=utf-8", "gzip", gzipMagic},
        {"/app/app.wasm", false, 200, "application/wasm", "", SiteModule()},
        {"/app/app.wasm", true, 200, "application/wasm", "gzip", kSiteModuleGz},
        {"/app/app.data", false, 200, "application/octet-stream", "", "packed assets"},
        {"/app/packaged/targets/flor01.mtd", false, 200, "application/octet-stream", "",
         kTrackerData},
        {"/app/packaged/targets/flor01.mtd", true, 200, "application/octet-stream", "gzip",
         kTrackerDataGz},
        {"/app/missing.js", false, 404, nullptr, "", ""},
    };
    // A new request is made for every row, so the Accept-Encoding header of one row does not carry
    // over to the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path) + (row.gzip ? " with gzip" : ""));
        auto request = net::HttpRequest::Get(base + row.path);
        if (row.gzip) {
            request->SetHeader("Accept-Encoding", "gzip");
        }
        const net::HttpResponse& response = http.Perform(*request);
        EXPECT_EQ(response.status, row.status) << response.error;
        if (row.type != nullptr) {
            EXPECT_EQ(response.Header("Content-Type"), row.type);
        }
        // Rows with an empty value require that no encoding is announced, the missing file
        // included, so a client that did not ask for gzip must not get it.
        EXPECT_EQ(response.Header("Content-Encoding"), row.encoding);
        const std::string body = request->Text();
        // This case has to come first: the marker is not empty and would otherwise be compared
        // with the whole body. The module's compressed copy begins with the same two bytes but is
        // longer, so it is compared in full.
        if (row.body == gzipMagic) {
            EXPECT_TRUE(body.starts_with(gzipMagic)) << body;
        } else if (!row.body.empty()) {
            EXPECT_EQ(body, row.body);
        }
        if (row.gzip) {
            // Without Vary a cache in between could give the compressed copy to a client that
            // cannot read it.
            EXPECT_EQ(response.Header("Vary"), "Accept-Encoding");
        }
        // Opener and embedder policy together make a page cross-origin isolated. They are checked
        // on every row, so the 404 answer must carry them as well.
        EXPECT_EQ(response.Header("Cross-Origin-Opener-Policy"), "same-origin");
        EXPECT_EQ(response.Header("Cross-Origin-Embedder-Policy"), "require-corp");
        EXPECT_EQ(response.Header("Cross-Origin-Resource-Policy"), "same-origin");
        if (row.status == 200) {
            // Names stay from build to build: every copy is revalidated, by its ETag.
            EXPECT_EQ(response.Header("Cache-Control"), "no-cache");
            EXPECT_FALSE(response.Header("ETag").empty());
        }
    }

    net::HttpClientOptions stay = options;
    // With redirects followed, the test would see the page behind /app/ and not the 301 itself.
    stay.maxRedirects = 0;
    auto bare = net::HttpRequest::Get(base + "/app");
    const net::HttpResponse& redirected = net::BlockingHttp(stay).Perform(*bare);
    EXPECT_EQ(redirected.status, 301);
    // Only the end is compared, which accepts a full address as well as a bare path.
    EXPECT_TRUE(redirected.Header("Location").ends_with("/app/")) << redirected.Header("Location");
    // These lie outside /app/, and an isolated page may load them only with a fitting resource
    // policy. The last path does not exist, so an error answer is covered too. HEAD is enough, as
    // only a header is read.
    for (const char* path : {"/videos/Aves_plate001.mp4", "/online.html",
                             "/translations/AppTranslate.csv", "/nothing-here"}) {
        auto content = net::HttpRequest::Head(base + path);
        EXPECT_EQ(http.Perform(*content).Header("Cross-Origin-Resource-Policy"), "same-origin")
            << path;
    }
}

} // namespace
