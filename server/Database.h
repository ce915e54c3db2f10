#pragma once

#include "platform/engine/TypeBuilder.h"
#include "platform/net/HttpRequest.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The client of the app server's API. A call names an endpoint below the API base, gives its
// parameters as one text and is answered with one text: the reply body, "timeOut", or
// "request-error: " and the HTTP client's error text. Callers tell success from failure by
// that text alone.
class Database : public engine::ComponentOf<Database> {
public:
    static constexpr std::string_view kTypeName = "Database";
    static void Describe(engine::TypeBuilder<Database>& t) {
        t.Field("timeout", &Database::timeout);
    }

    using Parameters = std::vector<std::pair<std::string, std::string>>;
    using CallbackDatabaseCall = std::function<void(const std::string& response)>;

    // One call, owned by the client from CallSQL until its reply has been delivered.
    struct DatabaseCall {
        CallbackDatabaseCall cdc;
        Parameters parameters;
        std::string httpMethod = "POST";
        std::string urlEndpoint;
        bool json = false;
        DatabaseCall& Init();
    };

    // Parameters gathered for EncodeSQL, in insertion order.
    Parameters sqlConsult;
    std::vector<DatabaseCall> DatabaseCallStack; // the newest call is at the back
    int timeout = 5;                             // seconds
    bool wasInitialized = false;

    void Init();
    // Queues one call and sends it at once. Answers false, queueing nothing and never calling
    // back, for a values text with an item without "=" or a key given twice.
    bool CallSQL(const std::string& endpoint, CallbackDatabaseCall cdc, const std::string& values,
                 const std::string& httpMethod = "POST", bool json = false);
    // Turns sqlConsult into a values text for CallSQL with the same JSON mode, and empties it.
    std::string EncodeSQL(bool json);
    bool IsQuerying() const { return isQuerying_; }

    // The API base address; endpoint names are appended to it.
    static std::string wrapperURL();
    // The request a call is sent as: a GET query, JSON as PUT, or a multipart POST.
    static std::shared_ptr<net::HttpRequest> BuildRequest(const DatabaseCall& call);
    // The text a caller receives for a finished request.
    static std::string ReplyText(const net::HttpRequest& request);

private:
    engine::FrameTask _SendData();
    bool isQuerying_ = false;
};
