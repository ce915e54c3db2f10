// The app's binary as a user starts it: what a bad start says, and with which status.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    // Stays -1 when the program could not be started or did not exit by itself, so it can match
    // neither 0 nor 2.
    int status = -1;
    std::string output;
};

// Runs museum-ar with the arguments (each quoted for the shell), standard error included.
Outcome RunApp(const std::vector<std::string>& args) {
    // The binary's path is a string macro, joined with the quotes beside it at compile time.
    // Single quotes keep spaces and other shell characters literal, so an argument must not
    // contain a single quote itself.
    std::string command = "'" MUSEUM_AR_BINARY "'";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    command += " 2>&1";
    Outcome run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    // Reads until the program closes its output, so it cannot block on a full pipe while pclose
    // waits for it. The bytes are appended by count because the buffer has no terminating zero.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.output.append(buffer, n);
    }
    const int raw = ::pclose(pipe);
    // pclose returns a wait status, not the exit code: the code has to be taken out of it, and
    // only a normal exit has one.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(MainTest, BadStartsNameWhatIsWrongAndExitWithStatusTwo) {
    const fs::path dir = fs::path(testing::TempDir()) / "museum-main-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string settings = (dir / "settings.json").string();
    std::ofstream(settings) << "{\n  \"window\": \"540x960\",\n}\n";
    const std::string file = (dir / "a-file").string();
    // A regular file where a folder is needed: no folder can be made at this path or below it,
    // whatever rights the test runs with.
    std::ofstream(file) << "not a folder";
    const std::string data = (dir / "data").string();
    const std::string cache = (dir / "cache").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Only the script case names the data and cache folders that must not exist at the end. The
    // cache case has a data folder of its own, other-data, since that one may already be made when
    // the cache folder fails.
    const std::vector<Case> cases = {
        {{"--frames", "x"}, "--frames: expected a positive whole number, got 'x'"},
        {{"--set", "window=wide"}, "--set window: expected WIDTHxHEIGHT"},
        {{"--set", "colour=red"}, "--set colour: unknown setting 'colour' (the settings are"},
        {{"--settings", settings}, "settings.json:3:1: not valid JSON"},
        {{"--headless", "--data-dir", file + "/below"}, "cannot make the data folder"},
        {{"--headless", "--data-dir", (dir / "other-data").string(), "--cache-dir", file},
         "(--cache-dir)"},
        {{"--headless", "--script", (dir / "missing.txt").string(), "--data-dir", data,
          "--cache-dir", cache},
         "--script: script "},
    };
    for (const Case& c : cases) {
        const Outcome run = RunApp(c.args);
        EXPECT_EQ(run.status, 2) << c.args.front() << ": " << run.output;
        // Only a part is searched for, as the full messages can hold paths of the test's temporary
        // folder.
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.says << "\n" << run.output;
    }
    EXPECT_FALSE(fs::exists(data)) << "nothing is made before a bad start is refused";
    EXPECT_FALSE(fs::exists(cache));
    fs::remove_all(dir);
}

TEST(MainTest, HelpPrintsTheUsageWithStatusZero) {
    const Outcome run = RunApp({"--help"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("usage: museum-ar"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("language = "), std::string::npos) << run.output;
}

TEST(MainTest, TheLanguageSettingStandsInForThePhonesLanguage) {
    const fs::path dir = fs::path(testing::TempDir()) / "museum-main-language";
    const std::vector<std::string> folders = {"--data-dir", (dir / "data").string(), "--cache-dir",
                                              (dir / "cache").string()};
    const std::pair<const char*, const char*> cases[] = {{"es_pe", "System Language: Spanish"},
                                                         {"pt_br", "System Language: Portuguese"}};
    // Both runs use the same folders, so the second also shows that nothing the first one kept
    // there wins over the setting.
    for (const auto& [language, line] : cases) {
        // Two frames are enough for the language line to be printed.
        std::vector<std::string> args = {"--headless", "--frames", "2", "--set",
                                         std::string("language=") + language};
        args.insert(args.end(), folders.begin(), folders.end());
        const Outcome run = RunApp(args);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(line), std::string::npos) << language << ":\n" << run.output;
    }
    fs::remove_all(dir);
}

} // namespace
