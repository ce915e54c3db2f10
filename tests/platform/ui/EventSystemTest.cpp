/*
 * Drives the UI with simulated pointer and keyboard input and checks which controls react. A test
 * queues input on the fixture's device, then runs a frame, in which the event system raycasts and
 * passes the events to the controls; their callbacks fill lists or variables that the test
 * compares. The Events fixture builds the shared screen and logs button clicks in clicks_. Tests
 * that need other controls build a further canvas with a higher sortingOrder, so that it receives
 * the pointer first.
 */
#include "platform/ui/EventSystem.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "tests/platform/ui/UiFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using device::PointerButton;

// A canvas with two overlapping buttons (Front drawn after Back), a non-target overlay and an
// inactive button over both, a toggle and a slider.
constexpr const char* kScreen = R"({"name": "Canvas",
  "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
  "children": [
    {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
    {"name": "Back", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, 0], "sizeDelta": [200, 100]}},
                                    {"type": "Image"}, {"type": "Button"}]},
    {"name": "Front", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [50, 0], "sizeDelta": [200, 100]}},
                                     {"type": "Image"}, {"type": "Button"}],
     "children": [{"name": "Label", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [50, 20]}},
                                                   {"type": "Image"}]}]},
    {"name": "Glass", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [540, 960]}},
                                     {"type": "Image", "fields": {"raycastTarget": false}}]},
    {"name": "Hidden", "active": false, "components": [{"type": "RectTransform", "fields": {"sizeDelta": [540, 960]}},
                                                       {"type": "Image"}, {"type": "Button"}]},
    {"name": "Toggle", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, 300], "sizeDelta": [100, 50]}},
                                      {"type": "Image"}, {"type": "Toggle"}]},
    {"name": "Slider", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [0, -300], "sizeDelta": [200, 20]}},
                                      {"type": "Image"}, {"type": "Slider", "fields": {"minValue": 0, "maxValue": 10}}]}
  ]})";

class Events : public uitest::UiFixture {
protected:
    Events() : screen_(Build(kScreen)) {
        for (const char* name : {"Back", "Front"}) {
            auto* button = screen_.Find(name)->GetComponent<ui::Button>();
            // The lambda keeps the name by value; it points to a string literal, so it stays valid
            // after the loop. It also holds this, which ties the callbacks to the fixture's
            // lifetime.
            button->onClick.Add([this, name] { clicks_.push_back(name); });
        }
        engine_.RunFrames(1);
    }

    // Screen point of a canvas position (the canvas centre is 270, 480).
    static ui::Vec2 At(float x, float y) { return {270 + x, 480 + y}; }

    void Tap(ui::Vec2 p, PointerButton button = PointerButton::Primary) {
        // Press and release reach the same frame, so a click must be recognised even when both
        // arrive together.
        device_.PointerDown(p.x, p.y, button);
        device_.PointerUp(p.x, p.y, button);
        engine_.RunFrames(1);
    }

    engine::SceneObject& screen_;
    std::vector<std::string> clicks_;
};

TEST_F(Events, RaycastFindsTheTopmostTargetsOnly) {
    auto* events = ui::EventSystem::Current(engine_);
    ASSERT_NE(events, nullptr);
    std::vector<ui::RaycastResult> hits;
    // Along x, Back covers -100 to 100, Front -50 to 150 and Label 25 to 75, so x = 50 lies in all
    // three. At -90 below, only Back is left.
    events->RaycastAll(At(50, 0), hits);
    std::vector<std::string> names;
    for (const auto& hit : hits) {
        names.push_back(hit.object->Name());
    }
    // The glass is no target and the hidden button is inactive; Front is drawn after Back.
    EXPECT_EQ(names, (std::vector<std::string>{"Label", "Front", "Back"}));
    // The vector is used again, so it is emptied here to keep the count below free of the earlier
    // hits.
    hits.clear();
    events->RaycastAll(At(-90, 0), hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].object->Name(), "Back");
}

