// The real museum-ar binary, headless on the wall clock, driven by visitor scripts against the
// app's own content server on loopback.
#include "tests/screens/ScreensFixture.h"
#include "tests/support/ArVideos.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ContentServerProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct AppRun {
    // Stays -1 when the child process cannot start, so a test that expects 0 fails instead of
    // passing on an app that did not run.
    int status = -1;
    std::string output; // standard output and error, interleaved
};

class AppEndToEnd : public testing::Test {
protected:
    AppEndToEnd() {
        // The process id keeps test processes running side by side apart, but the tests within one
        // process share this path. Hence the removal both before a test and after it: a cache left
        // by one would make the next test's downloads needless.
        base_ = fs::path(testing::TempDir()) / ("screens-e2e-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        assets_ = screenstest::AssembleAssets(base_ / "assets");
        content_ = base_ / "content";
        fs::create_directories(content_ / "videos");
        fs::create_directories(base_ / "data");
        fs::create_directories(base_ / "cache" / "videos");
    }
    ~AppEndToEnd() override { fs::remove_all(base_); }

    static std::vector<std::string> ArVideos() { return apptest::ArVideoNames(); }
    // Every video on the server (the app only needs their bytes), some of them in the cache.
    void Publish(std::size_t bytes = 2048) {
        // Collects the AR batch, which the tests count as 72, and adds the Libras videos.
        // CacheArVideos leaves the latter out, so even after it a Libras video is still on the
        // server alone.
        std::vector<std::string> all = ArVideos();
        for (const char* libras : {"Presentation", "Velmar", "Quorind", "Tessk", "Project"}) {
            all.push_back(libras);
        }
        for (const std::string& name : all) {
            std::ofstream(content_ / "videos" / (name + ".mp4")) << std::string(bytes, 'v');
        }
    }
    void CacheArVideos() {
        for (const std::string& name : ArVideos()) {
            std::ofstream(base_ / "cache" / "videos" / (name + ".mp4")) << "video";
        }
    }
    void Serve(int translationVersion = 1) {
        server_ = std::make_unique<apptest::ContentServerProcess>(MUSEUM_CONTENT_SERVER, content_,
                                                                  translationVersion);
        // A fatal assertion inside a helper ends the helper, not the test: the test is marked
        // failed but carries on to RunApp.
        ASSERT_GT(server_->Port(), 0) << "the content server did not start";
    }
    // Worked out at every run, so once server_ is reset the next run gets port 1 on loopback,
    // where the connection is refused rather than left hanging.
    std::string Base() const { return server_ ? server_->Base() : "http://127.0.0.1:1"; }

    // Runs the app on the script; kills it after `limit` seconds of wall time.
    AppRun RunApp(const std::string& script, std::vector<std::string> flags = {},
                  const std::string& language = "pt_BR.UTF-8", int limit = 180) {
        const fs::path scriptFile = base_ / "visit.txt";
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before the child starts. A second call overwrites script and log, while whatever the app
        // stored under base_ stays, which makes that call a relaunch.
        std::ofstream(scriptFile) << script;
        const fs::path log = base_ / "run.log";
        std::vector<std::string> args =
            apptest::HeadlessVisitArgs(MUSEUM_AR_BINARY, scriptFile, base_, Base());
        args.insert(args.end(), flags.begin(), flags.end());
        apptest::ChildProcess app(std::move(args), log,
                                  {"MUSEUM_AR_ASSETS=" + assets_.string(), "LANG=" + language,
                                   "HOME=" + base_.string(), "PATH=/usr/bin:/bin"});
        AppRun run;
        if (!app.Started()) {
            run.output = "could not start " MUSEUM_AR_BINARY;
            return run;
        }
        run.status = app.Wait(std::chrono::seconds(limit));
        run.output = app.Output();
        return run;
    }

    static bool Has(const AppRun& run, const std::string& text) {
        return run.output.find(text) != std::string::npos;
    }

    fs::path base_;
    fs::path assets_;
    fs::path content_;
    std::unique_ptr<apptest::ContentServerProcess> server_;
};

// The end of the run's output, where the script's failure and the summary are.
std::string Tail(const AppRun& run) {
    // Keeps the last 4000 characters: output of 10000 starts at 6000, and output of 4000 or fewer
    // is returned whole from 0.
    return run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
}

TEST_F(AppEndToEnd, FirstLaunchShowsTheSplashThenTheMenuAndTheDownloadsBegin) {
    Publish();
    Serve();
    // Brackets the splash between two times: it must still be up after 2.8 seconds and have given
    // way to the menu within one more, so a splash of three seconds passes and one of four does
    // not.
    const AppRun run = RunApp(R"(expect screen Splash
wait 2.8
expect screen Splash
wait-until screen Menu 1
wait 0.1
expect-text Menu:ButtonContainer/StartButton Iniciar
wait-until log "Total videos loaded = 1" 30
)");
    EXPECT_EQ(run.status, 0) << Tail(run);
    EXPECT_TRUE(Has(run, "history [Menu]"));
}

TEST_F(AppEndToEnd, StartWithTheCacheFullGoesStraightToTheCamera) {
    Publish();
    CacheArVideos();
    Serve();
    const AppRun run = RunApp(R"(wait-until screen Menu 5
tap Menu:ButtonContainer/StartButton
wait-until scene AR 20
wait-until screen ARScreen 10
)");
    EXPECT_EQ(run.status, 0) << Tail(run);
    EXPECT_TRUE(Has(run, "waiting for the AR videos (72/72)"));
}

TEST_F(AppEndToEnd, StartWhileVideosDownloadCountsUpThenLoadsTheCamera) {
    // 48 KiB is 24 times the default 2048 bytes, which gives the tap on Start time to land before
    // the batch of 72 is in.
    Publish(48 * 1024);
    server_ = std::make_unique<apptest::ContentServerProcess>(MUSEUM_CONTENT_SERVER, content_, 1);
    ASSERT_GT(server_->Port(), 0);
    const AppRun run = RunApp(R"(wait-until screen Menu 5
tap Menu:ButtonContainer/StartButton
wait-until shown Loading:Container/Message 2
wait-until scene AR 120
)");
    EXPECT_EQ(run.status, 0) << Tail(run);
    std::smatch waiting;
    // The first match gives the count at the moment of waiting, say 3 from (3/72).
    ASSERT_TRUE(std::regex_search(run.output, waiting,
                                  std::regex(R"(waiting for the AR videos \((\d+)/72\))")));
    EXPECT_LT(std::stoi(waiting[1]), 72) << "Start was pressed while videos were downloading";
    // Searching from the waiting line onwards proves the order: a total of 72 logged before it
    // would not count.
    const auto at = run.output.find(waiting[0]);
    EXPECT_NE(run.output.find("Total videos loaded = 72", at), std::string::npos)
        << "the last video came in behind the overlay";
}

TEST_F(AppEndToEnd, ARefusedPermissionIsWaitedForUntilGranted) {
    Publish();
    CacheArVideos();
    Serve();
    // With the videos cached, the permission is what holds Start back. The script taps Start once,
    // so the camera scene after the grant shows that the first press is still remembered.
    const AppRun run = RunApp(R"(wait-until screen Menu 5
tap Menu:ButtonContainer/StartButton
wait 0.5
permission camera deny
wait-until shown Menu:PermissionNotice 5
wait 1
expect screen Menu
permission camera grant
wait-until scene AR 20
)",
                              {"--set", "camera_permission=ask"});
    EXPECT_EQ(run.status, 0) << Tail(run);
    EXPECT_TRUE(Has(run, "settings page is open"));
}

