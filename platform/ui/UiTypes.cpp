/*
 * Registers the toolkit's components with the engine and supplies the loaders that turn a resource
 * name into a picture or a font. Both loaders check the name, try file extensions in a fixed order
 * and report failure through the result.
 */
#include "platform/ui/UiTypes.h"

#include "platform/engine/Engine.h"
#include "platform/media/ImageDecoder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/EngineVideoPlayer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RatioFitter.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/VerticalLayoutGroup.h"
#include "platform/ui/VideoSurface.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace ui {
namespace {

// The first regular file that matches decides the outcome: if it does not decode, the load fails
// with its path and no further extension is tried.
base::Result<std::shared_ptr<media::Image>> LoadPicture(const std::filesystem::path& dir,
                                                        const std::string& name) {
    using R = base::Result<std::shared_ptr<media::Image>>;
    // The check comes before the name is joined to the folder, so a rejected name never reaches
    // the file system.
    if (!engine::Resources::IsSafeName(name)) {
        return R::Fail("bad resource name '" + name + "'");
    }
    // The empty extension comes first, so "logo.png" is found as written, while "logo" goes on to
    // "logo.png", then "logo.jpg" and "logo.jpeg".
    for (const char* ext : {"", ".png", ".jpg", ".jpeg"}) {
        const std::filesystem::path file = dir / (name + ext);
        if (!std::filesystem::is_regular_file(file)) {
            continue;
        }
        // Binary mode keeps the bytes unchanged on platforms that translate line ends in text
        // files.
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        auto decoded = media::ImageDecoder::Decode(bytes);
        if (!decoded.Ok()) {
            return R::Fail(file.string() + ": " + decoded.Error());
        }
        return std::make_shared<media::Image>(std::move(decoded).Value());
    }
    return R::Fail("no picture named '" + name + "'");
}

base::Result<std::shared_ptr<Font>> LoadFont(const std::filesystem::path& dir,
                                             const std::string& name) {
    using R = base::Result<std::shared_ptr<Font>>;
    // This name is reserved for the built-in font and is answered before the folder is looked at,
    // so a "Default.ttf" there is not reached.
    if (name == "Default") {
        return Font::LoadDefault();
    }
    if (!engine::Resources::IsSafeName(name)) {
        return R::Fail("bad resource name '" + name + "'");
    }
    // Fonts are named without their extension: "Title" finds "fonts/Title.ttf", or the .otf when
    // there is no .ttf, but "Title.ttf" would look for "Title.ttf.ttf".
    for (const char* ext : {".ttf", ".otf"}) {
        const std::filesystem::path file = dir / "fonts" / (name + ext);
        if (std::filesystem::is_regular_file(file)) {
            return Font::Load(file.string());
        }
    }
    return R::Fail("no font named '" + name + "'");
}

} // namespace

void RegisterUiTypes(engine::Engine& engine) {
    engine::TypeRegistry& types = engine.Types();
    types.Register<RectTransform>();
    types.Register<Canvas>();
    types.Register<GraphicRaycaster>();
    types.Register<EventSystem>();
    types.Register<RectMask>();
    types.Register<Image>();
    types.Register<RawImage>();
    types.Register<Text>();
    types.Register<Selectable>();
    types.Register<Button>();
    types.Register<Toggle>();
    types.Register<Slider>();
    types.Register<ScrollRect>();
    types.Register<InputField>();
    types.Register<VerticalLayoutGroup>();
    types.Register<ContentSizeFitter>();
    types.Register<RatioFitter>();
    types.Register<VideoSurface>();
    types.Register<EngineVideoPlayer>();
    // Loaders are set by resource type, so a picture and a font may share a name.
    engine.GetResources().SetLoader<media::Image>(LoadPicture);
    engine.GetResources().SetLoader<Font>(LoadFont);
}

} // namespace ui
