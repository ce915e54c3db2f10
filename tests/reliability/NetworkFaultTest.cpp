// The network rows of the fault matrix: each fault of the content server against the three
// download paths of the app (a video through the catalogue and the queue, the translation
// update, the size and existence checks), and what must hold afterwards.
#include "platform/engine/ConsoleCapture.h"
#include "server/NetworkService.h"
#include "tests/reliability/FaultFixture.h"
#include "tests/reliability/ResumeServer.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

using reliability::Body;
using reliability::ReadAll;
using reliability::TemporaryFiles;
using reliability::Tls;
namespace fs = std::filesystem;

constexpr std::size_t kVideoSize = 64 * 1024;
constexpr const char* kVideo = "flor05";
constexpr const char* kCachedVideo = "flor06";

// What a path must end with.
enum class Saved {
    No,       // refused: nothing under the final name, an older copy untouched
    Whole,    // the file is the server's whole copy
    AsServed, // the server declared a shorter body and sent just that: all a client can see
};

struct Row {
    const char* name;
    const char* mode; // the fault, as given to --fault after "PATTERN="
    Tls tls;
    Saved saved;
    int videoGetsMin, videoGetsMax; // GETs of the video, renewals and tries included
    int tableGetsMin, tableGetsMax; // GETs of the table, retries included
    bool sizeKnown;                 // the size check reads the true size
    bool existsKnown;               // the existence check, run after the size check, says yes
    // Where the server's validators change the video's lot: its own fault (null: `mode`) and
    // outcome (none: `saved`).
    const char* videoMode = nullptr;
    std::optional<Saved> videoSaved = std::nullopt;
    bool videoResumes = false; // a later GET of the video asks for the rest and gets it (206)
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// A video is tried twice per request and requested three more times after its first failure;
// a table is retried three times on the file store's shared counter. A stalled video is ended
// by the queue's time limit, once per request; a stalled table by the stall rule and then the
// time limit. A redirect loop is followed for at most five hops per try.
//
// The server vouches for its video (a strong ETag), so a video attempt cut short keeps what it
// received and the next one asks for the rest; one that added bytes is not a lost try. A cut
// at the same point of every reply then makes each reply shorter: cut at half, the kept part
// grows until a reply has nothing left to give before its cut, and the video fails after
// more GETs than the 8 a fault at the start costs; cut before the last byte, the part lacks
// one byte that never comes; a body one byte at a time, or stalled, would creep on for hours,
// so those faults last a few requests and the video then arrives whole. A reset may take with
// it bytes already sent, so the counts of the cut rows are ranges.
const Row kRows[] = {
    {"Status500", "status:500", Tls::None, Saved::No, 8, 8, 4, 4, false, false},
    {"Status503", "status:503", Tls::None, Saved::No, 8, 8, 4, 4, false, false},
    {"Status404", "status:404", Tls::None, Saved::No, 8, 8, 4, 4, false, false},
    {"Status503Once", "status:503*1", Tls::None, Saved::Whole, 2, 2, 2, 2, false, true},
    {"ResetAtStart", "reset:0", Tls::None, Saved::No, 8, 8, 4, 4, true, true},
    {"ResetAfterOneByte", "reset:1", Tls::None, Saved::No, 7, 7, 4, 4, true, true, "reset:1*6",
     Saved::Whole},
    {"ResetAtHalf",
     "reset:half",
     Tls::None,
     Saved::No,
     10,
     40,
     4,
     4,
     true,
     true,
     nullptr,
     {},
     true},
    {"ResetBeforeLastByte",
     "reset:last",
     Tls::None,
     Saved::No,
     8,
     16,
     4,
     4,
     true,
     true,
     nullptr,
     {},
     true},
    {"StallAfterHeaders", "stall:0", Tls::None, Saved::No, 4, 4, 2, 2, true, true},
    {"StallMidBody", "stall:half", Tls::None, Saved::No, 2, 2, 2, 2, true, true, "stall:half*1",
     Saved::Whole, true},
    {"LengthLarger", "length:+100", Tls::None, Saved::No, 8, 8, 4, 4, true, true},
    {"LengthSmaller", "length:-100", Tls::None, Saved::AsServed, 1, 1, 1, 1, true, true},
    {"LengthMissing", "length:none", Tls::None, Saved::Whole, 1, 1, 1, 1, true, true},
    {"RedirectLoop", "redirect:loop", Tls::None, Saved::No, 8, 48, 4, 24, false, false},
    {"RedirectToFile", "redirect:file", Tls::None, Saved::No, 8, 8, 4, 4, false, false},
    {"RedirectToFtp", "redirect:ftp", Tls::None, Saved::No, 8, 8, 4, 4, false, false},
    {"CertificateTrusted", nullptr, Tls::Trusted, Saved::Whole, 1, 1, 1, 1, true, true},
    {"CertificateExpired", nullptr, Tls::Expired, Saved::No, 0, 0, 0, 0, false, false},
    {"CertificateForAnotherHost", nullptr, Tls::WrongHost, Saved::No, 0, 0, 0, 0, false, false},
    {"CertificateUntrusted", nullptr, Tls::Untrusted, Saved::No, 0, 0, 0, 0, false, false},
};

std::string TableText(const std::string& word, std::size_t lines) {
    std::string text = "key,pt_br,es_pe\nmenu.title," + word + "," + word + "_es\n";
    for (std::size_t i = 0; text.size() < lines * 40; ++i) {
        text += "filler." + std::to_string(i) + "," + Body(word + std::to_string(i), 12) + ",\n";
    }
    return text;
}

class NetworkFaultTest : public reliability::FaultFixture, public testing::WithParamInterface<Row> {
protected:
    // Serves the content with the row's fault on `path`; the API may stay on plain HTTP
    // while the files are behind the row's certificate.
    void ServeRow(const std::string& path, const char* mode) {
        const Row& row = GetParam();
        std::vector<std::string> flags;
        if (mode != nullptr) {
            flags = {"--fault", path + "=" + mode};
        }
        files_ = &Serve(flags, row.tls);
        ASSERT_GT(files_->Port(), 0) << "the content server did not start";
        api_ = files_;
        if (row.tls != Tls::None) {
            Put(content_ / "API_dev" / "external.php" / "app_translation",
                R"({"translate_version": 2, "translate_url": ")" + files_->Base() +
                    R"(/translations/AppTranslate.csv"})");
            api_ = &Serve({});
            ASSERT_GT(api_->Port(), 0);
        }
        Point(files_->Base(), api_->Base());
    }
    int VideoGets() const {
        return files_->AwaitRequests("GET", std::string("/videos/") + kVideo + ".mp4",
                                     GetParam().videoGetsMin);
    }

    reliability::ContentServer* files_ = nullptr;
    reliability::ContentServer* api_ = nullptr;
};