TEST_F(AppEndToEnd, LibrasFromASectionPlaysAndComesBackToTheSameSection) {
    Publish();
    CacheArVideos();
    Serve();
    const AppRun run = RunApp(R"(wait-until screen Menu 5
tap Menu:ButtonContainer/TesskButton
wait-until screen Tessk 2
tap Tessk:Container/TitleContainer/LibrasButton
wait-until scene Video 30
wait-until screen Player 10
wait 0.5
key back
wait-until scene Foundation 10
wait-until screen Tessk 5
)");
    EXPECT_EQ(run.status, 0) << Tail(run);
}

TEST_F(AppEndToEnd, TheSectionsBackButtonAndTheMenusBackKey) {
    Publish();
    Serve();
    const AppRun run = RunApp(R"(wait-until screen Menu 5
tap Menu:ButtonContainer/VelmarButton
wait-until screen Velmar 2
tap Velmar:Container/ButtonContainer/BackButton
wait-until screen Menu 2
key back
wait-until screen Velmar 2
tap Velmar:Container/ButtonContainer/BackButton
wait-until screen Menu 2
)");
    EXPECT_EQ(run.status, 0) << Tail(run);
    // The closing bracket matters: the back key has to undo a step, and if it added one the list
    // would run on past the third entry and not match.
    EXPECT_TRUE(Has(run, "history [Menu, Velmar, Menu]"));
    const AppRun background = RunApp(R"(wait-until screen Menu 5
key back
wait 0.5
expect screen Menu
)");
    EXPECT_EQ(background.status, 0) << Tail(background);
    EXPECT_TRUE(Has(background, "the app is in the background"));
}

