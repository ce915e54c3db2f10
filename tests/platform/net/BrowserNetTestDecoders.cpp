// The node test of the browser backend is built without the image and sound libraries; its
// requests ask for bytes only, and a body asked for as a picture or a sound fails here.
#include "platform/media/AudioDecoder.h"
#include "platform/media/ImageDecoder.h"

namespace media {

base::Result<Image> ImageDecoder::Decode(std::span<const std::uint8_t> /*bytes*/) {
    return base::Result<Image>::Fail("no image decoder in this test build");
}

base::Result<AudioClip> AudioDecoder::DecodeOggVorbis(std::span<const std::uint8_t> /*bytes*/) {
    return base::Result<AudioClip>::Fail("no sound decoder in this test build");
}

} // namespace media
