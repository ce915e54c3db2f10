/*
 * Encodes PNG, JPEG and Ogg Vorbis files in memory from plain pixel rows or a generated sine tone,
 * returning the bytes. For images, a public function owns the buffers and the library state, while
 * an inner writer holds the setjmp point and reports failure as false. The outer function then
 * releases the library state before it throws, so C++ objects stay out of the frame that is jumped
 * into. The Vorbis path has no jumps: packets leave the encoder, enter an Ogg stream and are
 * copied out page by page.
 */
#include "tests/platform/media/MediaFixtures.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <numbers>
#include <png.h>
#include <stdexcept>
#include <vorbis/vorbisenc.h>

namespace media::test {

namespace {

// libpng delivers the encoded file in pieces of varying length; the io pointer is the output
// vector that EncodePng registered with png_set_write_fn.
void PngAppend(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}

// No object with a destructor lives in this frame, so libpng may jump out of it.
bool WritePng(png_structp png, png_infop info, const PngFixture& f, png_bytep* rows) {
    // An error inside the libpng calls below jumps back here with a nonzero value. Returning false
    // leaves the destroying of png and info to EncodePng.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(f.width), static_cast<png_uint_32>(f.height),
                 f.bitDepth, f.colorType, f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty()) {
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(f.palette.data()),
                     static_cast<int>(f.palette.size()));
    }
    if (!f.paletteAlpha.empty()) {
        png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()),
                     nullptr);
    }
    if (f.hasColorKey) {
        // libpng reads gray for grayscale images and red, green and blue for RGB ones, so keyR
        // fills both gray and red and one key serves either colour type.
        png_color_16 key{};
        key.gray = f.keyR;
        key.red = f.keyR;
        key.green = f.keyG;
        key.blue = f.keyB;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

struct JpegEncodeErrors {
    // This must stay the first member: JpegEncodeError casts the jpeg_error_mgr pointer back to
    // the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and the standard handler would end the process.
// Jumping to WriteJpeg turns the error into a false result.
[[noreturn]] void JpegEncodeError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegEncodeErrors*>(cinfo->err)->jump, 1);
}

bool WriteJpeg(jpeg_compress_struct* cinfo, JpegEncodeErrors* errors, int width, int height,
               JpegColor color, const Bytes& pixels, int quality, bool progressive,
               unsigned char** buffer, unsigned long* size) {
    // The jump target has to be set before jpeg_create_compress, because that call can already
    // report an error through the handler.
    if (setjmp(errors->jump)) {
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = color == JpegColor::Gray ? 1 : color == JpegColor::Rgb ? 3 : 4;
    cinfo->in_color_space = color == JpegColor::Gray  ? JCS_GRAYSCALE
                            : color == JpegColor::Rgb ? JCS_RGB
                                                      : JCS_CMYK;
    // The defaults depend on in_color_space, so they come after it, and they reset quality and
    // scan settings, so jpeg_set_quality and jpeg_simple_progression must follow.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(cinfo);
    }
    jpeg_start_compress(cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * cinfo->input_components;
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg advances next_scanline itself, which makes it both the loop counter and the row
        // number. For an Rgb image 5 pixels wide the stride is 15, so row 2 starts at byte 30;
        // pixels must hold stride times height bytes.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + stride * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Without flush, pages come out once libogg has gathered enough data for them; with flush,
// whatever is waiting is forced out, even as a short page.
void AppendPages(ogg_stream_state* stream, Bytes* out, bool flush) {
    ogg_page page;
    while ((flush ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) != 0) {
        out->insert(out->end(), page.header, page.header + page.header_len);
        out->insert(out->end(), page.body, page.body + page.body_len);
    }
}

} // namespace

Bytes EncodePng(const PngFixture& f) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        throw std::runtime_error("libpng could not start");
    }
    Bytes out;
    png_set_write_fn(png, &out, PngAppend, PngFlush);
    // The row length is derived from the data, so height must be above 0 and packedRows must hold
    // equally long rows. An 8-bit RGB image of 3x2 has 18 bytes, which gives a stride of 9.
    // Interlaced images use the same full rows, as png_write_image makes the passes itself.
    const std::size_t stride = f.packedRows.size() / static_cast<std::size_t>(f.height);
    std::vector<png_bytep> rows(static_cast<std::size_t>(f.height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = const_cast<png_bytep>(f.packedRows.data() + y * stride);
    }
    const bool written = WritePng(png, info, f, rows.data());
    // Both outcomes pass through here before the throw, so a failed write releases the libpng
    // structs too.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        throw std::runtime_error("libpng could not write the fixture");
    }
    return out;
}

Bytes EncodeJpeg(int width, int height, JpegColor color, const Bytes& pixels, int quality,
                 bool progressive) {
    jpeg_compress_struct cinfo{};
    JpegEncodeErrors errors{};
    // jpeg_std_error fills in the whole manager, so error_exit can be replaced only after it.
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegEncodeError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool written = WriteJpeg(&cinfo, &errors, width, height, color, pixels, quality,
                                   progressive, &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    Bytes out;
    if (written) {
        // jpeg_mem_dest allocates the buffer with malloc, so the bytes are copied into the vector
        // and the buffer is then released with free, not delete.
        out.assign(buffer, buffer + size);
    }
    std::free(buffer);
    if (!written) {
        throw std::runtime_error("libjpeg could not write the fixture");
    }
    return out;
}

Bytes EncodeVorbisSine(int sampleRate, int frames, double frequency,
                       const std::vector<float>& amplitudes) {
    const int channels = static_cast<int>(amplitudes.size());
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, sampleRate, 0.5f) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("libvorbisenc refused the settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);

    Bytes out;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing here closes the page after the three headers, so that the audio packets begin on a
    // fresh page as Ogg Vorbis requires.
    AppendPages(&stream, &out, true);

    constexpr int kChunk = 1024;
    // Feeds the tone in chunks, then makes one more pass to end the stream. With 2500 frames, n is
    // 1024, 1024, 452 and then 0; with 0 frames the first pass already ends it.
    for (int written = 0;;) {
        const int n = std::min(kChunk, frames - written);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i) {
                // Time is counted from the start of the tone, not of the chunk, so the wave runs
                // on without a break at chunk borders.
                const double t = static_cast<double>(written + i) / sampleRate;
                const double s = std::sin(2.0 * std::numbers::pi * frequency * t);
                for (int c = 0; c < channels; ++c) {
                    buffer[c][i] = static_cast<float>(amplitudes[static_cast<std::size_t>(c)] * s);
                }
            }
            vorbis_analysis_wrote(&dsp, n);
            written += n;
        } else {
            // Telling the encoder the input has ended makes it emit the end-of-stream packet.
            vorbis_analysis_wrote(&dsp, 0);
        }
        // One chunk may complete several blocks or none, so the encoder is drained after each
        // write, including the one that ends the input.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                AppendPages(&stream, &out, false);
            }
        }
        if (n <= 0) {
            break;
        }
    }
    AppendPages(&stream, &out, true);

    // Released in reverse order of setup, since the block refers to the dsp state and the dsp
    // state to info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace media::test
