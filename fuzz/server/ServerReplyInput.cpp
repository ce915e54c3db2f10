// The bytes are a reply body of the app server. The translation check reads it as a JSON
// record or turns it down, never worse; a record it takes reads the same once written again.
// The same bytes as a values text go through the form-value escapes, which must undo each
// other exactly.
#include "fuzz/server/ServerReplyInput.h"

#include "fuzz/FuzzCheck.h"
#include "localization/LocalizationManager.h"
#include "server/DatabaseModel.h"
#include "server/UrlEscape.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fuzzing {
namespace {

void CheckRecord(const std::string& reply) {
    if (reply.empty() || reply.find("timeOut") != std::string::npos) {
        return; // the check reads its stored copy without looking further
    }
    const auto feedback = DatabaseModel::TranslateFeedback::FromJson(reply);
    if (!feedback.Ok()) {
        Require(!feedback.ErrorText().empty(), "a refused reply says why");
        return;
    }
    (void)LocalizationManager::IsWebAddress(feedback->translate_url);
    // A record's text is whatever the server sent, so it may hold bytes that are not UTF-8;
    // the writer then refuses it and there is nothing to compare.
    nlohmann::json again = {{"translate_version", feedback->translate_version},
                            {"translate_url", feedback->translate_url}};
    std::string written;
    try {
        written = again.dump();
    } catch (const nlohmann::json::type_error&) {
        return;
    }
    const auto reread = DatabaseModel::TranslateFeedback::FromJson(written);
    Require(reread.Ok(), "a record taken once is taken again");
    Require(reread->translate_version == feedback->translate_version &&
                reread->translate_url == feedback->translate_url,
            "and reads the same");
}

void CheckEscapes(std::string_view values) {
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(values.find(';', begin), values.size());
        const std::string_view item = values.substr(begin, end - begin);
        const std::size_t equals = item.find('=');
        const std::string_view value =
            equals == std::string_view::npos ? item : item.substr(equals + 1);
        (void)UrlEscape::Unescape(value);
        Require(UrlEscape::Unescape(UrlEscape::EscapeFormValue(value)) == value,
                "a form value escaped and unescaped is itself");
        Require(UrlEscape::Unescape(UrlEscape::Encode(value)) == value,
                "a query value escaped and unescaped is itself");
        if (end == values.size()) {
            return;
        }
        begin = end + 1;
    }
}

} // namespace

int ServerReplyInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    CheckRecord(reply);
    CheckEscapes(reply);
    return 0;
}

} // namespace fuzzing
