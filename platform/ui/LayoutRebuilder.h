#pragma once

namespace engine {
class SceneObject;
}

namespace ui {

class RectTransform;

// Runs the layout pass over a tree of rectangles.
class LayoutRebuilder {
public:
    // Lays out the tree below `root` now, so that sizes are right before the next frame.
    static void ForceRebuildLayoutImmediate(RectTransform& root);
    static void Rebuild(engine::SceneObject& root);
    // The preferred size of an object: its layout element's or graphic's opinion, or -1.
    static float PreferredWidth(engine::SceneObject& object);
    static float PreferredHeight(engine::SceneObject& object);
};

} // namespace ui
