/*
 * Turns a comma-separated table into one dictionary per language, answers key lookups from them,
 * and swaps in a newer table when the server offers one. Init needs the collaborators from
 * Connect; it loads the shipped text, lets a usable stored copy replace it, then picks the
 * language. A later check runs from CheckLocalization through OnTranslationReply to a queued
 * DownloadNewLocalization, which takes the table, saves its version and raises the language event.
 * csvText_ and languageDictionary_ describe the same table, so they change together, and a table
 * refused by UsableTable leaves both as they were.
 */
#include "localization/LocalizationManager.h"

#include "core/DebugManager.h"
#include "files/DownloadAndSave.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "localization/RegexUnescape.h"
#include "platform/base/Text.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "server/Database.h"
#include "server/DatabaseModel.h"

#include <cctype>
#include <charconv>
#include <set>
#include <utility>

namespace {

// Writes through a raw pointer, so the bool must outlive the callback; DownloadNewLocalization
// keeps it in its own coroutine frame while it awaits the transfer.
std::function<void(bool)> FailureInto(bool* failed) {
    return [failed](bool value) { *failed = value; };
}

} // namespace

// Can be null, so each caller tests it first and carries on as if nothing were stored.
FileManager* LocalizationManager::Files() const {
    return fileManager_.Get();
}

// Must run before Init, which resolves files_ at once; database_ and downloads_ are resolved only
// when a check needs them.
void LocalizationManager::Connect(Collaborator<FileManager> files, Collaborator<Database> database,
                                  Collaborator<DownloadManager> downloads) {
    files_ = std::move(files);
    database_ = std::move(database);
    downloads_ = std::move(downloads);
}

// The order matters: ReadCSVFile needs fileManager_, the shipped table must be in place in case
// the stored one is refused, and the language comes last so that listeners look up their texts in
// the final table.
void LocalizationManager::Init() {
    fileManager_ = base::Ref<FileManager>(files_.Get());
    auto shipped = GetEngine().GetResources().LoadText(csvFile);
    if (shipped.Ok()) {
        csvText_ = shipped.Value()->text;
    } else {
        engine::Console::Error("LocalizationManager: the shipped table '" + csvFile +
                               "' cannot be read: " + shipped.ErrorText());
        // The empty text is still imported and gives an empty dictionary, so GetValue answers with
        // the keys until another table loads.
        csvText_.clear();
    }
    ImportToDictionary();
    // A table downloaded in an earlier run is newer than the shipped one: the visitor reads it
    // from the first screen on, not only after this run's check has answered.
    if (ReadCSVFile()) {
        engine::Console::Log("LocalizationManager: the stored table replaces the shipped one");
    }
    if (!tableDownload) {
        // A newer table comes through the file store's single-file download.
        tableDownload = [files = files_](std::string url, std::string folder, std::string fileName,
                                         std::function<void(bool)> fail) {
            FileManager* store = files.Get();
            if (store == nullptr) {
                // The task carries no result, so a missing store has to be reported through the
                // callback.
                if (fail) {
                    fail(true);
                }
                return engine::FrameTask();
            }
            return store->DownloadFile(
                DownloadAndSave(std::move(url), std::move(folder), std::move(fileName)),
                std::move(fail), nullptr, 0, 0, nullptr, nullptr, nullptr);
        };
    }
    const std::string systemLanguage = GetEngine().GetDevice().SystemLanguage();
    engine::Console::Log("System Language: " + systemLanguage);
    ChangeLanguage(systemLanguage == "Spanish" ? AppLanguage::es_pe : AppLanguage::pt_br);
    // Localize::OnEnable accepts only a manager with this flag, so the table and the language must
    // be ready before it is set.
    wasInitialized = true;
}

// The field is set before the event because listeners such as Localize call GetValue, which reads
// it, from inside their callback.
void LocalizationManager::ChangeLanguage(AppLanguage newLanguage) {
    currentLanguage = newLanguage;
    onChangeLanguage.Invoke(newLanguage);
}

// The language is chosen per key. BuildDictionary leaves out empty cells, so an untranslated key
// has no entry and falls through: with es_pe current and a key filled only under pt_br, the pt_br
// text is returned.
std::string LocalizationManager::GetValue(const std::string& key) const {
    const LanguageTable* table = nullptr;
    for (AppLanguage language : {currentLanguage, _secondLanguage}) {
        const auto found = languageDictionary_.find(AppLanguageName(language));
        if (found != languageDictionary_.end() && found->second.contains(key)) {
            table = &found->second;
            break;
        }
    }
    if (table == nullptr) {
        return key;
    }
    // The dictionary keeps the cells as written; escapes and break tags are resolved at each
    // lookup.
    return ConvertText(Lib::RegexUnescape(table->at(key)));
}

