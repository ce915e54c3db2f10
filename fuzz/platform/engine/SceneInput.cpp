// The bytes are a scene file ({"objects": [...]}) or a template (one object tree). One engine
// serves the whole run, as the app's does, with the toolkit's types and a few of the fuzzer's
// own that carry a field of every kind scene data can set. A load either builds the whole
// tree or reports an error and leaves the scene as it was.
#include "fuzz/platform/engine/SceneInput.h"

#include "fuzz/FuzzCheck.h"
#include "platform/engine/BoundedJson.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/ui/UiTypes.h"

#include <any>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fuzzing {
namespace {

enum class Mode { Off = 0, On = 1, Blink = 2 };

class Receiver : public engine::ComponentOf<Receiver> {
public:
    static constexpr std::string_view kTypeName = "Receiver";
    static void Describe(engine::TypeBuilder<Receiver>& t) {
        t.Field("label", &Receiver::label);
        t.Method("Ping", &Receiver::Ping);
        t.Method("Say", &Receiver::Say);
        t.Method("Count", &Receiver::Count);
        t.Method("Switch", &Receiver::Switch);
        t.Method("Take", &Receiver::Take);
    }
    std::string label;
    void Ping() {}
    void Say(const std::string& text) { label = text; }
    void Count(int) {}
    void Switch(Mode) {}
    void Take(std::any) {}
};

// Inherits the base's methods and fields, as app types do.
class LoudReceiver : public engine::ComponentOf<LoudReceiver, Receiver> {
public:
    static constexpr std::string_view kTypeName = "LoudReceiver";
    static void Describe(engine::TypeBuilder<LoudReceiver>& t) {
        t.Field("volume", &LoudReceiver::volume);
    }
    double volume = 1.0;
};

struct Margin {
    int left = 0;
    float top = 0.0f;
    base::Ref<engine::SceneObject> anchor;
    std::vector<std::string> tags;
    static void DescribeStruct(engine::StructBuilder<Margin>& s) {
        s.Member("left", &Margin::left);
        s.Member("top", &Margin::top);
        s.Member("anchor", &Margin::anchor);
        s.Member("tags", &Margin::tags);
    }
};

class Fields : public engine::ComponentOf<Fields> {
public:
    static constexpr std::string_view kTypeName = "Fields";
    static void Describe(engine::TypeBuilder<Fields>& t) {
        t.Field("flag", &Fields::flag);
        t.Field("count", &Fields::count);
        t.Field("small", &Fields::small);
        t.Field("big", &Fields::big);
        t.Field("speed", &Fields::speed);
        t.Field("precise", &Fields::precise);
        t.Field("title", &Fields::title);
        t.Field("mode", &Fields::mode);
        t.Field("raw", &Fields::raw);
        t.Field("names", &Fields::names);
        t.Field("grid", &Fields::grid);
        t.Field("target", &Fields::target);
        t.Field("receiver", &Fields::receiver);
        t.Field("receivers", &Fields::receivers);
        t.Field("margin", &Fields::margin);
        t.Field("margins", &Fields::margins);
        t.Field("onClick", &Fields::onClick);
        t.Field("onText", &Fields::onText);
        t.Field("onCount", &Fields::onCount);
    }
    bool flag = false;
    int count = 0;
    std::uint8_t small = 0;
    std::int64_t big = 0;
    float speed = 0.0f;
    double precise = 0.0;
    std::string title;
    Mode mode = Mode::Off;
    nlohmann::json raw;
    std::vector<std::string> names;
    std::vector<std::vector<int>> grid;
    base::Ref<engine::SceneObject> target;
    base::Ref<Receiver> receiver;
    std::vector<base::Ref<Receiver>> receivers;
    Margin margin;
    std::vector<Margin> margins;
    engine::Event<> onClick;
    engine::Event<std::string> onText;
    engine::Event<int> onCount;

protected:
    // Bound listeners run as soon as the tree is in the scene, so bindings are exercised too.
    void OnCreate() override {
        onClick.Invoke();
        onText.Invoke(title);
        onCount.Invoke(count);
    }
};

engine::Engine& SharedEngine() {
    static engine::Engine* shared = [] {
        engine::Console::SetEcho(false);
        auto* made = new engine::Engine(engine::EngineConfig{
            std::filesystem::temp_directory_path() / "museum-fuzz-no-assets", nullptr, nullptr});
        ui::RegisterUiTypes(*made);
        made->Types().Register<Receiver>();
        made->Types().Register<LoudReceiver>();
        made->Types().Register<Fields>();
        return made;
    }();
    return *shared;
}

std::size_t Count(const engine::SceneObject& object) {
    std::size_t count = 1;
    for (const auto& child : object.Children()) {
        count += Count(*child);
    }
    return count;
}

} // namespace

int SceneInput(const std::uint8_t* data, std::size_t size) {
    // Read as the engine reads scene files and templates: nesting bounded while parsing.
    const engine::BoundedJson parsed =
        engine::ParseBoundedJson(std::string_view(reinterpret_cast<const char*>(data), size));
    const nlohmann::json& json = parsed.value;
    if (json.is_discarded()) {
        return 0;
    }
    engine::Engine& engine = SharedEngine();
    const std::size_t before = engine.LiveComponentCount();
    if (json.is_object() && json.contains("objects")) {
        // A scene file: built off-scene and dropped, as a load that is then abandoned.
        auto tree = engine::SceneLoader::Build(engine, json["objects"], "scene file 'fuzz.json'");
        if (tree.Ok()) {
            Require(tree->roots.size() == json["objects"].size(), "one root per listed object");
        } else {
            Require(!tree.ErrorText().empty(), "a refused scene says why");
        }
    } else {
        auto made = engine.Instantiate(json, "template 'fuzz'");
        if (made.Ok()) {
            Require(Count(*made.Value()) >= 1, "a template makes its object");
            engine.Destroy(*made.Value());
        }
        engine.RunFrame();
    }
    Require(engine.LiveComponentCount() == before, "nothing of a load outlives it");
    return 0;
}

} // namespace fuzzing
