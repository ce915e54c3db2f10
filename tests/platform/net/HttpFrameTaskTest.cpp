/*
 * Checks that coroutine frame tasks can await HTTP requests while the engine runs its frames.
 * NetPump pumps the client in every frame, which finishes requests and lets the waiting task go on
 * in the frame loop. The tasks write to a Log and hold an Alive, so a test can see both how far a
 * task came and whether its coroutine frame still exists.
 */
#include "platform/engine/Engine.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/net/HttpClient.h"
#include "tests/platform/net/NetTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::FrameTask;
using net::HttpClient;
using net::HttpRequest;

// Pumps the client once per frame, before the frame-task step.
class NetPump : public engine::ComponentOf<NetPump> {
public:
    static constexpr std::string_view kTypeName = "NetPump";
    static void Describe(engine::TypeBuilder<NetPump>&) {}
    HttpClient* client = nullptr;

protected:
    void OnFrame() override { client->Pump(); }
};

// A local of this type lives in the coroutine frame, so `count` tells how many task frames exist.
// Copying is deleted because a copy would lower the count without having raised it.
struct Alive {
    static inline int count = 0;
    Alive() { ++count; }
    Alive(const Alive&) = delete;
    ~Alive() { --count; }
};

struct Log {
    std::vector<std::string> lines;
    std::uint64_t doneFrame = 0;
};

// The coroutine frame keeps only the pointers, so the client, server, engine and log must outlive
// the task.
FrameTask FetchTwo(HttpClient* client, testsupport::LoopbackServer* server, engine::Engine* e,
                   Log* log) {
    Alive alive;
    // Awaiting yields the finished request. The second request is awaited through a named pointer
    // instead, which stays usable afterwards.
    auto first = co_await client->Send(HttpRequest::Get(server->Url("/echo?n=1")));
    log->lines.push_back(first->Text());
    auto second = client->Send(HttpRequest::Get(server->Url("/status/404")));
    co_await second;
    log->lines.push_back(second->Error());
    log->doneFrame = e->Time().frame;
}

FrameTask WaitForever(HttpClient* client, testsupport::LoopbackServer* server, Log* log) {
    Alive alive;
    log->lines.push_back("waiting");
    co_await client->Send(HttpRequest::Get(server->Url("/stall-headers")));
    log->lines.push_back("never");
}

// Runs frames of the manual clock until `done`, sleeping a little between them so that the
// network thread gets real time; bounded in frames and in time.
template <class F> bool RunFramesUntil(engine::Engine& e, F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int frame = 0; frame < 10000 && std::chrono::steady_clock::now() < deadline; ++frame) {
        if (done()) {
            return true;
        }
        e.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, since the condition may have come true in the very last frame.
    return done();
}

TEST(HttpFrameTask, TaskAwaitsRequestsUnderTheFrameLoop) {
    testsupport::LoopbackServer server;
    HttpClient client;
    engine::Engine e(engine::EngineConfig{});
    auto& pump = e.CreateObject("Network").AddComponent<NetPump>();
    pump.client = &client;
    Log log;
    const auto handle = pump.StartTask(FetchTwo(&client, &server, &e, &log));
    EXPECT_TRUE(e.Tasks().IsRunning(handle));
    ASSERT_TRUE(RunFramesUntil(e, [&] { return !e.Tasks().IsRunning(handle); }));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"GET n=1", "HTTP/1.1 404 Not Found"}));
    EXPECT_GE(log.doneFrame, 2u);
    EXPECT_EQ(Alive::count, 0);
}

TEST(HttpFrameTask, StoppingAWaitingTaskEndsItWithNoFurtherStep) {
    testsupport::LoopbackServer server;
    HttpClient client;
    engine::Engine e(engine::EngineConfig{});
    auto& pump = e.CreateObject("Network").AddComponent<NetPump>();
    pump.client = &client;
    Log log;
    const auto handle = pump.StartTask(WaitForever(&client, &server, &log));
    // Gives the task time to start and reach its await; the stalled headers keep it there.
    e.RunFrames(5);
    EXPECT_EQ(Alive::count, 1);
    // The count must drop with no frame in between, so stopping destroys the coroutine frame at
    // once.
    pump.StopTask(handle);
    EXPECT_EQ(Alive::count, 0);
    // The request outlives the stopped task. Letting it finish shows that its completion does not
    // resume the destroyed coroutine: "never" stays out of the log.
    server.ReleaseStalls();
    ASSERT_TRUE(RunFramesUntil(e, [&] { return client.ActiveCount() == 0; }));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"waiting"}));
}

} // namespace
