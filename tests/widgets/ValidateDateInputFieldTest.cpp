#include "widgets/ValidateDateInputField.h"

#include "tests/widgets/WidgetFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kDateField = R"([{"name": "Date",
  "components": [{"type": "RectTransform", "fields": {"sizeDelta": [300, 60]}}, {"type": "Image"},
                 {"type": "InputField", "fields": {"characterLimit": 10}}, {"type": "ValidateDateInputField"}]}])";

class ValidateDateInputFieldTest : public widgettest::WidgetFixture {
protected:
    ValidateDateInputFieldTest() : canvas_(BuildCanvas(kDateField)) {
        engine_->RunFrames(1, kFrame);
        field_ = &Get<ui::InputField>(canvas_, "Date");
        Tap(CentreOf(canvas_, "Date"));
    }

    engine::SceneObject& canvas_;
    ui::InputField* field_ = nullptr;
};

TEST_F(ValidateDateInputFieldTest, GuidesTypingPositionByPosition) {
    struct Case {
        const char* keys;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"7/03/2021", "07/03/2021"},   // a one-digit day is padded by its separator
        {"7/3/2021", "07/03/2021"},    // and so is a one-digit month
        {"32", "3"},                   // no day 32
        {"39/", "03/"},                // a day digit above 3 is completed by the separator
        {"0/", "0"},                   // no day 00
        {"00", "0"},                   // no day 00
        {"123", "12/"},                // a digit where the separator goes becomes it
        {"12a/", "12/"},               // so does any character
        {"12/1/", "12/01/"},           // the month is padded
        {"12/13", "12/1"},             // no month 13
        {"12/0/", "12/0"},             // no month 00
        {"12/00", "12/0"},             // no month 00
        {"4/13/", "04/01/"},           // a refused month digit leaves the separator to pad
        {"12/12021", "12/12/21"},      // the second separator goes in as the first did
        {"x1/y", "01/"},               // letters are refused
        {"31/12/20219", "31/12/2021"}, // the field's limit of ten holds
        {"31/04/2021", "30/04/2021"},  // the day clamp
        {"31/06/2021", "30/06/2021"},
        {"31/05/2021", "31/05/2021"},
        {"29/02/2021", "28/02/2021"},
        {"29/02/2024", "29/02/2024"}, // a leap year
        {"29/02/1900", "28/02/1900"}, // a century is no leap year
        {"29/02/2000", "29/02/2000"}, // unless it divides by 400
        {"30/02/2024", "29/02/2024"},
        {"31/04/0000", "31/04/0000"}, // year 0000 names no month: left as typed
        {"¹²/03/2021", "¹²/03/2021"}, // superscripts are numeric, but no decimal day: left
    };
    for (const Case& c : cases) {
        field_->SetText("");
        TypeKeys(c.keys);
        EXPECT_EQ(field_->GetText(), c.text) << "typing " << c.keys;
    }
}

TEST_F(ValidateDateInputFieldTest, ClampsOnceTheTenthCharacterIsIn) {
    std::vector<std::string> changes;
    field_->onValueChanged.Add([&](const std::string& text) { changes.push_back(text); });
    TypeKeys("31/04/202");
    EXPECT_EQ(field_->GetText(), "31/04/202");
    changes.clear();
    TypeKeys("1");
    // The clamp writes the text back from inside the typed change, so a listener added after
    // the validator's hears the clamped text before the typed one.
    EXPECT_EQ(changes, (std::vector<std::string>{"30/04/2021", "31/04/2021"}));
    EXPECT_EQ(field_->GetText(), "30/04/2021");
    EXPECT_FALSE(Get<ValidateDateInputField>(canvas_, "Date").ApplyChanges());
    TypeKeys("\b1");
    EXPECT_EQ(field_->GetText(), "30/04/2021") << "retyping a valid day keeps it";
}

TEST_F(ValidateDateInputFieldTest, LeavesTextsThatAreNoDateAsTheyAre) {
    struct Case {
        const char* name;
        const char* text;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"not numbers", "ab/cd/efgh", "ab/cd/efgh"},
        {"no month 13", "31/13/2021", "31/13/2021"},
        {"no month 00", "31/00/2021", "31/00/2021"},
        {"year 0000", "31/04/0000", "31/04/0000"},
        {"four parts", "1/2/3/4567", "1/2/3/4567"},
        {"other separators", "31-04-2021", "31-04-2021"},
        {"an empty part", "31//042021", "31//042021"},
        {"a signed part", "+1/04/2021", "+1/04/2021"},
        {"one-digit day and month", "1/4/202100", "01/4/202100"},
        {"a complete date after one that needed no clamp", "29/02/2024", "29/02/2024"},
        {"and then one that needs it", "31/04/2021", "30/04/2021"},
    };
    for (const Case& c : cases) {
        field_->SetText(c.text);
        EXPECT_EQ(field_->GetText(), c.shown) << c.name;
    }
}

} // namespace
