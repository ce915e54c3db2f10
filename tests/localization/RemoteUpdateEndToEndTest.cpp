#include "localization/LocalizationManager.h"
#include "server/ServerConfig.h"
#include "tests/files/FileStoreFixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The app's own content server, run as the real peer on loopback with a newer table.
class ContentServer {
public:
    explicit ContentServer(const fs::path& root, int version) {
        const fs::path portFile = root / "port";
        std::vector<std::string> args = {MUSEUM_CONTENT_SERVER,
                                         "--root",
                                         root.string(),
                                         "--port",
                                         "0",
                                         "--port-file",
                                         portFile.string(),
                                         "--translation-version",
                                         std::to_string(version)};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, MUSEUM_CONTENT_SERVER, nullptr, nullptr, argv.data(), environ) !=
            0) {
            pid_ = 0;
            return;
        }
        for (int i = 0; i < 500 && port_ == 0; ++i) {
            std::ifstream(portFile) >> port_;
            if (port_ == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ~ContentServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

class RemoteUpdateEndToEnd : public filestest::FileStoreFixture {};

TEST_F(RemoteUpdateEndToEnd, ANewerTableIsFetchedStoredAndUsed) {
    const fs::path root = data_.parent_path() / ("content-" + std::to_string(::getpid()));
    fs::create_directories(root / "translations");
    std::ofstream(root / "translations" / "AppTranslate.csv")
        << "key,pt_br,es_pe\nmenu_start,Começar agora,Empezar ya\n";
    ContentServer server(root, 7);
    ASSERT_GT(server.Port(), 0) << "the content server did not start";
    ServerConfig config;
    config.server_base = "http://127.0.0.1:" + std::to_string(server.Port());
    ServerConfig::Set(config);

    Start();
    LocalizationManager& l10n = *AppManager::GetInstance()->GetLocalizationManager();
    l10n.CheckLocalization();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (l10n.CheckCurrentVersion() != 7 && std::chrono::steady_clock::now() < deadline) {
        engine_->RunFrames(1, 1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(l10n.CheckCurrentVersion(), 7) << "the version is stored once the table is in";
    EXPECT_TRUE(fs::exists(data_ / "AppTranslate.csv"));
    EXPECT_TRUE(fs::exists(data_ / "bG9jYWxpemF0aW9u.json"));
    EXPECT_EQ(l10n.GetValue("menu_start"), "Começar agora");
    ServerConfig::Set(ServerConfig{});
    fs::remove_all(root);
}

} // namespace
