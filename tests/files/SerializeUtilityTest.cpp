/*
 * Checks Base64 in both directions and the conversion of bytes to UTF-8 text, with fixed
 * expectations for each. Decoding to text has two steps: malformed Base64 is a Format error, while
 * decoded bytes that are not valid UTF-8 still succeed and have the bad parts replaced. The byte
 * forms leave out the second step, so they carry any byte value unchanged.
 */
#include "files/SerializeUtility.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Norvale::Utils::Bytes;
using Norvale::Utils::CodecErrorKind;
using Norvale::Utils::SerializeUtility;

struct TextCase {
    const char* name;
    std::string text;
    std::string base64;
};

// Three bytes make four characters, and = fills up a shorter last group. "fo" is 0x66 0x6f, which
// splits into 25, 38 and 60 and gives "Zm8=". Non-ASCII text is encoded as its UTF-8 bytes: "ção"
// has 5, so one = is needed.
TEST(SerializeUtilityTest, Base64EncodeMatchesKnownForms) {
    const std::vector<TextCase> cases = {
        {"version marker name", "version", "dmVyc2lvbg=="},
        {"translation version name", "localization", "bG9jYWxpemF0aW9u"},
        {"empty", "", ""},
        {"one byte", "f", "Zg=="},
        {"two bytes", "fo", "Zm8="},
        {"three bytes", "foo", "Zm9v"},
        {"six bytes", "foobar", "Zm9vYmFy"},
        {"non-ASCII", "ção", "w6fDo28="},
        {"astral plane", "鳥 🐦", "6bOlIPCfkKY="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerializeUtility::Base64Encode(c.text), c.base64) << c.name;
        auto decoded = SerializeUtility::Base64Decode(c.base64);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.Error().message;
        EXPECT_EQ(*decoded, c.text) << c.name;
    }
}

TEST(SerializeUtilityTest, Base64DecodeSkipsWhiteSpace) {
    // 17 characters in all, of which 12 count. White space therefore has to be dropped before the
    // length is tested as a multiple of 4.
    auto decoded = SerializeUtility::Base64Decode(" dmVy\nc2lv\tbg==\r\n");
    ASSERT_TRUE(decoded) << decoded.Error().message;
    EXPECT_EQ(*decoded, "version");
}

TEST(SerializeUtilityTest, Base64DecodeRejectsInvalidText) {
    // Only the first row has a bad length, so the others must be caught by the alphabet and
    // padding rules. The NUL row passes its length of 8, since without it the string would be the
    // valid "Zm9v".
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"length not a multiple of 4", "Zg="},
        {"three padding characters", "Z==="},
        {"only padding", "===="},
        {"character outside the alphabet", "Zm9v!A=="},
        {"URL-safe alphabet", "_-8="},
        {"padding in the middle", "Zg==Zg=="},
        {"padding first", "=Zm9"},
        {"NUL byte", std::string("Zm9v\0AAA", 8)},
    };
    for (const auto& [name, text] : cases) {
        auto decoded = SerializeUtility::Base64Decode(text);
        ASSERT_FALSE(decoded) << name;
        EXPECT_EQ(decoded.Error().kind, CodecErrorKind::Format) << name;
    }
}

TEST(SerializeUtilityTest, Base64OfBytesRoundTrips) {
    Bytes all(256);
    // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
    for (int i = 0; i < 256; ++i) {
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    // Covers every remainder of a division by 3, and so each form of padding, on short and on long
    // input.
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
        const Bytes bytes(all.begin(), all.begin() + static_cast<long>(length));
        auto back = SerializeUtility::Base64DecodeBytes(SerializeUtility::Base64EncodeBytes(bytes));
        ASSERT_TRUE(back) << "length " << length;
        EXPECT_EQ(*back, bytes) << "length " << length;
    }
}

TEST(SerializeUtilityTest, BytesToTextReplacesEachInvalidSequence) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // One replacement stands for the longest start of a valid sequence, or else for a single byte.
    // E2 82 could begin a character and gives one, while ED A0 80 gives three because A0 may not
    // follow ED. Some literals are split since a hex escape would otherwise take in the letter
    // after it.
    const std::string fffd = "\xEF\xBF\xBD";
    // The expected texts match Python's bytes.decode("utf-8", "replace").
    const std::vector<Case> cases = {
        {"valid two, three and four byte forms", "\xC3\xA7\xE9\xB3\xA5\xF0\x9F\x90\xA6",
         "\xC3\xA7\xE9\xB3\xA5\xF0\x9F\x90\xA6"},
        {"lone continuation byte",
         "a\x80"
         "b",
         "a" + fffd + "b"},
        {"overlong slash", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"truncated at the end", "\xE2\x82", fffd},
        {"interrupted by ASCII",
         "\xE2\x82"
         "A",
         fffd + "A"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"byte FF", "\xFF", fffd},
        {"truncated four byte form", "a\xF0\x9F\x90", "a" + fffd},
        {"byte-order mark stays a character", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(SerializeUtility::BytesToText(bytes), c.text) << c.name;
    }
}

TEST(SerializeUtilityTest, Base64DecodeReplacesInvalidUtf8) {
    // "gA==" holds the single byte 0x80, which is not UTF-8.
    auto decoded = SerializeUtility::Base64Decode("gA==");
    ASSERT_TRUE(decoded) << decoded.Error().message;
    EXPECT_EQ(*decoded, "\xEF\xBF\xBD");
}

} // namespace
