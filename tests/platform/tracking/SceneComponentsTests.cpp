/*
 * Tests camera path files, the image target's switching of what hangs below it, and the extraction
 * of packaged files into a persistent folder. The path tests write JSON into a temporary folder,
 * load it and check either the error text or the plate positions frame by frame. The scene tests
 * share a fixture whose engine runs on a headless device. Extraction runs as a task on a
 * component, so those tests pump engine frames until the callback delivers a path, where an empty
 * string means failure. Temporary folders carry the process id, which keeps parallel test
 * processes apart.
 */
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MeshRenderer.h"
#include "platform/engine/Transform.h"
#include "platform/tracking/AssetExtraction.h"
#include "platform/tracking/CameraFactory.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/tracking/SyntheticPath.h"
#include "platform/tracking/TrackingTypes.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Plates.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives back an empty folder: whatever stood under the name is deleted first, so a second call
// with the same name in one process wipes what the first caller wrote. The fixture relies on this,
// as its constructor asks for the same name for every test.
fs::path TempFolder(const std::string& name) {
    const fs::path dir = fs::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(SyntheticPath, RefusesBrokenFilesNamingTheProblem) {
    ASSERT_TRUE(apptest::HavePlates());
    const fs::path dir = TempFolder("camera-paths");
    const std::string plate = apptest::PlatesDir().string() + "/birds/Aves_plate001.jpg";
    // Each case pairs a file's text with a fragment its error has to contain, so a file refused
    // for some other reason still fails the test. The text is a std::string because several cases
    // are put together at run time.
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"not json", "{", "not a JSON object"},
        {"bad size", R"({"width": 2, "height": 480})", "out of range"},
        {"missing image", R"({"plates": [{"name": "a", "image": "nowhere.jpg"}]})",
         "cannot be decoded"},
        {"unknown plate",
         R"({"plates": [], "segments": [{"frames": 3, "plates": [{"plate": 0, "from": {}}]}]})",
         "does not list"},
        {"no frames", R"({"segments": [{"frames": 0}]})", "1 to 1000000 frames"},
        {"wrong type", R"({"plates": [{"name": 1, "image": ")" + plate + R"("}]})", "malformed"},
        {"plates nested 200000 deep",
         R"({"plates": )" + std::string(200000, '[') + std::string(200000, ']') + "}",
         "nested deeper than 16 levels"},
        {"blur of 1e9", R"({"segments": [{"frames": 3, "blur": 1e9}]})",
         "\"blur\" 1e+09 is out of range: 0 to 20"},
        {"blur of 1e4", R"({"segments": [{"frames": 3, "blur": 1e4}]})", "\"blur\" 10000"},
        {"2200 segments of 1e6 frames",
         R"({"segments": [)" +
             [] {
                 // Each segment is at the per-segment limit of 1000000 frames, so only the total
                 // can be refused. 2200 of them make 2200000000 frames, which is also more than a
                 // 32-bit int holds, so a sum kept in one would overflow before it could be
                 // compared.
                 std::string list;
                 for (int i = 0; i < 2200; ++i) {
                     // The comma goes before every entry but the first, which keeps the array
                     // valid JSON; a parse error would hide the limit under test.
                     list += std::string(i ? "," : "") + R"({"frames": 1000000})";
                 }
                 return list;
             }() +
             "]}",
         "more than 100000000 frames"},
        {"frames beyond an int", R"({"segments": [{"frames": 1e12}]})", "1 to 1000000 frames"},
        {"fractional frames", R"({"segments": [{"frames": 2.5}]})", "not a whole number"},
        {"gain below zero", R"({"segments": [{"gain": -1}]})", "\"gain\" -1 is out of range"},
        {"noise as text", R"({"segments": [{"noise": "loud"}]})", "\"noise\" is not a number"},
        {"tilt edge-on",
         R"({"plates": [{"name": "a", "image": ")" + plate +
             R"("}], "segments": [{"plates": [{"plate": 0, "from": {"tilt": 90}}]}]})",
         "\"tilt\" 90 is out of range"},
        {"area zero",
         R"({"plates": [{"name": "a", "image": ")" + plate +
             R"("}], "segments": [{"plates": [{"plate": 0, "from": {}, "to": {"area": 0}}]}]})",
         "\"area\" 0 is out of range"},
        {"width beyond an int", R"({"width": 1e30})", "out of range"},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "path.json";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the load. Opening it also truncates the previous case's file of the same name.
        std::ofstream(file) << c.text;
        auto loaded = tracking::LoadSyntheticPath(file.string());
        // Stops here on an unexpected success, because the next check reads the error.
        ASSERT_FALSE(loaded.Ok()) << c.name;
        EXPECT_NE(loaded.Error().find(c.says), std::string::npos)
            << c.name << ": " << loaded.Error();
    }
    // No case writes this name, so the load meets a file that does not exist.
    EXPECT_FALSE(tracking::LoadSyntheticPath((dir / "absent.json").string()).Ok());
}

