// Looks through log files for any written form of the stored-text cipher's secrets and names
// only the kind of each one found, never its value.
#include "tests/security/SecretScan.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The exit code tells the outcomes apart: 0 when no form was found, 1 when at least one was, 2
// when the arguments, the settings or a log could not be used.
int main(int argc, char** argv) {
    std::string settingsFile;
    std::vector<std::string> logs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A --settings without a value after it is taken as a log name; with no settings file
        // given, the usage text follows. If the option is repeated, the last value counts.
        if (arg == "--settings" && i + 1 < argc) {
            settingsFile = argv[++i];
        } else {
            logs.push_back(arg);
        }
    }
    if (settingsFile.empty() || logs.empty()) {
        std::fprintf(stderr, "usage: museum-secret-scan --settings SETTINGS.json LOG...\n");
        return 2;
    }
    const securitytest::SecretSet secrets = securitytest::SecretFormsFromSettings(settingsFile);
    if (!secrets.error.empty()) {
        std::fprintf(stderr, "secret scan: %s\n", secrets.error.c_str());
        return 2;
    }
    std::size_t findings = 0;
    for (const std::string& log : logs) {
        std::ifstream in(log, std::ios::binary);
        // An unreadable log ends the run, because passing over it would make it count as a log
        // without secrets.
        if (!in) {
            std::fprintf(stderr, "secret scan: cannot read %s\n", log.c_str());
            return 2;
        }
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        for (const securitytest::SecretFinding& found :
             securitytest::FindSecrets(text, secrets.forms)) {
            std::printf("%s:%zu: %s\n", log.c_str(), found.line, found.label.c_str());
            ++findings;
        }
    }
    if (findings > 0) {
        std::printf("secret scan: %zu secret(s) of the stored-text cipher in the logs\n", findings);
        return 1;
    }
    std::printf("secret scan: none of %zu forms of the cipher's secrets in %zu log(s)\n",
                secrets.forms.size(), logs.size());
    return 0;
}