// Each tag shrinks to one character and the search resumes right behind it: in "a<br>b" the tag at
// 1 becomes a line feed and the next search starts at 2. The match is exact, so "<BR>" stays.
std::string LocalizationManager::ConvertText(std::string text) {
    static constexpr std::string_view kBreak = "<br>";
    for (std::size_t at = text.find(kBreak); at != std::string::npos;
         at = text.find(kBreak, at + 1)) {
        text.replace(at, kBreak.size(), "\n");
    }
    return text;
}

// Takes the text without the checks of UsableTable and raises no event, so labels already on
// screen keep their text until ChangeLanguage is called.
void LocalizationManager::LoadTable(std::string csvText) {
    csvText_ = std::move(csvText);
    ImportToDictionary();
}

void LocalizationManager::ImportToDictionary() {
    languageDictionary_ = BuildDictionary(csvText_);
}

// Row 0 names the languages from column 1 on; each later row holds a key and its texts. The rows
// ",pt_br,es_pe" and "ok,,Si" give es_pe the entry ok = Si and leave pt_br empty.
LocalizationManager::Dictionary LocalizationManager::BuildDictionary(const std::string& csvText) {
    Dictionary dictionary;
    const CsvGrid grid = CsvGrid::Split(csvText);
    // A table that breaks its rules still loads: the first occurrence wins and one warning
    // names the first line at fault, so an editor can find it.
    std::string fault;
    auto note = [&fault](int line, const std::string& what) {
        if (fault.empty()) {
            fault = "line " + std::to_string(line + 1) + ": " + what;
        }
    };
    // One slot per column, null where the column supplies no language. The pointers lead into the
    // grid's cells, so the grid must stay alive and unchanged until the rows are read.
    std::vector<const std::string*> columnLanguage(static_cast<std::size_t>(grid.Width()), nullptr);
    for (int c = 1; c < grid.Width() - 1; ++c) {
        const std::string* header = grid.Cell(c, 0);
        if (header == nullptr || header->empty()) {
            continue;
        }
        // The repeated column keeps its null slot, so its texts are dropped below and the first
        // column of that name wins.
        if (dictionary.contains(*header)) {
            note(0, "the language '" + *header + "' is named twice");
            continue;
        }
        dictionary.emplace(*header, LanguageTable{});
        columnLanguage[static_cast<std::size_t>(c)] = header;
    }
    for (int r = 1; r < grid.Height() - 1; ++r) {
        // Null only for a line without fields; the inner loop does not run then, so the key is
        // never dereferenced while null.
        const std::string* key = grid.Cell(0, r);
        const std::vector<std::string>& fields = grid.Line(r);
        for (int c = 1; c < static_cast<int>(fields.size()); ++c) {
            const std::string& value = fields[static_cast<std::size_t>(c)];
            if (value.empty()) {
                continue;
            }
            const std::string* language = columnLanguage[static_cast<std::size_t>(c)];
            // Null has two causes: a nameless column, noted here, or a repeated language, already
            // noted with the header.
            if (language == nullptr) {
                const std::string* header = grid.Cell(c, 0);
                if (header == nullptr || header->empty()) {
                    note(r, "a text in column " + std::to_string(c + 1) + " has no language name");
                }
                continue;
            }
            // emplace does not overwrite an existing entry, which is what keeps the first text of
            // a repeated key.
            if (!dictionary[*language].emplace(*key, value).second) {
                note(r, "the key '" + *key + "' is there twice");
            }
        }
    }
    if (!fault.empty()) {
        engine::Console::Warning("LocalizationManager: the table breaks its rules at " + fault +
                                 "; the first occurrence is kept");
    }
    return dictionary;
}

// Changes no member, so callers can swap tables only on success. The size is tested before the
// text is split; exactly 2097152 bytes still passes.
std::optional<LocalizationManager::Dictionary>
LocalizationManager::UsableTable(const std::string& text, const std::string& what) {
    if (static_cast<std::int64_t>(text.size()) > kMaxTableBytes) {
        engine::Console::Warning("LocalizationManager: the " + what + " is larger than " +
                                 std::to_string(kMaxTableBytes) + " bytes and is not used");
        return std::nullopt;
    }
    Dictionary dictionary = BuildDictionary(text);
    // A named language gets a dictionary even without texts, so finding the name is not enough.
    const auto hasTexts = [&dictionary](AppLanguage language) {
        const auto found = dictionary.find(AppLanguageName(language));
        return found != dictionary.end() && !found->second.empty();
    };
    // A table without a single text in either language would show every label's key.
    if (!hasTexts(AppLanguage::pt_br) && !hasTexts(AppLanguage::es_pe)) {
        engine::Console::Warning("LocalizationManager: the " + what +
                                 " has no texts in pt_br or es_pe and is not used");
        return std::nullopt;
    }
    return dictionary;
}