TEST_P(NetworkFaultTest, AVideoThroughTheQueue) {
    const Row& row = GetParam();
    const Saved saved = row.videoSaved.value_or(row.saved);
    const std::string served = Body(kVideo, kVideoSize);
    const fs::path published = content_ / "videos" / (std::string(kVideo) + ".mp4");
    Put(published, served);
    // Published a while ago, as on a real server: a file not yet a second old gets only a weak
    // tag, which vouches for nothing.
    fs::last_write_time(published, fs::last_write_time(published) - std::chrono::hours(1));
    Put(content_ / "videos" / (std::string(kCachedVideo) + ".mp4"), "newer copy on the server");
    const fs::path file = cache_ / "videos" / (std::string(kVideo) + ".mp4");
    const fs::path older = cache_ / "videos" / (std::string(kCachedVideo) + ".mp4");
    Put(older, "older cached copy");
    ServeRow("/videos/flor0*.mp4", row.videoMode != nullptr ? row.videoMode : row.mode);
    Start();

    engine::ConsoleCapture console;
    std::optional<std::string> answer;
    bool failed = false;
    Videos().DownloadVideo(kCachedVideo, [&](const std::string& text) { answer = text; });
    EXPECT_EQ(answer, "VIDEO ALREADY DOWNLOADED");
    answer.reset();
    Videos().DownloadVideo(
        kVideo, [&](const std::string& text) { answer = text; }, [&] { failed = true; });
    ASSERT_TRUE(RunUntil([&] { return answer.has_value() || failed; }, 30.0))
        << "the request neither answered nor failed";
    // Frames enough for any late try to show itself.
    engine_->RunFrames(20, 0.05);

    EXPECT_EQ(failed, saved == Saved::No);
    EXPECT_GE(VideoGets(), row.videoGetsMin) << files_->Log();
    EXPECT_LE(VideoGets(), row.videoGetsMax) << files_->Log();
    EXPECT_EQ(files_->Requests("GET", std::string("/videos/") + kCachedVideo + ".mp4"), 0);
    if (row.videoResumes) {
        EXPECT_NE(files_->Log().find(std::string("GET /videos/") + kVideo + ".mp4 206"),
                  std::string::npos)
            << files_->Log();
    }
    EXPECT_EQ(ReadAll(older), "older cached copy") << "an older cached copy stays";
    switch (saved) {
    case Saved::No:
        EXPECT_FALSE(fs::exists(file)) << "nothing under the final name";
        EXPECT_FALSE(Videos().CheckFile(std::string(kVideo) + ".mp4"));
        EXPECT_TRUE(console.Contains(std::string(kVideo) + " video failed"))
            << "the failure is reported";
        break;
    case Saved::Whole:
        EXPECT_EQ(ReadAll(file), served);
        break;
    case Saved::AsServed:
        // The reply is consistent in itself: its length and its body agree, and nothing tells
        // a client that the file on the server is longer.
        EXPECT_EQ(ReadAll(file), served.substr(0, served.size() - 100));
        break;
    }
    EXPECT_TRUE(TemporaryFiles(cache_).empty());
    EXPECT_EQ(Queue().currentDownloads, 0) << "nothing is left running";
}

