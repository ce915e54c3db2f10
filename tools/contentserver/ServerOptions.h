#pragma once

#include "tools/contentserver/Fault.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace contentserver {

struct ServerOptions {
    std::filesystem::path root;
    std::string host = "127.0.0.1";
    int port = 8770; // 0: any free port
    std::filesystem::path portFile;
    // Replaces the version in the translation answer.
    std::optional<int> translationVersion;
    // Both given: HTTPS.
    std::filesystem::path tlsCert;
    std::filesystem::path tlsKey;
    // Body bytes per second and connection; 0: as fast as the link goes.
    std::uint64_t rate = 0;
    std::vector<Fault> faults;
    // The browser build's site, served under /app/; empty: none.
    std::filesystem::path site;
    // A request (TLS handshake, head and body) must have arrived whole by then.
    std::chrono::milliseconds requestTimeout{10000};
    // --help: the usage asked for, nothing else.
    bool help = false;
};

// The command line, checked; on failure returns nothing and says why in `error`.
std::optional<ServerOptions> ParseServerOptions(int argc, char** argv, std::string& error);

inline constexpr const char* kServerUsage =
    "usage: museum-content-server --root DIR [--host 127.0.0.1] [--port N (0: any)]\n"
    "         [--port-file FILE] [--translation-version N] [--tls-cert FILE --tls-key FILE]\n"
    "         [--site DIR] [--request-timeout SECONDS (10)]\n"
    "         [--rate BYTES_PER_SECOND] [--fault PATTERN=MODE[*K]]...\n"
    "  --site serves the browser build's folder under /app/ (a FILE.gz beside FILE is sent\n"
    "  to clients that take gzip); --request-timeout is the time a request has to arrive\n"
    "  whole, TLS handshake, head and body.\n"
    "  PATTERN is a glob on the request path ('*' for all); MODE is one of\n"
    "  status:CODE, reset:AT, stall:AT (AT: N bytes, half or last), length:+N, length:-N,\n"
    "  length:none, redirect:loop, redirect:file, redirect:ftp; '*K': the first K requests only\n";

} // namespace contentserver
