/*
 * Registers color and raycastTarget as named fields; tint is not registered.
 */
#include "platform/ui/Graphic.h"

namespace ui {

void Graphic::Describe(engine::TypeBuilder<Graphic>& t) {
    t.Field("color", &Graphic::color);
    t.Field("raycastTarget", &Graphic::raycastTarget);
}

} // namespace ui
