/*
 * Runs labels that carry a Localize inside a real scene and checks which text they show and what
 * they report to their listeners. The fixture loads a small three-key table and picks Portuguese
 * before a test body runs, so a test reaches the Spanish column by changing the language. Label()
 * builds an object and runs one frame, which is when its text is first set; later changes arrive
 * through the manager's language event. The strings reported on the way gather in one list, in
 * order. The last test needs no scene and checks the upper-casing by itself.
 */
#include "localization/Localize.h"

#include "platform/ui/Text.h"
#include "tests/localization/LocalizationFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Members are rebuilt for each test, so the heard strings and the label counter start empty and at
// zero.
class LocalizeTest : public l10ntest::LocalizationFixture {
protected:
    void SetUp() override {
        Start();
        // The app must be started before its manager can be used, and the table goes in before the
        // language is chosen, so the labels made later find their keys.
        Manager().LoadTable("key,pt_br,es_pe\n"
                            "menu.start,Iniciar,Empezar\n"
                            "button.back,Voltar,Volver\n"
                            "title,ação rápida,acción rápida\n");
        Manager().ChangeLanguage(AppLanguage::pt_br);
    }

    // A label with a Localize on it, set up by its first frame.
    Localize& Label(const std::string& key, bool upperCase = false,
                    const std::string& designed = "designed") {
        engine::SceneObject& object = engine_->CreateObject("Label" + std::to_string(++count_));
        auto& text = object.AddComponent<ui::Text>();
        text.SetText(designed);
        auto& localize = object.AddComponent<Localize>();
        // Key and case are set before the frame below because the first frame reads them. The
        // listener is also added first, so the initial text is the first entry in heard_.
        localize.key = key;
        localize.upperCase = upperCase;
        localize.onTextChanged.Add([this](std::string t) { heard_.push_back(std::move(t)); });
        engine_->RunFrames(1);
        return localize;
    }
    static std::string Shown(const Localize& localize) {
        return localize.Object().GetComponent<ui::Text>()->GetText();
    }

    std::vector<std::string> heard_;
    int count_ = 0;
};

// One entry per text shown: the first frame gives "Iniciar" and the change to es_pe adds
// "Empezar".
TEST_F(LocalizeTest, FollowsLanguageChangesAndTellsTheNewText) {
    Localize& label = Label("menu.start");
    EXPECT_EQ(Shown(label), "Iniciar");
    Manager().ChangeLanguage(AppLanguage::es_pe);
    EXPECT_EQ(Shown(label), "Empezar");
    EXPECT_EQ(heard_, (std::vector<std::string>{"Iniciar", "Empezar"}));
}

TEST_F(LocalizeTest, AScreenOpenedDuringAFrameShowsItsTextsInThatFrame) {
    engine::SceneObject& screen = engine_->CreateObject("Screen");
    // Inactive from the start, so the frame that follows leaves the text empty; activating it then
    // fills the text at once, with no frame in between.
    screen.SetActive(false);
    auto& text = screen.AddComponent<ui::Text>();
    auto& localize = screen.AddComponent<Localize>();
    localize.key = "button.back";
    engine_->RunFrames(1);
    EXPECT_EQ(text.GetText(), "");
    // Opened by a button's click, say: drawn at the end of this frame, before any first frame.
    screen.SetActive(true);
    EXPECT_EQ(text.GetText(), "Voltar");
    engine_->RunFrames(1);
    // The ordinary first frame has now passed too, and the label still follows the language.
    Manager().ChangeLanguage(AppLanguage::es_pe);
    EXPECT_EQ(text.GetText(), "Volver");
}

TEST_F(LocalizeTest, SetTextShowsAnotherKeyUntilTheNextLanguageChange) {
    Localize& label = Label("menu.start");
    label.SetText("button.back");
    EXPECT_EQ(Shown(label), "Voltar");
    // SetText shows the other key's text but leaves the key field alone, which is why the language
    // change goes back to "menu.start" and gives "Empezar" rather than "Volver".
    EXPECT_EQ(label.key, "menu.start");
    Manager().ChangeLanguage(AppLanguage::es_pe);
    EXPECT_EQ(Shown(label), "Empezar");
}

TEST_F(LocalizeTest, UpperCaseReachesTheLabelAndTheListeners) {
    Localize& label = Label("title", true);
    EXPECT_EQ(Shown(label), "AÇÃO RÁPIDA");
    Manager().ChangeLanguage(AppLanguage::es_pe);
    EXPECT_EQ(Shown(label), "ACCIÓN RÁPIDA");
    EXPECT_EQ(heard_, (std::vector<std::string>{"AÇÃO RÁPIDA", "ACCIÓN RÁPIDA"}));
}

TEST_F(LocalizeTest, AnEmptyKeyLeavesTheDesignedTextAndIgnoresLanguageChanges) {
    // Counted before the label exists, since the fixture may have listeners of its own; an empty
    // key must add none.
    const std::size_t listeners = Manager().onChangeLanguage.Count();
    Localize& label = Label("");
    Manager().ChangeLanguage(AppLanguage::es_pe);
    EXPECT_EQ(Shown(label), "designed");
    EXPECT_TRUE(heard_.empty());
    EXPECT_EQ(Manager().onChangeLanguage.Count(), listeners);
}

TEST_F(LocalizeTest, AMissingKeyShowsTheKeyAndADestroyedLabelStopsListening) {
    const std::size_t listeners = Manager().onChangeLanguage.Count();
    Localize& label = Label("no.such.key");
    EXPECT_EQ(Shown(label), "no.such.key");
    EXPECT_EQ(Manager().onChangeLanguage.Count(), listeners + 1);
    // A frame is run after Destroy before the count is taken. The language change that follows
    // must then add nothing to heard_.
    engine_->Destroy(label.Object());
    engine_->RunFrames(1);
    EXPECT_EQ(Manager().onChangeLanguage.Count(), listeners);
    Manager().ChangeLanguage(AppLanguage::es_pe);
    EXPECT_EQ(heard_, std::vector<std::string>{"no.such.key"});
}

TEST(LocalizeUpperCaseTest, MapsTheLettersOfTheTablesScripts) {
    // Case mapping goes beyond ASCII: "ÿ" becomes "Ÿ", while "ß" is kept because its capital form
    // would be two letters. A byte that is not valid UTF-8 passes through untouched, and the text
    // after it is still mapped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc xyz", "ABC XYZ"},
        {"ação é ü ñ ÿ", "AÇÃO É Ü Ñ Ÿ"},
        {"ß stays", "ß STAYS"},
        {"ł ő ž", "Ł Ő Ž"},
        {"αβγ жё", "ΑΒΓ ЖЁ"},
        {"1, 2 — 3!", "1, 2 — 3!"},
        {"bad \xFF byte", "BAD \xFF BYTE"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Localize::ToUpper(in), out) << in;
    }
}

} // namespace
