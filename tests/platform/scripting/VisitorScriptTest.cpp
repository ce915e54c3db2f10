/*
 * Runs small visitor scripts against a one-button menu scene and checks the state they end in and
 * the exact error text. Scripts go through two stages that fail differently: Parse refuses bad
 * text before anything runs, while Step, called once ahead of each engine frame, reports Running,
 * Passed or Failed. The fixture stands in for the app through its hooks, which tell the script the
 * current screen and where that screen's objects hang. A click on the Start button changes the
 * screen, which closes the loop from tap to expectation.
 */
#include "platform/scripting/VisitorScript.h"

#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "tests/platform/ui/UiFixture.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Script : public uitest::UiFixture {
protected:
    Script() {
        Build(
            R"({"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
          "children": [
            {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
            {"name": "Menu", "children": [
              {"name": "Start", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 80]}},
                                               {"type": "Image"}, {"type": "Button"}],
               "children": [{"name": "Label", "components": [{"type": "RectTransform"},
                                                             {"type": "Text", "fields": {"text": "Start"}}]}]}]}]})");
        auto* start = engine_.ActiveScene().Find("Canvas/Menu/Start")->GetComponent<ui::Button>();
        // The one place where screen_ changes, so a script that sees "AR" proves that its tap
        // reached the button.
        start->onClick.Add([this] { screen_ = "AR"; });
        hooks_.currentScreen = [this] { return screen_; };
        // Only "Menu" has a main object here; for any other screen name the hook answers null.
        hooks_.screenMain = [this](const std::string& name) {
            return name == "Menu" ? engine_.ActiveScene().Find("Canvas/Menu") : nullptr;
        };
    }

    // Runs the script frame by frame, as the headless app does, for at most `frames` frames.
    scripting::VisitorScript::State Run(scripting::VisitorScript& script, int frames = 2000) {
        // Step comes before the frame, so what a command does takes effect in the frame that
        // follows, and no frame runs once the script has ended. A script that never ends leaves
        // the loop after `frames` frames still Running, which fails the caller's check for Passed
        // or Failed instead of hanging the test.
        for (int i = 0; i < frames; ++i) {
            if (script.Step(engine_, device_, hooks_) != scripting::VisitorScript::State::Running) {
                break;
            }
            engine_.RunFrames(1);
        }
        return script.GetState();
    }

    std::string screen_ = "Menu";
    scripting::VisitorScript::Hooks hooks_;
};

// Takes the script through the whole path: the start screen and label are checked, the tap fires
// the click handler, and the last line then finds the screen changed to AR within its 2 seconds.
TEST_F(Script, DrivesTheAppAsAVisitorWould) {
    auto script = scripting::VisitorScript::Parse(R"(# a visitor opens the camera
expect screen Menu
expect-text Menu:Start "Start"
wait 0.5
wait-until shown Canvas/Menu/Start Menu:Start/Label 1
tap Canvas/Menu/Start
wait-until screen AR 2
)",
                                                  "visit.txt");
    ASSERT_TRUE(script.Ok()) << script.ErrorText();
    EXPECT_EQ(Run(script.Value()), scripting::VisitorScript::State::Passed) << script->Failure();
    // The script's `wait 0.5` has to pass in engine time, so a wait that was skipped would show
    // here.
    EXPECT_GE(engine_.Time().time, 0.5);
}

TEST_F(Script, FailuresNameTheLine) {
    struct Case {
        const char* text;
        const char* failure;
    };
    const Case cases[] = {
        {"expect screen AR\n", "visit.txt:1: expect screen AR: the screen is 'Menu'"},
        {"\nwait-until log \"never written\" 0.2\n",
         "visit.txt:2: wait-until log \"never written\" 0.2: not met within 0.2 s"},
        {"tap Canvas/Nowhere\n", "visit.txt:1: tap Canvas/Nowhere: no object at 'Canvas/Nowhere'"},
        {"wait-until shown Menu:Start Canvas/Nowhere 0.2\n",
         "visit.txt:1: wait-until shown Menu:Start Canvas/Nowhere 0.2: not met within 0.2 s"},
        {"expect-text Menu:Start Go\n",
         "visit.txt:1: expect-text Menu:Start Go: the label shows 'Start'"},
    };
    for (const Case& c : cases) {
        auto script = scripting::VisitorScript::Parse(c.text, "visit.txt");
        // These scripts are well formed; what is wrong with them shows only when they meet the
        // scene, so parsing has to succeed.
        ASSERT_TRUE(script.Ok()) << script.ErrorText();
        EXPECT_EQ(Run(script.Value()), scripting::VisitorScript::State::Failed) << c.text;
        EXPECT_EQ(script->Failure(), c.failure);
    }
}

