/*
 * Keeps the app's settings as text under a fixed set of keys and lets a value in only after its
 * key's own rule has accepted it. Files, environment variables and single assignments all go
 * through Set, which calls Validate and then overwrites, so the source merged last wins. A merge
 * stops at the first bad entry, and the entries stored before it stay. Failures come back as a
 * Status with a readable text, and Describe lists the outcome with the cipher values masked.
 */
#include "app/Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace app {
namespace {

bool IsHttpAddress(const std::string& value) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix(scheme);
        if (value.rfind(prefix, 0) == 0 && value.size() > prefix.size() &&
            value.find_first_of(" \t\r\n") == std::string::npos) {
            return true;
        }
    }
    return false;
}

// Six digits at most, so the largest text, 999999, fits an int and std::stoi cannot throw. Signs,
// blanks and zero are refused, but leading zeros pass: "007" counts as 7.
bool IsPositiveNumber(const std::string& text) {
    if (text.empty() || text.size() > 6) {
        return false;
    }
    for (char c : text) {
        // Bytes of non-ASCII text can be negative as plain char, for which isdigit is undefined,
        // hence the cast.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return std::stoi(text) > 0;
}

// Two digits make one byte, so an odd count is refused, as is empty text; both letter cases pass.
bool IsHex(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0) {
        return false;
    }
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

base::Status Bad(const std::string& key, const std::string& expected, const std::string& value,
                 bool secret = false) {
    return base::Status::Fail("setting " + key + ": expected " + expected +
                              (secret ? std::string() : ", got '" + value + "'"));
}

// "LINE:COLUMN" of the character at 1-based offset `byte`, the one the JSON reader stopped at.
std::string Where(const std::string& text, std::size_t byte) {
    int line = 1;
    int column = 1;
    // Only the byte - 1 characters before the stop are walked; 0 gives "1:1" and an offset past
    // the end is held to the text's size. For "{", a line break, two spaces and "x" with byte 5,
    // four characters are walked and the result is "2:3". Columns count bytes, so a multi-byte
    // letter takes more than one.
    const std::size_t end = std::min(text.size(), byte > 0 ? byte - 1 : 0);
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// The reader's own words without its error id and position: "syntax error while parsing
// object - unexpected '}'; expected string literal".
std::string JsonReason(const std::string& what) {
    const std::string mark = ": ";
    // The id and position end at the first ": ", so the reason starts after it; a text without
    // that mark is kept whole.
    std::size_t at = what.find(mark);
    at = at == std::string::npos ? 0 : at + mark.size();
    std::string reason = what.substr(at);
    // A remainder that does not open with "syntax error" may still carry a lead-in, so it is cut
    // at the next ": " as well. The check keeps a ": " inside a syntax error's own wording from
    // being taken for one.
    if (std::size_t more = reason.find(mark);
        reason.rfind("syntax error", 0) != 0 && more != std::string::npos) {
        reason = reason.substr(more + mark.size());
    }
    // The parser quotes the text it last read, which may be a secret's value: never repeated.
    if (const std::size_t quoted = reason.find("; last read"); quoted != std::string::npos) {
        reason.erase(quoted);
    }
    return reason;
}

} // namespace

// This table drives MergeEnvironment, Describe and the list in the unknown-setting message. A new
// key needs an entry here and a branch in Validate, otherwise Set refuses it.
const std::vector<Settings::Key>& Settings::Keys() {
    static const std::vector<Key> keys = {
        {"server_base", "the app server's address (API and connectivity page below it)", false},
        {"videos_link", "the remote video folder, ending in \"videos/\"", false},
        {"exhibition_url", "the exhibition's web page opened from the menu", false},
        {"ping_address", "the address pinged by the connectivity check", false},
        {"cipher_password", "password of the stored-text cipher", true},
        {"cipher_salt", "salt of the stored-text cipher, in hexadecimal", true},
        {"ca_file", "an extra trusted CA certificate file (empty: none)", false},
        {"camera",
         "synthetic, synthetic:PATH (a camera path file), device:N, browser (the page's camera) or "
         "file:PATH",
         false},
        {"camera_permission",
         "granted, denied or ask (stands in for the phone's prompt), or browser (the browser's own "
         "prompt; elsewhere ask)",
         false},
        {"window", "window size, WIDTHxHEIGHT", false},
        {"language",
         "the phone's system language: system (LC_ALL, LC_MESSAGES or LANG), pt_br or es_pe",
         false},
        {"packaged_assets",
         "folder of the tracker data shipped with the app (targets/NAME.mtd); empty: the data "
         "built with the app",
         false},
        {"tracking_thread",
         "where the camera scene's tracker runs: auto (its own thread for the browser's camera, "
         "else the frame), on (its own thread) or off (the frame)",
         false},
    };
    return keys;
}

// Finds the rule by the key's name; a default Status means success. A key that matches no branch
// falls through to the unknown-setting error at the end.
base::Status Settings::Validate(const std::string& key, const std::string& value) {
    if (key == "server_base" || key == "exhibition_url") {
        return IsHttpAddress(value) ? base::Status()
                                    : Bad(key, "an http:// or https:// address", value);
    }
    if (key == "videos_link") {
        // The address check comes first because it rules out empty text, on which back() would be
        // undefined.
        if (!IsHttpAddress(value) || value.back() != '/') {
            return Bad(key, "an http:// or https:// folder address ending in \"/\"", value);
        }
        return {};
    }
    if (key == "ping_address") {
        if (value.empty() || value.find_first_of(" \t\r\n/") != std::string::npos) {
            return Bad(key, "a host name or IP address", value);
        }
        return {};
    }
    // Bytes outside ASCII fail whether char is signed (negative, so below 0x20) or unsigned (above
    // 0x7e).
    if (key == "cipher_password") {
        // The cipher's documented form; stored files only read back under the same settings.
        const bool printable =
            std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
        return value.size() == 14 && printable
                   ? base::Status()
                   : Bad(key, "14 printable ASCII characters", value, true);
    }
    if (key == "cipher_salt") {
        return value.size() == 26 && IsHex(value)
                   ? base::Status()
                   : Bad(key, "13 bytes in hexadecimal (26 digits)", value, true);
    }
    // Any text passes, the empty one included, since it has a meaning for both keys; whether the
    // path exists is not checked.
    if (key == "ca_file" || key == "packaged_assets") {
        return {};
    }
    if (key == "camera") {
        // A prefix form needs something after its colon: 10, 5 and 7 are the lengths of
        // "synthetic:", "file:" and "device:". "device:0" is compared on its own because
        // IsPositiveNumber refuses zero.
        if (value == "synthetic" || value == "browser" ||
            (value.rfind("synthetic:", 0) == 0 && value.size() > 10) ||
            (value.rfind("file:", 0) == 0 && value.size() > 5) ||
            (value.rfind("device:", 0) == 0 &&
             (value == "device:0" || IsPositiveNumber(value.substr(7))))) {
            return {};
        }
        return Bad(key, "synthetic, synthetic:PATH, device:N, browser or file:PATH", value);
    }
    if (key == "camera_permission") {
        if (value == "granted" || value == "denied" || value == "ask" || value == "browser") {
            return {};
        }
        return Bad(key, "granted, denied, ask or browser", value);
    }
    if (key == "tracking_thread") {
        if (value == "auto" || value == "on" || value == "off") {
            return {};
        }
        return Bad(key, "auto, on or off", value);
    }
    if (key == "window") {
        // Splits at the first "x", so a second one lands in the height and fails the digit check.
        // "540x960" gives 540 and 960; "540x" leaves an empty height and is refused.
        const std::size_t x = value.find('x');
        if (x == std::string::npos || !IsPositiveNumber(value.substr(0, x)) ||
            !IsPositiveNumber(value.substr(x + 1))) {
            return Bad(key, "WIDTHxHEIGHT, for example 540x960", value);
        }
        return {};
    }
    if (key == "language") {
        if (value == "system" || value == "pt_br" || value == "es_pe") {
            return {};
        }
        return Bad(key, "system, pt_br or es_pe", value);
    }
    std::string known;
    for (const Key& k : Keys()) {
        known += (known.empty() ? "" : ", ") + std::string(k.name);
    }
    return base::Status::Fail("unknown setting '" + key + "' (the settings are " + known + ")");
}

// Both merges store through here, so what they put in `values_` has passed Validate. On failure
// the key keeps its earlier value.
base::Status Settings::Set(const std::string& key, const std::string& value) {
    if (base::Status status = Validate(key, value); !status.Ok()) {
        return status;
    }
    values_[key] = value;
    return {};
}

base::Status Settings::MergeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return base::Status::Fail("settings file " + path + ": cannot be read");
    }
    // The whole text is kept, not just streamed to the parser, because Where needs it to turn the
    // error's byte offset into a line and column.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        return base::Status::Fail("settings file " + path + ":" + Where(text, error.byte) +
                                  ": not valid JSON (" + JsonReason(error.what()) + ")");
    }
    if (!json.is_object()) {
        return base::Status::Fail("settings file " + path +
                                  ": expected a JSON object of settings, got " +
                                  std::string(json.type_name()));
    }
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string()) {
            return base::Status::Fail("setting " + key + " in " + path +
                                      ": expected a string (text in double quotes), got " +
                                      std::string(value.type_name()));
        }
        // Entries are applied one by one, in the library's sorted key order and not the file's, so
        // a failure leaves those before it already changed.
        if (base::Status status = Set(key, value.get<std::string>()); !status.Ok()) {
            return base::Status::Fail(status.ErrorText() + " (in " + path + ")");
        }
    }
    return {};
}

base::Status Settings::MergeEnvironment() {
    for (const Key& key : Keys()) {
        // The key "camera" is read from MUSEUM_AR_CAMERA. A variable that is set but empty still
        // counts, and fails for keys that refuse empty text.
        const std::string variable = "MUSEUM_AR_" + Upper(key.name);
        if (const char* value = std::getenv(variable.c_str())) {
            if (base::Status status = Set(key.name, value); !status.Ok()) {
                return base::Status::Fail(status.ErrorText() + " (from " + variable + ")");
            }
        }
    }
    return {};
}

// A key with no value gives a shared empty string and adds no entry. The result is a reference, so
// it shows a later Set of the same key.
const std::string& Settings::Get(const std::string& key) const {
    static const std::string empty;
    auto it = values_.find(key);
    return it == values_.end() ? empty : it->second;
}

std::vector<std::string> Settings::Describe() const {
    std::vector<std::string> lines;
    for (const Key& key : Keys()) {
        const std::string& value = Get(key.name);
        lines.push_back(std::string(key.name) + " = " +
                        (key.secret ? (value.empty() ? "(not set)" : "(set, not shown)") : value));
    }
    return lines;
}

} // namespace app
