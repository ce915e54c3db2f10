/*
 * Turns PNG or JPEG bytes into an 8-bit RGBA Image through libpng and libjpeg, whose error
 * handlers here leave by longjmp. A public function checks the signature, sets up the library's
 * reader and owns the buffers. ReadPng or ReadJpeg then does the decoding inside a setjmp frame
 * and answers with a Step, which the public function turns into an Image or a failure text. The
 * size from the header is checked before the pixel buffer is sized, and a failed allocation of
 * that buffer arrives as std::bad_alloc and becomes a failure too.
 */
#include "platform/media/ImageDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first, and jerror.h comes after jpeglib.h.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>

namespace media {

namespace {

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The start-of-image marker plus the first byte of whatever marker follows, so JFIF and Exif files
// both match.
constexpr std::uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};

// The length is compared first because std::equal reads prefix.size() bytes from `bytes` with no
// bound of its own. Empty or short input is simply a mismatch.
bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The sides are capped before they are multiplied, so the 64-bit product cannot overflow. Both
// limits count: 16384 x 4096 is exactly 2^26 pixels and passes, while 16384 x 4097 has allowed
// sides but too many pixels.
bool SizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= ImageDecoder::kMaxDimension &&
           height <= ImageDecoder::kMaxDimension &&
           width * height <= static_cast<std::uint64_t>(ImageDecoder::kMaxPixels);
}

std::string TooLargeMessage(const char* format) {
    return std::string(format) + " image is larger than " +
           std::to_string(ImageDecoder::kMaxDimension) + " pixels a side or " +
           std::to_string(ImageDecoder::kMaxPixels) + " pixels in all";
}

// ---- PNG ----

struct PngSource {
    std::span<const std::uint8_t> bytes;
    // Count of bytes already handed to libpng; it never passes bytes.size(), which PngRead relies
    // on when it subtracts.
    std::size_t offset = 0;
    // A plain array that DecodePng still holds after the jump out of libpng, so the text can go
    // into the failure message.
    char error[256] = {};
};

// libpng requires that this handler does not return. The message is copied before the jump, since
// it may lie in a stack frame that the jump abandons; text beyond 255 characters is cut. Control
// resumes at the setjmp in ReadPng.
void PngOnError(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof source->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings concern ancillary chunks that libpng skips; the picture itself is intact.
void PngOnWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, std::size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compared with what remains, because offset + length could wrap around. png_error does not
    // return, so the copy below runs only when the whole length is there.
    if (length > source->bytes.size() - source->offset) {
        png_error(png, "the data ends early (truncated)");
    }
    std::memcpy(out, source->bytes.data() + source->offset, length);
    source->offset += length;
}

// Owns the two libpng structures. DecodePng fills them one after the other, so the destructor has
// to cope with neither, only `png`, or both being set. It also frees them when a vector in ReadPng
// throws.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

enum class Step { Done, Failed, TooLarge, Unsupported };

