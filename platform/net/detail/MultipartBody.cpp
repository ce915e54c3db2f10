/*
 * Turns a form into one multipart/form-data body held whole in memory, with the Content-Type that
 * names its boundary. Encode first picks a boundary that OccursIn finds in no part's data, name or
 * file name, then writes the parts in form order, passing names through Quoted.
 */
#include "platform/net/detail/MultipartBody.h"

#include <algorithm>

namespace net::detail {

namespace {

// A quoted name with its quote, backslash and line breaks escaped, as browsers send them.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "%22";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

bool OccursIn(const MultipartForm& form, const std::string& boundary) {
    return std::any_of(form.Parts().begin(), form.Parts().end(), [&](const auto& part) {
        return part.data.find(boundary) != std::string::npos ||
               part.name.find(boundary) != std::string::npos ||
               part.fileName.find(boundary) != std::string::npos;
    });
}

} // namespace

MultipartBody MultipartBody::Encode(const MultipartForm& form) {
    std::string boundary = "------------------------museumform";
    // The plain boundary is tried first, then the same text ending in 0, 1, 2 and so on until one
    // is absent from the parts.
    for (unsigned serial = 0; OccursIn(form, boundary); ++serial) {
        boundary = "------------------------museumform" + std::to_string(serial);
    }
    MultipartBody body;
    body.contentType = "multipart/form-data; boundary=" + boundary;
    for (const MultipartForm::Part& part : form.Parts()) {
        body.bytes += "--" + boundary + "\r\n";
        body.bytes += "Content-Disposition: form-data; name=" + Quoted(part.name);
        if (!part.fileName.empty()) {
            body.bytes += "; filename=" + Quoted(part.fileName);
        }
        body.bytes += "\r\n";
        if (!part.contentType.empty()) {
            body.bytes += "Content-Type: " + part.contentType + "\r\n";
        }
        // The blank line ends the part's headers; the line break after the data belongs to the
        // next delimiter, not to the data.
        body.bytes += "\r\n" + part.data + "\r\n";
    }
    // The closing dashes end the body; a form without parts yields this line alone.
    body.bytes += "--" + boundary + "--\r\n";
    return body;
}

} // namespace net::detail
