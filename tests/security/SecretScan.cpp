/*
 * Turns cipher settings into labelled search texts and looks for those texts in a log, line by
 * line. Both ways of building the list go through AddSettings, which also derives the key and IV,
 * and end in Add, which keeps empty and repeated texts out. FindSecrets hands back line numbers
 * and labels without the matching text, so a caller can print its result without showing a secret.
 */
#include "tests/security/SecretScan.h"

#include "files/SecurityUtils.h"
#include "files/SerializeUtility.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>

namespace securitytest {

namespace {

using Norvale::Utils::CipherSettings;
using Norvale::Utils::SecurityUtils;
using Norvale::Utils::SerializeUtility;

std::string Hex(std::span<const std::uint8_t> bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        // The high four bits come first, so 0xAF becomes "af".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The same value reached twice (the configured settings are the built-in ones) is looked for
// once.
void Add(std::vector<SecretForm>& forms, std::string label, std::string text) {
    // Compared by text alone, so the label that came first is the one that stays.
    const bool known = std::any_of(forms.begin(), forms.end(),
                                   [&](const SecretForm& form) { return form.text == text; });
    if (!known && !text.empty()) {
        forms.push_back({std::move(label), std::move(text)});
    }
}

// Base64 without its padding, which a longer encoded text would not have at that place.
std::string Base64(std::span<const std::uint8_t> bytes) {
    std::string text = SerializeUtility::Base64EncodeBytes(bytes);
    // "QUI=" becomes "QUI". For an empty text find_last_not_of gives npos, which wraps to 0 when 1
    // is added, so the text stays empty and Add drops it.
    text.erase(text.find_last_not_of('=') + 1);
    return text;
}

void AddBytes(std::vector<SecretForm>& forms, const std::string& what,
              std::span<const std::uint8_t> bytes) {
    Add(forms, what + " (hexadecimal)", Hex(bytes, false));
    Add(forms, what + " (hexadecimal, upper case)", Hex(bytes, true));
    Add(forms, what + " (Base64)", Base64(bytes));
}

void AddSettings(std::vector<SecretForm>& forms, const CipherSettings& settings,
                 const std::string& origin) {
    Add(forms, origin + " cipher password", settings.password);
    // A view of the password's bytes without a copy, valid as long as the settings are.
    const std::span<const std::uint8_t> password(
        reinterpret_cast<const std::uint8_t*>(settings.password.data()), settings.password.size());
    Add(forms, origin + " cipher password (Base64)", Base64(password));
    AddBytes(forms, origin + " cipher salt", settings.salt);
    // When the derivation fails, the password and salt forms already added remain in the list.
    auto derived = SecurityUtils::DeriveKey(settings);
    if (derived) {
        AddBytes(forms, origin + " derived key", derived->key);
        AddBytes(forms, origin + " derived IV", derived->iv);
    }
}

} // namespace

std::vector<SecretForm> SecretFormsOf(std::string_view password, std::string_view saltHex) {
    std::vector<SecretForm> forms;
    auto settings = CipherSettings::FromHexSalt(password, saltHex);
    if (settings) {
        AddSettings(forms, *settings, "the");
    }
    return forms;
}

SecretSet SecretFormsFromSettings(const std::filesystem::path& settingsFile) {
    SecretSet set;
    std::ifstream in(settingsFile);
    // With exceptions switched off, bad JSON gives a discarded value, which the next check turns
    // into an error text.
    const nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
    // The object check has to precede value(), which throws on other JSON types. A missing key
    // yields the null default, which is not a string and so is refused as well.
    if (!in || settings.is_discarded() || !settings.is_object() ||
        !settings.value("cipher_password", nlohmann::json()).is_string() ||
        !settings.value("cipher_salt", nlohmann::json()).is_string()) {
        set.error = settingsFile.string() + " holds no cipher_password and cipher_salt";
        return set;
    }
    auto configured = CipherSettings::FromHexSalt(settings["cipher_password"].get<std::string>(),
                                                  settings["cipher_salt"].get<std::string>());
    if (!configured) {
        set.error = settingsFile.string() + ": the cipher settings are not in their form";
        return set;
    }
    // The configured settings go first, so a form they share with the built-in ones carries their
    // label.
    AddSettings(set.forms, *configured, "the configured");
    AddSettings(set.forms, CipherSettings::Defaults(), "the built-in");
    return set;
}

std::vector<SecretFinding> FindSecrets(std::string_view text,
                                       const std::vector<SecretForm>& forms) {
    std::vector<SecretFinding> found;
    std::size_t line = 1;
    std::size_t start = 0;
    // In "a\nb" the rows start at 0 and 2, and the next start, 4, is past the size of 3 and ends
    // the loop. An empty text still gives one empty row.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view row = text.substr(start, end - start);
        for (const SecretForm& form : forms) {
            // An empty form would match on every line. One row can give several findings, one for
            // each form it holds.
            if (!form.text.empty() && row.find(form.text) != std::string_view::npos) {
                found.push_back({line, form.label});
            }
        }
        ++line;
        start = end + 1;
    }
    return found;
}

} // namespace securitytest
