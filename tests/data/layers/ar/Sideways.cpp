#include "core/AppManager.h"
#include "server/Database.h"
