/*
 * Drives a device object through its public calls and checks what it reports back: pause and
 * resume events drained by PollEvents, the camera permission, and the pages and addresses it was
 * asked to open. Two further tests check how locale names and browser tags turn into a language
 * name. The device tests build their own devices, so no state passes between them, while the
 * locale test changes the process environment, which later tests share.
 */
#include "platform/device/HeadlessDevice.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(HeadlessDevice, BackgroundAndResumeAreReportedOnce) {
    device::HeadlessDevice device;
    device.MoveToBackground();
    // The second call must queue nothing: the device is already in the background, so one poll
    // yields a single Pause, not two.
    device.MoveToBackground();
    std::vector<device::DeviceEvent> events;
    device.PollEvents(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, device::DeviceEvent::Kind::Pause);
    EXPECT_TRUE(device.InBackground());
    device.Resume();
    events.clear();
    device.PollEvents(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, device::DeviceEvent::Kind::Resume);
    EXPECT_FALSE(device.InBackground());
}

TEST(DeviceLocale, LanguageComesFromTheLocaleEnvironment) {
    struct Case {
        const char* all;
        const char* lang;
        const char* expected;
    };
    // A non-empty LC_ALL outranks LANG, so es_PE with pt_BR gives Spanish. An empty LC_ALL counts
    // as unset, and pt_BR then decides. The C locale falls back to English, while sv_SE gives
    // Unknown.
    const Case cases[] = {{"es_PE.UTF-8", "pt_BR.UTF-8", "Spanish"},
                          {"", "pt_BR.UTF-8", "Portuguese"},
                          {"", "C.UTF-8", "English"},
                          {"", "sv_SE", "Unknown"}};
    // LC_MESSAGES ranks between the two variables in POSIX, so each round clears it; a value from
    // the developer's shell could otherwise decide the result.
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.all, 1);
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(device::LanguageFromLocaleEnvironment(), c.expected) << c.all << " / " << c.lang;
    }
    ::unsetenv("LC_ALL");
}

// The browser's language tags name the same languages as the desktop's locale names.
TEST(DeviceLocale, LanguageOfABrowserTag) {
    struct Case {
        const char* tag;
        const char* expected;
    };
    // The part before the first hyphen decides: es-419 is Spanish, and zh-Hans-CN is Chinese
    // whatever its script and region.
    const Case cases[] = {{"pt-BR", "Portuguese"},   {"es-419", "Spanish"}, {"en-US", "English"},
                          {"zh-Hans-CN", "Chinese"}, {"ko-KR", "Unknown"},  {"", "Unknown"}};
    for (const Case& c : cases) {
        EXPECT_EQ(device::LanguageFromTag(c.tag), c.expected) << c.tag;
    }
}

} // namespace

namespace {

TEST(HeadlessDevice, CameraPermissionRequestsAnswerFromTheSettingOrTheVisitor) {
    using device::CameraPermission;
    struct Case {
        const char* name;
        CameraPermission start;
        int answer; // -1: the visitor does not answer; 0 refuses; 1 grants
        // How often the callback has run when RequestCameraPermission returns: 1 if the setting
        // settles it, 0 if the visitor must still choose.
        int callsBeforeAnswer;
        bool held;
    };
    const Case cases[] = {
        {"granted answers yes at once", CameraPermission::Granted, -1, 1, true},
        {"denied answers no at once", CameraPermission::Denied, -1, 1, false},
        {"ask waits for the visitor", CameraPermission::Ask, -1, 0, false},
        {"ask, then granted", CameraPermission::Ask, 1, 0, true},
        {"ask, then refused", CameraPermission::Ask, 0, 0, false},
    };
    for (const Case& c : cases) {
        device::HeadlessDevice device;
        device.SetCameraPermission(c.start);
        std::vector<bool> answers;
        device.RequestCameraPermission([&](bool held) { answers.push_back(held); });
        EXPECT_EQ(static_cast<int>(answers.size()), c.callsBeforeAnswer) << c.name;
        if (c.answer >= 0) {
            device.AnswerCameraPermission(c.answer == 1);
            ASSERT_EQ(answers.size(), 1u) << c.name << ": the waiting request is answered once";
            device.AnswerCameraPermission(c.answer == 1);
            EXPECT_EQ(answers.size(), 1u) << c.name << ": a later choice answers nothing";
        }
        // In the unanswered Ask case the list is empty, and calling back() on it would be
        // undefined.
        if (!answers.empty()) {
            EXPECT_EQ(answers.back(), c.held) << c.name;
        }
        EXPECT_EQ(device.HasCameraPermission(), c.held) << c.name;
        // True for the third case alone: nobody answered (-1) and the callback has not run (0).
        EXPECT_EQ(device.CameraPermissionRequestWaiting(), c.answer < 0 && c.callsBeforeAnswer == 0)
            << c.name;
    }
}

TEST(HeadlessDevice, GrantingOnTheSettingsPageChangesTheHeldPermission) {
    device::HeadlessDevice device;
    device.SetCameraPermission(device::CameraPermission::Denied);
    EXPECT_TRUE(device.OpenAppSettings());
    EXPECT_EQ(device.SettingsPagesOpened(), 1);
    EXPECT_FALSE(device.HasCameraPermission()) << "opening the page grants nothing by itself";
    // No request is waiting here, so the answer changes the held permission without any callback.
    device.AnswerCameraPermission(true);
    EXPECT_TRUE(device.HasCameraPermission());
}

TEST(HeadlessDevice, OpenedAddressesAreRecordedInOrder) {
    device::HeadlessDevice device;
    EXPECT_TRUE(device.OpenUrl("https://example.org/a"));
    EXPECT_TRUE(device.OpenUrl("https://example.org/b"));
    EXPECT_EQ(device.OpenedUrls(),
              (std::vector<std::string>{"https://example.org/a", "https://example.org/b"}));
}

} // namespace
