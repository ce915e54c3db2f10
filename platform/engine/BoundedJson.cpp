#include "platform/engine/BoundedJson.h"

namespace engine {

BoundedJson ParseBoundedJson(std::string_view text, int maxDepth) {
    BoundedJson result;
    bool tooDeep = false;
    // The parser itself keeps its nesting on the heap; the callback keeps the value shallow.
    nlohmann::json value = nlohmann::json::parse(
        text.begin(), text.end(),
        [&tooDeep, maxDepth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if ((event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start) &&
                depth >= maxDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        },
        false);
    result.tooDeep = tooDeep;
    result.value = tooDeep ? nlohmann::json(nlohmann::json::value_t::discarded) : std::move(value);
    return result;
}

} // namespace engine
