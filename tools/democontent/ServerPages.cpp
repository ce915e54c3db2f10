/*
 * Writes two small pages, a translation table with one changed row, and the API answer that
 * announces that table's version and address. The new contents are derived from the shipped table
 * before anything is written, so a table that cannot be used leaves the output folder untouched.
 * ServerPageFiles lists the same four paths by hand and has to follow each change to the writes.
 */
#include "tools/democontent/ServerPages.h"

#include "tools/democontent/AtomicFile.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace democontent {

namespace {

constexpr const char* kChangedKey = "menu.site";
// Takes the place of a whole line, so it repeats the key. It has no line end of its own, because
// WriteServerPages keeps the old one.
constexpr const char* kChangedRow =
    "menu.site,Visite o site da exposição (novo),Visite la página de la exposición (nuevo)";

} // namespace

// The list ends with a null pointer instead of carrying a count, and its static storage keeps the
// returned pointer valid.
const char* const* ServerPageFiles() {
    static const char* const files[] = {"online.html", "exhibition.html",
                                        "API_dev/external.php/app_translation",
                                        "translations/AppTranslate.csv", nullptr};
    return files;
}

bool WriteServerPages(const fs::path& out, const fs::path& shippedTable,
                      const std::string& serverBase, std::string& error) {
    std::ifstream in(shippedTable, std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The line feed and the comma make this match a whole key at the start of a line, not a longer
    // key that contains it. The row therefore cannot be the table's first line.
    const std::string key = std::string("\n") + kChangedKey + ",";
    const std::size_t row = table.find(key);
    if (table.empty() || row == std::string::npos) {
        error = "cannot read the shipped table " + shippedTable.string() + " (or its " +
                kChangedKey + " row)";
        return false;
    }
    // row is the position of the line feed before the key, so the search has to start one further
    // on or it would find that one again. A last row without a line end gets one.
    const std::size_t rowEnd = table.find('\n', row + 1);
    const std::string newer = table.substr(0, row + 1) + kChangedRow +
                              (rowEnd == std::string::npos ? "\n" : table.substr(rowEnd));

    std::string base = serverBase;
    // Removing trailing slashes leaves exactly one when the address is joined. A base of only
    // slashes counts as empty and gives a relative address.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    const std::string tableAddress =
        (base.empty() ? "" : base + "/") + std::string("translations/AppTranslate.csv");
    const nlohmann::json answer = {{"translate_version", kNewerTableVersion},
                                   {"translate_url", tableAddress}};

    std::error_code ec;
    // external.php is a folder here, so that the API's address maps to a plain file inside it.
    fs::create_directories(out / "API_dev" / "external.php", ec);
    fs::create_directories(out / "translations", ec);
    // The chain stops at the first write that fails; files written before it stay.
    return WriteFileAtomically(out / "online.html",
                               "<!doctype html><title>online</title><p>online</p>\n", error) &&
           WriteFileAtomically(out / "exhibition.html",
                               "<!doctype html><meta charset=\"utf-8\"><title>Exposição</title>"
                               "<h1>Pranchas de história natural</h1><p>48 aves e 21 plantas, "
                               "impressas e vivas na tela.</p>\n",
                               error) &&
           WriteFileAtomically(out / "API_dev" / "external.php" / "app_translation",
                               answer.dump(2) + "\n", error) &&
           WriteFileAtomically(out / "translations" / "AppTranslate.csv", newer, error);
}

} // namespace democontent
