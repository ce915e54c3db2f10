/*
 * Adds three component types to the engine's own registry and keeps no state or reference of its
 * own.
 */
#include "files/FileTypes.h"

#include "files/DownloadBehaviour.h"
#include "files/DownloadManager.h"
#include "files/FileManager.h"
#include "platform/engine/Engine.h"

void RegisterFileTypes(engine::Engine& engine) {
    engine::TypeRegistry& types = engine.Types();
    types.Register<FileManager>();
    types.Register<DownloadManager>();
    types.Register<DownloadBehaviour>();
}
