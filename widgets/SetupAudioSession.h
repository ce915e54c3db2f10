#pragma once

#include "platform/engine/TypeBuilder.h"

// Scenes carry it where the phone build set up its audio session; the session the app needs
// is the platform's default, so the component has no fields and does nothing.
class SetupAudioSession : public engine::ComponentOf<SetupAudioSession> {
public:
    static constexpr std::string_view kTypeName = "SetupAudioSession";
};
