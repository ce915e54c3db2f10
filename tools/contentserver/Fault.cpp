/*
 * Turns a fault written as PATTERN=MODE into a Fault, and answers two questions about it later:
 * where in a body it strikes and whether it needs a body at all. ParseFault splits the text, takes
 * off a trailing use count, then reads the mode's name and argument through ParseCount and
 * ParseOffset. An offset stays symbolic until BodyOffset::In is given a real size, since one fault
 * can meet bodies of different lengths.
 */
#include "tools/contentserver/Fault.h"

#include <charconv>

namespace contentserver {

namespace {

// The whole text must be digits: from_chars takes no sign or space for an unsigned type, the end
// check refuses "12x", and a value past 64 bits comes back as an error.
bool ParseCount(const std::string& text, std::uint64_t& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && !text.empty();
}

bool ParseOffset(const std::string& text, BodyOffset& out) {
    if (text == "half") {
        out.kind = BodyOffset::Kind::Half;
        return true;
    }
    if (text == "last") {
        out.kind = BodyOffset::Kind::Last;
        return true;
    }
    out.kind = BodyOffset::Kind::Bytes;
    return ParseCount(text, out.bytes);
}

} // namespace

// For a size of 5, half gives 2 and last gives 4; an empty body gives 0 for both. A byte count
// past the end is cut to the size, so the result never exceeds it.
std::uint64_t BodyOffset::In(std::uint64_t size) const {
    switch (kind) {
    case Kind::Half:
        return size / 2;
    case Kind::Last:
        return size > 0 ? size - 1 : 0;
    case Kind::Bytes:
        break;
    }
    return bytes < size ? bytes : size;
}

bool Fault::TouchesBody() const {
    return kind == Kind::Reset || kind == Kind::Stall || kind == Kind::LengthMore ||
           kind == Kind::LengthLess || kind == Kind::LengthNone;
}

std::optional<Fault> ParseFault(const std::string& text, std::string& error) {
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) {
        error = "expected PATTERN=MODE, got '" + text + "'";
        return std::nullopt;
    }
    Fault fault;
    fault.pattern = text.substr(0, equals);
    fault.mode = text.substr(equals + 1);
    std::string mode = fault.mode;
    if (const std::size_t star = mode.rfind('*'); star != std::string::npos) {
        std::uint64_t times = 0;
        // The upper limit also keeps the count within an int for the cast below.
        if (!ParseCount(mode.substr(star + 1), times) || times == 0 || times > 1000000) {
            error = "'" + mode + "': the count after '*' must be a positive number";
            return std::nullopt;
        }
        fault.times = static_cast<int>(times);
        // Only the local copy loses the count; fault.mode keeps it for the log.
        mode.resize(star);
    }
    const std::size_t colon = mode.find(':');
    const std::string name = mode.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : mode.substr(colon + 1);
    bool ok = true;
    if (name == "status") {
        // The kind isn't set here because Status is the default.
        std::uint64_t code = 0;
        ok = ParseCount(arg, code) && code >= 100 && code <= 599;
        fault.status = static_cast<int>(code);
    } else if (name == "reset" || name == "stall") {
        fault.kind = name == "reset" ? Fault::Kind::Reset : Fault::Kind::Stall;
        ok = ParseOffset(arg, fault.at);
    } else if (name == "length") {
        if (arg == "none") {
            fault.kind = Fault::Kind::LengthNone;
        } else if (!arg.empty() && (arg[0] == '+' || arg[0] == '-')) {
            fault.kind = arg[0] == '+' ? Fault::Kind::LengthMore : Fault::Kind::LengthLess;
            // The sign is cut off first as ParseCount accepts none; the kind carries the
            // direction, and a delta of zero is refused.
            ok = ParseCount(arg.substr(1), fault.lengthDelta) && fault.lengthDelta > 0;
        } else {
            ok = false;
        }
    } else if (name == "redirect") {
        if (arg == "loop") {
            fault.kind = Fault::Kind::RedirectLoop;
        } else if (arg == "file") {
            fault.kind = Fault::Kind::RedirectFile;
        } else if (arg == "ftp") {
            fault.kind = Fault::Kind::RedirectFtp;
        } else {
            ok = false;
        }
    } else {
        ok = false;
    }
    if (!ok) {
        error = "'" + mode +
                "': expected status:CODE, reset:AT, stall:AT (AT: N, half or last), "
                "length:+N, length:-N, length:none, redirect:loop, redirect:file or redirect:ftp";
        return std::nullopt;
    }
    return fault;
}

} // namespace contentserver
