#pragma once

#include "localization/AppLanguage.h"
#include "localization/CsvGrid.h"
#include "platform/base/Ref.h"
#include "platform/engine/Event.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/TypeBuilder.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

class FileManager;

// Owns every text the visitor reads: the translation table (a key column and one column per
// language), the current language chosen from the device, lookups with a fall-back language,
// and the newer table the server may offer, stored in the persistent folder with its version.
class LocalizationManager : public engine::ComponentOf<LocalizationManager> {
public:
    static constexpr std::string_view kTypeName = "LocalizationManager";
    static void Describe(engine::TypeBuilder<LocalizationManager>& t) {
        t.Field("csvFile", &LocalizationManager::csvFile);
        t.Field("currentLanguage", &LocalizationManager::currentLanguage);
        t.Field("onChangeLanguage", &LocalizationManager::onChangeLanguage);
        t.Method("ChangeLanguage", &LocalizationManager::ChangeLanguage);
        t.Method("CheckLocalization", &LocalizationManager::CheckLocalization);
    }

    // The version of the table that ships with the app.
    static constexpr int _CURRENT_VERSION_APP = 0;
    // The stored copy of a downloaded table, in the persistent folder.
    static constexpr const char* kStoredTableName = "AppTranslate";
    static constexpr const char* kStoredTableExtension = "csv";
    // A newer table is fetched beside the stored copy and replaces it only once it is found
    // usable, so a bad download never costs the good table.
    static constexpr const char* kDownloadedTableName = "AppTranslate.download";
    // The largest stored or downloaded table taken; a real one is a few tens of kilobytes.
    static constexpr std::int64_t kMaxTableBytes = 2 << 20;

    using LanguageTable = std::unordered_map<std::string, std::string>;
    // Fetches the address into `fileName` in `folder` and reports through the callback whether
    // it failed; the task ends when the transfer has.
    using TableDownload = std::function<engine::FrameTask(
        std::string url, std::string folder, std::string fileName, std::function<void(bool)> fail)>;

    // The Base64 of "localization": the version file is this name + ".json".
    const std::string localizationFilename = "bG9jYWxpemF0aW9u";
    engine::Event<AppLanguage> onChangeLanguage;
    // The text resource of the table that ships with the app.
    std::string csvFile = "AppTranslate";
    AppLanguage currentLanguage = AppLanguage::pt_br;
    bool wasInitialized = false;
    // The transfer that fetches a newer table: the file store's single-file download unless
    // set otherwise (tests set their own).
    TableDownload tableDownload;

    void Init();
    // Listeners hear every call, also when the language stays the same.
    void ChangeLanguage(AppLanguage newLanguage);
    // The key's text in the current language, else in the fall-back language, else the key.
    std::string GetValue(const std::string& key) const;

    // Asks the server for the newest table version and, when it is newer, fetches and stores it.
    void CheckLocalization();
    // Acts on the server's reply text to "app_translation": a newer version is fetched through
    // the download queue, anything else reloads the stored copy.
    void OnTranslationReply(const std::string& reply);

    int CheckCurrentVersion() const;
    void SaveCurrentVersion(int version);

    // Replaces the table with this text, keeping the language.
    void LoadTable(std::string csvText);
    const std::string& CsvText() const { return csvText_; }
    const std::map<std::string, LanguageTable>& LanguageDictionary() const {
        return languageDictionary_;
    }
    AppLanguage SecondLanguage() const { return _secondLanguage; }

    static CsvGrid SplitCsvGrid(std::string_view csvText) { return CsvGrid::Split(csvText); }
    static std::vector<std::string> SplitCsvLine(std::string_view line) {
        return CsvGrid::SplitLine(line);
    }
    static void DebugOutputGrid(const CsvGrid& grid);
    // Whether an address may be fetched: http or https with a host.
    static bool IsWebAddress(std::string_view address);

private:
    static engine::FrameTask DownloadNewLocalization(base::Ref<LocalizationManager> self,
                                                     std::string localizationUrl, int version);
    using Dictionary = std::map<std::string, LanguageTable>;
    // Reloads the table from the stored copy; false when there is none, it cannot be read or it
    // is not usable (the table in use then stays).
    bool ReadCSVFile();
    // Takes the fetched table in place of the stored copy when it is usable; false otherwise,
    // leaving the stored copy as it was. The fetched file is removed either way.
    bool AcceptDownloadedTable();
    // The text's dictionary when the text is within size and has a text in pt_br or es_pe;
    // `what` names the table in the warning otherwise.
    static std::optional<Dictionary> UsableTable(const std::string& text, const std::string& what);
    static Dictionary BuildDictionary(const std::string& csvText);
    void ImportToDictionary();
    static std::string ConvertText(std::string text);
    FileManager* Files() const;

    AppLanguage _secondLanguage = AppLanguage::pt_br;
    std::string csvText_;
    std::map<std::string, LanguageTable> languageDictionary_;
    base::Ref<FileManager> fileManager_;
};
