#pragma once

#include "interface/ViewBase.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <string>

// The stand-in first screen until the menu exists: its button fetches one plate's video
// through the catalogue (behind the loading overlay) and opens it in the full-screen player.
class HomeView : public engine::ComponentOf<HomeView, ViewBase> {
public:
    static constexpr std::string_view kTypeName = "HomeView";
    static void Describe(engine::TypeBuilder<HomeView>& t) {
        t.Field("watchButton", &HomeView::watchButton);
        t.Field("statusText", &HomeView::statusText);
        t.Field("video", &HomeView::video);
    }

    engine::Ref<ui::Button> watchButton;
    engine::Ref<ui::Text> statusText;
    std::string video = "Aves_plate001";

    void Watch();

protected:
    void OnInit() override;
};
