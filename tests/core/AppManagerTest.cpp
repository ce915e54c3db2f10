/*
 * Checks the life of the root object and its managers: the first root starts them and is kept, a
 * later scene's root hands over its screens and goes, and a manager is made when asked for. The
 * scene tests call Start() and then run frames by hand, because scene loads, destruction and timed
 * removal take effect as frames pass. The root, the platform choice and the server settings are
 * process-wide, so tests that change or restart them must reset them themselves.
 */
#include "core/AppManager.h"

#include "core/DebugManager.h"
#include "interface/InterfaceManager.h"
#include "server/Database.h"
#include "server/ServerConfig.h"
#include "tests/support/AppFixture.h"

#include <gtest/gtest.h>

namespace {

using Log = std::vector<std::string>;

class AppManagerTest : public apptest::AppFixture {};

TEST_F(AppManagerTest, TheFirstRootStartsTheManagersAndSurvives) {
    // Landscape is set before start-up so that the portrait found below must come from start-up,
    // not from a value left alone.
    device_.SetOrientation(device::Orientation::LandscapeLeft);
    Start();
    engine::SceneObject* root = engine_->FindActive("AppManager");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(engine_->IsKept(*root));
    EXPECT_EQ(AppManager::GetInstance(), root->GetComponent<AppManager>());
    EXPECT_EQ(AppManager::currentPlataform(), Plataform::Mobile);
    EXPECT_TRUE(device_.RunInBackground());
    EXPECT_EQ(device_.GetOrientation(), device::Orientation::Portrait)
        << "the first scene is portrait";
    EXPECT_EQ(Screens().GetActiveInterface(), "Splash");
    EXPECT_TRUE(History().empty()) << "start screens of the first scene are not recorded";
    EXPECT_EQ(apptest::ViewLog(), (Log{"Splash:OnInit", "Splash:OnOpened"}));
    DebugManager* debug = AppManager::GetInstance()->GetDebugManager();
    ASSERT_NE(debug->DebugPanel(), nullptr);
    EXPECT_EQ(debug->DebugText()->Object().Name(), "Lines")
        << "the first active label of the panel";
    EXPECT_TRUE(AppManager::FirstTimeInScene());
}

// One later scene and what must hold after its root has handed over. The history includes Menu,
// which the test opens in the first scene before the switch.
struct HandOverCase {
    const char* scene;
    Log screens;
    Log history;
    bool debugPanel;
};

TEST_F(AppManagerTest, ALaterRootHandsItsScreensOverAndGoesAfterOneSecond) {
    // AR brings one screen, which opens and is recorded after Menu. Bare brings none, so its
    // screen list ends empty and the history stays at Menu.
    const HandOverCase cases[] = {
        {"AR", {"ARScreen"}, {"Menu", "ARScreen"}, false},
        {"Bare", {}, {"Menu"}, false},
    };
    for (const HandOverCase& c : cases) {
        // Each case begins like a new process. The old engine is reset explicitly because
        // assigning the new one directly would construct it while the old one was still alive.
        AppManager::ResetProcessState();
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>(
            engine::EngineConfig{MUSEUM_TEST_DATA_DIR "/app-scenes", nullptr, &device_});
        // Types are registered per engine, so the new one needs the app's types and the recording
        // view before Start().
        app::RegisterAppTypes(*engine_);
        engine_->Types().Register<apptest::RecordingView>();
        Start();
        AppManager* first = AppManager::GetInstance();
        Screens().SetInterface("Menu");
        ASSERT_TRUE(engine_->LoadScene(c.scene).Ok());
        // The requested scene becomes active during this frame; the kept root must still be the
        // instance afterwards.
        engine_->RunFrames(1);
        EXPECT_EQ(AppManager::GetInstance(), first) << c.scene;
        Log names;
        for (const auto& entry : Screens().interfaceObjects) {
            names.push_back(entry.name);
        }
        EXPECT_EQ(names, c.screens) << c.scene << ": the new scene's screen list";
        EXPECT_EQ(History(), c.history) << c.scene << ": the history stays";
        EXPECT_EQ(first->GetDebugManager()->DebugPanel() != nullptr, c.debugPanel) << c.scene;
        EXPECT_FALSE(first->GetDebugManager()->DebugModeOn()) << c.scene;
        EXPECT_FALSE(AppManager::FirstTimeInScene()) << c.scene;

        // This is the new scene's own root, not the kept one, which GetInstance still returns.
        engine::SceneObject* duplicate = engine_->ActiveScene().FindRoot("AppManager");
        ASSERT_NE(duplicate, nullptr) << c.scene;
        // The reference turns false once the object is destroyed, where a plain pointer would
        // dangle.
        base::Ref<engine::SceneObject> ref(duplicate);
        // 58 frames of 1/60 s make about 0.97 s; the two frames further down bring the sum to 1 s.
        engine_->RunFrames(58, 1.0 / 60.0);
        EXPECT_TRUE(ref) << c.scene << ": still there just before one second";
        engine_->RunFrames(2, 1.0 / 60.0);
        EXPECT_FALSE(ref) << c.scene << ": gone after one second";
        EXPECT_EQ(engine_->FindActive("AppManager"), &first->Object());
    }
}

TEST_F(AppManagerTest, ManagersAreMadeOnceAndAgainAfterTheyAreDestroyed) {
    Start();
    AppManager* root = AppManager::GetInstance();
    DebugManager* debug = root->GetDebugManager();
    EXPECT_EQ(root->GetDebugManager(), debug);
    EXPECT_EQ(debug->Object().Parent(), &root->Object());
    engine_->Destroy(debug->Object());
    // Destruction is complete after this frame. The old pointer must not be used from here on, so
    // the new manager is checked by its name and parent.
    engine_->RunFrames(1);
    DebugManager* again = root->GetDebugManager();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Object().Name(), "DebugManager");
    EXPECT_EQ(again->Object().Parent(), &root->Object());
}