TEST_P(NetworkFaultTest, TheTranslationUpdate) {
    const Row& row = GetParam();
    const std::string older = TableText("Antigo", 50);
    const std::string served = TableText("Novo", 800);
    Put(data_ / "AppTranslate.csv", older);
    Put(content_ / "translations" / "AppTranslate.csv", served);
    ServeRow("/translations/AppTranslate.csv", row.mode);
    Start();
    ASSERT_EQ(Texts().GetValue("menu.title"), "Antigo") << "the stored table is in use";

    bool started = false;
    Texts().CheckLocalization();
    ASSERT_TRUE(RunUntil(
        [&] {
            started = started || Queue().hasStarted();
            return started && !Queue().hasStarted();
        },
        30.0))
        << "the table download never ran to its end";

    const int gets =
        files_->AwaitRequests("GET", "/translations/AppTranslate.csv", row.tableGetsMin);
    EXPECT_GE(gets, row.tableGetsMin) << files_->Log();
    EXPECT_LE(gets, row.tableGetsMax) << files_->Log();
    const std::string stored = ReadAll(data_ / "AppTranslate.csv");
    switch (row.saved) {
    case Saved::No:
        EXPECT_EQ(stored, older) << "the older table stays";
        EXPECT_EQ(Texts().GetValue("menu.title"), "Antigo");
        EXPECT_EQ(Texts().CheckCurrentVersion(), 0) << "a failed version is fetched again later";
        break;
    case Saved::Whole:
        EXPECT_EQ(stored, served);
        EXPECT_EQ(Texts().GetValue("menu.title"), "Novo");
        EXPECT_EQ(Texts().CheckCurrentVersion(), 2);
        break;
    case Saved::AsServed:
        EXPECT_EQ(stored, served.substr(0, served.size() - 100));
        EXPECT_EQ(Texts().GetValue("menu.title"), "Novo");
        break;
    }
    EXPECT_TRUE(TemporaryFiles(data_).empty());
}

