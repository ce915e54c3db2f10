#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// Why an operation failed: a message for people and, where callers branch on the cause, a kind.
// A message never carries secrets (keys, passwords) or the data that failed.
template <class Kind = void> struct Failure {
    Kind kind{};
    std::string message;
};

template <> struct Failure<void> { std::string message; };

// The value of an operation that can fail on its input, or why it failed. Failures are
// returned, never thrown, and a result dropped unread is a compiler warning. Error() is the
// failure itself: its message, or where the result has a Kind, the kind and the message (which
// moves on unchanged to a result of another value type: `return other.Error();`). ErrorText()
// is the message either way.
template <class T = void, class Kind = void> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<Kind> failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    static Result Fail(std::string message) requires std::is_void_v<Kind> {
        return Failure<Kind>{std::move(message)};
    }
    template <class K = Kind>
    requires(!std::is_void_v<K>) static Result Fail(K kind, std::string message) {
        return Failure<Kind>{kind, std::move(message)};
    }

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value() & {
        assert(Ok());
        return std::get<0>(state_);
    }
    const T& Value() const& {
        assert(Ok());
        return std::get<0>(state_);
    }
    T&& Value() && {
        assert(Ok());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T&& operator*() && { return std::move(*this).Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    decltype(auto) Error() const {
        assert(!Ok());
        if constexpr (std::is_void_v<Kind>) {
            return static_cast<const std::string&>(std::get<1>(state_).message);
        } else {
            return static_cast<const Failure<Kind>&>(std::get<1>(state_));
        }
    }
    // The failure's message; empty while the result holds a value.
    const std::string& ErrorText() const {
        static const std::string none;
        return Ok() ? none : std::get<1>(state_).message;
    }

private:
    std::variant<T, Failure<Kind>> state_;
};

// Success, or why an operation failed.
template <class Kind> class [[nodiscard]] Result<void, Kind> {
public:
    Result() = default;
    Result(Failure<Kind> failure) : failed_(true), failure_(std::move(failure)) {}

    static Result Fail(std::string message) requires std::is_void_v<Kind> {
        return Failure<Kind>{std::move(message)};
    }
    template <class K = Kind>
    requires(!std::is_void_v<K>) static Result Fail(K kind, std::string message) {
        return Failure<Kind>{kind, std::move(message)};
    }

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }

    decltype(auto) Error() const {
        assert(!Ok());
        if constexpr (std::is_void_v<Kind>) {
            return static_cast<const std::string&>(failure_.message);
        } else {
            return static_cast<const Failure<Kind>&>(failure_);
        }
    }
    // The failure's message; empty on success.
    const std::string& ErrorText() const { return failure_.message; }

private:
    bool failed_ = false;
    Failure<Kind> failure_;
};

using Status = Result<void>;

} // namespace base
