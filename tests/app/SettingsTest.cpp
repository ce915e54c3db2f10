/*
 * Checks app::Settings: which values each key accepts, how sources override one another, and what
 * the error texts say and hold back. Values come in through Set, MergeFile and MergeEnvironment,
 * and are read with Get or listed with Describe. The tests of files write a small JSON file into
 * the test folder, merge it into a fresh object where old values could disturb, and remove it at
 * the end.
 */
#include "app/Settings.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Settings, EmbeddedDefaultsAreValid) {
    app::Settings settings;
    // The shipped defaults go through the same MergeFile as a user's file, so a default with an
    // unknown key or a value of the wrong type fails here.
    ASSERT_TRUE(settings.MergeFile(std::string(MUSEUM_ASSETS_DIR) + "/settings.json").Ok());
    EXPECT_EQ(settings.Get("cipher_password"), "Tm9yZGljUGluZQ");
    EXPECT_EQ(settings.Get("cipher_salt"), "5c13a70e923bd46108ef257ac9");
    EXPECT_EQ(settings.Get("camera"), "synthetic");
}

struct ValueCase {
    const char* key;
    const char* value;
    bool ok;
};

TEST(Settings, ValuesAreCheckedPerKey) {
    // Pairs of near misses mark each rule. videos_link must end in a slash, and server_base takes
    // http or https, not ftp or file. The salt may use either letter case; one bad salt is too
    // short, the other has the full 26 characters but ends in two that are not hexadecimal. A
    // window needs both numbers and neither may be zero, and a language needs its region, so 'es'
    // alone is refused.
    const std::vector<ValueCase> cases = {
        {"server_base", "https://museum.example", true},
        {"server_base", "ftp://museum.example", false},
        {"server_base", "file:///etc/passwd", false},
        {"videos_link", "http://127.0.0.1:8770/videos/", true},
        {"videos_link", "http://127.0.0.1:8770/videos", false},
        {"ping_address", "8.8.8.8", true},
        {"ping_address", "", false},
        {"cipher_salt", "5C13A70E923BD46108EF257AC9", true},
        {"cipher_salt", "5c13a7", false},
        {"cipher_salt", "5c13a70e923bd46108ef257azz", false},
        {"cipher_password", "Tm9yZGljUGluZQ", true},
        {"cipher_password", "short", false},
        {"camera", "device:0", true},
        {"camera", "device:2", true},
        {"camera", "device:x", false},
        {"camera", "file:/tmp/plates.mp4", true},
        {"camera", "webcam", false},
        {"camera_permission", "ask", true},
        {"camera_permission", "yes", false},
        {"window", "540x960", true},
        {"window", "540x", false},
        {"window", "0x960", false},
        {"language", "es_pe", true},
        {"language", "system", true},
        {"language", "es", false},
        {"tracking_thread", "auto", true},
        {"tracking_thread", "off", true},
        {"tracking_thread", "yes", false},
        {"no_such_key", "1", false},
    };
    for (const ValueCase& tc : cases) {
        // Validate is static: it judges one pair without a Settings object and stores nothing.
        const base::Status status = app::Settings::Validate(tc.key, tc.value);
        EXPECT_EQ(status.Ok(), tc.ok) << tc.key << "=" << tc.value << ": " << status.ErrorText();
        if (!status.Ok()) {
            EXPECT_NE(status.ErrorText().find(tc.key), std::string::npos)
                << "the error names the key: " << status.ErrorText();
        }
    }
}

TEST(Settings, SecretsAreNeverShown) {
    // Both values must be acceptable ones: if Set refused them, Describe would have nothing to
    // leak and the loop below would prove nothing.
    app::Settings settings;
    ASSERT_TRUE(settings.Set("cipher_password", "hunter2-secret").Ok());
    ASSERT_TRUE(settings.Set("cipher_salt", "abcdef0123456789abcdef0123").Ok());
    // Looks for the first part of each value, so a line that shows a secret only partly fails too.
    for (const std::string& line : settings.Describe()) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        EXPECT_EQ(line.find("abcdef"), std::string::npos) << line;
    }
    const base::Status bad = settings.Set("cipher_salt", "not-hex-secret");
    ASSERT_FALSE(bad.Ok());
    EXPECT_EQ(bad.ErrorText().find("not-hex-secret"), std::string::npos)
        << "a rejected secret is not echoed either";
}

