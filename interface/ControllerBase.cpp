/*
 * Finds a controller's shared services on first use, and reports its outcomes as named messages
 * sent to its own object.
 */
#include "interface/ControllerBase.h"

#include "core/AppManager.h"
#include "interface/Controller.h"
#include "interface/InterfaceManager.h"
#include "server/Database.h"

#include <utility>

Database* ControllerBase::database() {
    // Looked up only while the reference is empty, so a null answer is not kept and the next call
    // asks again.
    if (!database_) {
        database_ = base::Ref<Database>(AppManager::GetInstance()->GetDatabase());
    }
    return database_.Get();
}

InterfaceManager* ControllerBase::interfaceManager() {
    if (!interfaceManager_) {
        interfaceManager_ =
            base::Ref<InterfaceManager>(AppManager::GetInstance()->GetInterfaceManager());
    }
    return interfaceManager_.Get();
}

void ControllerBase::Success() {
    GetEngine().SendMessage(Object(), "ControllerSuccess");
}

void ControllerBase::Error(const std::string& message, int type) {
    // Type 0 already sends the pair, so a receiver must expect the argument that matches the type
    // used.
    if (type < 0) {
        GetEngine().SendMessage(Object(), "ControllerError", message);
    } else {
        GetEngine().SendMessage(Object(), "ControllerError",
                                std::pair<std::string, int>(message, type));
    }
}

std::string ControllerBase::ValidationFeedback(const std::vector<std::string>&) {
    return MVCUtils::Controller::SUCCESS();
}
