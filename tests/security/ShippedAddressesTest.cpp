// The shipped settings and resources name no plain-http address except the loopback ones the
// demo and the tests use: a museum's server is reached over HTTPS.
#include "server/ServerConfig.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The host of an http:// address: after the scheme, up to the port, path, query or fragment.
std::string HostOf(const std::string& address) {
    const std::string rest = address.substr(7);
    // A bracketed IPv6 host has colons of its own, so it is taken up to the bracket before a port
    // is looked for: "[::1]:80/" gives "[::1]". Without a closing bracket npos + 1 wraps to 0 and
    // the host is empty.
    if (!rest.empty() && rest.front() == '[') {
        return rest.substr(0, rest.find(']') + 1);
    }
    // Cut before the '@' is looked for, because a path or query may hold one too.
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    authority =
        authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
    return authority.substr(0, authority.find(':'));
}

// A loopback host is an IP address of 127/8 or one of the loopback names, nothing that merely
// starts like one.
bool LoopbackAddress(const std::string& address) {
    const std::string host = HostOf(address);
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    // The prefix alone would let 127.0.0.1.evil.example through; its letters fail the second
    // condition.
    return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

// Every plain-http address in a text, wherever it stands.
std::vector<std::string> PlainAddresses(const std::string& text) {
    std::vector<std::string> found;
    // Going on from the next character, not from the end of the address, also finds an address
    // held in another one's query.
    for (std::size_t at = text.find("http://"); at != std::string::npos;
         at = text.find("http://", at + 1)) {
        // The stop characters are blanks and the marks that enclose or separate values in text,
        // such as quotes and commas. With none of them left, the address runs to the end of the
        // text.
        const std::size_t end = text.find_first_of(" \t\r\n\"'<>,)", at);
        found.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    }
    return found;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const fs::path kAssets = fs::path(MUSEUM_SOURCE_ROOT_FOR_TESTS) / "assets";

TEST(ShippedAddresses, LoopbackIsToldFromAddressesThatOnlyLookLikeIt) {
    struct Case {
        const char* address;
        bool loopback;
    };
    for (const Case& c :
         {Case{"http://127.0.0.1:8770/videos/", true}, Case{"http://localhost/x", true},
          Case{"http://[::1]:80/", true}, Case{"http://127.0.0.1.evil.example/", false},
          Case{"http://museum.example/", false}, Case{"http://127.0.0.1@museum.example/", false},
          Case{"http://museum.example?127.0.0.1", false}}) {
        EXPECT_EQ(LoopbackAddress(c.address), c.loopback) << c.address;
    }
}

TEST(ShippedAddresses, TheSettingsFileHasNoPlainHttpBeyondLoopback) {
    std::ifstream in(kAssets / "settings.json");
    const nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
    // A missing or malformed file gives a discarded value, which is no object, so the test stops
    // here before the loop.
    ASSERT_TRUE(settings.is_object());
    int addresses = 0;
    for (const auto& [key, value] : settings.items()) {
        // get<std::string>() below would throw on any other type.
        ASSERT_TRUE(value.is_string()) << key;
        for (const std::string& address : PlainAddresses(value.get<std::string>())) {
            ++addresses;
            EXPECT_TRUE(LoopbackAddress(address)) << key << " = " << address;
        }
    }
    EXPECT_GT(addresses, 0) << "the demo defaults are loopback addresses; the check saw none";
}

TEST(ShippedAddresses, TheBuiltInDefaultsHaveNoPlainHttpBeyondLoopback) {
    const ServerConfig defaults;
    for (const std::string& address : {defaults.server_base, defaults.videos_link}) {
        // HostOf expects exactly this prefix, so defaults with another scheme are left out.
        if (address.rfind("http://", 0) == 0) {
            EXPECT_TRUE(LoopbackAddress(address)) << address;
        }
    }
}

TEST(ShippedAddresses, NoShippedResourceNamesAPlainHttpAddressBeyondLoopback) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
        const std::string ext = entry.path().extension().string();
        // Limited to the text formats in which an address can be read directly.
        if (!entry.is_regular_file() || (ext != ".json" && ext != ".csv" && ext != ".txt")) {
            continue;
        }
        ++files;
        for (const std::string& address : PlainAddresses(Read(entry.path()))) {
            EXPECT_TRUE(LoopbackAddress(address)) << entry.path() << ": " << address;
        }
    }
    // Without a minimum count, an emptied folder or changed file extensions would let the test
    // pass with nothing read.
    EXPECT_GT(files, 3);
}

} // namespace