// Every libpng call that may jump back on an error is made here. This frame creates no object
// with a destructor, so the jump skips none; the buffers belong to the caller.
Step ReadPng(png_structp png, png_infop info, std::vector<std::uint8_t>* pixels,
             std::vector<png_bytep>* rows, png_uint_32* widthOut, png_uint_32* heightOut) {
    // The first pass gets 0 and goes on; a libpng error comes back here with 1. Locals changed
    // after setjmp have no dependable value then, so this branch reads none of them.
    if (setjmp(png_jmpbuf(png))) {
        return Step::Failed;
    }
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    if (!SizeAllowed(width, height)) {
        return Step::TooLarge;
    }

    // Every colour type and depth is brought to 8-bit RGBA.
    if (bitDepth == 16) {
        // Scaling rounds to the nearest 8-bit value instead of dropping the low byte: 0x12FF
        // becomes 0x13, not 0x12.
        png_set_scale_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    // Transparency can come from a tRNS chunk instead of an alpha channel, as alphas for palette
    // entries or as one key colour. The answer is kept because the opaque filler below may be
    // added only when neither source supplies the fourth channel.
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (hasTransparency) {
        png_set_tRNS_to_alpha(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    // Applies the transformations requested above, so they must all be set before it. The row size
    // asked for next is then that of the converted rows.
    png_read_update_info(png, info);
    // The row pointers are set width * 4 bytes apart, so a longer row would write past its place:
    // a picture 10 pixels wide must give exactly 40 bytes. The error raised here jumps to the
    // setjmp above and ends as Step::Failed.
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4) {
        png_error(png, "the rows do not convert to RGBA");
    }

    // A std::bad_alloc from either resize passes through no libpng frame and is caught in
    // DecodePng. `pixels` must not be resized again once the row pointers into it are set.
    pixels->resize(static_cast<std::size_t>(width) * height * 4);
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        (*rows)[y] = pixels->data() + static_cast<std::size_t>(y) * width * 4;
    }
    png_read_image(png, rows->data());
    // Reading to the end checks the last chunk's CRC and that nothing was cut off.
    png_read_end(png, nullptr);
    *widthOut = width;
    *heightOut = height;
    return Step::Done;
}

// ---- JPEG ----

struct JpegErrors {
    // First member, so the pointer libjpeg hands back converts to the whole record.
    jpeg_error_mgr manager;
    // Filled by ReadJpeg and valid only while that call is still running, so libjpeg calls that
    // can fail belong inside it.
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Installed as error_exit, which libjpeg expects not to return, and also called by JpegOnMessage
// for serious warnings. The text is built first, from the message code and parameters still held
// in cinfo; then control goes to the setjmp in ReadJpeg.
[[noreturn]] void JpegOnError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// These warnings leave the picture intact; every other one means damaged or missing data.
bool IsHarmlessJpegWarning(int code) {
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM ||
           code == JWRN_BOGUS_ICC;
}

void JpegOnMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes a negative level for warnings about corrupt data and 0 or more for trace
    // messages, which are ignored.
    if (level >= 0) {
        return;
    }
    // libjpeg fills in grey for missing data and only warns; that must not pass as an image.
    if (!IsHarmlessJpegWarning(cinfo->err->msg_code)) {
        JpegOnError(cinfo);
    }
    ++cinfo->err->num_warnings;
}

// Replaces the default handler, which prints to stderr; callers get the text through
// JpegErrors::message instead.
void JpegOnOutput(j_common_ptr) {}

// cinfo.err points into `errors` of the same object, so a copy would refer to the wrong record;
// copying is therefore disabled.
struct JpegReader {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    JpegReader() {
        // jpeg_std_error fills the whole table with defaults, so the three handlers have to be set
        // after it. This happens before jpeg_create_decompress, which keeps the err pointer and
        // can already report an error through it.
        cinfo.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = JpegOnError;
        errors.manager.emit_message = JpegOnMessage;
        errors.manager.output_message = JpegOnOutput;
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    // Safe before creation too: libjpeg frees nothing while its memory manager is unset.
    ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
};

// Multiplies two values of 0 to 255 as fractions of 255 and rounds to the nearest: 100 and 50 give
// (5000 + 127) / 255 = 20, where plain division would give 19. With one factor at 255 the other
// comes back unchanged.
std::uint8_t Scale255(unsigned a, unsigned b) {
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// The same rule as ReadPng: this frame creates no object with a destructor.
Step ReadJpeg(JpegReader* reader, std::span<const std::uint8_t> bytes,
              std::vector<std::uint8_t>* pixels, std::vector<std::uint8_t>* cmykRow,
              JDIMENSION* widthOut, JDIMENSION* heightOut) {
    jpeg_decompress_struct* cinfo = &reader->cinfo;
    if (setjmp(reader->errors.jump)) {
        return Step::Failed;
    }
    jpeg_create_decompress(cinfo);
    // libjpeg reads straight from `bytes` without copying, so the data must stay in place until
    // decoding ends.
    jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(cinfo, TRUE);
    if (!SizeAllowed(cinfo->image_width, cinfo->image_height)) {
        return Step::TooLarge;
    }
    bool cmyk = false;
    // jpeg_color_space is what the file stores. libjpeg converts the first group to RGBA itself,
    // with opaque alpha. For the ink-based group it goes no further than CMYK, so the step to RGB
    // is done by hand in the row loop.
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo->out_color_space = JCS_EXT_RGBA;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        return Step::Unsupported;
    }
    jpeg_start_decompress(cinfo);
    // Both requested output spaces have four bytes a pixel, and the stride and buffers below
    // depend on that.
    if (cinfo->output_components != 4) {
        return Step::Unsupported;
    }
    // Set by jpeg_start_decompress. No scaling is requested, so they equal the header size that
    // SizeAllowed has passed.
    const JDIMENSION width = cinfo->output_width;
    const JDIMENSION height = cinfo->output_height;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    pixels->resize(stride * height);
    if (cmyk) {
        cmykRow->resize(stride);
    }
    // Files with an Adobe marker store CMYK inverted, as Adobe's tools write it.
    const bool inverted = cinfo->saw_Adobe_marker != 0;
    while (cinfo->output_scanline < height) {
        // Worked out before the read, because jpeg_read_scanlines advances output_scanline.
        // Non-CMYK rows are decoded directly into this place; CMYK rows go through cmykRow.
        std::uint8_t* out = pixels->data() + stride * cinfo->output_scanline;
        JSAMPROW row = cmyk ? cmykRow->data() : out;
        // A short count does not pass through JpegOnError, so the message that DecodeJpeg appends
        // is written here.
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            std::snprintf(reader->errors.message, sizeof reader->errors.message,
                          "a row could not be read");
            return Step::Failed;
        }
        if (cmyk) {
            for (JDIMENSION x = 0; x < width; ++x) {
                const std::uint8_t* in = cmykRow->data() + static_cast<std::size_t>(x) * 4;
                // Each channel is the light its ink lets through, dimmed by the black ink.
                const unsigned blackLight = inverted ? in[3] : 255u - in[3];
                // With inverted storage, a cyan byte of 200 and a black byte of 128 give a red of
                // 200 * 128 / 255, rounded to 100. Stored the plain way the same colour is 55 and
                // 127, which the subtraction turns back into 200 and 128.
                for (int c = 0; c < 3; ++c) {
                    const unsigned light = inverted ? in[c] : 255u - in[c];
                    out[x * 4 + static_cast<unsigned>(c)] = Scale255(light, blackLight);
                }
                out[x * 4 + 3] = 255;
            }
        }
    }
    // Reads on to the end marker. If the data stops before it, libjpeg warns and JpegOnMessage
    // makes that an error, so this has to come before Done is returned.
    jpeg_finish_decompress(cinfo);
    *widthOut = width;
    *heightOut = height;
    return Step::Done;
}

// Takes over the pixel buffer without copying it. The casts to int cannot overflow, as SizeAllowed
// limits each side to 16384.
Image MakeImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>&& pixels) {
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgba = std::move(pixels);
    return image;
}

} // namespace