TEST(SyntheticPath, MovesThePlatesAlongTheSegmentsAndLoops) {
    ASSERT_TRUE(apptest::HavePlates());
    const fs::path dir = TempFolder("camera-path-moves");
    // The picture is placed beside the path file and named there without a folder. The test never
    // changes the working directory, so the load depends on the name being resolved against the
    // path file's own folder.
    fs::copy_file(apptest::PlatesDir().string() + "/birds/Aves_plate001.jpg", dir / "p.jpg");
    // Frames 0 to 2 show no plate and frames 3 to 7 move one, so a full round is 8 frames. The
    // roll is given only at the end of the move.
    std::ofstream(dir / "path.json") << R"({"width": 320, "height": 240, "loop": true,
        "plates": [{"name": "Aves_plate001", "image": "p.jpg"}],
        "segments": [{"frames": 3}, {"frames": 5, "plates": [{"plate": 0,
            "from": {"x": 0.2, "area": 0.1}, "to": {"x": 0.6, "area": 0.3, "roll": 40}}]}]})";
    auto config = tracking::LoadSyntheticPath((dir / "path.json").string());
    ASSERT_TRUE(config.Ok()) << config.Error();
    EXPECT_EQ(config->width, 320);
    // A looping path has no end, which is reported as -1 and not as the 8 frames of one round.
    EXPECT_EQ(config->frames, -1);
    ASSERT_EQ(config->plates.size(), 1u);
    EXPECT_TRUE(config->script(0).plates.empty());
    // Frame 3 is the first of the second segment and has to sit exactly on "from"; frame 7 is its
    // last and has to sit exactly on "to".
    const auto first = config->script(3).plates.at(0);
    const auto last = config->script(7).plates.at(0);
    EXPECT_DOUBLE_EQ(first.centerX, 0.2);
    EXPECT_DOUBLE_EQ(last.centerX, 0.6);
    // The five frames span four steps, so frame 5 is (5 - 3) / 4 = 0.5 of the way: 0.2 + 0.5 *
    // (0.6 - 0.2) = 0.4. Dividing by the frame count would leave the last frame short of its end
    // position.
    EXPECT_DOUBLE_EQ(config->script(5).plates.at(0).centerX, 0.4);
    EXPECT_DOUBLE_EQ(last.rollDeg, 40.0);
    EXPECT_TRUE(config->script(8).plates.empty()) << "frame 8 starts the path again";
    std::string error;
    // The same file is opened once more through the camera factory, where the "synthetic:" prefix
    // selects this kind of camera and the rest is the path.
    auto camera = tracking::OpenCamera("synthetic:" + (dir / "path.json").string(), error);
    ASSERT_NE(camera, nullptr) << error;
    EXPECT_EQ(camera->Width(), 320);
}

// A headless engine with the AR components known.
class SceneComponents : public testing::Test {
protected:
    SceneComponents()
        : engine_(
              engine::EngineConfig{TempFolder("scene-components").string(), nullptr, &device_}) {
        // Done in the constructor so that the types are known before a test body adds a tracking
        // component.
        tracking::RegisterTrackingTypes(engine_);
    }
    // Must stay declared before the engine, which is given its address: members are built in this
    // order and destroyed in reverse, so the device outlives the engine.
    device::HeadlessDevice device_;
    engine::Engine engine_;
};

