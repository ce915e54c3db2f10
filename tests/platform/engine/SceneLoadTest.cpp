/*
 * Loads scenes and templates from JSON and checks the objects, field values and hook order that
 * result. The fixture writes a build list and three scenes, then registers the test component
 * types, because a load needs the scene in the list and its types known. HookLog is shared by the
 * test components, so tests clear it before the part they measure. Broken input must be refused
 * whole, leaving the old scene or parent as it was. Field copying and the resource cache are
 * tested on the same fixture.
 */
#include "platform/engine/ConsoleCapture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FieldCopy.h"
#include "tests/platform/engine/TempAssets.h"
#include "tests/platform/engine/TestComponents.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using enginetest::HookLog;
using enginetest::Recorder;
using enginetest::Settings;
using Log = std::vector<std::string>;

// Root is marked to be kept and Canvas is not, so one scene change shows both outcomes. The labels
// become the prefixes in the hook log, as in menu:OnFrame.
constexpr const char* kFirst = R"({"objects": [
  {"name": "Root", "keep": true, "components": [{"type": "Recorder", "fields": {"label": "root"}}]},
  {"name": "Canvas", "children": [
    {"name": "Menu", "components": [{"type": "Recorder", "fields": {"label": "menu"}}]}]}
]})";

constexpr const char* kSecond = R"({"objects": [
  {"name": "Camera", "components": [{"type": "Recorder", "fields": {"label": "camera"}}]}
]})";

// Covers plain values, a list, references by path, nested records and event bindings. Panel's
// fields point at Label, which comes later in the file, so references can be bound only once the
// objects exist.
constexpr const char* kFields = R"({"objects": [
  {"name": "Panel", "components": [
    {"type": "Settings", "fields": {
      "count": 3, "speed": 1.5, "title": "Aves", "visible": true, "names": ["a", "b"],
      "target": "Panel/Label", "recorder": "Panel/Label",
      "margins": [{"left": 4, "top": 8, "anchor": "Panel"}],
      "onClick": [{"target": "Panel/Label", "component": "Recorder", "method": "Ping"},
                  {"target": "Panel/Label", "component": "Recorder", "method": "Say", "arg": "hi"}],
      "onText": [{"target": "Panel/Label", "component": "Recorder", "method": "Say"}]}}],
   "children": [{"name": "Label", "active": false,
                 "components": [{"type": "Recorder", "enabled": false}]}]}
]})";

class SceneLoadTest : public testing::Test {
protected:
    SceneLoadTest() {
        // Broken is listed without a file here; the tests of broken scenes write one before
        // loading it.
        assets_.Write("scenes/build.json",
                      R"({"scenes": ["First", "Second", "Fields", "Broken"]})");
        assets_.Write("scenes/First.json", kFirst);
        assets_.Write("scenes/Second.json", kSecond);
        assets_.Write("scenes/Fields.json", kFields);
        engine_ =
            std::make_unique<engine::Engine>(engine::EngineConfig{assets_.Dir(), nullptr, nullptr});
        enginetest::RegisterTestTypes(*engine_);
        HookLog().clear();
    }
    // Declared before engine_, so it is destroyed after the engine that uses its directory.
    enginetest::TempAssets assets_;
    std::unique_ptr<engine::Engine> engine_;
};

