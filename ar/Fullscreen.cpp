/*
 * Stores the address before the scene loads, because Player reads it on its first frame.
 */
#include "ar/Fullscreen.h"

#include "ar/VideoManager.h"
#include "core/ContentManager.h"

void Fullscreen::SetFullscreen(const std::string& videoName) {
    Filename = "file://" + VideoManager::GetBaseVideoPath() + videoName + ".mp4";
    ContentManager::LoadApp("Video", true, [] {});
}