ImageFileFormat ImageDecoder::DetectFormat(std::span<const std::uint8_t> bytes) {
    if (StartsWith(bytes, kPngSignature)) {
        return ImageFileFormat::Png;
    }
    if (StartsWith(bytes, kJpegSignature)) {
        return ImageFileFormat::Jpeg;
    }
    return ImageFileFormat::Unknown;
}

// Chooses by content alone. DecodePng and DecodeJpeg test the signature again because they can
// also be called directly.
base::Result<Image> ImageDecoder::Decode(std::span<const std::uint8_t> bytes) {
    switch (DetectFormat(bytes)) {
    case ImageFileFormat::Png:
        return DecodePng(bytes);
    case ImageFileFormat::Jpeg:
        return DecodeJpeg(bytes);
    case ImageFileFormat::Unknown:
        break;
    }
    return base::Result<Image>::Fail(bytes.empty() ? "no image data"
                                                   : "the data is neither a PNG nor a JPEG image");
}

base::Result<Image> ImageDecoder::DecodePng(std::span<const std::uint8_t> bytes) {
    if (!StartsWith(bytes, kPngSignature)) {
        return base::Result<Image>::Fail("the data is not a PNG image");
    }
    try {
        // libpng holds a pointer to this object for both its error and read callbacks, so it is
        // declared before the reader and outlives it.
        PngSource source{bytes};
        PngReader reader;
        reader.png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngOnError, PngOnWarning);
        if (reader.png == nullptr) {
            return base::Result<Image>::Fail("PNG decoder could not start");
        }
        reader.info = png_create_info_struct(reader.png);
        if (reader.info == nullptr) {
            return base::Result<Image>::Fail("PNG decoder could not start");
        }
        png_set_read_fn(reader.png, &source, PngRead);

        std::vector<std::uint8_t> pixels;
        std::vector<png_bytep> rows;
        png_uint_32 width = 0;
        png_uint_32 height = 0;
        switch (ReadPng(reader.png, reader.info, &pixels, &rows, &width, &height)) {
        case Step::Done:
            return MakeImage(width, height, std::move(pixels));
        case Step::TooLarge:
            return base::Result<Image>::Fail(TooLargeMessage("PNG"));
        case Step::Unsupported:
        case Step::Failed:
            break;
        }
        return base::Result<Image>::Fail(std::string("PNG data is damaged or truncated: ") +
                                         source.error);
    } catch (const std::bad_alloc&) {
        return base::Result<Image>::Fail("not enough memory to decode the PNG image");
    }
}

base::Result<Image> ImageDecoder::DecodeJpeg(std::span<const std::uint8_t> bytes) {
    if (!StartsWith(bytes, kJpegSignature)) {
        return base::Result<Image>::Fail("the data is not a JPEG image");
    }
    try {
        JpegReader reader;
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint8_t> cmykRow;
        JDIMENSION width = 0;
        JDIMENSION height = 0;
        switch (ReadJpeg(&reader, bytes, &pixels, &cmykRow, &width, &height)) {
        case Step::Done:
            return MakeImage(width, height, std::move(pixels));
        case Step::TooLarge:
            return base::Result<Image>::Fail(TooLargeMessage("JPEG"));
        // Gets its own message because the data need not be damaged: its colour space is just not
        // one that is converted.
        case Step::Unsupported:
            return base::Result<Image>::Fail(
                "JPEG image has a colour space other than grayscale, YCbCr, RGB, CMYK or YCCK");
        case Step::Failed:
            break;
        }
        return base::Result<Image>::Fail(std::string("JPEG data is damaged or truncated: ") +
                                         reader.errors.message);
    } catch (const std::bad_alloc&) {
        return base::Result<Image>::Fail("not enough memory to decode the JPEG image");
    }
}

// Decodes into a separate result and moves it into `image` only after success, which is what keeps
// the old picture intact on failure.
base::Status ImageDecoder::DecodeInto(std::span<const std::uint8_t> bytes, Image& image) {
    auto decoded = Decode(bytes);
    if (!decoded) {
        return base::Status::Fail(decoded.Error());
    }
    image = std::move(decoded).Value();
    return {};
}

} // namespace media
