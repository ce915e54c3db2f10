#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tracking {

// The outcome of an operation that can fail on input: either a value or an error text.
template <typename T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result Fail(std::string error) {
        Result r;
        r.error_ = std::move(error);
        return r;
    }

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const std::string& Error() const { return error_; }
    T& Value() { return *value_; }
    const T& Value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// The outcome of an operation without a value.
struct Status {
    bool ok = true;
    std::string error;

    static Status Success() { return {}; }
    static Status Fail(std::string text) { return {false, std::move(text)}; }
    explicit operator bool() const { return ok; }
};

} // namespace tracking
