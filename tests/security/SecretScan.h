#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace securitytest {

// One way a secret of the stored-text cipher could show in a log. `label` names it and is the
// only part ever printed.
struct SecretForm {
    std::string label;
    std::string text;
};

// Every written form of the cipher's password, salt and derived key and IV: the text itself,
// hexadecimal in both cases and Base64. Empty when the settings are not the cipher's form.
std::vector<SecretForm> SecretFormsOf(std::string_view password, std::string_view saltHex);

// The forms of the settings in a settings file (cipher_password, cipher_salt) together with
// those of the settings every build ships with. An error text instead when the file cannot be
// read.
struct SecretSet {
    std::vector<SecretForm> forms;
    std::string error;
};
SecretSet SecretFormsFromSettings(const std::filesystem::path& settingsFile);

// Where a form was found: 1-based line, and the form's label.
struct SecretFinding {
    std::size_t line = 0;
    std::string label;
};
std::vector<SecretFinding> FindSecrets(std::string_view text, const std::vector<SecretForm>& forms);

} // namespace securitytest
