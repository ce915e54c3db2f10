#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/ui/RectTransform.h"

#include <vector>

// Picks its rectangle's size and position from a list by the screen's aspect ratio (width
// divided by height), once, on its first frame: the last entry whose ratio is strictly below
// the screen's wins; with none the rectangle stays as it is.
class ImageResize : public engine::ComponentOf<ImageResize> {
public:
    static constexpr std::string_view kTypeName = "ImageResize";

    struct RatioResize {
        float ratio = 0.0f; // a threshold of screen width divided by height
        ui::Vec2 imageSize; // the size to apply
        ui::Vec2 position;  // the position to apply, relative to the anchors

        static void DescribeStruct(engine::StructBuilder<RatioResize>& s) {
            s.Member("ratio", &RatioResize::ratio);
            s.Member("imageSize", &RatioResize::imageSize);
            s.Member("position", &RatioResize::position);
        }
    };

    static void Describe(engine::TypeBuilder<ImageResize>& t) {
        t.Field("ratioResizes", &ImageResize::ratioResizes);
    }

    std::vector<RatioResize> ratioResizes;

    // The entry for a screen of that ratio; null when none qualifies.
    const RatioResize* EntryFor(double screenRatio) const;

protected:
    void OnFirstFrame() override;

private:
    base::Ref<ui::RectTransform> rectTransform_;
};
