/*
 * Builds a throwaway AR scene on disk and runs the app's real types on it without a display. Build
 * writes tracker data, videos, a camera path and the scene JSON below one temporary folder, then
 * creates the engine and loads the scene. WaitUntilTracking must follow before a test reads
 * tracked frames, since the data loads in the background; after that Frame advances time and the
 * lookups read the result. The size fields and cameraSource are inputs to Build, so set them
 * before calling it. Steps that can fail return an error text, and an empty string means success.
 */
#pragma once

#include "app/AppTypes.h"
#include "ar/AR.h"
#include "core/AppManager.h"
#include "core/BackKeyHandler.h"
#include "core/ContentManager.h"
#include "platform/device/HeadlessDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/MeshRenderer.h"
#include "platform/engine/Transform.h"
#include "platform/media/VideoWriter.h"
#include "platform/tracking/SyntheticCamera.h"
#include "platform/tracking/TargetBuilder.h"
#include "platform/tracking/TargetDataFile.h"
#include "tests/support/Plates.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace artest {

namespace fs = std::filesystem;
using nlohmann::json;

inline fs::path Plates() {
    return apptest::PlatesDir();
}

// One image target of a test scene.
struct TestTarget {
    // Scene object name, the one Plane and Drawn take. FoundInLastFrame compares the tracker's
    // name instead, so the two are not interchangeable.
    std::string object;   // ImageTarget001
    // Goes into the TargetConfig component as fileString, without the number that ends the tracker
    // name.
    std::string stem;     // Aves_plate
    std::string name;     // Aves_plate001, the tracker's name and the video's
    std::string image;    // plate file below the plates folder
    // Picks both the folder DataPath writes to and the form of the dataFile field in the scene, so
    // the two have to agree.
    int storage = 1;      // 0 packaged, 1 absolute path
    bool withData = true; // false leaves the data file name empty
    // Becomes the enabled flag of the VideoSurface on the target's plane; the component is in the
    // scene either way.
    bool textureVideo = true;
};

// The names end in 001, 01 and 1, so number suffixes of three lengths are covered. Storage keeps
// its default of 1, which puts the data of these targets in the absolute folder.
inline std::vector<TestTarget> ThreeTargets() {
    return {{"ImageTarget001", "Aves_plate", "Aves_plate001", "birds/Aves_plate001.jpg"},
            {"ImageTarget01", "flor", "flor01", "flora/flor01.jpg"},
            {"ImageTarget1", "velmar", "velmar1", "founders/velmar1.jpg"}};
}

// A placement that moves from `from` to `to` over a segment.
struct Move {
    int plate = 0;
    json from;
    // May stay null for a plate that does not move; Segment then repeats `from` as the end
    // placement.
    json to;
};

// Tilt and roll are zero here. The result is plain JSON, so a test can overwrite a key such as
// "tilt" before putting it in a Move.
inline json Frontal(double x = 0.5, double y = 0.5, double area = 0.3) {
    return {{"x", x}, {"y", y}, {"area", area}, {"tilt", 0}, {"tiltAxis", 0}, {"roll", 0}};
}

// With no moves the segment still carries an empty plates array, not null, because the list starts
// as json::array().
inline json Segment(int frames, std::vector<Move> moves = {}) {
    json plates = json::array();
    for (const Move& m : moves) {
        // A default-constructed json is null, which is how a Move without an end is recognised:
        // from x 0.5 and no `to` gives x 0.5 at both ends.
        plates.push_back(
            {{"plate", m.plate}, {"from", m.from}, {"to", m.to.is_null() ? m.from : m.to}});
    }
    return {{"frames", frames}, {"noise", 1.0}, {"plates", plates}};
}

