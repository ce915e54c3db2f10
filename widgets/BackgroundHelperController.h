#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Color.h"
#include "platform/ui/UiCodecs.h"

#include <string>
#include <vector>

class InterfaceManager;

// Tints the image on its scene object with a colour that depends on the screen shown: after
// every screen switch the entries naming the new screen apply, the last match winning; a
// screen without an entry keeps the colour as it was.
class BackgroundHelperController : public engine::ComponentOf<BackgroundHelperController> {
public:
    static constexpr std::string_view kTypeName = "BackgroundHelperController";

    struct BackgroundHelper {
        std::string interfaceName;
        ui::Color color = ui::Color::White();

        static void DescribeStruct(engine::StructBuilder<BackgroundHelper>& s) {
            s.Member("interfaceName", &BackgroundHelper::interfaceName);
            s.Member("color", &BackgroundHelper::color);
        }
    };

    static void Describe(engine::TypeBuilder<BackgroundHelperController>& t) {
        t.Field("backgroundHelpers", &BackgroundHelperController::backgroundHelpers);
        t.Method("SetBackground", &BackgroundHelperController::SetBackground);
    }

    std::vector<BackgroundHelper> backgroundHelpers;

    // The last controller that started, while it lives.
    static BackgroundHelperController* Instance() { return instance_.Get(); }

    // Applies the colours of the entries that name that screen (exact, case-sensitive).
    void SetBackground(const std::string& interfaceName);

protected:
    void OnFirstFrame() override;

private:
    static inline base::Ref<BackgroundHelperController> instance_;
    base::Ref<InterfaceManager> interfaceManager_;
};
