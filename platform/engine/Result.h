/*
 * Hands back either a result or the reason there is none. In the general template the optional
 * decides success, so an empty error text still means failure; the void form has no value to test
 * and keeps a flag instead. Callers check Ok before Value, because the assert is gone in builds
 * with NDEBUG.
 */
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace engine {

// The error channel for I/O, parsing and network failures: a value or an error text.
template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result Error(std::string text) { return Result(std::move(text), 0); }

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const std::string& ErrorText() const { return error_; }

    T& Value() & {
        assert(Ok());
        return *value_;
    }
    const T& Value() const& {
        assert(Ok());
        return *value_;
    }
    T&& Value() && {
        assert(Ok());
        return std::move(*value_);
    }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

private:
    // The unused int keeps this constructor apart from the public one when T is itself
    // std::string.
    Result(std::string error, int) : error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

template <> class Result<void> {
public:
    Result() = default;
    static Result Error(std::string text) {
        Result r;
        r.failed_ = true;
        r.error_ = std::move(text);
        return r;
    }
    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    const std::string& ErrorText() const { return error_; }

private:
    bool failed_ = false;
    std::string error_;
};

using Status = Result<void>;

} // namespace engine