// The app's types on a headless engine, over a camera scene made for the test: its targets'
// tracker data built from the shared plates, a synthetic camera walking a given path, and a
// one-colour video per target in the cache. Failures come back as text.
class ArTestScene {
public:
    explicit ArTestScene(const fs::path& temp) {
        // The process id keeps test processes that run in parallel out of each other's folders.
        // Within one process the name repeats for the same temp folder, so two such scenes must
        // not be alive together: the second would delete the first one's files.
        root_ = temp / ("ar-scene-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "assets/scenes");
        fs::create_directories(root_ / "packaged/targets");
        fs::create_directories(root_ / "cache/videos");
        fs::create_directories(root_ / "data");
        // These states outlive a single scene, so they are reset before the engine exists;
        // otherwise a second test in the same process would start from what the first one left.
        AppManager::ResetProcessState();
        Singleton<BackKeyHandler>::ResetProcessState();
        // Points the app's storage into the temporary folder. WriteVideo and DataPath build their
        // paths from the same root, so a renamed folder has to change in both places.
        ContentManager::Configure((root_ / "data").string(), (root_ / "cache").string());
        ContentManager::ConfigurePackagedAssets((root_ / "packaged").string());
        // A portrait screen, set before Build creates the engine on this device.
        device_.SetScreenSize({540, 960});
    }
    ~ArTestScene() {
        // The engine goes first, so that it is no longer using the folder when the files are
        // deleted.
        engine_.reset();
        std::error_code ec;
        // The error_code overload reports a failed delete without throwing, which matters in a
        // destructor, where an escaping exception would end the process.
        fs::remove_all(root_, ec);
    }

    // The tracker data of a plate, built once per process and written where the target wants it.
    static base::Result<tracking::TargetData> Data(const TestTarget& t) {
        // Keyed by tracker name alone, so two targets that share a name get the data of whichever
        // was built first, even if their images differ. Being static, it also serves later scenes
        // in the same process.
        static std::map<std::string, tracking::TargetData> built;
        auto it = built.find(t.name);
        if (it == built.end()) {
            const cv::Mat image = cv::imread((Plates() / t.image).string(), cv::IMREAD_COLOR);
            // imread reports a missing or unreadable file as an empty matrix, not as an exception,
            // so this is where a wrong plate path shows up. Failures are not stored, and a later
            // call tries again.
            if (image.empty()) {
                return base::Result<tracking::TargetData>::Fail("no plate " +
                                                                (Plates() / t.image).string());
            }
            auto data = tracking::TargetBuilder().Build(image, t.name, 0.3f);
            if (!data) {
                return data;
            }
            it = built.emplace(t.name, data.Value()).first;
        }
        // Wraps a copy in the result, so a caller that changes its data leaves the stored one as
        // built.
        return it->second;
    }

    // Storage 1 gives absolute/Aves_plate001.mtd and any other value
    // packaged/targets/Aves_plate001.mtd, both below the scene's root. The constructor creates the
    // packaged folder, Build the absolute one.
    std::string DataPath(const TestTarget& t) const {
        return t.storage == 1 ? (root_ / "absolute" / (t.name + ".mtd")).string()
                              : (root_ / "packaged/targets" / (t.name + ".mtd")).string();
    }

    // Places <name>.mp4 straight in the video cache. Build passes the tracker name, and a test can
    // call it again to add or replace a video of another size or length.
    std::string WriteVideo(const std::string& name, int width = 160, int height = 120,
                           int frames = 75) {
        media::VideoWriteSettings settings;
        settings.width = width;
        settings.height = height;
        settings.frames = frames;
        const auto status = media::WriteVideoFile(
            root_ / "cache/videos" / (name + ".mp4"), settings, [](int, media::Image& picture) {
                // Four bytes per pixel in the order red, green, blue, alpha: 255, 0, 255, 255 is
                // opaque magenta. The frame index is ignored, so every frame looks the same and a
                // test can recognise the video by colour alone.
                for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
                    picture.rgba[i] = 255;
                    picture.rgba[i + 1] = 0;
                    picture.rgba[i + 2] = 255;
                    picture.rgba[i + 3] = 255;
                }
            });
        return status ? std::string() : "cannot write the video " + name + ": " + status.Error();
    }