TEST_F(SceneLoadTest, LoadKeepsMarkedObjectsAndDestroysTheRest) {
    std::vector<std::pair<std::string, int>> loaded;
    // The build index is the position in the build list, so First reports 0 and Second 1.
    engine_->onSceneLoaded.Add(
        [&](const engine::Scene& s) { loaded.emplace_back(s.Name(), s.BuildIndex()); });
    ASSERT_TRUE(engine_->LoadSceneNow("First").Ok());
    engine::SceneObject* root = engine_->FindActive("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(engine_->IsKept(*root));
    // A Ref turns false when its object is destroyed, so it can be tested after the load, where a
    // raw pointer to Menu would dangle. Root is kept, so a plain pointer to it stays usable.
    base::Ref<engine::SceneObject> menu(engine_->FindActive("Menu"));
    ASSERT_TRUE(menu);
    // Gets the first-frame hooks out of the way, so the log below begins with plain OnFrame calls.
    engine_->RunFrames(1);
    HookLog().clear();

    ASSERT_TRUE(engine_->LoadScene("Second").Ok());
    EXPECT_TRUE(menu) << "the scene is replaced at the end of the frame";
    engine_->RunFrames(1);
    EXPECT_FALSE(menu);
    EXPECT_EQ(engine_->FindActive("Root"), root);
    EXPECT_NE(engine_->FindActive("Camera"), nullptr);
    EXPECT_EQ(engine_->ActiveScene().Name(), "Second");
    EXPECT_EQ(engine_->ActiveScene().BuildIndex(), 1);
    EXPECT_EQ(loaded, (std::vector<std::pair<std::string, int>>{{"First", 0}, {"Second", 1}}));
    // The old scene gets its whole last frame, then Menu is disabled before it is destroyed, and
    // only then is Camera created. Camera has no OnFrame yet because the change comes at the end
    // of the frame. Root, being kept, logs neither a disable nor a destroy.
    EXPECT_EQ(HookLog(), (Log{"root:OnFrame", "menu:OnFrame", "menu:OnDisable", "menu:OnDestroy",
                              "camera:OnCreate", "camera:OnEnable"}));
}

TEST_F(SceneLoadTest, BackgroundLoadSetsItsDoneFlagOnALaterFrame) {
    ASSERT_TRUE(engine_->LoadSceneNow("First").Ok());
    auto operation = engine_->LoadSceneInBackground("Second");
    EXPECT_FALSE(operation->IsDone());
    engine_->RunFrames(1);
    // After one frame the old scene is still active; the second frame brings the new scene and the
    // done flag together.
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(engine_->ActiveScene().Name(), "First");
    engine_->RunFrames(1);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->Progress(), 1.0f);
    EXPECT_EQ(engine_->ActiveScene().Name(), "Second");
}

TEST_F(SceneLoadTest, FieldsOfEveryKindAreReadAndBound) {
    ASSERT_TRUE(engine_->LoadSceneNow("Fields").Ok());
    engine::SceneObject* panel = engine_->ActiveScene().FindRoot("Panel");
    ASSERT_NE(panel, nullptr);
    auto* settings = panel->GetComponent<Settings>();
    ASSERT_NE(settings, nullptr);
    engine::SceneObject* label = panel->Find("Label");
    EXPECT_EQ(settings->count, 3);
    EXPECT_FLOAT_EQ(settings->speed, 1.5f);
    EXPECT_EQ(settings->title, "Aves");
    EXPECT_TRUE(settings->visible);
    EXPECT_EQ(settings->names, (Log{"a", "b"}));
    EXPECT_EQ(settings->target.Get(), label);
    ASSERT_TRUE(settings->recorder);
    // The reference binds even though the component is disabled and its object inactive.
    EXPECT_FALSE(settings->recorder->IsEnabled());
    ASSERT_EQ(settings->margins.size(), 1u);
    EXPECT_EQ(settings->margins[0].top, 8);
    EXPECT_EQ(settings->margins[0].anchor.Get(), panel);

    // Both bindings run from one Invoke: Ping takes no argument, and Say gets the fixed "hi" from
    // the file. They reach the component although its object is inactive. The onText binding has
    // no fixed argument, so it passes on the text given to Invoke.
    settings->onClick.Invoke();
    EXPECT_EQ(settings->recorder->pings, 1);
    EXPECT_EQ(settings->recorder->said, Log{"hi"});
    settings->onText.Invoke("typed");
    EXPECT_EQ(settings->recorder->said, (Log{"hi", "typed"})) << "the event's own argument";
    EXPECT_TRUE(HookLog().empty()) << "the label is inactive: none of its hooks ran";
}

struct BrokenCase {
    const char* name;
    // A bare pointer, so the text must live as long as the tests do. Literals do, and the
    // generated texts are kept in namespace-scope strings.
    const char* scene;
    // Each part must occur somewhere in the error, which leaves the wording between them free to
    // change.
    std::vector<const char*> errorParts;
};

void PrintTo(const BrokenCase& tc, std::ostream* os) {
    *os << tc.name;
}

// Objects nested `levels` deep, each the only child of the one above.
std::string NestedObjects(int levels) {
    // One level gives {"objects": [{"name": "n", "children": []}]}: each level adds one opening
    // piece and one "]}", and the last "]}" closes the outer list and object.
    std::string text = R"({"objects": [)";
    for (int i = 0; i < levels; ++i) {
        text += R"({"name": "n", "children": [)";
    }
    for (int i = 0; i < levels; ++i) {
        text += "]}";
    }
    return text + "]}";
}

