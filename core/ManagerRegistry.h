#pragma once

#include "platform/base/Ref.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

// The root's managers by the role they are asked for. The composition root says how each one
// is made; the registry makes it on first use, keeps a reference that reads as empty once the
// manager is destroyed, and makes it again then.
//
// A role is looked up through a pointer type only, so the root in core names the managers of
// the folders above it (as forward declarations) without including any of them. It is keyed by
// the pointer type's name, not its type_info: where a class is incomplete, the type_info of a
// pointer to it is its translation unit's own, and a platform that compares type_info by address
// (WebAssembly) would not find a role provided where the class is complete.
class ManagerRegistry {
public:
    // `make` answers the manager for role T: Made is the manager's own type (complete here),
    // T the role it is asked for (itself or a narrow interface it implements).
    template <class T, class Made = T> void Provide(std::function<Made*()> make) {
        slots_[typeid(T*).name()].make = [make = std::move(make)]() -> Slot::Made {
            Made* made = make();
            return {made, static_cast<void*>(static_cast<T*>(made))};
        };
    }

    // The manager in role T, made when missing; none when nothing provides the role.
    template <class T> T* Get() { return static_cast<T*>(Find(typeid(T*).name())); }

private:
    struct Slot {
        using Made = std::pair<const base::Trackable*, void*>;
        std::function<Made()> make;
        base::Ref<const base::Trackable> alive;
        void* role = nullptr;
    };
    void* Find(std::string_view role);

    std::map<std::string, Slot, std::less<>> slots_;
};
