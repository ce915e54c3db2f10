/*
 * Reads style sheets from JSON and answers lookups of their colours and fonts by id. Install gives
 * the resources a loader that checks the name, reads and parses the JSON file and hands the result
 * to FromJson, which fills the two lists in file order. Fonts are loaded during that step through
 * the same resources, while a colour stays text until GetColor parses it. A malformed list or
 * entry fails the whole sheet; a colour text that does not parse or a font that does not load
 * affects only its own id.
 */
#include "localization/Stylesheet.h"

#include "platform/engine/Console.h"
#include "platform/engine/HexDigit.h"
#include "platform/engine/Resources.h"

#include <fstream>
#include <sstream>

namespace {

// The pointer leads into the vector itself, so it dangles once the vector grows or is destroyed.
// GetColor, GetColorHex and GetFont copy what they need before returning, but FindFont passes the
// pointer on to its caller.
template <class Entry>
const Entry* FindById(const std::vector<Entry>& entries, std::string_view id) {
    for (const Entry& entry : entries) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

std::optional<ui::Color> Stylesheet::ParseHtmlColor(std::string_view text) {
    if (text.empty() || text.front() != '#') {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(1);
    const std::size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) {
        return std::nullopt;
    }
    const bool shortForm = n <= 4;
    const std::size_t channels = shortForm ? n : n / 2;
    // Only the first `channels` values are overwritten below, so with 3 or 6 digits the alpha
    // keeps its 255.
    unsigned value[4] = {255, 255, 255, 255};
    for (std::size_t i = 0; i < channels; ++i) {
        if (shortForm) {
            const int d = engine::HexDigitValue(digits[i]);
            if (d < 0) {
                return std::nullopt;
            }
            // Times 17 doubles a hexadecimal digit, as d * 16 + d: "#F80" gives 255, 136, 0.
            value[i] = static_cast<unsigned>(d) * 17;
        } else {
            const int high = engine::HexDigitValue(digits[2 * i]);
            const int low = engine::HexDigitValue(digits[2 * i + 1]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // Two digits make one channel: the last pair of "#FF880080" gives 8 * 16 + 0 = 128 as
            // alpha.
            value[i] = static_cast<unsigned>(high * 16 + low);
        }
    }
    return ui::Color::FromRgba8(
        static_cast<std::uint8_t>(value[0]), static_cast<std::uint8_t>(value[1]),
        static_cast<std::uint8_t>(value[2]), static_cast<std::uint8_t>(value[3]));
}

ui::Color Stylesheet::GetColor(std::string_view id) const {
    const StylesheetColor* entry = FindById(colors, id);
    if (entry == nullptr) {
        return ui::Color::White();
    }
    // The stored text has no "#", which the parser insists on. An entry written as "#FF8800" would
    // arrive as "##FF8800", count seven digits and come out white.
    return ParseHtmlColor("#" + entry->color).value_or(ui::Color::White());
}

std::string Stylesheet::GetColorHex(std::string_view id) const {
    const StylesheetColor* entry = FindById(colors, id);
    // The stored text is not parsed here, so a malformed colour is returned as written although
    // GetColor gives white for it.
    return entry == nullptr ? "#" : "#" + entry->color;
}

const StylesheetFont* Stylesheet::FindFont(std::string_view id) const {
    return FindById(fonts, id);
}

std::shared_ptr<ui::Font> Stylesheet::GetFont(std::string_view id) const {
    const StylesheetFont* entry = FindFont(id);
    // Null also comes back for an entry whose font did not load; FindFont tells the two cases
    // apart.
    return entry == nullptr ? nullptr : entry->font;
}

base::Result<std::shared_ptr<Stylesheet>> Stylesheet::FromJson(const nlohmann::json& json,
                                                               engine::Resources& resources) {
    using R = base::Result<std::shared_ptr<Stylesheet>>;
    if (!json.is_object()) {
        return R::Fail("a style sheet is a JSON object");
    }
    auto sheet = std::make_shared<Stylesheet>();
    // Gives a pointer to the string inside the JSON value, or null when the field is missing or no
    // string. The contains test has to come before the indexing, because a const JSON object must
    // not be indexed with an absent key. The pointers live only as long as `json`, so the entries
    // below store copies.
    auto text = [](const nlohmann::json& entry, const char* name) -> const std::string* {
        if (!entry.is_object() || !entry.contains(name) || !entry[name].is_string()) {
            return nullptr;
        }
        return entry[name].get_ptr<const std::string*>();
    };
    // Both lists are optional: a missing one leaves its vector empty, but one of another type is
    // an error.
    if (json.contains("colors")) {
        if (!json["colors"].is_array()) {
            return R::Fail("'colors' is not a list");
        }
        for (const nlohmann::json& entry : json["colors"]) {
            const std::string* id = text(entry, "id");
            const std::string* color = text(entry, "color");
            if (id == nullptr || color == nullptr) {
                return R::Fail("a colour needs the texts 'id' and 'color'");
            }
            sheet->colors.push_back({*id, *color});
        }
    }
    if (json.contains("fonts")) {
        if (!json["fonts"].is_array()) {
            return R::Fail("'fonts' is not a list");
        }
        for (const nlohmann::json& entry : json["fonts"]) {
            const std::string* id = text(entry, "id");
            const std::string* name = text(entry, "font");
            if (id == nullptr || name == nullptr) {
                return R::Fail("a font needs the texts 'id' and 'font'");
            }
            StylesheetFont font{*id, *name, nullptr};
            auto loaded = resources.Load<ui::Font>(*name);
            if (loaded.Ok()) {
                font.font = loaded.Value();
            } else {
                // The sheet stays usable; labels given this font show none.
                engine::Console::Error("Stylesheet: font '" + *id + "': " + loaded.ErrorText());
            }
            sheet->fonts.push_back(std::move(font));
        }
    }
    return sheet;
}

void Stylesheet::Install(engine::Resources& resources) {
    // The loader keeps a reference to `resources` for the fonts, so it must not run after that
    // object is gone.
    resources.SetLoader<Stylesheet>(
        [&resources](const std::filesystem::path& dir,
                     const std::string& name) -> base::Result<std::shared_ptr<Stylesheet>> {
            using R = base::Result<std::shared_ptr<Stylesheet>>;
            // The name is checked before it becomes part of a path.
            if (!engine::Resources::IsSafeName(name)) {
                return R::Fail("bad resource name '" + name + "'");
            }
            const std::filesystem::path file = dir / (name + ".json");
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                return R::Fail("no style sheet named '" + name + "'");
            }
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // With exceptions switched off, bad input gives a discarded value, which has to be
            // tested before the JSON is used.
            const nlohmann::json json = nlohmann::json::parse(bytes.str(), nullptr, false);
            if (json.is_discarded()) {
                return R::Fail(file.string() + ": not valid JSON");
            }
            auto sheet = FromJson(json, resources);
            if (!sheet.Ok()) {
                return R::Fail(file.string() + ": " + sheet.ErrorText());
            }
            return sheet;
        });
}
