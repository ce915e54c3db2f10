/*
 * Carries either a value or an error text out of a decoder, and a plain success or failure where
 * there is no value to return. Callers test Ok() first, then read the side that applies.
 */
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace media {

// A decoded value or the reason decoding failed; decoders return failures, they never throw.
template <class T> class [[nodiscard]] DecodeResult {
public:
    // Implicit, so a decoder can simply return its value. The alternatives are chosen by index,
    // which keeps value and error apart even when T is std::string.
    DecodeResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    static DecodeResult Fail(std::string error) {
        return DecodeResult(std::in_place_index<1>, std::move(error));
    }

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value() & {
        // Where asserts are compiled out, std::get still throws std::bad_variant_access on a
        // failed result.
        assert(Ok());
        return std::get<0>(state_);
    }
    const T& Value() const& {
        assert(Ok());
        return std::get<0>(state_);
    }
    // Lets the value be moved out of a temporary result; the reference is valid only as long as
    // that result.
    T&& Value() && {
        assert(Ok());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    const std::string& Error() const {
        assert(!Ok());
        return std::get<1>(state_);
    }

private:
    DecodeResult(std::in_place_index_t<1> index, std::string error)
        : state_(index, std::move(error)) {}
    std::variant<T, std::string> state_;
};

// Success, or the reason an operation failed.
class [[nodiscard]] DecodeStatus {
public:
    // A default-made status means success.
    DecodeStatus() = default;
    static DecodeStatus Fail(std::string error) {
        DecodeStatus status;
        status.failed_ = true;
        status.error_ = std::move(error);
        return status;
    }

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    const std::string& Error() const { return error_; }

private:
    // Kept apart from the text, so a failure with an empty message still counts as one.
    bool failed_ = false;
    std::string error_;
};

} // namespace media
