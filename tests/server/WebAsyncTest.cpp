/*
 * Checks that WebAsync ends each request in one of two states: a response without an error
 * message, or an error message without a response. The request runs as an app task, and the test
 * runs frames until isResponseCompleted is set before it reads requestState. Loopback paths
 * provide a good answer, an error status and a stall.
 */
#include "server/WebAsync.h"

#include "platform/engine/ConsoleCapture.h"
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

namespace {

class WebAsyncTest : public servertest::ServerFixture {
protected:
    void SetUp() override {
        Configure(server_.Url(""));
        Start();
    }
    // Notes whether the request was complete right after the start, then runs frames until it is.
    void Wait(WebAsync& web, const std::string& url) {
        AppManager::GetInstance()->StartTask(web.GetResponse(net::HttpRequest::Head(url)));
        // The completion comes from a worker thread: a quick loopback answer may already be in.
        startedCompleted_ = web.isResponseCompleted;
        EXPECT_TRUE(RunUntil([&] { return web.isResponseCompleted; })) << url;
    }
    testsupport::LoopbackServer server_;
    bool startedCompleted_ = false;
};

// A HEAD answer carries no body, so the length of 1234 can come only from its header.
TEST_F(WebAsyncTest, AHeadAnswerIsHandedOver) {
    WebAsync web;
    Wait(web, server_.Url("/bytes?n=1234"));
    ASSERT_TRUE(web.requestState->webResponse.has_value());
    EXPECT_EQ(web.requestState->webResponse->contentLength, 1234);
    EXPECT_FALSE(web.requestState->errorMessage.has_value());
}

TEST_F(WebAsyncTest, TheWatchdogEndsARequestThatNeverAnswers) {
    WebAsync web;
    EXPECT_EQ(web.watchdogSeconds, 10.0) << "the shipped limit";
    // The short limit lets the watchdog fire well before the five seconds after which RunUntil
    // gives up.
    web.watchdogSeconds = 0.3;
    engine::ConsoleCapture console;
    const std::string url = server_.Url("/stall-headers");
    Wait(web, url);
    // This check is sound only for a stalled server, which cannot have answered by the time the
    // start returns.
    EXPECT_FALSE(startedCompleted_) << "starting the wait must not block until the answer";
    EXPECT_TRUE(web.isResponseCompleted);
    EXPECT_FALSE(web.requestState->webResponse.has_value());
    ASSERT_TRUE(web.requestState->errorMessage.has_value());
    EXPECT_TRUE(web.requestState->errorMessage->starts_with("From callback, "))
        << *web.requestState->errorMessage;
    EXPECT_TRUE(console.Contains("[WebAsync] Error message while getting response from request '" +
                                 url + "': From callback, "));
}

// A 404 is a complete HTTP answer, yet it is reported as an error with its status line and no
// response is kept.
TEST_F(WebAsyncTest, AnErrorStatusIsAFailure) {
    WebAsync web;
    Wait(web, server_.Url("/status/404"));
    EXPECT_FALSE(web.requestState->webResponse.has_value());
    EXPECT_EQ(web.requestState->errorMessage, "From callback, HTTP/1.1 404 Not Found");
}

} // namespace