TEST_P(NetworkFaultTest, TheSizeAndExistenceChecks) {
    const Row& row = GetParam();
    Put(content_ / "videos" / (std::string(kVideo) + ".mp4"), Body(kVideo, kVideoSize));
    ServeRow("/videos/flor05.mp4", row.mode);
    Start();

    engine::ConsoleCapture console;
    const std::string folder = files_->Base() + "/videos/";
    const std::int64_t total =
        Files().GetTotalFileSize(folder, {"flor05.mp4"}, {"videos/flor05.mp4"}, false);
    const bool exists = Files().AllFilesExists(folder, {"flor05.mp4"});
    EXPECT_EQ(total, row.sizeKnown ? static_cast<std::int64_t>(kVideoSize) : 0);
    EXPECT_EQ(console.Contains("Dont found file: flor05.mp4"), !row.sizeKnown);
    EXPECT_EQ(exists, row.existsKnown);
    EXPECT_EQ(files_->Requests("GET", "/videos/flor05.mp4"), 0) << "the checks send HEAD only";
    if (row.tls != Tls::None && row.saved == Saved::No) {
        // Refused in the handshake, like a network failure: no HTTP exchange took place, so
        // nothing was sent in the clear either.
        auto request = net::HttpRequest::Head(folder + "flor05.mp4");
        const net::HttpResponse& response = NetworkService::Get().Blocking().Perform(*request);
        EXPECT_EQ(response.result, net::HttpResult::ConnectionError);
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.statusLine.empty());
        EXPECT_EQ(files_->Requests("", ""), 0) << files_->Log();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, NetworkFaultTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) {
                             return std::string(row.param.name);
                         });

// The stall rule on its own, outside the queue's time limit: a transfer that receives nothing
// for 15 s of engine time is a failed attempt, retried on the shared counter, then reported.
class StallRuleTest : public reliability::FaultFixture,
                      public testing::WithParamInterface<const char*> {};

TEST_P(StallRuleTest, EndsEveryAttemptThatReceivesNothing) {
    Put(content_ / "videos" / "flor01.mp4", Body("flor01", kVideoSize));
    reliability::ContentServer& server =
        Serve({"--fault", std::string("/videos/flor01.mp4=") + GetParam()});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    Start();

    std::vector<bool> ends;
    const double begin = engine_->Time().time;
    AppManager::GetInstance()->StartTask(Files().DownloadFile(
        DownloadAndSave(server.Base() + "/videos/flor01.mp4", (data_ / "got").string(),
                        "flor01.mp4"),
        [&](bool failed) { ends.push_back(failed); }, nullptr, 0, 0, nullptr, nullptr, nullptr));
    ASSERT_TRUE(RunUntil([&] { return !ends.empty(); }, 20.0, 0.1));
    EXPECT_EQ(ends, std::vector<bool>{true});
    // Four attempts of 15 s each without a byte, on the engine's clock. The stall counts from
    // the last byte received, and the bytes before a mid-body stall arrive in wall time while
    // the engine is stepped 0.1 s a frame, so a slow machine (a sanitizer build) adds to each
    // attempt; it can never take less.
    const double elapsed = engine_->Time().time - begin;
    EXPECT_GE(elapsed, 4 * FileManager::STALL_SECONDS - 0.5);
    EXPECT_LE(elapsed, 4 * FileManager::STALL_SECONDS + 20.0);
    EXPECT_EQ(server.AwaitRequests("GET", "/videos/flor01.mp4", 4), 4);
    EXPECT_FALSE(fs::exists(data_ / "got" / "flor01.mp4"));
    EXPECT_TRUE(TemporaryFiles(data_).empty());
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallRuleTest, testing::Values("stall:0", "stall:half"),
                         [](const testing::TestParamInfo<const char*>& stall) {
                             return std::string(stall.index == 0 ? "AfterHeaders" : "MidBody");
                         });

