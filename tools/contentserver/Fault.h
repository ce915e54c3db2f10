#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace contentserver {

// Where in a body a fault strikes: a byte count, the middle, or one byte before the end.
struct BodyOffset {
    enum class Kind { Bytes, Half, Last };
    Kind kind = Kind::Bytes;
    std::uint64_t bytes = 0;

    std::uint64_t In(std::uint64_t size) const;
};

// One misbehaviour, for the requests whose path matches a glob ("*" matches across "/").
//   status:C          answer with status C (e.g. 500, 503, 404)
//   reset:AT          send AT body bytes (N, "half" or "last"), then reset the connection
//   stall:AT          send AT body bytes (0: right after the headers), then send nothing more
//   length:+N|-N      declare N bytes more (the connection then closes early) or fewer
//   length:none       declare no length: the body ends when the connection closes
//   redirect:loop     redirect to the same address, again and again
//   redirect:file     redirect to the file: address of the file asked for
//   redirect:ftp      redirect to an ftp: address on this host
// A trailing "*K" limits the fault to the first K matching requests.
struct Fault {
    enum class Kind {
        Status,
        Reset,
        Stall,
        LengthMore,
        LengthLess,
        LengthNone,
        RedirectLoop,
        RedirectFile,
        RedirectFtp
    };
    std::string pattern;
    // The mode as written, for the request log.
    std::string mode;
    Kind kind = Kind::Status;
    int status = 500;
    BodyOffset at;
    std::uint64_t lengthDelta = 0;
    // Matching requests left; empty means every one.
    std::optional<int> times;

    // True for the faults that shape a body; a HEAD request has none to shape.
    bool TouchesBody() const;
};

// Reads "PATTERN=MODE[*K]"; on failure returns nothing and says why in `error`.
std::optional<Fault> ParseFault(const std::string& text, std::string& error);

} // namespace contentserver
