/*
 * Builds a PDF by hand in one string: the picture is stripped of alpha and compressed, six
 * numbered objects are appended, and a table of their byte positions closes the document. The
 * objects refer to each other by fixed numbers, so the order in which they are appended matters.
 * The finished bytes go to a temporary file that is then renamed, and on failure that file is
 * removed and the error text set.
 */
#include "tools/poster/PdfPage.h"

#include <cstdio>
#include <fstream>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace poster {

namespace {

// A PDF text string for any title: UTF-16BE with its byte order mark, written in hex.
std::string PdfText(const std::string& utf8) {
    std::string hex = "<FEFF";
    // Appends one UTF-16 unit as four hex digits; the mask keeps the value within the five-byte
    // buffer.
    auto unit = [&](unsigned value) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
        hex += digits;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte's top bits give the length of the sequence, and the mask on the next line
        // keeps its payload. For "é", bytes C3 A9, the length is 2 and the mask 1F, leaving 3;
        // shifting by 6 and adding 29 hex gives E9, written as 00E9.
        const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
        char32_t ch = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
        // The second test stops at the end of the text if the last character is cut short.
        for (int k = 1; k < length && i + k < utf8.size(); ++k) {
            ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        i += length;
        // Characters above FFFF need a surrogate pair: 1F600 less 10000 is F600, whose upper bits
        // give D83D and lower ten bits DE00.
        if (ch >= 0x10000) {
            ch -= 0x10000;
            unit(0xD800 + (ch >> 10));
            unit(0xDC00 + (ch & 0x3FF));
        } else {
            unit(ch);
        }
    }
    return hex + ">";
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

bool WritePdfPage(const media::Image& picture, double widthPt, double heightPt,
                  const std::string& title, const fs::path& file, std::string& error) {
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    // compressBound gives the worst case, so the buffer is always big enough. The variable goes
    // into compress2 as the capacity and comes back as the size used, hence the resize afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), 9) !=
        Z_OK) {
        error = "cannot compress the page picture";
        return false;
    }
    packed.resize(packedSize);

    // Objects 1 to 6; the cross-reference table lists where each begins.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    // Notes where the object begins, then numbers it by the count so far. References such as "5 0
    // R" below rely on this, so a new object belongs at the end.
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string w = Number(widthPt), h = Number(heightPt);
    // An image is drawn into a unit square; this matrix stretches it to the full page.
    const std::string draw = "q " + w + " 0 0 " + h + " 0 0 cm /Page Do Q\n";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
           "] /Resources << /XObject << /Page 5 0 R >> >> /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "endstream");
    object("<< /Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) +
           " /Height " + std::to_string(picture.height) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
           std::to_string(packed.size()) + " >>\nstream\n" +
           std::string(packed.begin(), packed.end()) + "\nendstream");
    object("<< /Title " + PdfText(title) + " /Producer (museum-poster) >>");
    const std::size_t xref = pdf.size();
    // The table also has entry 0, the head of the free list, so six objects make seven entries.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[24];
        // The format demands exactly 20 bytes per entry, which is why there is a space before the
        // line end.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    // In the same folder as the target, so the rename stays within one file system: poster.pdf is
    // first written as poster.part.pdf.
    const fs::path temp = file.parent_path() / (file.stem().string() + ".part.pdf");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
        // Pushes the buffered bytes out now, so that a full disk shows in the test below. The
        // stream is closed at the end of its block, before the rename.
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        error = "cannot move " + temp.string() + " to " + file.string() + ": " + ec.message();
        // Reusing ec is fine here, as its message is already in the error text.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace poster