// Far beyond the limit of 128 JSON levels, so it must be refused with an error and not exhaust the
// stack.
const std::string kDeepFile = NestedObjects(100000);
// Sized to fall between two limits. Each object adds two JSON levels, itself and its list, so 60
// objects make 2 + 2 * 60 = 122 levels. That is under 128, but 60 objects exceed the limit of 48.
const std::string kDeepObjects = NestedObjects(60);

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BrokenScene : public SceneLoadTest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenScene, IsRefusedWholeWithAnErrorNamingTheSpot) {
    const BrokenCase& tc = GetParam();
    assets_.Write("scenes/Broken.json", tc.scene);
    // A good scene goes in first, so the test can show that a failed load leaves it standing.
    ASSERT_TRUE(engine_->LoadSceneNow("First").Ok());
    base::Ref<engine::SceneObject> menu(engine_->FindActive("Menu"));
    // Drops what loading First logged, so any entry found later must come from the broken load.
    HookLog().clear();
    engine::ConsoleCapture console;

    const base::Status status = engine_->LoadSceneNow("Broken");
    ASSERT_FALSE(status.Ok()) << tc.name;
    for (const char* part : tc.errorParts) {
        EXPECT_NE(status.ErrorText().find(part), std::string::npos)
            << tc.name << ": '" << part << "' missing from: " << status.ErrorText();
    }
    EXPECT_TRUE(console.Contains(engine::LogLevel::Error, "Broken.json")) << tc.name;
    EXPECT_TRUE(HookLog().empty()) << tc.name << ": nothing of the broken scene ran";
    EXPECT_TRUE(menu) << tc.name << ": the old scene stays";
    EXPECT_EQ(engine_->ActiveScene().Name(), "First") << tc.name;
}

// In the first three rows a valid Recorder stands before the faulty part. Its hooks must not run
// either, so the whole file has to be checked before any hook is called.
INSTANTIATE_TEST_SUITE_P(
    Engine, BrokenScene,
    testing::Values(
        BrokenCase{
            "unknown type",
            R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [
                       {"type": "Recorder"}, {"type": "NoSuchType"}]}]}]})",
            {"Broken.json", "object 'A/B'", "component 'NoSuchType'", "unknown component type"}},
        BrokenCase{
            "reference to a missing object",
            R"({"objects": [{"name": "A", "components": [
                       {"type": "Recorder"}, {"type": "Settings", "fields": {"target": "A/Missing"}}]}]})",
            {"Broken.json", "object 'A'", "field 'target'", "no object at path 'A/Missing'"}},
        BrokenCase{"binding to a missing method",
                   R"({"objects": [{"name": "A", "components": [{"type": "Recorder"},
                       {"type": "Settings", "fields": {"onClick": [
                         {"target": "A", "component": "Recorder", "method": "Fly"}]}}]}]})",
                   {"field 'onClick'", "Recorder has no method 'Fly'"}},
        BrokenCase{"field of the wrong kind",
                   R"({"objects": [{"name": "A", "components": [
                       {"type": "Settings", "fields": {"count": "three"}}]}]})",
                   {"field 'count'", "expected a number"}},
        BrokenCase{"unknown field",
                   R"({"objects": [{"name": "A", "components": [
                       {"type": "Settings", "fields": {"colour": 1}}]}]})",
                   {"field 'colour'", "Settings has no such field"}},
        BrokenCase{"not JSON", R"({"objects": [)", {"Broken.json", "not valid JSON"}},
        BrokenCase{"nested 100000 deep",
                   kDeepFile.c_str(),
                   {"Broken.json", "nested deeper than 128 levels"}},
        BrokenCase{"objects nested 60 deep",
                   kDeepObjects.c_str(),
                   {"Broken.json", "objects are nested deeper than 48 levels"}},
        BrokenCase{"object without a name",
                   R"({"objects": [{"components": []}]})",
                   {"needs a non-empty text \"name\""}}),
    [](const testing::TestParamInfo<BrokenCase>& param) {
        return "Case" + std::to_string(param.index);
    });

TEST_F(SceneLoadTest, UnknownSceneNameIsAnError) {
    engine::ConsoleCapture console;
    EXPECT_FALSE(engine_->LoadScene("Nowhere").Ok());
    // The background call returns an operation even on failure and carries the error inside it,
    // where LoadScene answers with a status.
    EXPECT_FALSE(engine_->LoadSceneInBackground("Nowhere")->Error().empty());
    EXPECT_TRUE(console.Contains("scene 'Nowhere' is not in the build list"));
}