TEST(Settings, LaterSourcesOverrideEarlierOnes) {
    const std::string file = testing::TempDir() + "museum-settings-test.json";
    // The stream is a temporary, closed at the end of this statement; the text is therefore on
    // disk before MergeFile opens the file.
    std::ofstream(file) << R"({"camera": "device:1", "window": "720x1280"})";
    app::Settings settings;
    // No source has a fixed rank: the call made last wins. The file's device:1 replaces the value
    // given to Set, and the environment's 360x640 then replaces the file's 720x1280.
    ASSERT_TRUE(settings.Set("camera", "synthetic").Ok());
    ASSERT_TRUE(settings.MergeFile(file).Ok());
    EXPECT_EQ(settings.Get("camera"), "device:1");
    ::setenv("MUSEUM_AR_WINDOW", "360x640", 1);
    // The variable's name is MUSEUM_AR_ and the key in capitals, so this one sets window.
    ASSERT_TRUE(settings.MergeEnvironment().Ok());
    ::unsetenv("MUSEUM_AR_WINDOW");
    EXPECT_EQ(settings.Get("window"), "360x640");

    // Opening the file again empties it first. A number is refused even though the key is known,
    // and the message names that key.
    std::ofstream(file) << R"({"camera": 3})";
    const base::Status bad = settings.MergeFile(file);
    ASSERT_FALSE(bad.Ok());
    EXPECT_NE(bad.ErrorText().find("setting camera"), std::string::npos) << bad.ErrorText();
    std::remove(file.c_str());
}

TEST(Settings, FileErrorsSayWhereAndWhat) {
    struct Case {
        const char* content;
        const char* error; // a part of the message
    };
    const std::vector<Case> cases = {
        {"{\n  \"camera\": \"device:0\",\n  \"window\": }\n", ":3:13: not valid JSON"},
        {"{\"camera\": \"device:0\"", ":1:22: not valid JSON"},
        {"[\"camera\"]", "expected a JSON object of settings, got array"},
        {"{\"window\": 540}", "setting window in "},
        {"{\"window\": 540}", "expected a string (text in double quotes), got number"},
        {"{\"camera\": true}", "got boolean"},
        {"{\"colour\": \"red\"}", "unknown setting 'colour' (the settings are server_base, "},
        {"{\"colour\": \"red\"}", "camera_permission, window, language"},
    };
    const std::string file = testing::TempDir() + "museum-settings-errors.json";
    for (const Case& c : cases) {
        std::ofstream(file) << c.content;
        app::Settings settings;
        const base::Status status = settings.MergeFile(file);
        ASSERT_FALSE(status.Ok()) << c.content;
        EXPECT_NE(status.ErrorText().find(c.error), std::string::npos)
            << c.content << " gave: " << status.ErrorText();
    }
    std::remove(file.c_str());
}

TEST(Settings, AMalformedFileNeverRepeatsAValue) {
    // The JSON parser quotes what it last read; in a settings file that may be the password.
    const std::vector<std::string> contents = {
        "{\"cipher_password\": \"hunter2",
        "{\"cipher_password\": \"hunter2\x01\"}",
        "{\"cipher_password\": \"hunter2\" \"x\"}",
    };
    const std::string file = testing::TempDir() + "museum-settings-secret.json";
    // Three ways to break the text after the value has been read: the string is never closed, it
    // holds a raw control character, or a second string follows without a comma.
    for (const std::string& content : contents) {
        std::ofstream(file) << content;
        app::Settings settings;
        const base::Status status = settings.MergeFile(file);
        ASSERT_FALSE(status.Ok()) << content;
        // Makes sure the failure came from the parser, whose own text is the one that could quote
        // the value, and not from a later check of the key.
        EXPECT_NE(status.ErrorText().find("not valid JSON"), std::string::npos)
            << status.ErrorText();
        EXPECT_EQ(status.ErrorText().find("hunter2"), std::string::npos) << status.ErrorText();
    }
    std::remove(file.c_str());
}

} // namespace
