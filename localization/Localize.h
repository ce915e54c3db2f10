#pragma once

#include "platform/base/Ref.h"
#include "platform/engine/Event.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Text.h"

#include <cstdint>
#include <string>

class LocalizationManager;

// Fills the label on its object with the translation of `key` and follows language changes;
// every new text is passed on to onTextChanged. An empty key leaves the label as designed.
class Localize : public engine::ComponentOf<Localize> {
public:
    static constexpr std::string_view kTypeName = "Localize";
    static void Describe(engine::TypeBuilder<Localize>& t) {
        t.Field("key", &Localize::key);
        t.Field("upperCase", &Localize::upperCase);
        t.Field("onTextChanged", &Localize::onTextChanged);
        t.Method("SetText", &Localize::SetText);
    }

    std::string key;
    bool upperCase = false;
    engine::Event<std::string> onTextChanged;

    // Shows the translation of newKey; `key` stays, so the next language change brings it back.
    void SetText(const std::string& newKey);

    // Upper case of UTF-8 text for the scripts the table is written in (Latin, Greek,
    // Cyrillic); other characters stay.
    static std::string ToUpper(const std::string& text);

protected:
    void OnEnable() override;
    void OnFirstFrame() override;
    void OnDestroy() override;

private:
    base::Ref<ui::Text> _text;
    base::Ref<LocalizationManager> _lm;
    std::uint64_t listener_ = 0;
};