    // Writes the scene, the data files, the videos and the camera path, then opens the scene.
    std::string Build(const std::vector<TestTarget>& targets, const std::vector<json>& segments,
                      bool extract = false, bool topBarShown = true) {
        // The steps below stop at the first error and return its text. Files already written stay
        // until the scene object is destroyed.
        targets_ = targets;
        fs::create_directories(root_ / "absolute");
        json plates = json::array();
        json targetObjects = json::array();
        for (const TestTarget& t : targets) {
            // A target without data still gets a video and a scene object; its tracker file is not
            // written and its dataFile field stays empty.
            if (t.withData) {
                auto data = Data(t);
                if (!data) {
                    return data.Error();
                }
                if (!tracking::SaveTargetFile(DataPath(t), {data.Value()})) {
                    return "cannot write " + DataPath(t);
                }
            }
            // The error lives only inside this if statement. The video is named after the tracker
            // name, not after the scene object.
            if (std::string error = WriteVideo(t.name, videoWidth, videoHeight, videoFrames);
                !error.empty()) {
                return error;
            }
            // Plates are listed in the order of `targets`, and by the tracker's name, so the
            // camera path and the tracker data speak of the same plate.
            plates.push_back({{"name", t.name}, {"image", (Plates() / t.image).string()}});
            // Transform has to stay first in the component list, because its fields are filled in
            // below through index 0.
            json plane = {{"name", "VideoPlane"},
                          {"components",
                           {{{"type", "Transform"}},
                            {{"type", "MeshFilter"}},
                            {{"type", "MeshRenderer"}},
                            {{"type", "Collider"}},
                            {{"type", "VideoSurface"},
                             {"enabled", t.textureVideo},
                             {"fields", {{"playAudio", false}}}},
                            {{"type", "EngineVideoPlayer"}}}}};
            const cv::Mat image = cv::imread((Plates() / t.image).string(), cv::IMREAD_COLOR);
            // Gives the plane the picture's proportions: a plate 800 wide and 600 high gets y =
            // 0.75. The cast is needed because rows and cols are integers, and 600 / 800 would be
            // 0.
            plane["components"][0]["fields"] = {
                {"localScale",
                 {{"x", 1}, {"y", static_cast<double>(image.rows) / image.cols}, {"z", 1}}}};
            // Storage 1 names the file by its full path. Otherwise the name is relative to the
            // packaged folder given to ContentManager, such as targets/flor01.mtd, and must match
            // what DataPath wrote.
            const std::string dataFile =
                !t.withData ? "" : (t.storage == 1 ? DataPath(t) : "targets/" + t.name + ".mtd");
            json target = json::object();
            target["name"] = t.object;
            target["components"] = json::array();
            // The plane is a child of this object, so its own scale of 1 by the aspect ratio
            // applies on top of this 0.2.
            target["components"].push_back(
                {{"type", "Transform"},
                 {"fields", {{"localScale", {{"x", 0.2}, {"y", 0.2}, {"z", 0.2}}}}}});
            target["components"].push_back(
                {{"type", "ImageTarget"},
                 {"fields",
                  {{"targetName", t.name}, {"dataFile", dataFile}, {"storage", t.storage}}}});
            target["components"].push_back(
                {{"type", "TargetConfig"}, {"fields", {{"fileString", t.stem}}}});
            // json::array makes it explicit that this is a list with one child; plain braces
            // around a single json value can be read as the value itself, depending on the
            // compiler.
            target["children"] = json::array({plane});
            targetObjects.push_back(target);
        }
        // The seed is fixed, so the path description is the same in each run for the same targets
        // and segments.
        json path = {
            {"width", cameraWidth}, {"height", cameraHeight}, {"fov", 60},           {"seed", 3},
            {"loop", false},        {"plates", plates},       {"segments", segments}};
        // The stream is a temporary: it closes at the end of the statement, so the file is
        // complete before the engine reads it. The scene files below rely on the same thing.
        std::ofstream(root_ / "camera-path.json") << path.dump();
        // A cameraSource set by the test is passed on unchanged; the path file is written in that
        // case too, but not named as the source.
        device_.SetCameraSource(cameraSource.empty()
                                    ? "synthetic:" + (root_ / "camera-path.json").string()
                                    : cameraSource);

        // Anchors at opposite corners and no extra size make a rectangle that fills its parent,
        // whatever the screen size.
        const json full = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}};
        // The objects refer to each other by path, for example Canvas/ARView/TopBar in the AR
        // fields and in InterfaceManager's list. Renaming or moving a node means changing those
        // strings too, as well as the Targets/.../VideoPlane path that Plane looks up. CameraView
        // is a separate canvas with sorting order -10, apart from the canvas with the controls.
        // LoadingPanel starts inactive, TopBar as the caller asks.
        json scene = {{"objects",
                       {{{"name", "AppManager"},
                         {"components", {{{"type", "AppManager"}}}},
                         {"children",
                          {{{"name", "InterfaceManager"},
                            {"components",
                             {{{"type", "InterfaceManager"},
                               {"fields",
                                {{"interfaceObjects",
                                  {{{"name", "AR"},
                                    {"main", "Canvas/ARView"},
                                    {"initializeWithThis", true}}}}}}}}}}}}},
                        {{"name", "EventSystem"}, {"components", {{{"type", "EventSystem"}}}}},
                        {{"name", "ARCamera"},
                         {"components", {{{"type", "Transform"}}, {{"type", "Camera"}}}}},
                        {{"name", "AR"},
                         {"components",
                          {{{"type", "AR"},
                            {"fields",
                             {{"topBar", "Canvas/ARView/TopBar"},
                              {"loadingPanel", "Canvas/ARView/LoadingPanel"},
                              {"closeButton", "Canvas/ARView/CloseButton"},
                              {"arCamera", "ARCamera"},
                              {"trackingMode", "multi"},
                              {"extractPackagedData", extract}}}},
                           {{"type", "PinchZoom"}}}}},
                        {{"name", "CameraView"},
                         {"components",
                          {{{"type", "RectTransform"}},
                           {{"type", "Canvas"}, {"fields", {{"sortingOrder", -10}}}}}},
                         {"children",
                          {{{"name", "Background"},
                            {"components",
                             {{{"type", "RectTransform"}, {"fields", full}},
                              {{"type", "CameraBackground"}}}}}}}},
                        {{"name", "Canvas"},
                         {"components",
                          {{{"type", "RectTransform"}},
                           {{"type", "Canvas"}},
                           {{"type", "GraphicRaycaster"}}}},
                         {"children",
                          {{{"name", "ARView"},
                            {"components", {{{"type", "RectTransform"}, {"fields", full}}}},
                            {"children",
                             {{{"name", "TopBar"},
                               {"active", topBarShown},
                               {"components",
                                {{{"type", "RectTransform"},
                                  {"fields",
                                   {{"anchorMin", {0, 1}},
                                    {"anchorMax", {1, 1}},
                                    {"pivot", {0.5, 1}},
                                    {"sizeDelta", {0, 100}}}}},
                                 {{"type", "Image"}, {"fields", {{"color", "#1f4e5f"}}}}}},
                               {"children",
                                {{{"name", "Label"},
                                  {"components",
                                   {{{"type", "RectTransform"}, {"fields", full}},
                                    {{"type", "Text"}},
                                    {{"type", "Localize"}, {"fields", {{"key", "ar.hint"}}}}}}}}}},
                              {{"name", "LoadingPanel"},
                               {"active", false},
                               {"components",
                                {{{"type", "RectTransform"}, {"fields", full}},
                                 {{"type", "Image"}, {"fields", {{"color", "#1f4e5f"}}}}}}},
                              {{"name", "CloseButton"},
                               {"components",
                                {{{"type", "RectTransform"},
                                  {"fields",
                                   {{"anchorMin", {1, 0}},
                                    {"anchorMax", {1, 0}},
                                    {"pivot", {1, 0}},
                                    {"sizeDelta", {96, 96}}}}},
                                 {{"type", "Image"}},
                                 {{"type", "Button"}}}}}}}}}}},
                        {{"name", "Targets"},
                         {"components", {{{"type", "Transform"}}}},
                         {"children", targetObjects}}}}};
        // The file's base name, the entry in build.json and the name given to LoadSceneNow have to
        // be the same.
        std::ofstream(root_ / "assets/scenes/ARTest.json") << scene.dump(1);
        std::ofstream(root_ / "assets/scenes/build.json") << R"({"scenes": ["ARTest"]})";

        // The engine gets a pointer to device_, not a copy, so input and screen settings a test
        // makes on device_ reach the running app.
        engine_ = std::make_unique<engine::Engine>(
            engine::EngineConfig{(root_ / "assets").string(), nullptr, &device_});
        // Comes before loading because the scene file names app types such as AR and TargetConfig
        // by string.
        app::RegisterAppTypes(*engine_);
        const auto loaded = engine_->LoadSceneNow("ARTest");
        if (!loaded.Ok()) {
            return loaded.ErrorText();
        }
        // A borrowed pointer to the component in the loaded scene. It is set only after a
        // successful load, so the methods that use it need a Build that returned an empty string.
        ar_ = engine_->FindFirst<AR>();
        return ar_ != nullptr ? std::string() : "the scene has no AR controller";
    }

    // One step of simulated time, a sixtieth of a second, independent of how long it really takes.
    void Frame() { engine_->RunFrames(1, 1.0 / 60.0); }
    // Runs frames until the camera is on and the first picture is tracked; the tracker data
    // loads on a worker, so the wait is on the wall clock.
    std::string WaitUntilTracking() {
        // The limit is 30 real seconds. Counting frames would not do, because headless frames can
        // pass much faster than the worker loads.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(ar_->_cameraStarted && ar_->Session().LastFrame().number >= 0) &&
               std::chrono::steady_clock::now() < until) {
            Frame();
            // Gives the worker real time while the camera is off. Once it is on, frames run
            // without a pause until the first one is tracked.
            if (!ar_->_cameraStarted) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::string errors;
        // Load errors do not fail the wait by themselves; they are added to the message when the
        // camera never started.
        for (const std::string& e : ar_->Session().LoadErrors()) {
            errors += e + "\n";
        }
        if (ar_->_cameraStarted) {
            return {};
        }
        return "the tracker data never finished loading: " +
               std::to_string(ar_->TrackersExtractCount()) + " counted, " +
               std::to_string(ar_->imageTrackablesMap.size()) + " targets\n" + errors;
    }

    engine::SceneObject* Find(const std::string& path) { return engine_->ActiveScene().Find(path); }
    // Takes the scene object's name, such as ImageTarget001. Returns null when the target, its
    // plane or the renderer is absent.
    engine::MeshRenderer* Plane(const std::string& object) {
        engine::SceneObject* plane = Find("Targets/" + object + "/VideoPlane");
        return plane != nullptr ? plane->GetComponent<engine::MeshRenderer>() : nullptr;
    }
    // A missing plane counts as not drawn, so a misspelt name also gives false. It reads the
    // renderer's own flag, not whether its object is active.
    bool Drawn(const std::string& object) {
        engine::MeshRenderer* r = Plane(object);
        return r != nullptr && r->IsEnabled();
    }
    const tracking::ArFrame& LastFrame() { return ar_->Session().LastFrame(); }
    // Looks for the tracker name, such as flor01, in the latest frame alone; earlier sightings do
    // not count.
    bool FoundInLastFrame(const std::string& name) {
        for (const auto& t : LastFrame().trackables) {
            if (t.name == name) {
                return true;
            }
        }
        return false;
    }
    // Null when the session's camera is of another type, as can happen with cameraSource set.
    tracking::SyntheticCamera* Camera() {
        return dynamic_cast<tracking::SyntheticCamera*>(ar_->Session().GetCamera());
    }

    // Another camera than the synthetic one on the path, when set.
    std::string cameraSource;
    // The synthetic camera's picture.
    int cameraWidth = 640;
    int cameraHeight = 480;
    // The size of the targets' videos Build writes.
    int videoWidth = 160;
    int videoHeight = 120;
    int videoFrames = 75;

    // Everything the scene writes lies below this folder, which the destructor deletes as a whole.
    fs::path root_;
    std::vector<TestTarget> targets_;
    device::HeadlessDevice device_;
    // Declared after device_, so it is destroyed before the device it points to even without the
    // explicit reset in the destructor.
    std::unique_ptr<engine::Engine> engine_;
    AR* ar_ = nullptr;
};

} // namespace artest
