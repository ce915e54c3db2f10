#pragma once

#include "platform/base/Ref.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

// A many-listener event. Listeners run in the order they were added; a listener added or
// removed while the event is being raised takes effect from the next raise, except that a
// removed listener is never called after its removal. Copying an event copies its listeners.
template <class... Args> class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Id Add(Listener listener) { return AddEntry(std::move(listener), {}, false); }

    // The listener goes away with its owner: once the owner is destroyed it is never called.
    Id AddFor(const base::Trackable& owner, Listener listener) {
        return AddEntry(std::move(listener), base::Ref<const base::Trackable>(&owner), true);
    }

    void Remove(Id id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { entries_.clear(); }
    std::size_t Count() const { return entries_.size(); }

    void Invoke(Args... args) {
        const std::vector<Entry> snapshot = entries_;
        for (const Entry& entry : snapshot) {
            if (!Contains(entry.id)) {
                continue;
            }
            if (entry.owned && !entry.owner) {
                Remove(entry.id);
                continue;
            }
            entry.listener(args...);
        }
    }

private:
    struct Entry {
        Id id;
        Listener listener;
        base::Ref<const base::Trackable> owner;
        bool owned;
    };

    Id AddEntry(Listener listener, base::Ref<const base::Trackable> owner, bool owned) {
        const Id id = ++lastId_;
        entries_.push_back(Entry{id, std::move(listener), owner, owned});
        return id;
    }
    bool Contains(Id id) const {
        return std::any_of(entries_.begin(), entries_.end(),
                           [id](const Entry& e) { return e.id == id; });
    }

    std::vector<Entry> entries_;
    Id lastId_ = 0;
};

} // namespace engine