// A slow but steady link, below 60 kB/s: bytes keep arriving, so nothing is stalled.
class SlowLinkTest : public reliability::FaultFixture {
protected:
    static constexpr std::size_t kRate = 40000;
};

TEST_F(SlowLinkTest, ATransferLongerThanTheStallLimitGoesOnWhileBytesArrive) {
    const std::string served = Body("flor02", 100 * 1000);
    Put(content_ / "videos" / "flor02.mp4", served);
    reliability::ContentServer& server = Serve({"--rate", std::to_string(kRate)});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    Start();

    std::vector<bool> ends;
    std::vector<float> progress;
    const double begin = engine_->Time().time;
    AppManager::GetInstance()->StartTask(Files().DownloadFile(
        server.Base() + "/videos/flor02.mp4", (data_ / "got").string(), "flor02.mp4",
        [&](bool failed) { ends.push_back(failed); }, nullptr, 0,
        static_cast<std::int64_t>(served.size()), [&](float p) { progress.push_back(p); }, nullptr,
        nullptr, -1, false));
    // About 2.5 s of wall time and some 60 s of engine time, four times the stall limit; a
    // piece of the body comes every 50 ms, that is about every 1.3 s of engine time.
    ASSERT_TRUE(RunUntil([&] { return !ends.empty(); }, 20.0, 0.4, 15));
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_GT(engine_->Time().time - begin, 2 * FileManager::STALL_SECONDS);
    EXPECT_EQ(server.Requests("GET", "/videos/flor02.mp4"), 1) << "no attempt was given up";
    EXPECT_EQ(ReadAll(data_ / "got" / "flor02.mp4"), served);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress never goes back";
    std::vector<float> steps = progress;
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    EXPECT_GE(steps.size(), 10u) << "progress is shown as the bytes come";
}

TEST_F(SlowLinkTest, VideosAndTheTableComeThroughTheQueue) {
    std::vector<std::string> served;
    for (const char* name : {"flor01", "flor02", "flor03"}) {
        served.push_back(Body(name, 60 * 1000));
        Put(content_ / "videos" / (std::string(name) + ".mp4"), served.back());
    }
    const std::string table = TableText("Novo", 1000);
    Put(content_ / "translations" / "AppTranslate.csv", table);
    reliability::ContentServer& server = Serve({"--rate", std::to_string(kRate)});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    Start();

    int answered = 0;
    bool failed = false;
    for (const char* name : {"flor01", "flor02", "flor03"}) {
        Videos().DownloadVideo(
            name, [&](const std::string&) { ++answered; }, [&] { failed = true; });
    }
    Texts().CheckLocalization();
    ASSERT_TRUE(RunRealTimeUntil(
        [&] { return failed || (answered == 3 && Texts().GetValue("menu.title") == "Novo"); },
        15.0))
        << server.Log();
    EXPECT_FALSE(failed);
    EXPECT_EQ(ReadAll(cache_ / "videos" / "flor01.mp4"), served[0]);
    EXPECT_EQ(ReadAll(cache_ / "videos" / "flor03.mp4"), served[2]);
    EXPECT_EQ(ReadAll(data_ / "AppTranslate.csv"), table);
    EXPECT_EQ(server.Requests("GET", "/videos/flor02.mp4"), 1);
    EXPECT_EQ(server.Requests("GET", "/translations/AppTranslate.csv"), 1);
}

