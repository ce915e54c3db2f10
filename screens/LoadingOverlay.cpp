/*
 * Shows, hides and labels the optional parts of the loading screen. Every call looks its part up
 * again by path from the held root, so a missing root or part turns the call into a no-op or a
 * null result. Captions and the cancel label both go through SetLabel, which hands the key to a
 * Localize where there is one and otherwise writes the finished text.
 */
#include "screens/LoadingOverlay.h"

#include "core/AppManager.h"
#include "interface/InterfaceManager.h"
#include "localization/LocalizationManager.h"
#include "localization/Localize.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

LoadingOverlay::LoadingOverlay(InterfaceManager* screens)
    : root_(screens != nullptr ? screens->GetInterfaceGO("Loading") : nullptr) {}

engine::SceneObject* LoadingOverlay::Part(const char* path) const {
    engine::SceneObject* root = root_.Get();
    return root != nullptr ? root->Find(path) : nullptr;
}

std::string LoadingOverlay::Text(const std::string& key) {
    AppManager* root = AppManager::GetInstance();
    // Without an app or a localization manager the key itself is returned, so the label still
    // shows something.
    LocalizationManager* texts = root != nullptr ? root->GetLocalizationManager() : nullptr;
    return texts != nullptr ? texts->GetValue(key) : key;
}

void LoadingOverlay::SetLabel(engine::SceneObject* object, const std::string& key) {
    if (object == nullptr) {
        return;
    }
    // Through its Localize, so that a language change or a newer table reaches it too; a label
    // that has not had its first frame yet takes the key then.
    if (auto* localize = object->GetComponentInChildren<Localize>(true)) {
        localize->key = key;
        localize->SetText(key);
    } else if (auto* label = object->GetComponentInChildren<ui::Text>(true)) {
        // A plain label receives the words, not the key, so it keeps them after a language change
        // until it is set again.
        label->SetText(Text(key));
    }
}

void LoadingOverlay::Caption(const std::string& key) {
    engine::SceneObject* caption = Part("Container/Caption");
    if (caption == nullptr) {
        return;
    }
    // An empty key leaves the old text in place and only hides the object.
    caption->SetActive(!key.empty());
    if (!key.empty()) {
        SetLabel(caption, key);
    }
}

void LoadingOverlay::Spinner(bool shown) {
    if (engine::SceneObject* icon = Part("Container/Icon")) {
        icon->SetActive(shown);
    }
}

void LoadingOverlay::Choices(bool shown) {
    if (engine::SceneObject* choices = Part("Container/Choices")) {
        choices->SetActive(shown);
    }
}

void LoadingOverlay::Cancel(bool shown, const std::string& labelKey) {
    engine::SceneObject* cancel = Part("Container/CancelButton");
    if (cancel == nullptr) {
        return;
    }
    cancel->SetActive(shown);
    // When hiding, labelKey is ignored and the label stays as it was.
    if (shown) {
        SetLabel(cancel, labelKey);
    }
}

// Leaves the interface manager's own message and the visibility of the whole overlay alone; the
// caller handles those through SetLoading.
void LoadingOverlay::Reset() {
    Caption("");
    Choices(false);
    Cancel(false);
    Spinner(true);
}

// Null when the object is missing or carries no Button. The pointer belongs to the scene, so ask
// again after waiting for a frame rather than keep it.
ui::Button* LoadingOverlay::RetryButton() const {
    engine::SceneObject* object = Part("Container/Choices/RetryButton");
    return object != nullptr ? object->GetComponent<ui::Button>() : nullptr;
}

ui::Button* LoadingOverlay::ContinueButton() const {
    engine::SceneObject* object = Part("Container/Choices/ContinueButton");
    return object != nullptr ? object->GetComponent<ui::Button>() : nullptr;
}

ui::Button* LoadingOverlay::CancelButton() const {
    engine::SceneObject* object = Part("Container/CancelButton");
    return object != nullptr ? object->GetComponent<ui::Button>() : nullptr;
}
