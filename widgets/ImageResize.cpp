/*
 * Works out the screen's aspect ratio on the first frame and copies the matching list entry's
 * position and size onto the rectangle.
 */
#include "widgets/ImageResize.h"

#include "platform/engine/Engine.h"

const ImageResize::RatioResize* ImageResize::EntryFor(double screenRatio) const {
    const RatioResize* chosen = nullptr;
    // The scan goes on after a match, so list order matters: for a ratio of 1.78, thresholds
    // listed as 1.3, 1.7, 2.0 pick 1.7, but 1.7, 1.3 pick 1.3.
    for (const RatioResize& entry : ratioResizes) {
        if (static_cast<double>(entry.ratio) < screenRatio) {
            chosen = &entry;
        }
    }
    return chosen;
}

void ImageResize::OnFirstFrame() {
    rectTransform_ = base::Ref<ui::RectTransform>(Object().GetComponent<ui::RectTransform>());
    ui::RectTransform* rect = rectTransform_.Get();
    const device::ScreenSize screen = GetEngine().GetDevice().GetScreenSize();
    // A screen without height has no ratio; the rectangle keeps its layout.
    if (rect == nullptr || screen.height <= 0) {
        return;
    }
    const double ratio = static_cast<double>(screen.width) / static_cast<double>(screen.height);
    if (const RatioResize* entry = EntryFor(ratio)) {
        rect->anchoredPosition = entry->position;
        rect->sizeDelta = entry->imageSize;
    }
}