TEST_F(Script, PermissionAnswersTheCameraPromptOrChangesTheSetting) {
    struct Case {
        const char* text;
        device::CameraPermission start;
        bool waiting; // a request waits for the answer
        bool held;
    };
    const Case cases[] = {
        {"permission camera grant\n", device::CameraPermission::Ask, true, true},
        {"permission camera deny\n", device::CameraPermission::Ask, true, false},
        {"permission camera grant\n", device::CameraPermission::Denied, false, true},
        {"permission camera deny\n", device::CameraPermission::Granted, false, false},
    };
    for (const Case& c : cases) {
        // The device is shared by the rows, so each one sets its own starting permission.
        device_.SetCameraPermission(c.start);
        std::vector<bool> answers;
        // The request is made before the script runs, so that the command finds a prompt to
        // answer. The other rows have no request and change the setting directly.
        if (c.waiting) {
            device_.RequestCameraPermission([&](bool held) { answers.push_back(held); });
        }
        auto script = scripting::VisitorScript::Parse(c.text, "visit.txt");
        ASSERT_TRUE(script.Ok()) << script.ErrorText();
        EXPECT_EQ(Run(script.Value()), scripting::VisitorScript::State::Passed)
            << script->Failure();
        EXPECT_EQ(device_.HasCameraPermission(), c.held) << c.text;
        // A waiting request is answered exactly once, with the new permission: denying from Ask
        // gives {false}. Granting from Denied with no request waiting leaves the list empty.
        EXPECT_EQ(answers, c.waiting ? std::vector<bool>{c.held} : std::vector<bool>{}) << c.text;
    }
}

TEST_F(Script, TimeFramesSwitchesTheAppsTimingOnForThatLongThenOff) {
    // Which frames ran while the timing was on, and how often it was switched.
    std::vector<std::uint64_t> timed;
    std::vector<bool> switched;
    bool on = false;
    hooks_.timeFrames = [&](bool value) {
        switched.push_back(value);
        on = value;
    };
    auto script =
        scripting::VisitorScript::Parse("wait 0.1\ntime-frames 0.5\nwait 0.1\n", "visit.txt");
    ASSERT_TRUE(script.Ok()) << script.ErrorText();
    // The loop is written out instead of calling Run because it has to look at `on` between the
    // step and the frame. Its 200 frames of 1/60 s are about 3.3 s, well over the 0.7 s the script
    // takes.
    for (int i = 0; i < 200; ++i) {
        if (script->Step(engine_, device_, hooks_) != scripting::VisitorScript::State::Running) {
            break;
        }
        if (on) {
            // The frame about to run is the one being timed, hence the one added to the current
            // number.
            timed.push_back(engine_.Time().frame + 1);
        }
        engine_.RunFrames(1);
    }
    EXPECT_EQ(script->GetState(), scripting::VisitorScript::State::Passed) << script->Failure();
    EXPECT_EQ(switched, (std::vector<bool>{true, false}));
    // Half a second of 1/60 s frames, one after the other.
    ASSERT_EQ(timed.size(), 30u);
    // Consecutive numbers show that the timing stayed on without a gap.
    for (std::size_t i = 1; i < timed.size(); ++i) {
        EXPECT_EQ(timed[i], timed[i - 1] + 1);
    }

    // An app without the hook says so, naming the line.
    hooks_.timeFrames = nullptr;
    auto bare = scripting::VisitorScript::Parse("time-frames 1\n", "visit.txt");
    // Parsing knows nothing of the hooks, so the missing one comes to light only when the command
    // runs.
    ASSERT_TRUE(bare.Ok()) << bare.ErrorText();
    EXPECT_EQ(Run(bare.Value()), scripting::VisitorScript::State::Failed);
    EXPECT_EQ(bare->Failure(), "visit.txt:1: time-frames 1: this app does not time its frames");
}

TEST_F(Script, UnknownCommandsStopTheScriptBeforeItRuns) {
    const char* bad[][2] = {
        {"wait 1\nfly away\n", "visit.txt:2: unknown command 'fly'"},
        {"wait soon\n", "visit.txt:1: wait: expected a number of seconds"},
        {"time-frames 0\n", "visit.txt:1: time-frames: expected a positive number of seconds"},
        {"time-frames\n", "visit.txt:1: time-frames: wrong number of arguments"},
        {"key home\n", "visit.txt:1: key: the only key is back"},
        {"type \"unclosed\n", "visit.txt:1: a quote is not closed"},
        {"permission camera maybe\n",
         "visit.txt:1: permission: expected permission camera grant|deny"},
        {"permission microphone grant\n",
         "visit.txt:1: permission: expected permission camera grant|deny"},
        {"permission camera\n", "visit.txt:1: permission: wrong number of arguments"},
        {"wait-until screen Menu AR 2\n", "visit.txt:1: wait-until: wrong number of arguments"},
        {"wait-until shown Menu:Start -1\n",
         "visit.txt:1: wait-until: the time-out must be a positive number of seconds"},
    };
    for (const auto& [text, error] : bad) {
        auto script = scripting::VisitorScript::Parse(text, "visit.txt");
        ASSERT_FALSE(script.Ok()) << text;
        EXPECT_EQ(script.ErrorText(), error);
    }
}

} // namespace
