// The node test of the browser backend is built without the image and sound libraries; its
// requests ask for bytes only, and a body asked for as a picture or a sound fails here.
#include "platform/media/AudioDecoder.h"
#include "platform/media/ImageDecoder.h"

namespace media {

DecodeResult<Image> ImageDecoder::Decode(std::span<const std::uint8_t> /*bytes*/) {
    return DecodeResult<Image>::Fail("no image decoder in this test build");
}

DecodeResult<AudioClip> AudioDecoder::DecodeOggVorbis(std::span<const std::uint8_t> /*bytes*/) {
    return DecodeResult<AudioClip>::Fail("no sound decoder in this test build");
}

} // namespace media
