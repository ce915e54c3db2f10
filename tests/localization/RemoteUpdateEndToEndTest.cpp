/*
 * Takes a translation table from a real local server process into the running app. The test writes
 * a table to a temporary folder, serves it as version 7, points the app's configuration at that
 * port and asks for a check. It then runs frames until the stored version changes, and looks at
 * the files and at a translated value.
 */
#include "localization/LocalizationManager.h"
#include "server/ServerConfig.h"
#include "tests/files/FileStoreFixture.h"
#include "tests/support/ContentServerProcess.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

class RemoteUpdateEndToEnd : public filestest::FileStoreFixture {};

TEST_F(RemoteUpdateEndToEnd, ANewerTableIsFetchedStoredAndUsed) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path root = data_.parent_path() / ("content-" + std::to_string(::getpid()));
    fs::create_directories(root / "translations");
    std::ofstream(root / "translations" / "AppTranslate.csv")
        << "key,pt_br,es_pe\nmenu_start,Começar agora,Empezar ya\n";
    apptest::ContentServerProcess server(MUSEUM_CONTENT_SERVER, root, 7);
    ASSERT_GT(server.Port(), 0) << "the content server did not start";
    ServerConfig config;
    config.server_base = "http://127.0.0.1:" + std::to_string(server.Port());
    // Set before the app starts, so the check already goes to the local server.
    ServerConfig::Set(config);

    Start();
    LocalizationManager& l10n = *AppManager::GetInstance()->GetLocalizationManager();
    l10n.CheckLocalization();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The frames move the app forward and the short sleep gives the server real time to answer.
    // After ten seconds the loop gives up, and the expectation below reports the failure.
    while (l10n.CheckCurrentVersion() != 7 && std::chrono::steady_clock::now() < deadline) {
        engine_->RunFrames(1, 1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(l10n.CheckCurrentVersion(), 7) << "the version is stored once the table is in";
    EXPECT_TRUE(fs::exists(data_ / "AppTranslate.csv"));
    EXPECT_TRUE(fs::exists(data_ / "bG9jYWxpemF0aW9u.json"));
    EXPECT_EQ(l10n.GetValue("menu_start"), "Começar agora");
    // The configuration is shared by the whole process, so it goes back to its defaults for the
    // tests that follow.
    ServerConfig::Set(ServerConfig{});
    fs::remove_all(root);
}

} // namespace