TEST_F(AppManagerTest, GetInstanceWithoutARootMakesOneThatStartsUp) {
    // Start() is not called, so this call has to make the root itself. No frame runs before the
    // InterfaceManager child is looked up, which means start-up happens inside the call.
    AppManager* root = AppManager::GetInstance();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Object().Name(), "AppManager");
    EXPECT_TRUE(engine_->IsKept(root->Object()));
    EXPECT_NE(root->Object().FindChild("InterfaceManager"), nullptr)
        << "start-up ran before the answer";
    EXPECT_EQ(AppManager::currentPlataform(), Plataform::Mobile);
}

TEST_F(AppManagerTest, OnlyTheExactTextTrueMeansMobile) {
    // The comparison is case-sensitive, and any of the other texts here, the empty one included,
    // selects Standalone.
    const std::pair<const char*, Plataform> cases[] = {{"true", Plataform::Mobile},
                                                       {"True", Plataform::Standalone},
                                                       {"", Plataform::Standalone},
                                                       {"1", Plataform::Standalone}};
    for (const auto& [text, expected] : cases) {
        AppManager::SetPlataform(text);
        EXPECT_EQ(AppManager::currentPlataform(), expected) << text;
    }
}

TEST_F(AppManagerTest, TheApiAddressIsTheServerSettingsAndTheClientsOwn) {
    ServerConfig config;
    config.server_base = "https://museum.example:8443";
    ServerConfig::Set(config);
    // The settings supply scheme, host and port; the client adds the path with its closing slash.
    // The next check holds both accessors to the same address.
    EXPECT_EQ(AppManager::WRAPPER_URL(), "https://museum.example:8443/API_dev/external.php/");
    EXPECT_EQ(AppManager::WRAPPER_URL(), Database::wrapperURL());
    ServerConfig::Set(ServerConfig{});
}

} // namespace
