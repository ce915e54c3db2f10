#pragma once

#include "platform/engine/FrameTask.h"
#include "platform/net/HttpClientOptions.h"

#include <functional>
#include <string>

namespace tracking {

// Copies a packaged file (relativeName below packagedFolder) to the same relative name below
// persistentFolder, unless a file is already there, then calls done with the copy's full path.
// The copy runs on a worker thread while the task waits frame by frame. A packagedFolder that
// is an http(s) address (the browser's site, which does not pack the tracker data into its
// first download) is fetched from instead, with the app's HTTP client, so the copy that lands
// in the persistent folder serves every later visit, offline ones too. done receives an empty
// path when the file cannot be copied or fetched (the reason goes to the log) or the name
// would leave its folder; nothing half-written is left under the name. A fetch trusts what
// `http` says (the app's extra CA file), as the app's other requests do.
engine::FrameTask ExtractAsset(std::string packagedFolder, std::string persistentFolder,
                               std::string relativeName, std::function<void(std::string)> done,
                               net::HttpClientOptions http = {});

// Whether a packaged folder is an http(s) address rather than a folder on disk.
bool IsPackagedAddress(const std::string& packagedFolder);

} // namespace tracking
