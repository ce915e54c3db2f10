/*
 * Decodes a complete Ogg Vorbis stream held in memory into interleaved float samples. The file
 * entry point loads all bytes and passes them to the memory one, which checks the leading
 * signature before anything else. The pages are then scanned once for a proper end, and only after
 * that does vorbisfile open the same bytes through the callbacks here and decode them block by
 * block. Failures come back as results with a readable reason, including running out of memory
 * while reading or decoding.
 */
#include "platform/media/AudioDecoder.h"

// The header's unused static callback tables would otherwise trip warnings in this file.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <ogg/ogg.h>
#include <string>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace media {

namespace {

constexpr std::uint8_t kOggCapture[] = {'O', 'g', 'g', 'S'};
constexpr int kReadFrames = 4096;
constexpr std::size_t kSyncChunk = std::size_t{64} * 1024;

struct MemorySource {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

// Follows fread: only whole items are copied and counted. With 10 bytes left, a size of 4 and a
// count of 3, it copies 8 bytes, returns 2 and leaves 2 bytes unread.
std::size_t MemoryRead(void* out, std::size_t size, std::size_t count, void* datasource) {
    auto* source = static_cast<MemorySource*>(datasource);
    // Guards the division below.
    if (size == 0) {
        return 0;
    }
    const std::size_t items = std::min(count, (source->bytes.size() - source->offset) / size);
    std::memcpy(out, source->bytes.data() + source->offset, items * size);
    source->offset += items * size;
    return items;
}

int MemorySeek(void* datasource, ogg_int64_t offset, int whence) {
    auto* source = static_cast<MemorySource*>(datasource);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<ogg_int64_t>(source->offset);
    } else if (whence == SEEK_END) {
        base = static_cast<ogg_int64_t>(source->bytes.size());
    } else if (whence != SEEK_SET) {
        return -1;
    }
    const ogg_int64_t target = base + offset;
    // The position just past the last byte is allowed, since seeking to the end is how the
    // stream's length is found. A refused seek leaves the offset unchanged.
    if (target < 0 || target > static_cast<ogg_int64_t>(source->bytes.size())) {
        return -1;
    }
    source->offset = static_cast<std::size_t>(target);
    return 0;
}

// Nothing to release: the bytes belong to the caller and the source lives on the stack.
int MemoryClose(void*) {
    return 0;
}

long MemoryTell(void* datasource) {
    return static_cast<long>(static_cast<MemorySource*>(datasource)->offset);
}

const char* OpenErrorText(int code) {
    switch (code) {
    case OV_EREAD:
        return "the data could not be read";
    case OV_ENOTVORBIS:
        return "the Ogg stream holds no Vorbis audio";
    case OV_EVERSION:
        return "the Vorbis version is not supported";
    case OV_EBADHEADER:
        return "the Vorbis headers are damaged";
    default:
        return "the Vorbis decoder failed to start";
    }
}

const char* ReadErrorText(long code) {
    switch (code) {
    case OV_HOLE:
        return "the stream has a gap (damaged or missing pages)";
    case OV_EBADLINK:
        return "a link of the chained stream is damaged";
    default:
        return "the stream could not be decoded";
    }
}

// vorbisfile stops quietly where the data stops, so a cut-off file would pass as a shorter
// clip; a whole stream ends with a complete page that carries the end-of-stream flag.
bool EndsWithEndOfStreamPage(std::span<const std::uint8_t> bytes) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool lastPageEnds = false;
    for (std::size_t pos = 0; pos < bytes.size(); pos += kSyncChunk) {
        const std::size_t n = std::min(kSyncChunk, bytes.size() - pos);
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
        if (buffer == nullptr) {
            ogg_sync_clear(&sync);
            return false;
        }
        std::memcpy(buffer, bytes.data() + pos, n);
        ogg_sync_wrote(&sync, static_cast<long>(n));
        ogg_page page;
        int result = 0;
        // A positive result is a complete page, zero asks for more data, and a negative one means
        // bytes were skipped to regain sync, so the loop goes on. A page cut off at the end is
        // never returned.
        while ((result = ogg_sync_pageout(&sync, &page)) != 0) {
            if (result > 0) {
                // Overwritten by each page, so the last complete one decides.
                lastPageEnds = ogg_page_eos(&page) != 0;
            }
        }
    }
    ogg_sync_clear(&sync);
    return lastPageEnds;
}

// Releases the decoder on every way out of DecodeStream, early returns and exceptions included.
// The open flag stays false until opening succeeds, which keeps ov_clear away from a file that
// never opened.
struct VorbisFile {
    OggVorbis_File file{};
    bool open = false;
    VorbisFile() = default;
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;
    ~VorbisFile() {
        if (open) {
            ov_clear(&file);
        }
    }
};

