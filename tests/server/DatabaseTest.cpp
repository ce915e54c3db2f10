/*
 * Checks how Database turns a call's values into an HTTP request and how the answer or the failure
 * comes back to the callback. The calls travel over loopback to an ApiServer, while the test runs
 * frames until the callback has fired. The reply text is then compared, and where the form of the
 * request matters, so is the record the server kept. IsQuerying is checked around the calls, since
 * it must hold while a call is in flight and drop afterwards.
 */
#include "server/Database.h"

#include "platform/engine/ConsoleCapture.h"
#include "tests/server/ApiServer.h"
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class DatabaseTest : public servertest::ServerFixture {
protected:
    // The member server is already bound when SetUp runs, so its port can go into the
    // configuration before the app starts.
    void SetUp() override {
        Configure(api_.Base());
        Start();
    }
    Database& Db() { return *AppManager::GetInstance()->GetDatabase(); }
    // Sends one call and runs frames until its reply arrives.
    std::optional<std::string> Call(const std::string& endpoint, const std::string& values,
                                    const std::string& method, bool json) {
        // An optional tells a missing reply from an empty one. When no reply comes in time the
        // caller gets nullopt, and the failed expectation does not end the test.
        std::optional<std::string> reply;
        EXPECT_TRUE(Db().CallSQL(
            endpoint, [&reply](const std::string& r) { reply = r; }, values, method, json));
        EXPECT_TRUE(RunUntil([&] { return reply.has_value(); })) << endpoint << ": no reply";
        return reply;
    }

    servertest::ApiServer api_;
};

struct FormCase {
    const char* name;
    const char* endpoint;
    const char* values;
    const char* method;
    bool json;
    const char* sentMethod;
    const char* target;
    // Only the start is compared, because a multipart type goes on with a boundary. An empty text
    // matches any content type.
    const char* contentTypeStart;
    const char* body;
    std::map<std::string, std::string> parts;
};

// Values are written as "key=value" items split by ";", with "+" for a space. The same text takes
// three forms: "note=bom+dia" is decoded and sent in a query as "note=bom%20dia", form fields
// arrive decoded as "Ana Lu", and a JSON call sends just the payload, so "first=1" does not show
// up in its body.
TEST_F(DatabaseTest, EachCallIsSentInItsRequestForm) {
    const std::vector<FormCase> cases = {
        {"translation check",
         "app_translation",
         "",
         "POST",
         false,
         "POST",
         "/API_dev/external.php/app_translation",
         "",
         "",
         {}},
        {"query with two items",
         "search",
         "visitor=ana;note=bom+dia",
         "GET",
         false,
         "GET",
         "/API_dev/external.php/search?visitor=ana&note=bom%20dia",
         "",
         "",
         {}},
        {"query without items",
         "search",
         "",
         "GET",
         false,
         "GET",
         "/API_dev/external.php/search",
         "",
         "",
         {}},
        {"json is put whatever the method",
         "visit",
         "first=1;payload={\"plate\":7}",
         "POST",
         true,
         "PUT",
         "/API_dev/external.php/visit",
         "application/json",
         "{\"plate\":7}",
         {}},
        {"form fields",
         "visit",
         "name=Ana+Lu;plate=7",
         "POST",
         false,
         "POST",
         "/API_dev/external.php/visit",
         "multipart/form-data",
         "",
         {{"name", "Ana Lu"}, {"plate", "7"}}},
    };
    for (const FormCase& c : cases) {
        const auto reply = Call(c.endpoint, c.values, c.method, c.json);
        EXPECT_EQ(reply, std::string(c.sentMethod) + " " + c.endpoint) << c.name;
        const servertest::ApiRequest seen = api_.Last(c.endpoint);
        EXPECT_EQ(seen.method, c.sentMethod) << c.name;
        EXPECT_EQ(seen.target, c.target) << c.name;
        EXPECT_TRUE(seen.contentType.starts_with(c.contentTypeStart))
            << c.name << ": " << seen.contentType;
        EXPECT_EQ(seen.parts, c.parts) << c.name;
        // A multipart call is judged by its parts, so the raw body is compared only for cases that
        // list none.
        if (c.parts.empty()) {
            EXPECT_EQ(seen.body, c.body) << c.name;
        }
    }
    EXPECT_FALSE(Db().IsQuerying());
    EXPECT_TRUE(Db().DatabaseCallStack.empty());
}