// A link so slow that no video arrives within the queue's time limit of one attempt: each
// attempt keeps what it received under the server's ETag, and the next asks for the rest with
// If-Range. A server without ranges, or a file replaced there, starts over from zero.
struct ResumeRow {
    const char* name;
    bool ranges;
    bool ifRange;          // the server heeds If-Range
    std::size_t size;      // of the video at first
    std::size_t changedTo; // 0: never changes; else its size from the second request on
    bool arrives;
    int requestsMin, requestsMax;
    // What each request asked and got: W the whole file unasked, A asked for the rest under
    // the first ETag and got the whole file, P asked and got the rest; a final * repeats the
    // letter before it.
    const char* replies;
};

void PrintTo(const ResumeRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr std::size_t kSlowRate = 150 * 1000;

const ResumeRow kResumeRows[] = {
    // 5 MB at 150 kB/s: some 33 s of transfer in many attempts of the queue's 18 s.
    {"RangesResumeEachAttempt", true, true, 5 * 1000 * 1000, 0, true, 3, 60, "WP*"},
    {"AFileChangedOnTheServerComesWhole", true, true, 1500 * 1000, 100 * 1000, true, 2, 2, "WA"},
    // Four attempts as before: each gets the whole file from zero and none gets to its end.
    {"AServerWithoutRangesStartsOver", false, true, 1500 * 1000, 0, false, 4, 4, "WAAA"},
    // The rest of another version is never glued to the kept bytes: they go, and the file
    // comes whole.
    {"AServerThatIgnoresIfRange", true, false, 1500 * 1000, 1000 * 1000, true, 3, 3, "WPW"},
};

// Fetches flor07 from a resume server through the catalogue and the queue, to its end.
class ResumeFixture : public reliability::FaultFixture {
protected:
    void FetchFrom(const reliability::ResumeServer& server) {
        ASSERT_GT(server.Port(), 0);
        Point(server.Base(), server.Base());
        Start();
        Videos().DownloadVideo(
            "flor07", [&](const std::string& text) { answer_ = text; }, [&] { failed_ = true; });
        // Engine time runs some ten times faster than the wall clock, so an attempt ends after
        // about 2 s of transfer: the file needs several of them whatever the machine's speed.
        ASSERT_TRUE(RunUntil([&] { return answer_.has_value() || failed_; }, 90.0, 0.1, 5));
        engine_->RunFrames(5, 0.1);
    }

    std::optional<std::string> answer_;
    bool failed_ = false;
};

class ResumeTest : public ResumeFixture, public testing::WithParamInterface<ResumeRow> {};

TEST_P(ResumeTest, EveryAttemptAddsToTheFile) {
    const ResumeRow& row = GetParam();
    const std::string first = Body("flor07", row.size);
    const std::string second = Body("flor07 replaced", row.changedTo);
    reliability::ResumeServer server({row.ranges, row.ifRange, kSlowRate}, first, "v1");
    if (row.changedTo > 0) {
        server.ChangeAfter(1, second, "v2");
    }
    ASSERT_NO_FATAL_FAILURE(FetchFrom(server));

    const std::vector<reliability::ResumeServer::Seen> seen = server.Requests();
    EXPECT_GE(static_cast<int>(seen.size()), row.requestsMin);
    EXPECT_LE(static_cast<int>(seen.size()), row.requestsMax);
    const fs::path file = cache_ / "videos" / "flor07.mp4";
    EXPECT_EQ(answer_.has_value(), row.arrives);
    EXPECT_EQ(failed_, !row.arrives);
    if (row.arrives) {
        EXPECT_EQ(ReadAll(file), row.changedTo > 0 ? second : first) << "byte for byte";
    } else {
        EXPECT_FALSE(fs::exists(file));
    }
    const std::string replies = row.replies;
    std::size_t from = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        const char want = i < replies.size() && replies[i] != '*' ? replies[i]
                          : replies.back() == '*'                 ? replies[replies.size() - 2]
                                                                  : '?';
        if (want == 'W') {
            EXPECT_TRUE(seen[i].range.empty());
            EXPECT_EQ(seen[i].status, 200);
        } else if (want == 'A' || want == 'P') {
            EXPECT_FALSE(seen[i].range.empty());
            EXPECT_EQ(seen[i].ifRange, "\"v1\"") << "the kept part's own ETag vouches for it";
            EXPECT_EQ(seen[i].status, want == 'P' ? 206 : 200);
            if (want == 'P' && row.changedTo == 0) {
                EXPECT_GT(seen[i].from, from) << "each attempt adds to the file";
                from = seen[i].from;
            }
        } else {
            ADD_FAILURE() << "more requests than the row expects";
        }
    }
    EXPECT_TRUE(TemporaryFiles(cache_).empty()) << "no part is left once the video has ended";
    EXPECT_EQ(Queue().currentDownloads, 0);
}

