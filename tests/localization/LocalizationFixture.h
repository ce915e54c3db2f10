#pragma once

#include "localization/LocalizationManager.h"
#include "localization/Stylesheet.h"
#include "tests/files/FileStoreFixture.h"

#include <map>
#include <memory>
#include <string>

namespace l10ntest {

// The app on its test scenes with empty storage folders, and text resources served from
// memory so that each test ships the table it needs.
class LocalizationFixture : public filestest::FileStoreFixture {
protected:
    LocalizationFixture() {
        engine_->GetResources().SetLoader<engine::TextAsset>(
            [this](const std::filesystem::path&,
                   const std::string& name) -> base::Result<std::shared_ptr<engine::TextAsset>> {
                const auto found = texts_.find(name);
                if (found == texts_.end()) {
                    return base::Result<std::shared_ptr<engine::TextAsset>>::Fail(
                        "no resource named '" + name + "'");
                }
                return std::make_shared<engine::TextAsset>(engine::TextAsset{found->second});
            });
    }

    LocalizationManager& Manager() { return *AppManager::GetInstance()->GetLocalizationManager(); }

    std::map<std::string, std::string> texts_ = {
        {"AppTranslate", "key,pt_br,es_pe\nmenu.start,Iniciar,Empezar\nonly.pt,Só aqui,\n"}};
};

} // namespace l10ntest
