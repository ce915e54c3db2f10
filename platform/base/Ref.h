#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace base {

template <class T> class Ref;

// Base of everything a Ref can point at. The token dies when the object is destroyed (or
// declared gone with Expire), and every Ref to it then reads as empty.
class Trackable {
public:
    Trackable() : token_(std::make_shared<char>(0)) {}
    // A copy is a new object with its own identity.
    Trackable(const Trackable&) : Trackable() {}
    Trackable& operator=(const Trackable&) { return *this; }
    virtual ~Trackable() = default;

    bool Expired() const { return token_ == nullptr; }

protected:
    // Refs read as empty from now on, before the destructor has run.
    void Expire() { token_.reset(); }

private:
    template <class T> friend class Ref;
    std::shared_ptr<char> token_;
};

// A reference that may outlive its target: reads as empty once the target is destroyed.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target) {
        if (target != nullptr) {
            token_ = static_cast<const Trackable*>(target)->token_;
        }
    }
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return token_.expired() ? nullptr : ptr_; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool Empty() const { return Get() == nullptr; }
    void Reset() {
        ptr_ = nullptr;
        token_.reset();
    }

    template <class U> Ref<U> As() const { return Ref<U>(dynamic_cast<U*>(Get())); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> token_;
};

} // namespace base