void LocalizationManager::DebugOutputGrid(const CsvGrid& grid) {
    engine::Console::Log(grid.Dump());
}

bool LocalizationManager::IsWebAddress(std::string_view address) {
    const auto colon = address.find("://");
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string scheme(address.substr(0, colon));
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string_view rest = address.substr(colon + 3);
    const bool hasHost =
        !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
    const bool clean = address.find_first_of(" \t\r\n") == std::string_view::npos;
    return (scheme == "http" || scheme == "https") && hasHost && clean;
}

void LocalizationManager::CheckLocalization() {
    // "app_translation" by POST without parameters; the reply text decides the rest.
    base::Ref<LocalizationManager> self(this);
    Database* database = database_.Get();
    if (database == nullptr) {
        ReadCSVFile();
        return;
    }
    database->CallSQL(
        "app_translation",
        [self](const std::string& reply) {
            // The reply may arrive after the manager is gone; it is then dropped.
            if (LocalizationManager* manager = self.Get()) {
                manager->OnTranslationReply(reply);
            }
        },
        "", "POST", false);
}

void LocalizationManager::OnTranslationReply(const std::string& reply) {
    if (reply.empty() || reply.find("timeOut") != std::string::npos) {
        ReadCSVFile();
        return;
    }
    const auto feedback = DatabaseModel::TranslateFeedback::FromJson(reply);
    // The parse result must be tested before its fields are read. Only a strictly greater version
    // goes on: with 3 on file, a reply of 3 reloads the stored copy and 4 is fetched.
    if (!feedback.Ok() || feedback->translate_version <= CheckCurrentVersion()) {
        ReadCSVFile();
        return;
    }
    if (!IsWebAddress(feedback->translate_url)) {
        engine::Console::Warning("LocalizationManager: the table address is not http(s) and is "
                                 "refused");
        ReadCSVFile();
        return;
    }
    // The version is stored only once the new table is written and loaded (the download's
    // last step), so a failed download is tried again at the next check.
    DownloadManager* queue = downloads_.Get();
    if (queue == nullptr) {
        ReadCSVFile();
        return;
    }
    queue->Add(DownloadNewLocalization(base::Ref<LocalizationManager>(this),
                                       feedback->translate_url, feedback->translate_version),
               kStoredTableName);
}

// The parameters are taken by value because the coroutine outlives its caller, whose parsed reply
// is gone once OnTranslationReply returns.
engine::FrameTask LocalizationManager::DownloadNewLocalization(base::Ref<LocalizationManager> self,
                                                               std::string localizationUrl,
                                                               int version) {
    bool failed = false;
    if (!self) {
        co_return;
    }
    // A copy keeps the callable alive during the wait, even if the manager goes or the member is
    // replaced.
    TableDownload download = self->tableDownload;
    if (!download) {
        engine::Console::Warning("LocalizationManager: no remote transfer yet; the table version " +
                                 std::to_string(version) + " is not fetched");
        co_return;
    }
    engine::FrameTask transfer = download(
        localizationUrl, FileManager::Root(false) + "/",
        std::string(kDownloadedTableName) + "." + kStoredTableExtension, FailureInto(&failed));
    co_await transfer;
    // The manager can disappear during the transfer, so the reference is tested again before use.
    if (failed || !self) {
        co_return;
    }
    // Only a usable table takes the stored copy's place and moves the version on; otherwise
    // both stay and the next check tries again.
    if (self->AcceptDownloadedTable()) {
        // The number follows the table: if the app stops between the two writes, the old version
        // remains and the next check fetches again.
        self->SaveCurrentVersion(version);
        engine::Console::Log("LocalizationManager: table version " + std::to_string(version) +
                             " is in use");
        // Every label on screen shows the new texts at once.
        self->ChangeLanguage(self->currentLanguage);
    }
}