TEST_F(Events, ClickNeedsPressAndReleaseOnTheSameControl) {
    Tap(At(50, 0));
    EXPECT_EQ(clicks_, (std::vector<std::string>{"Front"}))
        << "a hit on the label bubbles up to its button";

    // The press at x = -90 is on Back. The release at 200 is beyond Front's right edge at 150, so
    // it lands on neither button. Separate frames make the event system remember the pressed
    // control between them.
    device_.PointerDown(At(-90, 0).x, At(-90, 0).y);
    engine_.RunFrames(1);
    device_.PointerUp(At(200, 0).x, At(200, 0).y);
    engine_.RunFrames(1);
    EXPECT_EQ(clicks_.size(), 1u) << "pressed on Back, released elsewhere";

    Tap(At(-90, 0), PointerButton::Secondary);
    EXPECT_EQ(clicks_.size(), 1u) << "a button clicks for the primary button only";
}

// Notes the pointer button of each press that reaches its object. It sits next to a Button in the
// test below, which shows that one object can carry several receivers.
class ButtonRecorder : public engine::ComponentOf<ButtonRecorder>, public ui::IPointerDownHandler {
public:
    static constexpr std::string_view kTypeName = "ButtonRecorder";
    std::vector<PointerButton> buttons;
    void OnPointerDown(ui::PointerEventData& event) override { buttons.push_back(event.button); }
};

TEST_F(Events, PressesTellWhichButtonDidIt) {
    auto& recorder = screen_.Find("Back")->AddComponent<ButtonRecorder>();
    // The fixture's Button makes no click from a secondary press, but a press handler still gets
    // it, along with the button that caused it.
    Tap(At(-90, 0), PointerButton::Secondary);
    Tap(At(-90, 0), PointerButton::Primary);
    EXPECT_EQ(recorder.buttons,
              (std::vector<PointerButton>{PointerButton::Secondary, PointerButton::Primary}));
}

TEST_F(Events, TogglesFlipAndSlidersFollowThePointer) {
    auto* toggle = screen_.Find("Toggle")->GetComponent<ui::Toggle>();
    std::vector<bool> states;
    toggle->onValueChanged.Add([&](bool on) { states.push_back(on); });
    Tap(At(0, 300));
    Tap(At(0, 300));
    // The toggle starts off, so the first tap reports true and the second false. Each tap must
    // report exactly once.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    auto* slider = screen_.Find("Slider")->GetComponent<ui::Slider>();
    float heard = -1.0f;
    slider->onValueChanged.Add([&](float v) { heard = v; });
    // The slider spans x from -100 to 100, so -50 gives (-50 + 100) / 200 = 0.25, which is 2.5 on
    // the range 0 to 10. The value changes on the press itself, before any move or release.
    device_.PointerDown(At(-50, -300).x, At(-50, -300).y); // a quarter of the way along
    engine_.RunFrames(1);
    EXPECT_FLOAT_EQ(slider->Value(), 2.5f);
    device_.PointerMove(At(100, -300).x, At(100, -300).y); // past the right end
    // Move and release share a frame; the move must still count, giving the full value of 10.
    device_.PointerUp(At(100, -300).x, At(100, -300).y);
    engine_.RunFrames(1);
    EXPECT_FLOAT_EQ(slider->Value(), 10.0f);
    EXPECT_FLOAT_EQ(slider->NormalizedValue(), 1.0f);
    EXPECT_FLOAT_EQ(heard, 10.0f);
}

