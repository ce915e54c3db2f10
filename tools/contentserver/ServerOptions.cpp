/*
 * Turns the arguments into options in one pass of flag and value pairs, stopping at the first
 * error, and then checks what depends on the whole set. Those checks wait for the end because
 * flags may come in any order. A repeated flag replaces its earlier value, except --fault, which
 * adds to a list.
 */
#include "tools/contentserver/ServerOptions.h"

#include <charconv>
#include <cstdlib>

namespace contentserver {

namespace {

// from_chars accepts no leading space or plus sign and reports overflow, and the test against
// `end` refuses trailing text such as "80x". `out` may have been written even when the result is
// false.
bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && !text.empty() && out <= max;
}

} // namespace

std::optional<ServerOptions> ParseServerOptions(int argc, char** argv, std::string& error) {
    ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Returns before the final checks, so help works without --root; an error in an earlier
        // argument still comes first.
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            return options;
        }
        if (i + 1 >= argc) {
            error = flag + ": needs a value";
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like: "--root --port" makes
        // the folder "--port".
        const std::string value = argv[++i];
        std::uint64_t number = 0;
        if (flag == "--root") {
            options.root = value;
        } else if (flag == "--host") {
            options.host = value;
        } else if (flag == "--port-file") {
            options.portFile = value;
        } else if (flag == "--tls-cert") {
            options.tlsCert = value;
        } else if (flag == "--tls-key") {
            options.tlsKey = value;
        } else if (flag == "--site") {
            options.site = value;
        } else if (flag == "--request-timeout") {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // Written as !(seconds > 0) so that NaN, which strtod accepts, is refused too;
            // infinity fails the upper limit.
            if (value.empty() || end != value.c_str() + value.size() || !(seconds > 0) ||
                seconds > 3600) {
                error = "--request-timeout: expected a number of seconds up to 3600, got '" +
                        value + "'";
                return std::nullopt;
            }
            // Adding 0.5 rounds to the nearest millisecond: 0.0126 s becomes 13.1 and is cut to
            // 13.
            options.requestTimeout =
                std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
        } else if (flag == "--port" || flag == "--translation-version") {
            // Both limits fit an int, so the casts below lose nothing.
            if (!ParseNumber(value, flag == "--port" ? 65535 : 2147483647, number)) {
                error = flag + ": expected a number, got '" + value + "'";
                return std::nullopt;
            }
            if (flag == "--port") {
                options.port = static_cast<int>(number);
            } else {
                options.translationVersion = static_cast<int>(number);
            }
        } else if (flag == "--rate") {
            // Zero is refused here because in the options it stands for no limit at all.
            if (!ParseNumber(value, UINT64_MAX, number) || number == 0) {
                error =
                    "--rate: expected a positive number of bytes per second, got '" + value + "'";
                return std::nullopt;
            }
            options.rate = number;
        } else if (flag == "--fault") {
            std::optional<Fault> fault = ParseFault(value, error);
            if (!fault) {
                error = "--fault: " + error;
                return std::nullopt;
            }
            options.faults.push_back(std::move(*fault));
        } else {
            error = flag + ": unknown flag";
            return std::nullopt;
        }
    }
    if (options.root.empty() || !std::filesystem::is_directory(options.root)) {
        error = "--root must name a folder (make one with museum-demo-content)";
        return std::nullopt;
    }
    if (!options.site.empty() && !std::filesystem::is_directory(options.site)) {
        error = "--site must name a folder (the browser build's site)";
        return std::nullopt;
    }
    // True when exactly one of the two is given.
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    return options;
}

} // namespace contentserver
