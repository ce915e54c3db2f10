#pragma once

#include "platform/engine/TypeBuilder.h"

#include <string>
#include <vector>

class Database;
class InterfaceManager;

// The base of a screen's controller: it reaches the server client and the interface manager, and
// tells the view on its object of success ("ControllerSuccess") or failure ("ControllerError").
class ControllerBase : public engine::ComponentOf<ControllerBase> {
public:
    static constexpr std::string_view kTypeName = "ControllerBase";

    Database* database();
    InterfaceManager* interfaceManager();

    template <class T> T* GetView() const { return Object().GetComponent<T>(); }

    void Success();
    // With a negative type the argument is the message alone, else the pair (message, type).
    void Error(const std::string& message, int type = -1);
    // The base accepts any input.
    virtual std::string ValidationFeedback(const std::vector<std::string>& values);

private:
    base::Ref<Database> database_;
    base::Ref<InterfaceManager> interfaceManager_;
};