base::Result<AudioClip> Fail(const char* what) {
    return base::Result<AudioClip>::Fail(std::string("Ogg Vorbis: ") + what);
}

base::Result<AudioClip> DecodeStream(std::span<const std::uint8_t> bytes) {
    if (!EndsWithEndOfStreamPage(bytes)) {
        return Fail("the stream ends before its last page (truncated or damaged)");
    }
    // Declared before the VorbisFile so that it is destroyed after it; the decoder keeps a pointer
    // to it until cleared.
    MemorySource source{bytes};
    const ov_callbacks callbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell};
    VorbisFile vorbis;
    // On failure vorbisfile has already released what it took.
    const int opened = ov_open_callbacks(&source, &vorbis.file, nullptr, 0, callbacks);
    if (opened < 0) {
        return Fail(OpenErrorText(opened));
    }
    vorbis.open = true;

    const vorbis_info* info = ov_info(&vorbis.file, -1);
    if (info == nullptr || info->channels <= 0 || info->rate <= 0) {
        return Fail("the stream has no valid channel count or sample rate");
    }
    AudioClip clip;
    clip.channels = info->channels;
    clip.sampleRate = static_cast<int>(info->rate);
    const std::size_t channels = static_cast<std::size_t>(clip.channels);

    const ogg_int64_t total = ov_pcm_total(&vorbis.file, -1);
    // The total only serves to reserve memory up front. An unknown (negative) or oversized total
    // skips the reservation, and the loop below enforces the limit on what is really decoded.
    if (total > 0 && static_cast<std::uint64_t>(total) * channels <= AudioDecoder::kMaxSamples) {
        clip.samples.reserve(static_cast<std::size_t>(total) * channels);
    }

    // No real link has this number, so the first block also goes through the format check.
    int link = -1;
    for (;;) {
        float** pcm = nullptr;
        int current = 0;
        const long frames = ov_read_float(&vorbis.file, &pcm, kReadFrames, &current);
        if (frames == 0) {
            break;
        }
        if (frames < 0) {
            return Fail(ReadErrorText(frames));
        }
        // Each link of a chained stream has its own header, while the clip has room for just one
        // channel count and rate.
        if (current != link) {
            link = current;
            const vorbis_info* linkInfo = ov_info(&vorbis.file, -1);
            if (linkInfo == nullptr || linkInfo->channels != clip.channels ||
                linkInfo->rate != clip.sampleRate) {
                return Fail("the links of the chained stream differ in channels or sample rate");
            }
        }
        const std::size_t count = static_cast<std::size_t>(frames);
        // Tested before appending, so the clip never exceeds the limit. The limit counts samples,
        // not frames: 268,435,456 samples are 134,217,728 stereo frames, about 46 minutes at 48
        // kHz.
        if (clip.samples.size() + count * channels > AudioDecoder::kMaxSamples) {
            return Fail("the stream is longer than the decoder accepts");
        }
        // vorbisfile gives one array per channel; this weaves them frame by frame, so stereo
        // becomes L0 R0 L1 R1.
        for (std::size_t f = 0; f < count; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                clip.samples.push_back(pcm[c][f]);
            }
        }
    }
    return clip;
}

} // namespace

bool AudioDecoder::LooksLikeOgg(std::span<const std::uint8_t> bytes) {
    // The size test comes first so that the comparison cannot read past the end of short input.
    return bytes.size() >= sizeof kOggCapture &&
           std::equal(std::begin(kOggCapture), std::end(kOggCapture), bytes.begin());
}

base::Result<AudioClip> AudioDecoder::DecodeOggVorbis(std::span<const std::uint8_t> bytes) {
    if (!LooksLikeOgg(bytes)) {
        return Fail(bytes.empty() ? "no data" : "the data is not an Ogg stream");
    }
    // Growing the sample vector may throw; unwinding has already cleared the decoder when the
    // handler runs.
    try {
        return DecodeStream(bytes);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to decode the stream");
    }
}

base::Result<AudioClip> AudioDecoder::DecodeOggVorbisFile(const std::filesystem::path& path) {
    // Opened at the end so that tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return base::Result<AudioClip>::Fail("Ogg Vorbis: cannot open " + path.string());
    }
    try {
        const std::streamoff size = in.tellg();
        // tellg reports failure as -1, which would turn into a huge size if not raised to 0; the
        // check after the read then reports the error.
        std::vector<std::uint8_t> bytes(
            static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A read that comes up short sets the fail state. An empty file passes here and is refused
        // as "no data" by the memory decoder.
        if (size < 0 || !in) {
            return base::Result<AudioClip>::Fail("Ogg Vorbis: cannot read " + path.string());
        }
        return DecodeOggVorbis(bytes);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to read the file");
    }
}

} // namespace media
