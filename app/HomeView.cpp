#include "app/HomeView.h"

#include "ar/Fullscreen.h"
#include "ar/VideoManager.h"
#include "core/AppManager.h"
#include "interface/InterfaceManager.h"

void HomeView::OnInit() {
    // As the menu does: later openings of the splash go straight here.
    AppManager::appWasInit = true;
    if (ui::Button* button = watchButton.Get()) {
        button->onClick.AddFor(*this, [this] { Watch(); });
    }
}

void HomeView::Watch() {
    InterfaceManager* screens = interfaceManager();
    screens->SetLoading(true, "...");
    engine::Ref<HomeView> self(this);
    const std::string name = video;
    AppManager::GetInstance()->GetVideoManager()->DownloadVideo(
        name, [name](const std::string&) { Fullscreen::SetFullscreen(name); },
        [self] {
            // The visitor is not left behind the overlay: the screen says what happened.
            if (HomeView* view = self.Get()) {
                view->interfaceManager()->SetLoading(false);
                if (ui::Text* status = view->statusText.Get()) {
                    status->SetText("<b>Museum AR</b>\nO vídeo não pôde ser baixado.");
                }
            }
        });
}
