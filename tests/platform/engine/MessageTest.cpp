/*
 * Checks two indirect ways of calling code: messages sent by method name to the components of an
 * object, and events that hold lists of listeners. A message looks for its handler through base
 * types and has its argument checked before the call. An event runs its listeners in the order
 * they were added, and the list may change while it is being run. The results show in the logs
 * kept by components and listeners, and in a ConsoleCapture for reported errors.
 */
#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "tests/platform/engine/TestComponents.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using enginetest::Door;
using enginetest::Greeter;
using enginetest::LoudGreeter;
using enginetest::Recorder;
using Log = std::vector<std::string>;

TEST(Messages, DeliveredThroughBaseTypesToEveryReceiver) {
    engine::Engine e(engine::EngineConfig{});
    auto& object = e.CreateObject("Screen");
    auto& plain = object.AddComponent<Greeter>();
    auto& loud = object.AddComponent<LoudGreeter>();
    auto& door = object.AddComponent<Door>();
    auto& recorder = object.AddComponent<Recorder>();

    e.SendMessage(object, "Hello");
    EXPECT_EQ(plain.log, Log{"Greeter.Hello"});
    EXPECT_EQ(loud.log, Log{"LoudGreeter.Hello"}) << "the base's handler reaches the override";
    // Door has its own Open but takes Hello from its base, so the base's text appears here.
    EXPECT_EQ(door.log, Log{"Greeter.Hello"});

    e.SendMessage(object, "Open", std::string("Velmar"));
    EXPECT_EQ(door.log.back(), "Door.Open Velmar") << "the derived type's own handler wins";
    EXPECT_EQ(plain.log.back(), "Greeter.Open Velmar");

    // The literal is a const char*, yet it must arrive as the text that Say takes.
    e.SendMessage(object, "Say", "text literal");
    EXPECT_EQ(recorder.said, Log{"text literal"});
}

TEST(Messages, NoReceiverAndInactiveObjectsAreQuiet) {
    engine::Engine e(engine::EngineConfig{});
    engine::ConsoleCapture console;
    auto& object = e.CreateObject("Screen");
    auto& recorder = object.AddComponent<Recorder>();
    e.SendMessage(object, "NobodyHandlesThis");
    EXPECT_TRUE(console.Lines().empty());

    recorder.SetEnabled(false);
    e.SendMessage(object, "Ping");
    EXPECT_EQ(recorder.pings, 1) << "a disabled component still receives messages";

    object.SetActive(false);
    e.SendMessage(object, "Ping");
    EXPECT_EQ(recorder.pings, 1) << "an inactive object receives none";
}

TEST(Messages, WrongArgumentIsReportedNotCalled) {
    engine::Engine e(engine::EngineConfig{});
    engine::ConsoleCapture console;
    auto& object = e.CreateObject("Screen");
    auto& recorder = object.AddComponent<Recorder>();
    // First a number where text is expected, then no argument at all: each gets its own report,
    // and neither reaches the handler.
    e.SendMessage(object, "Say", 42);
    e.SendMessage(object, "Say");
    EXPECT_TRUE(recorder.said.empty());
    EXPECT_TRUE(
        console.Contains(engine::LogLevel::Error, "Recorder.Say: argument of the wrong type"));
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "Recorder.Say: needs an argument"));
}

TEST(Events, ListenersRunInOrderAndMayRemoveThemselves) {
    engine::Event<int> event;
    Log log;
    engine::Event<int>::Id second = 0;
    event.Add([&](int v) { log.push_back("first " + std::to_string(v)); });
    // The lambda holds `second` by reference and reads it when invoked, by which time Add has
    // stored the id.
    second = event.Add([&](int v) {
        log.push_back("second " + std::to_string(v));
        event.Remove(second);
    });
    engine::Event<int>::Id third =
        event.Add([&](int v) { log.push_back("third " + std::to_string(v)); });
    // Round one: second removes itself without making third miss its turn, then this listener
    // removes third, which has already run. Round two therefore logs first alone.
    event.Add([&](int) { event.Remove(third); });
    event.Invoke(1);
    event.Invoke(2);
    EXPECT_EQ(log, (Log{"first 1", "second 1", "third 1", "first 2"}));
}

TEST(Events, ListenerGoesAwayWithItsOwner) {
    engine::Engine e(engine::EngineConfig{});
    engine::Event<> event;
    auto& object = e.CreateObject("Listener");
    int calls = 0;
    event.AddFor(object, [&] { ++calls; });
    event.Invoke();
    e.Destroy(object);
    e.RunFrames(1);
    event.Invoke();
    EXPECT_EQ(calls, 1);
    // The listener has left the list and is not merely skipped.
    EXPECT_EQ(event.Count(), 0u);
}

} // namespace
