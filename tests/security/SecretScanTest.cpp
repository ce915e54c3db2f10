// The log check that closes every test run: it must find each written form of the cipher's
// secrets, and name only the kind of each one it finds.
#include "tests/security/SecretScan.h"

#include "app/Settings.h"
#include "files/SecurityUtils.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using securitytest::FindSecrets;
using securitytest::SecretForm;

std::filesystem::path ShippedSettings() {
    return std::filesystem::path(MUSEUM_SOURCE_ROOT_FOR_TESTS) / "assets" / "settings.json";
}

TEST(SecretScan, TheShippedSettingsGiveEveryFormOfEverySecret) {
    const securitytest::SecretSet set = securitytest::SecretFormsFromSettings(ShippedSettings());
    ASSERT_TRUE(set.error.empty()) << set.error;
    // Password and its Base64; salt, key and IV each in both hexadecimal cases and Base64. The
    // shipped settings are the built-in ones, so nothing more.
    EXPECT_EQ(set.forms.size(), 11u);
    // Looked for as a part of the label, since each label begins with its origin, as in "the
    // configured cipher password".
    for (const char* kind :
         {"cipher password", "cipher salt (hexadecimal)", "cipher salt (hexadecimal, upper case)",
          "derived key (hexadecimal)", "derived key (Base64)", "derived IV (hexadecimal)",
          "derived IV (Base64)"}) {
        bool found = false;
        for (const SecretForm& form : set.forms) {
            found = found || form.label.find(kind) != std::string::npos;
        }
        EXPECT_TRUE(found) << kind;
    }
    for (const SecretForm& form : set.forms) {
        EXPECT_GE(form.text.size(), 14u) << form.label << ": too short to be told from noise";
        // Labels are what the scan prints, so one that held its own text would put the secret into
        // the output.
        EXPECT_EQ(form.label.find(form.text), std::string::npos) << "a label shows its secret";
    }
}

TEST(SecretScan, EachPlantedFormIsFoundOnItsLine) {
    const securitytest::SecretSet set = securitytest::SecretFormsFromSettings(ShippedSettings());
    ASSERT_TRUE(set.error.empty()) << set.error;
    for (const SecretForm& form : set.forms) {
        // The form stands between other characters, so the search has to find it inside a line and
        // not just as a whole line.
        const std::string log = "[ RUN      ] a test\nnothing here\nkey=" + form.text + "; done\n";
        const auto found = FindSecrets(log, set.forms);
        // Exactly one finding also means that no form is contained in another, or planting the
        // longer one would report both.
        ASSERT_EQ(found.size(), 1u) << form.label;
        EXPECT_EQ(found[0].line, 3u) << form.label;
        EXPECT_EQ(found[0].label, form.label);
    }
    // The setting's name with a masked value is no secret and must not be reported.
    EXPECT_TRUE(FindSecrets("settings: cipher_password = ******\n", set.forms).empty());
}

TEST(SecretScan, SettingsOtherThanTheShippedOnesAreLookedForToo) {
    const auto forms = securitytest::SecretFormsOf("An0ther-Passwd", "00112233445566778899aabbcc");
    // The count of 11 needs a salt with letters in it: with digits alone both hexadecimal cases
    // would be the same text, and Add would keep one of them.
    ASSERT_EQ(forms.size(), 11u);
    // The search is case-sensitive, so the upper-case salt matches its upper-case form and not the
    // lower-case one.
    EXPECT_EQ(FindSecrets("salt 00112233445566778899AABBCC\n", forms).size(), 1u);
    // Settings that FromHexSalt refuses give an empty list, not an error.
    EXPECT_TRUE(securitytest::SecretFormsOf("short", "00").empty());
}

// What the app itself writes about its settings: the start-up lines and the errors.
TEST(SecretScan, TheAppsOwnSettingsLinesHoldNoSecret) {
    const securitytest::SecretSet set = securitytest::SecretFormsFromSettings(ShippedSettings());
    ASSERT_TRUE(set.error.empty()) << set.error;
    app::Settings settings;
    ASSERT_TRUE(settings.MergeFile(ShippedSettings().string()).Ok());
    std::string lines;
    for (const std::string& line : settings.Describe()) {
        lines += line + "\n";
    }
    const std::string password = settings.Get("cipher_password");
    const std::string salt = settings.Get("cipher_salt");
    // This value and the next still contain the whole password or salt, so an error text that
    // quoted its input would be caught by the scan below.
    lines += settings.Set("cipher_password", password + "x").ErrorText() + "\n";
    lines += settings.Set("cipher_salt", salt + "0").ErrorText() + "\n";
    lines += app::Settings::Validate("cipher_salt", salt.substr(1) + "g").ErrorText() + "\n";
    using Norvale::Utils::SecurityUtils;
    lines += SecurityUtils::ParseHex(salt.substr(1) + "g").Error().message + "\n";
    lines += SecurityUtils::DecryptBase64("AAAAAAAAAAAAAAAAAAAAAA==").Error().message + "\n";
    for (const auto& found : FindSecrets(lines, set.forms)) {
        // The message gives the line and the label but not the line's text, so a failure does not
        // itself write the secret into the test log.
        ADD_FAILURE() << "line " << found.line << " shows " << found.label;
    }
    // Shows that the collected lines do speak of the cipher settings; otherwise the scan could
    // pass for lack of anything to look at.
    EXPECT_NE(lines.find("cipher_password"), std::string::npos) << lines;
}

} // namespace