TEST_F(AppEndToEnd, ASpanishLocaleShowsTheSpanishTexts) {
    Publish();
    Serve();
    const AppRun run = RunApp(R"(wait-until screen Menu 5
wait 0.1
expect-text Menu:ButtonContainer/PresentationButton Presentación
expect-text Menu:ButtonContainer/SiteButton "Página web de la exposición"
tap Menu:ButtonContainer/ProjectButton
wait-until screen Project 2
wait 0.1
expect-text Project:Container/TitleContainer/Title "El proyecto"
expect-text Project:Container/ButtonContainer/BackButton Volver
)",
                              {}, "es_PE.UTF-8");
    EXPECT_EQ(run.status, 0) << Tail(run);
}

TEST_F(AppEndToEnd, WithTheServerDownTheShippedTextsAndAWayForward) {
    // No server: the addresses refuse at once.
    const AppRun run = RunApp(R"(wait-until screen Menu 5
wait 0.1
expect-text Menu:ButtonContainer/StartButton Iniciar
tap Menu:ButtonContainer/StartButton
wait-until shown Loading:Container/Choices 150
expect-text Loading:Container/Caption "Alguns vídeos não foram baixados"
tap Loading:Container/Choices/ContinueButton
wait-until scene AR 20
)");
    EXPECT_EQ(run.status, 0) << Tail(run);
    EXPECT_TRUE(Has(run, "72 videos could not be fetched"));
}

TEST_F(AppEndToEnd, ANewerTableOnTheServerReplacesTheShippedTexts) {
    Publish();
    fs::create_directories(content_ / "translations");
    std::ifstream shipped(screenstest::SourceRoot() / "assets/resources/AppTranslate.csv");
    std::ostringstream table;
    for (std::string line; std::getline(shipped, line);) {
        // A match at position 0 means the row starts with this key, and the comma keeps out longer
        // keys that begin the same way. The other rows are copied as they are, so the served table
        // stays complete.
        table << (line.rfind("menu.start,", 0) == 0
                      ? "menu.start,Começar a visita,Empezar la visita"
                      : line)
              << "\n";
    }
    std::ofstream(content_ / "translations" / "AppTranslate.csv") << table.str();
    Serve(5);
    const AppRun run = RunApp(R"(wait-until screen Menu 5
wait-until log "table version 5 is in use" 30
expect-text Menu:ButtonContainer/StartButton "Começar a visita"
)");
    EXPECT_EQ(run.status, 0) << Tail(run);
    // The next launch starts on the stored table, before any check has answered.
    server_.reset();
    // The address now refuses, so the changed label can come from nowhere but the files the first
    // run left under base_.
    const AppRun next = RunApp(R"(wait 0.1
expect-text Splash:Title "Pranchas Vivas"
wait-until screen Menu 5
wait 0.1
expect-text Menu:ButtonContainer/StartButton "Começar a visita"
)");
    EXPECT_EQ(next.status, 0) << Tail(next);
}

} // namespace