// Builds a chain of target, plane and hidden object, so the switch has to reach a grandchild and
// pass through an object that is inactive.
TEST_F(SceneComponents, TrackFailSwitchesOffEveryRendererAndColliderBelowIncludingInactiveOnes) {
    engine::SceneObject& root = engine_.CreateObject("ImageTarget001");
    auto& target = root.AddComponent<tracking::ImageTarget>();
    engine::SceneObject& plane = engine_.CreateObject("VideoPlane");
    plane.SetParent(&root);
    engine::SceneObject& hidden = engine_.CreateObject("Hidden");
    hidden.SetParent(&plane);
    hidden.SetActive(false);
    auto& planeRenderer = plane.AddComponent<engine::MeshRenderer>();
    auto& collider = plane.AddComponent<engine::Collider>();
    auto& hiddenRenderer = hidden.AddComponent<engine::MeshRenderer>();
    target.TrackFail();
    EXPECT_FALSE(planeRenderer.IsEnabled());
    EXPECT_FALSE(collider.IsEnabled());
    EXPECT_FALSE(hiddenRenderer.IsEnabled());
    // The scale is 1 and the root has no parent, so its world matrix should come out equal to this
    // pose.
    engine::Matrix4 pose = engine::Matrix4::Compose(
        {0.1f, -0.05f, 0.6f}, engine::Quaternion::FromEulerDegrees(20, 10, 5), {1, 1, 1});
    // One success has to undo the whole effect of the failure, again including the renderer on the
    // inactive object.
    target.TrackSuccess(7, "Aves_plate001", pose);
    EXPECT_TRUE(planeRenderer.IsEnabled());
    EXPECT_TRUE(collider.IsEnabled());
    EXPECT_TRUE(hiddenRenderer.IsEnabled());
    EXPECT_EQ(target.LastId(), 7);
    const engine::Matrix4 placed = root.GetComponent<engine::Transform>()->WorldMatrix();
    // Compared with a tolerance, as the pose is in floats and may pick up rounding on its way
    // through the transform.
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(placed.m[static_cast<std::size_t>(i)], pose.m[static_cast<std::size_t>(i)],
                    1e-5)
            << i;
    }
}

TEST_F(SceneComponents, AssetExtractionCopiesOnceAndRefusesNamesLeavingTheFolder) {
    const fs::path packaged = TempFolder("packaged");
    const fs::path persistent = TempFolder("persistent");
    fs::create_directories(packaged / "targets");
    std::ofstream(packaged / "targets/a.mtd") << "packaged";
    engine::SceneObject& owner = engine_.CreateObject("AR");
    // Serves only as a component that can start tasks; its position plays no part.
    auto& host = owner.AddComponent<engine::Transform>();
    std::vector<std::string> got;
    // The list must be empty on entry, otherwise the loop ends at once with the previous result
    // still in it. That is why each later call is preceded by a clear.
    const auto run = [&](const std::string& name) {
        host.StartTask(tracking::ExtractAsset(packaged.string(), persistent.string(), name,
                                              [&got](std::string path) { got.push_back(path); }));
        // The copy runs on a worker: wait on the wall clock.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Each round runs an engine frame so the task can go on, then sleeps a millisecond to
        // leave the worker some time. If the 10 seconds pass, the list stays empty and the
        // caller's size check fails.
        while (got.empty() && std::chrono::steady_clock::now() < until) {
            engine_.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    run("targets/a.mtd");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (persistent / "targets/a.mtd").string());
    // Different text is put under the copied name, so a second copy would show as "packaged"
    // coming back.
    std::ofstream(persistent / "targets/a.mtd") << "already there";
    got.clear();
    run("targets/a.mtd");
    ASSERT_EQ(got.size(), 1u);
    std::ifstream kept(persistent / "targets/a.mtd");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "already there") << "an existing copy is kept";
    // Covers a direct step up, an absolute path, and a name that first goes down:
    // "targets/../../x" comes to "../x". The callback still has to run once, with an empty path,
    // so that a waiting caller is not left hanging.
    for (const char* bad : {"../outside.mtd", "/etc/passwd", "targets/../../x"}) {
        got.clear();
        run(bad);
        ASSERT_EQ(got.size(), 1u) << bad;
        EXPECT_EQ(got[0], "") << bad;
    }
    got.clear();
    run("targets/missing.mtd");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "");
    // The name with ".partial" added must be gone too, so a failed copy leaves no unfinished file
    // behind.
    EXPECT_FALSE(fs::exists(persistent / "targets/missing.mtd.partial"));
}

