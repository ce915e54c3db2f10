#pragma once

#include "platform/base/Result.h"

#include <nlohmann/json.hpp>
#include <string>

// The record types of the server's answers.
namespace DatabaseModel {

// The answer to "app_translation": the newest table's version and where to fetch it.
struct TranslateFeedback {
    int translate_version = 0;
    std::string translate_url;

    // Fills the record by field name; a missing or mistyped field is an error.
    static base::Result<TranslateFeedback> FromJson(const std::string& text) {
        using R = base::Result<TranslateFeedback>;
        const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            return R::Fail("the answer is not a JSON object");
        }
        TranslateFeedback record;
        if (!json.contains("translate_version") || !json["translate_version"].is_number_integer()) {
            return R::Fail("translate_version is missing or not a whole number");
        }
        const auto version = json["translate_version"].get<long long>();
        if (version < INT32_MIN || version > INT32_MAX) {
            return R::Fail("translate_version is out of range");
        }
        record.translate_version = static_cast<int>(version);
        if (!json.contains("translate_url") || !json["translate_url"].is_string()) {
            return R::Fail("translate_url is missing or not a text");
        }
        record.translate_url = json["translate_url"].get<std::string>();
        return record;
    }
};

} // namespace DatabaseModel