// Each test comes before the costlier step it guards: size before reading, content before writing.
// The table in memory changes only after the write succeeds, so a failure at any step leaves the
// old one in use.
bool LocalizationManager::AcceptDownloadedTable() {
    FileManager* files = Files();
    if (files == nullptr) {
        return false;
    }
    const std::string fetched = std::string(kDownloadedTableName) + "." + kStoredTableExtension;
    const std::string stored = std::string(kStoredTableName) + "." + kStoredTableExtension;
    const auto dropFetched = [files, &fetched] { (void)files->RemoveFile(fetched, false); };
    const auto size = files->FileContentLength(fetched, false);
    if (!size.Ok() || size.Value() > kMaxTableBytes) {
        engine::Console::Warning(
            "LocalizationManager: the downloaded table is " +
            (size.Ok() ? "larger than " + std::to_string(kMaxTableBytes) + " bytes" : "missing") +
            " and is not used");
        dropFetched();
        return false;
    }
    auto bytes = FileManager::ReadWhole(FileManager::Join(FileManager::Root(false), fetched));
    if (!bytes.Ok()) {
        engine::Console::Error("LocalizationManager: the downloaded table cannot be read: " +
                               bytes.ErrorText());
        dropFetched();
        return false;
    }
    std::string text = FileManager::DecodeStoredText(bytes.Value());
    std::optional<Dictionary> dictionary = UsableTable(text, "downloaded table");
    if (!dictionary) {
        dropFetched();
        return false;
    }
    // The stored copy keeps the bytes as served; the replacement is whole or not at all.
    if (base::Status s = FileManager::WriteWhole(
            FileManager::Join(FileManager::Root(false), stored), bytes.Value());
        !s.Ok()) {
        engine::Console::Error("LocalizationManager: the downloaded table cannot be stored: " +
                               s.ErrorText());
        dropFetched();
        return false;
    }
    dropFetched();
    csvText_ = std::move(text);
    languageDictionary_ = std::move(*dictionary);
    return true;
}

bool LocalizationManager::ReadCSVFile() {
    FileManager* files = Files();
    const std::string stored = std::string(kStoredTableName) + "." + kStoredTableExtension;
    if (files == nullptr || !files->HasFile(stored, false)) {
        return false;
    }
    // A failed size query does not end the attempt; UsableTable measures the loaded text again.
    if (const auto size = files->FileContentLength(stored, false);
        size.Ok() && size.Value() > kMaxTableBytes) {
        engine::Console::Warning("LocalizationManager: the stored table is larger than " +
                                 std::to_string(kMaxTableBytes) + " bytes and is not used");
        return false;
    }
    auto text = files->LoadTextFile(kStoredTableName, "", false, false, kStoredTableExtension);
    if (!text.Ok()) {
        engine::Console::Error("LocalizationManager: the stored table cannot be read: " +
                               text.ErrorText());
        return false;
    }
    std::optional<Dictionary> dictionary = UsableTable(text.Value(), "stored table");
    if (!dictionary) {
        return false;
    }
    csvText_ = std::move(text).Value();
    languageDictionary_ = std::move(*dictionary);
    return true;
}

// A missing, unreadable or malformed file counts as version 0, so any positive version from the
// server is newer. The name, flags and extension must match those in SaveCurrentVersion.
int LocalizationManager::CheckCurrentVersion() const {
    FileManager* files = Files();
    if (files == nullptr || !files->HasFile(localizationFilename + ".json", false)) {
        return _CURRENT_VERSION_APP;
    }
    auto loaded = files->LoadTextFile(localizationFilename, "", true, false, "json");
    const std::string text = loaded.Ok() ? loaded.Value() : std::string();
    std::string message = loaded.Ok() ? "" : loaded.ErrorText();
    if (message.empty()) {
        std::string number(base::TrimSpace(text));
        // from_chars does not accept a plus sign, so "+12" is cut to "12". "+-5" keeps its plus
        // and is rejected instead of being read as -5.
        if (number.size() > 1 && number.front() == '+' && number[1] != '-') {
            number.erase(0, 1);
        }
        int version = 0;
        const char* end = number.data() + number.size();
        const auto [stop, error] = std::from_chars(number.data(), end, version);
        // The whole text must be the number: "12a" parses as 12 but stops before the end, so it is
        // refused with the format message.
        if (error == std::errc() && stop == end && !number.empty()) {
            return version;
        }
        message = error == std::errc::result_out_of_range
                      ? "Value was either too large or too small for an Int32."
                      : "The input string was not in a correct format.";
    }
    DebugManager::LogError("Exception CheckCurrentVersion var versionOnFile: " + text +
                           " - message: " + message);
    return _CURRENT_VERSION_APP;
}

// A failed write is logged but not returned, so DownloadNewLocalization still announces the table
// it has just taken.
void LocalizationManager::SaveCurrentVersion(int version) {
    FileManager* files = Files();
    if (files == nullptr) {
        return;
    }
    if (base::Status s = files->SaveTextFile(localizationFilename, std::to_string(version), "",
                                             true, false, "json");
        !s.Ok()) {
        engine::Console::Error("LocalizationManager: the table version cannot be stored: " +
                               s.ErrorText());
    }
}
