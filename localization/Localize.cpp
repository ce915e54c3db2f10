#include "localization/Localize.h"

#include "core/AppManager.h"
#include "localization/LocalizationManager.h"
#include "localization/RegexUnescape.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace {

// The simple upper-case mapping of one character in the blocks the app's texts use.
char32_t UpperOf(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return c - 0x20;
    }
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capital and small letters; the odd stretch 0x139..0x148 and
        // 0x179..0x17E puts the small letter on the even code.
        const bool oddStretch = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) {
            return c;
        }
        if (oddStretch ? (c % 2 == 0) : (c % 2 == 1)) {
            return c - 1;
        }
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return c - 0x20;
    }
    if (c >= 0x430 && c <= 0x44F) {
        return c - 0x20;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    return c;
}

} // namespace

std::string Localize::ToUpper(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid || (length == 3 && c < 0x800)) {
            // Bytes outside the mapped blocks (or not UTF-8 at all) are copied as they are.
            out.push_back(text[i]);
            ++i;
            continue;
        }
        Lib::AppendUtf8(out, UpperOf(c));
        i += length;
    }
    return out;
}

void Localize::OnEnable() {
    // A screen opened during a frame is drawn at its end, before this label's first frame: with
    // the table already there, the text is set at once so no frame shows the label empty. A
    // scene being loaded brings a root of its own, whose managers never load a table: only an
    // initialised manager will do. The lookup makes no manager; without one, the first frame
    // does it all.
    if (key.empty()) {
        return;
    }
    if (!_lm || !_lm->wasInitialized) {
        _lm.Reset();
        for (LocalizationManager* manager : GetEngine().FindAll<LocalizationManager>()) {
            if (manager->wasInitialized) {
                _lm = base::Ref<LocalizationManager>(manager);
                break;
            }
        }
    }
    if (!_text) {
        _text = base::Ref<ui::Text>(Object().GetComponent<ui::Text>());
    }
    SetText(key);
}

void Localize::OnFirstFrame() {
    if (key.empty()) {
        return;
    }
    _text = base::Ref<ui::Text>(Object().GetComponent<ui::Text>());
    _lm = base::Ref<LocalizationManager>(AppManager::GetInstance()->GetLocalizationManager());
    if (!_text) {
        engine::Console::Error("Localize on '" + Object().Path() + "': no text label");
        return;
    }
    SetText(key);
    if (listener_ == 0) {
        listener_ = _lm->onChangeLanguage.AddFor(*this, [this](AppLanguage) { SetText(key); });
    }
}

void Localize::OnDestroy() {
    if (LocalizationManager* manager = _lm.Get(); manager != nullptr && listener_ != 0) {
        manager->onChangeLanguage.Remove(listener_);
    }
    listener_ = 0;
}

void Localize::SetText(const std::string& newKey) {
    ui::Text* label = _text.Get();
    LocalizationManager* manager = _lm.Get();
    if (label == nullptr || manager == nullptr) {
        return;
    }
    std::string value = manager->GetValue(newKey);
    if (upperCase) {
        value = ToUpper(value);
    }
    label->SetText(std::move(value));
    onTextChanged.Invoke(label->GetText());
}
