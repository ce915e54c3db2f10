#include "platform/device/HeadlessDevice.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(HeadlessDevice, BackgroundAndResumeAreReportedOnce) {
    device::HeadlessDevice device;
    device.MoveToBackground();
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
    const Case cases[] = {{"es_PE.UTF-8", "pt_BR.UTF-8", "Spanish"},
                          {"", "pt_BR.UTF-8", "Portuguese"},
                          {"", "C.UTF-8", "English"},
                          {"", "sv_SE", "Unknown"}};
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.all, 1);
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(device::LanguageFromLocaleEnvironment(), c.expected) << c.all << " / " << c.lang;
    }
    ::unsetenv("LC_ALL");
}

} // namespace
