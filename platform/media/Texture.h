#pragma once

#include "platform/media/Image.h"
#include "platform/media/TextureFormat.h"

#include <memory>

namespace media {

enum class WrapMode { Repeat, Clamp, Mirror };

// A picture as the renderer holds it: the pixels, the format it was made in and how it wraps.
struct Texture {
    Image image;
    TextureFormat format = kDecodedImageFormat;
    WrapMode wrapMode = WrapMode::Repeat;
    bool mipmaps = false;
};

// The pixels of a texture, shared with it, for the UI's images.
inline std::shared_ptr<const Image> PixelsOf(const std::shared_ptr<const Texture>& texture) {
    return texture ? std::shared_ptr<const Image>(texture, &texture->image) : nullptr;
}

} // namespace media