TEST_F(Events, InputFieldTypesThroughAValidatorThatMayRewriteTheText) {
    // The sorting order of 5 puts this form above the shared screen. Otherwise a tap at the centre
    // would land on Front, which covers that point too.
    auto& field = Build(R"({"name": "Form",
      "components": [{"type": "RectTransform"}, {"type": "Canvas", "fields": {"sortingOrder": 5}}, {"type": "GraphicRaycaster"}],
      "children": [{"name": "Date", "components": [
          {"type": "RectTransform", "fields": {"sizeDelta": [300, 60]}}, {"type": "Image"},
          {"type": "InputField", "fields": {"characterLimit": 5}}]}]})");
    auto* input = field.Find("Date")->GetComponent<ui::InputField>();
    // Digits only; after two digits a "/" goes in before the next one.
    input->onValidateInput = [](std::string& text, int position, char32_t typed) -> char32_t {
        // Returning 0 rejects the typed character and leaves the text as it was.
        if (typed < U'0' || typed > U'9') {
            return 0;
        }
        // The text comes by reference, so the slash lands in the field before the returned digit
        // does. Typing 3 after "12" first makes "12/" and then "12/3".
        if (position == 2) {
            text += "/";
        }
        return typed;
    };
    std::vector<std::string> changes;
    input->onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });

    // Keys typed without focus are dropped, not kept for later: the list of changes below starts
    // with a lone "1" from the second typing.
    device_.Type("12");
    engine_.RunFrames(1);
    EXPECT_EQ(input->GetText(), "") << "no typing before the field has the focus";

    Tap(At(0, 0));
    EXPECT_TRUE(input->IsFocused());
    // The 1 is taken, x is rejected, 2 gives "12", 3 gives "12/3" and 4 gives "12/34". The 5 would
    // be a sixth character, as the slash counts towards the limit.
    device_.Type("1x2345");
    engine_.RunFrames(1);
    EXPECT_EQ(input->GetText(), "12/34") << "the limit of five characters holds";
    // The inserted slash and the digit after it are reported as one change; rejected characters
    // report none.
    EXPECT_EQ(changes, (std::vector<std::string>{"1", "12", "12/3", "12/34"}));
    // A backspace arrives as an ordinary typed character and removes the last one without being
    // stopped by the validator.
    device_.Type("\b");
    engine_.RunFrames(1);
    EXPECT_EQ(input->GetText(), "12/3");
}

TEST_F(Events, ScrollViewDragsItsContentAndKeepsItInView) {
    // The content is 1000 high in a view of 400, so it can travel 600. Its anchor and pivot are at
    // the top: position 0 shows the top, and larger values move the content up. Inertia is off, so
    // nothing drifts after a release.
    auto& view = Build(R"({"name": "Scroller",
      "components": [{"type": "RectTransform"}, {"type": "Canvas", "fields": {"sortingOrder": 9}}, {"type": "GraphicRaycaster"}],
      "children": [{"name": "ScrollView", "components": [
          {"type": "RectTransform", "fields": {"sizeDelta": [400, 400]}}, {"type": "Image"}, {"type": "RectMask"},
          {"type": "ScrollRect", "fields": {"content": "Scroller/ScrollView/Content", "inertia": false}}],
        "children": [{"name": "Content", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 1000]}}]}]}]})");
    auto* content = view.Find("ScrollView/Content")->GetComponent<ui::RectTransform>();
    auto* scroll = view.Find("ScrollView")->GetComponent<ui::ScrollRect>();
    // The normalized position runs the other way from the offset: 1 is the top and 0 is the
    // bottom.
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1.0f);

    auto drag = [&](float fromY, float toY) {
        device_.PointerDown(At(0, fromY).x, At(0, fromY).y);
        engine_.RunFrames(1);
        // The path is split into four moves with a frame each, so the offset has to add up
        // correctly over several frames instead of jumping once.
        for (int step = 1; step <= 4; ++step) {
            const float y = fromY + (toY - fromY) * static_cast<float>(step) / 4.0f;
            device_.PointerMove(At(0, y).x, At(0, y).y);
            engine_.RunFrames(1);
        }
        device_.PointerUp(At(0, toY).x, At(0, toY).y);
        engine_.RunFrames(1);
    };
    drag(-100, 100);
    EXPECT_NEAR(content->anchoredPosition.y, 200.0f, 1e-3) << "the content follows the finger";
    // Two more drags of 300 would bring the offset from 200 to 800, but the content stops at 1000
    // - 400 = 600.
    drag(-150, 150);
    drag(-150, 150);
    EXPECT_NEAR(content->anchoredPosition.y, 600.0f, 1e-3) << "stops where the bottom shows";
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.0f, 1e-4);
    // Three drags of -300 ask for 900 back from 600, so the last one runs into the top limit at 0.
    drag(150, -150);
    drag(150, -150);
    drag(150, -150);
    EXPECT_NEAR(content->anchoredPosition.y, 0.0f, 1e-3) << "and where the top shows";
}

} // namespace
