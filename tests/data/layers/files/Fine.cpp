#include "core/AppManager.h"
#include "platform/engine/Engine.h"
#include "server/Database.h"

#include <vector>
