#pragma once

#include <functional>
#include <utility>

// A manager that another manager uses, given to it when it is made (by the composition root)
// instead of being reached for through the root. It is looked up each time it is used, so a
// manager made again after the old one was destroyed is the one used; one never given reads as
// none.
template <class T> class Collaborator {
public:
    Collaborator() = default;
    explicit Collaborator(std::function<T*()> find) : find_(std::move(find)) {}

    T* Get() const { return find_ ? find_() : nullptr; }

private:
    std::function<T*()> find_;
};
