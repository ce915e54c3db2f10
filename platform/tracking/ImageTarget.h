#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/TypeBuilder.h"

#include <string>

namespace tracking {

// One printed plate the AR scene can recognise. While it is not found, every renderer and
// collider below it is off; when found, they come on and the object stands at the plate's pose.
class ImageTarget : public engine::ComponentOf<ImageTarget> {
public:
    static constexpr std::string_view kTypeName = "ImageTarget";
    static void Describe(engine::TypeBuilder<ImageTarget>& t) {
        t.Field("targetName", &ImageTarget::targetName);
        t.Field("dataFile", &ImageTarget::dataFile);
        t.Field("storage", &ImageTarget::storage);
    }

    enum class Storage {
        // Shipped with the app, in its packaged asset folder.
        Packaged = 0,
        // dataFile is an absolute path.
        AbsolutePath = 1,
    };

    std::string targetName;
    std::string dataFile;
    Storage storage = Storage::Packaged;

    // Renderers and colliders below the target (inactive children too) off.
    void TrackFail();
    // Renderers and colliders on again, the object placed at the pose (a world transform whose
    // scale is the plate's printed width).
    void TrackSuccess(int id, const std::string& name, const engine::Matrix4& pose);

    int LastId() const { return lastId_; }

protected:
    // Nothing of a plate is drawn before the tracker has found it.
    void OnCreate() override { TrackFail(); }

private:
    int lastId_ = -1;
};

} // namespace tracking
