#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace Norvale::Utils {

// Why a text or cipher conversion failed; callers such as the file store branch on it.
enum class CodecErrorKind {
    Format,   // The text is not valid Base64, or a setting is not in its documented form.
    Cipher,   // The cipher data has a wrong length or padding (often a wrong password or salt).
    Argument, // A key or IV has the wrong size.
    Library,  // The crypto library refused an operation it should accept.
};

// A failure description; the message never contains the data, key, IV, password or salt.
struct CodecError {
    CodecErrorKind kind = CodecErrorKind::Format;
    std::string message;
};

// The value of a conversion, or why it failed; failures are returned, never thrown.
template <class T> class [[nodiscard]] CodecResult {
public:
    CodecResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    CodecResult(CodecError error) : state_(std::in_place_index<1>, std::move(error)) {}
    static CodecResult Fail(CodecErrorKind kind, std::string message) {
        return CodecResult(CodecError{kind, std::move(message)});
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

    const CodecError& Error() const {
        assert(!Ok());
        return std::get<1>(state_);
    }

private:
    std::variant<T, CodecError> state_;
};

template <> class [[nodiscard]] CodecResult<void> {
public:
    CodecResult() = default;
    CodecResult(CodecError error) : failed_(true), error_(std::move(error)) {}
    static CodecResult Fail(CodecErrorKind kind, std::string message) {
        return CodecResult(CodecError{kind, std::move(message)});
    }

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    const CodecError& Error() const {
        assert(!Ok());
        return error_;
    }

private:
    bool failed_ = false;
    CodecError error_;
};

} // namespace Norvale::Utils
