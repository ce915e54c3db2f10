/*
 * Turns a values text into a queued call, sends it and hands the reply text to the call's
 * callback. CallSQL parses and checks the text, then pushes the call; _SendData pops the newest
 * one, builds its request, waits for it and starts another sender while calls remain. EncodeSQL
 * writes the format that CallSQL reads, so escaping on one side must match unescaping on the
 * other.
 */
#include "server/Database.h"

#include "platform/engine/Console.h"
#include "server/NetworkService.h"
#include "server/ServerConfig.h"
#include "server/UrlEscape.h"

#include <algorithm>

namespace {

// Keeps empty pieces: "a;b;" gives "a", "b" and "". For the last piece the count is computed from
// npos, and substr cuts it to the text's end.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at - start));
        if (at == std::string::npos) {
            return pieces;
        }
        start = at + 1;
    }
}

} // namespace

Database::DatabaseCall& Database::DatabaseCall::Init() {
    parameters.clear();
    httpMethod = "POST";
    json = false;
    return *this;
}

std::string Database::wrapperURL() {
    return ServerConfig::Get().ApiBase();
}

void Database::Init() {
    // CallSQL comes through here each time, so the guard keeps later calls from wiping those still
    // waiting.
    if (wasInitialized) {
        return;
    }
    DatabaseCallStack.clear();
    wasInitialized = true;
}

std::string Database::EncodeSQL(bool json) {
    std::string text;
    for (std::size_t i = 0; i < sqlConsult.size(); ++i) {
        const auto& [key, value] = sqlConsult[i];
        // Escaping turns ";" and "=" inside a value into "%3B" and "%3D", so CallSQL does not
        // split there. The pairs a: "x y" and b: "1;2" become "a=x+y;b=1%3B2". Keys, and values in
        // JSON mode, are written unchanged.
        text += key + "=" + (json ? value : UrlEscape::EscapeFormValue(value));
        if (i + 1 < sqlConsult.size()) {
            text += ";";
        }
    }
    sqlConsult.clear();
    return text;
}

bool Database::CallSQL(const std::string& endpoint, CallbackDatabaseCall cdc,
                       const std::string& values, const std::string& httpMethod, bool json) {
    Init();
    DatabaseCall call;
    call.Init();
    call.httpMethod = httpMethod;
    call.urlEndpoint = wrapperURL() + endpoint;
    call.cdc = std::move(cdc);
    call.json = json;
    // An empty text means no parameters; split, it would give one empty item and be rejected.
    if (!values.empty()) {
        for (const std::string& item : Split(values, ';')) {
            const std::vector<std::string> pieces = Split(item, '=');
            // "a=" passes with an empty value, while "a" alone is refused. Nothing has been pushed
            // yet, so a refusal leaves the stack as it was.
            if (pieces.size() < 2) {
                return false;
            }
            const std::string& key = pieces[0];
            const bool twice = std::any_of(call.parameters.begin(), call.parameters.end(),
                                           [&](const auto& p) { return p.first == key; });
            if (twice) {
                return false;
            }
            call.parameters.emplace_back(key, json ? pieces[1] : UrlEscape::Unescape(pieces[1]));
        }
    }
    // Only an accepted call is querying: a rejected one never completes to clear the flag.
    isQuerying_ = true;
    DatabaseCallStack.push_back(std::move(call));
    if (DatabaseCallStack.size() == 1) {
        StartTask(_SendData());
    }
    return true;
}

std::shared_ptr<net::HttpRequest> Database::BuildRequest(const DatabaseCall& call) {
    // GET is tested before the JSON flag and so wins over it.
    if (call.httpMethod == "GET") {
        std::string url = call.urlEndpoint;
        for (std::size_t i = 0; i < call.parameters.size(); ++i) {
            url += i == 0 ? "?" : "&";
            url += UrlEscape::Encode(call.parameters[i].first) + "=" +
                   UrlEscape::Encode(call.parameters[i].second);
        }
        return net::HttpRequest::Get(url);
    }
    if (call.json) {
        // The JSON body is the last parameter's value alone; its key is not sent.
        const std::string body = call.parameters.empty() ? "" : call.parameters.back().second;
        return net::HttpRequest::Put(call.urlEndpoint, body, "application/json");
    }
    net::MultipartForm form;
    for (const auto& [key, value] : call.parameters) {
        form.AddField(key, value);
    }
    return net::HttpRequest::Post(call.urlEndpoint, std::move(form));
}

std::string Database::ReplyText(const net::HttpRequest& request) {
    if (request.Result() == net::HttpResult::Success) {
        return request.Text();
    }
    if (request.Error().find("Request timeout") != std::string::npos) {
        return "timeOut";
    }
    return "request-error: " + request.Error();
}

// Needs a call on the stack, since back() is undefined on an empty one. The call is moved out
// before the wait, so the stack holds only calls not yet taken.
engine::FrameTask Database::_SendData() {
    DatabaseCall call = std::move(DatabaseCallStack.back());
    DatabaseCallStack.pop_back();
    std::shared_ptr<net::HttpRequest> request = BuildRequest(call);
    request->SetTimeout(timeout);
    call.parameters.clear();
    co_await NetworkService::Get().Send(request);
    const std::string reply = ReplyText(*request);
    if (call.cdc) {
        call.cdc(reply);
    } else {
        engine::Console::Error("Calback null");
    }
    // Releases whatever the callback captured before the next sender starts.
    call.cdc = nullptr;
    if (DatabaseCallStack.empty()) {
        isQuerying_ = false;
        co_return;
    }
    StartTask(_SendData());
}