INSTANTIATE_TEST_SUITE_P(SlowLink, ResumeTest, testing::ValuesIn(kResumeRows),
                         [](const testing::TestParamInfo<ResumeRow>& row) {
                             return std::string(row.param.name);
                         });

// A reply that ended short after the file's last byte leaves a part that is the whole file:
// the rest asked for lies past its end (416), and the video comes whole on the next attempt
// instead of the same refusal until its renewals run out.
class KeptPartTest : public ResumeFixture {};

TEST_F(KeptPartTest, APartAsLongAsTheFileIsFetchedAgainWhole) {
    const std::string body = Body("flor07", 300 * 1000);
    reliability::ResumeServer server({true, true, 0, true}, body, "v1");
    ASSERT_NO_FATAL_FAILURE(FetchFrom(server));

    const std::vector<reliability::ResumeServer::Seen> seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].status, 200);
    EXPECT_EQ(seen[1].status, 416) << "the rest of a whole part is asked for once";
    EXPECT_TRUE(seen[2].range.empty()) << "then the file is asked for whole";
    EXPECT_TRUE(answer_.has_value());
    EXPECT_FALSE(failed_);
    EXPECT_EQ(ReadAll(cache_ / "videos" / "flor07.mp4"), body) << "byte for byte";
    EXPECT_TRUE(TemporaryFiles(cache_).empty());
    EXPECT_EQ(Queue().currentDownloads, 0);
}

// Two apps on one cache, both fetching: a video that the other one stored while this one's
// download waited in the queue answers the batch as fetched, and is not fetched again.
class SharedCacheTest : public reliability::FaultFixture {};

TEST_F(SharedCacheTest, AVideoStoredMeanwhileAnswersItsBatch) {
    const std::vector<std::string> names = {"velmar1", "flor20", "flor21"};
    for (int i = 1; i <= 21; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "flor%02d", i);
        Put(content_ / "videos" / (std::string(name) + ".mp4"), Body(name, 2048));
    }
    for (const char* name : {"velmar1", "tessek2", "quorind3"}) {
        Put(content_ / "videos" / (std::string(name) + ".mp4"), Body(name, 2048));
    }
    for (int i = 1; i <= VideoManager::AVES_VIDEOS_COUNT; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Aves_plate0%02d", i);
        Put(content_ / "videos" / (std::string(name) + ".mp4"), Body(name, 2048));
    }
    reliability::ContentServer& server = Serve({});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    Start();

    Videos().DownloadArVideos();
    // The other app stores the last videos of the batch before this one's queue reaches them.
    Put(cache_ / "videos" / "flor20.mp4", Body("flor20", 2048));
    Put(cache_ / "videos" / "flor21.mp4", Body("flor21", 2048));
    ASSERT_TRUE(RunUntil([&] { return Videos().videosLoaded; }, 30.0));
    EXPECT_EQ(Videos().FailedCount(), 0) << "no video is missing, so the visitor is told none is";
    EXPECT_EQ(server.Requests("GET", "/videos/flor21.mp4"), 0);
    EXPECT_EQ(server.Requests("GET", "/videos/flor20.mp4"), 0);
    for (const std::string& name : names) {
        EXPECT_EQ(ReadAll(cache_ / "videos" / (name + ".mp4")), Body(name, 2048));
    }
}

