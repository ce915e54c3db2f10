#pragma once

#include "platform/base/Ref.h"

#include <string>

class InterfaceManager;

namespace engine {
class SceneObject;
}
namespace ui {
class Button;
}

// The parts of the "Loading" screen that the app's waits use beyond the interface manager's
// spinner and message: a caption above the message, the two choices after a failed video batch
// ("Container/Choices/RetryButton", "Container/Choices/ContinueButton") and the control that
// leaves a wait ("Container/CancelButton"). A part missing from the scene is skipped, so a
// scene without them still shows the plain overlay.
class LoadingOverlay {
public:
    explicit LoadingOverlay(InterfaceManager* screens);

    // The caption shows the table text of `key`; an empty key hides it.
    void Caption(const std::string& key);
    // The spinner turns while the wait goes on and stops when the visitor must choose.
    void Spinner(bool shown);
    void Choices(bool shown);
    void Cancel(bool shown, const std::string& labelKey = "button.cancel");
    // Hides the caption, the choices and the cancel control and shows the spinner again, as the
    // overlay is for every other wait.
    void Reset();

    ui::Button* RetryButton() const;
    ui::Button* ContinueButton() const;
    ui::Button* CancelButton() const;

    // The table text of a key in the current language.
    static std::string Text(const std::string& key);

private:
    engine::SceneObject* Part(const char* path) const;
    static void SetLabel(engine::SceneObject* object, const std::string& key);

    // The overlay lives in the scene; a wait that holds this across frames finds it gone.
    base::Ref<engine::SceneObject> root_;
};
