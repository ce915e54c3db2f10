/*
 * Exercises the base classes behind the screens: the order of view callbacks over several
 * switches, the messages a controller sends to its object, the place where models are kept, and a
 * back button's click. These tests add their own objects to the started app's scene and read the
 * results from there. The last test needs no app, since it only parses a translation reply from
 * JSON text.
 */
#include "interface/BackButton.h"
#include "interface/Controller.h"
#include "interface/ControllerBase.h"
#include "interface/DatabaseModel.h"
#include "interface/ModelBase.h"
#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using Log = std::vector<std::string>;

class ViewBaseTest : public apptest::AppFixture {};

TEST_F(ViewBaseTest, InitOnceOpenedEachTimeClosedOnReplacement) {
    Start();
    apptest::ViewLog().clear();
    // Start leaves Splash current, so this first switch closes it. Menu is opened twice but
    // initialised once, and Quorind, opened with the keep flag, closes nothing.
    Screens().SetInterface("Menu");
    Screens().SetInterface("Velmar");
    Screens().SetInterface("Menu");
    Screens().SetInterface("Quorind", true);
    EXPECT_EQ(apptest::ViewLog(),
              (Log{"Splash:_SendClosed(Menu)", "Splash:OnClosed", "Menu:OnInit", "Menu:OnOpened",
                   "Menu:_SendClosed(Velmar)", "Menu:OnClosed", "Velmar:OnInit", "Velmar:OnOpened",
                   "Velmar:_SendClosed(Menu)", "Velmar:OnClosed", "Menu:OnOpened", "Quorind:OnInit",
                   "Quorind:OnOpened"}));
}

// Takes "ControllerError" in either of its forms.
class ErrorProbe : public engine::ComponentOf<ErrorProbe> {
public:
    static constexpr std::string_view kTypeName = "ErrorProbe";
    // Messages find a method by the name registered here. The controller knows nothing of this
    // class, so a changed name would leave the log empty.
    static void Describe(engine::TypeBuilder<ErrorProbe>& t) {
        t.Method("ControllerError", &ErrorProbe::Error);
        t.Method("ControllerSuccess", &ErrorProbe::Success);
    }
    Log heard;
    void Success() { heard.push_back("success"); }
    // The argument holds either a string or a pair of string and int. The pointer form of any_cast
    // gives null for a wrong type instead of throwing, so the forms can be tried in turn, and an
    // argument of another type adds no entry.
    void Error(const std::any& argument) {
        if (const auto* text = std::any_cast<std::string>(&argument)) {
            heard.push_back("text " + *text);
        } else if (const auto* pair = std::any_cast<std::pair<std::string, int>>(&argument)) {
            heard.push_back("pair " + pair->first + " " + std::to_string(pair->second));
        }
    }
};

TEST_F(ViewBaseTest, ControllersTellTheirViewsBySuccessAndErrorMessages) {
    Start();
    auto& object = engine_->CreateObject("Form");
    auto& probe = object.AddComponent<ErrorProbe>();
    auto& controller = object.AddComponent<ControllerBase>();
    controller.Success();
    controller.Error("no network");
    // Passing a number selects the pair form even when it is 0, giving "pair bad date 0" and not
    // "text bad date".
    controller.Error("bad date", 0);
    EXPECT_EQ(probe.heard, (Log{"success", "text no network", "pair bad date 0"}));
    EXPECT_EQ(controller.ValidationFeedback({"anything"}), MVCUtils::Controller::SUCCESS());
    EXPECT_EQ(MVCUtils::Controller::SUCCESS(), "success");
    EXPECT_EQ(controller.interfaceManager(), &Screens());
    EXPECT_EQ(controller.database(), AppManager::GetInstance()->GetDatabase());

    auto* view = engine_->ActiveScene().Find("Canvas/Menu")->GetComponent<ViewBase>();
    EXPECT_EQ(view->localizationManager(), nullptr) << "filled on the first opening";
    Screens().SetInterface("Menu");
    EXPECT_EQ(view->localizationManager(), AppManager::GetInstance()->GetLocalizationManager());
    EXPECT_EQ(view->interfaceManager(), &Screens());
    // The first call adds the component and the second finds it. The count below also rules out a
    // duplicate that an equal pointer would not reveal.
    ControllerBase* made = view->GetController<ControllerBase>();
    EXPECT_EQ(view->GetController<ControllerBase>(), made) << "added once";
    EXPECT_EQ(view->Object().GetComponents<ControllerBase>().size(), 1u);
}

TEST_F(ViewBaseTest, ModelsLiveOnTheSharedObject) {
    Start();
    // The shared object is the Model child of MVC, made here before the first GetInstance. The
    // instance lives on that child, not on Forms, although it is asked for through the component
    // on Forms.
    auto& mvc = engine_->CreateObject("MVC");
    engine::SceneObject& shared = mvc.AddChild("Model");
    auto& model = engine_->CreateObject("Forms").AddComponent<ModelBase>();
    ModelBase* instance = model.GetInstance<ModelBase>();
    EXPECT_EQ(&instance->Object(), &shared);
    EXPECT_EQ(model.GetInstance<ModelBase>(), instance) << "cached";
}

TEST_F(ViewBaseTest, BackButtonGoesBackOneStep) {
    Start();
    Screens().SetInterface("Menu");
    Screens().SetInterface("Velmar");
    // The button sits on an object outside the canvas screens, so the step back comes from the
    // manager's history: Menu lies below Velmar.
    auto& button = engine_->CreateObject("Back").AddComponent<BackButton>();
    engine_->SendMessage(button.Object(), "Click");
    EXPECT_EQ(Screens().GetActiveInterface(), "Menu");
}

TEST(DatabaseModel, TranslateFeedbackReadsItsFieldsByName) {
    // The unknown field "extra" is ignored, so a reply may carry more than is read here.
    auto ok = DatabaseModel::TranslateFeedback::FromJson(
        R"({"translate_version": 7, "translate_url": "https://x/t.csv", "extra": 1})");
    ASSERT_TRUE(ok.Ok()) << ok.ErrorText();
    EXPECT_EQ(ok->translate_version, 7);
    EXPECT_EQ(ok->translate_url, "https://x/t.csv");
    // Nothing is converted or filled in: an array, a missing version, a version given as a string,
    // a number above 2147483647 and text that is not JSON each fail as a whole.
    for (const char* bad :
         {"[]", "{\"translate_url\": \"u\"}",
          "{\"translate_version\": \"7\", \"translate_url\": \"u\"}",
          "{\"translate_version\": 99999999999, \"translate_url\": \"u\"}", "not json"}) {
        EXPECT_FALSE(DatabaseModel::TranslateFeedback::FromJson(bad).Ok()) << bad;
    }
}

} // namespace
