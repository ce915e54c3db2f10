#pragma once

#include "files/detail/TransferRequest.h"
#include "platform/base/Ref.h"
#include "platform/engine/FrameTask.h"

class FileManager;

namespace files::detail {

// One file over HTTP into the store: its size asked for first when unknown, progress and the
// stall rule while the body arrives (TransferProgress), the body stored (enciphered when asked)
// under its final name, and on a failure another try while the store's shared counter allows.
// The store may go while the transfer waits: there is then no further try.
engine::FrameTask Transfer(base::Ref<FileManager> store, TransferRequest request);

} // namespace files::detail