// Separators inside a value have to be escaped, or "a;b=c" would be split into further items when
// the call is read back. As "a%3Bb%3Dc" it stays one value up to the address. The space goes from
// "+" in the encoded text to "%20" in the query.
TEST_F(DatabaseTest, EncodedValuesComeBackExactly) {
    Db().sqlConsult = {{"who", "Ana Lu"}, {"list", "a;b=c"}};
    const std::string values = Db().EncodeSQL(false);
    EXPECT_EQ(values, "who=Ana+Lu;list=a%3Bb%3Dc");
    // Encoding uses up the collected items, so the next call starts from an empty list.
    EXPECT_TRUE(Db().sqlConsult.empty());
    Call("search", values, "GET", false);
    EXPECT_EQ(api_.Last("search").target,
              "/API_dev/external.php/search?who=Ana%20Lu&list=a%3Bb%3Dc");
    Db().sqlConsult = {{"doc", "{\"a\":1}"}};
    // With true the value is left unescaped, so the JSON text keeps its quotes and braces.
    EXPECT_EQ(Db().EncodeSQL(true), "doc={\"a\":1}");
}

TEST_F(DatabaseTest, FailuresReadAsTimeOutOrRequestError) {
    EXPECT_EQ(Db().timeout, 5) << "the shipped time-out";
    // One second stays well inside the five that Call waits; the shipped value would run out at
    // about the same moment as that bound.
    Db().timeout = 1;
    EXPECT_EQ(Call("wait", "", "POST", false), "timeOut");
    EXPECT_EQ(Call("fail", "", "POST", false), "request-error: HTTP/1.1 500 Internal Server Error");
    // The new base applies to the next call without a restart. Nothing listens on this port, so
    // the call fails at the connection and just the prefix of the message is compared.
    Configure("http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()));
    const auto refused = Call("fail", "", "POST", false);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->starts_with("request-error: ")) << *refused;
}

// Both calls start before any frame runs, so they are in flight together. They differ in endpoint
// and method, which would make a swapped reply show up as the wrong text.
TEST_F(DatabaseTest, TwoCallsInOneFrameEachGetTheirOwnReply) {
    std::string first, second;
    Db().CallSQL(
        "one", [&](const std::string& r) { first = r; }, "", "POST", false);
    Db().CallSQL(
        "two", [&](const std::string& r) { second = r; }, "", "GET", false);
    EXPECT_TRUE(Db().IsQuerying());
    EXPECT_TRUE(Db().DatabaseCallStack.empty()) << "each call is sent at once";
    ASSERT_TRUE(RunUntil([&] { return !first.empty() && !second.empty(); }));
    EXPECT_EQ(first, "POST one");
    EXPECT_EQ(second, "GET two");
    EXPECT_FALSE(Db().IsQuerying());
}

TEST_F(DatabaseTest, BadValuesAreRejectedAndAMissingCallbackIsLogged) {
    // Three malformed texts: an item without "=", a key given twice, and an empty item after the
    // last ";".
    for (const char* values : {"novalue", "a=1;a=2", "a=1;"}) {
        bool called = false;
        EXPECT_FALSE(Db().CallSQL(
            "visit", [&](const std::string&) { called = true; }, values))
            << values;
        // A few frames give a wrongly queued callback the chance to fire before the check.
        engine_->RunFrames(3);
        EXPECT_FALSE(called) << values;
        EXPECT_FALSE(Db().IsQuerying()) << values << ": a rejected call is not querying";
    }
    EXPECT_EQ(api_.Count(), 0);
    engine::ConsoleCapture console;
    // Without a callback there is no reply to wait for, so the end of the call is read from
    // IsQuerying.
    Db().CallSQL("visit", nullptr, "");
    ASSERT_TRUE(RunUntil([&] { return !Db().IsQuerying(); }));
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "Calback null"));

    std::string reply;
    Db().CallSQL(
        "one", [&](const std::string& r) { reply = r; }, "");
    // A rejected call must leave the state of the one before it alone: IsQuerying stays true and
    // the first reply still arrives.
    EXPECT_FALSE(Db().CallSQL("visit", nullptr, "novalue"));
    EXPECT_TRUE(Db().IsQuerying()) << "the accepted call is still in flight";
    ASSERT_TRUE(RunUntil([&] { return !Db().IsQuerying(); }));
    EXPECT_EQ(reply, "POST one");
}

} // namespace
