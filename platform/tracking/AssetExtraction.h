#pragma once

#include "platform/engine/FrameTask.h"

#include <functional>
#include <string>

namespace tracking {

// Copies a packaged file (relativeName below packagedFolder) to the same relative name below
// persistentFolder, unless a file is already there, then calls done with the copy's full path.
// The copy runs on a worker thread while the task waits frame by frame. done receives an empty
// path when the file cannot be copied (the reason goes to the log) or the name would leave its
// folder.
engine::FrameTask ExtractAsset(std::string packagedFolder, std::string persistentFolder,
                               std::string relativeName, std::function<void(std::string)> done);

} // namespace tracking
