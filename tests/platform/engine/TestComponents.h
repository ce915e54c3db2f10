/*
 * Supplies components that register fields, nested structs, events and methods by name, so that
 * tests can see what the engine sets and calls. Recorder writes its hooks to a log shared by the
 * whole process, while pings, said texts and greetings are kept on each object. RegisterTestTypes
 * makes the types known to one engine; adding a component directly from C++ works without it.
 */
#pragma once

#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/engine/TypeBuilder.h"

#include <string>
#include <vector>

namespace enginetest {

using base::Ref;
using engine::ComponentOf;
using engine::SceneObject;
using engine::TypeBuilder;

// Every hook call, in order, as "label:Hook".
inline std::vector<std::string>& HookLog() {
    // A static local of an inline function is one object across all source files that include this
    // header, so the hooks of several engines land in the same log.
    static std::vector<std::string> log;
    return log;
}

class Recorder : public ComponentOf<Recorder> {
public:
    static constexpr std::string_view kTypeName = "Recorder";
    static void Describe(TypeBuilder<Recorder>& t) {
        t.Field("label", &Recorder::label);
        t.Method("Ping", &Recorder::Ping);
        t.Method("Say", &Recorder::Say);
    }

    std::string label = "r";
    int pings = 0;
    std::vector<std::string> said;

    void Ping() { ++pings; }
    void Say(const std::string& text) { said.push_back(text); }

protected:
    void OnCreate() override { HookLog().push_back(label + ":OnCreate"); }
    void OnEnable() override { HookLog().push_back(label + ":OnEnable"); }
    void OnDisable() override { HookLog().push_back(label + ":OnDisable"); }
    void OnFirstFrame() override { HookLog().push_back(label + ":OnFirstFrame"); }
    void OnFrame() override { HookLog().push_back(label + ":OnFrame"); }
    // One hook serves both directions, so the log tells them apart as "a:Pause" and "a:Resume"
    // instead of using the hook's name.
    void OnAppPause(bool paused) override {
        HookLog().push_back(label + (paused ? ":Pause" : ":Resume"));
    }
    void OnDestroy() override { HookLog().push_back(label + ":OnDestroy"); }
};

// A plain struct, not a component: it describes its own members so that it can be the element type
// of a list field, here with an object reference inside the element.
struct Margins {
    int left = 0;
    int top = 0;
    Ref<SceneObject> anchor;
    static void DescribeStruct(engine::StructBuilder<Margins>& s) {
        s.Member("left", &Margins::left);
        s.Member("top", &Margins::top);
        s.Member("anchor", &Margins::anchor);
    }
};

// A component with one field of each kind scene data can set.
class Settings : public ComponentOf<Settings> {
public:
    static constexpr std::string_view kTypeName = "Settings";
    static void Describe(TypeBuilder<Settings>& t) {
        t.Field("count", &Settings::count);
        t.Field("speed", &Settings::speed);
        t.Field("title", &Settings::title);
        t.Field("visible", &Settings::visible);
        t.Field("names", &Settings::names);
        t.Field("target", &Settings::target);
        t.Field("recorder", &Settings::recorder);
        t.Field("margins", &Settings::margins);
        t.Field("onClick", &Settings::onClick);
        t.Field("onText", &Settings::onText);
    }
    int count = 0;
    float speed = 0.0f;
    std::string title;
    bool visible = false;
    std::vector<std::string> names;
    Ref<SceneObject> target;
    Ref<Recorder> recorder;
    std::vector<Margins> margins;
    // The two events differ in their argument: this one passes nothing, which fits handlers such
    // as Ping or Hello, and the next passes a string, which fits Say or Open.
    engine::Event<> onClick;
    engine::Event<std::string> onText;
};

class Greeter : public ComponentOf<Greeter> {
public:
    static constexpr std::string_view kTypeName = "Greeter";
    static void Describe(TypeBuilder<Greeter>& t) {
        // A pointer to a virtual member function dispatches on the real object, so this one entry
        // logs "LoudGreeter.Hello" when called on a LoudGreeter.
        t.Method("Hello", &Greeter::Hello);
        t.Method("Open", &Greeter::Open);
    }
    virtual void Hello() { log.push_back("Greeter.Hello"); }
    virtual void Open(const std::string& name) { log.push_back("Greeter.Open " + name); }
    std::vector<std::string> log;
};

// Registers no handler of its own: the base's method table serves it, and the base's
// virtual method reaches the override.
class LoudGreeter : public ComponentOf<LoudGreeter, Greeter> {
public:
    static constexpr std::string_view kTypeName = "LoudGreeter";
    void Hello() override { log.push_back("LoudGreeter.Hello"); }
};

// Registers its own "Open": that one wins over the base's.
class Door : public ComponentOf<Door, Greeter> {
public:
    static constexpr std::string_view kTypeName = "Door";
    // OpenDoor does not override Greeter::Open, it only takes over the registered name. Calling
    // "Open" with "x" by name logs "Door.Open x", while a direct C++ call of Open on a Door still
    // logs "Greeter.Open x".
    static void Describe(TypeBuilder<Door>& t) { t.Method("Open", &Door::OpenDoor); }
    void OpenDoor(const std::string& name) { log.push_back("Door.Open " + name); }
};

// Registration goes into the given engine's own types, so a test that builds another engine calls
// this for that one too.
inline void RegisterTestTypes(engine::Engine& e) {
    e.Types().Register<Recorder>();
    e.Types().Register<Settings>();
    e.Types().Register<Greeter>();
    e.Types().Register<LoudGreeter>();
    e.Types().Register<Door>();
}

} // namespace enginetest
