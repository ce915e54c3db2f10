#pragma once

#include <cstdint>
#include <string>

// The languages of the translation table. A value's name is also the table's column header for
// that language.
enum class AppLanguage : std::int32_t { pt_br = 1, es_pe = 2 };

// "pt_br", "es_pe"; any other number by its decimal text, which names no column.
inline std::string AppLanguageName(AppLanguage language) {
    switch (language) {
    case AppLanguage::pt_br:
        return "pt_br";
    case AppLanguage::es_pe:
        return "es_pe";
    }
    return std::to_string(static_cast<std::int32_t>(language));
}
