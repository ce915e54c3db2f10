#pragma once

#include <string>
#include <vector>

namespace net {

// A multipart/form-data body: plain fields and file parts, sent in the order added.
class MultipartForm {
public:
    struct Part {
        std::string name;
        std::string data;
        std::string fileName;    // empty for a plain field
        std::string contentType; // empty: libcurl's default for the part
    };

    MultipartForm& AddField(std::string name, std::string value) {
        parts_.push_back(Part{std::move(name), std::move(value), {}, {}});
        return *this;
    }
    MultipartForm& AddFile(std::string name, std::string fileName, std::string data,
                           std::string contentType = "application/octet-stream") {
        parts_.push_back(
            Part{std::move(name), std::move(data), std::move(fileName), std::move(contentType)});
        return *this;
    }
    const std::vector<Part>& Parts() const { return parts_; }
    bool Empty() const { return parts_.empty(); }

private:
    std::vector<Part> parts_;
};

} // namespace net
