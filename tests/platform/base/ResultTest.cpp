/*
 * Exercises base::Result in its forms: with a value, with a kind of failure, and with no value at
 * all. Small helpers return successes and failures the way callers would, and the tests read them
 * back through Ok, Value, Error and ErrorText. Without a kind, Error() is the message itself; with
 * one, it holds both kind and message.
 */
#include "platform/base/Result.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

enum class Cause { Format, Cipher };

base::Result<int> Half(int n) {
    if (n % 2 != 0) {
        return base::Result<int>::Fail(std::to_string(n) + " is odd");
    }
    // A plain value converts to a successful result, so only failures need Fail.
    return n / 2;
}

// Accepts 0 to 100; the two sides of that range fail with different kinds, so a test can tell
// which one came through.
base::Result<int, Cause> Checked(int n) {
    if (n < 0) {
        return base::Result<int, Cause>::Fail(Cause::Format, "negative");
    }
    if (n > 100) {
        return base::Result<int, Cause>::Fail(Cause::Cipher, "too large");
    }
    return n;
}

// A failure with a kind moves on to a result of another type unchanged.
base::Result<std::string, Cause> Described(int n) {
    base::Result<int, Cause> checked = Checked(n);
    if (!checked) {
        // Error() of the int result becomes a failed string result, so kind and message needn't be
        // unpacked and built again.
        return checked.Error();
    }
    return "n=" + std::to_string(*checked);
}

TEST(Result, HoldsAValueOrTheMessageOfItsFailure) {
    struct Case {
        int n;
        bool ok;
        int value;
        const char* message;
    };
    // Zero is here because a result holding 0 must still count as success.
    const Case cases[] = {{4, true, 2, ""}, {0, true, 0, ""}, {3, false, 0, "3 is odd"}};
    for (const Case& c : cases) {
        const base::Result<int> half = Half(c.n);
        ASSERT_EQ(half.Ok(), c.ok) << c.n;
        EXPECT_EQ(static_cast<bool>(half), c.ok) << c.n;
        EXPECT_EQ(half.ErrorText(), c.message) << c.n;
        if (c.ok) {
            EXPECT_EQ(half.Value(), c.value);
        } else {
            EXPECT_EQ(half.Error(), c.message);
        }
    }
}

TEST(Result, KeepsTheKindOfAFailureAcrossValueTypes) {
    struct Case {
        int n;
        bool ok;
        Cause kind;
        const char* text;
    };
    // 101 is the first number above the limit. The kind in the successful row is not compared.
    const Case cases[] = {{7, true, Cause::Format, "n=7"},
                          {-1, false, Cause::Format, "negative"},
                          {101, false, Cause::Cipher, "too large"}};
    for (const Case& c : cases) {
        const base::Result<std::string, Cause> described = Described(c.n);
        ASSERT_EQ(described.Ok(), c.ok) << c.n;
        if (c.ok) {
            EXPECT_EQ(*described, c.text);
            EXPECT_TRUE(described.ErrorText().empty());
        } else {
            EXPECT_EQ(described.Error().kind, c.kind) << c.n;
            EXPECT_EQ(described.Error().message, c.text) << c.n;
            EXPECT_EQ(described.ErrorText(), c.text) << c.n;
        }
    }
}

TEST(Result, StatusIsSuccessUntilItFails) {
    // A default-made Status is a success with an empty message.
    const base::Status fine;
    EXPECT_TRUE(fine.Ok());
    EXPECT_TRUE(fine.ErrorText().empty());
    const base::Status failed = base::Status::Fail("disk full");
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ(failed.Error(), "disk full");
    const base::Result<void, Cause> kinded = base::Result<void, Cause>::Fail(Cause::Cipher, "pad");
    ASSERT_FALSE(kinded.Ok());
    EXPECT_EQ(kinded.Error().kind, Cause::Cipher);
    EXPECT_EQ(kinded.ErrorText(), "pad");
}

TEST(Result, HandsAMoveOnlyValueOut) {
    base::Result<std::unique_ptr<int>> made(std::make_unique<int>(5));
    ASSERT_TRUE(made.Ok());
    // A unique_ptr can't be copied, so the result is moved from to let Value() give up ownership.
    const std::unique_ptr<int> taken = std::move(made).Value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 5);
}

} // namespace