// The browser's site serves the packaged folder as an address: the file is fetched into the
// persistent folder once, and no failure leaves anything under its name.
TEST_F(SceneComponents, AssetExtractionFetchesFromAnAddressOnceAndKeepsNothingBroken) {
    const fs::path persistent = TempFolder("persistent-fetched");
    testsupport::LoopbackServer server;
    server.Serve("/packaged/targets/a.mtd", "fetched data", "application/octet-stream");
    server.Serve("/packaged/targets/empty.mtd", "", "application/octet-stream");
    // Declares 100 bytes, sends 10, then ends the connection.
    testsupport::RawLoopbackServer cut(
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"});
    // Nothing listens on this port, so a request to it fails. It stands for being offline.
    const std::string unused =
        "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/packaged";
    engine::SceneObject& owner = engine_.CreateObject("AR");
    auto& host = owner.AddComponent<engine::Transform>();
    // Each call collects into a list of its own, so no clearing is needed here. An empty list
    // means that 20 seconds went by without a callback.
    const auto run = [&](const std::string& folder, const std::string& name,
                         net::HttpClientOptions http = {}) {
        std::vector<std::string> got;
        host.StartTask(tracking::ExtractAsset(
            folder, persistent.string(), name, [&got](std::string path) { got.push_back(path); },
            std::move(http)));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.empty() && std::chrono::steady_clock::now() < until) {
            engine_.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    };
    const auto read = [](const fs::path& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    std::vector<std::string> got = run(server.Url("/packaged"), "targets/a.mtd");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (persistent / "targets/a.mtd").string());
    EXPECT_EQ(read(persistent / "targets/a.mtd"), "fetched data");
    EXPECT_EQ(server.RequestCount(), 1);
    // Kept from the first time: no second request, offline or not.
    for (const std::string& folder : {server.Url("/packaged"), unused}) {
        got = run(folder, "targets/a.mtd");
        ASSERT_EQ(got.size(), 1u) << folder;
        EXPECT_EQ(got[0], (persistent / "targets/a.mtd").string()) << folder;
    }
    // The count has not moved although one of the two runs named the live server. The other run
    // could only succeed from the kept file.
    EXPECT_EQ(server.RequestCount(), 1);

    // Over TLS the fetch trusts what it is told to: a certificate of the app's extra CA only
    // with that CA's file.
    testsupport::LoopbackServer secure({.https = true});
    secure.Serve("/packaged/targets/c.mtd", "fetched over TLS", "application/octet-stream");
    // The refusal has to be tried before the accepted fetch: once c.mtd is in the persistent
    // folder, a later call would be answered from there without any TLS connection.
    got = run(secure.Url("/packaged"), "targets/c.mtd");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "") << "the test CA is not in the system's store";
    EXPECT_FALSE(fs::exists(persistent / "targets/c.mtd"));
    net::HttpClientOptions trusting;
    trusting.caFile = testsupport::TestCa::Get().CaFile();
    got = run(secure.Url("/packaged"), "targets/c.mtd", trusting);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (persistent / "targets/c.mtd").string());
    EXPECT_EQ(read(persistent / "targets/c.mtd"), "fetched over TLS");

    // No failure may leave a file, whether it comes from the server, the connection or the name
    // itself. In the server error case "/status" is the folder and "500" the file name, so the
    // file looked for afterwards is "500" in the persistent folder.
    const struct {
        const char* what;
        std::string folder;
        const char* name;
    } failures[] = {
        {"not on the server", server.Url("/packaged"), "targets/missing.mtd"},
        {"a server error", server.Url("/status"), "500"},
        {"an empty answer", server.Url("/packaged/"), "targets/empty.mtd"},
        {"cut short", cut.Url("/packaged"), "targets/cut.mtd"},
        {"no server", unused, "targets/b.mtd"},
        {"a name leaving the folder", server.Url("/packaged"), "../outside.mtd"},
    };
    for (const auto& c : failures) {
        got = run(c.folder, c.name);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0], "") << c.what;
        // Normalising keeps a leading step up: "../outside.mtd" stays as it is, so for that case
        // the check looks beside the persistent folder, where an escaped file would land.
        const fs::path where = persistent / fs::path(c.name).lexically_normal();
        EXPECT_FALSE(fs::exists(where)) << c.what;
        EXPECT_FALSE(fs::exists(where.string() + ".partial")) << c.what;
    }
}

} // namespace