// An empty body is never a video: an empty reply is a failed one, and an empty file found in
// the cache is fetched again.
struct EmptyRow {
    const char* name;
    bool emptyOnServer;
    bool emptyInCache;
};

void PrintTo(const EmptyRow& row, std::ostream* os) {
    *os << row.name;
}

class EmptyVideoTest : public reliability::FaultFixture,
                       public testing::WithParamInterface<EmptyRow> {};

TEST_P(EmptyVideoTest, IsNeverCountedAsCached) {
    const EmptyRow& row = GetParam();
    const std::string served = row.emptyOnServer ? "" : Body("flor09", kVideoSize);
    Put(content_ / "videos" / "flor09.mp4", served);
    const fs::path file = cache_ / "videos" / "flor09.mp4";
    if (row.emptyInCache) {
        Put(file, "");
    }
    reliability::ContentServer& server = Serve({});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    Start();

    std::optional<std::string> answer;
    bool failed = false;
    Videos().DownloadVideo(
        "flor09", [&](const std::string& text) { answer = text; }, [&] { failed = true; });
    ASSERT_TRUE(RunUntil([&] { return answer.has_value() || failed; }, 30.0));
    EXPECT_EQ(failed, row.emptyOnServer);
    if (row.emptyOnServer) {
        EXPECT_FALSE(fs::exists(file)) << "nothing is stored";
        EXPECT_FALSE(Videos().CheckFile("flor09.mp4"));
    } else {
        EXPECT_EQ(answer, "VIDEO DOWNLOADED AT: " + server.Base() + "/videos/flor09.mp4");
        EXPECT_EQ(ReadAll(file), served);
    }
    EXPECT_TRUE(TemporaryFiles(cache_).empty());
}

const EmptyRow kEmptyRows[] = {{"AnEmptyReply", true, false}, {"AnEmptyCachedFile", false, true}};

INSTANTIATE_TEST_SUITE_P(Rows, EmptyVideoTest, testing::ValuesIn(kEmptyRows),
                         [](const testing::TestParamInfo<EmptyRow>& row) {
                             return std::string(row.param.name);
                         });

// Bodies held in memory have a bound that fits what they are: a table beyond it fails like a
// broken connection, is tried again on the shared counter, and leaves the older table in use.
class BodyBoundTest : public reliability::FaultFixture {};

TEST_F(BodyBoundTest, ATableBeyondTheBoundFailsLikeTheNetwork) {
    const std::string older = TableText("Antigo", 50);
    Put(data_ / "AppTranslate.csv", older);
    Put(content_ / "translations" / "AppTranslate.csv", TableText("Novo", 9 * 1000 * 1000 / 40));
    reliability::ContentServer& server = Serve({});
    ASSERT_GT(server.Port(), 0);
    Point(server.Base(), server.Base());
    Start();

    bool started = false;
    Texts().CheckLocalization();
    // On the wall clock, so that the queue's time limit never ends the retries of a loaded
    // machine early.
    ASSERT_TRUE(RunRealTimeUntil(
        [&] {
            started = started || Queue().hasStarted();
            return started && !Queue().hasStarted();
        },
        30.0));
    EXPECT_EQ(server.AwaitRequests("GET", "/translations/AppTranslate.csv", 4, 10.0), 4)
        << "tried and retried as after a network failure";
    EXPECT_EQ(ReadAll(data_ / "AppTranslate.csv"), older);
    EXPECT_EQ(Texts().GetValue("menu.title"), "Antigo");
    EXPECT_EQ(Texts().CheckCurrentVersion(), 0) << "the version is fetched again later";
}

} // namespace