TEST_F(SceneLoadTest, TemplatesAreInstantiatedWholeOrNotAtAll) {
    assets_.Write("resources/Panel.json",
                  R"({"name": "DebugPanel", "children": [{"name": "Text", "components": [
                      {"type": "Recorder", "fields": {"label": "text"}}]}]})");
    assets_.Write("resources/BadPanel.json",
                  R"({"name": "DebugPanel", "components": [{"type": "Settings", "fields": {
                      "recorder": "DebugPanel/Nope"}}]})");
    auto& parent = engine_->CreateObject("Host");
    auto made = engine_->Instantiate("Panel", &parent);
    ASSERT_TRUE(made.Ok()) << made.ErrorText();
    EXPECT_EQ(made.Value()->Path(), "Host/DebugPanel");
    // No frame has run in this test, so both hooks ran within Instantiate itself.
    EXPECT_EQ(HookLog(), (Log{"text:OnCreate", "text:OnEnable"}));

    engine::ConsoleCapture console;
    auto bad = engine_->Instantiate("BadPanel", &parent);
    EXPECT_FALSE(bad.Ok());
    EXPECT_TRUE(console.Contains("template 'BadPanel'"));
    // The count of 1 is the good panel from before; nothing of the failed one was attached to the
    // parent.
    EXPECT_EQ(parent.Children().size(), 1u);
    EXPECT_FALSE(engine_->Instantiate("NoSuchTemplate").Ok());

    // Here the depth lies in a field's value and not in nested objects, so the limit of 128 must
    // cover templates and field data as well.
    assets_.Write("resources/DeepPanel.json", R"({"name": "Deep", "components": [{"type":
                  "Settings", "fields": {"names": )" +
                                                  std::string(100000, '[') +
                                                  std::string(100000, ']') + "}}]}");
    auto deep = engine_->Instantiate("DeepPanel", &parent);
    ASSERT_FALSE(deep.Ok());
    EXPECT_NE(deep.ErrorText().find("nested deeper than 128 levels"), std::string::npos)
        << deep.ErrorText();
    EXPECT_EQ(parent.Children().size(), 1u);
}

TEST_F(SceneLoadTest, FieldCopyHonoursTheKeepList) {
    auto& object = engine_->CreateObject("A");
    auto& from = object.AddComponent<Settings>();
    auto& to = object.AddComponent<Settings>();
    from.count = 7;
    from.title = "new screens";
    from.names = {"Menu"};
    from.target = base::Ref<engine::SceneObject>(object);
    int clicks = 0;
    // This listener is added in code and counts through a reference, so a call made through the
    // copy raises the same counter.
    from.onClick.Add([&] { ++clicks; });
    to.title = "kept";

    // The list names the fields to leave alone: title stays "kept" while the others are
    // overwritten. The later call has no list and so replaces title too.
    ASSERT_TRUE(engine::CopyPublicFields(from, to, {"title"}));
    EXPECT_EQ(to.count, 7);
    EXPECT_EQ(to.title, "kept");
    EXPECT_EQ(to.names, Log{"Menu"});
    EXPECT_EQ(to.target.Get(), &object) << "references are shared";
    to.onClick.Invoke();
    EXPECT_EQ(clicks, 1) << "listeners come along";

    ASSERT_TRUE(engine::CopyPublicFields(from, to));
    EXPECT_EQ(to.title, "new screens");

    auto& recorder = object.AddComponent<Recorder>();
    EXPECT_FALSE(engine::CopyPublicFields(from, recorder)) << "types must match";
}

TEST_F(SceneLoadTest, ResourcesAreCachedUntilNobodyHoldsThem) {
    assets_.Write("resources/Stylesheet.json", R"({"colors": {"primary": "#123456"}})");
    assets_.Write("resources/AppTranslate.csv", "key,pt_br\nhello,olá\n");
    engine::Resources& resources = engine_->GetResources();
    auto first = resources.LoadJson("Stylesheet");
    ASSERT_TRUE(first.Ok());
    auto second = resources.LoadJson("Stylesheet");
    // Equal pointers show that the second load came from the cache and did not parse the file
    // again.
    EXPECT_EQ(first.Value().get(), second.Value().get());
    auto table = resources.LoadText("AppTranslate");
    ASSERT_TRUE(table.Ok());
    EXPECT_EQ(table.Value()->text.substr(0, 10), "key,pt_br\n");

    // Replacing the result drops the test's last hold on the table. `first` and `second` still
    // hold the stylesheet, so one of the two cached entries is freed and one stays.
    table = base::Result<std::shared_ptr<engine::TextAsset>>::Fail("dropped");
    EXPECT_EQ(resources.UnloadUnused(), 1u) << "only the table was free";
    EXPECT_EQ(resources.CachedCount(), 1u);
    // The fixture did write that file, so the refusal must come from the name leading out of the
    // resources directory, not from a missing file.
    EXPECT_FALSE(resources.LoadText("../scenes/build.json").Ok()) << "names stay inside";
    EXPECT_FALSE(resources.LoadJson("Missing").Ok());
}

} // namespace
